// d3dx9effect_test.cpp: effects read from D3D9-style effect files, described, and drawn on the
// real device (offscreen GL when there is no display).
#include "platform/d3dx/d3dx9effect.h"
#include "common/testdevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using fire_test::DeviceTest;

namespace {

// Widens the path one char at a time, so each byte becomes one UTF-16 unit. That holds for an
// ASCII path; a multi-byte UTF-8 character in FIRE_TEST_DATA would come out as several wrong units
// and the file would not be found.
std::u16string DataPath(const char *name)
{
	const std::string s = std::string(FIRE_TEST_DATA) + "/fx/" + name;
	return std::u16string(s.begin(), s.end());
}

// Takes a null buffer and returns an empty string for it, so a failure message can stream
// Text(errors) whether or not the call left an error buffer.
std::string Text(ID3DXBuffer *b)
{
	return b ? static_cast<const char *>(b->GetBufferPointer()) : "";
}

// The layout must match D3DFVF_XYZ | D3DFVF_TEX1: 12 bytes of position, then 8 bytes of texture
// coordinates. Its size, 20 bytes, is also the stride given to the draws and to SetStreamSource.
struct Vertex
{
	float x, y, z, u, v;
};

class EffectTest : public DeviceTest
{
  protected:
	// GoogleTest runs this after a failed ASSERT too, so tests may return early and leave fx, tex
	// and errors to it. They are released before the base class takes down its part of the
	// fixture.
	void TearDown() override
	{
		if (fx)
			fx->Release();
		if (tex)
			tex->Release();
		if (errors)
			errors->Release();
		DeviceTest::TearDown();
	}
	// Overwrites fx and errors without releasing what they held, so it is for a test that has
	// loaded nothing yet. The effect and the error buffer then belong to the fixture.
	HRESULT Load(const char *file)
	{
		return D3DXCreateEffectFromFileW(dev, DataPath(file).c_str(), nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr,
		                                 &fx, &errors);
	}
	// May be called several times in one test: the error buffer of the previous call is released
	// first. The effect is not, so a caller that already has one must release fx and null it
	// before calling again.
	HRESULT FromText(const std::string &src, const D3DXMACRO *macros = nullptr, ID3DXInclude *inc = nullptr)
	{
		if (errors)
			errors->Release();
		errors = nullptr;
		return D3DXCreateEffect(dev, src.data(), UINT(src.size()), macros, inc, D3DXFX_NOT_CLONEABLE, nullptr, &fx,
		                        &errors);
	}
	// A 2x2 texture of one colour.
	IDirect3DTexture9 *Solid(D3DCOLOR c)
	{
		// The caller owns the returned reference. TearDown releases just the one stored in tex; a
		// test that makes more textures has to release those itself.
		IDirect3DTexture9 *t = nullptr;
		EXPECT_EQ(D3D_OK, dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
		D3DLOCKED_RECT r;
		EXPECT_EQ(D3D_OK, t->LockRect(0, &r, nullptr, 0));
		// Rows are reached through Pitch, because the driver may pad a row beyond the 8 bytes that
		// two A8R8G8B8 texels need.
		for (int y = 0; y < 2; ++y)
			for (int x = 0; x < 2; ++x)
				reinterpret_cast<DWORD *>(static_cast<uint8_t *>(r.pBits) + y * r.Pitch)[x] = c;
		t->UnlockRect(0);
		return t;
	}
	// A quad over the whole target, drawn in clip space.
	void Quad()
	{
		// Strip order is bottom left, top left, bottom right, top right, which makes two triangles
		// covering clip space from -1 to 1. Texture v is 1 at the bottom because v runs downwards
		// while clip y runs upwards.
		static const Vertex q[4] = {
		    {-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
		// Setting the FVF replaces any vertex declaration on the device, so a test that draws with
		// its own declaration cannot use this helper.
		dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
		// A failed ASSERT in a void helper returns from the helper, not from the test. The test is
		// marked as failed, but its next lines still run.
		ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)));
	}
	// Pass 0 of the current technique over the whole target.
	void DrawPass()
	{
		// Begin and BeginPass have to come before the draw, and EndPass and End after it, inside
		// one scene. Parameters set before the call are applied by BeginPass, so no CommitChanges
		// is needed here.
		dev->BeginScene();
		UINT passes = 0;
		ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
		ASSERT_EQ(S_OK, fx->BeginPass(0));
		Quad();
		EXPECT_EQ(S_OK, fx->EndPass());
		EXPECT_EQ(S_OK, fx->End());
		dev->EndScene();
	}
	// Clears the target and begins pass 0 of `technique` in a scene.
	void BeginFirstPass(const char *technique)
	{
		// Returns with the scene, the effect and pass 0 all open. The caller draws, commits
		// changes as it likes, and must then call EndPass, End and EndScene in that order.
		ASSERT_EQ(S_OK, fx->SetTechnique(technique));
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
		dev->BeginScene();
		UINT passes = 0;
		ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
		ASSERT_EQ(S_OK, fx->BeginPass(0));
	}
	// The loaded effect must have a parameter of this name. With the identity the quad's positions
	// are already clip coordinates, so it fills the target.
	void Identity()
	{
		D3DXMATRIX id;
		D3DXMatrixIdentity(&id);
		ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorldViewProjection", &id));
	}

	// All three are owned by the fixture and released in TearDown when not null. A test that
	// releases one itself must null the pointer or replace it, or it would be released twice.
	ID3DXEffect *fx = nullptr;
	ID3DXBuffer *errors = nullptr;
	IDirect3DTexture9 *tex = nullptr;
};

// Uses EXPECT, so an unknown name records a failure and still returns a zeroed description for the
// caller to compare. The name and semantic strings in the result belong to the effect, so use them
// while it is alive.
D3DXPARAMETER_DESC Desc(ID3DXEffect *fx, const char *name)
{
	D3DXPARAMETER_DESC d = {};
	EXPECT_EQ(S_OK, fx->GetParameterDesc(fx->GetParameterByName(nullptr, name), &d)) << name;
	return d;
}

} // namespace

