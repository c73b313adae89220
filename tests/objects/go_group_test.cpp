// go_group_test.cpp: the object group and game objects in-process: the fixed-step split with the
// message pump between steps, collision passes (bucket kinds, masks, the pair impulse, removal of
// o2, uc_obj_coll), a sphere against a written scene mesh, rigid-body and world-matrix maths,
// timers, and every removal path including the mended ones.
#include "../gfx/g_scene_fixture.h"
#include "go_floor.h"
#include "app/app_main.h"
#include "common/luatest.h"
#include "common/scene_writer.h"
#include "gfx/g_bmf.h"
#include "gfx/g_material.h"
#include "gfx/g_particle.h"
#include "gfx/g_scene.h"
#include "lua/LUA_handles.h"
#include "objects/go_gfx_calls.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace fire_test;

namespace {

lua_State *g_pumpState = nullptr;

void SetBox(G_CCollGeom *g, D3DXVECTOR3 mn, D3DXVECTOR3 mx)
{
	g->SetBox(&mn, &mx);
}

// The pump seam: marks the step sequence.
void MarkPump(int clear)
{
	EXPECT_EQ(clear, 0);
	luaL_dostring(g_pumpState, "seq[#seq + 1] = 'P'");
}

class GoGroup : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
		lua = std::make_unique<LuaHarness>(std::initializer_list<const char *>{"GO", "GoL", "UD"});
		L = lua->L;
		g_pumpState = L;
		g_goGroup.pump = MarkPump;
		lua->Run("seq = {} calls = {} ret = 0\n"
		         "function hit(a, b) calls[#calls + 1] = a .. '-' .. b last = uc_obj_coll return ret end\n"
		         "function Seq() return table.concat(seq, ' ') end\n"
		         "function Calls() return table.concat(calls, ' ') end");
	}
	void TearDown() override
	{
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
		g_goGroup.pump = nullptr;
		lua.reset();
	}

	// An object made from a staged one that `fill` sets up.
	CGameObject *Make(const std::function<void(CGameObject *)> &fill)
	{
		CGameObject *st = g_goGroup.NewObject();
		fill(st);
		CGameObject *o = g_goGroup.AddObject(false, st, nullptr, nullptr);
		g_goGroup.FreeObject(st);
		EXPECT_TRUE(o);
		return o;
	}
	// A physics sphere of radius 0.5 with table number n, collide key `key`, at x with velocity vx.
	CGameObject *Sphere(uint32_t n, uint32_t key, float x, float vx, uint32_t cat = 1, uint32_t with = 1)
	{
		CGameObject *o = Make([&](CGameObject *s) {
			s->tableNum = n;
			s->collideKey = key;
			s->categoryMask = cat;
			s->collideWith = with;
			s->boundKind = 1;
			s->flags = GO_FLAG_PHYSICS;
		});
		o->bounds.centre = D3DXVECTOR3(x, 0, 0);
		o->bounds.radius = 0.5f;
		o->base._41 = x;
		for (GO_physic_state_s *s : {&o->stateA, &o->stateB}) {
			s->pos = D3DXVECTOR3(x, 0, 0);
			s->vel = D3DXVECTOR3(vx, 0, 0);
		}
		return o;
	}
	static void Checks(std::initializer_list<std::pair<uint32_t, const char *>> list)
	{
		std::vector<lvl_coll_check_s> v;
		for (const auto &c : list) {
			lvl_coll_check_s r = {c.first, ""};
			strcpy(r.funct, c.second);
			v.push_back(r);
		}
		g_goGroup.SetChecks(v);
	}

	std::unique_ptr<LuaHarness> lua;
	lua_State *L = nullptr;
};

