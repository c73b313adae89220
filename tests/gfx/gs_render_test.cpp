// gs_render_test.cpp: render layers, orders and targets on the test device: queue numbers and
// staged fields, sorting, removal, helpers and their device states, lights, clears, time steps,
// shadow-path states, fades and present targets.
#include "gs_render_testutil.h"

#include "app/app_main.h"
#include "gfx/g_scene.h"

#include <algorithm>
#include <cstring>

using namespace render_test;

namespace {

class LayerTest : public RenderTest
{
  protected:
	G_CRenderLayer *Layer(const char *name, int sort = 0)
	{
		G_renderLayers.LayerInsert(name, sort);
		return G_renderLayers.FindByName(name);
	}
	// Appends a visible item of `type` with matrix `m` to layer l.
	uint32_t Visible(G_CRenderLayer *l, int type, const D3DXMATRIX *m)
	{
		l->staged.type = type;
		l->staged.matrix = m;
		return l->Append();
	}
	G_target_options_s target = {};
};

TEST_F(LayerTest, NumbersStagedFieldsAndRemoval)
{
	G_CRenderLayer *a = Layer("a"), *b = Layer("B");
	ASSERT_TRUE(a && b);
	D3DXMATRIX m;
	D3DXMatrixIdentity(&m);
	a->staged.type = RQT_sprite;
	a->staged.matrix = &m;
	a->staged.p[0] = 77;
	const uint32_t n1 = a->Append();
	const uint32_t n2 = b->Append(); // b's staged item is its own
	a->staged.type = RQT_material;   // matrix and p0 carried over
	const uint32_t n3 = a->Append();
	EXPECT_EQ(n2, n1 + 1);
	EXPECT_EQ(n3, n2 + 1);
	EXPECT_EQ(a->queue[1].matrix, &m);
	EXPECT_EQ(a->queue[1].p[0], 77u);
	EXPECT_EQ(b->queue[0].matrix, nullptr);
	// A cleared layer does not reuse numbers.
	G_renderLayers.LayerClear("A");
	EXPECT_EQ(a->queue.Count(), 0);
	EXPECT_EQ(a->Append(), n3 + 1);

	EXPECT_EQ(a->SetObjMatrix(n3 + 1, nullptr), 0);
	EXPECT_EQ(a->queue[0].matrix, nullptr);
	EXPECT_EQ(a->SetObjMatrix(9999999, &m), 1);
	EXPECT_EQ(a->SetObjMaterialEx(n3 + 1, (CMeshMaterial *)&m), 0);
	// RemoveObj on the first of three moves the third into first place.
	const uint32_t x = a->Append(), y = a->Append();
	EXPECT_EQ(a->RemoveObj(n3 + 1), 0u);
	EXPECT_EQ(a->queue.Count(), 2);
	EXPECT_EQ(a->queue[0].number, y);
	EXPECT_EQ(a->queue[1].number, x);
	EXPECT_EQ(a->RemoveObj(n3 + 1), 1u);

	// Removing the active layer leaves none active.
	EXPECT_FALSE(G_renderLayers.SetActiveLayer("a"));
	G_renderLayers.LayerRemove("A");
	EXPECT_EQ(G_renderLayers.active, nullptr);
	const std::string log = Logged([] { EXPECT_TRUE(G_renderLayers.SetActiveLayer("a")); });
	EXPECT_NE(log.find("Layer name a NOT found"), std::string::npos) << log;
}

TEST_F(LayerTest, SortByDistanceAndDepth)
{
	D3DXMATRIX m[4];
	const float xs[4] = {10, 30, 0, 20};
	for (int i = 0; i < 4; i++)
		D3DXMatrixTranslation(&m[i], xs[i], 0, 5.0f - i);
	// Camera at (1, 0, 0): the position counts ten times, so (10, 0, 0) is the nearest.
	const D3DXVECTOR3 cam(1, 0, 0);
	G_renderState.camera_pos = &cam;
	G_CRenderLayer *l = Layer("l", 1);
	l->staged.type = RQT_clear_screen; // a leading helper keeps its place
	l->staged.matrix = nullptr;
	l->Append();
	for (int i = 0; i < 4; i++)
		Visible(l, RQT_sprite, &m[i]);
	Visible(l, RQT_scene, nullptr); // no matrix: key 0
	l->SortQueue();
	EXPECT_EQ(l->queue[0].type, RQT_clear_screen);
	EXPECT_EQ(l->queue[1].distance, 0.0f);
	EXPECT_EQ(l->queue[2].matrix, &m[0]);
	EXPECT_FLOAT_EQ(l->queue[2].distance, 25.0f + 0.0f * 0.0f + 0.0f); // (10-10)^2 + 0 + 5^2
	EXPECT_EQ(l->queue[5].matrix, &m[1]);
	// The item without a matrix now stands before the first visible one and keeps its place.
	l->sort_mode = 2;
	l->SortQueue();
	EXPECT_EQ(l->queue[1].matrix, nullptr);
	EXPECT_EQ(l->queue[2].matrix, &m[1]);
	EXPECT_EQ(l->queue[5].matrix, &m[0]);

	// Without a camera position: by _43 (5, 4, 3, 2).
	G_renderState.camera_pos = nullptr;
	l->sort_mode = 1;
	l->SortQueue();
	EXPECT_EQ(l->queue[2].matrix, &m[3]);
	EXPECT_EQ(l->queue[5].matrix, &m[0]);
	l->sort_mode = 0;
	l->SortQueue();
	EXPECT_EQ(l->queue[2].matrix, &m[0]);

	// A queue whose items have no matrix is left as it is.
	G_CRenderLayer *h = Layer("h");
	Visible(h, RQT_scene, nullptr);
	Visible(h, RQT_scene_group, nullptr);
	h->SortQueue();
	EXPECT_EQ(h->queue[0].type, RQT_scene);
}

TEST_F(LayerTest, HelpersSetDeviceStatesAndLateHelpersAreReported)
{
	G_renderState.target = &target;
	G_CRenderLayer *l = Layer("l");
	D3DXMATRIX view, proj;
	D3DXMatrixTranslation(&view, 1, 2, 3);
	D3DXMatrixScaling(&proj, 2, 2, 2);
	D3DMATERIAL9 mat = {};
	mat.Power = 7;
	l->staged = {};
	l->staged.type = RQT_render_state;
	l->staged.p[0] = D3DRS_CULLMODE;
	l->staged.p[1] = D3DCULL_NONE;
	l->Append();
	l->staged.type = RQT_transform;
	l->staged.p[0] = D3DTS_VIEW;
	l->staged.p[1] = (uintptr_t)&view;
	l->Append();
	l->staged.p[0] = D3DTS_PROJECTION;
	l->staged.p[1] = (uintptr_t)&proj;
	l->Append();
	l->staged.p[0] = D3DTS_VIEW;
	l->staged.p[1] = 0; // a nil matrix: skipped with a log line
	l->Append();
	l->staged.type = RQT_material;
	l->staged.p[0] = (uintptr_t)&mat;
	l->Append();
	l->staged.type = RQT_viewport;
	l->staged.p[0] = 4, l->staged.p[1] = 5, l->staged.p[2] = 20, l->staged.p[3] = 30;
	RQ_SetF(l->staged.p[4], 0.25f);
	RQ_SetF(l->staged.p[5], 0.75f);
	l->Append();
	l->staged.type = RQT_fog;
	l->staged.p[0] = 0x101, l->staged.p[1] = 0, l->staged.p[2] = 0xFF00FF00, l->staged.p[3] = D3DFOG_EXP;
	l->staged.p[4] = 1;
	RQ_SetF(l->staged.p[7], 0.5f);
	l->Append();
	l->staged.type = RQT_dbg_texts;
	l->Append();
	D3DXMATRIX w;
	D3DXMatrixIdentity(&w);
	Visible(l, RQT_plane, &w);
	l->staged.type = RQT_clear_screen; // after the first visible item: reported, not executed
	l->staged.matrix = nullptr;
	l->Append();
	const std::string log = Logged([&] { l->Render(false, false, false, true); });

	DWORD v = 0;
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(v, (DWORD)D3DCULL_NONE);
	D3DMATRIX got;
	dev->GetTransform(D3DTS_VIEW, &got);
	EXPECT_EQ(got._41, 1.0f);
	EXPECT_EQ(0, memcmp(&G_renderState.view, &view, sizeof view));
	D3DXMATRIX vp;
	D3DXMatrixMultiply(&vp, &view, &proj);
	EXPECT_EQ(0, memcmp(&G_renderState.view_projection, &vp, sizeof vp));
	D3DMATERIAL9 gm = {};
	dev->GetMaterial(&gm);
	EXPECT_EQ(gm.Power, 7.0f);
	D3DVIEWPORT9 gv = {};
	dev->GetViewport(&gv);
	EXPECT_EQ(gv.X, 4u);
	EXPECT_EQ(gv.Height, 30u);
	EXPECT_EQ(G_renderState.viewport.MaxZ, 0.75f);
	EXPECT_NE(log.find("transform item"), std::string::npos) << log;
	EXPECT_NE(log.find("RQ - ProcessHelpers not found:26"), std::string::npos) << log;
	EXPECT_NE(log.find("RenderVisible not found:16"), std::string::npos) << log;
}

// Every item type's role, and the payload words that drop a resource handle when the resource goes:
// the scene, scene group, mesh and text items' handles and the state-block item's block, nothing
// else, both on the first forget pass over a queue (a walk) and on later ones (the holders index).
TEST_F(LayerTest, ItemKindsRolesAndHandleWords)
{
	for (int type = -1; type <= 40; type++) {
		const bool visible = type >= 1 && type <= 7;
		EXPECT_EQ(RQ_IsVisibleType(type), visible) << type;
		EXPECT_EQ(RQ_IsHelperType(type), type > 8) << type;
	}
	const struct
	{
		int type;
		int handleWord; // -1: none
	} cases[] = {{RQT_scene, 0},
	             {RQT_scene_group, 0},
	             {RQT_scene_mesh, 0},
	             {RQT_write, 1},
	             {RQT_sprite, -1},
	             {RQT_plane, -1},
	             {RQT_particle, -1},
	             {RQT_render_state, -1},
	             {RQT_state_block_res, 0},
	             {RQT_state_block_id, -1},
	             {RQT_light, -1},
	             {RQT_clear_screen, -1},
	             {RQT_transform, -1},
	             {RQT_fog, -1},
	             {8, -1},
	             {40, -1}};
	static char handles[2];
	G_CRenderLayer *l = Layer("l");
	for (const void *h : {(const void *)&handles[0], (const void *)&handles[1]})
		for (const auto &c : cases) {
			l->staged = {};
			l->staged.type = c.type;
			for (uintptr_t &w : l->staged.p)
				w = (uintptr_t)h;
			l->Append();
		}
	// The first forget walks the queue; the second, on the same queue, goes through its index.
	RQ_ForgetHandle(&handles[0]);
	RQ_ForgetHandle(&handles[1]);
	const int n = (int)(sizeof cases / sizeof cases[0]);
	ASSERT_EQ(l->queue.Count(), 2 * n);
	for (int i = 0; i < 2 * n; i++) {
		const auto &c = cases[i % n];
		const uintptr_t h = (uintptr_t)&handles[i / n];
		for (int w = 0; w < 11; w++)
			EXPECT_EQ(l->queue[i].p[w], w == c.handleWord ? 0 : h) << "type " << c.type << " word " << w;
	}

	// Types without a handler are reported by type, by whichever walk meets them.
	RQ_item_s it = {};
	const std::string log = Logged([&] {
		for (int type : {8, 19, 26, 40}) {
			it.type = type;
			RQ_ProcessHelpers(&it);
		}
		it.type = 8;
		RQ_ProcessVisible(&it, false);
	});
	for (const char *line : {"RQ - ProcessHelpers not found:8\n", "RQ - ProcessHelpers not found:19\n",
	                         "RQ - ProcessHelpers not found:26\n", "RQ - ProcessHelpers not found:40\n",
	                         "RenderVisible not found:8\n"})
		EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// With reverse_sort the visible part runs from its last item back to the first visible one; the
// leading helpers still run first. Items 19 and 20 (no handler) show the visiting order in the log.
TEST_F(LayerTest, ReverseSortVisitsTheVisiblePartBackwards)
{
	G_renderState.target = &target;
	G_CRenderLayer *l = Layer("l", 1);
	D3DXMATRIX m[3];
	for (int i = 0; i < 3; i++)
		D3DXMatrixTranslation(&m[i], 0, 0, (float)i);
	l->staged.type = 27; // a leading helper without handler
	l->Append();
	Visible(l, RQT_plane, &m[0]);
	Visible(l, 19, &m[1]);
	Visible(l, 20, &m[2]);
	auto order = [&](bool reverse) {
		const std::string log = Logged([&] { l->Render(false, reverse, false, false); });
		const size_t h = log.find("not found:27"), a = log.find("not found:19"), b = log.find("not found:20");
		EXPECT_NE(h, std::string::npos) << log;
		EXPECT_NE(a, std::string::npos) << log;
		EXPECT_NE(b, std::string::npos) << log;
		EXPECT_LT(h, std::min(a, b)) << log;
		return a < b;
	};
	EXPECT_TRUE(order(false));
	EXPECT_FALSE(order(true));
}

TEST_F(LayerTest, LightsFourthIgnoredClearCountsAgain)
{
	G_renderState.target = &target;
	target.fixed_function_only = 1;
	target.active_light = 1;
	target.only_ambient = 1;
	D3DLIGHT9 lights[4] = {};
	for (int i = 0; i < 4; i++) {
		lights[i].Type = D3DLIGHT_POINT;
		lights[i].Diffuse = {1, 1, 1, 1};
		lights[i].Range = 10.0f + i;
		lights[i].Position = {0, 0, 5};
	}
	const D3DXVECTOR3 cam(3, 0, 0);
	D3DXMATRIX view;
	D3DXMatrixIdentity(&view);
	G_CRenderLayer *l = Layer("l");
	l->staged.type = RQT_transform;
	l->staged.p[0] = D3DTS_VIEW, l->staged.p[1] = (uintptr_t)&view, l->staged.p[2] = (uintptr_t)&cam;
	l->staged.p[3] = 2; // the second light follows the camera
	l->Append();
	l->staged = {};
	l->staged.type = RQT_light;
	for (auto &li : lights) {
		l->staged.p[2] = (uintptr_t)&li;
		l->Append();
	}
	l->Render(false, false, false, false);
	EXPECT_EQ(target.light_count, 3);
	EXPECT_EQ(target.active_light_ptr, &lights[1]);
	EXPECT_EQ(target.lights[2].range, 12.0f);
	EXPECT_FLOAT_EQ(target.lights[0].diffuse[0], 0.2315f);
	EXPECT_EQ(target.lights[0].diffuse[3], 1.0f);
	// The camera light sits on the camera's direction at its own distance.
	EXPECT_FLOAT_EQ(target.lights[1].position[0], 5.0f);
	EXPECT_FLOAT_EQ(target.lights[1].position[2], 0.0f);
	D3DLIGHT9 got = {};
	dev->GetLight(1, &got);
	EXPECT_FLOAT_EQ(got.Position.x, 5.0f);
	BOOL on = FALSE;
	dev->GetLightEnable(2, &on);
	EXPECT_TRUE(on);
	dev->GetLightEnable(3, &on);
	EXPECT_FALSE(on);

	G_renderLayers.LayerClear("l");
	l->staged.type = RQT_all_lights_clear;
	l->Append();
	l->staged.type = RQT_light;
	l->Append();
	l->Render(false, false, false, false);
	EXPECT_EQ(target.light_count, 1);
	dev->GetLightEnable(1, &on);
	EXPECT_FALSE(on);
}

TEST_F(LayerTest, ClearsWithRectanglesAndTargetOptions)
{
	G_renderState.target = &target;
	G_CRenderLayer *l = Layer("l");
	float rect[6] = {8, 8, 16, 16, 0, 1};
	float thin[6] = {0, 0, 0.5f, 64, 0, 1};
	auto clear = [&](uint32_t colour, float *r) {
		G_renderLayers.LayerClear("l");
		l->staged = {};
		l->staged.type = RQT_clear_screen;
		l->staged.p[0] = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
		l->staged.p[1] = colour;
		RQ_SetF(l->staged.p[2], 1.0f);
		l->staged.p[4] = (uintptr_t)r;
		l->Append();
		l->Render(false, false, false, false);
	};
	clear(0xFF0000FF, nullptr);
	clear(0xFFFF0000, rect);
	EXPECT_RGB(Pixel(10, 10), 0xFF0000, 2);
	EXPECT_RGB(Pixel(30, 30), 0x0000FF, 2);
	EXPECT_RGB(Pixel(4, 4), 0x0000FF, 2);
	EXPECT_EQ(G_renderState.viewport.Width, 16);
	clear(0xFF00FF00, thin); // 0.5 wide: no viewport, nothing cleared
	EXPECT_RGB(Pixel(0, 0), 0x0000FF, 2);
	EXPECT_EQ(G_renderState.viewport.Width, 16);
	target.clrs_locked = 1;
	clear(0xFF00FF00, nullptr);
	EXPECT_RGB(Pixel(10, 10), 0xFF0000, 2);
	target.clrs_locked = 0;
	target.clrs_stencil_only = 1; // a target clear becomes a stencil clear
	clear(0xFF00FF00, nullptr);
	EXPECT_RGB(Pixel(10, 10), 0xFF0000, 2);
}

TEST_F(LayerTest, ShadowPathStatesAndReflection)
{
	G_renderState.target = &target;
	target.render_with_volume_shadow = 1;
	G_CRenderLayer *l = Layer("l");
	D3DXMATRIX view;
	D3DXMatrixTranslation(&view, 0, 0, 9);
	G_renderState.view = view;
	l->staged.type = RQT_scene_mesh;
	l->staged.p[2] = 1; // shadow word
	l->Append();
	l->Render(true, false, true, true);
	DWORD v = 0;
	dev->GetRenderState(D3DRS_STENCILENABLE, &v);
	EXPECT_EQ(v, 1u); // the mesh run's alpha states for a shadow mesh
	dev->GetRenderState(D3DRS_STENCILFUNC, &v);
	EXPECT_EQ(v, (DWORD)D3DCMP_GREATER);
	dev->GetRenderState(D3DRS_ALPHAFUNC, &v);
	EXPECT_EQ(v, (DWORD)D3DCMP_GREATEREQUAL);
	dev->GetRenderState(D3DRS_SRCBLEND, &v);
	EXPECT_EQ(v, (DWORD)D3DBLEND_ONE);
	dev->GetRenderState(D3DRS_DESTBLEND, &v);
	EXPECT_EQ(v, (DWORD)D3DBLEND_ZERO);
	// The reflected entry restored the real view.
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(v, (DWORD)D3DCULL_CCW);
	EXPECT_EQ(G_renderState.view._43, 9.0f);
	EXPECT_EQ(G_renderState.reflecting, 0);

	// Only-ambient with blending on turns colour writes off while drawing, then on again.
	target = {};
	target.only_ambient = 1;
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	l->Render(false, false, false, false);
	dev->GetRenderState(D3DRS_COLORWRITEENABLE, &v);
	EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST_F(LayerTest, CullingByViewProjection)
{
	D3DXMatrixIdentity(&G_renderState.view_projection);
	const float in[2][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
	const float right[2][3] = {{2, -0.5f, 0}, {3, 0.5f, 0.5f}};
	const float across[2][3] = {{-3, -3, -0.5f}, {3, 3, 0.5f}};
	const float split[2][3] = {{2, 2, 0}, {3, -3, 0.5f}}; // outside on x only, in y across
	EXPECT_FALSE(RQ_IsCulled(in[0], in[1]));
	EXPECT_TRUE(RQ_IsCulled(right[0], right[1]));
	EXPECT_FALSE(RQ_IsCulled(across[0], across[1]));
	EXPECT_TRUE(RQ_IsCulled(split[0], split[1]));
}

TEST_F(LayerTest, OrdersStepTimeOncePerFrame)
{
	G_CRenderOrderList &ol = G_render.orderList;
	G_CRenderLayer *l = Layer("scene");
	Layer("other");
	CScene scene; // empty: it draws nothing, its clock shows the time steps
	void *handle = &scene;
	const uint32_t id = ol.OrderListAdd("o1");
	EXPECT_EQ(id, ol.orders.GetEntryK1(0)->key);
	ASSERT_NE(ol.active, nullptr);
	G_CRenderOrder *o1 = ol.active;
	l->staged.type = RQT_scene;
	l->Append(); // emptied by the order insert
	EXPECT_NE(o1->OrderInsert("scene", false, false), 0u);
	EXPECT_EQ(l->queue.Count(), 0);
	const uint32_t missing = o1->OrderInsert("nope", false, false);
	EXPECT_NE(missing, 0u);
	EXPECT_EQ(o1->entries.Count(), 1);
	o1->OrderInsert("scene", false, true); // the same layer twice: reflected, no time step
	l->staged.type = RQT_scene;
	l->staged.p[0] = (uintptr_t)&handle;
	l->Append();
	ol.OrderListAdd("o2");
	EXPECT_EQ(ol.active->entries.Count(), 0);
	EXPECT_TRUE(ol.OrderListSetActive("O1"));
	EXPECT_EQ(ol.active, o1);

	G_render_target_s t = {};
	t.kind = G_TARGET_NORMAL;
	t.order = o1;
	G_render.TargetAdd(&t);
	G_render.TargetAdd(&t);
	g_frame.nFrame = 100;
	g_frame.fFrameTime = 0.25f;
	G_render.Render(); // two targets, each drawing the layer twice: one step
	EXPECT_EQ(scene.time, 0.25f);
	g_frame.nFrame++;
	G_render.Render();
	EXPECT_EQ(scene.time, 0.5f);
	G_render.Render(); // the same frame again: no step
	EXPECT_EQ(scene.time, 0.5f);

	// A removed layer's entry is reported and skipped; the others draw.
	G_renderLayers.LayerRemove("other");
	Layer("other");
	o1->OrderInsert("other", false, false);
	G_renderLayers.LayerRemove("other");
	g_frame.nFrame++;
	const std::string log = Logged([] { G_render.Render(); });
	EXPECT_NE(log.find("Not found layer_id"), std::string::npos) << log;
	EXPECT_EQ(scene.time, 0.75f);

	EXPECT_EQ(o1->OrderRemove("scene"), 0);
	EXPECT_EQ(o1->OrderRemove("nope"), 1);
	// Clearing the order list leaves no active order and targets without orders.
	ol.OrderListClear();
	EXPECT_EQ(ol.active, nullptr);
	EXPECT_EQ(G_render.targets[0].order, nullptr);
	g_frame.nFrame++;
	G_render.Render();
	EXPECT_EQ(scene.time, 0.75f);
}

TEST_F(LayerTest, FadesAndPresentTargets)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	G_fade_screen_s &f = G_render.fades[0];
	f.alpha = 2.0f;
	f.x = 5, f.y = 0, f.w = -20000.0f, f.h = 32;
	f.TopLeftColor = f.TopRightColor = f.BottomRightColor = f.BottomLeftColor = 0x0000FF00;
	G_render_target_s t = {};
	t.kind = G_TARGET_PRESENT;
	G_render.TargetAdd(&t);
	t.kind = 7;
	G_render.TargetAdd(&t);
	const std::string log = Logged([] { G_render.Render(); });
	EXPECT_NE(log.find("Render Target kind 7 not supported!"), std::string::npos) << log;
	EXPECT_EQ(G_render.presentCount, 1);
	EXPECT_EQ(f.alpha, 1.0f);
	EXPECT_EQ(f.TopLeftColor, 0xFF00FF00u);
	EXPECT_EQ(f.w, -20000.0f); // the full width is taken at each draw, not stored
	EXPECT_RGB(Pixel(0, 10), 0x00FF00, 2);
	EXPECT_RGB(Pixel(63, 10), 0x00FF00, 2);
	EXPECT_RGB(Pixel(10, 40), 0x000000, 2);

	G_render.TargetClear();
	t.kind = G_TARGET_PRESENT;
	G_render.TargetAdd(&t);
	G_render.TargetAdd(&t);
	G_render.Render();
	EXPECT_EQ(G_render.presentCount, 3);
}

} // namespace
