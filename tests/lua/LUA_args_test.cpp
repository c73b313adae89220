// LUA_args_test.cpp: the binding kit: named options (arguments and table keys), text
// conversion in both directions, the handle set and the fixed-location error log.
#include "common/luatest.h"
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_tableReader.h"
#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