TEST_F(GoGroup, FixedStepsSplitTheFrameAndPumpBetweenThem)
{
	lua->Run("function pf(o, n, dt) seq[#seq + 1] = (n == 1 and 'K' or 'U') .. string.format('%.4g', dt) "
	         "return 0 end");
	Make([](CGameObject *s) {
		s->tableNum = 1;
		s->collideKey = 1;
		s->frameFunc = "pf";
	});
	Make([](CGameObject *s) {
		s->tableNum = 2;
		s->frameFunc = "pf";
	});
	std::string tenth = "U0.1";
	for (int i = 0; i < 10; i++)
		tenth += " K0.01 P";
	tenth += " K1.49e-08"; // single precision leaves a sliver for the last step
	const struct
	{
		float dt;
		std::string seq;
	} cases[] = {
	    {0.035f, "U0.035 K0.01 P K0.01 P K0.01 P K0.005"},
	    {0.025f, "U0.025 K0.01 P K0.01 P K0.005"},
	    {0.01f, "U0.01 K0.01"},
	    {0.1f, tenth},
	    {0.004f, "U0.004 K0.004"},
	    {0.0f, "U0"},
	};
	for (const auto &c : cases) {
		lua->Run("seq = {}");
		g_goGroup.FrameStep(1, c.dt, L);
		EXPECT_EQ(lua->RunFirst("return Seq()"), c.seq) << c.dt;
	}
	// Mode 0: one pass with the whole time, no pump; keyed objects too.
	lua->Run("seq = {}");
	g_goGroup.FrameStep(0, 0.035f, L);
	EXPECT_EQ(lua->RunFirst("return Seq()"), "K0.035 U0.035");
	// Through the script library with the frame time.
	lua->Run("seq = {}");
	g_frame.fFrameTime = 0.015f;
	lua->Run("_GoL.FrameMove(1)");
	EXPECT_EQ(lua->RunFirst("return Seq()"), "U0.015 K0.01 P K0.005");
}

