// d3dx9shader_test.cpp: the HLSL compiler, constant tables and the compiled-shader blob.
// The HDR post-processing shaders in tests/data/shaders are compiled as the engine does; their
// GLSL is compiled, linked and drawn with in a real GL 3.3 context (offscreen when no display).
#include "platform/d3d9/d3d9_shaderblob.h"
#include "platform/d3dx/d3dx9shader.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Each char becomes one char16_t with no UTF-8 decoding, so the path must be plain ASCII for the
// result to name the same file.
std::u16string U16(const std::string &s)
{
	return std::u16string(s.begin(), s.end());
}
std::string DataPath(const char *name)
{
	return std::string(FIRE_TEST_DATA) + "/shaders/" + name;
}

// Owns the three interfaces a compile hands back and releases those that were set. Pass it by
// reference: an implicit copy would release the same pointers a second time. hr starts as E_FAIL,
// so a result that was never filled in does not read as success.
struct Compiled
{
	HRESULT hr = E_FAIL;
	ID3DXBuffer *code = nullptr;
	ID3DXBuffer *errors = nullptr;
	ID3DXConstantTable *table = nullptr;
	~Compiled()
	{
		if (code)
			code->Release();
		if (errors)
			errors->Release();
		if (table)
			table->Release();
	}
	// Dereferences code, so check hr first; a failed compile leaves code null.
	const DWORD *Words() const { return static_cast<const DWORD *>(code->GetBufferPointer()); }
	// Reads the buffer as a C string and so relies on its terminator, which
	// ErrorsDefinesAndBadArguments checks by comparing sizes. With no buffer it gives an empty
	// string, which lets it be streamed into any failure message.
	std::string Errors() const { return errors ? static_cast<const char *>(errors->GetBufferPointer()) : ""; }
	D3D9ShaderBlob Blob() const
	{
		D3D9ShaderBlob b;
		// EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
		// that return void. A blob that fails to parse is reported here and the test carries on
		// with whatever b holds.
		EXPECT_TRUE(D3D9_ParseShaderBlob(Words(), code->GetBufferSize(), &b));
		return b;
	}
};

void CompileFile(Compiled &c, const char *file, const char *entry, const char *profile = "ps_2_0")
{
	const std::u16string path = U16(DataPath(file));
	c.hr = D3DXCompileShaderFromFileW(path.c_str(), nullptr, nullptr, entry, profile, 4096, &c.code,
	                                  &c.errors, &c.table);
}

// The length is passed explicitly and leaves out the terminator. A defines array must end with a
// {nullptr, nullptr} pair, as nothing else tells its length.
void CompileText(Compiled &c, const std::string &src, const char *entry, const char *profile,
                 const D3DXMACRO *defines = nullptr)
{
	c.hr = D3DXCompileShader(src.data(), UINT(src.size()), defines, nullptr, entry, profile, 0, &c.code,
	                         &c.errors, &c.table);
}

// Looks a constant up by name and returns its description. The count n goes in as 1, the room
// available in d. If the lookup fails, the name is printed and the caller gets what is left in the
// zeroed struct, so its own checks fail too.
D3DXCONSTANT_DESC Desc(ID3DXConstantTable *t, const char *name)
{
	D3DXCONSTANT_DESC d = {};
	UINT n = 1;
	EXPECT_EQ(S_OK, t->GetConstantDesc(t->GetConstantByName(nullptr, name), &d, &n)) << name;
	return d;
}

// Records constant writes into a float4 register file, as the device keeps one.
std::map<UINT, std::vector<float>> registerFile;
// Holds the stage of the latest write only; like registerFile it is shared by all the tests here.
bool lastWriteWasPixel = false;
// start and count are in float4 registers, not floats: start 4 with count 2 stores data[0..3] as
// register 4 and data[4..7] as register 5. The values are copied, so the caller's buffer need not
// outlive the call.
HRESULT RecordWrite(LPDIRECT3DDEVICE9, bool pixel, UINT start, const float *data, UINT count)
{
	lastWriteWasPixel = pixel;
	for (UINT i = 0; i < count; ++i)
		registerFile[start + i] = std::vector<float>(data + 4 * i, data + 4 * i + 4);
	return S_OK;
}
// The table never dereferences the device when a writer is installed.
LPDIRECT3DDEVICE9 FakeDevice()
{
	// The value only has to be non-null, since the Set calls refuse a null device with
	// D3DERR_INVALIDCALL, as SetCallsPackRegistersAsD3DX checks.
	return reinterpret_cast<LPDIRECT3DDEVICE9>(uintptr_t(0x1000));
}

// Routes the constant writes of each test into registerFile. The writer is a global hook, so
// TearDown takes it out again and later tests do not go on recording.
class RecordingWriter : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		// The map lives at file scope and would otherwise still hold the registers of the test
		// before.
		registerFile.clear();
		D3DX_SetShaderConstantWriter(RecordWrite);
	}
	void TearDown() override { D3DX_SetShaderConstantWriter(nullptr); }
};

// Passes its texture coordinate on as TEXCOORD0, the input the HDR pixel shaders read, so the two
// stages can be linked. Its one global is the matrix, which ends up in the _GlobalVS block.
const char *kQuadVS = R"(
float4x4 g_mWorldViewProjection;
struct VS_OUT { float4 pos : POSITION; float2 tex : TEXCOORD0; float4 diffuse : COLOR0; };
VS_OUT main(float4 pos : POSITION, float2 tex : TEXCOORD0, float4 col : COLOR)
{
	VS_OUT o;
	o.pos = mul(pos, g_mWorldViewProjection);
	o.tex = tex;
	o.diffuse = col;
	return o;
}
)";

} // namespace

