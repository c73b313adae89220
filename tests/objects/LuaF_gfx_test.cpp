// LuaF_gfx_test.cpp: _Gfx and _GfxSb on an engine Lua state drawing on the test device: builders
// and their staged fields, layers/orders/targets driven from scripts with frames read back,
// device states, gamma ramps, small queries, and the no-raise failure table.
#include "../gfx/gs_render_testutil.h"
#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "lua_run.h"
#include "objects/ud_blocks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace render_test;

namespace {

class LuaGfxTest : public RenderTest
{
  protected:
	void SetUp() override
	{
		RenderTest::SetUp();
		ASSERT_TRUE(LUA_Open(0));
		L = LUA_GetState();
		luaL_openlibs(L);
		for (const char *lib : {"UD", "Gfx", "GfxSb"})
			LUA_OpenEngineLibrary(L, lib);
		lua = std::make_unique<fire_test::LuaHarness>(L);
		objects_test::DefineResultHelper(*lua);
	}
	void TearDown() override
	{
		lua.reset();
		LUA_CloseAll();
		RenderTest::TearDown();
	}
	std::string Run(const std::string &chunk) { return lua->Run(objects_test::WithResults(chunk)); }
	lua_State *L = nullptr;
	std::unique_ptr<fire_test::LuaHarness> lua;
};

TEST_F(LuaGfxTest, BuildersWriteStagedFields)
{
	EXPECT_EQ(Run("return _Gfx.AddClearScreen(1, 0, 1, 1, 0, 0)"), "0"); // no active layer
	Run("_Gfx.LayerInsert({{name = 'a', sort_type = 'ascending'}, {name = 'b', sort_type = 'desc'}, "
	    "{sort_type = 'x'}})"
	    " return _Gfx.LayerSetActive('a')");
	ASSERT_NE(G_renderLayers.FindByName("b"), nullptr);
	EXPECT_EQ(G_renderLayers.FindByName("a")->sort_mode, 1);
	EXPECT_EQ(G_renderLayers.FindByName("b")->sort_mode, 2);
	G_CRenderLayer *a = G_renderLayers.FindByName("a");
	ASSERT_EQ(G_renderLayers.active, a);

	EXPECT_EQ(Run("m = _UD.MatrixCreate() r = _UD.FloatTabCreate(6, {1, 2, 3, 4, 0, 1}) "
	              "local n1 = _Gfx.AddObjSprite(m) local n2 = _Gfx.AddMaterial(_UD.MaterialCreate()) "
	              "local n3 = _Gfx.AddClearScreen(1, 0xFF102030, 1, 0.5, 0, 7) "
	              "local n4 = _Gfx.AddClearScreen(0, 0, 0, 1, 1, 0, r) "
	              "local n5 = _Gfx.AddCamera(m) "
	              "local n6 = _Gfx.AddFog(1, 0, 0xFF808080, 3, 0, 10, 20, 0.5) "
	              "return n2 - n1, n3 - n2, n6 - n5"),
	          "1|1|1");
	ASSERT_EQ(a->queue.Count(), 6);
	const RQ_item_s *q = a->queue.Data();
	EXPECT_EQ(q[0].type, RQT_sprite);
	EXPECT_NE(q[0].p[0], 0u); // the shared plane
	EXPECT_EQ(q[1].type, RQT_material);
	EXPECT_EQ(q[1].matrix, q[0].matrix); // the sprite's matrix carried over
	EXPECT_EQ(q[2].p[0], (uintptr_t)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
	EXPECT_EQ(q[2].p[1], 0xFF102030u);
	EXPECT_EQ(RQ_GetF(q[2].p[2]), 0.5f);
	EXPECT_EQ(q[2].p[3], 7u);
	EXPECT_EQ(q[2].p[4], 0u); // six arguments: no rectangle
	EXPECT_EQ(q[3].p[0], (uintptr_t)D3DCLEAR_STENCIL);
	EXPECT_NE(q[3].p[4], 0u);
	EXPECT_EQ(q[4].p[0], (uintptr_t)D3DTS_VIEW);
	EXPECT_EQ(q[4].p[2], 0u); // no camera position
	EXPECT_EQ(q[5].p[0], 1u);
	EXPECT_EQ(q[5].p[2], 0xFF808080u);
	EXPECT_EQ(RQ_GetF(q[5].p[6]), 20.0f);

	// Named blocks and render states.
	Run("_Gfx.LayerClear()");
	EXPECT_EQ(a->queue.Count(), 0);
	EXPECT_NE(Run("return _Gfx.AddStateBlock('+lights', '-zbuffer')"), "0");
	EXPECT_EQ(Run("return _Gfx.AddStateBlock('+lights', 'nothing')"), "0");
	EXPECT_NE(Run("return _Gfx.AddStateBlock(27, 1)"), "0");
	ASSERT_EQ(a->queue.Count(), 4);
	EXPECT_EQ(a->queue[0].type, RQT_state_block_id);
	EXPECT_EQ(a->queue[1].p[0], 25u);
	EXPECT_EQ(a->queue[3].type, RQT_render_state);
	EXPECT_EQ(a->queue[3].p[1], 1u);
	EXPECT_EQ(Run("return _Gfx.LayerClear('x'), _Gfx.SetObjMatrix(999999, m)"), "1|1");
	EXPECT_EQ(Run("local n = _Gfx.AddObjSprite(m) return _Gfx.SetObjMatrix(n, nil)"), "0");
	// Removing the active layer leaves no active layer: builders then return 0.
	EXPECT_EQ(Run("_Gfx.LayerRemove('a') return _Gfx.AddObjSprite(m), _Gfx.AddTexturesNull()"), "0|0");
}

// A frame built by script: a clear, a clear with a rectangle, a sprite, a fade; two normal targets
// and a present one. (The sprite's pixels are checked through fire: the shared plane lives on the
// framework's device.)
TEST_F(LuaGfxTest, ScriptFrameReadBack)
{
	const std::string script = R"(
		_Gfx.LayerInsert({{name = 'begin'}, {name = 'sprites'}, {name = 'end'}})
		_Gfx.OrderListAdd('main')
		_Gfx.OrderInsert({{name = 'begin'}, {name = 'sprites', reverse_sort = 'true'}, {name = 'end'}})
		_Gfx.OrderListAdd('second')
		_Gfx.OrderSetActive('main')
		_Gfx.TargetAdd({order = 'main', type = 'normal'})
		_Gfx.TargetAdd({order = 'second'})
		_Gfx.TargetAdd({type = 'present'})
		_Gfx.LayerSetActive('begin')
		_Gfx.AddSceneBegin(0)
		_Gfx.AddClearScreen(1, 0xFF000080, 1, 1.0, 0, 0)
		rect = _UD.FloatTabCreate(6, {0, 0, 16, 64, 0, 1})
		_Gfx.AddClearScreen(1, 0xFF800000, 0, 1.0, 0, 0, rect)
		_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
		proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 64, 0, 64, 0, 10)
		view = _UD.MatrixCreate()
		_Gfx.AddSetProjection(proj)
		_Gfx.AddCamera(view)
		_Gfx.AddStateBlock('-lights')
		_Gfx.AddStateBlock('-zbuffer')
		_Gfx.LayerSetActive('sprites')
		sprite = _UD.MatrixCreateEx(40, 40, 1, 0, 0, 0, 16, 16, 1)
		_Gfx.AddObjSprite(sprite)
		_Gfx.LayerSetActive('end')
		_Gfx.AddSceneEnd(0)
		_Gfx.SetFadeScreen(1, {alpha = 0.5, x = 0, y = 56, w = -20000, h = 8,
			TopLeftColor = {g = 1}, TopRightColor = {g = 1}, BottomRightColor = {g = 1}, BottomLeftColor = {g = 1}})
	)";
	Run(script);
	ASSERT_EQ(G_render.targets.Count(), 3);
	G_render.Render();
	EXPECT_EQ(G_render.presentCount, 1);
	EXPECT_RGB(Pixel(8, 30), 0x800000, 2);  // the rectangle clear
	EXPECT_RGB(Pixel(30, 30), 0x000080, 2); // the full clear
	// The fade over the bottom rows: half green over the blue clear.
	EXPECT_RGB(Pixel(30, 60), 0x007F40, 3);
	// Layers keep their items from frame to frame.
	EXPECT_EQ(G_renderLayers.FindByName("sprites")->queue.Count(), 1);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
	G_render.Render();
	EXPECT_RGB(Pixel(30, 30), 0x000080, 2);
	EXPECT_EQ(Run("return _Gfx.RenderScene(0), _Gfx.OrderClear()"), "1|1");
	EXPECT_EQ(Run("_Gfx.OrderListClear() return _Gfx.RenderScene(0), _Gfx.OrderClear()"), "0|0");
}

