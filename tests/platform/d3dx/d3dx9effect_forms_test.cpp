// d3dx9effect_forms_test.cpp: the table of effect files in tests/data/fx/forms/, one file per
// construct D3D9-era effects use. Each is created from its file, every technique validated,
// begun and drawn pass by pass on the real device; the checks a file asks for in its leading
// comment lines are then made:
//   // texture: RRGGBB               every texture parameter gets a 2x2 texture of that colour
//   // techniques: N                 the effect has N techniques
//   // clear: RRGGBB                 the target's colour before each checked draw (default 000000)
//   // pixel: TECH x y RRGGBB        after drawing every pass of TECH over the whole target
//   // render: TECH state value      a render state after BeginPass(0) of TECH
//   // sampler: TECH stage state value, // stage: TECH stage state value
//   // vconst: TECH reg x y z w, // pconst: TECH reg x y z w   shader constant registers
// Files in tests/data/fx/bad/ must fail with the message of their `// error: text` line.
#include "platform/d3dx/d3dx9effect.h"
#include "common/luatest.h"
#include "common/testdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using fire_test::DeviceTest;

namespace {

std::vector<std::string> Files(const std::string &dir, const std::string &ext = ".fx")
{
	std::vector<std::string> out;
	if (DIR *d = opendir(dir.c_str())) {
		while (dirent *e = readdir(d)) {
			const std::string n = e->d_name;
			if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
				out.push_back(n);
		}
		closedir(d);
	}
	std::sort(out.begin(), out.end());
	return out;
}

// The `// key: words` lines of a file.
std::vector<std::vector<std::string>> Checks(const std::string &path, const std::string &key)
{
	std::vector<std::vector<std::string>> out;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, 3 + key.size() + 1, "// " + key + ":") != 0)
			continue;
		std::istringstream words(line.substr(3 + key.size() + 1));
		std::vector<std::string> w;
		for (std::string x; words >> x;)
			w.push_back(x);
		out.push_back(w);
	}
	return out;
}

DWORD Num(const std::string &s)
{
	return DWORD(strtoul(s.c_str(), nullptr, 0));
}

DWORD Rgb(const std::string &s)
{
	return DWORD(strtoul(s.c_str(), nullptr, 16));
}

std::u16string Wide(const std::string &s)
{
	return std::u16string(s.begin(), s.end());
}

// Releases an effect when a check ends the test early.
struct Release
{
	explicit Release(ID3DXEffect *fx) : fx(fx) {}
	~Release() { fx->Release(); }
	ID3DXEffect *fx;
};

struct Vertex
{
	float x, y, z, u, v;
};

class EffectFormsTest : public DeviceTest
{
  protected:
	void TearDown() override
	{
		for (IDirect3DTexture9 *t : textures)
			t->Release();
		DeviceTest::TearDown();
	}
	IDirect3DTexture9 *Solid(DWORD rgb)
	{
		IDirect3DTexture9 *t = nullptr;
		EXPECT_EQ(D3D_OK, dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
		if (!t)
			return nullptr;
		D3DLOCKED_RECT r;
		EXPECT_EQ(D3D_OK, t->LockRect(0, &r, nullptr, 0));
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 2; ++x)
				reinterpret_cast<DWORD *>(static_cast<uint8_t *>(r.pBits) + y * r.Pitch)[x] = 0xFF000000 | rgb;
		t->UnlockRect(0);
		textures.push_back(t);
		return t;
	}
	// A quad over the whole target, its front face towards the viewer (or its back).
	void Quad(bool back = false)
	{
		static const Vertex q[4] = {
		    {-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
		static const Vertex b[4] = {q[0], q[2], q[1], q[3]};
		dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
		EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, back ? b : q, sizeof(Vertex)));
	}
	// Every pass of the current technique over the whole target.
	void DrawAll(ID3DXEffect *fx)
	{
		dev->BeginScene();
		UINT passes = 0;
		ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
		EXPECT_GE(passes, 1u);
		for (UINT p = 0; p < passes; ++p) {
			ASSERT_EQ(S_OK, fx->BeginPass(p));
			Quad();
			EXPECT_EQ(S_OK, fx->EndPass());
		}
		EXPECT_EQ(S_OK, fx->End());
		dev->EndScene();
	}
	void Reset()
	{
		D3DXMATRIX id;
		D3DXMatrixIdentity(&id);
		dev->SetTransform(D3DTS_WORLD, &id);
		dev->SetTransform(D3DTS_VIEW, &id);
		dev->SetTransform(D3DTS_PROJECTION, &id);
		dev->SetRenderState(D3DRS_LIGHTING, FALSE);
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	}
	std::vector<IDirect3DTexture9 *> textures;
};

} // namespace

