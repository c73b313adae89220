// LuaF_go_test.cpp: _GO and _GoL on a Lua state: the description table's keys (recognised by
// characters at fixed positions), Get/Set over every index, the modes A, C, P, R, ucObjCreate,
// the check list, and the no-raise table over every entry.
#include "lua_run.h"
#include "gfx/g_material.h"
#include "lua/LUA_handles.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"

#include <cmath>
#include <memory>
#include <string>

using namespace fire_test;

namespace {

// Each test runs Lua chunks against a fresh state with the GO, GoL and UD libraries, then reads
// the fields of the C++ objects those chunks made. Scripts leave their objects in Lua globals,
// which last from one Run to the next within a test, and Obj turns such a global back into a
// CGameObject. The object group is global to the process, so it and its check list are emptied
// before and after each test; counts and ids can therefore be tested as absolute numbers.
class LuaGo : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
		lua = std::make_unique<LuaHarness>(std::initializer_list<const char *>{"GO", "GoL", "UD"});
		objects_test::DefineResultHelper(*lua);
	}
	void TearDown() override
	{
		// The Lua state goes before the group is emptied, so no script global still points at an
		// object when ClearAll runs.
		lua.reset();
		g_goGroup.ClearAll();
		g_goGroup.SetChecks({});
	}
	// Results come back as text joined with "|", such as "1|2|3" for a position; a chunk that
	// returns nothing gives "".
	std::string Run(const std::string &chunk) { return lua->Run(objects_test::WithResults(chunk)); }
	// The object held by the global `name`.
	CGameObject *Obj(const char *name)
	{
		lua_getglobal(lua->L, name);
		void *p = lua_touserdata(lua->L, -1);
		lua_pop(lua->L, 1);
		// The group is asked before the cast, so a global that is nil or holds some other pointer
		// gives null; tests assert on the result before they dereference it.
		return g_goGroup.IsObject(p) ? (CGameObject *)p : nullptr;
	}
	std::unique_ptr<LuaHarness> lua;
};

