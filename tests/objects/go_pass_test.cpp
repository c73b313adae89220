// go_pass_test.cpp: the collision pass against the plain loop it stands for, on seeded worlds of
// mixed objects whose script functions remove, deactivate, move, grow and create objects; rigid
// bodies that meet: head-on, glancing, touching, heavy and light, against one that does not give
// way; and the group's set of active objects against a plain set.
#include "../gfx/g_scene_fixture.h"
#include "go_floor.h"
#include "common/luatest.h"
#include "gfx/g_scene.h"
#include "objects/go_group.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>

using namespace fire_test;

namespace {

// The pass as the plain loop over the buckets: every o1 of bucket A that is active against every
// active o2 of bucket B whose masks meet, the pair test, the call, o2 out on a non-zero result.
void PlainPass(GO_CObjectGroup *g, lua_State *L)
{
	for (const lvl_coll_check_s &c : g->Checks()) {
		if (c.kind == 0)
			continue;
		const int a = __builtin_ctz(c.kind);
		const uint32_t rest = c.kind & ~(1u << a);
		const int b = rest ? __builtin_ctz(rest) : a;
		std::vector<CGameObject *> &A = g->Bucket(a), &B = g->Bucket(b);
		for (size_t i = 0; i < A.size(); i++) {
			CGameObject *o1 = A[i];
			if (!o1 || !o1->active)
				continue;
			for (size_t j = 0; j < B.size(); j++) {
				CGameObject *o2 = B[j];
				if (!o2 || !o2->active || !(o1->categoryMask & o2->collideWith) ||
				    !(o1->collideWith & o2->categoryMask))
					continue;
				D3DXVECTOR3 cp(0, 0, 0), cn(0, 0, 0);
				if (!GO_CollideTest(o1, o2, &cp, &cn))
					continue;
				if (g->CallCheck(L, c.funct, o1, o2, cp, cn) != 0) {
					o2->active = 0;
					B[j] = nullptr;
				}
			}
		}
	}
}

// Records every call with its table; the functions change the world in every way a script can
// from a collision function.
const char *const kRecorder = R"(
rec = {} made = 0
function ucObjCreate(o) objs[_GO.GetTableNum(o)] = o end
local function put(name, a, b)
	local t = uc_obj_coll
	rec[#rec + 1] = string.format('%s %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g',
		name, a, b, t.cp_x, t.cp_y, t.cp_z, t.cn_x, t.cn_y, t.cn_z, t.o1_x, t.o1_y, t.o1_z, t.o2_x, t.o2_y, t.o2_z)
end
function keep(o) _GO.SetPos(o, _GO.GetPosPhi(o)) return 0 end
function hitA(a, b) put('A', a, b) return (a * 7 + b) % 5 == 0 and 1 or 0 end
function hitB(a, b)
	put('B', a, b)
	if (a + b) % 4 == 0 and objs[b] then _GO.SetUnactive(objs[b]) end
	if (a + b) % 11 == 3 and objs[a] then _GoL.RemoveObj(objs[a]) end
	if (a * b) % 13 == 5 and objs[a + 1] then _GO.SetUnactive(objs[a + 1]) end
	return 0
end
function hitC(a, b)
	put('C', a, b)
	if (a + b) % 3 == 0 and objs[b] then local x, y, z = _GO.GetPos(objs[b]) _GO.SetPos(objs[b], x + 0.7, y, z) end
	if (a + b) % 5 == 2 and objs[a] then _GO.Set(objs[a], 0, _GO.Get(objs[a], 0) * 1.5) end
	if (a + b) % 7 == 1 and objs[a + 2] then local x, y, z = _GO.GetPos(objs[a]) _GO.SetPos(objs[a + 2], x, y, z) end
	return (a + b) % 9 == 0 and 1 or 0
end
function hitD(a, b)
	put('D', a, b)
	if made < 40 and (a + b) % 3 == 0 then
		made = made + 1
		local o = _GO.Create({o = {co = 'bsphere', mov = 'ph', lu = 100000 + made},
			g = {collide = 1, collide_with = 7, o = 7}})
		if o then
			_GO.SetPosAll(o, uc_obj_coll.o1_x, uc_obj_coll.o1_y + 0.5, uc_obj_coll.o1_z)
			_GO.SetVelPhiAll(o, 1, 0, 0) _GO.Set(o, 0, 0.8)
		end
	end
	return 0
end
_GoL.SetCollideCheckFunc({{kind = 1, funct = 'hitA'}, {kind = 3, funct = 'hitB'}, {kind = 0, funct = 'hitA'},
	{kind = 6, funct = 'hitC'}, {kind = 7, funct = 'hitD'}, {kind = 2, funct = 'hitC'}, {kind = 16, funct = 'hitA'},
	{kind = 12, funct = 'hitB'}})
)";

