// res_mngr_test.cpp: the resource manager inside one process with the shell's real device
// callbacks: a device loss forced with D3D9_ForceDeviceLost releases and reloads every record of
// groups 0 to 0xFFFFFF (group 0xFFFFFF and a record outside the script's range included), the
// state-block functions are called again, UV frames and fakes survive, records of negative
// groups are left alone, and the shutdown removes every record. A scene group whose scene is
// removed, or missing at a reset, holds no scene and still updates and draws (nothing); a font
// on a removed scene draws nothing until it is loaded again; materials forget removed textures.
#include "app/app_main.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/scene_writer.h"
#include "common/luatest.h"
#include "common/shelldevice.h"
#include "common/testcommon.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// The shell's device callbacks, a Lua state with _Sys and a 64 x 64 headless device.
lua_State *OpenResDevice()
{
	EXPECT_TRUE(fire_test::OpenShellDevice(64, 64, u"resource test"));
	return LUA_GetState();
}

// Removes every record and closes what OpenResDevice opened.
void CloseResDevice(const TempDir &dir)
{
	RES_Destroy();
	EXPECT_EQ(0, g_resManager.Count());
	EXPECT_EQ(0, g_texManager.Count());
	g_resGroup = 0;
	g_resGroupBound = -1;
	fire_test::CloseShellDevice();
	std::u16string p = WinPath(dir.Path());
	g_fileSearch.RemovePath(&p[0]);
}

TEST(ResDevice, ForcedLossReloadsEveryGroupAndShutdownRemovesAll)
{
	TempDir dir;
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "' && convert -size 8x4 xc:red t.png").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));

	LuaHarness lua(OpenResDevice());
	ASSERT_NE(nullptr, DXUTGetD3D9Device());

	lua.Run(R"(
		CALLS = 0
		function Block(n) CALLS = CALLS + 1 return 0 end
		_Sys.Res_SetId(0xFFFFFF)
		TOP = _Sys.Res_SetTexture({name = 'top', file = 't.png', uv_whxy = {{{0.5, 0.5, 0, 0}}}})
		SB = _Sys.Res_SetStateBlock({name = 'sb', lua_function = 'Block'})
		_Sys.Res_SetId(7)
		SEVEN = _Sys.Res_SetTexture({name = 'seven', file = 't.png'})
		FAKE = _Sys.Res_SetTexture({name = 'fake', fake = 1, fake_name = 'top'})
		_Sys.Res_SetId(-2)
		NEG = _Sys.Res_SetTexture({name = 'neg', file = 't.png'})
		_Sys.Res_Load()
		_Sys.Res_SetId(0xFFFFFF) _Sys.Res_Load()
		_Sys.Res_SetId(5, 7) _Sys.Res_Load()
	)");
	EXPECT_EQ("1|1|1|1|1|1",
	          lua.Run("return CALLS, _Sys.Res_IsLoaded(TOP), _Sys.Res_IsLoaded(SB), "
	                  "_Sys.Res_IsLoaded(SEVEN), _Sys.Res_IsLoaded(FAKE), _Sys.Res_IsLoaded(NEG)"));
	IDirect3DTexture9 *before = g_texManager.GetD3DTexture((uint32_t)atoi(lua.Run("return NEG").c_str()));
	ASSERT_NE(nullptr, before);

	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();

	// Everything of groups 0..0xFFFFFF came back (group 7 although the script's range is 5..7);
	// the state-block function ran again; the negative group kept its texture object untouched.
	EXPECT_EQ("2|1|1|1|1|1",
	          lua.Run("return CALLS, _Sys.Res_IsLoaded(TOP), _Sys.Res_IsLoaded(SB), "
	                  "_Sys.Res_IsLoaded(SEVEN), _Sys.Res_IsLoaded(FAKE), _Sys.Res_IsLoaded(NEG)"));
	G_CTexture *top = g_texManager.GetObj("fake", true);
	ASSERT_NE(nullptr, top);
	EXPECT_NE(nullptr, top->GetTexture());
	EXPECT_EQ(1, top->FrameCount(0)); // the frames live as long as the record
	EXPECT_EQ(before, g_texManager.GetD3DTexture((uint32_t)atoi(lua.Run("return NEG").c_str())));

	// _Sys.Res_Delete with the range 5..7 removes groups 5 and 6 only.
	lua.Run("_Sys.Res_Delete()");
	EXPECT_NE("0", lua.Run("return (_Sys.Res_GetId('seven'))"));

	CloseResDevice(dir);
}