TEST_F(EffectFormsTest, EveryFormCreatesValidatesAndDraws)
{
	const std::string dir = std::string(FIRE_TEST_DATA) + "/fx/forms/";
	const std::vector<std::string> files = Files(dir);
	ASSERT_GE(files.size(), 20u);
	for (const std::string &name : files) {
		SCOPED_TRACE(name);
		const std::string path = dir + name;
		ID3DXEffect *fx = nullptr;
		ID3DXBuffer *errors = nullptr;
		const HRESULT hr = D3DXCreateEffectFromFileW(dev, Wide(path).c_str(), nullptr, nullptr, D3DXFX_NOT_CLONEABLE,
		                                             nullptr, &fx, &errors);
		EXPECT_EQ(S_OK, hr) << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
		if (errors)
			errors->Release();
		if (!fx)
			continue;
		const Release release(fx);
		// Textures for every texture parameter.
		const auto tex = Checks(path, "texture");
		IDirect3DTexture9 *t = Solid(tex.empty() ? 0xFFFFFF : Rgb(tex[0].at(0)));
		D3DXEFFECT_DESC ed = {};
		ASSERT_EQ(S_OK, fx->GetDesc(&ed));
		for (UINT i = 0; i < ed.Parameters; ++i) {
			D3DXPARAMETER_DESC pd = {};
			D3DXHANDLE h = fx->GetParameter(nullptr, i);
			if (SUCCEEDED(fx->GetParameterDesc(h, &pd)) && pd.Type >= D3DXPT_TEXTURE && pd.Type <= D3DXPT_TEXTURECUBE) {
				EXPECT_EQ(S_OK, fx->SetTexture(h, t)) << pd.Name;
			}
		}
		// Every technique: valid, and drawn.
		EXPECT_GE(ed.Techniques, 1u);
		for (const auto &c : Checks(path, "techniques"))
			EXPECT_EQ(Num(c.at(0)), ed.Techniques);
		for (UINT i = 0; i < ed.Techniques; ++i) {
			D3DXHANDLE h = fx->GetTechnique(i);
			D3DXTECHNIQUE_DESC td = {};
			ASSERT_EQ(S_OK, fx->GetTechniqueDesc(h, &td));
			SCOPED_TRACE(td.Name ? td.Name : "(unnamed)");
			EXPECT_EQ(S_OK, fx->ValidateTechnique(h));
			ASSERT_EQ(S_OK, fx->SetTechnique(h));
			Reset();
			DrawAll(fx);
		}
		const auto clear = Checks(path, "clear");
		for (const auto &c : Checks(path, "pixel")) {
			ASSERT_EQ(4u, c.size());
			SCOPED_TRACE(c[0]);
			ASSERT_EQ(S_OK, fx->SetTechnique(c[0].c_str()));
			Reset();
			dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | (clear.empty() ? 0 : Rgb(clear[0].at(0))), 1.0f, 0);
			DrawAll(fx);
			EXPECT_RGB(Pixel(int(Num(c[1])), int(Num(c[2]))), Rgb(c[3]), 3);
		}
		// Device states after BeginPass(0).
		const char *const kinds[] = {"render", "sampler", "stage", "vconst", "pconst"};
		for (const char *kind : kinds)
			for (const auto &c : Checks(path, kind)) {
				SCOPED_TRACE(std::string(kind) + " " + (c.empty() ? "" : c[0]));
				ASSERT_GE(c.size(), 3u);
				ASSERT_EQ(S_OK, fx->SetTechnique(c[0].c_str()));
				UINT passes = 0;
				ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
				ASSERT_EQ(S_OK, fx->BeginPass(0));
				DWORD v = 0;
				if (!strcmp(kind, "render")) {
					dev->GetRenderState(D3DRENDERSTATETYPE(Num(c[1])), &v);
					EXPECT_EQ(Num(c[2]), v) << "render state " << c[1];
				} else if (!strcmp(kind, "sampler") || !strcmp(kind, "stage")) {
					ASSERT_EQ(4u, c.size());
					if (!strcmp(kind, "sampler"))
						dev->GetSamplerState(Num(c[1]), D3DSAMPLERSTATETYPE(Num(c[2])), &v);
					else
						dev->GetTextureStageState(Num(c[1]), D3DTEXTURESTAGESTATETYPE(Num(c[2])), &v);
					EXPECT_EQ(Num(c[3]), v) << kind << " " << c[1] << " " << c[2];
				} else {
					ASSERT_EQ(6u, c.size());
					float f[4] = {};
					if (!strcmp(kind, "vconst"))
						dev->GetVertexShaderConstantF(Num(c[1]), f, 1);
					else
						dev->GetPixelShaderConstantF(Num(c[1]), f, 1);
					for (int k = 0; k < 4; ++k)
						EXPECT_FLOAT_EQ(strtof(c[2 + k].c_str(), nullptr), f[k]) << kind << " c" << c[1] << "[" << k << "]";
				}
				EXPECT_EQ(S_OK, fx->EndPass());
				EXPECT_EQ(S_OK, fx->End());
			}
	}
}

