// LUA_args_test.cpp: the binding kit: named options (arguments and table keys), the key cache,
// text conversion in both directions, the handle set and the fixed-location error log.
#include "common/luatest.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_keycache.h"
#include "lua/LUA_tableReader.h"
#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace fire_test;

namespace {

enum
{
	BLEND_NONE = -1,
	BLEND_ADD = 3,
	BLEND_ALPHA = 7
};
const LUA_option_s s_blend[] = {{"add", BLEND_ADD}, {"alpha", BLEND_ALPHA}, {nullptr, 0}};

int Option(lua_State *L)
{
	lua_pushnumber(L, LUA_ArgOption(L, 1, s_blend, BLEND_NONE));
	return 1;
}

// Keys(t) -> the options of t's keys in walk order, summed with their positions.
int Keys(lua_State *L)
{
	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	int sum = 0;
	while (r.Next(1) > 0) {
		sum += r.KeyOption(s_blend, BLEND_NONE);
		r.SkipValue();
	}
	r.LeaveTable(1);
	lua_pushnumber(L, sum);
	return 1;
}

// Wide(s, cap) -> s read as 8-bit text into cap units, pushed back as 8-bit.
int Wide(lua_State *L)
{
	char16_t buf[16];
	const int cap = LUA_ArgInt(L, 2, 16);
	LUA_ArgWide(L, 1, buf, cap < 16 ? cap : 16);
	LUA_PushAnsi(L, buf, 100);
	return 1;
}

// Narrow(bytes, cutAtZero) -> UTF-16 bytes as UTF-8 (nothing when the conversion fails).
int Narrow(lua_State *L)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, 1, &len, nullptr);
	return LUA_PushNarrowBytes(L, CP_UTF8, bytes, len, LUA_ArgBool(L, 2, false)) ? 1 : 0;
}

// ToWide(s) -> s as UTF-16 bytes.
int ToWide(lua_State *L)
{
	size_t len = 0;
	const char *text = LUA_ArgLString(L, 1, &len, "");
	return LUA_PushWide(L, CP_UTF8, text, len) ? 1 : 0;
}

// Dword(v) -> LUA_ArgDword of v (default 7) as a hex string; Float(v) -> LUA_ArgFloat (default 7).
int Dword(lua_State *L)
{
	char hex[16];
	snprintf(hex, sizeof hex, "%08X", (unsigned)LUA_ArgDword(L, 1, 7));
	lua_pushstring(L, hex);
	return 1;
}

int Float(lua_State *L)
{
	const float f = LUA_ArgFloat(L, 1, 7.0f);
	lua_pushstring(L, std::isnan(f) ? "nan" : f == FLT_MAX ? "max" : f == -FLT_MAX ? "-max" : std::to_string(f).c_str());
	return 1;
}

// Block(p, bytes) -> "ok" with the pointer taken, "none" for an absent one, "refused".
int Block(lua_State *L)
{
	void *p = nullptr;
	const bool ok = LUA_ArgBlock(L, 1, (size_t)LUA_ArgInt(L, 2, 0), "Block", &p);
	lua_pushstring(L, !ok ? "refused" : p ? "ok" : "none");
	return 1;
}

int Handle(lua_State *L)
{
	void *p = LUA_NeedHandle(L, 1, LUA_HANDLE_LISTING, "Handle", "listing");
	lua_pushstring(L, p ? "ok" : "refused");
	return 1;
}

// Each(t) -> "option:key" of t's string keys, sorted, joined by commas.
int Each(lua_State *L)
{
	std::vector<std::string> seen;
	LUA_ForEachOption(L, 1, s_blend, BLEND_NONE, [&](int k, const char *key, int v) {
		seen.push_back(std::to_string(k) + ":" + key + "=" + (lua_isnumber(L, v) ? "n" : "x"));
	});
	std::sort(seen.begin(), seen.end());
	std::string out;
	for (const std::string &s : seen)
		out += (out.empty() ? "" : ",") + s;
	lua_pushstring(L, out.c_str());
	return 1;
}