// A scene whose material found its texture in another group: that group's removal leaves the
// material without a texture (nothing reads the freed one); materials given a state block or an
// effect of a removed record lose them the same way.
TEST(ResDevice, RemovedResourcesLeaveTheMaterialsThatUsedThem)
{
	TempDir dir;
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "' && convert -size 8x8 xc:'#00ff00' leaf.png").c_str()));
	SceneWriter w;
	SceneMaterial leaf;
	leaf.name = "Leaf";
	leaf.diffuseMap = leaf.bumpMap = "leaf.png"; // no leaf_normal file: made from the diffuse
	leaf.bump = 1;
	SceneObject o;
	o.name = "Quad";
	o.render = w.Quad(-1, -1, 1, 1, 0.5f);
	o.materials = {w.Material(leaf)};
	w.Object(o);
	dir.Write("leaf.bmf", w.Finish());
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	LuaHarness lua(OpenResDevice());
	ASSERT_NE(nullptr, DXUTGetD3D9Device());

	lua.Run(R"(
		function Block(n) return 0 end
		_Sys.Res_SetId(3) _Sys.Res_SetTexture({name = 'leaf.png', file = 'leaf.png'})
		_Sys.Res_SetStateBlock({name = 'sb', lua_function = 'Block'})
		_Sys.Res_SetEffect({name = 'fx', file = 'none.fx'})
		_Sys.Res_SetId(4) _Sys.Res_SetScene({name = 'leafy', file = 'leaf.bmf'})
		_Sys.Res_SetId(3) _Sys.Res_Load()
		_Sys.Res_SetId(4) _Sys.Res_Load()
	)");
	CScene *scene = (CScene *)g_resManager.GetObj("leafy", RES_SCENE, false);
	ASSERT_NE(nullptr, scene);
	ASSERT_EQ(1, scene->meshes.Count());
	ASSERT_EQ(g_texManager.GetObj("leaf.png", false), scene->materials[0].diffuse);
	ASSERT_NE(nullptr, scene->meshes[0]->materials[0].diffuse);
	ASSERT_NE(nullptr, scene->materials[0].normal); // a record of group 4 made from group 3's
	CMeshMaterial made;
	made.stateBlock = g_resManager.GetStateBlock("sb");
	ASSERT_NE(nullptr, made.stateBlock);
	made.effectRef = new G_CEffectRef();
	made.effectRef->effect = (G_CEffect *)g_resManager.GetObj("fx", RES_EFFECT, false);
	ASSERT_NE(nullptr, made.effectRef->effect);
	EXPECT_EQ(DWORD(G_MAT_APPLIED_STATEBLOCK), made.Apply());

	lua.Run("_Sys.Res_SetId(3, 4) _Sys.Res_Delete()"); // group 3 only
	ASSERT_EQ(scene, g_resManager.GetObj("leafy", RES_SCENE, false));
	EXPECT_EQ(nullptr, scene->materials[0].diffuse);
	EXPECT_EQ(nullptr, scene->meshes[0]->materials[0].diffuse);
	G_subset_info_s info;
	EXPECT_TRUE(scene->meshes[0]->GetSubsetInfo(0, nullptr, nullptr, nullptr, 0, &info));
	EXPECT_EQ(nullptr, info.texture);
	EXPECT_EQ(nullptr, made.stateBlock);
	EXPECT_EQ(nullptr, made.effectRef->effect);
	EXPECT_EQ(0u, made.Apply());
	EXPECT_EQ(nullptr, made.GetEffect());
	delete made.effectRef;
	// The normal map's record outlives its source: a reset finds no file and no source.
	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();
	EXPECT_EQ(nullptr, g_texManager.GetD3DTexture(g_texManager.GetByName("leaf_normal", false)->id));

	CloseResDevice(dir);
}

