// g_effect_test.cpp: effect resources on the real device: creation from disk and archives with
// their messages, the technique scan and its renewal after a reset, semantic ids, defaults,
// technique selection and the automatic values.
#include "gfx/g_effect.h"

#include "app/app_main.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "gfx/gs_renderState.h"
#include "sys/dbg_console.h"
#include "sys/s_filesearch.h"

#include <gtest/gtest.h>

#include <cstring>

using fire_test::DeviceTest;
using fire_test::ReadFile;
using fire_test::TempDir;
using fire_test::WinPath;

namespace {

// Each test gets a temporary directory as its one search path, a console logging to a file there,
// and identity view and projection matrices. The base class sets up first and tears down last, and
// TearDown also puts the globals back so that nothing reaches the next test.
class EffectResTest : public DeviceTest
{
  protected:
	void SetUp() override
	{
		DeviceTest::SetUp();
		g_fileSearch.Clear();
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
		log = dir.Path() + "/log.txt";
		const std::u16string wlog(log.begin(), log.end());
		S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"test", wlog.c_str(), 0, 0, 0, 0);
		G_renderState = G_render_state_s();
		D3DXMatrixIdentity(&G_renderState.view);
		D3DXMatrixIdentity(&G_renderState.projection);
	}
	void TearDown() override
	{
		// The member's own destructor would run after TearDown, when the base class has finished
		// with the device, so the effect is destroyed here first.
		effect.Destroy();
		S_ConsoleClose();
		g_fileSearch.Clear();
		G_renderState = G_render_state_s();
		DeviceTest::TearDown();
	}
	// Closing the console finishes the file before it is read, and reopening it lets the test go
	// on logging. As the message of an assertion this runs only when the assertion fails.
	std::string Log()
	{
		S_ConsoleClose();
		const std::string text = ReadFile(log);
		const std::u16string wlog(log.begin(), log.end());
		S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"test", wlog.c_str(), 0, 0, 0, 0);
		return text;
	}
	// Copies the test data into the search path, so that Create finds it by its bare name and a
	// test may rewrite its own copy. The name is widened byte by byte, which holds for ASCII only.
	// Returns Create's result, 0 for success.
	int LoadData(const char *file)
	{
		dir.Write(file, ReadFile(std::string(FIRE_TEST_DATA) + "/fx/" + file));
		const std::u16string name(file, file + strlen(file));
		return effect.Create(dev, name.c_str());
	}
	// The index is not checked here, so the effect must be loaded and the index below the table's
	// count. A name the technique does not use gives null.
	CTechniqueParam *Param(int technique, const char *name)
	{
		return CTechniqueParam::FindByName(&(*effect.GetTechniqueTable())[technique], name);
	}

	TempDir dir;
	std::string log;
	G_CEffect effect;
};

} // namespace