TEST_F(EffectTest, DescribesParametersAndTechniques)
{
	ASSERT_EQ(S_OK, Load("scene.fx")) << Text(errors);
	D3DXEFFECT_DESC ed = {};
	ASSERT_EQ(S_OK, fx->GetDesc(&ed));
	EXPECT_EQ(3u, ed.Techniques);
	EXPECT_EQ(10u, ed.Parameters); // the static constant is no parameter

	// Expected description of one parameter. Elements is 0 for a parameter that is not an array.
	// Bytes follow from the rest: g_Lights has 3 + 4 + 1 = 8 floats in each of 2 elements, 8 * 4 *
	// 2 = 64, and g_Offsets has 2 * 4 * 4 = 32. Strings and textures count as one pointer, so
	// their size depends on the build.
	struct Row
	{
		const char *name, *semantic;
		D3DXPARAMETER_CLASS klass;
		D3DXPARAMETER_TYPE type;
		UINT rows, cols, elements, annotations, members, bytes;
	};
	const Row rows[] = {
	    {"g_mWorldViewProjection", "WorldViewProjection", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, 1, 0, 64},
	    {"g_vTint", nullptr, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, 2, 0, 16},
	    {"g_fScale", nullptr, D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, 0, 0, 4},
	    {"g_Note", nullptr, D3DXPC_OBJECT, D3DXPT_STRING, 1, 1, 0, 0, 0, UINT(sizeof(void *))},
	    {"g_Lights", nullptr, D3DXPC_STRUCT, D3DXPT_VOID, 1, 8, 2, 0, 3, 64},
	    {"g_Offsets", nullptr, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 4, 0, 0, 32},
	    {"g_txDiffuse", "DIFFUSE", D3DXPC_OBJECT, D3DXPT_TEXTURE, 1, 1, 0, 0, 0, UINT(sizeof(void *))},
	    {"DiffuseSampler", nullptr, D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 0, 0, 0, 0},
	};
	for (const Row &r : rows) {
		const D3DXPARAMETER_DESC d = Desc(fx, r.name);
		EXPECT_STREQ(r.name, d.Name);
		// A parameter without a semantic reports a null pointer, not an empty string.
		if (r.semantic)
			EXPECT_STREQ(r.semantic, d.Semantic) << r.name;
		else
			EXPECT_EQ(nullptr, d.Semantic) << r.name;
		EXPECT_EQ(r.klass, d.Class) << r.name;
		EXPECT_EQ(r.type, d.Type) << r.name;
		EXPECT_EQ(r.rows, d.Rows) << r.name;
		EXPECT_EQ(r.cols, d.Columns) << r.name;
		EXPECT_EQ(r.elements, d.Elements) << r.name;
		EXPECT_EQ(r.annotations, d.Annotations) << r.name;
		EXPECT_EQ(r.members, d.StructMembers) << r.name;
		EXPECT_EQ(r.bytes, d.Bytes) << r.name;
	}
	// Handles are compared as pointers: the same parameter must give the same handle whether it is
	// found by index, by name or by semantic. Index 10 is one past the last of the ten and gives
	// null. The semantic is declared as DIFFUSE and found as "diffuse", so that lookup ignores
	// case.
	EXPECT_EQ(fx->GetParameter(nullptr, 0), fx->GetParameterByName(nullptr, "g_mWorldViewProjection"));
	EXPECT_EQ(nullptr, fx->GetParameter(nullptr, 10));
	EXPECT_EQ(fx->GetParameterByName(nullptr, "g_txDiffuse"), fx->GetParameterBySemantic(nullptr, "diffuse"));

	// Defaults: macro from the include, a flat list, a string.
	float tint[4] = {};
	ASSERT_EQ(S_OK, fx->GetValue("g_vTint", tint, sizeof tint));
	EXPECT_EQ(1.0f, tint[0]);
	EXPECT_EQ(1.0f, tint[3]);
	float offsets[8] = {};
	// Element 7 is the last float of the 4 x 2 array, so checking it shows that the flat
	// initialiser list was spread over the whole array.
	ASSERT_EQ(S_OK, fx->GetValue("g_Offsets", offsets, sizeof offsets));
	EXPECT_FLOAT_EQ(0.7f, offsets[7]);
	const char *note = nullptr;
	// For a string parameter GetValue writes a pointer to the text, which is why the size passed
	// is that of the pointer and not of the characters.
	ASSERT_EQ(S_OK, fx->GetValue("g_Note", &note, sizeof note));
	EXPECT_STREQ("hello", note);
	EXPECT_EQ(D3DERR_INVALIDCALL, fx->GetValue("g_vTint", tint, 8)); // too small a buffer

	// Techniques and passes.
	D3DXHANDLE lit = fx->GetTechniqueByName("Lit");
	D3DXTECHNIQUE_DESC td = {};
	ASSERT_EQ(S_OK, fx->GetTechniqueDesc(lit, &td));
	EXPECT_STREQ("Lit", td.Name);
	EXPECT_EQ(2u, td.Passes);
	// A technique's name is accepted where a handle is expected. The tests rely on this for
	// techniques and parameters alike.
	ASSERT_EQ(S_OK, fx->GetTechniqueDesc("Textured", &td));
	EXPECT_EQ(1u, td.Annotations);
	D3DXHANDLE h = nullptr, seen[4] = {};
	int n = 0;
	// A null handle starts the walk, and its end is reported as S_OK with a null handle rather
	// than as an error. The n < 4 limit keeps the writes inside seen: a walk that never ended
	// would stop with n at 4 and fail the check for 3.
	ASSERT_EQ(S_OK, fx->FindNextValidTechnique(nullptr, &h));
	while (h && n < 4) {
		seen[n++] = h;
		ASSERT_EQ(S_OK, fx->FindNextValidTechnique(h, &h));
	}
	EXPECT_EQ(3, n);
	EXPECT_EQ(lit, seen[1]);
	EXPECT_EQ(D3DERR_INVALIDCALL, fx->ValidateTechnique(nullptr));
	EXPECT_EQ(D3DERR_INVALIDCALL, fx->ValidateTechnique("NoSuch"));
	EXPECT_EQ(S_OK, fx->ValidateTechnique(lit));

	// Used by: shader constants, the sampler's texture, a state.
	struct Use
	{
		const char *param, *technique;
		BOOL used;
	};
	// Use is judged per technique, so the same parameter appears with both answers: g_vTint counts
	// for Textured but not for Lit, and g_mWorld for Fixed but not for Textured.
	const Use uses[] = {
	    {"g_mWorldViewProjection", "Textured", TRUE}, {"g_vTint", "Textured", TRUE},
	    {"g_vTint", "Lit", FALSE},                     {"g_Lights", "Lit", TRUE},
	    {"g_Lights", "Textured", FALSE},               {"g_txDiffuse", "Textured", TRUE},
	    {"DiffuseSampler", "Textured", TRUE},          {"g_txDiffuse", "Fixed", TRUE},
	    {"g_mWorld", "Fixed", TRUE},                   {"g_mWorld", "Textured", FALSE},
	    {"g_Unused", "Textured", FALSE},               {"g_Note", "Lit", FALSE},
	};
	for (const Use &u : uses)
		EXPECT_EQ(u.used, fx->IsParameterUsed(u.param, u.technique)) << u.param << " in " << u.technique;
}