TEST(D3DXShader, HdrShadersCompileFromFileWithTheirConstants)
{
	const struct
	{
		const char *file, *entry;
	} entries[] = {{"Luminance.psh", "LuminanceDisplay"},  {"Luminance.psh", "GreyScaleDownSample"},
	               {"Luminance.psh", "DownSample"},        {"PostProcessing.psh", "BrightPass"},
	               {"PostProcessing.psh", "DownSample"},   {"PostProcessing.psh", "HorizontalBlur"},
	               {"PostProcessing.psh", "VerticalBlur"}, {"FinalPass.psh", "main"}};
	for (const auto &e : entries) {
		// Declared inside the loop so that each entry's buffers are released before the next
		// compile.
		Compiled c;
		CompileFile(c, e.file, e.entry);
		ASSERT_EQ(S_OK, c.hr) << e.file << ":" << e.entry << "\n" << c.Errors();
		ASSERT_TRUE(c.code && c.table);
		const D3D9ShaderBlob b = c.Blob();
		EXPECT_EQ(D3D9_SHADER_STAGE_PIXEL, b.stage);
		// The high half FFFF marks a pixel shader and the low half is major 2, minor 0: the ps_2_0
		// that CompileFile uses by default.
		EXPECT_EQ(0xFFFF0200u, D3DXGetShaderVersion(c.Words()));
		// The size worked out from the code words alone must agree with the buffer that holds
		// them.
		EXPECT_EQ(c.code->GetBufferSize(), D3DXGetShaderSize(c.Words()));
		EXPECT_NE(nullptr, strstr(b.glsl, "#version 330")) << b.glsl;
		EXPECT_NE(nullptr, strstr(b.glsl, "o_COLOR0")) << b.glsl;
		EXPECT_NE(nullptr, strstr(b.glsl, "in vec4 v_TEXCOORD0;")) << b.glsl;
		EXPECT_EQ(nullptr, strstr(b.glsl, "#extension")) << b.glsl;
	}

	Compiled pp;
	CompileFile(pp, "PostProcessing.psh", "HorizontalBlur");
	ASSERT_EQ(S_OK, pp.hr);
	D3DXCONSTANTTABLE_DESC td;
	ASSERT_EQ(S_OK, pp.table->GetDesc(&td));
	EXPECT_EQ(3u, td.Constants); // HBloomWeights, HBloomOffsets, tSource: unused ones are dropped
	EXPECT_EQ(nullptr, pp.table->GetConstantByName(nullptr, "VBloomWeights"));
	EXPECT_EQ(nullptr, pp.table->GetConstantByName(nullptr, "nothing"));
	// A float array takes a whole register per element but counts only its real data in Bytes:
	// nine floats are 9 registers, c0 to c8, and 9 x 4 = 36 bytes. HBloomOffsets therefore starts
	// at register 9.
	const D3DXCONSTANT_DESC w = Desc(pp.table, "HBloomWeights");
	EXPECT_STREQ("HBloomWeights", w.Name);
	EXPECT_EQ(D3DXRS_FLOAT4, w.RegisterSet);
	EXPECT_EQ(0u, w.RegisterIndex);
	EXPECT_EQ(9u, w.RegisterCount);
	EXPECT_EQ(D3DXPC_SCALAR, w.Class);
	EXPECT_EQ(D3DXPT_FLOAT, w.Type);
	EXPECT_EQ(9u, w.Elements);
	EXPECT_EQ(36u, w.Bytes);
	EXPECT_EQ(9u, Desc(pp.table, "HBloomOffsets").RegisterIndex);
	EXPECT_EQ(0u, pp.table->GetSamplerIndex(pp.table->GetConstantByName(nullptr, "tSource")));
	EXPECT_EQ(D3DXRS_SAMPLER, Desc(pp.table, "tSource").RegisterSet);
	EXPECT_EQ(D3DXPT_SAMPLER2D, Desc(pp.table, "tSource").Type);
	// A constant that exists but is no sampler gives -1 as its index.
	EXPECT_EQ(UINT(-1), pp.table->GetSamplerIndex("HBloomWeights"));

	Compiled fp;
	CompileFile(fp, "FinalPass.psh", "main");
	ASSERT_EQ(S_OK, fp.hr);
	const D3DXCONSTANT_DESC m = Desc(fp.table, "mColorTransform");
	EXPECT_EQ(D3DXPC_MATRIX_COLUMNS, m.Class);
	EXPECT_EQ(4u, m.Rows);
	EXPECT_EQ(4u, m.Columns);
	EXPECT_EQ(4u, m.RegisterCount);
	EXPECT_EQ(64u, m.Bytes);
	EXPECT_EQ(D3DXPC_SCALAR, Desc(fp.table, "fExposure").Class);
	// Each float gets a register of its own, in declaration order.
	EXPECT_EQ(0u, Desc(fp.table, "fExposure").RegisterIndex);
	EXPECT_EQ(1u, Desc(fp.table, "fGaussianScalar").RegisterIndex);
	EXPECT_EQ(2u, Desc(fp.table, "g_rcp_bloom_tex_w").RegisterIndex);
	EXPECT_EQ(3u, Desc(fp.table, "g_rcp_bloom_tex_h").RegisterIndex);
	EXPECT_EQ(4u, m.RegisterIndex);
	EXPECT_EQ(2u, fp.table->GetSamplerIndex("bloom"));
	EXPECT_EQ(1u, fp.table->GetSamplerIndex("luminance"));
	// The blob names the sampler uniforms per stage register.
	const D3D9ShaderBlob b = fp.Blob();
	ASSERT_EQ(3u, b.samplerCount);
	// Keyed by stage, so the checks do not depend on the order in which the blob lists its
	// samplers.
	std::map<uint32_t, std::string> samplers;
	for (uint32_t i = 0; i < b.samplerCount; ++i)
		samplers[b.samplers[i].stage] = b.String(b.samplers[i].name);
	EXPECT_EQ("ps_s0", samplers[0]);
	EXPECT_EQ("ps_s2", samplers[2]);
	EXPECT_STREQ("_GlobalPS", b.globalBlockName);
	// Four scalars in c0 to c3 and the four columns of the matrix in c4 to c7 make eight.
	EXPECT_EQ(8u, b.floatRegisterCount);
}