TEST_F(GoGroup, CollisionPassesByBucketKindMaskAndResult)
{
	struct Body
	{
		uint32_t key;
		float x, vx;
		uint32_t cat = 1, with = 1;
	};
	const struct
	{
		const char *what;
		uint32_t kind;
		std::vector<Body> bodies;
		int ret;
		std::string calls;
	} cases[] = {
	    {"one bit", 1, {{1, 0, 1}, {1, 0.9f, 0}, {1, 5, 0}}, 0, "1-2"},
	    {"two bits, o1 from the lower bit", 3, {{2, 0, 0}, {1, 0.9f, -1}}, 0, "2-1"},
	    {"three bits use the two lowest", 7, {{4, 0, 1}, {1, 0.9f, 1}, {2, 1.8f, 0}}, 0, "2-3"},
	    {"masks must meet both ways", 1, {{1, 0, 1, 1, 2}, {1, 0.9f, 0}}, 0, ""},
	    {"separating", 1, {{1, 0, -1}, {1, 0.9f, 0}}, 0, ""},
	    {"alone (self pair)", 1, {{1, 0, 1}}, 0, ""},
	    {"kind 0 never runs", 0, {{1, 0, 1}, {1, 0.9f, 0}}, 0, ""},
	    {"result 0 keeps o2", 1, {{1, 0, 1}, {1, 0.9f, 0}, {1, 1.8f, -1}}, 0, "1-2 2-3"},
	    {"result 1 drops o2 from the pass", 1, {{1, 0, 1}, {1, 0.9f, 0}, {1, 1.8f, -1}}, 1, "1-2"},
	};
	for (const auto &c : cases) {
		g_goGroup.ClearAll();
		std::vector<CGameObject *> objs;
		for (size_t i = 0; i < c.bodies.size(); i++) {
			const Body &b = c.bodies[i];
			objs.push_back(Sphere((uint32_t)i + 1, b.key, b.x, b.vx, b.cat, b.with));
		}
		Checks({{c.kind, "hit"}});
		lua->Run("calls = {} ret = " + std::to_string(c.ret));
		g_goGroup.FrameMove(0.01f, true, false, L);
		EXPECT_EQ(lua->RunFirst("return Calls()"), c.calls) << c.what;
		if (c.ret) {
			EXPECT_TRUE(objs[0]->active);
			EXPECT_FALSE(objs[1]->active);
			g_goGroup.FrameStep(1, 0.01f, L);
			EXPECT_FALSE(g_goGroup.IsObject(objs[1])) << "removed by the next step";
			EXPECT_TRUE(g_goGroup.IsObject(objs[0]));
		}
	}
	// The first case's contact by hand: n from o2 to o1, the point on o1's near side as the
	// contact, the centres pushed apart to touching (half each: equal masses) before the call.
	g_goGroup.ClearAll();
	CGameObject *a = Sphere(1, 1, 0, 1), *b = Sphere(2, 1, 0.9f, 0);
	Checks({{1, "hit"}});
	lua->Run("calls = {} ret = 0");
	g_goGroup.FrameMove(0.01f, true, false, L);
	EXPECT_EQ(lua->RunFirst("local t = last return string.format('%g %g %g|%g %g %g|%g %g %g|%g %g %g', "
	                        "t.cp_x, t.cp_y, t.cp_z, t.cn_x, t.cn_y, t.cn_z, t.o1_x, t.o1_y, t.o1_z, t.o2_x, "
	                        "t.o2_y, t.o2_z)"),
	          "0.5 0 0|-1 0 0|-0.05 0 0|0.95 0 0");
	// Both free and equal: the closing speed comes back times the restitution 1.001, shared out.
	// The step's own damping first took 1 - 0.01 * 0.1 / 25 of o1's speed. After the swap the
	// changed states are the ones the next step reads.
	const float v1 = 1 - 0.01f * 0.1f / 25, j = 2.001f * v1 / 2;
	EXPECT_NEAR(a->read->vel.x, v1 - j, 1e-5);
	EXPECT_NEAR(b->read->vel.x, j, 1e-5);
	EXPECT_EQ(a->read->angMom, D3DXVECTOR3(0, 0, 0));

	// An empty check list, a missing function and a result that is not a number.
	g_goGroup.ClearAll();
	Sphere(1, 1, 0, 1);
	Sphere(2, 1, 0.9f, 0);
	for (const auto &c : std::vector<std::pair<uint32_t, std::string>>{{0, ""}, {1, "nothing"}, {1, "bad"}}) {
		if (c.first)
			Checks({{1, c.second.c_str()}});
		else
			g_goGroup.SetChecks({});
		lua->Run("function bad() return 'x' end calls = {}");
		LogSink log;
		for (CGameObject *o : g_goGroup.Active()) {
			o->read->vel.x = o->tableNum == 1 ? 1.0f : 0.0f;
			o->bounds.centre.x = o->tableNum == 1 ? 0.0f : 0.9f; // back from the last push
		}
		g_goGroup.FrameMove(0.01f, true, false, L);
		EXPECT_EQ(g_goGroup.ActiveCount(), 2);
		if (c.second == "nothing") {
			EXPECT_TRUE(log.Has("ssfunction nothing not defined in configuration file")) << log.Text();
		}
		if (c.second == "bad") {
			EXPECT_TRUE(log.Has("function bad must return a number")) << log.Text();
		}
	}
}

