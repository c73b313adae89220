// d3d9_shaderblob.cpp: building and validating compiled-shader blobs (see d3d9_shaderblob.h).
// Platform layer (d3d9). The parser trusts nothing but the bytes it has been allowed to read.
#include "platform/d3d9/d3d9_shaderblob.h"

#include <cstring>

// Packs a shader description into one block of DWORDs, and checks such a block before giving out
// pointers into it. Building writes fixed-size records first, then defaults and strings, filling
// in offsets once the targets have a place, and finishes with size, checksum and header. Parsing
// goes the other way: the first words give a size, the checksum covers the body, and each offset,
// count and value is range-checked through one small bounds helper. The parsed view copies no text
// or records, so the caller must keep the blob memory alive while using it.
static uint32_t Fnv1a(const uint8_t *p, size_t n)
{
	uint32_t h = 2166136261u;
	for (size_t i = 0; i < n; ++i) {
		// XOR before multiply is the FNV-1a order; swapping the two gives FNV-1 and existing blobs
		// would fail their checksum.
		h ^= p[i];
		h *= 16777619u;
	}
	return h;
}

uint32_t D3D9_ShaderBlobSize(const DWORD *code)
{
	if (!code || code[0] != D3D9_SHADERBLOB_MAGIC || code[1] != D3D9_SHADERBLOB_VERSION)
		return 0;
	const uint32_t size = code[2];
	// The lower bound keeps the parser's `size - sizeof h` from wrapping below zero.
	if (size < sizeof(D3D9ShaderBlobHeader) || size > D3D9_SHADERBLOB_MAX_SIZE || (size & 3))
		return 0;
	return size;
}

namespace {

struct Reader
{
	const uint8_t *base;
	uint32_t size;
	uint32_t stringsBegin; // strings may only live at or after the record sections
	std::string *error;

	bool Fail(const char *why)
	{
		if (error)
			*error = why;
		return false;
	}
	// [offset, offset + count * recSize) lies inside the blob, DWORD-aligned.
	bool Section(uint32_t offset, uint32_t count, size_t recSize)
	{
		// An empty section passes whatever its offset says, which is why the parser later hands
		// out null instead of that pointer.
		if (count == 0)
			return true;
		if (offset < sizeof(D3D9ShaderBlobHeader) || (offset & 3))
			return false;
		// The sum needs 64 bits: 0x10000000 records of 16 bytes are 2^32 bytes, which would wrap
		// to 0 in 32 bits and pass.
		const uint64_t end = uint64_t(offset) + uint64_t(count) * recSize;
		return end <= size;
	}
	// A NUL-terminated string starting at `offset` inside the blob.
	bool String(uint32_t offset)
	{
		// Testing `offset >= size` first keeps `size - offset` below from wrapping.
		if (offset < sizeof(D3D9ShaderBlobHeader) || offset >= size)
			return false;
		return memchr(base + offset, 0, size - offset) != nullptr;
	}
};

} // namespace

