// d3dx9shader_compile.cpp: HLSL -> SPIR-V (glslang, DX9-compatible HLSL) -> GLSL 3.30
// (SPIRV-Cross), with D3D9 register allocation for constants and samplers and the renaming of
// stage inputs/outputs to the varying contract of d3d9_shaderblob.h.
// Platform layer (d3dx). glslang keeps process-global state: compiles are serialised.
#define ENABLE_HLSL 1 // the Debian glslang is built with HLSL; its header hides the API without this
#include "platform/d3dx/d3dx9shader_local.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

namespace {

std::mutex compileMutex;

// ---- #include bridge ----------------------------------------------------------------------
class IncludeBridge : public glslang::TShader::Includer
{
  public:
	explicit IncludeBridge(ID3DXInclude *inc) : m_inc(inc) {}
	IncludeResult *includeLocal(const char *name, const char *, size_t) override
	{
		return Open(D3DXINC_LOCAL, name);
	}
	IncludeResult *includeSystem(const char *name, const char *, size_t) override
	{
		return Open(D3DXINC_SYSTEM, name);
	}
	void releaseInclude(IncludeResult *r) override
	{
		if (!r)
			return;
		if (m_inc && r->userData)
			m_inc->Close(r->userData);
		delete r;
	}

  private:
	IncludeResult *Open(D3DXINCLUDE_TYPE type, const char *name)
	{
		if (!m_inc)
			return nullptr; // glslang reports the #include as not found
		LPCVOID data = nullptr;
		UINT bytes = 0;
		if (FAILED(m_inc->Open(type, name, nullptr, &data, &bytes)) || !data)
			return nullptr;
		return new IncludeResult(name, static_cast<const char *>(data), bytes, const_cast<void *>(data));
	}
	ID3DXInclude *m_inc;
};

// ---- semantics -----------------------------------------------------------------------------
struct Semantic
{
	std::string base; // upper case, without the index: "TEXCOORD"
	unsigned index = 0;
};

Semantic ParseSemantic(std::string s)
{
	for (char &c : s)
		c = char(toupper((unsigned char)c));
	if (s.compare(0, 3, "SV_") == 0) {
		if (s.compare(3, std::string::npos, "POSITION") == 0)
			s = "POSITION";
		else if (s.compare(3, 6, "TARGET") == 0)
			s = "COLOR" + s.substr(9);
	}
	Semantic r;
	size_t digits = s.size();
	while (digits > 0 && isdigit((unsigned char)s[digits - 1]))
		--digits;
	r.base = s.substr(0, digits);
	r.index = digits < s.size() ? unsigned(atoi(s.c_str() + digits)) : 0;
	return r;
}

int DeclUsage(const std::string &base)
{
	static const char *const names[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",     "PSIZE",
	                                    "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
	                                    "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
	for (int i = 0; i < 14; ++i)
		if (base == names[i])
			return i;
	return -1;
}

// Swizzle that narrows a vec4 to `n` components ("" for 4).
const char *Narrow(unsigned n)
{
	static const char *const s[] = {"", ".x", ".xy", ".xyz", ""};
	return s[n > 4 ? 4 : n];
}

// GLSL type of an n-component float vector.
std::string VectorType(unsigned n)
{
	return n <= 1 ? "float" : "vec" + std::to_string(n > 4 ? 4 : n);
}

// GLSL type of a SPIR-V matrix of `columns` vectors of `components` floats.
std::string MatrixType(unsigned columns, unsigned components)
{
	return columns == components ? "mat" + std::to_string(columns)
	                             : "mat" + std::to_string(columns) + "x" + std::to_string(components);
}

// An n-component value widened to vec4 as D3D fills unwritten components: (x, 0, 0, 1).
std::string Widen(const std::string &v, unsigned n)
{
	switch (n) {
	case 1:
		return "vec4(" + v + ", 0.0, 0.0, 1.0)";
	case 2:
		return "vec4(" + v + ", 0.0, 1.0)";
	case 3:
		return "vec4(" + v + ", 1.0)";
	default:
		return v;
	}
}

// GLSL for a pixel shader's system-value input of `n` components, "" for another semantic.
// VPOS: the pixel's column and row, whole numbers (gl_FragCoord holds its centre, half a pixel
// on). GAP: VPOS counts rows from the top, gl_FragCoord from the bottom; the device renders
// upside down into targets, which keeps rows in step. VFACE: positive on front faces, negative
// on back faces (the device keeps D3D's front faces GL's). Wider declarations get the components
// D3D fills, (v, 0, 0, 1).
std::string SystemValue(const std::string &base, unsigned n)
{
	if (base == "POSITION")
		return std::string("gl_FragCoord") + Narrow(n);
	if (base == "VPOS")
		return n <= 2 ? std::string("floor(gl_FragCoord") + Narrow(n) + ")"
		              : std::string("vec4(floor(gl_FragCoord.xy), 0.0, 1.0)") + Narrow(n);
	if (base == "VFACE")
		return n == 1 ? "(gl_FrontFacing ? 1.0 : -1.0)"
		              : Widen("(gl_FrontFacing ? 1.0 : -1.0)", 1) + Narrow(n);
	return "";
}

// ---- explicit registers ----------------------------------------------------------------------
// glslang turns register(cN) and packoffset(cN) into a block offset, indistinguishable from
// packing, so the source is searched for the bindings themselves: after the name (and its array
// size) come `:` annotations in any order: a semantic, `register(c5)`, `register(ps_3_0, s2)` (for
// the profiles of that stage only), `packoffset(c5)` (its component left out: D3D9 registers are
// whole). Declarations and parameters alike; -1 when the name has none in register set `set`.
int ExplicitRegister(const std::string &src, const std::string &name, char set, bool pixel)
{
	auto ident = [](char ch) { return isalnum((unsigned char)ch) || ch == '_'; };
	for (size_t at = src.find(name); at != std::string::npos; at = src.find(name, at + 1)) {
		if ((at > 0 && ident(src[at - 1])) || (at + name.size() < src.size() && ident(src[at + name.size()])))
			continue;
		size_t p = at + name.size();
		auto skipSpace = [&] {
			while (p < src.size() && isspace((unsigned char)src[p]))
				++p;
		};
		auto word = [&] {
			skipSpace();
			const size_t b = p;
			while (p < src.size() && ident(src[p]))
				++p;
			return src.substr(b, p - b);
		};
		skipSpace();
		if (p < src.size() && src[p] == '[') {
			p = src.find(']', p);
			if (p == std::string::npos)
				return -1;
			++p;
		}
		for (;;) {
			skipSpace();
			if (p >= src.size() || src[p] != ':')
				break;
			++p;
			const std::string kind = word();
			if (kind != "register" && kind != "packoffset")
				continue; // a semantic
			skipSpace();
			if (p >= src.size() || src[p] != '(')
				break;
			++p;
			std::string reg = word();
			skipSpace();
			if (kind == "register" && p < src.size() && src[p] == ',') { // a profile, then the register
				++p;
				const std::string profile = reg;
				reg = word();
				if (profile.size() < 2 || tolower((unsigned char)profile[0]) != (pixel ? 'p' : 'v') ||
				    tolower((unsigned char)profile[1]) != 's')
					reg.clear();
			}
			const size_t close = src.find(')', p);
			if (close == std::string::npos)
				break;
			p = close + 1;
			if (reg.size() >= 2 && tolower((unsigned char)reg[0]) == set && isdigit((unsigned char)reg[1]) &&
			    (kind == "register" || set == 'c'))
				return atoi(reg.c_str() + 1);
		}
	}
	return -1;
}

// ---- layout --------------------------------------------------------------------------------
using spirv_cross::CompilerGLSL;
using spirv_cross::SPIRType;

uint32_t Round16(uint32_t v)
{
	return (v + 15) & ~15u;
}

// In-memory vectors of a matrix and their component count, honouring the majorness decoration.
void MatrixShape(const CompilerGLSL &c, uint32_t structId, uint32_t member, const SPIRType &t,
                 uint32_t *vectors, uint32_t *components)
{
	const bool rowMajor = c.has_member_decoration(structId, member, spv::DecorationRowMajor);
	*vectors = rowMajor ? t.vecsize : t.columns;
	*components = rowMajor ? t.columns : t.vecsize;
}

struct Std140
{
	uint32_t align, size;
};

// Rewrites the Offset/ArrayStride decorations of struct `typeId` (recursively) to std140, so
// that GLSL 3.30 can express the block without explicit offsets. Returns the struct's layout.
Std140 LayoutStd140(CompilerGLSL &c, uint32_t typeId);

Std140 MemberStd140(CompilerGLSL &c, uint32_t structId, uint32_t member, uint32_t typeId)
{
	const SPIRType &t = c.get_type(typeId);
	if (!t.array.empty()) {
		uint32_t count = 1;
		for (uint32_t n : t.array)
			count *= n;
		const Std140 elem = MemberStd140(c, structId, member, t.parent_type);
		const uint32_t stride = Round16(elem.size);
		c.set_decoration(typeId, spv::DecorationArrayStride, stride);
		return {Round16(elem.align), stride * count};
	}
	if (t.basetype == SPIRType::Struct)
		return LayoutStd140(c, typeId);
	if (t.columns > 1) {
		uint32_t vectors, comps;
		MatrixShape(c, structId, member, t, &vectors, &comps);
		c.set_member_decoration(structId, member, spv::DecorationMatrixStride, 16);
		return {16, 16 * vectors};
	}
	const uint32_t n = t.vecsize;
	return {n == 1 ? 4u : n == 2 ? 8u : 16u, 4 * n};
}

Std140 LayoutStd140(CompilerGLSL &c, uint32_t typeId)
{
	const SPIRType &st = c.get_type(typeId);
	uint32_t offset = 0, align = 16;
	for (uint32_t i = 0; i < uint32_t(st.member_types.size()); ++i) {
		const Std140 m = MemberStd140(c, typeId, i, st.member_types[i]);
		offset = (offset + m.align - 1) / m.align * m.align;
		c.set_member_decoration(typeId, i, spv::DecorationOffset, offset);
		offset += m.size;
		align = std::max(align, m.align);
	}
	return {align, Round16(offset)};
}

// D3D9 float registers of a type: one per scalar/vector, per matrix vector, per array element.
uint32_t D3DRegisters(const CompilerGLSL &c, uint32_t structId, uint32_t member, uint32_t typeId)
{
	const SPIRType &t = c.get_type(typeId);
	if (!t.array.empty()) {
		uint32_t count = 1;
		for (uint32_t n : t.array)
			count *= n;
		return count * D3DRegisters(c, structId, member, t.parent_type);
	}
	if (t.basetype == SPIRType::Struct) {
		uint32_t n = 0;
		for (uint32_t i = 0; i < uint32_t(t.member_types.size()); ++i)
			n += D3DRegisters(c, typeId, i, t.member_types[i]);
		return n;
	}
	if (t.columns > 1) {
		uint32_t vectors, comps;
		MatrixShape(c, structId, member, t, &vectors, &comps);
		return vectors;
	}
	return 1;
}

uint32_t RunKind(const SPIRType &t)
{
	switch (t.basetype) {
	case SPIRType::Int:
		return D3D9_RUN_INT;
	case SPIRType::UInt:
	case SPIRType::Boolean:
		return D3D9_RUN_BOOL; // glslang stores an HLSL bool constant as uint
	default:
		return D3D9_RUN_FLOAT;
	}
}

// Appends the register -> block runs of a value of type `typeId` at GL `offset`, D3D `reg`.
void EmitRuns(const CompilerGLSL &c, uint32_t structId, uint32_t member, uint32_t typeId, uint32_t offset,
              uint32_t reg, std::vector<D3D9ShaderBlobDesc::Run> *runs)
{
	const SPIRType &t = c.get_type(typeId);
	if (!t.array.empty()) {
		uint32_t count = 1;
		for (uint32_t n : t.array)
			count *= n;
		const uint32_t stride = c.get_decoration(typeId, spv::DecorationArrayStride);
		const uint32_t regs = D3DRegisters(c, structId, member, t.parent_type);
		for (uint32_t e = 0; e < count; ++e)
			EmitRuns(c, structId, member, t.parent_type, offset + e * stride, reg + e * regs, runs);
		return;
	}
	if (t.basetype == SPIRType::Struct) {
		for (uint32_t i = 0; i < uint32_t(t.member_types.size()); ++i) {
			EmitRuns(c, typeId, i, t.member_types[i], offset + c.type_struct_member_offset(t, i), reg, runs);
			reg += D3DRegisters(c, typeId, i, t.member_types[i]);
		}
		return;
	}
	uint32_t vectors = 1, comps = t.vecsize;
	if (t.columns > 1)
		MatrixShape(c, structId, member, t, &vectors, &comps);
	for (uint32_t v = 0; v < vectors; ++v)
		runs->push_back({reg + v, offset + 16 * v, comps, RunKind(t)});
}

// The constant-table description of a top-level member.
void DescribeConstant(const CompilerGLSL &c, uint32_t structId, uint32_t member,
                      D3D9ShaderBlobDesc::Constant *k)
{
	const SPIRType &top = c.get_type(c.get_type(structId).member_types[member]);
	uint32_t elements = 1;
	for (uint32_t n : top.array)
		elements *= n;
	const SPIRType &t = top.array.empty() ? top : c.get_type(top.parent_type);
	// glslang's HLSL front end makes an HLSL RxC matrix a SPIR-V matrix of R columns of C
	// components and marks a column_major one RowMajor.
	if (t.basetype == SPIRType::Struct) {
		k->klass = D3DXPC_STRUCT;
		k->type = D3DXPT_VOID;
		k->rows = 1;
		k->columns =
		    D3DRegisters(c, structId, member, c.get_type(structId).member_types[member]) * 4 / elements;
	} else if (t.columns > 1) {
		const bool columnMajor = c.has_member_decoration(structId, member, spv::DecorationRowMajor);
		k->klass = columnMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS;
		k->rows = t.columns;
		k->columns = t.vecsize;
	} else {
		k->klass = t.vecsize == 1 ? D3DXPC_SCALAR : D3DXPC_VECTOR;
		k->rows = 1;
		k->columns = t.vecsize;
	}
	if (t.basetype != SPIRType::Struct)
		k->type = t.basetype == SPIRType::Int                                       ? D3DXPT_INT
		          : t.basetype == SPIRType::UInt || t.basetype == SPIRType::Boolean ? D3DXPT_BOOL
		                                                                            : D3DXPT_FLOAT;
	k->elements = elements;
	k->bytes = 4 * k->rows * k->columns * elements;
	k->registerSet = D3DXRS_FLOAT4;
}

// Lowest register block of `count` registers free in `used`.
uint32_t Allocate(std::vector<bool> &used, uint32_t count)
{
	for (uint32_t r = 0;; ++r) {
		bool fits = true;
		for (uint32_t i = 0; i < count && fits; ++i)
			fits = r + i >= used.size() || !used[r + i];
		if (fits) {
			if (used.size() < r + count)
				used.resize(r + count, false);
			for (uint32_t i = 0; i < count; ++i)
				used[r + i] = true;
			return r;
		}
	}
}

// glslang quietly emits an empty main() when the entry point does not exist; the HLSL
// function it wraps is named "@<entry>(<signature>" in the SPIR-V debug names.
bool HasEntryFunction(const std::vector<uint32_t> &spirv, const std::string &entry)
{
	const std::string prefix = "@" + entry + "(";
	for (size_t i = 5; i < spirv.size();) {
		const uint32_t op = spirv[i] & 0xFFFF, count = spirv[i] >> 16;
		if (count == 0 || i + count > spirv.size())
			return false;
		if (op == spv::OpName && count > 2) {
			const char *name = reinterpret_cast<const char *>(&spirv[i + 2]);
			const size_t maxLen = (count - 2) * 4;
			if (strnlen(name, maxLen) >= prefix.size() && strncmp(name, prefix.c_str(), prefix.size()) == 0)
				return true;
		}
		i += count;
	}
	return false;
}

// Whether the module declares an array of sampled images (`sampler2D s[4]`).
bool HasSamplerArray(const std::vector<uint32_t> &spirv)
{
	std::set<uint32_t> sampled;
	for (size_t i = 5; i < spirv.size();) {
		const uint32_t op = spirv[i] & 0xFFFF, count = spirv[i] >> 16;
		if (count == 0 || i + count > spirv.size())
			return false;
		if (op == spv::OpTypeSampledImage && count > 1)
			sampled.insert(spirv[i + 1]);
		else if (op == spv::OpTypeArray && count > 2 && sampled.count(spirv[i + 2]))
			return true;
		i += count;
	}
	return false;
}

// GLSL 3.30 indexes an array of samplers only with constants; D3D9 shaders index them with loop
// counters, which the Windows compiler unrolls. Each access by a variable index becomes a switch
// over the elements (SPIRV-Tools). False when the module could not be rewritten.
bool ConstantSamplerIndices(std::vector<uint32_t> *spirv)
{
	spvtools::Optimizer opt(SPV_ENV_UNIVERSAL_1_0);
	opt.RegisterPass(spvtools::CreateReplaceDescArrayAccessUsingVarIndexPass());
	std::vector<uint32_t> rewritten;
	if (!opt.Run(spirv->data(), spirv->size(), &rewritten))
		return false;
	spirv->swap(rewritten);
	return true;
}

bool Fail(std::string *log, const std::string &msg)
{
	*log += msg;
	if (msg.empty() || msg.back() != '\n')
		*log += '\n';
	return false;
}

// ---- SPIR-V -> GLSL with the blob's names --------------------------------------------------
// One translation: the compiler over the module, the blob being filled, and the GLSL lines the
// stage's variables need beside what SPIRV-Cross writes (declarations and #defines before the
// code, copies at the start and at the end of main).
struct Translation
{
	Translation(std::vector<uint32_t> spirv, const std::string &src, D3D9ShaderStage stage,
	            D3D9ShaderBlobDesc *out, std::string *log)
	    : c(std::move(spirv)), src(src), pixel(stage == D3D9_SHADER_STAGE_PIXEL), prefix(pixel ? "ps" : "vs"),
	      out(out), log(log), active(c.get_active_interface_variables())
	{
	}

	// The semantic of an input or output. The element of an array member of an input or output
	// struct (`float2 uv[2] : TEXCOORD0`) comes flattened with the array's semantic; D3D9 gives
	// it the next register (TEXCOORD1).
	Semantic SemanticOf(uint32_t id, const SPIRType &t, std::set<std::string> *taken)
	{
		Semantic s = ParseSemantic(c.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE));
		while (taken->count(s.base + std::to_string(s.index)))
			++s.index;
		const uint32_t slots = !t.array.empty() ? t.array[0] : t.columns > 1 ? t.columns : 1;
		for (uint32_t e = 0; e < slots; ++e)
			taken->insert(s.base + std::to_string(s.index + e));
		return s;
	}
	// The variable is not declared; its name stands for `target`.
	void HideBehindMacro(uint32_t id, const std::string &hidden, const std::string &target)
	{
		c.set_name(id, hidden);
		c.set_remapped_variable_state(id, true);
		headerLines.push_back("#define " + hidden + " " + target);
	}
	// A private matrix or array filled from (`in`) or copied to (`out`) one vec4 varying per row
	// or element, named from the semantic on.
	void Spread(uint32_t id, const SPIRType &t, const Semantic &s, const char *dir)
	{
		const bool in = dir[0] == 'i';
		const std::string var = std::string(in ? "_in_" : "_out_") + s.base + std::to_string(s.index);
		c.set_name(id, var);
		c.set_remapped_variable_state(id, true);
		const bool matrix = t.array.empty();
		const uint32_t count = matrix ? t.columns : t.array[0];
		headerLines.push_back(matrix
		                          ? MatrixType(t.columns, t.vecsize) + " " + var + ";"
		                          : VectorType(t.vecsize) + " " + var + "[" + std::to_string(count) + "];");
		std::string rows;
		for (uint32_t e = 0; e < count; ++e) {
			const std::string v = "v_" + s.base + std::to_string(s.index + e);
			const std::string element = var + "[" + std::to_string(e) + "]";
			headerLines.push_back(std::string(dir) + " vec4 " + v + ";");
			if (!in)
				mainEpilogue.push_back("    " + v + " = " + Widen(element, t.vecsize) + ";");
			else if (matrix)
				rows += (e ? ", " : "") + v + Narrow(t.vecsize);
			else
				mainPrologue.push_back("    " + element + " = " + v + Narrow(t.vecsize) + ";");
		}
		if (in && matrix)
			mainPrologue.push_back("    " + var + " = " + MatrixType(t.columns, t.vecsize) + "(" + rows +
			                       ");");
	}

	CompilerGLSL c;
	const std::string &src;
	const bool pixel;
	const char *prefix;
	D3D9ShaderBlobDesc *out;
	std::string *log;
	const std::unordered_set<spirv_cross::VariableID> active; // the variables the code reads or writes
	std::vector<std::string> headerLines, mainPrologue, mainEpilogue;
	std::set<std::string> inSlots, outSlots;
};

// A vertex input: an attribute named for its usage ("a_TEXCOORD1").
bool MapVertexInput(Translation &x, const spirv_cross::Resource &r, const SPIRType &t, const Semantic &s)
{
	const int usage = DeclUsage(s.base);
	if (usage < 0)
		return Fail(x.log, "error: vertex input '" + r.name + "' has an unknown semantic '" + s.base + "'");
	const std::string name = "a_" + s.base + std::to_string(s.index);
	x.c.set_name(r.id, name);
	x.out->attribs.push_back({uint32_t(usage), s.index, name, t.vecsize});
	return true;
}

// A pixel input: a system value, or the varying of its semantic ("v_TEXCOORD1"), always a vec4.
void MapPixelInput(Translation &x, const spirv_cross::Resource &r, const SPIRType &t, const Semantic &s)
{
	const std::string slot = s.base + std::to_string(s.index);
	const std::string system = SystemValue(s.base, t.vecsize);
	if ((t.columns > 1 && t.array.empty()) || t.array.size() == 1) {
		// A matrix input (`float3x3 tbn : TEXCOORD1`): one varying per HLSL row, from its
		// semantic on (TEXCOORD1..3), made into a private matrix first. An array of inputs: one
		// varying per element, copied into a private array first.
		x.Spread(r.id, t, s, "in");
	} else if (!system.empty() && t.columns == 1 && t.array.empty()) {
		x.HideBehindMacro(r.id, "_in_" + slot, system);
	} else if (t.vecsize == 4 && t.columns == 1 && t.array.empty()) {
		x.c.set_name(r.id, "v_" + slot);
	} else {
		x.headerLines.push_back("in vec4 v_" + slot + ";");
		x.HideBehindMacro(r.id, "_in_" + slot, "v_" + slot + Narrow(t.vecsize));
	}
}

bool MapInputs(Translation &x, const spirv_cross::ShaderResources &res)
{
	// `in float2 p : VPOS` comes as the built-in position of the declared width: it takes the
	// D3D9 value like a VPOS that is not built in. A narrower built-in position of another
	// semantic (`in float2 p : SV_Position`) takes gl_FragCoord's first components.
	std::vector<spirv_cross::Resource> inputs(res.stage_inputs.begin(), res.stage_inputs.end());
	for (const auto &b : res.builtin_inputs) {
		if (!x.pixel || b.builtin != spv::BuiltInFragCoord)
			continue;
		const std::string base =
		    ParseSemantic(x.c.get_decoration_string(b.resource.id, spv::DecorationHlslSemanticGOOGLE)).base;
		const uint32_t n = x.c.get_type(b.value_type_id).vecsize;
		if (base != "VPOS" && n == 4)
			continue;
		x.c.unset_decoration(b.resource.id, spv::DecorationBuiltIn);
		if (base == "VPOS")
			inputs.push_back(b.resource);
		else
			x.HideBehindMacro(b.resource.id, "_in_FragCoord", SystemValue("POSITION", n));
	}
	for (const auto &r : inputs) {
		if (x.c.has_decoration(r.id, spv::DecorationBuiltIn))
			continue;
		const SPIRType &t = x.c.get_type(r.type_id);
		const Semantic s = x.SemanticOf(r.id, t, &x.inSlots);
		x.c.unset_decoration(r.id, spv::DecorationLocation);
		if (!x.pixel && !MapVertexInput(x, r, t, s))
			return false;
		if (x.pixel)
			MapPixelInput(x, r, t, s);
	}
	return true;
}

// A pixel output: a colour target ("o_COLOR0", four components) or the depth.
bool MapPixelOutput(Translation &x, const spirv_cross::Resource &r, const SPIRType &t, const Semantic &s)
{
	const std::string slot = s.base + std::to_string(s.index);
	if (s.base == "COLOR" && (t.vecsize != 4 || t.columns != 1 || !t.array.empty())) {
		if (t.columns != 1 || !t.array.empty())
			return Fail(x.log, "error: pixel shader output '" + r.name + "' is not a vector");
		// A colour of fewer components: the device reads four, D3D9 replicates a scalar.
		const std::string narrow = "_out_" + slot;
		x.c.set_name(r.id, narrow);
		x.c.set_remapped_variable_state(r.id, true);
		x.c.unset_decoration(r.id, spv::DecorationLocation);
		x.headerLines.push_back(VectorType(t.vecsize) + " " + narrow + ";");
		x.headerLines.push_back("layout(location = " + std::to_string(s.index) + ") out vec4 o_" + slot +
		                        ";");
		x.mainEpilogue.push_back("    o_" + slot + " = " +
		                         (t.vecsize == 1 ? "vec4(" + narrow + ")" : Widen(narrow, t.vecsize)) + ";");
	} else if (s.base == "COLOR") {
		x.c.set_name(r.id, "o_" + slot);
		x.c.set_decoration(r.id, spv::DecorationLocation, s.index);
	} else if (s.base == "DEPTH") {
		x.c.unset_decoration(r.id, spv::DecorationLocation);
		x.HideBehindMacro(r.id, "_out_" + slot, "gl_FragDepth");
	} else {
		return Fail(x.log, "error: pixel shader output '" + r.name + "' has an unsupported semantic '" +
		                       s.base + "'");
	}
	return true;
}

// A vertex output: the position, the point size, or the varying of its semantic (a vec4).
void MapVertexOutput(Translation &x, const spirv_cross::Resource &r, const SPIRType &t, const Semantic &s)
{
	const std::string slot = s.base + std::to_string(s.index);
	x.c.unset_decoration(r.id, spv::DecorationLocation);
	if (s.base == "POSITION") {
		// GAP: gl_Position stays in D3D clip space; the device maps it (see d3d9_shaderblob.h).
		x.HideBehindMacro(r.id, "_out_" + slot, std::string("gl_Position") + Narrow(t.vecsize));
	} else if (s.base == "PSIZE") {
		x.HideBehindMacro(r.id, "_out_" + slot, "gl_PointSize");
	} else if ((t.columns > 1 && t.array.empty()) || t.array.size() == 1) {
		// A matrix output: a private matrix, one varying per HLSL row at the end. An array of
		// outputs: a private array, copied to one varying per element at the end.
		x.Spread(r.id, t, s, "out");
	} else if (t.vecsize == 4 && t.columns == 1 && t.array.empty()) {
		x.c.set_name(r.id, "v_" + slot);
	} else {
		x.headerLines.push_back("out vec4 v_" + slot + ";");
		x.HideBehindMacro(r.id, "_out_" + slot, "v_" + slot + Narrow(t.vecsize));
		// D3D: components a vertex shader does not write read as (0, 0, 0, 1).
		x.mainPrologue.push_back("    v_" + slot + " = vec4(0.0, 0.0, 0.0, 1.0);");
	}
}

bool MapOutputs(Translation &x, const spirv_cross::ShaderResources &res)
{
	for (const auto &r : res.stage_outputs) {
		if (x.c.has_decoration(r.id, spv::DecorationBuiltIn))
			continue;
		const SPIRType &t = x.c.get_type(r.type_id);
		const Semantic s = x.SemanticOf(r.id, t, &x.outSlots);
		if (x.pixel && !MapPixelOutput(x, r, t, s))
			return false;
		if (!x.pixel)
			MapVertexOutput(x, r, t, s);
	}
	return true;
}

// Samplers: D3D sampler registers, explicit ones first, then the lowest free in order.
// An array of samplers takes one register an element, as D3D9 gives them: s0..s(n-1) for
// `sampler2D s[n]`, each element bound by its own GLSL name "ps_s0[k]".
bool AssignSamplers(Translation &x, const spirv_cross::ShaderResources &res)
{
	CompilerGLSL &c = x.c;
	if (!res.separate_images.empty() || !res.separate_samplers.empty())
		return Fail(x.log,
		            "error: separate texture and sampler objects are not supported; use sampler2D/tex2D");
	std::vector<bool> samplerUsed;
	std::vector<std::pair<const spirv_cross::Resource *, int>> samplers;
	auto elementsOf = [&c](const spirv_cross::Resource &r) {
		uint32_t n = 1;
		for (uint32_t a : c.get_type(r.type_id).array)
			n *= a;
		return n;
	};
	for (const auto &r : res.sampled_images) {
		c.unset_decoration(r.id, spv::DecorationBinding);
		c.unset_decoration(r.id, spv::DecorationDescriptorSet);
		if (!x.active.count(r.id))
			continue;
		const int reg = ExplicitRegister(x.src, c.get_name(r.id), 's', x.pixel);
		samplers.push_back({&r, reg});
		if (reg >= 0) {
			const uint32_t n = elementsOf(r);
			if (samplerUsed.size() < size_t(reg) + n)
				samplerUsed.resize(size_t(reg) + n, false);
			std::fill_n(samplerUsed.begin() + reg, n, true);
		}
	}
	for (auto &s : samplers) {
		const spirv_cross::Resource &r = *s.first;
		const uint32_t n = elementsOf(r);
		const uint32_t reg = s.second >= 0 ? uint32_t(s.second) : Allocate(samplerUsed, n);
		if (reg + n > 16)
			return Fail(x.log, "error: sampler '" + r.name + "' needs register s" +
			                       std::to_string(reg + n - 1) + " (max s15)");
		const SPIRType &t = c.get_type(r.type_id);
		const uint32_t texType = t.image.dim == spv::DimCube ? D3DXPT_SAMPLERCUBE
		                         : t.image.dim == spv::Dim3D ? D3DXPT_SAMPLER3D
		                         : t.image.dim == spv::Dim1D ? D3DXPT_SAMPLER1D
		                                                     : D3DXPT_SAMPLER2D;
		const std::string hlslName = c.get_name(r.id);
		const std::string glName = std::string(x.prefix) + "_s" + std::to_string(reg);
		c.set_name(r.id, glName);
		if (t.array.empty())
			x.out->samplers.push_back({reg, glName, texType});
		else
			for (uint32_t k = 0; k < n; ++k)
				x.out->samplers.push_back({reg + k, glName + "[" + std::to_string(k) + "]", texType});
		D3D9ShaderBlobDesc::Constant k{hlslName, D3DXRS_SAMPLER, reg, n, D3DXPC_OBJECT, texType, 1, 1, n, 4 * n,
		                               {}};
		x.out->constants.push_back(k);
	}
	return true;
}

// Loose constants: glslang's "$Global" block, laid out std140, each member used given D3D float
// registers (explicit ones first, then the others in declaration order) and its runs.
bool AssignConstants(Translation &x, const spirv_cross::ShaderResources &res)
{
	CompilerGLSL &c = x.c;
	for (const auto &r : res.uniform_buffers) {
		if (r.name != "$Global" && c.get_name(r.base_type_id) != "$Global")
			return Fail(x.log, "error: cbuffer '" + r.name + "' is not supported; declare loose constants");
		c.unset_decoration(r.id, spv::DecorationBinding);
		c.unset_decoration(r.id, spv::DecorationDescriptorSet);
		const std::string blockName = x.pixel ? "_GlobalPS" : "_GlobalVS";
		c.set_name(r.base_type_id, blockName);
		c.set_name(r.id, std::string("_") + x.prefix + "c");
		const Std140 layout = LayoutStd140(c, r.base_type_id);

		const SPIRType &bt = c.get_type(r.base_type_id);
		std::set<uint32_t> usedMembers;
		for (const auto &range : c.get_active_buffer_ranges(r.id))
			usedMembers.insert(range.index);
		std::vector<bool> regUsed;
		std::map<uint32_t, uint32_t> regOf;
		for (uint32_t pass = 0; pass < 2; ++pass) {
			for (uint32_t i : usedMembers) {
				const std::string name = c.get_member_name(r.base_type_id, i);
				const int expl = ExplicitRegister(x.src, name, 'c', x.pixel);
				if ((pass == 0) != (expl >= 0))
					continue;
				const uint32_t count = D3DRegisters(c, r.base_type_id, i, bt.member_types[i]);
				uint32_t reg;
				if (expl >= 0) {
					reg = uint32_t(expl);
					if (regUsed.size() < reg + count)
						regUsed.resize(reg + count, false);
					for (uint32_t k = 0; k < count; ++k)
						regUsed[reg + k] = true;
				} else {
					reg = Allocate(regUsed, count);
				}
				regOf[i] = reg;
			}
		}
		std::vector<D3D9ShaderBlobDesc::Constant> numeric;
		for (const auto &kv : regOf) {
			const uint32_t i = kv.first, reg = kv.second;
			const uint32_t count = D3DRegisters(c, r.base_type_id, i, bt.member_types[i]);
			EmitRuns(c, r.base_type_id, i, bt.member_types[i], c.type_struct_member_offset(bt, i), reg,
			         &x.out->runs);
			D3D9ShaderBlobDesc::Constant k{};
			k.name = c.get_member_name(r.base_type_id, i);
			DescribeConstant(c, r.base_type_id, i, &k);
			k.registerIndex = reg;
			k.registerCount = count;
			numeric.push_back(k);
			x.out->floatRegisterCount = std::max(x.out->floatRegisterCount, reg + count);
		}
		x.out->constants.insert(x.out->constants.begin(), numeric.begin(), numeric.end());
		x.out->globalBlockName = blockName;
		x.out->globalBlockSize = layout.size;
	}
	return true;
}

// GLSL 3.30 from SPIRV-Cross with the translation's header lines, and its copies put at the
// start and the end of main.
bool EmitGlsl(Translation &x)
{
	CompilerGLSL::Options opt;
	opt.version = 330;
	opt.es = false;
	opt.enable_420pack_extension = false;
	x.c.set_common_options(opt);
	for (const auto &line : x.headerLines)
		x.c.add_header_line(line);
	std::string glsl;
	try {
		glsl = x.c.compile();
	} catch (const std::exception &e) {
		return Fail(x.log, std::string("error: GLSL translation failed: ") + e.what());
	}
	if (!x.mainEpilogue.empty()) {
		const size_t at = glsl.find("void main()\n{\n");
		const size_t end = at == std::string::npos ? std::string::npos : glsl.rfind("\n}");
		if (end == std::string::npos || end < at)
			return Fail(x.log, "error: GLSL translation produced no main()");
		std::string lines = "\n";
		for (const auto &l : x.mainEpilogue)
			lines += l + "\n";
		lines.pop_back();
		glsl.insert(end, lines);
	}
	if (!x.mainPrologue.empty()) {
		const size_t at = glsl.find("void main()\n{\n");
		if (at == std::string::npos)
			return Fail(x.log, "error: GLSL translation produced no main()");
		std::string lines;
		for (const auto &l : x.mainPrologue)
			lines += l + "\n";
		glsl.insert(at + strlen("void main()\n{\n"), lines);
	}
	x.out->glsl = std::move(glsl);
	return true;
}

bool TranslateSpirv(std::vector<uint32_t> spirv, const std::string &src, D3D9ShaderStage stage,
                    D3D9ShaderBlobDesc *out, std::string *log)
{
	Translation x(std::move(spirv), src, stage, out, log);
	const spirv_cross::ShaderResources res = x.c.get_shader_resources();
	return MapInputs(x, res) && MapOutputs(x, res) && AssignSamplers(x, res) && AssignConstants(x, res) &&
	       EmitGlsl(x);
}

} // namespace