TEST(ResDevice, SceneGroupAndFontWithoutTheirSceneHoldNone)
{
	TempDir dir;
	SceneWriter w;
	SceneObject o;
	o.render = w.Quad(-1, -1, 1, 1);
	for (const char *n : {"Wheel_01", "Wheel_02", "Body"}) {
		o.name = n;
		w.Object(o);
	}
	dir.Write("car.bmf", w.Finish());
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	LuaHarness lua(OpenResDevice());
	ASSERT_NE(nullptr, DXUTGetD3D9Device());
	auto Group = [] { return (CSceneGroup *)g_resManager.GetObj("wheels", RES_SCENEGROUP, false); };
	auto Scene = [] { return (CScene *)g_resManager.GetObj("car", RES_SCENE, false); };
	auto Font = [] { return (G_CMeshFont *)g_resManager.GetObj("font", RES_FONT, false); };
	D3DXMATRIX at;
	D3DXMatrixIdentity(&at);
	const float size = 1;

	lua.Run(R"(
		_Sys.Res_SetId(3) _Sys.Res_SetScene({name = 'car', file = 'car.bmf'})
		_Sys.Res_SetId(3, 5) _Sys.Res_Load()
		_Sys.Res_SetId(4) _Sys.Res_SetSceneGroup('wheels', 'car', 'Wheel', 0)
		FONT = _Sys.Res_SetFont('font', 'car', 1, 0.1, 'AB')
		_Sys.Res_Load()
	)");
	ASSERT_NE(nullptr, Font());
	EXPECT_EQ(Scene(), Font()->scene);
	ASSERT_NE(nullptr, Group());
	ASSERT_NE(nullptr, Scene());
	EXPECT_EQ(Scene(), Group()->GetScene());
	lua.Run("_Sys.Res_SetId(4) _Sys.Res_Load()");
	EXPECT_EQ("1", lua.Run("return _Sys.Res_IsLoaded(FONT)"));
	EXPECT_EQ(Scene(), Font()->scene);
	EXPECT_EQ(2, Group()->meshIdx.Count());

	// The scene's group goes: the group keeps its record but holds no scene.
	lua.Run("_Sys.Res_SetId(3, 4) _Sys.Res_Delete()");
	EXPECT_EQ(nullptr, Scene());
	ASSERT_NE(nullptr, Group());
	EXPECT_EQ(nullptr, Group()->GetScene());
	Group()->Update(1.0f);
	EXPECT_EQ(0, Group()->Render());
	ASSERT_NE(nullptr, Font());
	EXPECT_EQ(nullptr, Font()->scene);
	EXPECT_EQ("0", lua.Run("return _Sys.Res_IsLoaded(FONT)"));
	EXPECT_EQ(0, Font()->Render(at, &size, nullptr, 0, "AB"));

	// A reset finds no scene of that name: still none.
	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();
	EXPECT_EQ(nullptr, Group()->GetScene());
	EXPECT_EQ(0, Group()->Render());

	// The scene registered and loaded again under that name: the load links it, and so does
	// the next reset (the scene rebuilt).
	lua.Run("_Sys.Res_SetId(3) _Sys.Res_SetScene({name = 'car', file = 'car.bmf'}) _Sys.Res_Load()");
	ASSERT_NE(nullptr, Scene());
	EXPECT_EQ(Scene(), Group()->GetScene());
	lua.Run("_Sys.Res_SetId(4) _Sys.Res_Load()");
	EXPECT_EQ("1", lua.Run("return _Sys.Res_IsLoaded(FONT)"));
	EXPECT_EQ(Scene(), Font()->scene);
	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();
	EXPECT_EQ(Scene(), Group()->GetScene());
	EXPECT_EQ(0, Group()->Render());

	CloseResDevice(dir);
}