TEST_F(LuaGo, DescriptionKeys)
{
	// Long key names are used here (origin, coll, layer), while later tests reach the same fields
	// with o, co and la. At the end t and o, which hold tables elsewhere, are plain numbers: they
	// must not disturb what origin and timer set.
	Run("o = _GO.Create({origin = {i = 0x10005, active = 1, cast = 3, coll = 'bsphere', layer = 'L', "
	    "movement = 'physics anim', modif_dir = 4, modif_dir_dest = {x = 1, y = 2, z = 3}}, "
	    "g = {collide = 2, collide_with = 6, funct = 'pf', obj = 8}, "
	    "modif_del = 1, modif_emat = {p = {x = 1, y = 2, z = 3}, s = {x = 2, y = 2, z = 2}}, "
	    "colmodib = 1, colmodie = 0, colmodin = 1, colmodia = 1, "
	    "timer = {tick = 0.5, tick_cnt = 3, tisr = 1, action_timer_tick = 'tk', action_timer = 'tm'}, "
	    "c = 1, m = 2, t = 3, o = 4, p = 5, gx = 6})");
	CGameObject *o = Obj("o");
	ASSERT_TRUE(o);
	// The id needs more than 16 bits: cut to a short, 0x10005 would read back as 5.
	EXPECT_EQ(o->id, 0x10005u);
	EXPECT_EQ(o->shadow, 3u);
	EXPECT_EQ(o->boundKind, 1);
	EXPECT_STREQ(o->layerName.Str(), "L");
	EXPECT_EQ(o->flags, (uint32_t)(GO_FLAG_PHYSICS | GO_FLAG_ANIMATION));
	EXPECT_EQ(o->dirMode, 4);
	EXPECT_EQ(o->dirTarget, D3DXVECTOR3(1, 2, 3));
	EXPECT_EQ(o->collideKey, 2u);
	EXPECT_EQ(o->collideWith, 6u);
	EXPECT_EQ(o->categoryMask, 8u);
	EXPECT_STREQ(o->frameFunc.Str(), "pf");
	EXPECT_EQ(o->removeOnMotionsEnd, 1);
	// Scale lands on the diagonal and the position in the fourth row, the row-vector layout of
	// Direct3D matrices.
	EXPECT_EQ(o->base._11, 2);
	EXPECT_EQ(D3DXVECTOR3(o->base._41, o->base._42, o->base._43), D3DXVECTOR3(1, 2, 3));
	EXPECT_EQ(o->colour.b, 1);
	EXPECT_EQ(o->colour.e, 0);
	EXPECT_EQ(o->colour.n, 1);
	EXPECT_EQ(o->colour.a, 1);
	EXPECT_EQ(o->timer.mode, 2); // "tick" and "tick_cnt" told apart by their full names
	EXPECT_EQ(o->timer.period, 0.5f);
	EXPECT_EQ(o->timer.count, 3);
	EXPECT_EQ(o->removeOnTimer, 1);
	EXPECT_STREQ(o->tickFunc.Str(), "tk");
	EXPECT_STREQ(o->timerFunc.Str(), "tm");
	EXPECT_EQ(o->kind, GO_KIND_NONE);
	EXPECT_EQ(o->itemNumber, 0u) << "no mesh, no render item";

	// The kinds combine as bits: bsphere 1 and bbox 2 together give 3, which bmesh gives alone.
	// bmeshfull must give 7, so matching only its bmesh part would fail here. Unknown text gives
	// 0.
	const struct
	{
		const char *text;
		int kind;
	} bounds[] = {{"bsphere", 1}, {"bbox", 2}, {"bsphere bbox", 3}, {"bmesh", 3}, {"bmeshfull", 7}, {"x", 0}};
	for (const auto &b : bounds) {
		Run(std::string("o = _GO.Create({o = {co = '") + b.text + "'}})");
		EXPECT_EQ(Obj("o")->boundKind, b.kind) << b.text;
	}
	// Upper case is accepted, and an unknown type still makes an object, of kind 0, rather than
	// failing.
	const struct
	{
		const char *text;
		int kind;
	} kinds[] = {{"text", 3}, {"plane", 5}, {"mesh_raw", 1}, {"MESH_WHOLE", 2}, {"none", 0}, {"what", 0}};
	for (const auto &k : kinds) {
		Run(std::string("o = _GO.Create({o = {t = '") + k.text + "'}})");
		ASSERT_TRUE(Obj("o")) << k.text;
		EXPECT_EQ(Obj("o")->kind, k.kind) << k.text;
	}
	// The time key makes a once-timer; a particle without description is not made.
	Run("o = _GO.Create({t = {time = 2}})");
	EXPECT_EQ(Obj("o")->timer.mode, 1);
	EXPECT_EQ(Obj("o")->timer.time, 2);
	// Both counts are taken right before the failing call. The free count may grow but must not
	// shrink, and the active count must stay exactly the same, or a failed creation would leak an
	// object.
	const int free = g_goGroup.FreeCount(), active = g_goGroup.ActiveCount();
	EXPECT_EQ(Run("return _GO.Create({particle = {p = {1, 2, 3}}})"), "");
	EXPECT_GE(g_goGroup.FreeCount(), free) << "the failed object and the staged one are both free";
	EXPECT_EQ(g_goGroup.ActiveCount(), active);
	// The four-argument form adds the position to the placement.
	Run("o = _GO.Create(1, 2, 3, {modif_emat = {p = {x = 1}}})");
	// x is 1 from the argument plus 1 from the table; y and z have nothing in the table, so they
	// stay 2 and 3.
	EXPECT_EQ(D3DXVECTOR3(Obj("o")->base._41, Obj("o")->base._42, Obj("o")->base._43), D3DXVECTOR3(2, 2, 3));
}