TEST(EffectNames, SplitAndSemanticIds)
{
	TCString a, b;
	G_CEffect::SplitName("Main:world, rest", &a, &b);
	EXPECT_STREQ("Main", a.Str());
	EXPECT_STREQ("world", b.Str());
	G_CEffect::SplitName("single", &a, &b);
	EXPECT_STREQ("single", a.Str());
	EXPECT_EQ(nullptr, b.Str());

	// A known semantic decides the id whatever the name, in either case: "anything" with "WORLD"
	// gives 47. An unknown one falls back to the name, so g_fTime still gives 39. The start of a
	// name is not enough: g_World gives 47, g_WorldX gives 0.
	struct
	{
		const char *name, *semantic;
		uint32_t id;
	} cases[] = {
	    {"g_mWorldViewProjection", nullptr, 53}, {"g_mViewProj", nullptr, 44}, {"g_WorldX", nullptr, 0},
	    {"anything", "world", 47},               {"anything", "WORLD", 47},    {"g_World", nullptr, 47},
	    {"g_mViewInverse", nullptr, 42},         {"g_txScene", nullptr, 1},    {"g_Lights", "", 5},
	    {"g_fTime", "NoSuchSemantic", 39},       {"g_mProj", nullptr, 26},     {"", nullptr, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.id, G_CEffect::GetSemanticId(c.name, c.semantic)) << c.name;
}

TEST_F(EffectResTest, ScanFindsTechniquesParametersAndDefaults)
{
	ASSERT_EQ(0, LoadData("auto.fx")) << Log();
	TCArray<G_technique_s> *table = effect.GetTechniqueTable();
	ASSERT_NE(nullptr, table);
	ASSERT_EQ(2, table->Count());
	EXPECT_STREQ("Main", (*table)[0].name.Str());
	EXPECT_STREQ("Second", (*table)[1].name.Str());
	EXPECT_EQ(1u, (*table)[0].passes);

	// Sizes are in bytes: 64 is a 4 x 4 float matrix, 160 is 40 floats. g_mZero has neither an id
	// nor a default, which is why AutomaticValues finds it logged as not set.
	struct
	{
		const char *name;
		uint32_t id, size;
		bool hasDefault;
	} rows[] = {
	    {"g_mWorldViewProjection", 53, 64, false}, {"g_mViewProj", 44, 64, false}, {"g_mW", 47, 64, false},
	    {"g_mZero", 0, 64, false},                 {"g_WorldX", 0, 16, true},      {"g_Table", 0, 160, true},
	    {"g_Lights", 5, 48, false},                {"g_fTime", 39, 4, false},      {"g_txDiffuse", 1, 8, false},
	};
	for (const auto &r : rows) {
		CTechniqueParam *p = Param(0, r.name);
		ASSERT_NE(nullptr, p) << r.name;
		EXPECT_EQ(r.id, p->semanticId) << r.name;
		EXPECT_EQ(r.size, p->size) << r.name;
		EXPECT_EQ(r.hasDefault, bool(p->hasDefault)) << r.name;
	}
	EXPECT_EQ(nullptr, Param(0, "DiffuseSampler")); // samplers have no bytes
	EXPECT_EQ(nullptr, Param(0, "g_mViewI_unused")); // not used by the technique
	EXPECT_EQ(nullptr, Param(1, "g_mWorldViewProjection")); // the second has no vertex shader
	CTechniqueParam *table160 = Param(0, "g_Table");
	ASSERT_NE(nullptr, table160->newValue); // over 128 bytes: on the heap
	float last;
	// Byte 156 is 160 - 4, the last of the 40 floats, so a default copied only in part would show
	// here.
	memcpy(&last, table160->newValue + 156, 4);
	EXPECT_EQ(10.0f, last);
}

TEST_F(EffectResTest, AutomaticValues)
{
	ASSERT_EQ(0, LoadData("auto.fx")) << Log();
	ID3DXEffect *fx = effect.GetEffect();
	G_target_options_s target = {};
	for (int i = 0; i < 10; ++i)
		target.lights[i].diffuse[0] = float(i + 1);
	target.cache_material = &target;
	target.cache_colours.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
	target.cache_colours.Power = 9.0f;
	G_renderState.target = &target;
	// A scale and a shift make a left out or misplaced matrix visible. World x projection moves by
	// (1, 2, 3 + 5) = (1, 2, 8); with the view in between the move is doubled first, giving (2, 4,
	// 11). Such small whole numbers are exact in float, so memcmp can compare the results.
	D3DXMatrixScaling(&G_renderState.view, 2, 2, 2);
	D3DXMatrixTranslation(&G_renderState.projection, 0, 0, 5);
	g_frame.fGlobalTime = 12.5f;

	// A script value for g_vScript, found in technique 0.
	G_CEffectRef ref;
	ref.effect = &effect;
	const float scripted[4] = {9, 8, 7, 6};
	G_effect_value_s v;
	v.param = Param(0, "g_vScript");
	v.data = scripted;
	v.size = sizeof scripted;
	ref.values.Add(v);
	// Selects by the ref's technique index, and also ties the script value to its parameter in
	// that technique, which is then found in active.
	ASSERT_EQ(0, ref.SelectTechnique());
	ASSERT_EQ(&(*effect.GetTechniqueTable())[0], ref.selected);
	EXPECT_EQ(v.param, ref.values[0].active);

	D3DXMATRIX world;
	D3DXMatrixTranslation(&world, 1, 2, 3);
	IDirect3DTexture9 *tex = nullptr;
	ASSERT_EQ(D3D_OK, dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr));
	ref.SetAutoValues(&world, tex, nullptr, nullptr);

	D3DXMATRIX got, want;
	fx->GetMatrix("g_mViewProj", &got);
	D3DXMatrixMultiply(&want, &world, &G_renderState.projection); // world x projection
	EXPECT_EQ(0, memcmp(&got, &want, sizeof got));
	fx->GetMatrix("g_mWorldViewProjection", &got);
	D3DXMatrixMultiply(&want, &world, &G_renderState.view);
	D3DXMatrixMultiply(&want, &want, &G_renderState.projection);
	EXPECT_EQ(0, memcmp(&got, &want, sizeof got));
	fx->GetMatrix("g_mW", &got);
	EXPECT_EQ(0, memcmp(&got, &world, sizeof got));
	float f = 0;
	fx->GetFloat("g_fTime", &f);
	EXPECT_EQ(12.5f, f);
	D3DXVECTOR4 vec;
	fx->GetVector("g_vScript", &vec);
	EXPECT_EQ(9.0f, vec.x);
	// The light and material blocks go with the parameter's size.
	float lights[12];
	fx->GetValue("g_Lights", lights, sizeof lights);
	EXPECT_EQ(1.0f, lights[0]);
	// Twenty floats are five vectors: four colours fill 0 to 15, so Power is float 16.
	float mat[20];
	fx->GetValue("g_vMaterial", mat, sizeof mat);
	EXPECT_EQ(0.25f, mat[0]);
	EXPECT_EQ(9.0f, mat[16]);
	IDirect3DBaseTexture9 *bound = nullptr;
	fx->GetTexture("g_txDiffuse", &bound);
	EXPECT_EQ(tex, bound);
	if (bound)
		bound->Release();

	// Unchanged defaults are not sent again.
	const D3DXVECTOR4 other(5, 5, 5, 5);
	// This goes straight into the effect, past the ref, so a resend would replace the 5 with the
	// default from the file.
	fx->SetVector("g_WorldX", &other);
	ref.SetAutoValues(&world, tex, nullptr, nullptr);
	fx->GetVector("g_WorldX", &vec);
	EXPECT_EQ(5.0f, vec.x);
	const std::string text = Log();
	EXPECT_NE(std::string::npos, text.find("EFFECT SET:param g_mZero NOT SET (techniqueMain)"));
	EXPECT_EQ(std::string::npos, text.find("EUA_LightFull"));
	EXPECT_EQ(std::string::npos, text.find("EUA_MatFull"));
	tex->Release();
	ref.FreeParams();
}

