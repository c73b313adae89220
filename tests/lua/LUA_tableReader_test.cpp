// LUA_tableReader_test.cpp: the table reader on a plain lua_State.
// Each case builds a table from a Lua expression, walks it with one usage pattern, and checks
// what was read and that the stack is back at its height before the reader was made.
#include "lua/LUA_tableReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Drives the table reader through many short walks, each reduced to a string so that one
// comparison covers values, status and depth together. PushTable evaluates a Lua expression, the
// reader is made on the result, and the walk either advances with Next and then takes the value
// with a Get or EnterValue call, or uses the positional readers, which advance by themselves. Two
// further tests put the table below other values and nest it forty levels deep. All of them end by
// comparing the stack height with the one noted before the reader was made.
char s_marker; // the address handed to the script as light userdata

// Relies on %g, which prints at most six significant digits and drops trailing zeros: 10.0 gives
// "10" and 12.5 gives "12.5", well within 32 bytes.
std::string Num(double d)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%g", d);
	return buf;
}

// Walks every item with Next (quiet 0) and records "key=value" and subtable brackets.
std::string WalkNamed(LUA_CTableReader &r)
{
	std::string out;
	// EnterTable returns 0 on success, so a non-zero result means the value was no table.
	if (r.EnterTable())
		return "notable";
	// Next(0) leaves finished subtables on its own and returns 0 only when the outermost level
	// ends, so this flat loop covers nested tables and needs no LeaveTable.
	while (r.Next(0)) {
		out += r.keyName;
		out += "=";
		if (r.valueType == LUA_TNUMBER)
			out += Num(r.GetNumber());
		else if (r.valueType == LUA_TSTRING)
			out += r.GetString();
		else if (r.valueType == LUA_TTABLE) {
			// Only the opening bracket is recorded, because the loop gets no item for the end of a
			// subtable. {1, {2, 3}, 4} therefore gives "__idx={__idx=2;__idx=3;__idx=4;" after the
			// first item.
			out += "{";
			r.EnterValue(); // the walk goes into the subtable and comes back out by itself
			continue;
		} else {
			out += "?";
			r.SkipValue();
		}
		out += ";";
	}
	return out;
}

// One usage pattern. The walk gets a fresh reader that has not entered the table yet, and returns
// the text to compare with expect.
struct Case
{
	const char *name;
	const char *table; // Lua expression
	std::function<std::string(LUA_CTableReader &)> walk;
	const char *expect;
};

class TableReaderTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
	}
	void TearDown() override { lua_close(L); }

	// Pushes the value of `expr` plus a sentinel below it, so stray pops show.
	void PushTable(const char *expr)
	{
		// Pushed first, so it ends up directly under the table, at height - 1. The function
		// returns void because the ASSERT_ macros need that.
		lua_pushstring(L, "sentinel");
		std::string chunk = std::string("return ") + expr;
		ASSERT_EQ(0, luaL_loadstring(L, chunk.c_str())) << expr;
		// The call replaces the compiled chunk with its single result, so the table's index is the
		// stack top afterwards.
		ASSERT_EQ(0, lua_pcall(L, 0, 1, 0));
	}
	lua_State *L = nullptr;
};