TEST_F(LuaGo, GetAndSetOverEveryIndex)
{
	Run("o = _GO.Create({})");
	// How many values each index of Get gives, 0 to 70.
	EXPECT_EQ(lua->RunFirst("local t = {} for i = 0, 70 do t[#t + 1] = select('#', _GO.Get(o, i)) end "
	                        "return table.concat(t)"),
	          "1111111111111"   // 0..12
	          "3333"            // 13..16
	          "000"             // 17..19
	          "3232"            // 20..23
	          "0000000000000000" // 24..39
	          "3232"            // 40..43
	          "00000000000000"  // 44..57
	          "10"              // 58, 59
	          "3111"            // 60..63
	          "0000000");       // 64..70
	// Round trips: one value for 0 to 12 and 61 to 63, three (or two) for the vector indexes.
	EXPECT_EQ(lua->RunFirst("local bad = {} "
	                        "for _, i in ipairs({0,1,2,3,4,5,6,7,8,9,10,11,12,61,62,63}) do "
	                        "  _GO.Set(o, i, i + 0.5) if _GO.Get(o, i) ~= i + 0.5 then bad[#bad + 1] = i end end "
	                        "for _, i in ipairs({13,14,15,16,20,22,40,42,60}) do "
	                        "  _GO.Set(o, i, i, -i, 2 * i) local a, b, c = _GO.Get(o, i) "
	                        "  if a ~= i or b ~= -i or c ~= 2 * i then bad[#bad + 1] = i end end "
	                        "for _, i in ipairs({21,23,41,43}) do "
	                        "  _GO.Set(o, i, 7, 8, 9) local a, b = _GO.Get(o, i) local _, _, c = _GO.Get(o, i - 1) "
	                        "  if a ~= 7 or b ~= 8 or c == 9 then bad[#bad + 1] = i end end "
	                        "return table.concat(bad, ',')"),
	          "");
	// The fields show where the round trips landed: index 14 was given (14, -14, 28), so the
	// centre's y is -14.
	CGameObject *o = Obj("o");
	// Index 14 is the bounding centre, 4 its x; 20 the write state, 40 the read state.
	EXPECT_EQ(o->bounds.centre.y, -14);
	// Index 20 was given (20, -20, 40), then 21 got (7, 8, 9): x and y are replaced and the 9 is
	// dropped.
	EXPECT_EQ(o->write->pos, D3DXVECTOR3(7, 8, 40)) << "21 keeps z from 20";
	// Flattens what Get returns for indexes 0 to 63 into one string, so a stray write to any
	// readable value shows up as a difference.
	const std::string dump = "local t = {} for i = 0, 63 do for _, v in ipairs({_GO.Get(o, i)}) do "
	                         "t[#t + 1] = tostring(v) end end return table.concat(t, ',')";
	const std::string before = lua->RunFirst(dump);
	Run("_GO.Set(o, 17, 1, 2, 3) _GO.Set(o, 99, 1) _GO.Set(o, -1, 1)");
	EXPECT_EQ(lua->RunFirst(dump), before) << "Set 17 and unknown indexes change nothing";

	// Orientations in degrees.
	Run("_GO.Set(o, 24, 90, 0, 0) _GO.Set(o, 44, 0, 0, 90)");
	// Index 24 turns the write state and 44 the read state. -sin 90 = -1 in _13 is a turn about y,
	// so the first angle is the yaw; sin 90 = 1 in _12 is a turn about z, from the third angle.
	EXPECT_NEAR(o->write->orientation._13, -1, 1e-6);
	EXPECT_NEAR(o->read->orientation._12, 1, 1e-6);
	// Placements.
	Run("_GO.Set(o, 50, {p = {x = 1, y = 2, z = 3}, s = {x = 2, y = 2, z = 2}})");
	EXPECT_EQ(lua->RunFirst("return table.concat({_GO.Get(o, 60)}, ' ')"), "1 2 3");
	EXPECT_EQ(o->base._11, 2);
	Run("_GO.Set(o, 51, {p = {x = 1}})");
	// The order of the product matters: 1 * 2 + 1 = 3, while base x T would give 1 + 1 = 2.
	EXPECT_EQ(o->base._41, 3) << "T(1, 0, 0) x base: scaled by 2, then moved";
	Run("_GO.Set(o, 59, {p = {y = 5}})");
	// The position is replaced as a whole: x falls from 3 to 0 because coordinates left out of p
	// count as 0.
	EXPECT_EQ(D3DXVECTOR3(o->base._41, o->base._42, o->base._43), D3DXVECTOR3(0, 5, 0));
	EXPECT_EQ(o->base._11, 2) << "59 keeps the rotation without a matrix";
	// A given matrix replaces the whole placement, so the scale of 2 left by the earlier steps is
	// gone.
	Run("m = _UD.MatrixCreate() _GO.Set(o, 50, {mat = m})");
	EXPECT_EQ(o->base._11, 1);
	// The value Get returns for 58 can be passed straight to Set, which carries a placement from
	// one object to another; the 5 is the y that index 60 gave o2.
	Run("o2 = _GO.Create({}) _GO.Set(o2, 60, 4, 5, 6) _GO.Set(o, 58, _GO.Get(o2, 58))");
	EXPECT_EQ(o->base._42, 5);
	// 64: z towards p; p straight up the z axis, along x, and p = 0 (identity).
	Run("_GO.Set(o, 64, {p = {z = 2}})");
	EXPECT_EQ(o->base._33, 1);
	EXPECT_EQ(o->base._43, 2);
	Run("_GO.Set(o, 64, {p = {x = 1}, s = {x = 3}, r = {x = 45}, m = 1})");
	// With z along x the rows are (0, 0, 1), (0, -1, 0) and (1, 0, 0), and only the first is
	// scaled. The 45 degrees in r leave no trace in these elements.
	EXPECT_NEAR(o->base._13, 3, 1e-6); // row a = (0, 0, 1) scaled by 3
	EXPECT_NEAR(o->base._22, -1, 1e-6);
	EXPECT_NEAR(o->base._31, 1, 1e-6);
	// Without p there is no direction to turn to, so the axes stay unrotated; scales left out
	// count as 1, unlike coordinates, which count as 0.
	Run("_GO.Set(o, 64, {s = {x = 2}})");
	EXPECT_EQ(o->base._11, 2);
	EXPECT_EQ(o->base._22, 1);
	EXPECT_EQ(o->base._33, 1);
	CMeshMaterial extMat; // an extended material, as _Gfx.MaterialExCreate hands out
	// Registering the address under the material type makes this local acceptable to Set; the
	// colour block tried below has another type and leaves the field as it was.
	LUA_Handles().Add(&extMat, LUA_HANDLE_MATERIAL);
	lua_pushlightuserdata(lua->L, &extMat);
	lua_setglobal(lua->L, "extMat");
	Run("_GO.Set(o, 80, extMat)");
	EXPECT_EQ(o->materialEx, &extMat);
	Run("mat = _UD.MaterialCreate() _GO.Set(o, 80, mat)"); // a colour block is no material: refused
	EXPECT_EQ(o->materialEx, &extMat);
	// nil detaches the material. It also matters for lifetime: extMat is a local and is gone
	// before TearDown clears the objects.
	Run("_GO.Set(o, 80, nil)");
	EXPECT_EQ(o->materialEx, nullptr);

	// ControlSpeed clamps the write velocity's length.
	Run("_GO.SetVelPhi(o, 3, 4, 0) _GO.ControlSpeed(o, 1, 2)");
	// The length of (3, 4, 0) is 5, above the maximum 2, so x becomes 3 * 2 / 5 = 1.2. The second
	// call starts from length 0.5, below the minimum 1, so y becomes 0.4 / 0.5 = 0.8.
	EXPECT_NEAR(o->write->vel.x, 1.2f, 1e-6);
	Run("_GO.SetVelPhi(o, 0.3, 0.4, 0) _GO.ControlSpeed(o, 1, 2)");
	EXPECT_NEAR(o->write->vel.y, 0.8f, 1e-6);
	Run("_GO.SetVelPhiAll(o, 1, 0, 0) _GO.SetPosAll(o, 4, 5, 6)");
	EXPECT_EQ(o->read->vel.x, 1);
	// SetPosAll moves the bounding centre along with the read position, so the two must match.
	EXPECT_EQ(o->read->pos, o->bounds.centre);
	EXPECT_EQ(Run("_GO.SetPosPhi(o, 1, 2, 3) return _GO.GetPosPhi(o)"), "1|2|3");
	EXPECT_EQ(Run("_GO.SetPos(o, 3, 2, 1) return _GO.GetPos(o)"), "3|2|1");
	EXPECT_EQ(Run("return _GO.GetVelPhi(o)"), "1|0|0");
}