class GoPass : public SceneDeviceTest
{
  protected:
	void SetUp() override
	{
		SceneDeviceTest::SetUp();
		// A 4 x 4 floor at y = 0 facing up, the mesh of the mesh objects.
		scene = FloorScene(2);
		ASSERT_TRUE(scene);
		handle = scene.get();
		g_goGroup.ClearAll();
		g_goGroup.pump = nullptr;
	}
	void TearDown() override
	{
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
		g_goGroup.passOverride = nullptr;
		SceneDeviceTest::TearDown();
	}

	// A seeded world of n objects: spheres (some with physics, some following their position, a
	// few huge, one not finite), boxes and floor meshes, on several keys and masks.
	void BuildWorld(lua_State *L, int n, uint32_t seed, bool flat)
	{
		std::mt19937 rng(seed);
		std::uniform_real_distribution<float> u(0, 1);
		const float side = flat ? std::sqrt(n / 0.6f) + 0.5f : std::cbrt(n / 0.25f) + 0.5f;
		const uint32_t keys[] = {1, 1, 1, 2, 2, 4, 8, 3, 5, 6, 12, 16};
		lua_newtable(L);
		for (int i = 1; i <= n; i++) {
			CGameObject *st = g_goGroup.NewObject();
			const float shape = u(rng);
			st->tableNum = (uint32_t)i;
			st->collideKey = keys[rng() % 12];
			st->categoryMask = 1 + rng() % 7;
			st->collideWith = rng() % 8;
			const D3DXVECTOR3 p(u(rng) * side, flat ? 0 : u(rng) * side, u(rng) * side);
			const D3DXVECTOR3 v((u(rng) - 0.5f) * 300, flat ? 0 : (u(rng) - 0.5f) * 300, (u(rng) - 0.5f) * 300);
			bool physics = false;
			if (shape < 0.15f) {
				st->kind = GO_KIND_SCENE_MESH;
				st->sceneHandle = &handle;
				st->meshIndex = 0;
				st->boundKind = 3;
			} else {
				st->boundKind = shape < 0.28f ? 2 : 1;
				physics = u(rng) < 0.6f;
				if (physics) {
					st->flags = GO_FLAG_PHYSICS;
					if (u(rng) < 0.5f)
						st->frameFunc = "keep";
				}
			}
			CGameObject *o = g_goGroup.AddObject(false, st, physics ? nullptr : &p, nullptr);
			g_goGroup.FreeObject(st);
			ASSERT_TRUE(o);
			if (o->kind != GO_KIND_SCENE_MESH) {
				const float big = u(rng);
				o->bounds.centre = p;
				o->bounds.radius = big < 0.02f ? 5 + u(rng) * 25 : 0.3f + u(rng) * 0.9f;
				if (i == n / 2 + 1 && n > 100)
					o->bounds.centre.x = std::numeric_limits<float>::quiet_NaN();
				if (i == n / 3 + 1 && n > 100)
					o->bounds.centre.y = 3e30f;
			}
			if (physics)
				for (GO_physic_state_s *s : {&o->stateA, &o->stateB}) {
					s->pos = p;
					s->vel = v;
				}
			lua_pushlightuserdata(L, o);
			lua_rawseti(L, -2, i);
		}
		lua_setglobal(L, "objs");
	}

	// The calls and the final bodies of two steps of a world, with the group's pass or the plain loop.
	std::string Run(int n, uint32_t seed, bool flat, bool plain, int *calls)
	{
		g_goGroup.ClearAll();
		g_goGroup.passOverride = plain ? PlainPass : nullptr;
		LuaHarness lua({"GO", "GoL", "UD"});
		lua.Run("objs = {}");
		BuildWorld(lua.L, n, seed, flat);
		lua.Run(kRecorder);
		for (int step = 0; step < 2; step++)
			g_goGroup.FrameMove(0.01f, true, false, lua.L);
		*calls = std::stoi(lua.RunFirst("return #rec"));
		std::string out = lua.RunFirst("return table.concat(rec, '\\n')");
		for (CGameObject *o : g_goGroup.Active()) {
			char line[200];
			snprintf(line, sizeof line, "\n%u %d %.9g %.9g %.9g %.9g %.9g %.9g", o->tableNum, o->active,
			         o->bounds.centre.x, o->bounds.centre.y, o->bounds.centre.z, o->read->vel.x, o->read->vel.y,
			         o->read->vel.z);
			out += line;
		}
		g_goGroup.passOverride = nullptr;
		return out;
	}

	std::unique_ptr<CScene> scene;
	CScene *handle = nullptr;
};