TEST_F(TableReaderTest, PatternsKeepTheStack)
{
	const Case cases[] = {
	    {"named keys", "{a=1, b='x'}",
	     [](LUA_CTableReader &r) {
		     // Key order of a hash part is not fixed: read both and sort.
		     std::string a, b;
		     r.EnterTable();
		     while (r.Next(0)) {
			     if (std::string(r.keyName) == "a")
				     a = Num(r.GetNumber());
			     else if (std::string(r.keyName) == "b")
				     b = r.GetString();
			     else
				     r.SkipValue();
		     }
		     return a + "," + b;
	     },
	     "1,x"},
	    {"array items are __idx", "{10, 20}", WalkNamed, "__idx=10;__idx=20;"},
	    {"walk goes into subtables and back", "{1, {2, 3}, 4}", WalkNamed,
	     "__idx=1;__idx={__idx=2;__idx=3;__idx=4;"},
	    {"GetVec4 of three numbers repeats the last", "{{1, 2, 3}}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     // GetVec4 takes the next item, opens it, reads it and closes it again, so the single
		     // LeaveTable below is for the outer table only.
		     float *v = r.GetVec4();
		     std::string s = Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]);
		     r.LeaveTable(0);
		     return s;
	     },
	     "1 2 3 3"},
	    {"positional: number, vec3, float array, number", "{7, {1, 2, 3}, {4, 5}, 9}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     std::string s = Num(r.NextNumber());
		     float *v = r.GetVec3();
		     s += " " + Num(v[0]) + Num(v[1]) + Num(v[2]);
		     // The -1 marks show which elements get written: {4, 5} fills two, and the other two
		     // keep -1.
		     float arr[4] = {-1, -1, -1, -1};
		     s += " r" + std::to_string(r.GetFloatArray(4, arr));
		     s += " " + Num(arr[0]) + Num(arr[1]) + Num(arr[2]) + Num(arr[3]);
		     s += " " + Num(r.NextNumber());
		     r.LeaveTable(0);
		     return s;
	     },
	     "7 123 r0 45-1-1 9"},
	    {"item that is no table reads as empty and is passed", "{5, 6, {1, 2, 3}}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     float *v = r.GetVec3(); // item 5: not a table
		     std::string s = Num(v[0]) + " st" + std::to_string(r.status);
		     // The failed GetVec3 has used up item 5, so this reads 6 and not 5 again.
		     s += " " + Num(r.NextNumber()); // goes on with 6
		     v = r.GetVec3();
		     s += " " + Num(v[0]) + Num(v[1]) + Num(v[2]);
		     r.LeaveTable(0);
		     return s;
	     },
	     "0 st2 6 123"},
	    {"NextNumber past the end keeps the last number", "{4}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     std::string s = Num(r.NextNumber());
		     // Two tries show that reading past the end is repeatable: both return the last number
		     // 4 with status 3, and LeaveTable then sets the status back to 0.
		     for (int i = 0; i < 2; i++) {
			     const double d = r.NextNumber();
			     s += " " + Num(d) + " st" + std::to_string(r.status);
		     }
		     r.LeaveTable(0);
		     return s + " st" + std::to_string(r.status);
	     },
	     "4 4 st3 4 st3 st0"},
	    {"GetVec3 past the end of the level", "{{1, 2, 3}}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.GetVec3();
		     // No item is left, so each component takes the last number read, the 3 of the first
		     // vector, and status 3 reports the end.
		     float *v = r.GetVec3();
		     std::string s = Num(v[0]) + Num(v[1]) + Num(v[2]) + " st" + std::to_string(r.status);
		     r.LeaveTable(0);
		     return s;
	     },
	     "333 st3"},
	    {"GetRange with one and two numbers", "{{5}, {2, 8}}",
	     [](LUA_CTableReader &r) {
		     std::string s;
		     float lo = 0, hi = 0;
		     r.EnterTable();
		     // The comparison with 0 matters: with quiet 1 the end is reported as -1, which a bare
		     // condition would take as true. The level also stays open then, hence the LeaveTable
		     // after the loop.
		     while (r.Next(1) > 0) {
			     r.GetRange(&lo, &hi);
			     s += Num(lo) + "-" + Num(hi) + " ";
		     }
		     r.LeaveTable(1);
		     return s;
	     },
	     "5-5 2-8 "},
	    {"GetRange on a value that is no table", "{7}",
	     [](LUA_CTableReader &r) {
		     // Starting at -1 shows what a non-table does: lo is set to 0 and hi is left alone.
		     // The 7 is used up all the same, so the following Next reports the end.
		     float lo = -1, hi = -1;
		     r.EnterTable();
		     r.Next(1);
		     r.GetRange(&lo, &hi);
		     std::string s = Num(lo) + " " + Num(hi);
		     s += " next" + std::to_string(r.Next(1));
		     r.LeaveTable(1);
		     return s;
	     },
	     "0 -1 next-1"},
	    {"GetFloatArrayPair copies a missing second array", "{{{1, 2}}, {{3, 4}, {5, 6}}}",
	     [](LUA_CTableReader &r) {
		     std::string s;
		     r.EnterTable();
		     while (r.Next(1) > 0) {
			     float a[2] = {0, 0}, b[2] = {0, 0};
			     // The first item holds only {1, 2}, so b receives a copy of a and the text is
			     // "12/12". The second item has both arrays and gives "34/56".
			     r.GetFloatArrayPair(2, a, b);
			     s += Num(a[0]) + Num(a[1]) + "/" + Num(b[0]) + Num(b[1]) + " ";
		     }
		     r.LeaveTable(1);
		     return s;
	     },
	     "12/12 34/56 "},
	    {"quiet end of a subtable, then the parent goes on", "{{1}, 2}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.Next(1);
		     r.EnterValue();
		     std::string s = Num(r.NextNumber());
		     // The quiet end returns -1, sets keyName to "!endtable" and status to 3, but stays
		     // inside {1}. Only the LeaveTable(1) below goes back to the parent, where 2 is next.
		     int m = r.Next(1);
		     s += " " + std::to_string(m) + r.keyName + " st" + std::to_string(r.status);
		     r.LeaveTable(1);
		     s += " " + Num(r.NextNumber());
		     r.LeaveTable(0);
		     return s;
	     },
	     "1 -1!endtable st3 2"},
	    {"LeaveTable once too often", "{1}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.LeaveTable(0);
		     // No level is open any more: this sets status 1, and depth stays at 0 instead of
		     // going negative.
		     r.LeaveTable(0);
		     return "st" + std::to_string(r.status) + " d" + std::to_string(r.depth);
	     },
	     "st1 d0"},
	    {"a value that is not a table", "42",
	     [](LUA_CTableReader &r) {
		     const int e = r.EnterTable();
		     std::string s = "e" + std::to_string(e) + " st" + std::to_string(r.status);
		     // Nothing was entered, so Next(0) gives 0, the same answer as at the end of the
		     // outermost table, and a loop on it stops.
		     s += " n" + std::to_string(r.Next(0)); // must not loop forever
		     const double d = r.NextNumber();
		     s += " " + Num(d) + " st" + std::to_string(r.status);
		     return s;
	     },
	     "e1 st2 n0 0 st3"},
	    {"GetString of a number stays valid", "{12.5, 'abc', true}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.Next(1);
		     const char *t = r.GetString();
		     // The full collection runs before t is read. It could free the text made from 12.5 if
		     // nothing kept that string alive.
		     lua_gc(r.state, LUA_GCCOLLECT, 0);
		     std::string s = t;
		     size_t n = 0;
		     r.Next(1);
		     const char *abc = r.GetStringLen(&n);
		     s += " " + std::string(abc) + std::to_string(n);
		     r.Next(1);
		     s += r.GetString() ? " str" : " null";
		     r.LeaveTable(1);
		     return s;
	     },
	     "12.5 abc3 null"},
	    {"values left unread are dropped by the next advance", "{{1, 2}, 'x', 3}",
	     [](LUA_CTableReader &r) {
		     // Three advances with no read in between: the table {1, 2} and 'x' are discarded, and
		     // GetNumber sees only the third value, 3.
		     r.EnterTable();
		     r.Next(1);
		     r.Next(1);
		     r.Next(1);
		     std::string s = Num(r.GetNumber());
		     s += " " + std::to_string(r.Next(1));
		     r.LeaveTable(1);
		     return s;
	     },
	     "3 -1"},
	    {"userdata and nil", "{ud, false}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.Next(1);
		     void *p = r.GetUserData();
		     r.Next(1);
		     void *q = r.GetUserData();
		     r.LeaveTable(1);
		     return std::string(p == (void *)&s_marker ? "ud" : "?") + (q ? "!" : " null");
	     },
	     "ud null"},
	    {"value readers without a value change nothing", "{1}",
	     [](LUA_CTableReader &r) {
		     // Entering a table stands before its first item, so no value is ready yet. The Get
		     // calls return 0 or null without advancing, and NextNumber still finds the 1.
		     r.EnterTable();
		     std::string s = Num(r.GetNumber());
		     s += r.GetString() ? "!" : "-";
		     s += r.GetUserData() ? "!" : "-";
		     s += Num(r.NextNumber());
		     r.LeaveTable(0);
		     return s;
	     },
	     "0--1"},
	    {"named keys with subtables read as vectors and arrays",
	     "{pos={1, 2, 3}, col={4, 5, 6, 7}, arr={8, 9}, n=10}",
	     [](LUA_CTableReader &r) {
		     std::string pos, col, arr, n;
		     r.EnterTable();
		     while (r.Next(0)) {
			     const std::string key = r.keyName;
			     if (key == "pos") {
				     // EnterValue opens the subtable just found, and NextVec3 then reads its
				     // numbers from the level now open, unlike GetVec3, which expects the next
				     // item to be a table itself. No LeaveTable follows, since the next Next(0)
				     // comes back out.
				     r.EnterValue();
				     float *v = r.NextVec3();
				     pos = Num(v[0]) + Num(v[1]) + Num(v[2]);
			     } else if (key == "col") {
				     r.EnterValue();
				     float *v = r.NextVec4();
				     col = Num(v[0]) + Num(v[1]) + Num(v[2]) + Num(v[3]);
			     } else if (key == "arr") {
				     float a[3] = {-1, -1, -1};
				     r.EnterValue();
				     r.NextFloatArray(3, a);
				     arr = Num(a[0]) + Num(a[1]) + Num(a[2]);
			     } else if (key == "n") {
				     n = Num(r.GetNumber());
			     } else {
				     r.SkipValue();
			     }
		     }
		     return pos + " " + col + " " + arr + " " + n + " d" + std::to_string(r.depth);
	     },
	     "123 4567 89-1 10 d0"},
	    {"NextVec4 on a short level stops at its end", "{{1, 2}, 3}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.EnterTable();
		     // The level {1, 2} ends at the third component, which repeats the 2; the fourth stays
		     // 0, giving "1220". Meeting the end has also closed the level, so NextNumber reads
		     // the outer 3 with no LeaveTable between.
		     float *v = r.NextVec4();
		     std::string s = Num(v[0]) + Num(v[1]) + Num(v[2]) + Num(v[3]);
		     s += " " + Num(r.NextNumber()) + " st" + std::to_string(r.status);
		     r.LeaveTable(0);
		     return s;
	     },
	     "1220 3 st0"},
	    {"numbers from numeric strings, 0 from other values", "{'12', '3.5', 'x', true}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.Next(1);
		     std::string s = Num(r.GetNumber());
		     // 'x' and true yield 0, not the previous 3.5: the last number is repeated only past
		     // the end of a level, not for a value that cannot be converted.
		     for (int i = 0; i < 3; i++)
			     s += " " + Num(r.NextNumber());
		     r.LeaveTable(0);
		     return s;
	     },
	     "12 3.5 0 0"},
	    {"named keys keep their exact text, other keys are __idx", "{[2.5]=1, [true]=2, ['']=3}",
	     [](LUA_CTableReader &r) {
		     std::string s;
		     int idx = 0;
		     r.EnterTable();
		     while (r.Next(0)) {
			     if (std::string(r.keyName) == "__idx")
				     idx++;
			     else
				     s += "[" + std::string(r.keyName) + "]";
			     r.SkipValue();
		     }
		     return s + std::to_string(idx);
	     },
	     "[]2"},
	    {"named key holding a list of vectors", "{{k={{1, 2, 3}, {4, 5, 6, 7}}, after=8}}",
	     [](LUA_CTableReader &r) {
		     // The two parts are kept apart because the order of k and after in the hash part is
		     // not fixed.
		     std::string s, after;
		     r.EnterTable();
		     r.EnterTable(); // the inner table, depth 2
		     while (r.Next(0)) {
			     if (std::string(r.keyName) == "k") {
				     r.EnterValue();
				     float *v = r.GetVec3();
				     s += Num(v[0]) + Num(v[1]) + Num(v[2]);
				     v = r.GetVec4();
				     s += " " + Num(v[0]) + Num(v[1]) + Num(v[2]) + Num(v[3]);
				     // Closes the list under k by hand. The two levels around it are closed by
				     // Next(0) when it runs out of items, which is why depth is 0 at the end.
				     r.LeaveTable(0);
			     } else {
				     after = " " + std::string(r.keyName) + "=" + Num(r.GetNumber());
			     }
		     }
		     return s + after + " d" + std::to_string(r.depth);
	     },
	     "123 4567 after=8 d0"},
	    {"SkipValue at the end closes the level", "{{1}, 5}",
	     [](LUA_CTableReader &r) {
		     r.EnterTable();
		     r.EnterTable();
		     r.NextNumber();
		     r.NextNumber(); // end: status 3
		     // With the end already reached there is no value to skip, so the call leaves the
		     // level: depth goes from 2 to 1, and the next number is the outer 5.
		     r.SkipValue();
		     std::string s = "d" + std::to_string(r.depth);
		     s += " " + Num(r.NextNumber());
		     r.LeaveTable(0);
		     return s;
	     },
	     "d1 5"},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		lua_pushlightuserdata(L, (void *)&s_marker);
		lua_setglobal(L, "ud");
		PushTable(c.table);
		const int height = lua_gettop(L);
		std::string got;
		{
			// The table is the top value, so its index and the base height are the same. The inner
			// scope ends the reader before the stack is checked.
			LUA_CTableReader r(L, height, height);
			got = c.walk(r);
		}
		EXPECT_EQ(c.expect, got);
		EXPECT_EQ(height, lua_gettop(L));
		// The height alone would miss a pop too many that a later push made up for; the sentinel
		// shows it.
		EXPECT_STREQ("sentinel", lua_tostring(L, height - 1));
		// The cases share one Lua state, so the stack is emptied for the next one.
		lua_settop(L, 0);
	}
}