// Colour(t, list) -> LUA_ArgColour of t as hex (keys, or the list form when `list`); default 12345678.
int Colour(lua_State *L)
{
	char hex[16];
	const LUA_colour_form_e form = LUA_ArgBool(L, 2, false) ? LUA_COLOUR_LIST : LUA_COLOUR_KEYS;
	snprintf(hex, sizeof hex, "%08X", (unsigned)LUA_ArgColour(L, 1, form, 0x12345678u));
	lua_pushstring(L, hex);
	return 1;
}

// Shape(t) -> "floats x y z|rect x y w h|int v": items 1..3 of t, t's x/y/w/h keys by first letter
// (slots start at -1), and LUA_ArgIntIn of argument 2 held to -10..10 (default 99).
int Shape(lua_State *L)
{
	float f[3];
	const bool table = LUA_ArgFloats(L, 1, f, 3);
	double r[4] = {-1, -1, -1, -1};
	LUA_ArgByFirstChar(L, 1, "xywh", r);
	char out[160];
	snprintf(out, sizeof out, "%s %g %g %g|%g %g %g %g|%d", table ? "t" : "-", f[0], f[1], f[2], r[0], r[1], r[2],
	         r[3], LUA_ArgIntIn(L, 2, -10, 10, 99));
	lua_pushstring(L, out);
	return 1;
}

// Call(name, arg) -> "status result" of LUA_CallNumber(name) with the one number argument.
int Call(lua_State *L)
{
	static const char *const names[] = {"ok", "missing", "failed", "not a number"};
	const char *name = LUA_ArgString(L, 1, nullptr);
	const double arg = LUA_ArgNumber(L, 2, 0);
	double result = -1;
	const LUA_call_e status = LUA_CallNumber(L, name, &result, [&](lua_State *L) {
		lua_pushnumber(L, arg);
		return 1;
	});
	char out[64];
	snprintf(out, sizeof out, "%s %g %d", names[status], result, lua_gettop(L));
	lua_pushstring(L, out);
	return 1;
}

class BindingKit : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		lua_register(lua.L, "Option", Option);
		lua_register(lua.L, "Keys", Keys);
		lua_register(lua.L, "Wide", Wide);
		lua_register(lua.L, "Narrow", Narrow);
		lua_register(lua.L, "ToWide", ToWide);
		lua_register(lua.L, "Dword", Dword);
		lua_register(lua.L, "Float", Float);
		lua_register(lua.L, "Block", Block);
		lua_register(lua.L, "Handle", Handle);
		lua_register(lua.L, "Each", Each);
		lua_register(lua.L, "Colour", Colour);
		lua_register(lua.L, "Shape", Shape);
		lua_register(lua.L, "Call", Call);
	}
	LuaHarness lua;
};

TEST_F(BindingKit, OptionsByNameOrValueNeverRaise)
{
	ExpectNoRaise(lua, {
	                       {"return Option('add')", "3"},
	                       {"return Option('ALPHA')", "7"},
	                       {"return Option(7)", "7"},
	                       {"return Option(3.5)", "-1"},
	                       {"return Option('3')", "-1"}, // a numeric string is a name
	                       {"return Option('mul')", "-1"},
	                       {"return Option()", "-1"},
	                       {"return Option({})", "-1"},
	                       {"return Option(0/0)", "-1"},
	                       {"return Keys{add = 1, Alpha = 2, other = 3, [5] = 4}", "8"}, // 3 + 7 - 1 - 1
	                       {"return Keys()", "0"},
	                   });
}

