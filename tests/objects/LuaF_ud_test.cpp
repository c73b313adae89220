// LuaF_ud_test.cpp: the _UD library on engine Lua states: block layouts, maths against the D3DX
// formulas, the registry, blocks freed with their state, and the no-raise failure table.
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "lua_run.h"
#include "objects/ud_blocks.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Each test gets a fresh engine state with the UD library opened on it. L is a plain pointer into
// the engine's states, so the fixture closes it through LUA_CloseAll and not directly. Tests look
// at results two ways: Ptr hands back the raw block to check its bytes, and Run gives the returned
// values as text joined with '|'.
class LuaUDTest : public ::testing::Test
{
  protected:
	// A failed open leaves L null, and googletest then skips the test body but still runs
	// TearDown.
	void SetUp() override
	{
		ASSERT_TRUE(LUA_Open(0));
		L = LUA_GetState();
		luaL_openlibs(L);
		LUA_OpenEngineLibrary(L, "UD");
		lua = std::make_unique<fire_test::LuaHarness>(L);
		objects_test::DefineResultHelper(*lua);
	}
	void TearDown() override
	{
		// The harness holds L, so it goes before the states close. Lud is shared by all states and
		// outlives the fixture, so it is emptied to keep names out of the next test.
		lua.reset();
		LUA_CloseAll();
		Lud.Clear();
	}
	// The light userdata a chunk returns.
	void *Ptr(const std::string &chunk)
	{
		// The result is not checked here: a chunk that fails leaves its error text on the stack,
		// lua_touserdata gives null for a string, and the caller's ASSERT_TRUE on the pointer
		// catches it.
		luaL_dostring(L, chunk.c_str());
		void *p = lua_touserdata(L, -1);
		// Dropping the stack entry does not free the block, since Lua does not collect what a
		// light userdata points to.
		lua_settop(L, 0);
		return p;
	}
	// A nil prints as null, while a call that returns no value adds nothing when it comes last in
	// the return list. Expected texts can therefore be shorter than the list of calls.
	std::string Run(const std::string &chunk) { return lua->Run(objects_test::WithResults(chunk)); }
	lua_State *L = nullptr;
	std::unique_ptr<fire_test::LuaHarness> lua;
};

TEST_F(LuaUDTest, BlockLayouts)
{
	// ColorCreate takes alpha first, but the block holds D3DXCOLOR's r, g, b, a order: (1, 0.5,
	// 0.25, 0) becomes a = 1, r = 0.5, g = 0.25, b = 0.
	auto *c = (D3DXCOLOR *)Ptr("return _UD.ColorCreate(1, 0.5, 0.25, 0)");
	ASSERT_TRUE(c);
	EXPECT_EQ(c->r, 0.5f);
	EXPECT_EQ(c->g, 0.25f);
	EXPECT_EQ(c->b, 0.0f);
	EXPECT_EQ(c->a, 1.0f);
	EXPECT_EQ(UD_Size(c), 16u);

	// Each triple is {row, column, value} counted from 1, so {4, 1, 5} sets _41. Row 0 and column
	// 5 lie outside the matrix, and _11 and _22 keep the 1 of the identity that MatrixCreate
	// starts with.
	auto *m =
	    (D3DXMATRIX *)Ptr("return _UD.MatrixFill(_UD.MatrixCreate(), {{4, 1, 5}, {0, 1, 9}, {2, 5, 9}})");
	ASSERT_TRUE(m);
	EXPECT_EQ(m->_41, 5.0f);
	EXPECT_EQ(m->_11, 1.0f); // the entries outside 1..4 were skipped
	EXPECT_EQ(m->_22, 1.0f);

	// The table order is type, diffuse, specular, ambient, position, direction, then the single
	// numbers, with Attenuation2 eleventh and Phi thirteenth. Colours inside it are r, g, b, a,
	// unlike ColorCreate's alpha-first arguments.
	auto *l = (D3DLIGHT9 *)Ptr("local l = _UD.LightCreate() _UD.LightSetTable(l, {3, {1, 0.5, 0.25, 1}, "
	                           "{0, 1, 0, 1}, {0.1, 0.2, 0.3, 1}, {1, 2, 3}, {0, -1, 0}, 100, 1, 0.5, 0.25, "
	                           "0.125, 0.3, 0.6}) return l");
	ASSERT_TRUE(l);
	EXPECT_EQ(l->Type, D3DLIGHT_DIRECTIONAL);
	EXPECT_EQ(l->Diffuse.g, 0.5f);
	EXPECT_EQ(l->Specular.g, 1.0f);
	EXPECT_EQ(l->Ambient.b, 0.3f);
	EXPECT_EQ(l->Position.z, 3.0f);
	EXPECT_EQ(l->Direction.y, -1.0f);
	EXPECT_EQ(l->Range, 100.0f);
	EXPECT_EQ(l->Falloff, 1.0f);
	EXPECT_EQ(l->Attenuation2, 0.125f);
	EXPECT_EQ(l->Phi, 0.6f);
	// The order of these pairs matters, because every pass starts from the type the last one left:
	// 'dir' expects POINT only because 'POINT' ran just before it. 'A_SPOT' shows that a name
	// inside a longer text is accepted.
	for (const auto &t :
	     {std::make_pair("'A_SPOT'", D3DLIGHT_SPOT), std::make_pair("'POINT'", D3DLIGHT_POINT),
	      std::make_pair("'dir'", D3DLIGHT_POINT), std::make_pair("'DIRECT'", D3DLIGHT_DIRECTIONAL)}) {
		// A light userdata can't be written as Lua source, so the chunk takes the light through
		// its varargs.
		luaL_loadstring(L, (std::string("local l = ... _UD.LightSetType(l, ") + t.first + ")").c_str());
		lua_pushlightuserdata(L, l);
		ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
		EXPECT_EQ(l->Type, t.second) << t.first; // an unknown text keeps the type
	}
}