TEST(D3DXShader, RegistersAndSemantics)
{
	// Explicit registers are kept; the rest fill the lowest free registers; matrices by packing.
	const std::string src = R"(
float4 a;
float4 b : register(c5);
row_major float4x3 rm;
float3x3 cm;
bool flag;
int count;
sampler2D sA;
sampler2D sB : register(s0);
sampler2D sArr[2];
sampler2D sC;
float4 main(float2 t : TEXCOORD1, float3 c : COLOR1) : COLOR0
{
	float4 r = a + b + tex2D(sA, t) + tex2D(sB, t) + tex2D(sArr[0], t) + tex2D(sArr[1], t) + tex2D(sC, t);
	r.xyz += mul(r, rm) + mul(c, cm);
	if (flag) r *= count;
	return r;
}
)";
	Compiled c;
	CompileText(c, src, "main", "ps_3_0");
	ASSERT_EQ(S_OK, c.hr) << c.Errors();
	EXPECT_EQ(0u, Desc(c.table, "a").RegisterIndex);
	EXPECT_EQ(5u, Desc(c.table, "b").RegisterIndex);
	const D3DXCONSTANT_DESC rm = Desc(c.table, "rm"), cm = Desc(c.table, "cm");
	EXPECT_EQ(D3DXPC_MATRIX_ROWS, rm.Class);
	EXPECT_EQ(4u, rm.Rows);
	EXPECT_EQ(3u, rm.Columns);
	// Row packing spends one register on each of the four rows; packed by column, the same
	// float4x3 would need three.
	EXPECT_EQ(4u, rm.RegisterCount);
	EXPECT_EQ(1u, rm.RegisterIndex); // c1..c4, below the explicit c5
	EXPECT_EQ(D3DXPC_MATRIX_COLUMNS, cm.Class);
	EXPECT_EQ(3u, cm.RegisterCount);
	// a holds c0, rm c1 to c4 and b c5, so the three columns of cm go to c6 to c8.
	EXPECT_EQ(6u, cm.RegisterIndex);
	EXPECT_EQ(D3DXPT_BOOL, Desc(c.table, "flag").Type);
	EXPECT_EQ(D3DXPT_INT, Desc(c.table, "count").Type);
	EXPECT_EQ(0u, c.table->GetSamplerIndex("sB"));
	// sA is declared first, but sB has claimed s0 explicitly, so the lowest free register is s1.
	// The array then takes s2 and s3, which leaves s4 for sC.
	EXPECT_EQ(1u, c.table->GetSamplerIndex("sA"));
	// An array of samplers: a register an element, each element bound to its own stage.
	EXPECT_EQ(2u, c.table->GetSamplerIndex("sArr"));
	EXPECT_EQ(2u, Desc(c.table, "sArr").RegisterCount);
	EXPECT_EQ(2u, Desc(c.table, "sArr").Elements);
	EXPECT_EQ(4u, c.table->GetSamplerIndex("sC"));
	const D3D9ShaderBlob b = c.Blob();
	// The whole map is compared below, so a sampler too many fails as surely as a missing one. An
	// array appears once per element, under the name of its first register plus an index.
	std::map<std::string, uint32_t> stages;
	for (uint32_t i = 0; i < b.samplerCount; ++i)
		stages[b.String(b.samplers[i].name)] = b.samplers[i].stage;
	EXPECT_EQ((std::map<std::string, uint32_t>{
	              {"ps_s0", 0}, {"ps_s1", 1}, {"ps_s2[0]", 2}, {"ps_s2[1]", 3}, {"ps_s4", 4}}),
	          stages);
	EXPECT_NE(nullptr, strstr(b.glsl, "in vec4 v_TEXCOORD1;")) << b.glsl;
	EXPECT_NE(nullptr, strstr(b.glsl, "in vec4 v_COLOR1;")) << b.glsl;
	// Every run stays inside the block and the register file.
	for (uint32_t i = 0; i < b.runCount; ++i) {
		// Offsets are in bytes and a component is 4 bytes, so a run of four at offset 0 ends at
		// 16. Ending exactly at the block size is allowed, whereas reg is an index and must stay
		// below the register count.
		EXPECT_LE(b.runs[i].glOffset + 4 * b.runs[i].components, b.globalBlockSize);
		EXPECT_LT(b.runs[i].reg, b.floatRegisterCount);
	}

	Compiled vs;
	CompileText(vs, kQuadVS, "main", "vs_2_0");
	ASSERT_EQ(S_OK, vs.hr) << vs.Errors();
	const D3D9ShaderBlob vb = vs.Blob();
	EXPECT_EQ(D3D9_SHADER_STAGE_VERTEX, vb.stage);
	// Maps each attribute name to its D3DDECLUSAGE number and index: 0 is position, 5 texture
	// coordinate, 10 colour. The shader writes COLOR without a digit, which must come out as index
	// 0.
	std::map<std::string, std::pair<uint32_t, uint32_t>> attribs;
	for (uint32_t i = 0; i < vb.attribCount; ++i)
		attribs[vb.String(vb.attribs[i].name)] = {vb.attribs[i].usage, vb.attribs[i].usageIndex};
	EXPECT_EQ((std::pair<uint32_t, uint32_t>(0, 0)), attribs["a_POSITION0"]);
	EXPECT_EQ((std::pair<uint32_t, uint32_t>(5, 0)), attribs["a_TEXCOORD0"]);
	EXPECT_EQ((std::pair<uint32_t, uint32_t>(10, 0)), attribs["a_COLOR0"]);
	EXPECT_NE(nullptr, strstr(vb.glsl, "out vec4 v_TEXCOORD0;")) << vb.glsl;
	EXPECT_NE(nullptr, strstr(vb.glsl, "gl_Position")) << vb.glsl;
	EXPECT_STREQ("_GlobalVS", vb.globalBlockName);
}