bool D3D9_ParseShaderBlob(const DWORD *code, size_t maxBytes, D3D9ShaderBlob *out, std::string *error)
{
	Reader r{reinterpret_cast<const uint8_t *>(code), 0, 0, error};
	if (!code)
		return r.Fail("null shader code");
	// 12 bytes are the three DWORDs that D3D9_ShaderBlobSize reads.
	if (maxBytes < 12)
		return r.Fail("shader blob truncated");
	if (code[0] != D3D9_SHADERBLOB_MAGIC)
		return r.Fail("not a shader blob (bad magic)");
	if (code[1] != D3D9_SHADERBLOB_VERSION)
		return r.Fail("unsupported shader blob version");
	const uint32_t size = D3D9_ShaderBlobSize(code);
	if (!size)
		return r.Fail("shader blob size out of range");
	if (size > maxBytes)
		return r.Fail("shader blob truncated");
	// Set only now that the size is proven; Section and String measure against it.
	r.size = size;

	D3D9ShaderBlobHeader h;
	memcpy(&h, code, sizeof h);
	// The checksum skips the header, so the header's own fields still need the checks that follow.
	if (Fnv1a(r.base + sizeof h, size - sizeof h) != h.checksum)
		return r.Fail("shader blob checksum mismatch (damaged or truncated)");
	if (h.stage != D3D9_SHADER_STAGE_VERTEX && h.stage != D3D9_SHADER_STAGE_PIXEL)
		return r.Fail("bad shader stage");
	if (!r.Section(h.runOffset, h.runCount, sizeof(D3D9ShaderBlobRun)) ||
	    !r.Section(h.samplerOffset, h.samplerCount, sizeof(D3D9ShaderBlobSampler)) ||
	    !r.Section(h.attribOffset, h.attribCount, sizeof(D3D9ShaderBlobAttrib)) ||
	    !r.Section(h.constantOffset, h.constantCount, sizeof(D3D9ShaderBlobConstant)))
		return r.Fail("shader blob section outside the blob");

	// Order matters: String proves that a NUL exists inside the blob, the sum proves that the
	// closing byte is readable, and strlen then refuses text with a NUL in the middle. With offset
	// 200 and size 50, byte 250 must lie inside the blob and be 0.
	if (!r.String(h.glslOffset) || h.glslSize == 0 || uint64_t(h.glslOffset) + h.glslSize >= size ||
	    r.base[h.glslOffset + h.glslSize] != 0 || strlen((const char *)r.base + h.glslOffset) != h.glslSize)
		return r.Fail("shader blob GLSL text missing or unterminated");
	if (h.globalBlockName && !r.String(h.globalBlockName))
		return r.Fail("shader blob block name outside the blob");

	const auto *runs = reinterpret_cast<const D3D9ShaderBlobRun *>(r.base + h.runOffset);
	for (uint32_t i = 0; i < h.runCount; ++i) {
		const D3D9ShaderBlobRun &run = runs[i];
		// `components` is limited to 4 before it is multiplied. A run at glOffset 16 with 4
		// components needs a block of at least 32 bytes.
		if (run.components < 1 || run.components > 4 || run.kind > D3D9_RUN_BOOL ||
		    run.reg >= h.floatRegisterCount ||
		    uint64_t(run.glOffset) + 4u * run.components > h.globalBlockSize)
			return r.Fail("shader blob register run out of range");
	}
	const auto *samplers = reinterpret_cast<const D3D9ShaderBlobSampler *>(r.base + h.samplerOffset);
	for (uint32_t i = 0; i < h.samplerCount; ++i)
		if (samplers[i].stage >= 16 || !r.String(samplers[i].name))
			return r.Fail("shader blob sampler record out of range");
	const auto *attribs = reinterpret_cast<const D3D9ShaderBlobAttrib *>(r.base + h.attribOffset);
	for (uint32_t i = 0; i < h.attribCount; ++i)
		if (attribs[i].usage > 13 || attribs[i].usageIndex > 15 || attribs[i].components < 1 ||
		    attribs[i].components > 4 || !r.String(attribs[i].name))
			return r.Fail("shader blob attribute record out of range");
	const auto *constants = reinterpret_cast<const D3D9ShaderBlobConstant *>(r.base + h.constantOffset);
	for (uint32_t i = 0; i < h.constantCount; ++i) {
		const D3D9ShaderBlobConstant &c = constants[i];
		// The count is capped before it sizes the defaults, which take 16 bytes per register.
		if (!r.String(c.name) || c.registerSet > 3 || c.registerCount > 4096 ||
		    (c.defaultOffset && !r.Section(c.defaultOffset, c.registerCount, 16)))
			return r.Fail("shader blob constant record out of range");
	}

	// Written only after every check has passed, so a failed parse leaves *out untouched. A null
	// `out` just validates.
	if (out) {
		*out = D3D9ShaderBlob();
		out->base = r.base;
		out->totalSize = size;
		out->stage = D3D9ShaderStage(h.stage);
		out->shaderVersion = h.shaderVersion;
		out->flags = h.flags;
		out->glsl = reinterpret_cast<const char *>(r.base + h.glslOffset);
		out->glslSize = h.glslSize;
		out->globalBlockName = h.globalBlockName ? out->String(h.globalBlockName) : nullptr;
		out->globalBlockSize = h.globalBlockSize;
		out->floatRegisterCount = h.floatRegisterCount;
		out->runs = h.runCount ? runs : nullptr;
		out->runCount = h.runCount;
		out->samplers = h.samplerCount ? samplers : nullptr;
		out->samplerCount = h.samplerCount;
		out->attribs = h.attribCount ? attribs : nullptr;
		out->attribCount = h.attribCount;
		out->constants = h.constantCount ? constants : nullptr;
		out->constantCount = h.constantCount;
	}
	return true;
}