TEST_F(LuaUDTest, MaterialsAndTables)
{
	// Here ambient comes before specular, the reverse of the light table. Colours are again r, g,
	// b, a.
	auto *mat = (D3DMATERIAL9 *)Ptr("return _UD.MaterialCreateTable({{1, 0, 0, 1}, {0, 1, 0, 1}, "
	                                "{0, 0, 1, 1}, {0.5, 0.5, 0.5, 0}, 8})");
	ASSERT_TRUE(mat);
	EXPECT_EQ(mat->Diffuse.r, 1.0f);
	EXPECT_EQ(mat->Ambient.g, 1.0f);
	EXPECT_EQ(mat->Specular.b, 1.0f);
	EXPECT_EQ(mat->Emissive.a, 0.0f);
	EXPECT_EQ(mat->Power, 8.0f);
	// One alpha-first colour fills all four material colours, so its 0.5 shows up as Diffuse.r and
	// its leading 1 as Emissive.a.
	auto *ex = (D3DMATERIAL9 *)Ptr(
	    "local d = _UD.ColorCreate(1, 0.5, 0, 0) return _UD.MaterialCreateEx(d, d, d, d, 3)");
	ASSERT_TRUE(ex);
	EXPECT_EQ(ex->Diffuse.r, 0.5f);
	EXPECT_EQ(ex->Emissive.a, 1.0f);
	EXPECT_EQ(ex->Power, 3.0f);

	EXPECT_EQ(Run("local t = _UD.FloatTabCreate(3, {7, 8, 9, 10}) "
	              "return _UD.FloatTabRead(t, 0), _UD.FloatTabRead(t, 1), _UD.FloatTabRead(t, 2), "
	              "_UD.FloatTabRead(t, 3)"),
	          "7|8|9"); // at most n values; index 3 refused
	// A table made without values starts at zero.
	EXPECT_EQ(Run("return _UD.FloatTabRead(_UD.FloatTabCreate(2), 0)"), "0");
	// Values may also be given as loose arguments; the 6 is beyond the two slots and is dropped.
	EXPECT_EQ(
	    Run("local t = _UD.FloatTabCreate(2, 4, 5, 6) return _UD.FloatTabRead(t, 0), _UD.FloatTabRead(t, 1)"),
	    "4|5");
	// FloatTabSet fills from index 0. Indices 2 and -1 are outside 0..1, so neither 9 lands
	// anywhere.
	EXPECT_EQ(Run("local t = _UD.FloatTabCreate(2) _UD.FloatTabSet(t, 1, 2, 3) _UD.FloatTabWrite(t, 2, 9) "
	              "_UD.FloatTabWrite(t, -1, 9) return _UD.FloatTabRead(t, 0), _UD.FloatTabRead(t, 1)"),
	          "1|2");
	EXPECT_EQ(Run("return _UD.FloatTabCreate(0), _UD.FloatTabCreate(-3)"), "null|null");

	// 'hello' makes a block of 6 bytes with its terminator. Asking for 7 goes past the end and
	// returns no value, not a shortened text.
	EXPECT_EQ(Run("local s = _UD.StringCreate('hello') return _UD.ToString(s, 6), _UD.ToString(s, 3), "
	              "_UD.ToString(s, 7)"),
	          "hello|hel");
	// A number makes an empty buffer of that many bytes. 'abc' and its terminator fill the 4;
	// 'abcd' would need 5, so it is refused whole and the old text stays.
	EXPECT_EQ(Run("local s = _UD.StringCreate(4) _UD.StringWrite(s, 'abc') _UD.StringWrite(s, 'abcd') "
	              "return _UD.ToString(s, 4)"),
	          "abc");
	EXPECT_EQ(Run("return _UD.StringCreate({}), _UD.StringCreate(0)"), "null|null");

	// Field names match without regard to case, and the key yy still sets y. Unknown keys are
	// ignored on writing; on reading, 'x' and 'vBBoxMin.w' name no field and give no value, so
	// five names return three numbers.
	EXPECT_EQ(Run("local b = _UD.BoundingCreate() _UD.BoundingSet(b, {fObjectRadius = 2.5, "
	              "vBBoxMin = {x = -1, yy = -2, z = -3}, VBBOXSIZE = {x = 4}, other = 1}) "
	              "return _UD.BoundingGet(b, 'fObjectRadius', 'x', 'vBBoxMin.y', 'vBBoxSize.x', "
	              "'vBBoxMin.w')"),
	          "2.5|-2|4");
	EXPECT_EQ(Run("return _UD.BoundingGet(_UD.BoundingCreate())"), "");
}