TEST(D3DXShader, ErrorsDefinesAndBadArguments)
{
	// A failed compile must leave code and table null and fill only errors, whose text names the
	// offending identifier.
	Compiled bad;
	CompileText(bad, "float4 main() : COLOR0 { return undefinedThing; }", "main", "ps_2_0");
	EXPECT_EQ(E_FAIL, bad.hr);
	EXPECT_EQ(nullptr, bad.code);
	EXPECT_EQ(nullptr, bad.table);
	ASSERT_NE(nullptr, bad.errors);
	EXPECT_NE(std::string::npos, bad.Errors().find("undefinedThing")) << bad.Errors();
	// The buffer counts the terminating zero, one byte more than the string length.
	EXPECT_EQ(bad.Errors().size() + 1, bad.errors->GetBufferSize());

	// Parentheses nested this deep run the compiler out of stack: its child dies twice (the first
	// time, and on the new child it is given once more), then the next compile gets a new child.
	Compiled deep;
	CompileText(deep,
	            "float4 main() : COLOR0 { return " + std::string(20000, '(') + "1" + std::string(20000, ')') + "; }",
	            "main", "ps_2_0");
	EXPECT_EQ(E_FAIL, deep.hr);
	EXPECT_EQ("error: the shader compiler stopped on this source\n", deep.Errors());
	Compiled after;
	CompileText(after, "float4 main() : COLOR0 { return 1; }", "main", "ps_2_0");
	EXPECT_EQ(S_OK, after.hr) << after.Errors();

	Compiled noEntry;
	CompileText(noEntry, "float4 main() : COLOR0 { return 1; }", "Other", "ps_2_0");
	EXPECT_EQ(E_FAIL, noEntry.hr);
	EXPECT_NE(std::string::npos, noEntry.Errors().find("Other")) << noEntry.Errors();

	Compiled badProfile;
	CompileText(badProfile, "float4 main() : COLOR0 { return 1; }", "main", "ps_9_9");
	EXPECT_EQ(E_FAIL, badProfile.hr);
	EXPECT_NE(std::string::npos, badProfile.Errors().find("ps_9_9"));

	// The same source is compiled without and with SCALE defined, so the success of the second can
	// only come from the macro.
	const std::string src = "float4 main() : COLOR0 { return SCALE; }";
	Compiled without;
	CompileText(without, src, "main", "ps_1_1");
	EXPECT_EQ(E_FAIL, without.hr);
	const D3DXMACRO defines[] = {{"SCALE", "float4(1, 0.5, 0.25, 1)"}, {nullptr, nullptr}};
	Compiled with;
	CompileText(with, src, "main", "ps_1_1", defines);
	EXPECT_EQ(S_OK, with.hr) << with.Errors();

	// No Compiled here, so the test itself checks that nothing was handed back that would need
	// releasing. The null error and table outputs are arguments a caller may leave out.
	ID3DXBuffer *code = nullptr;
	EXPECT_EQ(D3DERR_INVALIDCALL,
	          D3DXCompileShader(nullptr, 0, nullptr, nullptr, "main", "ps_2_0", 0, &code, nullptr, nullptr));
	EXPECT_EQ(nullptr, code);
	const std::u16string missing = U16(DataPath("NoSuchFile.psh"));
	Compiled nf;
	nf.hr = D3DXCompileShaderFromFileW(missing.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &nf.code,
	                                   &nf.errors, &nf.table);
	// Only failure is required, not a particular code.
	EXPECT_TRUE(FAILED(nf.hr));
	EXPECT_EQ(nullptr, nf.code);

	// The 8-bit form, with Windows separators.
	Compiled a;
	// The errors and table outputs are passed as null, so those members of a stay null and its
	// destructor skips them.
	const std::string winPath = std::string(FIRE_TEST_DATA) + "\\shaders\\FinalPass.psh";
	a.hr = D3DXCompileShaderFromFileA(winPath.c_str(), nullptr, nullptr, "main", "ps_2_0", 0, &a.code,
	                                  nullptr, nullptr);
	EXPECT_EQ(S_OK, a.hr);

	ID3DXBuffer *buf = nullptr;
	ASSERT_EQ(S_OK, D3DXCreateBuffer(16, &buf));
	EXPECT_EQ(16u, buf->GetBufferSize());
	EXPECT_EQ(0, static_cast<uint8_t *>(buf->GetBufferPointer())[15]);
	// Release returns the references that remain, so 0 means the buffer is gone.
	EXPECT_EQ(0u, buf->Release());
	EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateBuffer(4, nullptr));
}