// Writes the caller's values unchecked; a value out of range or an empty GLSL text shows up when
// D3D9_ParseShaderBlob refuses the result.
std::vector<DWORD> D3D9_BuildShaderBlob(const D3D9ShaderBlobDesc &d)
{
	// Sections in order; strings are appended last and patched in by offset.
	std::vector<uint8_t> bytes(sizeof(D3D9ShaderBlobHeader));
	// Returns an offset, not a pointer, because the vector may move as it grows.
	auto put32 = [&bytes](uint32_t v) {
		const size_t at = bytes.size();
		bytes.resize(at + 4);
		memcpy(&bytes[at], &v, 4);
		return uint32_t(at);
	};
	auto patch32 = [&bytes](uint32_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
	std::vector<std::pair<uint32_t, std::string>> strings; // (patch position, text)

	D3D9ShaderBlobHeader h = {};
	h.magic = D3D9_SHADERBLOB_MAGIC;
	h.version = D3D9_SHADERBLOB_VERSION;
	h.stage = d.stage;
	h.shaderVersion = d.shaderVersion;
	h.flags = d.flags;
	h.globalBlockSize = d.globalBlockSize;
	h.floatRegisterCount = d.floatRegisterCount;

	h.runOffset = uint32_t(bytes.size());
	h.runCount = uint32_t(d.runs.size());
	// The put32 order must match the field order of the record struct, here and in the loops
	// below.
	for (const auto &run : d.runs) {
		put32(run.reg);
		put32(run.glOffset);
		put32(run.components);
		put32(run.kind);
	}
	h.samplerOffset = uint32_t(bytes.size());
	h.samplerCount = uint32_t(d.samplers.size());
	for (const auto &s : d.samplers) {
		put32(s.stage);
		strings.push_back({put32(0), s.name});
		put32(s.textureType);
	}
	h.attribOffset = uint32_t(bytes.size());
	h.attribCount = uint32_t(d.attribs.size());
	for (const auto &a : d.attribs) {
		put32(a.usage);
		put32(a.usageIndex);
		strings.push_back({put32(0), a.name});
		put32(a.components);
	}
	h.constantOffset = uint32_t(bytes.size());
	h.constantCount = uint32_t(d.constants.size());
	std::vector<uint32_t> defaultPatch;
	for (const auto &c : d.constants) {
		strings.push_back({put32(0), c.name});
		put32(c.registerSet);
		put32(c.registerIndex);
		put32(c.registerCount);
		put32(c.klass);
		put32(c.type);
		put32(c.rows);
		put32(c.columns);
		put32(c.elements);
		put32(c.bytes);
		defaultPatch.push_back(put32(0));
	}
	for (size_t i = 0; i < d.constants.size(); ++i) {
		const auto &def = d.constants[i].defaults;
		// Defaults of the wrong length are dropped and the offset stays 0, meaning none. A
		// constant of 2 registers needs exactly 8 floats.
		if (def.empty() || def.size() != size_t(d.constants[i].registerCount) * 4)
			continue;
		patch32(defaultPatch[i], uint32_t(bytes.size()));
		for (float f : def) {
			uint32_t u;
			memcpy(&u, &f, 4);
			put32(u);
		}
	}
	auto putString = [&bytes](const std::string &s) {
		const uint32_t at = uint32_t(bytes.size());
		bytes.insert(bytes.end(), s.begin(), s.end());
		bytes.push_back(0);
		return at;
	};
	// Strings come after all records and defaults, since their odd lengths would break the DWORD
	// alignment that Section demands.
	for (const auto &s : strings)
		patch32(s.first, putString(s.second));
	if (!d.globalBlockName.empty())
		h.globalBlockName = putString(d.globalBlockName);
	h.glslOffset = putString(d.glsl);
	h.glslSize = uint32_t(d.glsl.size());
	while (bytes.size() & 3)
		bytes.push_back(0);

	h.totalSize = uint32_t(bytes.size());
	// Must follow all patching and padding, as any later change to the body would make the
	// checksum wrong.
	h.checksum = Fnv1a(bytes.data() + sizeof h, bytes.size() - sizeof h);
	memcpy(bytes.data(), &h, sizeof h);

	std::vector<DWORD> words(bytes.size() / 4);
	memcpy(words.data(), bytes.data(), bytes.size());
	return words;
}