TEST_F(EffectFormsTest, BadFilesFailWithFileLineAndConstruct)
{
	const std::string dir = std::string(FIRE_TEST_DATA) + "/fx/bad/";
	const std::vector<std::string> files = Files(dir);
	ASSERT_GE(files.size(), 5u);
	for (const std::string &name : files) {
		SCOPED_TRACE(name);
		const auto want = Checks(dir + name, "error");
		ASSERT_EQ(1u, want.size());
		std::string text;
		for (const std::string &w : want[0])
			text += (text.empty() ? "" : " ") + w;
		ID3DXEffect *fx = nullptr;
		ID3DXBuffer *errors = nullptr;
		EXPECT_EQ(E_FAIL, D3DXCreateEffectFromFileW(dev, Wide(dir + name).c_str(), nullptr, nullptr, 0, nullptr, &fx,
		                                            &errors));
		EXPECT_EQ(nullptr, fx);
		const std::string got = errors ? static_cast<const char *>(errors->GetBufferPointer()) : "";
		EXPECT_NE(std::string::npos, got.find(text)) << got;
		if (errors)
			errors->Release();
		if (fx)
			fx->Release();
	}
}

TEST_F(EffectFormsTest, ShadersCompiledAloneTakeTheSameForms)
{
	// Flat initialisers (a static table and a parameter's default), sizes from constants and
	// macros: compiled, created by the device, and drawn.
	const std::string src = "#define TAPS 2\n"
	                        "static const int COUNT = TAPS * 2;\n"
	                        "static const float2 kOffsets[COUNT] = { 0.25, 0, 0, 0.25, 0.25, 0, 0, 0.25 };\n"
	                        "float2 g_scale[TAPS] = { 1, 1, 1, 1 };\n"
	                        "float4 PS() : COLOR0\n"
	                        "{\n"
	                        "\tfloat2 s = 0;\n"
	                        "\tfor (int i = 0; i < COUNT; ++i) s += kOffsets[i] * g_scale[i % TAPS];\n"
	                        "\treturn float4(s, 0, 1);\n"
	                        "}\n";
	ID3DXBuffer *code = nullptr, *errors = nullptr;
	ID3DXConstantTable *table = nullptr;
	ASSERT_EQ(S_OK, D3DXCompileShader(src.data(), UINT(src.size()), nullptr, nullptr, "PS", "ps_2_0", 0, &code,
	                                  &errors, &table))
	    << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
	D3DXCONSTANT_DESC d = {};
	UINT n = 1;
	ASSERT_EQ(S_OK, table->GetConstantDesc(table->GetConstantByName(nullptr, "g_scale"), &d, &n));
	EXPECT_EQ(2u, d.Elements);
	const float ones[4] = {1, 1, 1, 1};
	ASSERT_EQ(S_OK, table->SetFloatArray(dev, "g_scale", ones, 4));
	IDirect3DPixelShader9 *ps = nullptr;
	ASSERT_EQ(D3D_OK, dev->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &ps));
	Reset();
	dev->SetPixelShader(ps);
	dev->BeginScene();
	Quad();
	dev->EndScene();
	dev->SetPixelShader(nullptr);
	EXPECT_RGB(Pixel(20, 20), 0x808000, 3);
	ps->Release();
	table->Release();
	code->Release();
	if (errors)
		errors->Release();
}