TEST_F(EffectTest, DrawsWithTextureAndCommitsChangesBetweenDraws)
{
	ASSERT_EQ(S_OK, Load("scene.fx")) << Text(errors);
	tex = Solid(0xFFFFFFFF);
	ASSERT_EQ(S_OK, fx->SetTexture("g_txDiffuse", tex));
	Identity();
	const D3DXVECTOR4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
	ASSERT_EQ(S_OK, fx->SetVector("g_vTint", &red));
	ASSERT_EQ(S_OK, fx->SetTechnique("Textured"));
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	dev->BeginScene();
	UINT passes = 0;
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	EXPECT_EQ(1u, passes);
	ASSERT_EQ(S_OK, fx->BeginPass(0));
	Quad();
	// Half size, blue: only the centre changes.
	D3DXMATRIX half;
	D3DXMatrixScaling(&half, 0.5f, 0.5f, 1.0f);
	ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorldViewProjection", &half));
	ASSERT_EQ(S_OK, fx->SetVector("g_vTint", &blue));
	// Inside a pass, new parameter values reach the device at CommitChanges. Without this call the
	// second quad would be drawn full size and red again.
	ASSERT_EQ(S_OK, fx->CommitChanges());
	Quad();
	ASSERT_EQ(S_OK, fx->EndPass());
	ASSERT_EQ(S_OK, fx->End());
	dev->EndScene();
	// The corner lies outside the half-size quad and keeps the red of the first draw; the centre
	// is covered by the second and is blue.
	EXPECT_RGB(Pixel(2, 2), 0xFF0000, 2);
	EXPECT_RGB(Pixel(32, 32), 0x0000FF, 2);
}

TEST_F(EffectTest, StructArrayAndLiteralArguments)
{
	ASSERT_EQ(S_OK, Load("scene.fx")) << Text(errors);
	Identity();
	// Two packed light records: dir (3 floats), colour (4), power (1).
	const float lights[16] = {0, 0, 1, 1, 0, 0, 1, 0.5f, 0, 0, 1, 0, 1, 0, 1, 1};
	// SetValue takes the 16 floats tightly packed, 64 bytes in all, with no padding to shader
	// registers. The first record is direction (0, 0, 1), red, power 0.5; the second is direction
	// (0, 0, 1), green, power 1.
	ASSERT_EQ(S_OK, fx->SetValue("g_Lights", lights, sizeof lights));
	ASSERT_EQ(S_OK, fx->SetTechnique("Lit"));
	dev->BeginScene();
	UINT passes = 0;
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	ASSERT_EQ(2u, passes);
	ASSERT_EQ(S_OK, fx->BeginPass(0)); // PSLights(1): the first light only
	Quad();
	ASSERT_EQ(S_OK, fx->EndPass());
	dev->EndScene();
	// Red at power 0.5 gives 0x80. The scene is closed here so that this pixel is read before pass
	// 1 draws over it, while the one Begin stays open across both passes.
	EXPECT_RGB(Pixel(10, 10), 0x800000, 2);
	dev->BeginScene();
	ASSERT_EQ(S_OK, fx->BeginPass(1)); // PSLights(2): both
	Quad();
	ASSERT_EQ(S_OK, fx->EndPass());
	ASSERT_EQ(S_OK, fx->End());
	dev->EndScene();
	// The second light adds full green to the first one's half red, giving 0x80FF00. A wrong
	// stride between the two records would spoil the second light's colour or power.
	EXPECT_RGB(Pixel(10, 10), 0x80FF00, 2);
}