// glslang is built without RTTI, so UBSan's vptr checks on its objects need type info that does
// not exist. The attribute covers this function; glslang's inline header functions are still
// instrumented, so a UBSan build also needs -fno-sanitize=vptr (build setting).
#define NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

// Nothing for the preprocessor to do: no macro given, no directive, no line continuation and no
// name with "__" (its predefined macros). Running it anyway costs as much as reading the effect.
static bool NeedsNoPreprocessing(const char *src, size_t len, const D3DXMACRO *defines)
{
	if (defines && defines->Name)
		return false;
	for (size_t i = 0; i < len; ++i) {
		const char c = src[i];
		if (c == '#' || c == '\\' || c == '\0' || (c == '_' && i + 1 < len && src[i + 1] == '_'))
			return false;
	}
	return true;
}

// glslang reads HLSL after its GLSL preamble, which defines the GL version's macros
// (GL_core_profile, GL_ARB_gpu_shader5, GL_SPIRV, GL_FRAGMENT_SHADER, ...): a header that tests
// them would take its GLSL path. The Windows compiler predefines none of them, so each is undefined
// again before source that may name one (the names glslang 12 defines for HLSL, either stage).
// Undefining them costs a compile about a seventh of its time: source that names none and includes
// nothing goes without.
// clang-format off
static const char *const kGlslPredefines[] = {
    "GL_AMD_gcn_shader", "GL_AMD_gpu_shader_half_float", "GL_AMD_gpu_shader_half_float_fetch",
    "GL_AMD_gpu_shader_int16", "GL_AMD_shader_ballot", "GL_AMD_shader_explicit_vertex_parameter",
    "GL_AMD_shader_fragment_mask", "GL_AMD_shader_image_load_store_lod", "GL_AMD_shader_trinary_minmax",
    "GL_AMD_texture_gather_bias_lod", "GL_ARB_bindless_texture", "GL_ARB_compute_shader",
    "GL_ARB_derivative_control", "GL_ARB_draw_instanced", "GL_ARB_enhanced_layouts",
    "GL_ARB_explicit_attrib_location", "GL_ARB_explicit_uniform_location", "GL_ARB_fragment_coord_conventions",
    "GL_ARB_fragment_shader_interlock", "GL_ARB_gpu_shader5", "GL_ARB_gpu_shader_fp64",
    "GL_ARB_gpu_shader_int64", "GL_ARB_post_depth_coverage", "GL_ARB_sample_shading",
    "GL_ARB_separate_shader_objects", "GL_ARB_shader_atomic_counters", "GL_ARB_shader_ballot",
    "GL_ARB_shader_bit_encoding", "GL_ARB_shader_draw_parameters", "GL_ARB_shader_group_vote",
    "GL_ARB_shader_image_load_store", "GL_ARB_shader_image_size", "GL_ARB_shader_stencil_export",
    "GL_ARB_shader_storage_buffer_object", "GL_ARB_shader_texture_image_samples", "GL_ARB_shader_texture_lod",
    "GL_ARB_shading_language_420pack", "GL_ARB_shading_language_packing", "GL_ARB_sparse_texture2",
    "GL_ARB_sparse_texture_clamp", "GL_ARB_tessellation_shader", "GL_ARB_texture_cube_map_array",
    "GL_ARB_texture_gather", "GL_ARB_texture_multisample", "GL_ARB_texture_query_lod",
    "GL_ARB_texture_rectangle", "GL_ARB_uniform_buffer_object", "GL_ARB_vertex_attrib_64bit",
    "GL_ARB_viewport_array", "GL_EXT_buffer_reference", "GL_EXT_buffer_reference2",
    "GL_EXT_buffer_reference_uvec2", "GL_EXT_control_flow_attributes", "GL_EXT_debug_printf",
    "GL_EXT_demote_to_helper_invocation", "GL_EXT_device_group", "GL_EXT_fragment_invocation_density",
    "GL_EXT_fragment_shader_barycentric", "GL_EXT_fragment_shading_rate", "GL_EXT_mesh_shader",
    "GL_EXT_multiview", "GL_EXT_nonuniform_qualifier", "GL_EXT_null_initializer", "GL_EXT_post_depth_coverage",
    "GL_EXT_ray_cull_mask", "GL_EXT_ray_flags_primitive_culling", "GL_EXT_ray_query", "GL_EXT_ray_tracing",
    "GL_EXT_samplerless_texture_functions", "GL_EXT_scalar_block_layout", "GL_EXT_shader_16bit_storage",
    "GL_EXT_shader_8bit_storage", "GL_EXT_shader_atomic_float", "GL_EXT_shader_atomic_float2",
    "GL_EXT_shader_atomic_int64", "GL_EXT_shader_explicit_arithmetic_types",
    "GL_EXT_shader_explicit_arithmetic_types_float16", "GL_EXT_shader_explicit_arithmetic_types_float32",
    "GL_EXT_shader_explicit_arithmetic_types_float64", "GL_EXT_shader_explicit_arithmetic_types_int16",
    "GL_EXT_shader_explicit_arithmetic_types_int32", "GL_EXT_shader_explicit_arithmetic_types_int64",
    "GL_EXT_shader_explicit_arithmetic_types_int8", "GL_EXT_shader_image_int64",
    "GL_EXT_shader_image_load_formatted", "GL_EXT_shader_integer_mix",
    "GL_EXT_shader_non_constant_global_initializers", "GL_EXT_shader_realtime_clock",
    "GL_EXT_shader_subgroup_extended_types_float16", "GL_EXT_shader_subgroup_extended_types_int16",
    "GL_EXT_shader_subgroup_extended_types_int64", "GL_EXT_shader_subgroup_extended_types_int8",
    "GL_EXT_shared_memory_block", "GL_EXT_spirv_intrinsics", "GL_EXT_subgroup_uniform_control_flow",
    "GL_EXT_terminate_invocation", "GL_FRAGMENT_PRECISION_HIGH", "GL_FRAGMENT_SHADER",
    "GL_GOOGLE_cpp_style_line_directive", "GL_GOOGLE_include_directive", "GL_INTEL_shader_integer_functions2",
    "GL_KHR_blend_equation_advanced", "GL_KHR_shader_subgroup_arithmetic", "GL_KHR_shader_subgroup_ballot",
    "GL_KHR_shader_subgroup_basic", "GL_KHR_shader_subgroup_clustered", "GL_KHR_shader_subgroup_quad",
    "GL_KHR_shader_subgroup_shuffle", "GL_KHR_shader_subgroup_shuffle_relative", "GL_KHR_shader_subgroup_vote",
    "GL_NV_compute_shader_derivatives", "GL_NV_conservative_raster_underestimation",
    "GL_NV_cooperative_matrix", "GL_NV_fragment_shader_barycentric", "GL_NV_geometry_shader_passthrough",
    "GL_NV_integer_cooperative_matrix", "GL_NV_mesh_shader", "GL_NV_ray_tracing",
    "GL_NV_ray_tracing_motion_blur", "GL_NV_sample_mask_override_coverage", "GL_NV_shader_atomic_int64",
    "GL_NV_shader_execution_reorder", "GL_NV_shader_sm_builtins", "GL_NV_shader_subgroup_partitioned",
    "GL_NV_shader_texture_footprint", "GL_NV_shading_rate_image", "GL_NV_viewport_array2", "GL_OVR_multiview",
    "GL_OVR_multiview2", "GL_SPIRV", "GL_VERTEX_SHADER", "GL_core_profile",
};
// clang-format on