// Numbers that stand for DWORDs (colours, masks, render-state values) wrap to their 32 bits from
// -2^31 to 2^32-1; floats follow one rule for NaN and values beyond the float range.
TEST_F(BindingKit, DwordsWrapAndFloatsSaturate)
{
	ExpectNoRaise(lua, {
	                       {"return Dword(0xFFCC2211)", "FFCC2211"},
	                       {"return Dword(2^32 - 1)", "FFFFFFFF"},
	                       {"return Dword(2^31)", "80000000"},
	                       {"return Dword(0x7FFFFFFF)", "7FFFFFFF"},
	                       {"return Dword(-1)", "FFFFFFFF"},
	                       {"return Dword(-2^31)", "80000000"},
	                       {"return Dword(-1.9)", "FFFFFFFF"}, // truncated towards zero first
	                       {"return Dword(3.99)", "00000003"},
	                       {"return Dword('0x10')", "00000010"}, // a numeric string counts
	                       {"return Dword(0/0)", "00000000"},
	                       {"return Dword(1e300)", "00000000"},
	                       {"return Dword()", "00000007"},
	                       {"return Dword('x')", "00000007"},
	                       {"return Float(0.5)", "0.500000"},
	                       {"return Float(1e300)", "max"},
	                       {"return Float(1/0)", "max"},
	                       {"return Float(-1e39)", "-max"},
	                       {"return Float(0/0)", "nan"},
	                       {"return Float({})", "7.000000"},
	                   });
}

// A block or handle argument means the same in every library: absent is null, a live block of
// enough bytes or a live handle of the kind is taken, anything else is refused with a log line.
TEST_F(BindingKit, BlocksAndHandlesByTheHandleSet)
{
	static char block[16], listing;
	LUA_Handles().AddBlock(block, LUA_HANDLE_BLOCK, sizeof block);
	LUA_Handles().Add(&listing, LUA_HANDLE_LISTING);
	lua_pushlightuserdata(lua.L, block);
	lua_setglobal(lua.L, "block");
	lua_pushlightuserdata(lua.L, &listing);
	lua_setglobal(lua.L, "listing");
	lua_pushlightuserdata(lua.L, block + 1);
	lua_setglobal(lua.L, "inside");
	ExpectNoRaise(lua, {
	                       {"return Block(block, 16)", "ok"},
	                       {"return Block(block, 17)", "refused"},
	                       {"return Block(inside, 1)", "refused"},
	                       {"return Block(listing, 1)", "refused"}, // a handle is no block
	                       {"return Block(nil, 64)", "none"},
	                       {"return Block(5, 64)", "none"},
	                       {"return Handle(listing)", "ok"},
	                       {"return Handle(block)", "refused"},
	                       {"return Handle()", "refused"},
	                   });
	LUA_Handles().Drop(block, LUA_HANDLE_BLOCK);
	LUA_Handles().Drop(&listing, LUA_HANDLE_LISTING);
	ExpectNoRaise(lua, {{"return Block(block, 1)", "refused"}, {"return Handle(listing)", "refused"}});
}

// Freeing goes through Release (or Take): a block is let go of by the step the set was given, once,
// on the thread that gave it; a handle that is no block, a Drop (memory kept), a pointer not live
// and a block freed on another thread are only forgotten.
TEST(HandleSet, ReleasedBlocksAreLetGoOfOnTheSettingThreadOnly)
{
	static std::vector<std::pair<const void *, size_t>> letGo;
	letGo.clear();
	LUA_CHandleSet set;
	set.SetLetGo([](const void *p, size_t n) { letGo.emplace_back(p, n); });
	static char a[16], b[8], c[4], d[2], listing;
	set.AddBlock(a, LUA_HANDLE_BLOCK, sizeof a);
	set.AddBlock(b, LUA_HANDLE_IMAGE, sizeof b);
	set.AddBlock(c, LUA_HANDLE_UD_BLOCK, sizeof c);
	set.AddBlock(d, LUA_HANDLE_NET_REPLY, sizeof d);
	set.Add(&listing, LUA_HANDLE_LISTING);
	EXPECT_FALSE(set.Release(a, LUA_HANDLE_IMAGE)); // not of that kind: kept
	EXPECT_TRUE(set.Release(a, LUA_HANDLE_BLOCK));
	EXPECT_FALSE(set.Release(a, LUA_HANDLE_BLOCK));
	EXPECT_TRUE(set.Drop(b, LUA_HANDLE_IMAGE));
	int kind = 0;
	size_t bytes = 0;
	EXPECT_TRUE(set.Take(c, &kind, &bytes));
	EXPECT_TRUE(set.Release(&listing, LUA_HANDLE_LISTING));
	std::thread([&] { EXPECT_TRUE(set.Release(d, LUA_HANDLE_NET_REPLY)); }).join();
	EXPECT_EQ(0, set.Count());
	const std::vector<std::pair<const void *, size_t>> want = {{a, sizeof a}, {c, sizeof c}};
	EXPECT_EQ(want, letGo);
}