TEST_F(EffectTest, FixedFunctionPassAndEndRestoresStates)
{
	ASSERT_EQ(S_OK, Load("scene.fx")) << Text(errors);
	tex = Solid(0xFF00FF00);
	ASSERT_EQ(S_OK, fx->SetTexture("g_txDiffuse", tex));
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetTransform(D3DTS_PROJECTION, &id);
	D3DXMATRIX world;
	// The device's own world matrix would move the quad right by 0.25, so its left edge would be
	// at -0.75 and pixel (1, 1) would stay uncovered. Finding green there shows that the pass used
	// g_mWorld, the identity, instead.
	D3DXMatrixTranslation(&world, 0.25f, 0, 0);
	dev->SetTransform(D3DTS_WORLD, &world);
	ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorld", &id));
	// These three values and the world matrix above are what the device must hold again after End;
	// they are read back below.
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
	dev->SetRenderState(D3DRS_LIGHTING, TRUE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);

	ASSERT_EQ(S_OK, fx->SetTechnique("Fixed"));
	dev->BeginScene();
	UINT passes = 0;
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	ASSERT_EQ(S_OK, fx->BeginPass(0));
	Quad();
	ASSERT_EQ(S_OK, fx->EndPass());
	ASSERT_EQ(S_OK, fx->End());
	dev->EndScene();
	EXPECT_RGB(Pixel(1, 1), 0x00FF00, 2);

	DWORD v = 0;
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(DWORD(D3DCULL_CW), v);
	dev->GetRenderState(D3DRS_LIGHTING, &v);
	EXPECT_EQ(DWORD(TRUE), v);
	dev->GetTextureStageState(0, D3DTSS_COLOROP, &v);
	EXPECT_EQ(DWORD(D3DTOP_MODULATE), v);
	// Starts as a non-null dummy so that a GetTexture which wrote nothing could not pass. No
	// texture was on the stage before Begin, so null is what End has to bring back.
	IDirect3DBaseTexture9 *bound = reinterpret_cast<IDirect3DBaseTexture9 *>(1);
	dev->GetTexture(0, &bound);
	EXPECT_EQ(nullptr, bound);
	D3DMATRIX m;
	dev->GetTransform(D3DTS_WORLD, &m);
	// D3D matrices multiply row vectors, so the x translation is in the fourth row, first column.
	EXPECT_EQ(0.25f, m.m[3][0]);
}

// Pass states that read parameters (a texture, a world transform) take their new values at
// CommitChanges, between two draws of one pass.
TEST_F(EffectTest, PassStatesFromParametersFollowThemAtCommit)
{
	ASSERT_EQ(S_OK, Load("scene.fx")) << Text(errors);
	tex = Solid(0xFF00FF00);
	IDirect3DTexture9 *red = Solid(0xFFFF0000);
	ASSERT_EQ(S_OK, fx->SetTexture("g_txDiffuse", tex));
	D3DXMATRIX id, half;
	D3DXMatrixIdentity(&id);
	D3DXMatrixScaling(&half, 0.5f, 0.5f, 1);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetTransform(D3DTS_PROJECTION, &id);
	ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorld", &id));
	BeginFirstPass("Fixed");
	Quad();
	ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorld", &half));
	ASSERT_EQ(S_OK, fx->SetTexture("g_txDiffuse", red));
	// Both changes wait for this commit. The second draw then has to show them together: half size
	// from the matrix and red from the texture.
	ASSERT_EQ(S_OK, fx->CommitChanges());
	Quad();
	ASSERT_EQ(S_OK, fx->EndPass());
	ASSERT_EQ(S_OK, fx->End());
	dev->EndScene();
	// The effect lets go of the texture before the test gives up its own reference.
	fx->SetTexture("g_txDiffuse", nullptr);
	red->Release();
	EXPECT_RGB(Pixel(2, 2), 0x00FF00, 2);
	EXPECT_RGB(Pixel(32, 32), 0xFF0000, 2);
}

TEST_F(EffectTest, FailuresComeWithTheirMessage)
{
	const std::string body = "float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv, 0, 1); }\n";
	struct Case
	{
		const char *what;
		std::string src;
		HRESULT hr;
		const char *message;
	};
	// Each message is a fragment to be found in the error text, not the whole of it. "memory(2)"
	// is the name given to source passed from memory and the line of the technique. The binary
	// case passes its length, 16, because the literal holds zero bytes that would otherwise end
	// the string early.
	const Case cases[] = {
	    {"HLSL syntax", "float4 PS() : COLOR0 { return float4(1,1,1,1) }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
	     E_FAIL, "Expected"},
	    {"undeclared name in a shader",
	     "float4 PS() : COLOR0 { return g_Missing; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
	     E_FAIL, "g_Missing"},
	    {"undeclared parameter in a state", body + "technique T { pass P { Texture[0] = <g_txNone>; } }", E_FAIL,
	     "undeclared identifier 'g_txNone'"},
	    {"unknown state", body + "technique T { pass P { FrobMode = 1; } }", E_FAIL, "unknown state 'FrobMode'"},
	    {"unknown value", body + "technique T { pass P { CullMode = Sideways; } }", E_FAIL,
	     "unknown value 'Sideways'"},
	    {"effect syntax", body + "technique T { pass P { CullMode = None } }", E_FAIL, "memory(2)"},
	    {"missing entry", body + "technique T { pass P { PixelShader = compile ps_2_0 Nope(); } }", E_FAIL, "Nope"},
	    {"include from memory", "#include \"common.fxh\"\n" + body, E_FAIL, "common.fxh"},
	    {"wrong shader kind", body + "technique T { pass P { VertexShader = compile ps_2_0 PS(); } }", E_FAIL,
	     "pixel shader profile"},
	    {"not text", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), D3DXERR_INVALIDDATA, "not effect text"},
	    {"empty", std::string(), D3DXERR_INVALIDDATA, ""},
	};
	for (const Case &c : cases) {
		// Released and nulled before each case, since the check below wants fx to be null and
		// would otherwise see an effect left by the case before.
		if (fx)
			fx->Release();
		fx = nullptr;
		EXPECT_EQ(c.hr, FromText(c.src)) << c.what;
		EXPECT_EQ(nullptr, fx) << c.what;
		EXPECT_NE(std::string::npos, Text(errors).find(c.message)) << c.what << ": " << Text(errors);
	}
	// Bad arguments.
	EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateEffect(nullptr, body.data(), UINT(body.size()), nullptr, nullptr, 0,
	                                               nullptr, &fx, nullptr));
	EXPECT_EQ(D3DERR_INVALIDCALL,
	          D3DXCreateEffect(dev, body.data(), UINT(body.size()), nullptr, nullptr, 0, nullptr, nullptr, nullptr));
	EXPECT_EQ(HRESULT(0x80070002), D3DXCreateEffectFromFileW(dev, DataPath("missing.fx").c_str(), nullptr, nullptr,
	                                                         0, nullptr, &fx, nullptr));
}