TEST_F(GoGroup, RigidBodyStepPairImpulseAndTimers)
{
	CGameObject *o = Make([](CGameObject *) {});
	o->read->vel = D3DXVECTOR3(1, 0, 0);
	o->read->angMom = D3DXVECTOR3(0, 0, 2);
	o->read->angVel = D3DXVECTOR3(0, 0, 1);
	o->PhysicsStep(0.1f);
	const GO_physic_state_s &N = *o->write;
	EXPECT_NEAR(N.vel.x, 1 - 0.1f * 0.1f / 25, 1e-6);    // damping -0.1, mass 25
	EXPECT_NEAR(N.pos.x, 0.1f, 1e-6);                     // from the old velocity
	EXPECT_NEAR(N.angMom.z, 2 - 0.1f * 0.8f * 2, 1e-6);   // angular damping -0.8
	EXPECT_NEAR(N.angVel.z, N.angMom.z, 1e-6);            // identity inertia
	const float c = 1 / std::sqrt(1.01f), s = 0.1f * c;   // (1, -0.1) normalised: x column
	EXPECT_NEAR(N.orientation._11, c, 1e-6);
	EXPECT_NEAR(N.orientation._21, -s, 1e-6);
	D3DXMATRIX t, prod;
	D3DXMatrixTranspose(&t, &N.orientation);
	D3DXMatrixMultiply(&prod, &N.orientation, &t);
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			EXPECT_NEAR(prod.m[i][j], i == j ? 1 : 0, 1e-5) << i << j;

	// An off-centre hit: o1 at the origin, its contact point one unit up, pushed along -x; neither has
	// the physics flag, so o2 does not give way (o1's terms only).
	CGameObject *a = Make([](CGameObject *) {}), *b = Make([](CGameObject *) {});
	a->write->vel = D3DXVECTOR3(-1, 0, 0);
	b->write->pos = D3DXVECTOR3(-2, 0, 0);
	const D3DXVECTOR3 n(1, 0, 0), p1(0, 1, 0), p2(-1, 1, 0);
	ASSERT_TRUE(GO_PairImpulse(a, b, p1, p2, n));
	// r = (0, 1, 0): r x n = (0, 0, -1), I r x n = same, (0, 0, -1) x r = (1, 0, 0): k = 1/25 + 1.
	const float j = 2.001f / (1 / 25.0f + 1);
	EXPECT_NEAR(a->write->vel.x, -1 + j / 25, 1e-5);
	EXPECT_NEAR(a->write->angMom.z, -j, 1e-5);  // r x J
	EXPECT_NEAR(a->write->angVel.z, -j, 1e-5);
	EXPECT_NEAR(b->write->vel.x, -j / 25, 1e-5);
	EXPECT_NEAR(b->write->angMom.z, j, 1e-5);   // r' = (1, 1, 0): r' x -J
	a->write->vel = D3DXVECTOR3(1, 0, 0);
	a->write->angVel = D3DXVECTOR3(0, 0, 0);
	EXPECT_FALSE(GO_PairImpulse(a, b, p1, p2, n)) << "separating";

	struct Step
	{
		float dt;
		int result;
	};
	const struct
	{
		float time, tick;
		int count;
		std::vector<Step> steps;
		int countAfter;
	} timers[] = {
	    {0.05f, 0, 0, {{0.03f, 0}, {0.03f, 1}, {0.03f, 1}, {5, 1}}, 0},                 // once, then every time
	    {0, 0.1f, 5, {{0.05f, 0}, {0.06f, 2}, {1.0f, 2}, {0.01f, 2}}, 2},             // one tick per advance
	    {0.3f, 0.1f, 0, {{0.25f, 2}, {0.01f, 0}, {0.1f, 1}}, 0},                       // duration
	};
	for (const auto &tc : timers) {
		GO_action_timer_s t = {};
		t.Setup(tc.time, tc.tick, tc.count);
		for (const Step &st : tc.steps)
			EXPECT_EQ(t.Advance(st.dt), st.result) << tc.time << " " << tc.tick << " " << st.dt;
		if (t.mode == 2) {
			EXPECT_EQ(t.count, tc.countAfter);
		}
	}
	GO_action_timer_s d = {};
	d.Setup(0.3f, 0.1f, 0);
	d.Advance(0.25f);
	EXPECT_NEAR(d.remaining, 0.05f, 1e-6); // fmod(-0.15, 0.1) + 0.1
}