TEST(D3DXShader, BlobValidationRejectsGarbageAndTruncation)
{
	Compiled c;
	CompileFile(c, "FinalPass.psh", "main");
	ASSERT_EQ(S_OK, c.hr);
	const size_t size = c.code->GetBufferSize();
	// The buffer size is in bytes and a DWORD has four, hence the division. This copy is the
	// intact base from which each damaged variant below is made.
	std::vector<DWORD> blob(c.Words(), c.Words() + size / 4);
	std::string why;
	// With a null output the call only validates, and why receives the reason when it refuses.
	EXPECT_TRUE(D3D9_ParseShaderBlob(blob.data(), size, nullptr, &why)) << why;
	EXPECT_FALSE(D3D9_ParseShaderBlob(nullptr, SIZE_MAX, nullptr));
	EXPECT_FALSE(D3D9_ParseShaderBlob(blob.data(), size - 4, nullptr, &why)); // fewer bytes than it says
	EXPECT_NE(std::string::npos, why.find("truncated"));

	// Words with no valid header: parsing fails, both size functions report 0 and no table is made
	// from them.
	std::vector<DWORD> garbage(64, 0xDEADBEEF);
	EXPECT_FALSE(D3D9_ParseShaderBlob(garbage.data(), garbage.size() * 4, nullptr));
	EXPECT_EQ(0u, D3D9_ShaderBlobSize(garbage.data()));
	EXPECT_EQ(0u, D3DXGetShaderSize(garbage.data()));
	ID3DXConstantTable *t = nullptr;
	EXPECT_EQ(D3DERR_INVALIDCALL, D3DXGetShaderConstantTable(garbage.data(), &t));

	std::vector<DWORD> cut = blob; // size word shortened: the body no longer matches
	// Word 2 is the size word, in bytes, so this claims two words fewer than there are. SIZE_MAX
	// sets no bound from the caller's side, so the refusal has to come from the blob's own
	// contents.
	cut[2] -= 8;
	EXPECT_FALSE(D3D9_ParseShaderBlob(cut.data(), SIZE_MAX, nullptr, &why));
	std::vector<DWORD> huge = blob;
	huge[2] = 0x7FFFFFFC;
	EXPECT_FALSE(D3D9_ParseShaderBlob(huge.data(), SIZE_MAX, nullptr));
	std::vector<DWORD> flipped = blob;
	// One changed bit in the middle leaves the size word as it was, so only a check of the
	// contents can catch it.
	flipped[blob.size() / 2] ^= 0x40;
	EXPECT_FALSE(D3D9_ParseShaderBlob(flipped.data(), SIZE_MAX, nullptr));

	// A hand-built blob whose run points outside the block is refused even with a good checksum.
	D3D9ShaderBlobDesc d;
	d.glsl = "#version 330\nvoid main() {}\n";
	d.globalBlockName = "_GlobalPS";
	d.globalBlockSize = 16;
	d.floatRegisterCount = 1;
	// Four floats at offset 16 would end at byte 32 of a 16-byte block. Moved to offset 0 below,
	// the same run ends at exactly 16 and is accepted.
	d.runs.push_back({0, 16, 4, D3D9_RUN_FLOAT});
	const std::vector<DWORD> badRun = D3D9_BuildShaderBlob(d);
	EXPECT_FALSE(D3D9_ParseShaderBlob(badRun.data(), badRun.size() * 4, nullptr));
	d.runs[0].glOffset = 0;
	// Built again rather than patched in place, so that the checksum matches the changed run.
	const std::vector<DWORD> goodRun = D3D9_BuildShaderBlob(d);
	EXPECT_TRUE(D3D9_ParseShaderBlob(goodRun.data(), goodRun.size() * 4, nullptr));

	ASSERT_EQ(S_OK, D3DXGetShaderConstantTable(blob.data(), &t));
	EXPECT_EQ(2u, t->GetSamplerIndex("bloom"));
	t->Release();
}