TEST_F(EffectFormsTest, LightMaterialAndConstantStatesAreSetAndRestored)
{
	const std::string dir = std::string(FIRE_TEST_DATA) + "/fx/forms/";
	ID3DXEffect *fx = nullptr;
	ASSERT_EQ(S_OK, D3DXCreateEffectFromFileW(dev, Wide(dir + "states_transform_light_material.fx").c_str(), nullptr,
	                                          nullptr, 0, nullptr, &fx, nullptr));
	const Release release(fx);
	D3DMATERIAL9 before = {};
	before.Emissive = {1, 0, 0, 1};
	before.Power = 7;
	dev->SetMaterial(&before);
	D3DLIGHT9 light = {};
	light.Type = D3DLIGHT_POINT;
	light.Diffuse = {0, 0, 1, 1};
	light.Range = 5;
	dev->SetLight(0, &light);
	const float c8[4] = {9, 9, 9, 9};
	dev->SetVertexShaderConstantF(8, c8, 1);

	UINT passes = 0;
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	ASSERT_EQ(S_OK, fx->BeginPass(0));
	D3DMATERIAL9 m = {};
	dev->GetMaterial(&m);
	EXPECT_EQ(1.0f, m.Emissive.g);
	EXPECT_EQ(0.0f, m.Emissive.r);
	EXPECT_EQ(1.0f, m.Power);
	D3DLIGHT9 l = {};
	ASSERT_EQ(D3D_OK, dev->GetLight(0, &l));
	EXPECT_EQ(D3DLIGHT_DIRECTIONAL, l.Type);
	EXPECT_EQ(1.0f, l.Diffuse.r); // from the parameter
	EXPECT_EQ(1.0f, l.Direction.z);
	EXPECT_EQ(100.0f, l.Range);
	EXPECT_EQ(0.5f, l.Theta);
	EXPECT_EQ(S_OK, fx->EndPass());
	EXPECT_EQ(S_OK, fx->End());

	dev->GetMaterial(&m);
	EXPECT_EQ(0, memcmp(&before, &m, sizeof m));
	ASSERT_EQ(D3D_OK, dev->GetLight(0, &l));
	EXPECT_EQ(0, memcmp(&light, &l, sizeof l));

	// Shader-constant states: set in the pass, the registers' old values back after End.
	ID3DXEffect *consts = nullptr;
	ASSERT_EQ(S_OK, D3DXCreateEffectFromFileW(dev, Wide(dir + "states_shader_constants.fx").c_str(), nullptr, nullptr,
	                                          0, nullptr, &consts, nullptr));
	const Release releaseConsts(consts);
	ASSERT_EQ(S_OK, consts->Begin(&passes, 0));
	ASSERT_EQ(S_OK, consts->BeginPass(0));
	float f[4] = {};
	dev->GetVertexShaderConstantF(8, f, 1);
	EXPECT_EQ(4.0f, f[3]);
	EXPECT_EQ(S_OK, consts->EndPass());
	EXPECT_EQ(S_OK, consts->End());
	dev->GetVertexShaderConstantF(8, f, 1);
	EXPECT_EQ(9.0f, f[0]);
	EXPECT_EQ(9.0f, f[3]);
}