TEST_F(GoGroup, WorldMatricesFromMotionsParentsAndDirections)
{
	// A constant position motion adds to the base translation; a parent carries the child.
	CGameObject *p = Make([](CGameObject *) {});
	D3DXMatrixRotationZ(&p->base, (float)M_PI / 2);
	p->base._41 = 10;
	CGameObject *c = Make([&](CGameObject *s) {
		s->parent = p;
		s->motion.pos.from = D3DXVECTOR3(0, 0, 1);
	});
	c->base._41 = 1;
	p->FrameMove(0.01f, L);
	c->FrameMove(0.01f, L);
	EXPECT_NEAR(c->world._41, 10, 1e-5);
	EXPECT_NEAR(c->world._42, 1, 1e-5);
	EXPECT_NEAR(c->world._43, 1, 1e-5);

	// Physics: the write state's position is added to the base translation.
	CGameObject *ph = Make([](CGameObject *s) { s->flags = GO_FLAG_PHYSICS; });
	ph->base._42 = 2;
	ph->write->pos = D3DXVECTOR3(1, 0, 0);
	ph->UpdateWorldMatrix();
	EXPECT_EQ(D3DXVECTOR3(ph->world._41, ph->world._42, ph->world._43), D3DXVECTOR3(1, 2, 0));

	// Direction mode 1 faces the way the object moved: z row = +x.
	CGameObject *d = Make([](CGameObject *s) { s->dirMode = 1; });
	d->read->pos = D3DXVECTOR3(0, 0, 0);
	d->write->pos = D3DXVECTOR3(1, 0, 0);
	d->UpdateWorldMatrix();
	EXPECT_NEAR(d->world._31, 1, 1e-6);
	EXPECT_NEAR(d->world._13, -1, 1e-6);
	EXPECT_NEAR(d->world._22, 1, 1e-6);
	EXPECT_EQ(d->dirTarget, D3DXVECTOR3(1, 0, 0));

	// Without physics the write velocity is the displacement of one step.
	CGameObject *m = Make([](CGameObject *) {});
	m->FrameMove(0.5f, L);
	m->base._41 = 0.5f;
	m->base._43 = -1;
	m->FrameMove(0.5f, L);
	EXPECT_EQ(m->write->vel, D3DXVECTOR3(0.5f, 0, -1));
}

TEST_F(GoGroup, ColourMotionTakesTheMeshMaterialAtItsFirstDraw)
{
	GO_colour_motion_s c = {};
	c.colour.StartLinear(1.0f, D3DXCOLOR(0, 0, 0, 0.5f), D3DXCOLOR(0, 1, 0, 0), nullptr);
	c.set = 1;
	c.b = 1;
	c.a = 1; // with 'b': red, green and blue from the material, alpha as given
	D3DMATERIAL9 mesh = {};
	mesh.Diffuse = {1, 0, 0, 1};
	mesh.Power = 7;
	c.Advance(0.5f);
	EXPECT_EQ(c.colour.t, 0) << "waits for the first draw";
	const D3DMATERIAL9 *m = GO_ColourMotionMaterial(&c, &mesh);
	ASSERT_EQ(m, &c.material);
	EXPECT_EQ(m->Power, 7);
	EXPECT_EQ(D3DXCOLOR(m->Diffuse.r, m->Diffuse.g, m->Diffuse.b, m->Diffuse.a), D3DXCOLOR(1, 0, 0, 0.5f));
	c.Advance(0.5f);
	EXPECT_EQ(D3DXCOLOR(m->Diffuse.r, m->Diffuse.g, m->Diffuse.b, m->Diffuse.a), D3DXCOLOR(1, 0.5f, 0, 0.5f));
	c.Advance(0.5f);
	EXPECT_FALSE(c.set || c.running) << "ended without 'n'";
	EXPECT_EQ(GO_ColourMotionMaterial(&c, &mesh), &c.material) << "'b' keeps the record in use";
	c.b = 0;
	EXPECT_EQ(GO_ColourMotionMaterial(&c, &mesh), &mesh);
	EXPECT_EQ(GO_ColourMotionMaterial(nullptr, &mesh), &mesh);
}

class GoSceneMesh : public SceneDeviceTest
{
};

