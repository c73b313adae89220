// gs_render_scene_test.cpp: scenes drawn through render layers on the framework's device: runs of
// mesh items sharing one effect pass (split by a sprite), and a scene's own camera and light
// reporting to the render state.
#include "common/luatest.h"
#include "common/scene_writer.h"
#include "common/testdevice.h"
#include "g_scene_fixture.h"
#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenelight.h"
#include "gfx/gs_renderLayer.h"

#include <cmath>
#include <memory>

using namespace fire_test;

namespace {

struct LayerScenes : SceneDeviceTest
{
	void SetUp() override
	{
		SceneDeviceTest::SetUp();
		G_renderLayers.LayerClearAll();
		G_renderState = {};
		D3DXMatrixIdentity(&G_renderState.view);
		D3DXMatrixIdentity(&G_renderState.projection);
		G_SetViewProj();
		G_renderState.target = &target;
		G_renderLayers.LayerInsert("l", 0);
		layer = G_renderLayers.FindByName("l");
		ASSERT_TRUE(layer);
	}
	void TearDown() override
	{
		G_renderLayers.LayerClearAll();
		G_renderState = {};
		g_sceneHooks = G_scene_hooks_s();
		SceneDeviceTest::TearDown();
	}
	std::unique_ptr<CScene> Build(const SceneWriter &w)
	{
		const std::string bytes = w.Finish();
		CBmfScene data;
		EXPECT_TRUE(BmfSceneLoadMemory(&data, bytes.data(), (uint32_t)bytes.size(), "test.bmf"));
		std::unique_ptr<CScene> s(new CScene);
		EXPECT_TRUE(s->Build(data, 0x1D, 2));
		return s;
	}
	static SceneObject Quad(SceneWriter &w, const char *name, float x0, float x1, uint32_t material)
	{
		SceneObject o;
		o.name = name;
		o.render = w.Quad(x0, -1, x1, 1, 0);
		o.materials = {material};
		return o;
	}
	// Draws the layer in one frame on a black back buffer with identity view and projection.
	void Draw(bool lighting)
	{
		FlatView(lighting);
		dev->SetRenderState(D3DRS_AMBIENT, 0);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
		dev->BeginScene();
		layer->Render(false, false, false, false);
		dev->EndScene();
		dev->SetTexture(0, nullptr);
	}
	void AppendMesh(CScene **scene, int mesh, const D3DXMATRIX *m)
	{
		layer->staged = {};
		layer->staged.type = RQT_scene_mesh;
		layer->staged.p[0] = (uintptr_t)scene;
		layer->staged.p[1] = (uintptr_t)mesh;
		layer->staged.matrix = m;
		layer->Append();
	}