// One colour rule: each component held to 0..1 (past 1 full, negative and NaN 0), truncated to 8
// bits; keys by their first letter in any case, or four numbers r, g, b, a in order.
TEST_F(BindingKit, ColoursHoldEachComponentToTheRange)
{
	ExpectNoRaise(lua, {
	                       {"return Colour{r = 1}", "00FF0000"}, // no alpha: transparent
	                       {"return Colour{R = 0.5, Green = 2, b = -1, A = 0/0}", "007FFF00"},
	                       {"return Colour{red = 1.5, alpha = 1, blue = 1e300, g = -1e300}", "FFFF00FF"},
	                       {"return Colour{r = 'x', g = '0.25', b = {}, a = 1}", "FF003F00"},
	                       {"return Colour{x = 1, [1] = 1}", "00000000"},
	                       {"return Colour({1.5, 0.5, -0.5, 1}, true)", "FFFF7F00"},
	                       {"return Colour({0/0, 1/0, -1/0}, true)", "0000FF00"},
	                       {"return Colour({r = 1}, true)", "00000000"},
	                       {"return Colour(5)", "12345678"},
	                       {"return Colour()", "12345678"},
	                   });
}

TEST_F(BindingKit, ListsFirstLetterTablesAndHeldIntegers)
{
	ExpectNoRaise(lua, {
	                       {"return Shape({1, 2, 'x'}, 5)", "t 1 2 0|-1 -1 -1 -1|5"},
	                       {"return Shape({1e300, x = 3, width = 4, height = 5, yy = 6}, 11)", "t 3.40282e+38 0 0|3 6 4 5|10"},
	                       {"return Shape({X = 1, [1] = 2}, -1e300)", "t 2 0 0|-1 -1 -1 -1|-10"},
	                       {"return Shape({x = 'a'}, 0/0)", "t 0 0 0|0 -1 -1 -1|0"},
	                       {"return Shape(7, 'q')", "- 0 0 0|-1 -1 -1 -1|99"},
	                   });
}

// A call of a named global function that must answer a number: each outcome told apart, the
// result 0 unless it is a number, the stack as it was.
TEST_F(BindingKit, NamedCallsReportMissingFailedAndNotANumber)
{
	lua.Run("function Twice(n) return n * 2 end function Raise() error('boom') end "
	        "function Text() return '5' end function Nothing() end notAFunction = 3");
	LogSink log;
	ExpectNoRaise(lua, {
	                       {"return Call('Twice', 21)", "ok 42 2"},
	                       {"return Call('Missing', 1)", "missing 0 2"},
	                       {"return Call('notAFunction', 1)", "missing 0 2"},
	                       {"return Call('', 1)", "missing 0 2"},
	                       {"return Call(nil, 1)", "missing 0 2"},
	                       {"return Call('Raise', 1)", "failed 0 2"},
	                       {"return Call('Text', 1)", "not a number 0 2"},
	                       {"return Call('Nothing', 1)", "not a number 0 2"},
	                   });
	EXPECT_TRUE(log.Has("boom")) << log.Text();
}

TEST_F(BindingKit, KeyIteratorOverOptionTables)
{
	ExpectNoRaise(lua, {
	                       {"return Each{ADD = 1, alpha = 'a', other = 2, [1] = 5}",
	                        "-1:other=n,3:ADD=n,7:alpha=x"},
	                       {"return Each{}", ""},
	                       {"return Each(5)", ""},
	                   });
}