// An effect's shaders go to the compile child in one request. A shader that kills the child
// (parentheses nested this deep run the compiler out of stack) sinks that request: each shader is
// then compiled alone on a new child, so the message names the one that killed it, and the next
// effect loads and draws.
TEST_F(EffectTest, AShaderThatKillsTheCompilerIsNamedAndTheNextEffectLoads)
{
	const std::string shaders = "float4x4 g_mWorldViewProjection;\n"
	                            "float4 VS(float4 p : POSITION) : POSITION { return mul(p, g_mWorldViewProjection); }\n"
	                            "float4 PS() : COLOR0 { return float4(0, 1, 0, 1); }\n";
	// Each parenthesis is one more level of nesting for the parser, so the expression is 20000
	// levels deep although its value is just 1.
	const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
	EXPECT_EQ(E_FAIL, FromText(shaders + "float4 PSDeep() : COLOR0 { return " + deep + "; }\n" +
	                           "technique T { pass A { VertexShader = compile vs_2_0 VS();\n"
	                           "  PixelShader = compile ps_2_0 PS(); }\n"
	                           "  pass B { PixelShader = compile ps_2_0 PSDeep(); } }\n"));
	EXPECT_EQ(nullptr, fx);
	EXPECT_NE(std::string::npos,
	          Text(errors).find("memory(7): compiling PSDeep for ps_2_0:\n"
	                            "error: the shader compiler stopped on this source"))
	    << Text(errors);
	// The shaders that compile must not be blamed along with the bad one. The space after PS
	// matters: "compiling PS for" does not match the expected "compiling PSDeep for".
	EXPECT_EQ(std::string::npos, Text(errors).find("compiling PS for")) << Text(errors);
	EXPECT_EQ(std::string::npos, Text(errors).find("compiling VS for")) << Text(errors);

	ASSERT_EQ(S_OK, FromText(shaders + "technique T { pass P { VertexShader = compile vs_2_0 VS();\n"
	                                   "  PixelShader = compile ps_2_0 PS(); } }\n"))
	    << Text(errors);
	Identity();
	DrawPass();
	EXPECT_RGB(Pixel(32, 32), 0x00FF00, 2);
}

// D3D9 shaders index an array of samplers with a loop counter; each element samples its own stage.
TEST_F(EffectTest, SamplerArrayIndexedInALoopSamplesEachStage)
{
	ASSERT_EQ(S_OK, FromText("void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 oP : POSITION,\n"
	                         "        out float2 oUV : TEXCOORD0) { oP = p; oUV = uv; }\n"
	                         "sampler2D g_s[3];\n"
	                         "float4 PS(float2 uv : TEXCOORD0) : COLOR0\n"
	                         "{ float4 r = 0; for (int i = 0; i < 3; i++) r += tex2D(g_s[i], uv); return r; }\n"
	                         "technique T { pass P { VertexShader = compile vs_2_0 VS();\n"
	                         "  PixelShader = compile ps_3_0 PS(); } }\n"))
	    << Text(errors);
	// One channel per stage, so the sum shows which stages were read. All three give 0x404040; a
	// loop that read stage 0 every time would give 0xC00000.
	const D3DCOLOR colours[3] = {0xFF400000, 0xFF004000, 0xFF000040};
	IDirect3DTexture9 *stages[3];
	for (DWORD i = 0; i < 3; ++i) {
		stages[i] = Solid(colours[i]);
		// The effect has no texture for g_s, so the textures are put on the device's stages
		// directly and BeginPass has to leave them there.
		dev->SetTexture(i, stages[i]);
	}
	DrawPass();
	EXPECT_RGB(Pixel(32, 32), 0x404040, 3);
	for (DWORD i = 0; i < 3; ++i) {
		dev->SetTexture(i, nullptr);
		stages[i]->Release();
	}
}

// A matrix vertex input (instancing data: `float3x4 m : TEXCOORD1`) takes a declaration element
// per row, TEXCOORD1..3.
TEST_F(EffectTest, MatrixVertexInputTakesAnElementPerRow)
{
	ASSERT_EQ(S_OK, FromText("struct VO { float4 pos : POSITION; float4 col : COLOR0; };\n"
	                         "VO VS(float3 pos : POSITION, float3x4 m : TEXCOORD1)\n"
	                         "{ VO o; o.pos = float4(pos, 1); o.col = mul(float3(1, 0.5, 0.25), m); return o; }\n"
	                         "float4 PS(float4 c : COLOR0) : COLOR0 { return float4(c.rgb, 1); }\n"
	                         "technique T { pass P { VertexShader = compile vs_3_0 VS();\n"
	                         "  PixelShader = compile ps_3_0 PS(); } }\n"))
	    << Text(errors);
	// The offsets in the declaration below follow this layout: position at 0, then three rows of
	// 16 bytes at 12, 28 and 44, 60 bytes in all.
	struct V
	{
		float pos[3], rows[3][4];
	};
	// With the shader's vector (1, 0.5, 0.25) the product is 1 * 0.5, 0.5 * 0.5 and 0.25 * 1, that
	// is (0.5, 0.25, 0.25) or 0x804040. Swapping the first two rows would give 0x408040, so a
	// mix-up of the elements shows.
	const float rows[3][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}};
	V q[4] = {{{-1, -1, 0.5f}, {}}, {{-1, 1, 0.5f}, {}}, {{1, -1, 0.5f}, {}}, {{1, 1, 0.5f}, {}}};
	for (V &v : q)
		memcpy(v.rows, rows, sizeof rows);
	const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
	                                      {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
	                                      {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
	                                      {0, 44, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 3},
	                                      D3DDECL_END()};
	IDirect3DVertexDeclaration9 *decl = nullptr;
	ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
	dev->BeginScene();
	UINT passes = 0;
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	ASSERT_EQ(S_OK, fx->BeginPass(0));
	// The draw is made here and not through Quad, whose SetFVF would replace this declaration and
	// drop the three matrix rows.
	dev->SetVertexDeclaration(decl);
	EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)));
	fx->EndPass();
	fx->End();
	dev->EndScene();
	decl->Release();
	EXPECT_RGB(Pixel(32, 32), 0x804040, 3);
}

