// g_scene_test.cpp: scenes built from written files on the real device: group names, light
// order, key tracks, hidden and instanced objects, note keys, checked geometry, parent links,
// glyph normalisation, the hierarchy update, cameras, groups, the mesh font and drawing.
#include "common/scene_writer.h"
#include "g_scene_fixture.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_scenelight.h"
#include "gfx/g_texturRES.h"

#include "common/testdevice.h"
#include "settings/sys_hdwset.h"

#include <cmath>
#include <memory>

using namespace fire_test;

namespace {

struct Scenes : SceneDeviceTest
{
	// The scene of the writer's file, named `name`, built with `flags`.
	std::unique_ptr<CScene> Build(const SceneWriter &w, const char *name = "test.bmf", uint32_t flags = 0x1D)
	{
		const std::string bytes = w.Finish();
		CBmfScene data;
		EXPECT_TRUE(BmfSceneLoadMemory(&data, bytes.data(), (uint32_t)bytes.size(), name));
		std::unique_ptr<CScene> s(new CScene);
		EXPECT_TRUE(s->Build(data, flags, 2));
		return s;
	}
	// A full-screen quad at depth 0.5 with material `m`, and a directional light along +z.
	std::unique_ptr<CScene> LitQuad(const SceneMaterial &m)
	{
		SceneWriter w;
		const uint32_t mat = w.Material(m);
		SceneObject o = Named("Quad", w.Quad(-1, -1, 1, 1, 0.5f));
		o.materials = {mat};
		w.Object(o);
		SceneLight l;
		l.name = "Key";
		l.type = 3;
		l.position[2] = -5;
		w.Light(l);
		return Build(w);
	}
	// The scene updated and rendered, lit, on a cleared frame; the centre pixel.
	DWORD RenderLit(CScene &s)
	{
		FlatView(TRUE);
		dev->SetRenderState(D3DRS_AMBIENT, 0);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
		dev->BeginScene();
		s.Update(0);
		s.Render();
		dev->EndScene();
		dev->SetTexture(0, nullptr);
		return Pixel(32, 32);
	}
	static SceneObject Named(const std::string &name, const SceneMeshIds &geo = SceneMeshIds())
	{
		SceneObject o;
		o.name = name;
		o.render = geo;
		return o;
	}
};

TEST_F(Scenes, EmptySceneAndGroupNames)
{
	SceneWriter empty;
	auto s0 = Build(empty);
	EXPECT_EQ(s0->meshes.Count(), 0);
	EXPECT_EQ(s0->GetFirstGroup(), nullptr);

	SceneWriter w;
	w.Object(Named("Wheel_01"));
	w.Object(Named("Wheel_02"));
	w.Object(Named("Body"));
	SceneLight b, a;
	b.name = "b";
	a.name = "A";
	w.Light(b);
	w.Light(a);
	auto s = Build(w);
	ASSERT_STREQ(s->GetFirstGroup(), "A");
	EXPECT_STREQ(s->GetNextGroup(), "b");
	EXPECT_STREQ(s->GetNextGroup(), "Body");
	EXPECT_STREQ(s->GetNextGroup(), "Wheel");
	EXPECT_EQ(s->GetNextGroup(), nullptr);
	ASSERT_EQ(s->lights.Count(), 2);
	EXPECT_STREQ(s->lights[0]->name.Str(), "A"); // lights ordered by name, without case
	EXPECT_STREQ(s->lights[1]->name.Str(), "b");
	EXPECT_EQ(s->FindMeshIndex("wheel_02"), 1);
	EXPECT_EQ(s->FindMeshIndex(""), -1);
	EXPECT_EQ(s->FindByName("BODY"), s->meshes[2]);
	EXPECT_EQ(s->FindByName("a"), s->lights[0]);
	EXPECT_STREQ(s->GetMeshName(0), "Wheel_01");
	EXPECT_EQ(s->GetMeshName(3), nullptr);
}

TEST_F(Scenes, KeyTracksOfObjects)
{
	SceneWriter w(0.5f);
	SceneObject o = Named("Grow");
	o.pos[0] = 7;
	o.scaleTrack = w.Raw(std::vector<float>{1, 1, 1, 2, 2, 2, 3, 3, 3});
	w.Object(o);
	SceneObject p = Named("Move");
	p.scale[1] = 4; // no scale track: the static scale stays
	p.posTrack = w.Raw(std::vector<float>{0, 0, 0, 10, 0, 0});
	w.Object(p);
	auto s = Build(w);
	CSceneMesh *g = s->meshes[0];
	ASSERT_EQ(g->trackMatrix.Count(), 3);
	EXPECT_FLOAT_EQ(g->trackMatrix.times[2], 1.0f);
	EXPECT_EQ(g->trackPos.values[1], D3DXVECTOR3(0, 0, 0));
	EXPECT_EQ(g->trackRot.values[1], D3DXQUATERNION(0, 0, 0, 1));
	EXPECT_FLOAT_EQ(g->trackMatrix.values[2]._22, 3);
	s->Update(0.25f);
	EXPECT_FLOAT_EQ(g->world._11, 1.5f);
	CSceneMesh *m = s->meshes[1];
	ASSERT_EQ(m->trackMatrix.Count(), 2);
	EXPECT_FLOAT_EQ(m->trackMatrix.values[1]._22, 4);
	s->Update(0.25f);
	EXPECT_FLOAT_EQ(m->world._41, 5);
	EXPECT_FLOAT_EQ(m->world._22, 4);
}

TEST_F(Scenes, HiddenInstancesNotesAndLinks)
{
	SceneWriter w;
	const uint32_t mat = w.Material(SceneMaterial());
	const SceneMeshIds quad = w.Quad(-1, -1, 1, 1);
	SceneObject hidden = Named("Hidden", quad);
	hidden.hidden = 1;
	hidden.materials = {mat};
	w.Object(hidden);
	SceneObject src = Named("Src", quad);
	src.id = 50;
	src.materials = {mat, 999};
	src.noteTrack = 3;
	src.parent = mat; // a material is no parent
	w.Object(src);
	SceneObject inst = Named("Inst");
	inst.instanceOf = 50;
	w.Object(inst);
	SceneObject early = Named("Early");
	early.instanceOf = 60; // a later object: no geometry
	w.Object(early);
	SceneObject later = Named("Later", quad);
	later.id = 60;
	later.parent = 61;
	w.Object(later);
	SceneObject loop = Named("Loop");
	loop.id = 61;
	loop.parent = 60;
	w.Object(loop);
	w.Notes(3, {{1, "one"}});
	w.Notes(3, {{2, "two"}, {3, "three"}});
	auto s = Build(w);
	ASSERT_EQ(s->meshes.Count(), 6);
	CSceneMesh *h = s->meshes[0], *sm = s->meshes[1], *in = s->meshes[2], *e = s->meshes[3];
	EXPECT_EQ(h->materials.Count(), 0);
	EXPECT_EQ(h->renderMesh, nullptr);
	G_subset_info_s info;
	EXPECT_FALSE(h->GetSubsetInfo(0, nullptr, nullptr, nullptr, 0, &info));
	ASSERT_TRUE(sm->renderMesh);
	EXPECT_EQ(sm->materials.Count(), 2);
	EXPECT_EQ(sm->materials[1].colours, nullptr); // an unknown id keeps the defaults
	EXPECT_EQ(sm->parent, nullptr);
	EXPECT_EQ(in->renderMesh, sm->renderMesh);
	EXPECT_EQ(in->renderPlanes.tris, sm->renderPlanes.tris);
	EXPECT_EQ(e->renderMesh, nullptr);
	ASSERT_EQ(sm->notes.Count(), 3);
	EXPECT_STREQ(sm->notes[0].text.Str(), "one");
	EXPECT_STREQ(sm->notes[2].text.Str(), "three");
	EXPECT_EQ(sm->bounds.bmax, D3DXVECTOR3(1, 1, 0));
	EXPECT_EQ(sm->collPlanes.count, 2);
	// The loop 60 -> 61 -> 60 is cut at its closing link; updates end.
	CSceneNode *l60 = s->meshes[4], *l61 = s->meshes[5];
	EXPECT_TRUE(l60->parent == nullptr || l61->parent == nullptr);
	s->Update(1);
	s.reset(); // the instance shares and does not release
}

TEST_F(Scenes, GeometryIsCheckedBeforeUse)
{
	SceneWriter w;
	std::vector<SceneVertex> v = {
	    {0, 0, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, -1, 0, 0}};
	w.Object(Named("PastEnd", w.Geometry(v, {0, 1, 3})));
	SceneMeshIds shortInfo = w.Geometry(v, {0, 1, 2});
	shortInfo.info = w.Raw(std::string(40, '\0'));
	w.Object(Named("ShortInfo", shortInfo));
	std::string bytes;
	for (auto &x : v)
		bytes += SceneWriter::Floats({x.x, x.y, x.z});
	w.Object(Named("WrongSize", w.Geometry(0x112, 12, bytes, {0, 1, 2})));
	w.Object(Named("Good", w.Geometry(D3DFVF_XYZ, 12, bytes, {0, 1, 2}, {}, true)));
	auto s = Build(w);
	EXPECT_EQ(s->meshes[0]->renderMesh, nullptr);
	EXPECT_EQ(s->meshes[1]->renderMesh, nullptr);
	EXPECT_EQ(s->meshes[2]->renderMesh, nullptr);
	ASSERT_TRUE(s->meshes[3]->renderMesh);
	EXPECT_EQ(s->meshes[3]->renderMesh->GetNumFaces(), 1u);

	// At quality 2 and with optimising on, the render mesh gets a tangent frame.
	g_gfxDetail[GFXDETAIL_QUALITY] = 2;
	SceneWriter w2;
	w2.Object(Named("Quad", w2.Quad(-1, -1, 1, 1)));
	auto t = Build(w2);
	auto u = Build(w2, "plain.bmf", 0x1D & ~SCENE_BUILD_OPTIMIZE);
	g_gfxDetail[GFXDETAIL_QUALITY] = 0;
	ASSERT_TRUE(t->meshes[0]->renderMesh);
	EXPECT_EQ(t->meshes[0]->renderMesh->GetNumBytesPerVertex(), 56u);
	EXPECT_EQ(t->meshes[0]->plainMesh->GetFVF(), (DWORD)(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
	EXPECT_EQ(u->meshes[0]->renderMesh->GetNumBytesPerVertex(), 32u);
}

TEST_F(Scenes, GlyphsAreNormalised)
{
	SceneWriter w;
	const float a0[3] = {3, 0, 0}, a1[3] = {3.4f, 2, 0.1f};   // 2.0 high, right
	const float b0[3] = {-1, 0, 0}, b1[3] = {-0.6f, 0.5f, 0}; // 0.5 high, left
	SceneObject tall = Named("tall", w.Box(a0, a1));
	tall.id = 10;
	w.Object(tall);
	w.Object(Named("short", w.Box(b0, b1)));
	SceneObject copy = Named("copy");
	copy.instanceOf = 10; // shares the tall glyph's render mesh: changed once, not twice
	w.Object(copy);
	auto s = Build(w, "fonts\\abecadlo.bmf");
	ASSERT_EQ(s->meshes.Count(), 3);
	EXPECT_STREQ(s->meshes[2]->name.Str(), "copy"); // ties keep file order
	EXPECT_NEAR(s->meshes[2]->bounds.extent.y, 1.0f, 1e-6);
	EXPECT_STREQ(s->meshes[0]->name.Str(), "short"); // ordered by x
	EXPECT_NEAR(s->meshes[0]->bounds.extent.y, 0.25f, 1e-6);
	EXPECT_NEAR(s->meshes[1]->bounds.extent.y, 1.0f, 1e-6);
	EXPECT_NEAR(s->meshes[1]->bounds.bmin.x, -0.1f, 1e-6); // centred on its own box
	EXPECT_NEAR(s->meshes[1]->bounds.extent.z, 0, 1e-6);

	G_CMeshFont font;
	EXPECT_EQ(font.Build(s.get(), 1, 0.1f, "AB"), 0);
	EXPECT_NEAR(font.cellWidth, 0.2f, 1e-6); // the widest listed glyph, the first included
	EXPECT_EQ(font.map[(uint8_t)'a'], 0);
	EXPECT_EQ(font.map[(uint8_t)'B'], 1);
	EXPECT_EQ(font.map[(uint8_t)'b'], 1);
	font.cellWidth = 1;
	EXPECT_NEAR(font.TextWidth(2, "AB"), 4.2f, 1e-5);
	EXPECT_EQ(font.TextWidth(2, ""), 0);
	D3DXMATRIX m;
	D3DXMatrixTranslation(&m, 10, 0, 0);
	struct Case
	{
		uint8_t align;
		float first;
	} cases[] = {{0, 11}, {1, 10 - 2.1f + 1}, {2, 10 - 4.2f + 1}};
	for (const Case &c : cases) {
		float xs[2];
		ASSERT_EQ(font.GlyphPositions(m, 2, c.align, "AB", xs, 2), 2);
		EXPECT_NEAR(xs[0], c.first, 1e-5) << (int)c.align;
		EXPECT_NEAR(xs[1], c.first + 2.2f, 1e-5);
	}
	const std::string longText(5000, 'a');
	float xs[1];
	EXPECT_EQ(font.GlyphPositions(m, 1, 0, longText.c_str(), xs, 1), 4095);
	const float size = 1;
	EXPECT_EQ(font.Render(m, &size, nullptr, 1, "A B?"), 0);
}

TEST_F(Scenes, ParentedNodeUpdatedTwiceKeepsItsWorld)
{
	SceneWriter w;
	SceneObject parent = Named("Parent");
	parent.id = 1;
	parent.pos[0] = 5;
	w.Object(parent);
	SceneObject child = Named("Child");
	child.id = 2;
	child.parent = 1;
	child.pos[1] = 2;
	w.Object(child);
	SceneObject grandchild = Named("Grandchild");
	grandchild.parent = 2;
	grandchild.pos[2] = 3;
	grandchild.posTrack = w.Raw(std::vector<float>{0, 0, 3, 0, 0, 5}); // tracked: sampled at t
	w.Object(grandchild);
	auto s = Build(w);
	s->Update(0);
	const D3DXMATRIX first = s->meshes[1]->world;
	s->Update(0);
	s->Update(1);
	EXPECT_EQ(memcmp(&first, &s->meshes[1]->world, sizeof first), 0);
	EXPECT_FLOAT_EQ(first._41, 5);
	EXPECT_FLOAT_EQ(first._42, 2);
	EXPECT_FLOAT_EQ(s->meshes[0]->world._41, 5);
	s->Update(1.0f / 60); // halfway between the grandchild's keys
	const D3DXMATRIX &g = s->meshes[2]->world;
	EXPECT_FLOAT_EQ(g._41, 5);
	EXPECT_FLOAT_EQ(g._42, 2);
	EXPECT_FLOAT_EQ(g._43, 4);
}

TEST_F(Scenes, CamerasAndLights)
{
	SceneWriter w;
	SceneCamera persp;
	persp.name = "Persp";
	persp.fov = 90;
	persp.zNear = 1;
	persp.zFar = 100;
	w.Camera(persp);
	SceneCamera ortho = persp;
	ortho.name = "Ortho";
	ortho.ortho = 1;
	ortho.fov = 10;
	w.Camera(ortho);
	SceneLight l;
	l.name = "Sun";
	l.type = 3;
	l.position[1] = 10;
	l.targetPoint[0] = 10;
	l.targetPoint[1] = 10;
	l.diffuseTrack = w.Raw(std::vector<float>{1, 0, 0, 0, 1, 0});
	w.Light(l);
	auto s = Build(w);
	D3DXMATRIX p;
	s->cameras[0]->Projection(&p, 800, 600);
	EXPECT_NEAR(p._22, 1 / 0.75f, 1e-4); // vertical field of view 2 x atan(0.75)
	EXPECT_NEAR(p._11, 1.0f, 1e-4);
	s->cameras[1]->Projection(&p, 800, 600);
	EXPECT_NEAR(p._11, 2.0f / 10, 1e-6);
	EXPECT_NEAR(p._22, 2.0f / 10, 1e-6);
	// The stored viewport is empty: the device's (64 x 64) is used.
	D3DVIEWPORT9 empty = {0, 0, 0, 0, 0, 1};
	static D3DVIEWPORT9 stored;
	stored = empty;
	g_sceneHooks.viewport = [] { return (const D3DVIEWPORT9 *)&stored; };
	s->cameras[0]->SetView();
	g_sceneHooks.viewport = nullptr;
	D3DXMATRIX set;
	dev->GetTransform(D3DTS_PROJECTION, &set);
	EXPECT_NEAR(set._22, 1.0f, 1e-4); // square: vertical = horizontal = 90 degrees
	s->Update(0);
	CSceneLight *sun = s->lights[0];
	EXPECT_NEAR(sun->light.Direction.x, 1, 1e-6); // from its position to its target point
	EXPECT_NEAR(sun->light.Direction.y, 0, 1e-6);
	EXPECT_FLOAT_EQ(sun->light.Diffuse.r, 1);
	s->Update(1.0f / 60);
	EXPECT_FLOAT_EQ(sun->light.Diffuse.g, 0.5f);
}

TEST_F(Scenes, GroupsSelectByName)
{
	SceneWriter w;
	w.Object(Named("Door_A"));
	w.Object(Named("Door_B"));
	w.Object(Named("Wall"));
	auto s = Build(w);
	CSceneGroup g;
	EXPECT_EQ(g.Init("doors", s.get(), "Door"), 2);
	EXPECT_EQ(g.Filter(s.get(), "door"), 0);
	EXPECT_EQ(g.Filter(s.get(), "Door"), 2);
	EXPECT_EQ(g.meshIdx.Count(), 4);
	EXPECT_EQ(g.meshIdx[3], 1);
	EXPECT_EQ(g.lightIdx.Count() + g.cameraIdx.Count(), 0);
	g.meshIdx.Add(99); // outside the scene: skipped
	g.Update(0);
	EXPECT_EQ(g.Render(), 0);
	CSceneGroup none;
	EXPECT_EQ(none.Init("none", nullptr, "Door"), 0);
	EXPECT_EQ(none.Render(), 0);
}

TEST_F(Scenes, LitMeshIsDrawn)
{
	SceneMaterial red;
	red.diffuse[1] = red.diffuse[2] = 0;
	auto s = LitQuad(red);
	EXPECT_RGB(RenderLit(*s), 0xFF0000u, 8);
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	// Drawn through the state cache, the second draw with the same material skips its set.
	G_subset_info_s info;
	ASSERT_TRUE(s->meshes[0]->GetSubsetInfo(0, nullptr, nullptr, nullptr, 0, &info));
	CSceneMesh::CacheReset();
	const G_scene_stats_s before = g_sceneStats;
	CSceneMesh::CacheStates(info, &id);
	CSceneMesh::CacheStates(info, &id);
	EXPECT_EQ(g_sceneStats.calls - before.calls, 2u);
	EXPECT_EQ(g_sceneStats.materialSkips - before.materialSkips, 1u);
}

} // namespace

namespace {

TEST_F(Scenes, FontDrawsItsGlyphsWhereItPlacesThem)
{
	SceneWriter w;
	const uint32_t mat = w.Material(SceneMaterial());
	const float a0[3] = {3, 0, 0}, a1[3] = {3.4f, 2, 0}, b0[3] = {-1, 0, 0}, b1[3] = {-0.6f, 0.5f, 0};
	SceneObject tall = Named("tall", w.Box(a0, a1)), low = Named("short", w.Box(b0, b1));
	tall.materials = low.materials = {mat};
	w.Object(tall);
	w.Object(low);
	auto s = Build(w, "abecadlo.bmf");
	G_CMeshFont font;
	font.Build(s.get(), 1, 0.1f, "AB");
	D3DXMATRIX id, at;
	D3DXMatrixIdentity(&id);
	FlatView(FALSE);
	D3DXMatrixTranslation(&at, 0.5f, -0.5f, 0.5f);
	const float size = 1;
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
	dev->BeginScene();
	EXPECT_EQ(font.Render(at, &size, nullptr, 0, "B"), 0); // the tall glyph, centred at x 0.6
	dev->EndScene();
	EXPECT_RGB(Pixel(51, 40), 0xFFFFFFu, 2);
	EXPECT_RGB(Pixel(40, 40), 0x000000u, 2);
	EXPECT_RGB(Pixel(51, 10), 0x000000u, 2); // 1.0 high from y -0.5
	// Right-aligned at x 0.5: the glyph ends there.
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
	dev->BeginScene();
	font.Render(at, &size, nullptr, MESHFONT_ALIGN_RIGHT, "B");
	dev->EndScene();
	EXPECT_RGB(Pixel(45, 40), 0xFFFFFFu, 2);
	EXPECT_RGB(Pixel(51, 40), 0x000000u, 2);
}

} // namespace

namespace {

// A quad over the whole screen with a red material named `material`, drawn with identity view
// and projection; the centre pixel.
struct SceneEffects : Scenes
{
	// Identity view and projection, `target` as the current target, flat shading.
	void IdentityView(G_target_options_s *target)
	{
		D3DXMATRIX id;
		D3DXMatrixIdentity(&id);
		G_renderState.view = G_renderState.projection = id;
		G_SetViewProj();
		G_renderState.target = target;
		FlatView(TRUE);
	}
	// "Glow" in the material map (the fixture's green effect); its binding, or null.
	G_CEffectRef *AddGlow(G_CEffect &effect)
	{
		EXPECT_TRUE(AddGlowMaterial(&effect));
		CMeshMaterial *glow = g_matMap.Get("Glow");
		return glow ? glow->effectRef : nullptr;
	}
	DWORD DrawQuad(const char *material, G_target_options_s *target, int mode)
	{
		SceneWriter w;
		SceneMaterial red;
		red.name = material;
		red.diffuse[1] = red.diffuse[2] = 0;
		red.emissive[0] = 1;
		red.kind = 2;
		red.factor1 = 0.5f;
		red.factor2 = 2.0f;
		const uint32_t mat = w.Material(red);
		SceneObject o = Named("Quad", w.Quad(-1, -1, 1, 1, 0.5f));
		o.materials = {mat};
		w.Object(o);
		auto s = Build(w);
		D3DXMATRIX id;
		D3DXMatrixIdentity(&id);
		IdentityView(target);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
		dev->BeginScene();
		if (mode < 0) {
			G_subset_info_s info;
			EXPECT_TRUE(s->meshes[0]->GetSubsetInfo(0, nullptr, nullptr, target, 0, &info));
			CSceneMesh::CacheReset();
			CSceneMesh::CacheStates(info, &id);
			info.mesh->DrawSubset(0);
			CSceneMesh::CacheStates(info, &id); // same effect and material: matrices only
			info.mesh->DrawSubset(0);
			CSceneMesh::CacheEnd();
		} else
			s->meshes[0]->RenderWithEffect(&id, nullptr, nullptr, 0, target, mode);
		dev->EndScene();
		G_renderState.target = nullptr;
		return Pixel(32, 32);
	}
};

TEST_F(SceneEffects, MaterialEffectOrFixedFunction)
{
	G_CEffect effect;
	ASSERT_TRUE(AddGlow(effect));

	G_target_options_s target = {};
	EXPECT_RGB(DrawQuad("Glow_01", &target, 0), 0x00FF00u, 2); // linked to the map's effect
	EXPECT_EQ(target.cache_colours.Emissive.r, 1.0f);          // the material values it reads
	EXPECT_FLOAT_EQ(5.0f, target.cache_factors[0]);            // kind 2 scales both factors
	EXPECT_FLOAT_EQ(0.06f, target.cache_factors[1]);
	EXPECT_RGB(DrawQuad("Plain", &target, 0), 0xFF0000u, 2);   // no effect: fixed function
	target.fixed_function_only = 1;
	EXPECT_RGB(DrawQuad("Glow_01", &target, 0), 0xFF0000u, 2);
	target.fixed_function_only = 0;
	EXPECT_RGB(DrawQuad("Glow_01", &target, -1), 0x00FF00u, 2); // through the state cache
	g_matMap.Remove("Glow");
	effect.Destroy();
}

// A run of three meshes sharing one effect pass: begun by the first (mode 1), values committed
// by the middle one (2), ended by the last (3); a fixed-function draw after it draws unshaded.
TEST_F(SceneEffects, RunOfMeshesSharesOnePass)
{
	G_CEffect effect;
	AddGlow(effect);
	SceneWriter w;
	SceneMaterial red, plain;
	red.name = "Glow_01";
	plain.name = "Plain";
	plain.diffuse[1] = plain.diffuse[2] = 0;
	plain.emissive[0] = 1;
	const uint32_t mg = w.Material(red), mp = w.Material(plain);
	const float xs[3][2] = {{-1, -0.5f}, {-0.25f, 0.25f}, {0.5f, 1}}; // pixels 0-16, 24-40, 48-64
	for (int i = 0; i < 3; i++) {
		SceneObject o = Named("Q" + std::to_string(i), w.Quad(xs[i][0], -1, xs[i][1], 1, 0.5f));
		o.materials = {mg};
		w.Object(o);
	}
	SceneObject all = Named("All", w.Quad(-1, -1, 1, 1, 0.5f));
	all.materials = {mp};
	w.Object(all);
	auto s = Build(w);
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	G_target_options_s target = {};
	IdentityView(&target);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
	dev->BeginScene();
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(D3D_OK, s->meshes[i]->RenderWithEffect(&id, nullptr, nullptr, 0, &target, i + 1));
	dev->EndScene();
	for (int px : {6, 32, 58}) {
		SCOPED_TRACE(px);
		EXPECT_RGB(Pixel(px, 32), 0x00FF00u, 2);
	}
	dev->BeginScene();
	s->meshes[3]->RenderWithEffect(&id, nullptr, nullptr, 0, &target, 0);
	dev->EndScene();
	EXPECT_RGB(Pixel(32, 32), 0xFF0000u, 2);
	G_renderState.target = nullptr;
	g_matMap.Remove("Glow");
	effect.Destroy();
}

// The state cache going from an effect to fixed function and back; an effect draw whose
// material has no colour block.
TEST_F(SceneEffects, StateCacheBetweenEffectAndNoneAndMissingColours)
{
	G_CEffect effect;
	G_CEffectRef *glow = AddGlow(effect);

	SceneWriter w;
	SceneMaterial red, blue;
	red.name = "Glow_01";
	red.diffuse[1] = red.diffuse[2] = 0;
	red.emissive[0] = 1;
	blue.name = "Plain";
	blue.diffuse[0] = blue.diffuse[1] = 0;
	blue.emissive[2] = 1;
	const uint32_t mr = w.Material(red), mb = w.Material(blue);
	SceneObject a = Named("A", w.Quad(-1, -1, 1, 1, 0.5f)), b = Named("B", w.Quad(-1, -1, 1, 1, 0.5f)),
	            bare = Named("Bare", w.Quad(-1, -1, 1, 1, 0.5f));
	a.materials = {mr};
	b.materials = {mb};
	bare.materials = {12345}; // no such material: no colour block
	w.Object(a);
	w.Object(b);
	w.Object(bare);
	auto s = Build(w);
	D3DXMATRIX id, shifted;
	D3DXMatrixIdentity(&id);
	D3DXMatrixTranslation(&shifted, 10, 0, 0); // moves the quad off the screen
	G_target_options_s target = {};
	IdentityView(&target);

	G_subset_info_s ia, ib, ibare;
	ASSERT_TRUE(s->meshes[0]->GetSubsetInfo(0, nullptr, nullptr, &target, 0, &ia));
	ASSERT_TRUE(s->meshes[1]->GetSubsetInfo(0, nullptr, nullptr, &target, 0, &ib));
	ASSERT_NE(nullptr, ia.effect);
	ASSERT_EQ(nullptr, ib.effect);
	CSceneMesh::CacheReset();
	CSceneMesh::CacheEnd(); // nothing open: nothing ended
	dev->BeginScene();
	auto Draw = [&](const G_subset_info_s &info, const D3DXMATRIX *world) {
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
		CSceneMesh::CacheStates(info, world);
		info.mesh->DrawSubset(0);
		return Pixel(32, 32);
	};
	EXPECT_RGB(Draw(ia, &id), 0x00FF00u, 2);
	// To fixed function: the material, the texture and the world matrix are all set.
	dev->SetTransform(D3DTS_WORLD, &shifted);
	dev->SetTexture(0, nullptr);
	EXPECT_RGB(Draw(ib, &id), 0x0000FFu, 2);
	EXPECT_RGB(Draw(ia, &id), 0x00FF00u, 2); // and back to the effect
	CSceneMesh::CacheEnd();
	CSceneMesh::CacheEnd();
	// The next run (a render layer's next frame) starts with the same effect: begun again.
	EXPECT_RGB(Draw(ia, &id), 0x00FF00u, 2);
	CSceneMesh::CacheEnd();

	// An effect draw without a colour block: zero colours and factors in the material values.
	target.cache_colours.Diffuse.r = 7;
	target.cache_factors[0] = 7;
	CMeshMaterial over;
	over.effectRef = glow;
	ASSERT_TRUE(s->meshes[2]->GetSubsetInfo(0, nullptr, &over, &target, 0, &ibare));
	EXPECT_EQ(nullptr, ibare.colours);
	EXPECT_NE(nullptr, ibare.effect);
	EXPECT_EQ(nullptr, target.cache_material);
	EXPECT_EQ(0.0f, target.cache_colours.Diffuse.r);
	EXPECT_EQ(0.0f, target.cache_factors[0]);
	EXPECT_RGB(Draw(ibare, &id), 0x00FF00u, 2); // drawn all the same
	CSceneMesh::CacheEnd();
	dev->EndScene();
	G_renderState.target = nullptr;
	g_matMap.Remove("Glow");
	effect.Destroy();
}

} // namespace

namespace {

TEST_F(Scenes, TexturedMaterialDraws)
{
	ASSERT_EQ(0, system(("convert -size 8x8 xc:'#00ff00' '" + dir.Path() + "/leaf.png'").c_str()));
	SceneMaterial m;
	m.name = "Leaf";
	m.diffuseMap = "leaf.png";
	auto s = LitQuad(m);
	ASSERT_TRUE(s->materials[0].diffuse);
	EXPECT_RGB(RenderLit(*s), 0x00FF00u, 8); // white light x white material x green texels
	s.reset();
	g_texManager.RemoveAll(); // the texture record goes before the test device
}

} // namespace