TEST_F(LuaGo, ModesAndObjCreate)
{
	// The hook records the table number of each object it is called for, so the list "made" shows
	// both how often and in what order creation called it.
	lua->Run("made = {} function ucObjCreate(o, mesh) made[#made + 1] = _GO.GetTableNum(o) .. mesh end");
	Run("g = _GO.Create({o = {i = 3, la = 'L', lu = 4}, g = {collide = 1}})");
	CGameObject *g = Obj("g");
	ASSERT_TRUE(g);
	EXPECT_EQ(g->tableNum, 4u);
	EXPECT_EQ(lua->RunFirst("return table.concat(made, ',')"), "4");
	Run("_GO.Set(g, 60, 1, 2, 3) _GO.SetPosAll(g, 1, 1, 1)");

	LogSink log;
	// Mode A makes a new object with g as its pattern: layer and collide key are inherited, the id
	// comes from the new table, and the table number is not inherited.
	Run("a = _GO.Create('A', g, {o = {i = 5}})");
	CGameObject *a = Obj("a");
	ASSERT_TRUE(a);
	EXPECT_NE(a, g);
	EXPECT_EQ(a->id, 5u);
	EXPECT_STREQ(a->layerName.Str(), "L");
	EXPECT_EQ(a->collideKey, 1u);
	EXPECT_EQ(a->tableNum, 0u);
	EXPECT_EQ(lua->RunFirst("return table.concat(made, ',')"), "4") << "table number 0: no call";

	// Mode C edits g itself and returns the same pointer. Its lu = 8 is ignored, so the table
	// number stays 4.
	Run("c = _GO.Create('C', g, {o = {i = 9, lu = 8}, modif_emat = {p = {x = 7}}})");
	EXPECT_EQ(Obj("c"), g);
	EXPECT_EQ(g->id, 9u);
	EXPECT_EQ(g->base._41, 7);
	EXPECT_EQ(g->tableNum, 4u);
	EXPECT_EQ(lua->RunFirst("return table.concat(made, ',')"), "4") << "no call for C";

	Run("_GO.Create('C', g, {colmodi = {time = {1}, value_start = {{1, 0, 0, 1}}}})");
	EXPECT_EQ(g->colour.set, 1) << "a change starts a colour motion too";
	EXPECT_EQ(g->colour.colour.from, D3DXCOLOR(1, 0, 0, 1));

	// Mode P makes another object that also takes over the placement and position of g; the 7 is
	// what the C call above wrote.
	Run("p = _GO.Create('P', g, {})");
	CGameObject *p = Obj("p");
	ASSERT_TRUE(p);
	EXPECT_EQ(p->base._41, 7);
	EXPECT_EQ(p->read->pos, g->read->pos);
	EXPECT_TRUE(log.Has("poscopy\n"));
	Run("r = _GO.Create('R', g, {o = {lu = 2}})");
	EXPECT_NE(Obj("r"), g);
	// Only the R call adds an entry, since its table names a number; the P call before it gave
	// none.
	EXPECT_EQ(lua->RunFirst("return table.concat(made, ',')"), "4,2");

	Run("_GO.SetUnactive(g)");
	log.Clear();
	// An inactive object is still handed back by C, but nothing in it changes, so the id stays 9
	// and a log line tells why.
	EXPECT_EQ(Run("return _GO.Create('C', g, {o = {i = 1}}) == g"), "true");
	EXPECT_EQ(g->id, 9u);
	EXPECT_TRUE(log.Has("change unactive?\n"));
	EXPECT_EQ(Run("return _GO.Create('X', g, {})"), "");
	EXPECT_TRUE(log.Has("object modification unknown [X]\n"));
	// Scenes that do not exist: nothing, the staged object given back.
	const int free = g_goGroup.FreeCount();
	EXPECT_EQ(Run("return _GO.Create({o = {t = 'scene_mesh', mesh = 'nosuch', sub = 'Ball'}})"), "");
	EXPECT_TRUE(log.Has("SCENE nosuch NOT FOUND \n"));
	EXPECT_EQ(g_goGroup.FreeCount(), free);

	// Without ucObjCreate: logged, nothing called.
	lua->Run("ucObjCreate = nil");
	log.Clear();
	// A non-zero table number is needed here, because without one the function would not be looked
	// up at all.
	Run("_GO.Create({o = {lu = 1}})");
	EXPECT_TRUE(log.Has("Function:ucObjCreate not defined in configuration file")) << log.Text();
}