static std::string UndefineGlslMacros(const char *src, size_t len)
{
	static const std::string lines = [] {
		std::string s;
		for (const char *name : kGlslPredefines)
			s += std::string("#undef ") + name + "\n";
		return s;
	}();
	return memmem(src, len, "GL_", 3) || memmem(src, len, "include", 7) ? lines : std::string();
}

NO_VPTR_CHECK bool D3DX_PreprocessHlsl(const char *src, size_t len, const D3DXMACRO *defines,
                                       ID3DXInclude *include, std::string *out, std::string *log)
{
	if (NeedsNoPreprocessing(src, len, defines)) {
		out->assign(src, len);
		log->clear();
		return true;
	}
	std::lock_guard<std::mutex> lock(compileMutex);
	static const bool initialised = glslang::InitializeProcess();
	(void)initialised;

	std::string preamble = UndefineGlslMacros(src, len);
	for (const D3DXMACRO *d = defines; d && d->Name; ++d)
		preamble += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "1") + "\n";
	glslang::TShader shader(EShLangFragment);
	const char *strings[] = {src};
	const int lengths[] = {int(len)};
	shader.setStringsWithLengths(strings, lengths, 1);
	shader.setPreamble(preamble.c_str());
	shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientOpenGL, 100);
	shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
	shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
	const EShMessages msgs = EShMessages(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgOnlyPreprocessor);
	IncludeBridge includer(include);
	if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, msgs, out, includer)) {
		*log = shader.getInfoLog();
		if (log->empty())
			*log = "error: preprocessing failed\n";
		return false;
	}
	*log = shader.getInfoLog();
	return true;
}