TEST_F(GoPass, SameCallsAsThePlainLoopOnSeededWorlds)
{
	const struct
	{
		int n;
		bool flat;
	} worlds[] = {{1, true}, {2, true}, {3, false}, {12, true}, {60, false}, {300, true},
	              {1000, false}, {2000, true}, {5000, true}, {5000, false}};
	uint32_t seed = 1;
	for (const auto &w : worlds) {
		int fast = 0, plain = 0;
		const std::string a = Run(w.n, seed, w.flat, false, &fast);
		const std::string b = Run(w.n, seed, w.flat, true, &plain);
		EXPECT_EQ(fast, plain) << w.n << " objects, seed " << seed;
		EXPECT_TRUE(a == b) << w.n << " objects, seed " << seed << ": the first difference at byte "
		                    << std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
		if (w.n >= 300) {
			EXPECT_GT(plain, w.n / 20) << "the world should be crowded enough to meet often";
		}
		seed++;
	}
}

// Rigid bodies through real fixed steps: spheres whose bounding centre follows their position.
class GoBodies : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		g_goGroup.ClearAll();
		g_goGroup.pump = nullptr;
		lua = std::make_unique<LuaHarness>(std::initializer_list<const char *>{"GO", "GoL"});
		lua->Run("calls = 0 function keep(o) _GO.SetPos(o, _GO.GetPosPhi(o)) return 0 end\n"
		         "function hit(a, b) calls = calls + 1 cn = {uc_obj_coll.cn_x, uc_obj_coll.cn_y}\n"
		         "  if A then seen = _GO.GetVelPhi(A) end return 0 end\n"
		         "_GoL.SetCollideCheckFunc({{kind = 1, funct = 'hit'}})");
	}
	void TearDown() override
	{
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
		lua.reset();
	}
	// A sphere without damping at p with velocity v; with `physics` off it stays where it is put.
	CGameObject *Ball(float r, float mass, D3DXVECTOR2 p, D3DXVECTOR2 v, bool physics = true)
	{
		CGameObject *st = g_goGroup.NewObject();
		st->tableNum = (uint32_t)g_goGroup.ActiveCount() + 1;
		st->collideKey = st->categoryMask = st->collideWith = 1;
		st->boundKind = 1;
		st->flags = physics ? GO_FLAG_PHYSICS : 0;
		st->frameFunc = "keep";
		const D3DXVECTOR3 at(p.x, p.y, 0);
		CGameObject *o = g_goGroup.AddObject(false, st, physics ? nullptr : &at, nullptr);
		g_goGroup.FreeObject(st);
		o->bounds.radius = r;
		o->bounds.centre = at;
		o->mass = mass;
		o->linDamping = 0;
		for (GO_physic_state_s *s : {&o->stateA, &o->stateB}) {
			s->pos = at;
			s->vel = D3DXVECTOR3(v.x, v.y, 0);
		}
		return o;
	}
	int Steps(float seconds)
	{
		for (int i = 0; i < (int)std::lround(seconds / 0.1f); i++)
			g_goGroup.FrameStep(1, 0.1f, lua->L);
		return std::stoi(lua->RunFirst("return calls"));
	}
	std::unique_ptr<LuaHarness> lua;
};

TEST_F(GoBodies, MeetOnceAndLeaveWithTheRestitutionsSpeed)
{
	const float e = 1.001f;
	const struct
	{
		const char *what;
		float r, m1, m2, x1, x2, v1, v2;
		int calls;
		float after1, after2;
	} cases[] = {
	    // Equal bodies swap their speeds, each made e times larger.
	    {"head-on", 10, 25, 25, -15, 15, 100, -100, 1, -100 * e, 100 * e},
	    {"one at rest", 1, 25, 25, -3, 3, 10, 0, 1, 10 * (1 - e) / 2, 10 * (1 + e) / 2},
	    // j = (1 + e) v / (1/m1 + 1/m2): the heavy one goes on, the light one flies off.
	    {"heavy into light", 1, 100, 1, -3, 3, 10, 0, 1, 10 - (1 + e) * 10 / 1.01f / 100, (1 + e) * 10 / 1.01f},
	    {"light into heavy", 1, 1, 100, -3, 3, 10, 0, 1, 10 - (1 + e) * 10 / 1.01f, (1 + e) * 10 / 1.01f / 100},
	    {"touching, separating", 1, 25, 25, -1, 1, -1, 1, 0, -1, 1},
	    {"touching, at rest", 1, 25, 25, -1, 1, 0, 0, 0, 0, 0},
	};
	for (const auto &c : cases) {
		g_goGroup.ClearAll();
		lua->Run("calls = 0");
		CGameObject *a = Ball(c.r, c.m1, {c.x1, 0}, {c.v1, 0}), *b = Ball(c.r, c.m2, {c.x2, 0}, {c.v2, 0});
		lua->SetPtr("A", a);
		EXPECT_EQ(Steps(0.5f), c.calls) << c.what;
		if (c.calls) {
			// The function already reads the velocity the body leaves with.
			EXPECT_NEAR(std::stof(lua->RunFirst("return seen")), c.after1, 1e-4f * std::fabs(c.v1 - c.v2) + 1e-5f)
			    << c.what;
		}
		EXPECT_NEAR(a->read->vel.x, c.after1, 1e-4f * std::fabs(c.v1 - c.v2) + 1e-5f) << c.what;
		EXPECT_NEAR(b->read->vel.x, c.after2, 1e-4f * std::fabs(c.v1 - c.v2) + 1e-5f) << c.what;
		// Momentum is kept; the bodies never pass through each other.
		EXPECT_NEAR(c.m1 * a->read->vel.x + c.m2 * b->read->vel.x, c.m1 * c.v1 + c.m2 * c.v2,
		            1e-3f * (c.m1 + c.m2) * (std::fabs(c.v1) + std::fabs(c.v2)) + 1e-4f)
		    << c.what;
		EXPECT_LT(a->read->pos.x, b->read->pos.x) << c.what;
		EXPECT_GE(b->bounds.centre.x - a->bounds.centre.x, 2 * c.r - 1e-3f) << c.what << ": pushed apart";
	}
}