TEST_F(EffectResTest, SelectTechniqueOutsideTheTableSelectsNothing)
{
	ASSERT_EQ(0, LoadData("auto.fx")) << Log();
	G_CEffectRef ref;
	EXPECT_NE(0, ref.SelectTechnique()); // no effect
	ref.effect = &effect;
	int index = -1;
	EXPECT_EQ(&(*effect.GetTechniqueTable())[1], ref.FindTechnique("second", &index));
	EXPECT_EQ(1, index);
	EXPECT_EQ(nullptr, ref.FindTechnique("nope", &index));
	ref.technique = 1;
	EXPECT_EQ(0, ref.SelectTechnique());
	// The table has two entries, so 2 is the first index outside it. Entry 1 was selected just
	// before, so the null shows that a failed selection clears the old one.
	ref.technique = 2;
	EXPECT_NE(0, ref.SelectTechnique());
	EXPECT_EQ(nullptr, ref.selected);
	EXPECT_EQ(0, ref.SetAutoValues(nullptr, nullptr, nullptr, nullptr)); // nothing selected: nothing set
}

TEST_F(EffectResTest, CreateFailuresAndArchives)
{
	EXPECT_EQ(1, effect.Create(dev, u"missing.fx"));
	EXPECT_EQ(std::string::npos, Log().find("CreateEffect"));

	dir.Write("broken.fx", "float4 PS() : COLOR0 { return undeclared; }\n"
	                       "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n");
	EXPECT_EQ(1, effect.Create(dev, u"broken.fx"));
	EXPECT_EQ(nullptr, effect.GetEffect());
	const std::string text = Log();
	// 0x80004005 is E_FAIL; "undeclared" is the identifier the shader compiler complains about, so
	// its own text must reach the log too.
	for (const char *line : {"CreateEffect[", "broken.fx]::error", "hr = 0x80004005", "undeclared",
	                         "CreateEffect::error END"})
		EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

	fire_test::MfWriter mf;
	mf.Add(u"packed.fx", ReadFile(std::string(FIRE_TEST_DATA) + "/fx/auto.fx"));
	mf.Add(u"bad.fx", "technique T { pass P { FrobMode = 1; } }");
	ASSERT_TRUE(mf.Save(dir.Path() + "/fx.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(WinPath(dir.Path() + "/fx.mf").c_str()));
	// This name exists only inside the archive, so success means that the lookup went through the
	// added file. The same object is reused after two failed creations.
	EXPECT_EQ(0, effect.Create(dev, u"packed.fx"));
	EXPECT_EQ(2, effect.GetTechniqueTable()->Count());
	G_CEffect bad;
	EXPECT_EQ(1, bad.Create(dev, u"bad.fx"));
	EXPECT_NE(std::string::npos, Log().find("bad.fx]FromMemeory::error"));
}

TEST_F(EffectResTest, ResetRenewsHandlesAndReportsRenamedTechniques)
{
	ASSERT_EQ(0, LoadData("auto.fx")) << Log();
	G_CEffect other;
	effect.SetAlternate(&other);
	D3D9_ForceDeviceLost(dev);
	// Drops the D3DX effect and the alternate but keeps the technique table, which the later
	// Create on this object updates from the new file.
	effect.Invalidate();
	EXPECT_EQ(nullptr, effect.GetAlternate());
	EXPECT_EQ(nullptr, effect.GetEffect());
	ASSERT_EQ(D3D_OK, dev->Reset(&td.pp));

	// The file changed while the device was lost: the first technique was renamed.
	std::string src = ReadFile(dir.Path() + "/auto.fx");
	src.replace(src.find("technique Main"), 14, "technique Primary");
	dir.Write("auto.fx", src);
	const D3DXHANDLE oldMain = (*effect.GetTechniqueTable())[0].handle;
	ASSERT_EQ(0, effect.Create(dev, u"auto.fx"));
	ID3DXEffect *fx = effect.GetEffect();
	TCArray<G_technique_s> *table = effect.GetTechniqueTable();
	ASSERT_EQ(2, table->Count());
	// "Main" can no longer be found by name, so entry 0 keeps the handle of the released effect,
	// compared here only as a value. "Second" is found and gets a new handle.
	EXPECT_EQ(oldMain, (*table)[0].handle); // kept
	EXPECT_EQ(fx->GetTechniqueByName("Second"), (*table)[1].handle);
	CTechniqueParam *p = Param(1, "g_WorldX");
	ASSERT_NE(nullptr, p);
	EXPECT_EQ(fx->GetParameterByName(nullptr, "g_WorldX"), p->handle);
	EXPECT_EQ(p, (*table)[1].params->Get(p->handle)); // the key follows the handle
	EXPECT_NE(std::string::npos, Log().find("no Main tehnique found !!!"));
}