// OrderSet changes an entry in place (no second entry, the layer keeps its items); OrderRemove
// counts the names it could not remove; LayerClearAll with a table removes only those layers.
TEST_F(LuaGfxTest, OrderSetChangesEntriesInPlace)
{
	Run("_Gfx.LayerInsert({{name = 'a'}, {name = 'b'}, {name = 'c'}}) _Gfx.OrderListAdd('o') "
	    "_Gfx.OrderInsert({{name = 'a'}, {name = 'b', reverse_sort = 'true'}}) "
	    "_Gfx.LayerSetActive('a') _Gfx.AddTexturesNull()");
	G_CRenderOrder *o = G_render.orderList.active;
	ASSERT_NE(o, nullptr);
	Run("_Gfx.OrderSet({{name = 'a', reverse_sort = 'true', reflect = 1}, {name = 'b', reflect = 0}, {name = "
	    "'c'}})");
	EXPECT_EQ(o->entries.Count(), 2);
	EXPECT_EQ(G_renderLayers.FindByName("a")->queue.Count(), 1);
	EXPECT_EQ(o->GetOptions("a")->reverse_sort, 1);
	EXPECT_EQ(o->GetOptions("a")->reflect, 1);
	EXPECT_EQ(o->GetOptions("b")->reverse_sort, 1); // not given: kept
	EXPECT_EQ(o->GetOptions("c"), nullptr);
	// An entry without "reflect" keeps the layer's reflect flag (only what is given changes).
	Run("_Gfx.OrderSet({{name = 'a', reverse_sort = 'false'}})");
	EXPECT_EQ(o->GetOptions("a")->reflect, 1);
	EXPECT_EQ(o->GetOptions("a")->reverse_sort, 0);
	// The reflection blend value reaches the variable the effects' automatic parameters read.
	Run("_Gfx.SetEffectReflectLerp(0.25)");
	EXPECT_FLOAT_EQ(g_effectReflectLerp, 0.25f);
	Run("_Gfx.SetEffectReflectLerp(0.01)");
	EXPECT_EQ(Run("return _Gfx.OrderRemove({{name = 'b'}, {name = 'c'}, {name = 'zz'}})"), "2");
	EXPECT_EQ(o->entries.Count(), 1);
	EXPECT_EQ(Run("return _Gfx.LayerClearAll({{name = 'a'}, {name = 'c'}})"), "0");
	EXPECT_EQ(G_renderLayers.FindByName("a"), nullptr);
	EXPECT_NE(G_renderLayers.FindByName("b"), nullptr);
	EXPECT_EQ(G_renderLayers.active, nullptr); // the active layer was removed
	EXPECT_EQ(Run("return _Gfx.LayerClearAll()"), "1");
	EXPECT_EQ(G_renderLayers.layers.Count(), 0);
}