TEST_F(EffectFormsTest, EveryShaderFormCompilesAloneAndDraws)
{
	// tests/data/shaders/forms/: one construct per file, compiled alone from the file; its
	// leading comment lines give what to compile and what the draws must show:
	//   // compile: ENTRY PROFILE   a pixel shader and maybe a vertex shader (else the fixed pipeline)
	//   // fails: ENTRY PROFILE words   a compile that fails, its errors holding the words
	//   // log: words               the log written while compiling holds the words
	//   // sampler: NAME REG, // constant: NAME REG   registers in the constant table of each
	//                            compile that has the name (sampler or float4 set)
	//   // texture: STAGE RRGGBB    a 2x2 texture of that colour on the stage for the draws
	//   // pconst: REG x y z w      a pixel shader constant register set before the draws
	//   // pixel: x y RRGGBB        after a quad over the whole target (front face), from black
	//   // back: x y RRGGBB         the same after the quad's back face
	const std::string dir = std::string(FIRE_TEST_DATA) + "/shaders/forms/";
	const std::vector<std::string> files = Files(dir, ".hlsl");
	ASSERT_GE(files.size(), 4u);
	for (const std::string &name : files) {
		SCOPED_TRACE(name);
		const std::string path = dir + name;
		IDirect3DVertexShader9 *vs = nullptr;
		IDirect3DPixelShader9 *ps = nullptr;
		fire_test::LogSink log;
		std::set<std::string> described; // names of the sampler and constant checks found in a table
		for (const auto &c : Checks(path, "fails")) {
			ASSERT_GE(c.size(), 3u);
			ID3DXBuffer *code = nullptr, *errors = nullptr;
			EXPECT_EQ(E_FAIL, D3DXCompileShaderFromFileW(Wide(path).c_str(), nullptr, nullptr, c[0].c_str(),
			                                             c[1].c_str(), 0, &code, &errors, nullptr));
			EXPECT_EQ(nullptr, code);
			const std::string got = errors ? static_cast<const char *>(errors->GetBufferPointer()) : "";
			for (size_t w = 2; w < c.size(); ++w)
				EXPECT_NE(std::string::npos, got.find(c[w])) << got;
			if (errors)
				errors->Release();
		}
		for (const auto &c : Checks(path, "compile")) {
			ASSERT_EQ(2u, c.size());
			ID3DXBuffer *code = nullptr, *errors = nullptr;
			ID3DXConstantTable *table = nullptr;
			const HRESULT hr = D3DXCompileShaderFromFileW(Wide(path).c_str(), nullptr, nullptr, c[0].c_str(),
			                                              c[1].c_str(), 0, &code, &errors, &table);
			EXPECT_EQ(S_OK, hr) << c[0] << ": "
			                    << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
			if (errors)
				errors->Release();
			if (!code)
				continue;
			for (const char *kind : {"sampler", "constant"})
				for (const auto &k : Checks(path, kind)) {
					ASSERT_EQ(2u, k.size());
					D3DXHANDLE h = table->GetConstantByName(nullptr, k[0].c_str());
					D3DXCONSTANT_DESC d = {};
					UINT n = 1;
					if (!h || FAILED(table->GetConstantDesc(h, &d, &n)))
						continue;
					described.insert(k[0]);
					EXPECT_EQ(strcmp(kind, "sampler") ? D3DXRS_FLOAT4 : D3DXRS_SAMPLER, d.RegisterSet) << k[0];
					EXPECT_EQ(Num(k[1]), d.RegisterIndex) << c[0] << " " << kind << " " << k[0];
				}
			table->Release();
			const DWORD *words = static_cast<const DWORD *>(code->GetBufferPointer());
			if (c[1][0] == 'v')
				EXPECT_EQ(D3D_OK, dev->CreateVertexShader(words, &vs)) << c[0];
			else
				EXPECT_EQ(D3D_OK, dev->CreatePixelShader(words, &ps)) << c[0];
			code->Release();
		}
		for (const char *kind : {"sampler", "constant"})
			for (const auto &k : Checks(path, kind))
				EXPECT_EQ(1u, described.count(k.at(0))) << k[0] << " is in no constant table";
		for (const auto &c : Checks(path, "log")) {
			std::string text;
			for (const std::string &w : c)
				text += (text.empty() ? "" : " ") + w;
			EXPECT_TRUE(log.Has(text)) << text << "\n" << log.Text();
		}
		if (!ps)
			continue;
		Reset();
		dev->SetVertexShader(vs);
		dev->SetPixelShader(ps);
		for (const auto &c : Checks(path, "texture")) {
			ASSERT_EQ(2u, c.size());
			dev->SetTexture(Num(c[0]), Solid(Rgb(c[1])));
		}
		for (const auto &c : Checks(path, "pconst")) {
			ASSERT_EQ(5u, c.size());
			const float f[4] = {strtof(c[1].c_str(), nullptr), strtof(c[2].c_str(), nullptr),
			                    strtof(c[3].c_str(), nullptr), strtof(c[4].c_str(), nullptr)};
			dev->SetPixelShaderConstantF(Num(c[0]), f, 1);
		}
		for (const char *kind : {"pixel", "back"})
			for (const auto &c : Checks(path, kind)) {
				ASSERT_EQ(3u, c.size());
				SCOPED_TRACE(std::string(kind) + " " + c[0] + " " + c[1]);
				dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
				dev->BeginScene();
				Quad(!strcmp(kind, "back"));
				dev->EndScene();
				EXPECT_RGB(Pixel(int(Num(c[0])), int(Num(c[1]))), Rgb(c[2]), 3);
			}
		for (const auto &c : Checks(path, "texture"))
			dev->SetTexture(Num(c[0]), nullptr);
		dev->SetVertexShader(nullptr);
		dev->SetPixelShader(nullptr);
		if (vs)
			vs->Release();
		ps->Release();
	}
}