TEST_F(GoSceneMesh, SphereAgainstAOnePlaneMesh)
{
	// A floor at y = 0 facing up, written by the scene writer.
	std::unique_ptr<CScene> scene = FloorScene(5);
	ASSERT_TRUE(scene);
	ASSERT_EQ(scene->meshes.Count(), 1);
	ASSERT_EQ(scene->meshes[0]->collPlanes.count, 2);
	CScene *handle = scene.get();

	g_goGroup.ClearAll();
	CGameObject *st = g_goGroup.NewObject();
	st->kind = GO_KIND_SCENE_MESH;
	st->sceneHandle = &handle;
	st->meshIndex = 0;
	st->boundKind = 3;
	CGameObject *mesh = g_goGroup.AddObject(false, st, nullptr, nullptr);
	g_goGroup.FreeObject(st);
	ASSERT_TRUE(mesh);
	EXPECT_NEAR(mesh->bounds.radius, scene->meshes[0]->bounds.radius, 1e-5) << "bounds from the mesh";
	st = g_goGroup.NewObject();
	st->boundKind = 1;
	CGameObject *ball = g_goGroup.AddObject(false, st, nullptr, nullptr);
	g_goGroup.FreeObject(st);
	ball->bounds.centre = D3DXVECTOR3(0, 0.4f, 0);
	ball->bounds.radius = 0.5f;
	ball->write->pos = ball->bounds.centre;
	ball->write->vel = ball->read->vel = D3DXVECTOR3(0, -1, 0);

	D3DXVECTOR3 cp, cn;
	ASSERT_TRUE(GO_CollideTest(mesh, ball, &cp, &cn)) << "the sphere goes first whichever is o1";
	EXPECT_NEAR(cp.y, 0, 1e-5);
	EXPECT_NEAR(cn.y, 1, 1e-5);
	// k = 1/m for a hit straight below: v = -1 + 2.001; pushed out to one radius above the point.
	EXPECT_NEAR(ball->write->vel.y, 1.001f, 1e-4);
	EXPECT_NEAR(ball->write->pos.y, 0.5f, 1e-5);
	EXPECT_NEAR(ball->bounds.centre.y, 0.5f, 1e-5);
	// Now moving away and above the reach of the probe: no contact.
	ball->bounds.centre.y = 2;
	EXPECT_FALSE(GO_CollideTest(ball, mesh, &cp, &cn));
	// Picking: a ray straight down hits the floor object; beside it, it misses; the ball has no
	// mesh and is not tested.
	bool tested = false;
	const D3DXVECTOR3 down(0, -1, 0), above(1, 5, 1), beside(9, 5, 1);
	EXPECT_TRUE(RQP_ObjectPicked(mesh, &above, &down, &tested));
	EXPECT_TRUE(tested);
	EXPECT_FALSE(RQP_ObjectPicked(mesh, &beside, &down, &tested));
	EXPECT_FALSE(RQP_ObjectPicked(ball, &above, &down, &tested));
	EXPECT_FALSE(tested);
	// A mesh index outside the scene: no contact and no render item.
	mesh->meshIndex = 3;
	ball->bounds.centre.y = 0.4f;
	EXPECT_FALSE(GO_CollideTest(ball, mesh, &cp, &cn));
	g_goGroup.ClearAll();
}