TEST_F(EffectTest, MacrosAndIncludeHandlerFromMemory)
{
	// Serves one include from its own string. Open hands out a pointer into text without copying,
	// so Close has nothing to free, and the object must outlive the create call. Any other name is
	// refused, and opened counts just the opens that succeeded.
	struct Inc : ID3DXInclude
	{
		std::string text = "#define TINT float4(0, 1, 0, 1)\n";
		int opened = 0;
		HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, LPCVOID, LPCVOID *data, UINT *bytes) override
		{
			if (strcmp(name, "tint.fxh"))
				return E_FAIL;
			++opened;
			*data = text.data();
			*bytes = UINT(text.size());
			return S_OK;
		}
		HRESULT Close(LPCVOID) override { return S_OK; }
	} inc;
	const std::string src = "#include \"tint.fxh\"\n"
	                        "float4 PS() : COLOR0 { return TINT * SCALE; }\n"
	                        "technique T { pass P { CullMode = None; ZEnable = false; PixelShader = compile ps_2_0 PS(); } }\n";
	// The list ends with a null pair, as no count is passed. Green 1 from the include times 0.5
	// from this macro gives the expected 0x80, so the pixel depends on both.
	const D3DXMACRO macros[] = {{"SCALE", "0.5"}, {nullptr, nullptr}};
	ASSERT_EQ(S_OK, FromText(src, macros, &inc)) << Text(errors);
	EXPECT_EQ(1, inc.opened);
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	// The technique sets no vertex shader, so the fixed pipeline transforms the quad. The three
	// identities keep it filling the target.
	dev->SetTransform(D3DTS_WORLD, &id);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetTransform(D3DTS_PROJECTION, &id);
	DrawPass();
	EXPECT_RGB(Pixel(5, 5), 0x008000, 2);
}

TEST_F(EffectTest, CommonD3D9Forms)
{
	ASSERT_EQ(S_OK, Load("forms.fx")) << Text(errors);
	// A 4x1 ramp: red, green, blue, white; tex1D(0.75) reads the fourth texel.
	ASSERT_EQ(D3D_OK, dev->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr));
	D3DLOCKED_RECT r;
	ASSERT_EQ(D3D_OK, tex->LockRect(0, &r, nullptr, 0));
	const DWORD ramp[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
	// A plain copy will do because the texture has a single row, so the pitch never comes into it.
	// Coordinate 0.75 * 4 = 3 is the index of the white texel, counting from 0.
	memcpy(r.pBits, ramp, sizeof ramp);
	tex->UnlockRect(0);
	// A sampler without sampler_state reads what the device has on its stage.
	EXPECT_EQ(D3DERR_INVALIDCALL, fx->SetTexture("g_Ramp", tex));
	dev->SetTexture(0, tex);
	D3DXPARAMETER_DESC d = Desc(fx, "g_Ramp");
	EXPECT_EQ(D3DXPT_SAMPLER, d.Type);

	struct
	{
		const char *technique;
		int x;
		DWORD rgb;
	} cases[] = {
	    {"Bands", 40, 0x4080C0}, // the array cast and the array of varyings
	    {"Position", 10, 0xFF0000}, {"Position", 50, 0x000000}, // VPOS against the literal 32
	    {"Ramp", 20, 0xFFFFFF},
	};
	for (const auto &c : cases) {
		ASSERT_EQ(S_OK, fx->SetTechnique(c.technique));
		// Grey is none of the expected colours, so a draw that leaves the target untouched fails.
		// After a black clear the Position case at x = 50, which expects black, would pass without
		// any draw.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
		DrawPass();
		SCOPED_TRACE(c.technique);
		EXPECT_RGB(Pixel(c.x, 20), c.rgb, 2);
	}

	// Shaders compiled alone take the same lowering: an unreached broken function, an untyped
	// sampler read with tex1D, a vector cast to an array.
	const std::string alone = "sampler s; float4 v;\n"
	                          "float4 Broken() : COLOR0 { return nope; }\n"
	                          "float4 PS() : COLOR0 { float a[4] = (float[4])v; return tex1D(s, a[0]); }\n";
	ID3DXBuffer *code = nullptr;
	EXPECT_EQ(S_OK, D3DXCompileShader(alone.data(), UINT(alone.size()), nullptr, nullptr, "PS", "ps_2_0", 0, &code,
	                                  nullptr, nullptr));
	if (code)
		code->Release();
	// An untyped sampler read with tex3D, alone and in an effect.
	const std::string volume = "sampler v;\n"
	                           "float4 PS() : COLOR0 { return tex3D(v, float3(0.5, 0.5, 0.5)); }\n";
	code = nullptr;
	EXPECT_EQ(S_OK, D3DXCompileShader(volume.data(), UINT(volume.size()), nullptr, nullptr, "PS", "ps_2_0", 0,
	                                  &code, nullptr, nullptr));
	if (code)
		code->Release();
	const std::string volumeFx = volume + "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
	ID3DXEffect *vfx = nullptr;
	ID3DXBuffer *err = nullptr;
	EXPECT_EQ(S_OK, D3DXCreateEffect(dev, volumeFx.data(), UINT(volumeFx.size()), nullptr, nullptr,
	                                 D3DXFX_NOT_CLONEABLE, nullptr, &vfx, &err))
	    << (err ? (const char *)err->GetBufferPointer() : "");
	// If the creation failed, which is already reported above, the expected value is compared with
	// itself so that a null effect is not read. Otherwise the type stays the plain sampler of the
	// declaration, although the shader reads it with tex3D.
	EXPECT_EQ(D3DXPT_SAMPLER, vfx ? Desc(vfx, "v").Type : D3DXPT_SAMPLER); // as declared
	if (vfx)
		vfx->Release();
	if (err)
		err->Release();
}