TEST_F(GoBodies, AGlancingMeetingTurnsOnlyTheNormalPart)
{
	CGameObject *a = Ball(10, 25, {-40, 12}, {100, 0}), *b = Ball(10, 25, {0, 0}, {0, 0});
	EXPECT_EQ(Steps(0.6f), 1);
	const D3DXVECTOR3 n(std::stof(lua->RunFirst("return cn[1]")), std::stof(lua->RunFirst("return cn[2]")), 0);
	EXPECT_NEAR(D3DXVec3Length(&n), 1, 1e-5);
	EXPECT_GT(n.y, 0.4f) << "o1 above o2: the normal points up from o2";
	const D3DXVECTOR3 va = a->read->vel, vb = b->read->vel;
	// o2 leaves along the normal, away from o1; o1 keeps its part across the normal and loses
	// almost all of its part along it; momentum is kept.
	EXPECT_NEAR(vb.x * n.y - vb.y * n.x, 0, 1e-3);
	EXPECT_LT(D3DXVec3Dot(&vb, &n), -1);
	EXPECT_NEAR(D3DXVec3Dot(&va, &n), 0, 0.5);
	EXPECT_NEAR(va.x * n.y - va.y * n.x, 100 * n.y, 1e-2);
	EXPECT_NEAR(va.x + vb.x, 100, 1e-2);
	EXPECT_NEAR(va.y + vb.y, 0, 1e-2);
	EXPECT_GE(D3DXVec3Dot(&va, &va) + D3DXVec3Dot(&vb, &vb), 100 * 100 * 0.999f);
	EXPECT_LE(D3DXVec3Dot(&va, &va) + D3DXVec3Dot(&vb, &vb), 100 * 100 * 1.003f);
}

TEST_F(GoBodies, ABodyWithoutPhysicsIsAWall)
{
	CGameObject *wall = Ball(2, 25, {0, 0}, {0, 0}, false), *ball = Ball(1, 25, {-6, 0}, {10, 0});
	EXPECT_EQ(Steps(1.0f), 1);
	EXPECT_NEAR(ball->read->vel.x, -10 * 1.001f, 1e-3);
	EXPECT_EQ(wall->bounds.centre, D3DXVECTOR3(0, 0, 0)) << "not pushed";
	EXPECT_LE(ball->bounds.centre.x, -3 + 1e-4f) << "the ball alone is pushed out";
}

TEST(GoObjectSet, AgreesWithAPlainSetThroughInsertsAndErases)
{
	// Pointers 16 bytes apart from one block, as objects from one heap: long runs in the table.
	static char block[16 * 4096];
	std::mt19937 rng(5);
	GO_CObjectSet set;
	std::unordered_set<const void *> plain;
	for (int round = 0; round < 40000; round++) {
		const void *p = block + 16 * (rng() % 4096);
		if (rng() % 3)
			EXPECT_EQ(set.insert(p), plain.insert(p).second);
		else
			EXPECT_EQ(set.erase(p), plain.erase(p));
		if (round % 97 == 0) {
			for (int k = 0; k < 4096; k += 7)
				ASSERT_EQ(set.count(block + 16 * k), plain.count(block + 16 * k)) << round << " " << k;
			ASSERT_EQ(set.size(), plain.size());
		}
	}
	EXPECT_EQ(set.count(nullptr), 0u);
	EXPECT_FALSE(set.insert(nullptr));
	set.clear();
	EXPECT_EQ(set.count(block), 0u);
	EXPECT_EQ(set.size(), 0u);
}

} // namespace