// Matrix and vector entries give the D3DX functions' results.
TEST_F(LuaUDTest, MathsMatchD3DX)
{
	// The three matrices are reused down the test: a keeps the yaw, pitch and roll rotation for
	// both the inverse and the multiply checks, so those blocks can't be reordered freely.
	D3DXMATRIX want, a, b;
	// An ASSERT inside a lambda only leaves the lambda, so one null matrix does not stop the later
	// checks.
	auto check = [&](const char *chunk, const D3DXMATRIX &w) {
		auto *m = (D3DXMATRIX *)Ptr(chunk);
		ASSERT_TRUE(m) << chunk;
		for (int i = 0; i < 16; i++)
			EXPECT_NEAR(m->m[i / 4][i % 4], w.m[i / 4][i % 4], 1e-5) << chunk << " element " << i;
	};
	D3DXMatrixPerspectiveFovLH(&want, 0.8f, 1.5f, 1.0f, 100.0f);
	check("local m = _UD.MatrixCreate() _UD.MatrixPerspectiveFovLH(m, 0.8, 1.5, 1, 100) return m", want);
	D3DXMatrixOrthoOffCenterLH(&want, 0, 640, 0, 480, 1, 200);
	check("local m = _UD.MatrixCreate() _UD.MatrixOffCenterLH(m, 0, 640, 0, 480, 1, 200) return m", want);
	D3DXVECTOR3 eye(1, 2, -5), at(0, 0, 0), up(0, 1, 0);
	D3DXMatrixLookAtLH(&want, &eye, &at, &up);
	check("return _UD.MatrixCreateLookAt(1, 2, -5, 0, 0, 0, 0, 1, 0)", want);
	D3DXMatrixRotationYawPitchRoll(&a, 0.3f, 0.2f, 0.1f);
	D3DXMatrixScaling(&b, 2, 3, 4);
	// Scale comes first, then rotation, as D3DX's row vectors need. The translation is added
	// straight to the fourth row afterwards, so it is neither scaled nor rotated.
	D3DXMatrixMultiply(&want, &b, &a);
	want._41 += 1, want._42 += 2, want._43 += 3;
	check("return _UD.MatrixCreateEx(1, 2, 3, 0.3, 0.2, 0.1, 2, 3, 4)", want);
	D3DXMatrixInverse(&want, nullptr, &a);
	check("local m = _UD.MatrixCreate() _UD.MatrixRotationYawPitchRoll(m, 0.3, 0.2, 0.1) "
	      "_UD.MatrixInverse1(m) return m",
	      want);
	D3DXMatrixRotationX(&b, 0.7f);
	// MatrixMultiply2 stores a * b back into its first argument, which is why the chunk returns a.
	D3DXMatrixMultiply(&want, &a, &b);
	check("local a = _UD.MatrixCreate() _UD.MatrixRotationYawPitchRoll(a, 0.3, 0.2, 0.1) "
	      "local b = _UD.MatrixCreate() _UD.MatrixRotateX(b, 0.7) _UD.MatrixMultiply2(a, b) return a",
	      want);
	D3DXVECTOR3 axis(0, 0.6f, 0.8f);
	D3DXMatrixRotationAxis(&want, &axis, 1.1f);
	check("local m = _UD.MatrixCreate() _UD.MatrixRotationAxis(m, _UD.Vec3Create(0, 0.6, 0.8), 1.1) return m",
	      want);

	// Normalizing the clone must leave v alone: its length is still 5, and v dot n is 3 * 0.6 + 4
	// * 0.8 = 5.
	EXPECT_EQ(Run("local v = _UD.Vec3Create(3, 4, 0) local n = _UD.Vec3Clone(v) _UD.Vec3Normalize(n) "
	              "local x, y, z = _UD.Vec3Get(n) return _UD.Vec3Length(v), _UD.Vec3LengthSq(v), "
	              "_UD.Vec3Dot(v, n), x, y"),
	          "5|25|5|0.6|0.8");
	// A normal takes the quarter turn but no translation, so (1, 0, 0) becomes (0, 1, 0) with no 5
	// added. x is rounded to thousandths because the float cosine of pi / 2 is not exactly zero.
	EXPECT_EQ(Run("local o = _UD.Vec3Create() local m = _UD.MatrixCreatePos(5, 5, 5) _UD.MatrixRotateZ(m, "
	              "math.pi / 2) _UD.Vec3TransformNormal(o, _UD.Vec3Create(1, 0, 0), m) "
	              "local x, y = _UD.Vec3Get(o) return math.floor(x * 1000 + 0.5), y"),
	          "0|1");
	EXPECT_EQ(
	    Run("local m = _UD.MatrixCreatePos(1, 2, 3) _UD.MatrixAddPos(m, 1, 1, 1) return _UD.MatrixGetPos(m)"),
	    "2|3|4");
	// Both calls take alpha first and change the colour in place: red goes 1 * 0.5 + 0.25 = 0.75.
	// Blue ends at 2, so nothing is clamped to 1.
	auto *c = (D3DXCOLOR *)Ptr("local c = _UD.ColorCreate(1, 1, 1, 1) _UD.ColorMul(c, 0.5, 0.5, 0.25, 2) "
	                           "return _UD.ColorAdd(c, 0, 0.25, 0, 0)");
	ASSERT_TRUE(c);
	EXPECT_EQ(c->a, 0.5f);
	EXPECT_EQ(c->r, 0.75f);
	EXPECT_EQ(c->g, 0.25f);
	EXPECT_EQ(c->b, 2.0f);
	// 32-bit float results.
	EXPECT_EQ(Run("return _Mat_ToRadian(180), _Mat_ToDegree(1)"), "3.141593|57.29578");
	// Read straight from the stack, because the printed text is rounded to seven digits and would
	// hide a result computed in double.
	lua_getglobal(L, "_Mat_ToRadian");
	lua_pushnumber(L, 180);
	lua_call(L, 1, 1);
	EXPECT_EQ(lua_tonumber(L, -1), (double)(180.0f * 0.01745329238474369f));
	lua_settop(L, 0);
}