// A table given as an argument below other values: the reader works above the base.
TEST_F(TableReaderTest, TableBelowTheTop)
{
	// The stack holds the sentinel at 1, the table at 2, 99 at 3 and "other" at 4, so table index
	// and base differ here. The reader is still alive at the final checks, so LeaveTable alone
	// must restore the height.
	PushTable("{1, {2, 3}, 4}");
	const int tableIndex = lua_gettop(L);
	lua_pushnumber(L, 99);
	lua_pushstring(L, "other");
	const int height = lua_gettop(L);
	LUA_CTableReader r(L, tableIndex, height);
	r.EnterTable();
	EXPECT_EQ(1, r.NextNumber());
	float *v = r.GetVec3();
	EXPECT_EQ(2.0f, v[0]);
	EXPECT_EQ(3.0f, v[1]);
	EXPECT_EQ(3.0f, v[2]);
	EXPECT_EQ(4, r.NextNumber());
	r.LeaveTable(0);
	EXPECT_EQ(height, lua_gettop(L));
	EXPECT_STREQ("other", lua_tostring(L, -1));
	EXPECT_EQ(99, lua_tonumber(L, -2));
}

// Deep nesting: the walk opens and closes many levels and keeps the shape.
TEST_F(TableReaderTest, DeepNesting)
{
	// Forty levels go beyond the 20 free stack slots Lua guarantees a C function by default, so a
	// reader that keeps its open levels on the stack has to grow it.
	PushTable("{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{7}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}");
	const int height = lua_gettop(L);
	LUA_CTableReader r(L, height, height);
	r.EnterTable();
	int levels = 1;
	// Each call opens the first item of the level just entered. The failing call on 7 adds no
	// level, so the loop below has exactly the opened ones to leave.
	while (r.EnterTable() == 0)
		levels++;
	EXPECT_EQ(40, levels);
	EXPECT_EQ(2, r.status); // the 7 is no table
	while (r.depth > 0)
		r.LeaveTable(0);
	EXPECT_EQ(height, lua_gettop(L));
}

} // namespace