	G_target_options_s target = {};
	G_CRenderLayer *layer = nullptr;
};

D3DXMATRIX Translation(float x, float y, float z, float scale = 1)
{
	D3DXMATRIX m;
	D3DXMatrixScaling(&m, scale, scale, scale);
	m._41 = x, m._42 = y, m._43 = z;
	return m;
}

TEST_F(LayerScenes, MeshItemsShareOneEffectPassUntilASpriteSplitsThem)
{
	G_CEffect effect;
	ASSERT_TRUE(AddGlowMaterial(&effect));

	SceneWriter w;
	SceneMaterial m;
	m.name = "Glow_01";
	const uint32_t mat = w.Material(m);
	w.Object(Quad(w, "Left", -1, 0, mat));
	w.Object(Quad(w, "Right", 0, 1, mat));
	std::unique_ptr<CScene> owned = Build(w);
	CScene *scene = owned.get();
	ASSERT_EQ(scene->meshes.Count(), 2);

	// Sorted by _43, farthest first: left, (sprite,) right.
	const D3DXMATRIX left = Translation(0, 0, 0.3f), right = Translation(0, 0, 0.1f);
	AppendMesh(&scene, scene->FindMeshIndex("Left"), &left);
	AppendMesh(&scene, scene->FindMeshIndex("Right"), &right);
	uint32_t begins = g_sceneStats.effectBegins;
	Draw(TRUE);
	EXPECT_EQ(g_sceneStats.effectBegins - begins, 1u); // one Begin/BeginPass for both
	EXPECT_RGB(Pixel(16, 32), 0x00FF00u, 2);
	EXPECT_RGB(Pixel(48, 32), 0x00FF00u, 2);

	// A red sprite between them in the queue: two runs, the sprite drawn between them (the right
	// mesh covers its right half).
	G_CPrim2dPlane plane;
	ASSERT_EQ(plane.RestoreDeviceObjects(1, 1), 0);
	plane.FillBuffers(1, 1, 1, 1);
	D3DMATERIAL9 red = {};
	red.Emissive = {1, 0, 0, 1};
	CMeshMaterial redMaterial;
	redMaterial.colours = &red;
	const D3DXMATRIX at = Translation(0, 0.5f, 0.2f, 0.25f);
	layer->staged = {};
	layer->staged.type = RQT_sprite;
	layer->staged.p[0] = (uintptr_t)&plane;
	layer->staged.matrix = &at;
	layer->staged.material = &redMaterial;
	layer->Append();
	begins = g_sceneStats.effectBegins;
	LogSink sink;
	Draw(TRUE);
	const std::string log = sink.Text();
	EXPECT_EQ(g_sceneStats.effectBegins - begins, 2u);
	EXPECT_NE(log.find("RenderMeshGroup type5"), std::string::npos) << log;
	EXPECT_RGB(Pixel(29, 16), 0xFF0000u, 2);
	EXPECT_RGB(Pixel(35, 16), 0x00FF00u, 2);
	EXPECT_RGB(Pixel(16, 48), 0x00FF00u, 2);

	// A target material replaces the items' materials: fixed function, red.
	target.materialEx = &redMaterial;
	Draw(TRUE);
	EXPECT_RGB(Pixel(16, 48), 0xFF0000u, 2);
	EXPECT_RGB(Pixel(48, 48), 0xFF0000u, 2);
	target.materialEx = nullptr;

	g_matMap.Remove("Glow");
	effect.Destroy();
}

TEST_F(LayerScenes, SceneCameraAndLightReportToTheRenderState)
{
	SceneWriter w;
	SceneMaterial white;
	white.name = "White";
	const uint32_t mat = w.Material(white);
	w.Object(Quad(w, "Wall", -4, 4, mat));
	SceneCamera cam;
	cam.name = "Cam";
	cam.pos[2] = -5;
	cam.fov = 90;
	w.Camera(cam);
	SceneLight light;
	light.name = "Key";
	light.type = 3;
	light.diffuse[0] = 1, light.diffuse[1] = 0.5f, light.diffuse[2] = 0.25f;
	w.Light(light);
	std::unique_ptr<CScene> owned = Build(w);
	CScene *scene = owned.get();

	// Leading helpers: a 32 x 64 viewport, the lights cleared; then the scene.
	target.fixed_function_only = 1;
	layer->staged = {};
	layer->staged.type = RQT_viewport;
	layer->staged.p[2] = 32, layer->staged.p[3] = 64;
	const float one = 1.0f;
	memcpy(&layer->staged.p[5], &one, 4);
	layer->Append();
	layer->staged.type = RQT_all_lights_clear;
	layer->Append();
	layer->staged = {};
	layer->staged.type = RQT_scene;
	layer->staged.p[0] = (uintptr_t)&scene;
	layer->Append();
	Draw(TRUE);

	// The camera's view and its projection for the queue's viewport (aspect 0.5).
	D3DXMATRIX view, proj;
	const D3DXVECTOR3 eye(0, 0, -5), to(0, 0, 0), up(0, 1, 0);
	D3DXMatrixLookAtLH(&view, &eye, &to, &up);
	const float vfov = 2.0f * atanf(tanf(90 * 0.017453292f * 0.5f) * 64 / 32);
	D3DXMatrixPerspectiveFovLH(&proj, vfov, 0.5f, cam.zNear, cam.zFar);
	for (int i = 0; i < 16; i++) {
		EXPECT_NEAR(G_renderState.view.m[i / 4][i % 4], view.m[i / 4][i % 4], 1e-5f) << i;
		EXPECT_NEAR(G_renderState.projection.m[i / 4][i % 4], proj.m[i / 4][i % 4], 1e-5f) << i;
	}
	D3DXMATRIX vp;
	D3DXMatrixMultiply(&vp, &view, &proj);
	EXPECT_NEAR(G_renderState.view_projection._22, vp._22, 1e-5f);

	// The light joined the target's shader lights and, fixed function only, the device's light 0.
	ASSERT_EQ(target.light_count, 1);
	EXPECT_FLOAT_EQ(target.lights[0].diffuse[1], 0.5f);
	EXPECT_RGB(Pixel(16, 32), 0xFF8040u, 3);
	EXPECT_RGB(Pixel(48, 32), 0x000000u, 2); // outside the 32-pixel viewport
}

} // namespace