TEST_F(LuaUDTest, RegistryAndBlockLifetime)
{
	// Names are looked up without regard to case, and one block may have several names, each
	// counted.
	EXPECT_EQ(Run("local m = _UD.MatrixCreate() _UD.LudInsert('Cam', m) _UD.LudInsert('cam2', m) "
	              "return _UD.LudGet('CAM') == m, _UD.LudGet('none')"),
	          "true|null");
	EXPECT_EQ(Lud.Count(), 2);
	// Destroy removes every name that held the block.
	EXPECT_EQ(Run("_UD.Destroy(_UD.LudGet('cam')) return _UD.LudGet('cam'), _UD.LudGet('cam2')"),
	          "null|null");
	EXPECT_EQ(Lud.Count(), 0);
	EXPECT_EQ(
	    Run("local v = _UD.Vec3Create() _UD.LudInsert('v', v) _UD.LudRemoveLud(v) return _UD.LudGet('v')"),
	    "null");
	EXPECT_EQ(Run("_UD.LudInsert('a', _UD.FloatCreate()) _UD.LudClearAll() return _UD.LudGet('a')"), "null");

	// Blocks of a second state are freed when it closes, with their names; the first state's stay.
	const int before = UD_Count();
	// Stored in a Lua global as well, so the last check can compare the registry's pointer with
	// the one this state holds.
	Run("keep = _UD.MatrixCreate() _UD.LudInsert('keep', keep)");
	ASSERT_TRUE(LUA_Open(0));
	lua_State *L2 = LUA_GetState();
	LUA_OpenEngineLibrary(L2, "UD");
	{
		// The scope ends the second harness before its state is closed.
		fire_test::LuaHarness second(L2);
		second.Run("_UD.LudInsert('b', _UD.BoundingCreate()) _UD.LudInsert('m', _UD.MatrixCreate()) "
		           "_UD.ColorCreate(1, 1, 1, 1)");
	}
	// Four new blocks: keep, plus a bounding, a matrix and a colour from the second state. Only
	// three names exist, since the colour was never inserted. Closing the second state takes away
	// its three blocks and two names.
	EXPECT_EQ(UD_Count(), before + 4);
	EXPECT_EQ(Lud.Count(), 3);
	LUA_CloseCurrent();
	EXPECT_EQ(UD_Count(), before + 1);
	EXPECT_EQ(Lud.Count(), 1);
	EXPECT_EQ(Run("return _UD.LudGet('keep') == keep"), "true");
}