TEST_F(RecordingWriter, SetCallsPackRegistersAsD3DX)
{
	Compiled fp;
	CompileFile(fp, "FinalPass.psh", "main");
	ASSERT_EQ(S_OK, fp.hr);
	ID3DXConstantTable *t = fp.table;
	D3DXMATRIX m;
	// Sixteen different values, 1 to 4 in the first row, 5 to 8 in the second and so on, so any
	// mix-up of rows and columns shows. Register 4 must get column 0, which is 1, 5, 9, 13.
	for (int i = 0; i < 16; ++i)
		m.m[i / 4][i % 4] = float(i + 1);
	ASSERT_EQ(S_OK, t->SetMatrix(FakeDevice(), "mColorTransform", &m));
	EXPECT_TRUE(lastWriteWasPixel);
	// column_major: register 4 + c holds column c.
	for (int c = 0; c < 4; ++c)
		EXPECT_EQ((std::vector<float>{m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}), registerFile[4 + c]) << c;
	// Writes the same four registers again, now with a row in each: register 4 becomes 1, 2, 3, 4.
	ASSERT_EQ(S_OK,
	          t->SetMatrixTranspose(FakeDevice(), t->GetConstantByName(nullptr, "mColorTransform"), &m));
	for (int r = 0; r < 4; ++r)
		EXPECT_EQ((std::vector<float>{m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}), registerFile[4 + r]) << r;
	ASSERT_EQ(S_OK, t->SetFloat(FakeDevice(), "fGaussianScalar", 2.5f));
	// A scalar fills x and the rest of its register is written as zero.
	EXPECT_EQ((std::vector<float>{2.5f, 0, 0, 0}), registerFile[1]);
	// The constant is a float, so the integer 3 is converted and arrives as 3.0.
	ASSERT_EQ(S_OK, t->SetInt(FakeDevice(), "fExposure", 3));
	EXPECT_EQ((std::vector<float>{3, 0, 0, 0}), registerFile[0]);
	EXPECT_EQ(D3DERR_INVALIDCALL, t->SetFloat(FakeDevice(), "missing", 1.0f));
	EXPECT_EQ(D3DERR_INVALIDCALL, t->SetFloat(FakeDevice(), "bloom", 1.0f)); // a sampler
	EXPECT_EQ(D3DERR_INVALIDCALL, t->SetFloat(nullptr, "fExposure", 1.0f));

	Compiled pp;
	CompileFile(pp, "PostProcessing.psh", "DownSample");
	ASSERT_EQ(S_OK, pp.hr);
	// The registers written for FinalPass would otherwise be counted in the size check below.
	registerFile.clear();
	std::vector<D3DXVECTOR4> offsets(16);
	for (int i = 0; i < 16; ++i)
		offsets[i] = D3DXVECTOR4(float(i), float(-i), 0, 0);
	ASSERT_EQ(S_OK, pp.table->SetVectorArray(FakeDevice(), "tcDownSampleOffsets", offsets.data(), 16));
	// Check the size before indexing: operator[] on the map adds an entry for a register that was
	// never written.
	EXPECT_EQ(16u, registerFile.size());
	EXPECT_EQ((std::vector<float>{15, -15, 0, 0}), registerFile[15]);
	// An element handle from the index and one from the name with brackets must be the same. The
	// array has elements 0 to 15, so [16] names nothing.
	D3DXHANDLE fifth =
	    pp.table->GetConstantElement(pp.table->GetConstantByName(nullptr, "tcDownSampleOffsets"), 5);
	ASSERT_NE(nullptr, fifth);
	EXPECT_EQ(fifth, pp.table->GetConstantByName(nullptr, "tcDownSampleOffsets[5]"));
	const D3DXVECTOR4 v(7, 8, 9, 10);
	ASSERT_EQ(S_OK, pp.table->SetVector(FakeDevice(), fifth, &v));
	EXPECT_EQ((std::vector<float>{7, 8, 9, 10}), registerFile[5]);
	EXPECT_EQ(nullptr, pp.table->GetConstantByName(nullptr, "tcDownSampleOffsets[16]"));

	Compiled hb;
	CompileFile(hb, "PostProcessing.psh", "HorizontalBlur");
	ASSERT_EQ(S_OK, hb.hr);
	registerFile.clear();
	const float weights[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	ASSERT_EQ(S_OK, hb.table->SetFloatArray(FakeDevice(), "HBloomWeights", weights, 9));
	ASSERT_EQ(9u, registerFile.size());
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ((std::vector<float>{weights[i], 0, 0, 0}), registerFile[i]) << i;
	// More values than the constant holds: the rest is ignored, nothing spills into c9.
	const float many[12] = {};
	ASSERT_EQ(S_OK, hb.table->SetFloatArray(FakeDevice(), "HBloomWeights", many, 12));
	// Uses count() because registerFile[9] would create the very entry that must be absent.
	EXPECT_EQ(0u, registerFile.count(9));
}

// Constants declared with an initialiser report it as their default, and SetDefaults writes it in
// the same packing as the Set calls; the table rebuilt from the code alone has them too.
TEST_F(RecordingWriter, InitialisersAreTheDefaultsOfAShaderCompiledAlone)
{
	const std::string src = R"(
float4 tint = {1, 2, 3, 4};
float scale = 0.5;
float2 offsets[2] = { 5, 6, 7, 8 };
float4x4 xform = { 1, 0, 0, 0,  0, 2, 0, 0,  0, 0, 3, 0,  9, 10, 11, 1 };
int count = 3;
float4 plain;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
	return tint * scale + float4(offsets[0], offsets[1]) + mul(float4(uv, 0, 1), xform) + count + plain;
}
)";
	Compiled c;
	CompileText(c, src, "main", "ps_2_0");
	ASSERT_EQ(S_OK, c.hr) << c.Errors();
	// This table is made from the code words alone and belongs to the test, which releases it
	// after the loop. Each pass puts one of the two tables through the same checks.
	ID3DXConstantTable *fromCode = nullptr;
	ASSERT_EQ(S_OK, D3DXGetShaderConstantTable(c.Words(), &fromCode));
	for (ID3DXConstantTable *t : {c.table, fromCode}) {
		const D3DXCONSTANT_DESC tint = Desc(t, "tint"), scale = Desc(t, "scale"), offsets = Desc(t, "offsets"),
		                        xform = Desc(t, "xform"), count = Desc(t, "count"), plain = Desc(t, "plain");
		ASSERT_NE(nullptr, tint.DefaultValue);
		EXPECT_EQ(0, memcmp((std::vector<float>{1, 2, 3, 4}).data(), tint.DefaultValue, 16));
		EXPECT_EQ(nullptr, plain.DefaultValue);
		// Cleared on every pass, or the second table could pass on what the first one wrote.
		registerFile.clear();
		ASSERT_EQ(S_OK, t->SetDefaults(FakeDevice()));
		EXPECT_TRUE(lastWriteWasPixel);
		EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), registerFile[tint.RegisterIndex]);
		EXPECT_EQ((std::vector<float>{0.5f, 0, 0, 0}), registerFile[scale.RegisterIndex]);
		// The initialiser 5, 6, 7, 8 is split two by two over the elements, and each element
		// starts a new register padded with zeros.
		EXPECT_EQ((std::vector<float>{5, 6, 0, 0}), registerFile[offsets.RegisterIndex]);
		EXPECT_EQ((std::vector<float>{7, 8, 0, 0}), registerFile[offsets.RegisterIndex + 1]);
		EXPECT_EQ((std::vector<float>{3, 0, 0, 0}), registerFile[count.RegisterIndex]);
		// column_major: register k holds column k.
		ASSERT_EQ(D3DXPC_MATRIX_COLUMNS, xform.Class);
		// The initialiser lists rows, ending in 9, 10, 11, 1, while the registers hold columns.
		// Column 0 is therefore 1, 0, 0, 9 and column 2 is 0, 0, 3, 11.
		EXPECT_EQ((std::vector<float>{1, 0, 0, 9}), registerFile[xform.RegisterIndex]);
		EXPECT_EQ((std::vector<float>{0, 0, 3, 11}), registerFile[xform.RegisterIndex + 2]);
		// A constant without an initialiser is not written at all, not even as zeros.
		EXPECT_EQ(0u, registerFile.count(plain.RegisterIndex));
		// An element's default is its own part of the array's.
		D3DXCONSTANT_DESC second = {};
		UINT n = 1;
		ASSERT_EQ(S_OK, t->GetConstantDesc(t->GetConstantElement(t->GetConstantByName(nullptr, "offsets"), 1),
		                                   &second, &n));
		ASSERT_NE(nullptr, second.DefaultValue);
		EXPECT_EQ(7.0f, static_cast<const float *>(second.DefaultValue)[0]);
	}
	fromCode->Release();
}