TEST_F(LuaGo, CheckListFromScripts)
{
	Run("_GoL.SetCollideCheckFunc({{kind = 1, funct = 'a'}, {KIND = 3}, {funct = 'c'}, 5})");
	// Four entries give three checks: the 5 is no table and is skipped. A missing kind reads as 0,
	// a missing funct as an empty name, and the upper-case KIND is accepted.
	ASSERT_EQ(g_goGroup.Checks().size(), 3u);
	EXPECT_EQ(g_goGroup.Checks()[0].kind, 1u);
	EXPECT_STREQ(g_goGroup.Checks()[0].funct, "a");
	EXPECT_EQ(g_goGroup.Checks()[1].kind, 3u);
	EXPECT_STREQ(g_goGroup.Checks()[1].funct, "");
	EXPECT_EQ(g_goGroup.Checks()[2].kind, 0u);
	LogSink log;
	Run("_GoL.SetCollideCheckFunc({{kind = 2, funct = string.rep('f', 64)}, {kind = 4, funct = string.rep('g', 63)}})");
	ASSERT_EQ(g_goGroup.Checks().size(), 2u) << "the second call replaces the list";
	// The name is dropped, not cut to 63 characters, yet its entry stays in the list so the second
	// one keeps index 1.
	EXPECT_STREQ(g_goGroup.Checks()[0].funct, "") << "64 characters are refused";
	EXPECT_TRUE(log.Has("longer than 63"));
	EXPECT_EQ(strlen(g_goGroup.Checks()[1].funct), 63u);
	Run("_GoL.SetCollideCheckFunc({})");
	EXPECT_TRUE(g_goGroup.Checks().empty());

	// RemoveObj keeps the object listed until the next frame step.
	Run("o = _GO.Create({}) _GoL.RemoveObj(o)");
	EXPECT_EQ(g_goGroup.ActiveCount(), 1);
	// A step of zero time is enough to carry out the pending removal.
	Run("_GoL.FrameMove(0)");
	EXPECT_EQ(g_goGroup.ActiveCount(), 0);
}