TEST_F(EffectTest, TechniquesBeyondTheCapsAreNotValid)
{
	D3DCAPS9 caps = {};
	ASSERT_EQ(D3D_OK, dev->GetDeviceCaps(&caps));
	// Stages count from 0, so an index equal to the larger of the two limits is the first one
	// beyond both. With limits of 8 and 8 this would be ColorOp[8].
	const std::string stage = std::to_string(std::max(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures));
	ASSERT_EQ(S_OK, FromText("technique TooMany { pass P { ColorOp[" + stage + "] = Disable; } }\n"
	                         "technique Fits { pass P { ColorOp[0] = Disable; } }\n"))
	    << Text(errors);
	// An effect with such a technique is still created; it is validation that refuses it. The
	// search below must therefore skip TooMany and start at Fits.
	EXPECT_EQ(E_FAIL, fx->ValidateTechnique("TooMany"));
	D3DXHANDLE first = nullptr;
	ASSERT_EQ(S_OK, fx->FindNextValidTechnique(nullptr, &first));
	EXPECT_EQ(fx->GetTechniqueByName("Fits"), first);
	ASSERT_EQ(S_OK, fx->FindNextValidTechnique(first, &first));
	EXPECT_EQ(nullptr, first);
}

// Many draws in one pass from a vertex buffer, as a game draws: a constant set once serves the
// draws after it, one that changes moves alone, a texture changed between two draws of one
// program is the one sampled, another program in between sees its own values, and a vertex
// buffer and a texture made after others were freed (GL may give them the freed names) are
// the ones drawn from.
TEST_F(EffectTest, ConstantsTexturesAndBuffersCarryOverDrawsAndChangesReachTheDraw)
{
	ASSERT_EQ(S_OK, FromText("float4x4 g_mWorldViewProjection;\n"
	                         "float4 g_vTint;\n"
	                         "texture g_tx0; texture g_tx1;\n"
	                         "sampler2D s0 = sampler_state { Texture = <g_tx0>; MinFilter = Point; MagFilter = Point; };\n"
	                         "sampler2D s1 = sampler_state { Texture = <g_tx1>; MinFilter = Point; MagFilter = Point; };\n"
	                         "void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 o : POSITION,\n"
	                         "        out float2 t : TEXCOORD0) { o = mul(p, g_mWorldViewProjection); t = uv; }\n"
	                         "float4 PS(float2 t : TEXCOORD0) : COLOR0 { return tex2D(s0, t) * tex2D(s1, t) * g_vTint; }\n"
	                         "float4 Flat(float2 t : TEXCOORD0) : COLOR0 { return g_vTint; }\n"
	                         "technique Textured { pass P { CullMode = None; ZEnable = false;\n"
	                         "  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n"
	                         "technique Plain { pass P { CullMode = None; ZEnable = false;\n"
	                         "  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Flat(); } }\n"))
	    << Text(errors);
	static const Vertex quad[4] = {{-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
	// A buffer of its own GL store (the default pool), holding the quad.
	auto buffer = [&] {
		IDirect3DVertexBuffer9 *vb = nullptr;
		EXPECT_EQ(D3D_OK, dev->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
		                                          D3DPOOL_DEFAULT, &vb, nullptr));
		void *p = nullptr;
		// Offset 0 with size 0 locks the whole buffer. The caller owns the returned buffer.
		EXPECT_EQ(D3D_OK, vb->Lock(0, 0, &p, 0));
		memcpy(p, quad, sizeof quad);
		vb->Unlock();
		return vb;
	};
	// The quad centred on quadrant (qx, qy) of the target (0 = left or top), filling it at
	// `size` 0.5.
	auto at = [&](int qx, int qy, float size = 0.5f) {
		D3DXMATRIX s, t;
		D3DXMatrixScaling(&s, size, size, 1);
		D3DXMatrixTranslation(&t, qx ? 0.5f : -0.5f, qy ? -0.5f : 0.5f, 0);
		// Scaling comes first and translation second, so the offset is not scaled. at(1, 0) gives
		// x from 0 to 1 and y from 0 to 1, the top right quadrant. In the other order the offset
		// would shrink to 0.25.
		const D3DXMATRIX m = s * t;
		ASSERT_EQ(S_OK, fx->SetMatrix("g_mWorldViewProjection", &m));
	};
	auto tint = [&](float r, float g, float b) {
		const D3DXVECTOR4 v(r, g, b, 1);
		ASSERT_EQ(S_OK, fx->SetVector("g_vTint", &v));
	};
	auto draw = [&] {
		// The tint and at helpers just set parameters. This commit carries them to the draw, so
		// they may be called before or after BeginPass.
		ASSERT_EQ(S_OK, fx->CommitChanges());
		ASSERT_EQ(D3D_OK, dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
	};
	auto begin = [&](const char *technique) {
		ASSERT_EQ(S_OK, fx->SetTechnique(technique));
		UINT passes = 0;
		ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
		ASSERT_EQ(S_OK, fx->BeginPass(0));
	};
	auto end = [&] {
		ASSERT_EQ(S_OK, fx->EndPass());
		ASSERT_EQ(S_OK, fx->End());
	};
	IDirect3DTexture9 *white = Solid(0xFFFFFFFF), *grey = Solid(0xFF808080);
	IDirect3DVertexBuffer9 *vb = buffer();
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	dev->BeginScene();
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
	dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
	ASSERT_EQ(S_OK, fx->SetTexture("g_tx0", white));
	ASSERT_EQ(S_OK, fx->SetTexture("g_tx1", white));
	tint(1, 0, 0);
	at(0, 0);
	begin("Textured");
	draw(); // top left, red
	// Changes the matrix alone: the tint is not set again and must still be red in the next draw.
	at(1, 0);
	draw(); // top right, still red
	tint(0, 1, 0);
	draw(); // top right again, green
	at(0, 1);
	// The texture is changed with no new BeginPass, between draws of the same program. Grey at
	// 0x80 times full green gives the expected 0x008000.
	ASSERT_EQ(S_OK, fx->SetTexture("g_tx1", grey));
	draw(); // bottom left, green through the grey texture
	end();
	// Another program reads the same registers between two passes of the first.
	begin("Plain");
	tint(1, 1, 0);
	at(1, 1);
	draw(); // bottom right, yellow
	end();
	// Freed names may come back for the next buffer and texture.
	ASSERT_EQ(S_OK, fx->SetTexture("g_tx1", nullptr));
	// Effect, stage and stream are all cleared before the releases, so that nothing else still
	// uses the grey texture or the old buffer and their names can really come free.
	dev->SetTexture(1, nullptr);
	grey->Release();
	dev->SetStreamSource(0, nullptr, 0, 0);
	vb->Release();
	IDirect3DTexture9 *blue = Solid(0xFF0000FF);
	vb = buffer();
	dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
	ASSERT_EQ(S_OK, fx->SetTexture("g_tx1", blue));
	begin("Textured");
	tint(1, 1, 1);
	// At size 0.25 the quad spans 0.25 to 0.75 of the quadrant in clip space, so a border of the
	// yellow drawn before stays visible around it.
	at(1, 1, 0.25f);
	draw(); // the middle of the bottom right, blue
	end();
	dev->EndScene();
	dev->SetStreamSource(0, nullptr, 0, 0);
	fx->SetTexture("g_tx0", nullptr);
	fx->SetTexture("g_tx1", nullptr);
	vb->Release();
	white->Release();
	blue->Release();
	EXPECT_RGB(Pixel(16, 16), 0xFF0000, 2);
	EXPECT_RGB(Pixel(48, 16), 0x00FF00, 2);
	EXPECT_RGB(Pixel(16, 48), 0x008000, 2);
	// Inside the bottom right quadrant but outside the small blue quad, so this still shows the
	// Plain technique's yellow.
	EXPECT_RGB(Pixel(35, 35), 0xFFFF00, 2);
	EXPECT_RGB(Pixel(48, 48), 0x0000FF, 2);
}

TEST_F(EffectTest, AnArrayOfShadersTakesTheElementItsParameterNamesAtBeginPassAndAtCommit)
{
	// Elements VS(1) red, VS(2) green, VS(3) blue; VS(4) gives the g_tint parameter.
	ASSERT_EQ(S_OK, Load("forms/shader_array_by_parameter.fx")) << Text(errors);
	// The index counts from 0, so 1 picks the second element, VS(2), which is green.
	ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", 1));
	BeginFirstPass("T");
	Quad();
	EXPECT_RGB(Pixel(20, 20), 0x00FF00, 2);
	// The steps go out of order and the pass stays open throughout, so each commit has to switch
	// the vertex shader itself. Index 3 is VS(4), which shows the tint's default, yellow.
	const struct
	{
		int index;
		DWORD rgb;
	} steps[] = {{0, 0xFF0000}, {3, 0xFFFF00}, {2, 0x0000FF}};
	for (const auto &s : steps) {
		SCOPED_TRACE(s.index);
		ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", s.index));
		ASSERT_EQ(S_OK, fx->CommitChanges());
		Quad();
		EXPECT_RGB(Pixel(20, 20), s.rgb, 2);
	}
	// The element chosen at a commit gets the constants it reads, set while another was in use.
	const D3DXVECTOR4 cyan(0, 1, 1, 1);
	// Index 2 is in use now, and that element does not read the tint. The commit after this must
	// not count the new value as delivered to VS(4), or the switch to index 3 would still show
	// yellow.
	ASSERT_EQ(S_OK, fx->SetVector("g_tint", &cyan));
	ASSERT_EQ(S_OK, fx->CommitChanges());
	ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", 3));
	ASSERT_EQ(S_OK, fx->CommitChanges());
	Quad();
	EXPECT_RGB(Pixel(20, 20), 0x00FFFF, 2);
	// An index past the array: the commit fails and changes nothing.
	ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", 4));
	EXPECT_EQ(E_FAIL, fx->CommitChanges());
	// This draw after the failed commit must still be cyan: the element and the constants of the
	// last good commit stay in place.
	Quad();
	EXPECT_RGB(Pixel(20, 20), 0x00FFFF, 2);
	EXPECT_EQ(S_OK, fx->EndPass());
	EXPECT_EQ(S_OK, fx->End());
	dev->EndScene();
	// ... and BeginPass refuses it (the pass is not begun), below the array too.
	UINT passes = 0;
	// The index is still 4, so the first BeginPass fails. A refused pass needs no EndPass, and
	// Begin stays in force, so the later tries at -1 and 0 need no new Begin.
	ASSERT_EQ(S_OK, fx->Begin(&passes, 0));
	EXPECT_EQ(E_FAIL, fx->BeginPass(0));
	ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", -1));
	EXPECT_EQ(E_FAIL, fx->BeginPass(0));
	ASSERT_EQ(S_OK, fx->SetInt("CurNumBones", 0));
	EXPECT_EQ(S_OK, fx->BeginPass(0));
	EXPECT_EQ(S_OK, fx->EndPass());
	EXPECT_EQ(S_OK, fx->End());
	// The parameter counts as used because it chooses the shader. The tint counts too, although
	// the index is 0 at this point and the element that reads it is not the chosen one.
	EXPECT_TRUE(fx->IsParameterUsed("CurNumBones", "T"));
	EXPECT_TRUE(fx->IsParameterUsed("g_tint", "T"));
	EXPECT_FALSE(fx->IsParameterUsed("CurNumBones", "Fixed"));
	EXPECT_EQ(4u, Desc(fx, "vsArray").Elements);
}