// ---------------------------------------------------------------------------------------------
// Real GL: link the GLSL of a vertex and a pixel shader and draw, uploading the constants the way
// the blob tells the device to.
namespace {

// One hidden window and one GL context serve every test of the suite. If SDL, the window or the
// context cannot be had, context stays null and SetUp skips each test instead of failing it.
class GLContext : public ::testing::Test
{
  protected:
	static void SetUpTestSuite()
	{
		// Must come before SDL_Init, which picks the video driver. The last argument 0 keeps a
		// driver the caller has already set in the environment.
		if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
			setenv("SDL_VIDEODRIVER", "offscreen", 0);
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
			return;
		// These attributes only affect windows and contexts created afterwards.
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
		SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
		// The drawing test compares the alpha it reads back; without alpha bits in the framebuffer
		// it would read as 1.
		SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
		window = SDL_CreateWindow("shader test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		if (window)
			context = SDL_GL_CreateContext(window);
	}
	static void TearDownTestSuite()
	{
		// The context goes before the window it was created for.
		if (context)
			SDL_GL_DeleteContext(context);
		if (window)
			SDL_DestroyWindow(window);
		context = nullptr;
		window = nullptr;
		SDL_Quit();
	}
	void SetUp() override
	{
		if (!context)
			GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
		SDL_GL_MakeCurrent(window, context);
	}

	// Returns the shader object even when it did not compile. The reason is added to log, and the
	// link that follows then fails.
	static GLuint CompileStage(GLenum type, const char *src, std::string *log)
	{
		GLuint s = glCreateShader(type);
		glShaderSource(s, 1, &src, nullptr);
		glCompileShader(s);
		GLint ok = 0;
		glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
		if (!ok) {
			char buf[4096];
			glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
			*log += buf;
		}
		return s;
	}
	// Links the two blobs; binds attributes by name the way the device binds by usage.
	static GLuint Link(const D3D9ShaderBlob &vs, const D3D9ShaderBlob &ps, std::string *log)
	{
		GLuint v = CompileStage(GL_VERTEX_SHADER, vs.glsl, log);
		GLuint f = CompileStage(GL_FRAGMENT_SHADER, ps.glsl, log);
		GLuint p = glCreateProgram();
		glAttachShader(p, v);
		glAttachShader(p, f);
		// Attribute locations take effect at link time, so they are bound first. Usage 0, the
		// position, goes to location 0 and the others to i + 1, which can never collide with it;
		// the drawing test feeds its vertices to location 0.
		for (uint32_t i = 0; i < vs.attribCount; ++i)
			glBindAttribLocation(p, vs.attribs[i].usage == 0 ? 0 : i + 1, vs.String(vs.attribs[i].name));
		glLinkProgram(p);
		GLint ok = 0;
		glGetProgramiv(p, GL_LINK_STATUS, &ok);
		if (!ok) {
			char buf[4096];
			glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
			*log += buf;
		}
		// Shaders still attached are only marked for deletion and go away with the program.
		glDeleteShader(v);
		glDeleteShader(f);
		if (!ok) {
			glDeleteProgram(p);
			return 0;
		}
		return p;
	}
	// Builds a stage's uniform block from a register file, following the runs.
	static void Upload(GLuint program, const D3D9ShaderBlob &b,
	                   const std::map<UINT, std::vector<float>> &regs, GLuint binding)
	{
		// No block name means this stage has no uniform block to fill.
		if (!b.globalBlockName)
			return;
		// Starts zeroed, so a register that was never written reads as 0 in the shader.
		std::vector<uint8_t> block(b.globalBlockSize, 0);
		for (uint32_t i = 0; i < b.runCount; ++i) {
			// A run copies the first components of one register to consecutive 4-byte slots in the
			// block. Register 2 with three components at offset 32, for instance, fills bytes 32
			// to 43.
			const D3D9ShaderBlobRun &run = b.runs[i];
			auto it = regs.find(run.reg);
			if (it == regs.end())
				continue;
			for (uint32_t k = 0; k < run.components; ++k) {
				const float f = it->second[k];
				// Registers hold floats whatever the type of the constant. An int or bool in the
				// block needs the converted value: copying the bits of 3.0f would not give the
				// shader the integer 3.
				if (run.kind == D3D9_RUN_INT) {
					const int32_t n = int32_t(f);
					memcpy(&block[run.glOffset + 4 * k], &n, 4);
				} else if (run.kind == D3D9_RUN_BOOL) {
					const uint32_t n = f != 0.0f;
					memcpy(&block[run.glOffset + 4 * k], &n, 4);
				} else {
					memcpy(&block[run.glOffset + 4 * k], &f, 4);
				}
			}
		}
		GLuint ubo;
		glGenBuffers(1, &ubo);
		glBindBuffer(GL_UNIFORM_BUFFER, ubo);
		glBufferData(GL_UNIFORM_BUFFER, block.size(), block.data(), GL_STATIC_DRAW);
		glBindBufferBase(GL_UNIFORM_BUFFER, binding, ubo);
		const GLuint index = glGetUniformBlockIndex(program, b.globalBlockName);
		// A fatal assertion leaves only this function; the calling test goes on and draws.
		ASSERT_NE(GL_INVALID_INDEX, index) << b.globalBlockName;
		// The binding must be the one the buffer was attached to above. The caller gives the two
		// stages different numbers, 0 and 1, so neither block replaces the other.
		glUniformBlockBinding(program, index, binding);
	}

	static SDL_Window *window;
	static SDL_GLContext context;
};
SDL_Window *GLContext::window = nullptr;
SDL_GLContext GLContext::context = nullptr;

} // namespace

TEST_F(GLContext, HdrShadersLinkWithTheQuadVertexShader)
{
	Compiled vs;
	CompileText(vs, kQuadVS, "main", "vs_2_0");
	ASSERT_EQ(S_OK, vs.hr) << vs.Errors();
	const char *entries[][2] = {{"Luminance.psh", "GreyScaleDownSample"},
	                            {"Luminance.psh", "DownSample"},
	                            {"PostProcessing.psh", "BrightPass"},
	                            {"PostProcessing.psh", "VerticalBlur"},
	                            {"FinalPass.psh", "main"}};
	for (const auto &e : entries) {
		Compiled ps;
		CompileFile(ps, e[0], e[1]);
		ASSERT_EQ(S_OK, ps.hr) << ps.Errors();
		std::string log;
		const GLuint p = Link(vs.Blob(), ps.Blob(), &log);
		EXPECT_NE(0u, p) << e[1] << ": " << log << "\n" << ps.Blob().glsl;
		// Without a program the location is set to 0, so a failed link is reported once and not a
		// second time as a missing sampler.
		const GLuint loc = p ? glGetUniformLocation(p, "ps_s0") : 0;
		EXPECT_NE(GLuint(-1), loc);
		if (p)
			glDeleteProgram(p);
	}
}

TEST_F(GLContext, SetMatrixGivesTheD3DResultWhenDrawn)
{
	// The vertex shader puts the quad on screen through a matrix and a float array; the pixel
	// shader outputs mul(v, M) for a constant v. With M set by SetMatrix as on Windows, the pixel
	// must be v x M (row vector times the D3DX matrix).
	const std::string vsSrc = R"(
float4x4 mWVP;
float scale[3];
struct O { float4 pos : POSITION; float2 t : TEXCOORD0; };
O main(float4 pos : POSITION)
{
	O o;
	o.pos = mul(pos, mWVP) * float4(scale[2], scale[2], 1, 1);
	o.t = pos.xy;
	return o;
}
)";
	const std::string psSrc = R"(
float4x4 M;
float4 v;
float4 main(float2 t : TEXCOORD0) : COLOR0 { return mul(v, M) + float4(0 * t, 0, 0); }
)";
	Compiled vs, ps;
	CompileText(vs, vsSrc, "main", "vs_3_0");
	CompileText(ps, psSrc, "main", "ps_3_0");
	ASSERT_EQ(S_OK, vs.hr) << vs.Errors();
	ASSERT_EQ(S_OK, ps.hr) << ps.Errors();
	std::string log;
	const GLuint p = Link(vs.Blob(), ps.Blob(), &log);
	ASSERT_NE(0u, p) << log;

	// This fixture does not install the writer itself, so the test puts it in here and removes it
	// after the last Set call.
	D3DX_SetShaderConstantWriter(RecordWrite);
	std::map<UINT, std::vector<float>> vsRegs, psRegs;
	registerFile.clear();
	D3DXMATRIX identity = {};
	identity._11 = identity._22 = identity._33 = identity._44 = 1;
	ASSERT_EQ(S_OK, vs.table->SetMatrix(FakeDevice(), "mWVP", &identity));
	// The shader scales x and y by scale[2] only. Should the third element not reach its own place
	// in the block, the quad shrinks to nothing and the pixel keeps the clear colour.
	const float scale[3] = {0, 0, 1};
	ASSERT_EQ(S_OK, vs.table->SetFloatArray(FakeDevice(), "scale", scale, 3));
	// Both stages number their registers from 0, so the vertex registers are saved and the map
	// cleared before the pixel constants are recorded.
	vsRegs = registerFile;
	registerFile.clear();
	// The row sums are 0.3, 0.4, 0.6, 0.65 and the column sums 0.3, 0.4, 0.5, 0.75, so a
	// transposed matrix shows up in blue and alpha. Every result lies between 0 and 1 and is not
	// clamped by the framebuffer.
	D3DXMATRIX m = {};
	m._11 = 0.1f;
	m._12 = 0.2f;
	m._13 = 0.0f;
	m._14 = 0.0f;
	m._21 = 0.0f;
	m._22 = 0.1f;
	m._23 = 0.3f;
	m._24 = 0.0f;
	m._31 = 0.0f;
	m._32 = 0.0f;
	m._33 = 0.1f;
	m._34 = 0.5f;
	m._41 = 0.2f;
	m._42 = 0.1f;
	m._43 = 0.1f;
	m._44 = 0.25f;
	const D3DXVECTOR4 v(1, 1, 1, 1);
	ASSERT_EQ(S_OK, ps.table->SetMatrix(FakeDevice(), "M", &m));
	ASSERT_EQ(S_OK, ps.table->SetVector(FakeDevice(), "v", &v));
	psRegs = registerFile;
	D3DX_SetShaderConstantWriter(nullptr);

	glUseProgram(p);
	Upload(p, vs.Blob(), vsRegs, 0);
	Upload(p, ps.Blob(), psRegs, 1);
	// Four vertices of x, y, z, w in strip order, reaching from -1 to 1 so that they cover the
	// whole viewport. Each takes 16 bytes, the stride given below.
	const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
	GLuint vao, vbo;
	glGenVertexArrays(1, &vao);
	glBindVertexArray(vao);
	glGenBuffers(1, &vbo);
	glBindBuffer(GL_ARRAY_BUFFER, vbo);
	glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
	glEnableVertexAttribArray(0);
	glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
	glViewport(0, 0, 64, 64);
	glClearColor(0, 0, 0, 0);
	glClear(GL_COLOR_BUFFER_BIT);
	glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	float px[4] = {};
	// Any covered pixel would do, as the colour is constant; this one is at the middle of the 64 x
	// 64 viewport.
	glReadPixels(32, 32, 1, 1, GL_RGBA, GL_FLOAT, px);
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
	// v x M = column sums of M.
	const float expect[4] = {0.3f, 0.4f, 0.5f, 0.75f};
	// An 8-bit channel has steps of about 0.004, so 0.01 allows for rounding but not for the 0.1
	// by which a transposed matrix would differ.
	for (int i = 0; i < 4; ++i)
		EXPECT_NEAR(expect[i], px[i], 0.01f) << i;
	glDeleteBuffers(1, &vbo);
	glDeleteVertexArrays(1, &vao);
	glDeleteProgram(p);
}
