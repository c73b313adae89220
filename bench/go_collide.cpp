// go_collide.cpp: one fixed step of N physics spheres (radius 0.5, collide key 1, one kind-1 check
// whose script function counts contacts and returns 0) in a square box at 0.2 bodies per square
// unit, speeds up to 5 units/s, through _GoL.FrameMove(1) with a frame time of 0.01 s; a world
// bound's script function turns a body back at the walls. Ours: the sample game's balls, scene
// meshes whose bounding sphere follows the body (the scene written by the test scene writer,
// built on a headless device). OursScripted: spheres without a mesh whose per-frame script
// function keeps the bounding centre on the body (a script call per body and step).
// The anchor: Box2D's zero-gravity world with the same circles, speeds and box (four static
// edges), elastic, never sleeping, one Step(0.01, 8, 3) on one thread; contacts counted when they
// begin (meetings) and in PreSolve (touching pairs solved). Each runs 200 steps before timing.
#include "../tests/common/scene_writer.cpp"

#include "app/app_main.h"
#include "gfx/g_bmf.h"
#include "gfx/g_scene.h"
#include "lua/LUA_state.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"
#include "platform/dxut/DXUT.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace fire_test;

const float kStep = 0.01f;
const int kWarmSteps = 200;
const float kDensity = 0.2f; // bodies per square unit

struct Body
{
	float x, y, vx, vy;
};

float Side(int n)
{
	return std::sqrt(n / kDensity);
}

// One body per cell of a square grid, jittered inside its cell: no two start overlapping.
std::vector<Body> Bodies(int n)
{
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> unit(0, 1), ang(0, 6.2831853f), speed(0, 5);
	const int per = (int)std::ceil(std::sqrt((float)n));
	const float cell = Side(n) / per;
	std::vector<Body> v(n);
	for (int i = 0; i < n; i++) {
		const float a = ang(rng), s = speed(rng);
		const float x = (i % per + 0.5f) * cell + (unit(rng) - 0.5f) * (cell - 1);
		const float y = (i / per + 0.5f) * cell + (unit(rng) - 0.5f) * (cell - 1);
		v[i] = {x, y, std::cos(a) * s, std::sin(a) * s};
	}
	return v;
}

// The ball mesh: a small quad whose bounding sphere is set to radius 0.5; null without a device.
CScene *BallScene()
{
	static std::unique_ptr<CScene> scene;
	static bool tried = false;
	if (tried)
		return scene.get();
	tried = true;
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	if (FAILED(DXUTInit(true, true, nullptr, false)) || FAILED(DXUTCreateWindow(u"objects bench")) ||
	    FAILED(DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64)))
		return nullptr;
	SceneWriter w;
	SceneObject ball;
	ball.name = "Ball";
	ball.render = w.Geometry({{-0.35f, -0.35f, 0, 0, 0, -1, 0, 0},
	                          {-0.35f, 0.35f, 0, 0, 0, -1, 0, 1},
	                          {0.35f, -0.35f, 0, 0, 0, -1, 1, 0},
	                          {0.35f, 0.35f, 0, 0, 0, -1, 1, 1}},
	                         {0, 1, 2, 2, 1, 3});
	w.Object(ball);
	const std::string bytes = w.Finish();
	CBmfScene data;
	if (!BmfSceneLoadMemory(&data, bytes.data(), (uint32_t)bytes.size(), "ball.bmf"))
		return nullptr;
	scene.reset(new CScene);
	if (!scene->Build(data, 0x1D, 2) || scene->meshes.Count() != 1) {
		scene.reset();
		return nullptr;
	}
	scene->meshes[0]->bounds.centre = D3DXVECTOR3(0, 0, 0);
	scene->meshes[0]->bounds.radius = 0.5f;
	return scene.get();
}