TEST_F(LuaGo, BadArgumentsReturnNothing)
{
	lua->Run("o = _GO.Create({}) blk = _UD.MatrixCreate() dead2 = _GO.Create({o = {i = 77}}) "
	         "_GoL.RemoveObjId(77)");
	// `dead2` is a removed object on the free list.
	std::vector<LuaCase> cases;
	std::vector<std::string> chunks;
	// Five bad handles times sixteen entries give 80 chunks. They cover a missing value, a live
	// block of the wrong kind, a removed object, a string and a number.
	for (const char *bad : {"nil", "blk", "dead2", "'x'", "5"})
		for (const char *entry : {"FrameMove(%s, 1)", "GetTableNum(%s)", "SetPos(%s, 1, 2, 3)",
		                          "SetPosAll(%s, 1, 2, 3)", "GetPos(%s)", "SetPosPhi(%s, 1, 2, 3)",
		                          "GetPosPhi(%s)", "SetVelPhi(%s, 1, 2, 3)", "SetVelPhiAll(%s, 1, 2, 3)",
		                          "GetVelPhi(%s)", "Set(%s, 0, 1)", "Get(%s, 0)", "ControlSpeed(%s, 1, 2)",
		                          "SetUnactive(%s)", "ParticleStop(%s)", "Create('A', %s, {})"}) {
			char buf[128];
			snprintf(buf, sizeof(buf), entry, bad);
			chunks.push_back(std::string("_GO.") + buf);
		}
	for (const char *c : {"_GO.Create()", "_GO.Create(1)", "_GO.Create('A', o)", "_GO.Create(nil, o, {})",
	                      "_GO.Get(o)", "_GO.Get(o, 'x')", "_GO.Set(o)", "_GO.Set(o, 50, 1)", "_GO.Set(o, 58, blk2)",
	                      "_GoL.RemoveObj()", "_GoL.RemoveObj(blk)", "_GoL.RemoveObjId()", "_GoL.RemoveObjId('x')",
	                      "_GoL.CalcObjectsBBox()", "_GoL.CalcObjectsBBox(blk, 0)", "_GoL.SetCollideCheckFunc()",
	                      "_GoL.SetCollideCheckFunc(5)", "_GoL.Create()", "_GoL.FrameMove('x')"})
		chunks.push_back(c);
	// The chunk list is complete before c_str() pointers are taken from it; adding strings
	// afterwards could move them and leave those pointers dangling.
	for (const std::string &c : chunks)
		cases.push_back({c.c_str(), ""});
	LogSink log;
	objects_test::ExpectNoRaiseCalls(*lua, cases);
	EXPECT_TRUE(log.Has("_GO.GetPos: argument 1 is not an object"));
	EXPECT_TRUE(log.Has("_GoL.CalcObjectsBBox: argument 1 is not a bounding block"));
	// The one left is o, made at the start of the test.
	EXPECT_EQ(g_goGroup.ActiveCount(), 1) << "nothing removed or made by the bad calls";
}

} // namespace