TEST_F(GoGroup, RemovalPathsChildrenIdsAndBoxes)
{
	lua->Run("function one() return 1 end function zero() return 0 end");
	// Each way FrameMove asks for removal.
	CGameObject *inactive = Make([](CGameObject *) {});
	inactive->active = 0;
	CGameObject *byFunc = Make([](CGameObject *s) { s->frameFunc = "one"; });
	CGameObject *motion = Make([](CGameObject *s) {
		s->removeOnMotionsEnd = 1;
		s->motion.pos.StartLinear(0.02f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), nullptr);
	});
	Make([](CGameObject *s) { s->removeOnTimer = 1; })->TimerSetup(0.005f, 0, 0);
	static G_CCollGeom box;
	SetBox(&box, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
	CGameObject *bound = Make([](CGameObject *s) {
		s->worldBound = &box;
		s->worldBoundMode = 2; // +x
		s->worldBoundFunc = "one";
	});
	bound->bounds.centre = D3DXVECTOR3(0.8f, 0, 0);
	bound->bounds.radius = 0.5f;
	CGameObject *stays = Make([](CGameObject *s) { s->frameFunc = "zero"; });
	g_goGroup.FrameStep(0, 0.01f, L);
	EXPECT_EQ(g_goGroup.Active(), std::vector<CGameObject *>({motion, stays})) << "the motion runs 0.02 s";
	g_goGroup.FrameStep(0, 0.01f, L);
	EXPECT_EQ(g_goGroup.Active(), std::vector<CGameObject *>({stays}));
	EXPECT_FALSE(g_goGroup.IsObject(inactive));
	EXPECT_FALSE(g_goGroup.IsObject(byFunc));
	// A removed object is reused (first freed, first out; the staged object takes the first)
	// and is an object again once made, without its old bounds.
	g_goGroup.ClearAll();
	CGameObject *old = Make([](CGameObject *s) { s->id = 9; });
	old->bounds.radius = 3;
	g_goGroup.RemoveObjId(9);
	EXPECT_FALSE(g_goGroup.IsObject(old));
	CGameObject *again = Make([](CGameObject *) {});
	EXPECT_EQ(again, old);
	EXPECT_TRUE(g_goGroup.IsObject(again));
	EXPECT_EQ(again->bounds.radius, 0) << "Reset clears the bounds";

	// Children go with their parent; a running particle child is detached and ends itself.
	g_goGroup.ClearAll();
	g_particlePool.Init(2, 8);
	static G_particle_desc_s desc;
	desc.emiter_time.start.base = 5;
	desc.emiter_time.Finish();
	desc.emiter_particles.start.base = 10;
	desc.emiter_particles.Finish();
	LUA_Handles().Add(&desc, LUA_HANDLE_PARTICLE); // as _UD.ParticleCreateTab records its descriptions
	CGameObject *spark = Make([&](CGameObject *s) {
		s->kind = GO_KIND_PARTICLE;
		s->particleDesc = &desc;
	});
	ASSERT_TRUE(spark);
	CGameObject *parent = Make([](CGameObject *s) { s->frameFunc = "one"; });
	CGameObject *child = Make([&](CGameObject *s) { s->parent = parent; });
	CGameObject *grandchild = Make([&](CGameObject *s) { s->parent = child; });
	spark->parent = parent;
	ASSERT_GE(spark->emitter, 0);
	G_CParticleEmitter *em = g_particlePool.Get(spark->emitter);
	g_goGroup.FrameMove(0.01f, false, false, L);
	EXPECT_EQ(g_goGroup.Active(), std::vector<CGameObject *>({spark}));
	EXPECT_EQ(spark->parent, nullptr);
	EXPECT_GT(em->time, em->lifetime);
	(void)grandchild;
	// The ended emitter is freed once: the object holds -1 and Release leaves the slot alone.
	g_goGroup.FrameMove(0.01f, false, false, L);
	EXPECT_FALSE(g_goGroup.IsObject(spark));
	EXPECT_EQ(spark->emitter, -1);
	EXPECT_FALSE(em->InUse());
	// A material destroyed while a particle object holds it: a clone neither writes the particle
	// texture into it nor queues it (the handle set no longer knows it).
	{
		CGameObject *held = Make([&](CGameObject *s) {
			s->kind = GO_KIND_PARTICLE;
			s->particleDesc = &desc;
		});
		ASSERT_TRUE(held);
		CMeshMaterial *gone = new CMeshMaterial;
		LUA_Handles().Add(gone, LUA_HANDLE_MATERIAL);
		held->materialEx = gone;
		delete gone; // drops its handle
		CGameObject *copy = g_goGroup.AddObject(true, held, nullptr, nullptr);
		ASSERT_TRUE(copy);
		EXPECT_EQ(copy->materialEx, nullptr);
	}

	// A parent cycle made by a script ends.
	g_goGroup.ClearAll();
	CGameObject *x = Make([](CGameObject *s) { s->frameFunc = "one"; });
	CGameObject *y = Make([&](CGameObject *s) { s->parent = x; });
	x->parent = y;
	const int freed = g_goGroup.FreeCount();
	g_goGroup.FrameMove(0.01f, false, false, L);
	EXPECT_EQ(g_goGroup.ActiveCount(), 0);
	EXPECT_EQ(g_goGroup.FreeCount(), freed + 2) << "each object freed once";

	// RemoveObjId: exact ids; the children stay without their parent.
	g_goGroup.ClearAll();
	CGameObject *a = Make([](CGameObject *s) { s->id = 0x10001; });
	Make([](CGameObject *s) { s->id = 0x10001; });
	CGameObject *kid = Make([&](CGameObject *s) {
		s->id = 0x10002;
		s->parent = a;
	});
	EXPECT_EQ(g_goGroup.RemoveObjId(0x10003), 0);
	EXPECT_EQ(g_goGroup.RemoveObjId(0x10001), 2);
	EXPECT_EQ(g_goGroup.Active(), std::vector<CGameObject *>({kid}));
	EXPECT_EQ(kid->parent, nullptr);

	// CalcObjectsBBox: by the high 16 bits, the radius untouched, no match keeps the box.
	SetBox(&kid->bounds, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
	CGameObject *far = Make([](CGameObject *s) { s->id = 0x1FFFF; });
	SetBox(&far->bounds, D3DXVECTOR3(-2, 0, 0), D3DXVECTOR3(-1, 4, 0.5f));
	SetBox(&Make([](CGameObject *s) { s->id = 0x20001; })->bounds, D3DXVECTOR3(9, 9, 9), D3DXVECTOR3(10, 10, 10));
	G_CCollGeom block;
	block.radius = 7;
	g_goGroup.CalcObjectsBBox(0x10000, (float *)&block);
	EXPECT_EQ(block.bmin, D3DXVECTOR3(-2, 0, 0));
	EXPECT_EQ(block.bmax, D3DXVECTOR3(1, 4, 1));
	EXPECT_EQ(block.extent, D3DXVECTOR3(3, 4, 1));
	EXPECT_EQ(block.centre, D3DXVECTOR3(-0.5f, 2, 0.5f));
	EXPECT_EQ(block.radius, 7);
	g_goGroup.CalcObjectsBBox(0x50000, (float *)&block);
	EXPECT_EQ(block.bmin, D3DXVECTOR3(-2, 0, 0));
	g_goGroup.CalcObjectsBBox(0, (float *)&block);
	EXPECT_EQ(block.bmax, D3DXVECTOR3(10, 10, 10));
}

TEST_F(GoGroup, ScriptsMayRemoveDestroyAndReplaceChecksMidWalk)
{
	// A per-frame function removes by id and makes an object with the same id: the removed ones
	// go when the step ends, the new one stays; nothing is touched twice.
	lua->Run("function rm(o, n) if n == 1 then _GoL.RemoveObjId(5) "
	         "made = _GO.Create({o = {i = 5}}) end return 0 end");
	Make([](CGameObject *s) {
		s->tableNum = 1;
		s->frameFunc = "rm";
	});
	CGameObject *b = Make([](CGameObject *s) { s->id = 5; });
	CGameObject *c = Make([&](CGameObject *s) {
		s->id = 5;
		s->parent = b;
	});
	CGameObject *d = Make([&](CGameObject *s) { s->parent = c; });
	g_goGroup.FrameMove(0.01f, false, false, L);
	const auto after = g_goGroup.Active();
	ASSERT_EQ(after.size(), 3u);
	EXPECT_EQ(after[1], d);
	EXPECT_EQ(d->parent, nullptr) << "its parent went";
	EXPECT_EQ(after[2]->id, 5u) << "made after the call: untouched";
	EXPECT_EQ(lua->RunFirst("return made ~= nil"), "true");

	// Destroy from a collision function, and a new check list from there applies next pass.
	g_goGroup.ClearAll();
	lua->Run("function boom(a, b) calls[#calls + 1] = a .. '-' .. b _GoL.Destroy() "
	         "_GoL.SetCollideCheckFunc({{kind = 1, funct = 'hit'}}) return 0 end calls = {}");
	Sphere(1, 1, 0, 1);
	Sphere(2, 1, 0.9f, 0);
	Checks({{1, "boom"}});
	g_goGroup.FrameMove(0.01f, true, false, L);
	EXPECT_EQ(lua->RunFirst("return Calls()"), "1-2");
	EXPECT_EQ(g_goGroup.ActiveCount(), 0);
	ASSERT_EQ(g_goGroup.Checks().size(), 1u);
	EXPECT_STREQ(g_goGroup.Checks()[0].funct, "hit");

	// A nested frame move is refused.
	lua->Run("function nest() _GoL.FrameMove(1) seq[#seq + 1] = 'N' return 0 end seq = {}");
	Make([](CGameObject *s) { s->frameFunc = "nest"; });
	LogSink log;
	g_goGroup.FrameStep(0, 0.02f, L);
	EXPECT_EQ(lua->RunFirst("return Seq()"), "N");
	EXPECT_TRUE(log.Has("refused")) << log.Text();
}

} // namespace