// Names found inside texts: the first listed one wins (so the order of the list is the rule),
// all listed ones for flags; case counts; a null text finds nothing.
TEST(BindingKitWords, FirstContainedNameAndContainedFlags)
{
	static const LUA_option_s target[] = {{"normal", 0}, {"present", 1}, {"locked", 2}, {"map", 3}, {nullptr, 0}};
	static const LUA_option_s flags[] = {{"bsphere", 1}, {"bbox", 2}, {"bmesh", 3}, {"bmeshfull", 4}, {nullptr, 0}};
	const struct
	{
		const char *text;
		int first, all;
	} cases[] = {
	    {"present", 1, 0},           {"locked present", 1, 0},  {"screen_map", 3, 0}, {"Present", -1, 0},
	    {"", -1, 0},                 {nullptr, -1, 0},          {"bsphere", -1, 1},    {"bsphere bbox", -1, 3},
	    {"bmeshfull", -1, 7},        {"bbox bmesh", -1, 3},     {"BBOX", -1, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text ? c.text : "(null)");
		EXPECT_EQ(LUA_FindOptionIn(c.text, target, -1), c.first);
		EXPECT_EQ(LUA_OptionFlagsIn(c.text, flags), c.all);
	}
	EXPECT_EQ(LUA_FindOptionIn("normal", nullptr, 9), 9);
	EXPECT_EQ(LUA_OptionFlagsIn("bbox", nullptr), 0);
}

TEST_F(BindingKit, TextBothWays)
{
	ExpectNoRaise(lua, {
	                       {"return Wide('hello')", "hello"},
	                       {"return Wide('hello', 3)", "he"}, // cut to cap - 1 units
	                       {"return Wide(5)", ""},
	                       {"return ToWide('ab') == 'a\\0b\\0'", "true"},
	                       {"return ToWide('ab\\0cd') == 'a\\0b\\0'", "true"}, // up to the first zero unit
	                       {"return ToWide('')", ""},
	                       {"return Narrow('a\\0b\\0c')", "ab"}, // an odd last byte is ignored
	                       {"return Narrow('a\\0\\0\\0b\\0')", "a"},
	                       {"return Narrow(ToWide('\\195\\169t'))", "\xc3\xa9t"},
	                       {"return Narrow({})", ""},
	                   });
}

TEST(HandleSet, LiveKindsAndBlockSizes)
{
	LUA_CHandleSet set;
	char block[8], other;
	EXPECT_FALSE(set.Add(nullptr, LUA_HANDLE_BLOCK));
	EXPECT_TRUE(set.AddBlock(block, LUA_HANDLE_BLOCK, sizeof block));
	EXPECT_TRUE(set.Add(&other, LUA_HANDLE_LISTING));
	EXPECT_TRUE(set.Has(block, LUA_HANDLE_BLOCK));
	EXPECT_FALSE(set.Has(block, LUA_HANDLE_LISTING));
	EXPECT_FALSE(set.Has(block + 1, LUA_HANDLE_BLOCK)); // inside a block is not a handle
	EXPECT_TRUE(set.Bytes(block, 8));
	EXPECT_FALSE(set.Bytes(block, 9));
	EXPECT_FALSE(set.Bytes(&other, 0)); // a listing holds no bytes
	EXPECT_FALSE(set.Drop(block, LUA_HANDLE_LISTING));
	EXPECT_TRUE(set.Drop(block, LUA_HANDLE_BLOCK));
	EXPECT_FALSE(set.Drop(block, LUA_HANDLE_BLOCK)); // freed twice
	EXPECT_FALSE(set.Bytes(block, 0));
	EXPECT_EQ(set.Count(), 1);
}

TEST(LogMacros, FixedLocationAndSourceLocation)
{
	LogSink sink;
	S_LOG_ERR_AT(19, "luacall_OneArg", "LUA_globals", "Function:%s x\n", "f");
	EXPECT_EQ(sink.Text(), "eRR:l:19 f:luacall_OneArg file:LUA_globals \neRR:Function:f x\n");
	sink.Clear();
	S_LOG_ERR("m\n");
	EXPECT_NE(sink.Text().find(" file:LUA_args_test \neRR:m\n"), std::string::npos) << sink.Text();
}