// Missing arguments, wrong types and blocks of the wrong kind: each entry returns its failure
// value and nothing raises.
TEST_F(LuaUDTest, NoRaiseTable)
{
	// Each pair is a call and its expected result: empty for no value, null for nil, ptr for a
	// block. ColorCreate and MaterialCreateEx still make a block without arguments, and MatrixFill
	// returns its matrix even when the entries are not a table.
	const std::vector<fire_test::LuaCase> cases = {
	    {"_UD.Destroy()", ""},
	    {"_UD.Destroy(_UD.CreateNULL())", ""},
	    {"_UD.ToString()", ""},
	    {"_UD.ToString(_UD.FloatCreate(), 100)", ""},
	    {"_UD.LudInsert()", ""},
	    {"_UD.LudGet(5)", "null"},
	    {"_UD.LudRemove('missing')", ""},
	    {"_UD.ColorClone('x')", "null"},
	    {"_UD.ColorSet(nil, 1, 1, 1, 1)", "null"},
	    {"_UD.ColorAdd(_UD.CreateNULL())", "null"},
	    {"_UD.ColorCreate()", "ptr"},
	    {"_UD.FloatWrite(nil, 1)", ""},
	    {"_UD.FloatTabCreate('x')", "null"},
	    {"_UD.FloatTabRead(nil, 0)", ""},
	    {"_UD.FloatTabRead(_UD.FloatTabCreate(2), 'x')", ""},
	    {"_UD.FloatTabWrite(_UD.FloatTabCreate(2), 99999999999, 1)", ""},
	    {"_UD.FloatTabSet(nil, {1})", ""},
	    {"_UD.FloatTabSet(_UD.FloatTabCreate(1), {1, 2, 3})", ""},
	    {"_UD.StringWrite(nil, 'x')", ""},
	    {"_UD.StringWrite(_UD.StringCreate(2), 5)", ""},
	    {"_UD.Vec3Get(nil)", ""},
	    {"_UD.Vec3Dot(_UD.Vec3Create(), nil)", ""},
	    {"_UD.Vec3Length({})", ""},
	    {"_UD.Vec3TransformNormal(_UD.Vec3Create(), _UD.Vec3Create(), _UD.Vec3Create())", ""},
	    {"_UD.MatrixClone(_UD.Vec3Create())", "null"},
	    {"_UD.MatrixGetPos(_UD.ColorCreate())", ""},
	    {"_UD.MatrixFill(nil, {{1, 1, 1}})", "null"},
	    {"_UD.MatrixFill(_UD.MatrixCreate(), 'x')", "ptr"},
	    {"_UD.MatrixMultiply(nil, nil, nil)", ""},
	    {"_UD.MatrixRotationAxis(_UD.MatrixCreate(), nil, 1)", ""},
	    {"_UD.MaterialCreateTable()", "null"},
	    {"_UD.MaterialCreateEx()", "ptr"},
	    {"_UD.MaterialSetDiffuse(_UD.MaterialCreate(), nil)", ""},
	    {"_UD.MaterialSetTable(_UD.MaterialCreate(), 3)", ""},
	    {"_UD.LightSetType(_UD.LightCreate(), 'NONE')", ""},
	    {"_UD.LightSetType(nil, 'POINT')", ""},
	    {"_UD.LightSetPos(_UD.LightCreate(), nil)", ""},
	    {"_UD.LightSetTable(_UD.LightCreate(), nil)", ""},
	    {"_UD.LightClone(_UD.ColorCreate())", "null"},
	    {"_UD.BoundingSet(_UD.MatrixCreate(), {})", ""},
	    {"_UD.BoundingSet(_UD.BoundingCreate(), 7)", ""},
	    {"_UD.BoundingGet(nil, 'fObjectRadius')", ""},
	    {"_Mat_ToDegree()", "0"},
	};
	objects_test::ExpectNoRaiseCalls(*lua, cases);
}