void Run(benchmark::State &state, bool scripted)
{
	const int n = (int)state.range(0);
	static CScene *handle = nullptr;
	handle = scripted ? nullptr : BallScene();
	if (!scripted && !handle) {
		state.SkipWithError("no device for the ball scene");
		return;
	}
	g_goGroup.ClearAll();
	g_goGroup.pump = nullptr; // no window: the objects alone
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	LUA_OpenEngineLibrary(L, "GO");
	LUA_OpenEngineLibrary(L, "GoL");
	luaL_dostring(L, "contacts = 0\n"
	                 "function count(a, b) contacts = contacts + 1 return 0 end\n"
	                 "function keep(o) _GO.SetPos(o, _GO.GetPosPhi(o)) return 0 end\n"
	                 "function wall(o, n, side)\n"
	                 "  local x, y, z = _GO.GetVelPhi(o)\n"
	                 "  if side == 1 then x = math.abs(x) elseif side == 2 then x = -math.abs(x)\n"
	                 "  elseif side == 4 then y = math.abs(y) elseif side == 8 then y = -math.abs(y) end\n"
	                 "  _GO.SetVelPhi(o, x, y, z) return 0\n"
	                 "end\n"
	                 "_GoL.SetCollideCheckFunc({{kind = 1, funct = 'count'}})");
	G_CCollGeom box;
	const D3DXVECTOR3 lo(0, 0, -1), hi(Side(n), Side(n), 1);
	box.SetBox(&lo, &hi);
	uint32_t number = 1;
	for (const Body &b : Bodies(n)) {
		// The fields _GO.Create gives the sample game's balls.
		CGameObject *st = g_goGroup.NewObject();
		st->tableNum = number++;
		st->boundKind = 1;
		st->flags = GO_FLAG_PHYSICS;
		st->collideKey = st->collideWith = st->categoryMask = 1;
		st->worldBound = &box;
		st->worldBoundMode = 15;
		st->worldBoundFunc = "wall";
		if (scripted)
			st->frameFunc = "keep";
		else {
			st->kind = GO_KIND_SCENE_MESH;
			st->sceneHandle = &handle;
			st->meshIndex = 0;
		}
		CGameObject *o = g_goGroup.AddObject(false, st, nullptr, nullptr);
		g_goGroup.FreeObject(st);
		o->bounds.radius = 0.5f;
		o->bounds.centre = D3DXVECTOR3(b.x, b.y, 0);
		for (GO_physic_state_s *s : {&o->stateA, &o->stateB}) {
			s->pos = D3DXVECTOR3(b.x, b.y, 0);
			s->vel = D3DXVECTOR3(b.vx, b.vy, 0);
		}
	}
	g_frame.fFrameTime = kStep; // one fixed step per frame
	lua_getglobal(L, "_GoL");
	lua_getfield(L, -1, "FrameMove");
	const int frameMove = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_pop(L, 1);
	auto step = [&] {
		lua_rawgeti(L, LUA_REGISTRYINDEX, frameMove);
		lua_pushnumber(L, 1);
		lua_pcall(L, 1, 0, 0);
	};
	for (int i = 0; i < kWarmSteps; i++)
		step();
	luaL_dostring(L, "contacts = 0");
	long steps = 0;
	for (auto _ : state) {
		step();
		steps++;
	}
	lua_getglobal(L, "contacts");
	state.counters["contacts_per_step"] = lua_tonumber(L, -1) / (double)steps;
	lua_close(L);
	g_goGroup.ClearAll();
	g_goGroup.SetChecks({});
}

void Ours(benchmark::State &state)
{
	Run(state, false);
}

void OursScripted(benchmark::State &state)
{
	Run(state, true);
}

// Contacts between two circles (walls are not counted, as the objects' walls call no check).
class Counter : public b2ContactListener
{
  public:
	static bool Balls(b2Contact *c)
	{
		return c->GetFixtureA()->GetType() == b2Shape::e_circle && c->GetFixtureB()->GetType() == b2Shape::e_circle;
	}
	void BeginContact(b2Contact *c) override { begun += Balls(c); }
	void PreSolve(b2Contact *c, const b2Manifold *) override { solved += Balls(c); }
	long begun = 0, solved = 0;
};

void Box2D(benchmark::State &state)
{
	const int n = (int)state.range(0);
	const float side = Side(n);
	b2World world(b2Vec2(0, 0));
	world.SetAllowSleeping(false);
	Counter counter;
	world.SetContactListener(&counter);
	b2BodyDef wallDef;
	b2Body *walls = world.CreateBody(&wallDef);
	const b2Vec2 corners[4] = {b2Vec2(0, 0), b2Vec2(side, 0), b2Vec2(side, side), b2Vec2(0, side)};
	for (int i = 0; i < 4; i++) {
		// Two-sided edges: a chain loop collides from one side only since Box2D 2.4.
		b2EdgeShape edge;
		edge.SetTwoSided(corners[i], corners[(i + 1) % 4]);
		walls->CreateFixture(&edge, 0);
	}
	b2CircleShape circle;
	circle.m_radius = 0.5f;
	for (const Body &b : Bodies(n)) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position.Set(b.x, b.y);
		def.linearVelocity.Set(b.vx, b.vy);
		b2Body *body = world.CreateBody(&def);
		b2FixtureDef fd;
		fd.shape = &circle;
		fd.density = 25.0f / (3.14159265f * 0.25f); // the objects' mass of 25
		fd.restitution = 1.0f;
		fd.restitutionThreshold = 0.01f; // elastic at every speed, as the objects
		fd.friction = 0;
		body->CreateFixture(&fd);
	}
	for (int i = 0; i < kWarmSteps; i++)
		world.Step(kStep, 8, 3);
	counter.begun = counter.solved = 0;
	long steps = 0;
	for (auto _ : state) {
		world.Step(kStep, 8, 3);
		steps++;
	}
	state.counters["contacts_per_step"] = (double)counter.begun / (double)steps;
	state.counters["touching_per_step"] = (double)counter.solved / (double)steps;
}

} // namespace

BENCHMARK(Ours)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursScripted)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Box2D)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