// The key cache answers from memory only for the same pointer holding the same text: a key's
// memory reused for another string (Lua frees and reuses string memory) is matched afresh, and
// long keys are matched every time. The walker reads string keys only.
TEST(KeyCache, SamePointerNewTextIsMatchedAfresh)
{
	LUA_CKeyCache<int> cache;
	int matches = 0;
	auto match = [&](const char *key) {
		matches++;
		return LUA_FindOption(key, s_blend, BLEND_NONE);
	};
	char key[64] = "Add";
	EXPECT_EQ(BLEND_ADD, cache.Get(key, match));
	EXPECT_EQ(BLEND_ADD, cache.Get(key, match));
	EXPECT_EQ(1, matches);
	strcpy(key, "alpha"); // same address, another key
	EXPECT_EQ(BLEND_ALPHA, cache.Get(key, match));
	strcpy(key, "alph");  // a prefix of the remembered text
	EXPECT_EQ(BLEND_NONE, cache.Get(key, match));
	strcpy(key, "");
	EXPECT_EQ(BLEND_NONE, cache.Get(key, match));
	EXPECT_EQ(4, matches);
	const std::string longKey(LUA_KEYCACHE_TEXT, 'a');
	cache.Get(longKey.c_str(), match);
	cache.Get(longKey.c_str(), match);
	EXPECT_EQ(6, matches);

	LuaHarness lua;
	luaL_dostring(lua.L, "return {add = 1, ALPHA = 2, [1] = 3, [true] = 4, other = 5}");
	std::vector<std::string> seen;
	LUA_ForEachKey(lua.L, -1, cache, match, [&](int k, int v) {
		seen.push_back(std::to_string(k) + "=" + lua_tostring(lua.L, v));
	});
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ((std::vector<std::string>{"-1=5", "3=1", "7=2"}), seen);
	EXPECT_EQ(1, lua_gettop(lua.L));
}

// Keys walked from a Lua table are pinned by the cache: a key whose tables are all gone stays
// one string through a full collection, so it is still known by its pointer; closing the state
// retires its pins, and a later state's keys are matched afresh.
struct BlendMatch // the blend names, counting the cache's misses in `calls`
{
	int &calls;
	int operator()(const char *key) const
	{
		calls++;
		return LUA_FindOption(key, s_blend, BLEND_NONE);
	}
};

TEST(KeyCache, PinnedKeysLiveWithTheirStateAndAreForgottenWhenItCloses)
{
	LUA_CKeyCache<int> cache;
	int matches = 0;
	const BlendMatch match{matches};
	auto walk = [&](lua_State *L, const char *chunk) {
		luaL_dostring(L, chunk);
		std::vector<int> seen;
		LUA_ForEachKey(L, -1, cache, match, [&](int k, int) { seen.push_back(k); });
		lua_pop(L, 1);
		return seen;
	};
	const uint32_t epoch = LUA_keyCacheEpoch;
	{
		LuaHarness lua;
		// The key is built at run time, so only the table refers to it.
		EXPECT_EQ(std::vector<int>{BLEND_ALPHA}, walk(lua.L, "return {[string.rep('al', 1) .. 'pha'] = 1}"));
		EXPECT_EQ(1, matches);
		lua_gc(lua.L, LUA_GCCOLLECT, 0);
		EXPECT_EQ(std::vector<int>{BLEND_ALPHA}, walk(lua.L, "return {[string.rep('al', 1) .. 'pha'] = 2}"));
		EXPECT_EQ(1, matches);
		lua_pushstring(lua.L, "alpha");
		EXPECT_EQ(BLEND_ALPHA, cache.Get(lua.L, -1, lua_tostring(lua.L, -1), 5, match));
		EXPECT_EQ(1, matches);
		lua_pop(lua.L, 1);
		EXPECT_EQ(epoch, LUA_keyCacheEpoch);
	}
	EXPECT_NE(epoch, LUA_keyCacheEpoch);
	LuaHarness lua;
	EXPECT_EQ(std::vector<int>{BLEND_ALPHA}, walk(lua.L, "return {alpha = 1}"));
	EXPECT_EQ(2, matches);
	EXPECT_EQ(std::vector<int>{BLEND_ADD}, walk(lua.L, "return {ADD = 1}"));
	EXPECT_EQ(std::vector<int>{BLEND_ADD}, walk(lua.L, "return {ADD = 2}"));
	EXPECT_EQ(3, matches);
	EXPECT_EQ(0, lua_gettop(lua.L));
}

} // namespace
