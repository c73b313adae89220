// go_collide.cpp: one object frame of 2,000 physics spheres (radius 0.5, collide key 1, one kind-1
// check whose script function counts contacts and returns 0, a per-frame script function keeping
// each bounding centre on its position) at seeded places in a 100 x 100 square of z = 0, speeds up
// to 2 units/s, frame time 1/30 s: _GoL.FrameMove(1). Anchors over the same bodies and the same
// four steps (0.01, 0.01, 0.01, 1/300 s): Box2D's zero-gravity world (Step(h, 8, 3), contacts
// counted in PreSolve) and the collision pass as a plain loop over a flat array.
#include "app/app_main.h"
#include "lua/LUA_state.h"
#include "objects/go_group.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

const int kBodies = 2000;
const float kFrame = 1.0f / 30;
const float kSteps[4] = {0.01f, 0.01f, 0.01f, kFrame - 0.03f};

struct Body
{
	float x, y, vx, vy;
};

std::vector<Body> Bodies()
{
	std::mt19937 rng(1234);
	std::uniform_real_distribution<float> pos(0, 100), ang(0, 6.2831853f), speed(0, 2);
	std::vector<Body> v(kBodies);
	for (Body &b : v) {
		const float a = ang(rng), s = speed(rng);
		b = {pos(rng), pos(rng), std::cos(a) * s, std::sin(a) * s};
	}
	return v;
}

void Ours(benchmark::State &state)
{
	g_goGroup.ClearAll();
	g_goGroup.pump = nullptr; // no window: the objects alone
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	LUA_OpenEngineLibrary(L, "GO");
	LUA_OpenEngineLibrary(L, "GoL");
	luaL_dostring(L, "contacts = 0\n"
	                 "function count(a, b) contacts = contacts + 1 return 0 end\n"
	                 "function keep(o) _GO.SetPos(o, _GO.GetPosPhi(o)) return 0 end\n"
	                 "_GoL.SetCollideCheckFunc({{kind = 1, funct = 'count'}})\n"
	                 "function Add(x, y, vx, vy)\n"
	                 "  local o = _GO.Create({o = {co = 'bsphere', mov = 'ph'}, "
	                 "g = {collide = 1, collide_with = 1, o = 1, f = 'keep'}})\n"
	                 "  _GO.SetPosAll(o, x, y, 0) _GO.SetVelPhiAll(o, vx, vy, 0) _GO.Set(o, 0, 0.5)\n"
	                 "end");
	for (const Body &b : Bodies()) {
		lua_getglobal(L, "Add");
		lua_pushnumber(L, b.x);
		lua_pushnumber(L, b.y);
		lua_pushnumber(L, b.vx);
		lua_pushnumber(L, b.vy);
		lua_pcall(L, 4, 0, 0);
	}
	g_frame.fFrameTime = kFrame;
	int frames = 0;
	for (auto _ : state) {
		luaL_dostring(L, "_GoL.FrameMove(1)");
		frames++;
	}
	lua_getglobal(L, "contacts");
	state.counters["contacts_per_frame"] = lua_tonumber(L, -1) / frames;
	lua_close(L);
	g_goGroup.ClearAll();
}

class Counter : public b2ContactListener
{
  public:
	void PreSolve(b2Contact *, const b2Manifold *) override { contacts++; }
	long contacts = 0;
};

void Box2D(benchmark::State &state)
{
	b2World world(b2Vec2(0, 0));
	Counter counter;
	world.SetContactListener(&counter);
	b2CircleShape circle;
	circle.m_radius = 0.5f;
	for (const Body &b : Bodies()) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		def.position.Set(b.x, b.y);
		def.linearVelocity.Set(b.vx, b.vy);
		b2Body *body = world.CreateBody(&def);
		b2FixtureDef fd;
		fd.shape = &circle;
		fd.density = 25.0f / (3.14159265f * 0.25f);
		fd.restitution = 1.0f;
		body->CreateFixture(&fd);
	}
	int frames = 0;
	for (auto _ : state) {
		for (float h : kSteps)
			world.Step(h, 8, 3);
		frames++;
	}
	state.counters["contacts_per_frame"] = (double)counter.contacts / frames;
}

// The pass as a plain loop: ordered pairs, both mask tests and the distance test.
void FlatLoop(benchmark::State &state)
{
	struct Flat
	{
		float x, y, z, vx, vy, vz, r;
		uint32_t cat, with;
	};
	std::vector<Flat> v;
	for (const Body &b : Bodies())
		v.push_back({b.x, b.y, 0, b.vx, b.vy, 0, 0.5f, 1, 1});
	long contacts = 0;
	int frames = 0;
	for (auto _ : state) {
		for (float h : kSteps) {
			for (Flat &f : v) {
				f.x += f.vx * h;
				f.y += f.vy * h;
			}
			const size_t n = v.size();
			for (size_t i = 0; i < n; i++)
				for (size_t j = 0; j < n; j++) {
					const Flat &a = v[i], &b = v[j];
					if (i == j || !(a.cat & b.with) || !(a.with & b.cat))
						continue;
					const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, rr = a.r + b.r;
					if (rr >= std::sqrt(dx * dx + dy * dy + dz * dz))
						contacts++;
				}
		}
		benchmark::DoNotOptimize(contacts);
		frames++;
	}
	state.counters["contacts_per_frame"] = (double)contacts / frames;
}

} // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Box2D)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