// Pointers that are not a live script block (another library's, a freed block) or a block too
// short for what the entry reads or writes: refused with a log line and the failure value; the
// bytes behind them are left alone.
TEST_F(LuaUDTest, ForeignFreedAndShortPointersRefused)
{
	char foreign[8] = "abcdefg";
	lua->SetPtr("foreign", foreign);
	// A new block could be given the freed matrix's address and make that pointer live again.
	// short is a real block, but its three floats are too few for a matrix, material, light or
	// bounding.
	Run("short = _UD.Vec3Create() col = _UD.ColorCreate(1, 1, 1, 1) mat = _UD.MatrixCreate()"
	    " freed = _UD.MatrixCreate() _UD.Destroy(freed)"); // the calls below make no blocks
	const char *pointers[] = {"foreign", "freed", "short"};
	// Only %s is the pointer under test. col, mat and the short passed to LightSetPos are valid
	// there, so a refusal can only come from the substituted one.
	const char *calls[][2] = {
	    {"_UD.MatrixClone(%s)", "null"},        {"_UD.MatrixSetIdentity(%s)", ""},
	    {"_UD.MatrixFill(%s, {{1, 2, 3}})", "null"}, {"_UD.MaterialSetPower(%s, 2)", ""},
	    {"_UD.MaterialSetDiffuse(%s, col)", ""},
	    {"_UD.LightSetPos(%s, short)", ""}, {"_UD.BoundingGet(%s, 'fObjectRadius')", ""},
	    {"_UD.MatrixMultiply(mat, %s, mat)", ""},
	};
	for (const char *ptr : pointers)
		for (const auto &c : calls) {
			char chunk[256];
			snprintf(chunk, sizeof(chunk), c[0], ptr);
			EXPECT_EQ(Run(std::string("return ") + chunk), c[1]) << chunk;
			EXPECT_NE(lua->Log().find("eRR:"), std::string::npos) << chunk << " logged nothing";
		}
	// The text is compared whole, so a write that changed any of its letters would show.
	EXPECT_STREQ(foreign, "abcdefg");
	// Text and table entries measure against the block's own size: none for a foreign pointer.
	EXPECT_EQ(Run("return _UD.ToString(foreign, 4)"), "");
	EXPECT_EQ(Run("return _UD.FloatTabRead(foreign, 0)"), "");
	Run("_UD.StringWrite(foreign, 'x') _UD.FloatTabWrite(foreign, 0, 1) _UD.FloatTabSet(foreign, {1})");
	EXPECT_STREQ(foreign, "abcdefg");
	// A right block is taken.
	EXPECT_EQ(Run("local m = _UD.MatrixCreate() _UD.MatrixFill(m, {{4, 1, 5}}) "
	              "return _UD.MatrixGetPos(m)"),
	          "5|0|0");
}

} // namespace