// GLSL 3.30 has no frexp and ldexp (4.00 added them), and the compile keeps them as they are, so
// the device would refuse the shader. Source that names them gets them in HLSL first: the
// exponent that puts the magnitude in [0.5, 1), 0 for 0, as D3D9 gives it.
static const char kFrexpLdexp[] =
    "#define ldexp(x, e) ((x) * exp2(e))\n"
    "#define FRExp(T) T frexp_d3d9(T x, out T e) { const T zero = abs(x) == 0; "
    "e = floor(log2(abs(x) + zero)) + 1 - zero; return x * exp2(-e); }\n"
    "FRExp(float) FRExp(float2) FRExp(float3) FRExp(float4)\n"
    "#undef FRExp\n"
    "#define frexp frexp_d3d9\n";

static bool Mentions(const char *src, size_t len, const char *word)
{
	return memmem(src, len, word, strlen(word)) != nullptr;
}

NO_VPTR_CHECK bool D3DX_CompileHlsl(const char *src, size_t len, const D3DXMACRO *defines,
                                    ID3DXInclude *include, const char *entry, D3D9ShaderStage stage,
                                    uint32_t versionToken, DWORD flags, D3D9ShaderBlobDesc *out,
                                    std::string *log)
{
	std::lock_guard<std::mutex> lock(compileMutex);
	static const bool initialised = glslang::InitializeProcess();
	(void)initialised;

	std::string preamble = UndefineGlslMacros(src, len);
	if (flags & D3DXSHADER_PACKMATRIX_ROWMAJOR)
		preamble += "#pragma pack_matrix(row_major)\n";
	if (Mentions(src, len, "frexp") || Mentions(src, len, "ldexp"))
		preamble += kFrexpLdexp;
	for (const D3DXMACRO *d = defines; d && d->Name; ++d)
		preamble += std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "1") + "\n";

	const EShLanguage lang = stage == D3D9_SHADER_STAGE_PIXEL ? EShLangFragment : EShLangVertex;
	glslang::TShader shader(lang);
	const char *strings[] = {src};
	const int lengths[] = {int(len)};
	shader.setStringsWithLengths(strings, lengths, 1);
	shader.setPreamble(preamble.c_str());
	shader.setEnvInput(glslang::EShSourceHlsl, lang, glslang::EShClientOpenGL, 100);
	shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
	shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
	shader.setEnvTargetHlslFunctionality1(); // semantics as UserSemantic decorations
	shader.setEntryPoint(entry);
	shader.setAutoMapLocations(true);
	const EShMessages msgs =
	    EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
	IncludeBridge includer(include);
	if (!shader.parse(GetDefaultResources(), 100, false, msgs, includer)) {
		*log = shader.getInfoLog();
		return false;
	}
	glslang::TProgram program;
	program.addShader(&shader);
	if (!program.link(msgs)) {
		*log = std::string(shader.getInfoLog()) + program.getInfoLog();
		return false;
	}
	*log = shader.getInfoLog();

	std::vector<uint32_t> spirv;
	spv::SpvBuildLogger spvLog;
	glslang::SpvOptions spvOpt;
	glslang::GlslangToSpv(*program.getIntermediate(lang), spirv, &spvLog, &spvOpt);
	if (!HasEntryFunction(spirv, entry))
		return Fail(log, std::string("error X3501: '") + entry + "': entrypoint not found");
	if (HasSamplerArray(spirv) && !ConstantSamplerIndices(&spirv))
		return Fail(log, "error: an array of samplers indexed by a value the compile cannot resolve");
	*out = D3D9ShaderBlobDesc();
	out->stage = stage;
	out->shaderVersion = versionToken;
	return TranslateSpirv(std::move(spirv), std::string(src, len), stage, out, log);
}