// Colours and other DWORD values keep their 32 bits: a texture factor with the top bit set is the
// colour a quad drawn with it shows, not a saturated 0x7FFFFFFF (white).
TEST_F(LuaGfxTest, DwordStatesKeepTheirBits)
{
	Run("_GfxSb.SetRenderState(60, 0xFFCC2211)"
	    " _GfxSb.SetTextureStageState(0, 1, 2) _GfxSb.SetTextureStageState(0, 2, 3)" // SELECTARG1 of TFACTOR
	    " _GfxSb.SetTextureStageState(0, 4, 2) _GfxSb.SetTextureStageState(0, 5, 3)"
	    " _GfxSb.SetRenderState(137, 0) _GfxSb.SetRenderState(7, 0) _GfxSb.SetRenderState(22, 1)");
	DWORD v = 0;
	dev->GetRenderState(D3DRS_TEXTUREFACTOR, &v);
	EXPECT_EQ(v, 0xFFCC2211u);
	struct
	{
		float x, y, z, rhw;
	} quad[4] = {{0, 0, 0, 1}, {64, 0, 0, 1}, {0, 64, 0, 1}, {64, 64, 0, 1}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	ASSERT_EQ(dev->BeginScene(), D3D_OK);
	dev->SetFVF(D3DFVF_XYZRHW);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
	dev->EndScene();
	EXPECT_RGB(Pixel(32, 32), 0xCC2211, 1);
	// Negative numbers keep working: -1 is all bits set.
	Run("_GfxSb.SetRenderState(60, -1) _GfxSb.SetRenderState(139, -2^31)");
	dev->GetRenderState(D3DRS_TEXTUREFACTOR, &v);
	EXPECT_EQ(v, 0xFFFFFFFFu);
	dev->GetRenderState(D3DRS_AMBIENT, &v);
	EXPECT_EQ(v, 0x80000000u);
}

TEST_F(LuaGfxTest, DeviceStatesGammaAndQueries)
{
	Run("_GfxSb.SetRenderState(154, 2.5) _GfxSb.SetRenderState(27, 1.9) _GfxSb.SetTextureStageState(0, 22, "
	    "0.5) "
	    "_GfxSb.SetTextureStageState(0, 1, 4)");
	DWORD v = 0;
	dev->GetRenderState(D3DRS_POINTSIZE, &v);
	EXPECT_EQ(v, 0x40200000u); // 2.5f
	dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
	EXPECT_EQ(v, 1u);
	dev->GetTextureStageState(0, D3DTSS_BUMPENVLSCALE, &v);
	EXPECT_EQ(v, 0x3F000000u);
	dev->GetTextureStageState(0, D3DTSS_COLOROP, &v);
	EXPECT_EQ(v, 4u);
	IDirect3DTexture9 *tex = nullptr;
	ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
	lua_pushlightuserdata(L, tex);
	lua_setglobal(L, "tex");
	Run("_GfxSb.SetTexture(1, tex)"); // not handed to scripts: refused
	IDirect3DBaseTexture9 *got = nullptr;
	dev->GetTexture(1, &got);
	EXPECT_EQ(got, nullptr);
	EXPECT_NE(lua->Log().find("not a live texture"), std::string::npos);
	LUA_Handles().Add(tex, LUA_HANDLE_TEXTURE);
	Run("_GfxSb.SetTexture(1, tex)");
	dev->GetTexture(1, &got);
	EXPECT_EQ(got, (IDirect3DBaseTexture9 *)tex);
	if (got)
		got->Release();
	Run("_GfxSb.SetTexture(1, _UD.MatrixCreate())"); // a block is no texture: the stage keeps it
	dev->GetTexture(1, &got);
	EXPECT_EQ(got, (IDirect3DBaseTexture9 *)tex);
	if (got)
		got->Release();
	LUA_Handles().Drop(tex, LUA_HANDLE_TEXTURE);
	Run("_GfxSb.SetTexture(1, nil)");
	dev->GetTexture(1, &got);
	EXPECT_EQ(got, nullptr);
	tex->Release();

	D3DGAMMARAMP ramp;
	Run("_Gfx.SetGamma(1, 2, 0.5)");
	dev->GetGammaRamp(0, &ramp);
	EXPECT_EQ(ramp.red[255], 65535);
	EXPECT_EQ(ramp.red[1], 257);
	EXPECT_EQ(ramp.green[127], 127 * 514);
	EXPECT_EQ(ramp.green[128], 65535);
	EXPECT_EQ(ramp.blue[255], 255 * 128);
	Run("_Gfx.SetGamma(1000, -1, 0)"); // the step clamps instead of wrapping
	dev->GetGammaRamp(0, &ramp);
	EXPECT_EQ(ramp.red[1], 65535);
	EXPECT_EQ(ramp.green[255], 0);

	EXPECT_EQ(Run("return _Gfx.GetAngleFromDir(-1, -1, 0)"), "45|90");
	EXPECT_EQ(Run("return _Gfx.GetScreenSize()"), "64|64");
	Run("_Gfx.SetGfxDetail({quality = 3, Shadow = 0, texture_size_change = 2}) _Gfx.GetGfxDetail()");
	EXPECT_EQ(Run("return uc_gfx_detail.quality, uc_gfx_detail.texture_size_change"), "3|2");
	Run("_Gfx.HdrApply(1) _Gfx.HdrParam({hdr_12_e = 2, short = 5, HDR_ab_d = 0.25, hdr_ab_q = 9})");
	EXPECT_EQ(G_hdrApply, 1);
	EXPECT_EQ(G_hdrParams.exposure, 2.0f);
	EXPECT_EQ(G_hdrParams.bloomDeviation, 0.25f);

	// The screenshot's name: the folder (UTF-16 bytes) and month-day_hour-minute-second.bmp.
	Run("_Gfx.SaveScreenShot()");
	const std::string log = lua->Log();
	const size_t at = log.find("logs\\pics\\");
	ASSERT_NE(at, std::string::npos) << log;
	const std::string name = log.substr(at + 10, 18);
	EXPECT_EQ(name.size(), 18u);
	EXPECT_EQ(name[2], '-');
	EXPECT_EQ(name[5], '_');
	EXPECT_EQ(name.substr(14), ".bmp") << name;
}

TEST_F(LuaGfxTest, PickingOutsideTheViewport)
{
	Run("proj = _UD.MatrixCreate() _UD.MatrixPerspectiveFovLH(proj, 1, 1, 1, 100) view = _UD.MatrixCreate() "
	    "vp = _UD.FloatTabCreate(4, {10, 10, 100, 100})");
	for (const char *pos : {"5, 50", "50, 5", "111, 50", "50, 111"})
		EXPECT_EQ(
		    Run(std::string("_Gfx.CursorSetPos(") + pos + ") return _Gfx.IsMeshPicked(proj, view, vp, {vp})"),
		    "0")
		    << pos;
}

// Missing arguments, wrong types and unknown names: failure values, no raise.
TEST_F(LuaGfxTest, NoRaiseTable)
{
	const std::vector<fire_test::LuaCase> cases = {
	    {"_Gfx.LayerSetActive()", "1"},
	    {"_Gfx.LayerSetActive('missing')", "1"},
	    {"_Gfx.LayerInsert(5)", ""},
	    {"_Gfx.LayerRemove()", "1"},
	    {"_Gfx.LayerClearAll({{name = 3}})", "0"},
	    {"_Gfx.OrderSetActive('none')", "0"},
	    {"_Gfx.OrderInsert({{name = 'x'}})", ""},
	    {"_Gfx.OrderRemove({{name = 'x'}})", "1"},
	    {"_Gfx.OrderListAdd()", "0"},
	    {"_Gfx.TargetAdd('x')", ""},
	    {"_Gfx.TargetAdd({order = 'none', type = 5})", ""},
	    {"_Gfx.RenderScene()", "0"},
	    {"_Gfx.SetObjMatrix()", "0"},
	    {"_Gfx.MaterialExCreate()", "null"},
	    {"_Gfx.MaterialExSet(nil, {})", ""},
	    {"_Gfx.MaterialExSetDiffuse()", ""},
	    {"_Gfx.MaterialExDestroy()", "0"},
	    {"_Gfx.MaterialExDestroy('none')", "0"},
	    {"_Gfx.MaterialExCreate({map_diffuse = 5, state_block = {}, material = 'x', effect = 'none'})",
	     "ptr"},
	    {"_Gfx.MaterialExCreate({effect = {}, effect_tech = 5, effect_param = {1, x = 'y', z = {}}})", "ptr"},
	    {"_Gfx.MaterialExSet(_Gfx.MaterialExCreate({}), {mapmatrix_a = 1, bumpsize = 'x', state_block = "
	     "'none'})",
	     ""},
	    {"_Gfx.MaterialExSetDiffuse(_Gfx.MaterialExCreate({}), 1, 1, 1, 1)", ""},
	    {"_Gfx.SetGfxDetail()", ""},
	    {"_Gfx.GetObjSceneMeshSize('none', 'x')", ""},
	    {"_Gfx.GetNoteTrack('none', 'x', -1)", ""},
	    {"_Gfx.GetNoteTrack()", ""},
	    {"_Gfx.SetFadeScreen(2, 1)", "0"},
	    {"_Gfx.SetFadeScreen(0, 'x')", "0"},
	    {"_Gfx.SetGamma()", ""},
	    {"_Gfx.IsMeshPicked()", "0"},
	    {"_Gfx.StartConvertImgInMemory()", "0|0|null"},
	    {"_Gfx.StartConvertImgInMemory(_UD.StringCreate(4), 100, 16, 0, 0)", "0|0|null"},
	    {"_Gfx.StopConvertImgInMemory(_UD.FloatCreate())", ""},
	    {"_Gfx.StopConvertImgInMemory()", ""},
	    {"_Gfx.DlgSetTextureCoords(10, 11, {1, 2, 3, 4, 5, 6})", ""},
	    {"_Gfx.DlgSetTextureCoords(-1, 0, {})", ""},
	    {"_Gfx.DlgHdwNewResolution()", "0"},
	    {"_Gfx.HdrParam(3)", ""},
	    {"_Gfx.AddObjScene('none')", "0"},
	    {"_Gfx.AddObjSceneMesh('none', 'mesh', nil)", "0"},
	    {"_Gfx.AddObjWrite(nil, 'nofont', 0, nil)", "0"},
	    {"_Gfx.AddObjSceneGroup()", "0"},
	    {"_Gfx.AddStateBlock()", "0"},
	    {"_Gfx.AddStateBlock({})", "0"},
	    {"_GfxSb.SetRenderState()", ""},
	    {"_GfxSb.SetRenderState('x', 1)", ""},
	    {"_GfxSb.SetTextureStageState(0)", ""},
	    {"_GfxSb.SetTexture()", ""},
	    {"_GfxSb.SetTexture(0, 'no texture')", ""},
	    {"_GfxSb.AddStateBlock()", "0"},
	    {"_GfxSb.AddStateBlock(5)", "0"},
	    {"_GfxSb.AddStateBlock('missing')", "0"},
	};
	objects_test::ExpectNoRaiseCalls(*lua, cases);
}

// Pointers that are not what the entry reads (another library's, a freed block or material, a
// block too short, a block where a material belongs): refused with a log line and the failure
// value, nothing staged or written.
TEST_F(LuaGfxTest, ForeignFreedAndShortPointersRefused)
{
	float foreign[4] = {1, 2, 3, 4};
	lua->SetPtr("foreign", foreign);
	Run("_Gfx.LayerInsert({{name = 'a'}}) _Gfx.LayerSetActive('a')"
	    " short = _UD.Vec3Create() block = _UD.MaterialCreate() mat = _UD.MatrixCreate()"
	    " gone = _Gfx.MaterialExCreate({name = 'gone'}) _Gfx.MaterialExDestroy('gone')"
	    " freed = _UD.MatrixCreate() _UD.Destroy(freed)"); // the calls below make no blocks
	G_CRenderLayer *a = G_renderLayers.FindByName("a");
	ASSERT_TRUE(a);
	const char *blocks[] = {"foreign", "freed", "short"};
	const char *blockCalls[][2] = {
	    {"_Gfx.AddObjSprite(%s)", "0"},         {"_Gfx.AddMaterial(%s)", "0"},
	    {"_Gfx.AddLight(0, 0, 0, %s)", "0"},    {"_Gfx.AddCamera(%s)", "0"},
	    {"_Gfx.AddSetWorld(%s)", "0"},          {"_Gfx.AddObjParticle(0, %s)", "0"},
	    {"_Gfx.StartConvertImgInMemory(%s, 100, 16, 0, 0)", "0|0|null"},
	};
	const char *materials[] = {"foreign", "freed", "gone", "block"};
	const char *materialCalls[][2] = {
	    {"_Gfx.MaterialExSetDiffuse(%s, 1, 1, 1, 1)", ""},
	    {"_Gfx.MaterialExSet(%s, {bumpsize = 2})", ""},
	    {"_Gfx.AddObjSprite(mat, %s)", "0"},
	    {"_Gfx.SetObjMaterialEx(1, %s)", "0"},
	};
	auto sweep = [&](const char *const *ptrs, size_t nptrs, const char *const(*calls)[2], size_t ncalls) {
		for (size_t p = 0; p < nptrs; p++)
			for (size_t c = 0; c < ncalls; c++) {
				char chunk[256];
				snprintf(chunk, sizeof(chunk), calls[c][0], ptrs[p]);
				EXPECT_EQ(Run(std::string("return ") + chunk), calls[c][1]) << chunk;
				EXPECT_NE(lua->Log().find("eRR:"), std::string::npos) << chunk << " logged nothing";
			}
	};
	sweep(blocks, 3, blockCalls, sizeof(blockCalls) / sizeof(blockCalls[0]));
	sweep(materials, 4, materialCalls, sizeof(materialCalls) / sizeof(materialCalls[0]));
	EXPECT_EQ(a->queue.Count(), 0);
	EXPECT_EQ(foreign[0], 1.0f);
	EXPECT_EQ(foreign[3], 4.0f);
	// The right handles are taken.
	EXPECT_EQ(Run("local m = _Gfx.MaterialExCreate({}) _Gfx.MaterialExSetDiffuse(m, 1, 1, 1, 1)"
	              " return _Gfx.AddObjSprite(_UD.MatrixCreate(), m) > 0, _Gfx.AddLight(0, 0, 0, _UD.LightCreate()) > 0"),
	          "true|true");
	EXPECT_EQ(a->queue.Count(), 2);

	// A material's colour block freed by the script: the material lets go of it.
	Run("colours = _UD.MaterialCreate() withColours = _Gfx.MaterialExCreate({material = colours})");
	lua_getglobal(L, "withColours");
	auto *m = (CMeshMaterial *)lua_touserdata(L, -1);
	lua_pop(L, 1);
	ASSERT_TRUE(m);
	EXPECT_NE(m->colours, nullptr);
	Run("_UD.Destroy(colours) _Gfx.MaterialExSetDiffuse(withColours, 1, 1, 1, 1)");
	EXPECT_EQ(m->colours, nullptr);

	// Blocks freed while queued items read them: the items let go of them.
	Run("world = _UD.MatrixCreate() light = _UD.LightCreate()"
	    " _Gfx.AddObjSprite(world) _Gfx.AddLight(0, 0, 0, light) _UD.Destroy(world) _UD.Destroy(light)");
	ASSERT_EQ(a->queue.Count(), 4);
	EXPECT_EQ(a->queue[2].matrix, nullptr);
	EXPECT_EQ(a->queue[3].p[2], 0u);
	EXPECT_EQ(a->staged.matrix, nullptr);
	Run("_Gfx.AddObjSprite(_UD.MatrixCreate(), _Gfx.MaterialExCreate({name = 'queued'}))"
	    " _Gfx.MaterialExDestroy('queued')");
	ASSERT_EQ(a->queue.Count(), 5);
	EXPECT_EQ(a->queue[4].material, nullptr);
}

} // namespace