// Scripts the loader runs (a state-block function, the loading screen, the reload after a
// reset) asking to delete, load or add resources: deletes and loads are refused with a log
// line, adds are taken (and loaded by the running load); no record is freed under the loader.
TEST(ResDevice, ResourceCallsFromInsideLoadingAreRefusedOrTaken)
{
	TempDir dir;
	ASSERT_EQ(0, system(("cd '" + dir.Path() + "' && convert -size 8x4 xc:red t.png").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	LuaHarness lua(OpenResDevice());
	ASSERT_NE(nullptr, DXUTGetD3D9Device());
	LogSink log;

	// Route 1: the state-block function deletes its own group, loads again and adds a block.
	lua.Run(R"(
		ANSWERS = {}
		function Block(n)
			ANSWERS[#ANSWERS + 1] = _Sys.Res_Delete()
			ANSWERS[#ANSWERS + 1] = _Sys.Res_Load()
			if not ADDED then ADDED = _Sys.Res_SetStateBlock({name = 'late', lua_function = 'Late'}) end
			return 0
		end
		LATE = 0
		function Late(n) LATE = LATE + 1 return 0 end
		_Sys.Res_SetId(9)
		SB = _Sys.Res_SetStateBlock({name = 'sb', lua_function = 'Block'})
		for i = 1, 5 do _Sys.Res_SetStateBlock({name = 'more' .. i, lua_function = 'Block'}) end
		FIRST = _Sys.Res_Load()
	)");
	EXPECT_EQ("0|1|1|1|1", lua.Run("return FIRST, ANSWERS[1], ANSWERS[2], _Sys.Res_IsLoaded(SB), LATE"));
	EXPECT_EQ("1", lua.Run("return _Sys.Res_IsLoaded(ADDED)"));
	EXPECT_TRUE(log.Has("Res_Delete: refused while resources are loading"));
	EXPECT_TRUE(log.Has("Res_Load: refused while resources are loading"));
	EXPECT_EQ(7, g_resManager.Count()); // sb, more1..5, late

	// Route 3: the same function during the reload after a device reset.
	log.Clear();
	lua.Run("ANSWERS = {}");
	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();
	EXPECT_EQ("1|1|1", lua.Run("return ANSWERS[1], _Sys.Res_IsLoaded(SB), _Sys.Res_IsLoaded(ADDED)"));
	EXPECT_TRUE(log.Has("Res_Delete: refused while resources are loading"));
	EXPECT_EQ(7, g_resManager.Count()); // sb, more1..5, late

	// Route 2: the loading screen's callback while Res_Load runs.
	log.Clear();
	lua.Run(R"(
		SCREEN = 0
		function ucLoadingScreenInfo() SCREEN = SCREEN + 1 SCREEN_DELETE = _Sys.Res_Delete() return 0 end
		function Plain(n) return 0 end
		_Sys.Res_SetId(10)
		for i = 1, 3 do _Sys.Res_SetStateBlock({name = 'plain' .. i, lua_function = 'Plain'}) end
		_Sys.Res_SetTexture({name = 'tex', file = 't.png'})
	)");
	usleep(150000); // the loading screen draws at most every 0.1 s
	lua.Run("_Sys.Res_Load()");
	EXPECT_NE("0", lua.Run("return SCREEN"));
	EXPECT_EQ("1", lua.Run("return SCREEN_DELETE"));
	EXPECT_TRUE(log.Has("Res_Delete: refused while resources are loading"));
	EXPECT_EQ("1|1", lua.Run("return _Sys.Res_IsLoaded(_Sys.Res_GetId('plain3')), "
	                          "_Sys.Res_IsLoaded(_Sys.Res_GetId('tex'))"));
	// Outside a load the same calls work.
	EXPECT_EQ("0", lua.Run("_Sys.Res_SetId(10) return _Sys.Res_Delete()"));
	EXPECT_EQ("0", lua.Run("return (_Sys.Res_GetId('plain3'))"));
	CloseResDevice(dir);
}

} // namespace
