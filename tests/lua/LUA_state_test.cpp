// LUA_state_test.cpp: the state stack, file runs, main(), memory records, nested states, the
// debug library and the global script functions, in-process on real Lua states.
// Each test works in its own temporary folder (made the main and current folder) and logs to a
// plain log file there, so the lines the engine writes can be checked.
#include "app/LuaF_dbg.h"
#include "app/app_main.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_state.h"
#include "platform/win32/win_crt.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

class LuaStateTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_EQ(0, chdir(dir.Path().c_str()));
		SYS_DirInitMain();
		logPath = dir.Path() + "/log.txt";
		std::u16string wlog(logPath.begin(), logPath.end());
		S_ConsoleCreate(2, nullptr, u"test", wlog.c_str(), 0, 0, 0, 0);
	}
	void TearDown() override
	{
		LUA_CloseAll();
		S_ConsoleClose();
	}
	std::string Log()
	{
		S_ConsoleClose();
		std::string text = ReadFile(logPath);
		std::u16string wlog(logPath.begin(), logPath.end());
		std::u16string wmore = wlog + u".more";
		S_ConsoleCreate(2, nullptr, u"test", wmore.c_str(), 0, 0, 0, 0);
		logPath += ".more";
		return text;
	}
	// Runs `code` in the current state; the value of `return ...` as text ("" for none).
	std::string Run(const char *code, lua_State *L = nullptr)
	{
		return fire_test::LuaHarness(L ? L : LUA_GetState()).RunFirst(code);
	}
	TempDir dir;
	std::string logPath;
};

TEST_F(LuaStateTest, DoFileResults)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *L = LUA_GetState();
	dir.Write("good.lua", "x = 5");
	dir.Write("syntax.lua", "x = = 5");
	dir.Write("runtime.lua", "error('boom')");
	dir.Write("shebang.lua", "#!/usr/bin/lua\nlocal t = debug\ny = 7");
	dir.Write("empty.lua", "");
	lua_pushstring(L, "keep");
	struct
	{
		const char *name;
		int expect;
	} cases[] = {{"missing.lua", 1}, {"good.lua", 1},    {"syntax.lua", 0},
	             {"runtime.lua", 0}, {"shebang.lua", 1}, {"empty.lua", 1}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.expect, LUA_DoFile(L, c.name, 0));
		EXPECT_EQ(1, lua_gettop(L));
	}
	EXPECT_EQ("5", Run("return x"));
	EXPECT_EQ("7", Run("return y"));
	// Normal mode reports nothing for a failing file.
	EXPECT_EQ(std::string::npos, Log().find("boom"));
}

TEST_F(LuaStateTest, CallMainResults)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *L = LUA_GetState();
	EXPECT_EQ(1, LUA_CallMain(L)); // no main
	Run("function main() return 7.9 end");
	EXPECT_EQ(7, LUA_CallMain(L));
	Run("function main() return -2.5 end");
	EXPECT_EQ(-2, LUA_CallMain(L));
	Run("function main() end");
	EXPECT_EQ(0, LUA_CallMain(L));
	// An error in normal mode is caught, logged and reported as 1.
	Run("function main() error('main failed') end");
	EXPECT_EQ(1, LUA_CallMain(L));
	EXPECT_EQ(0, lua_gettop(L));
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("function main() not defined\n"));
	EXPECT_NE(std::string::npos, log.find("function main(); noret  \n"));
	EXPECT_NE(std::string::npos, log.find("main failed"));
}

TEST_F(LuaStateTest, DebugModeMainAndErrorFile)
{
	ASSERT_TRUE(LUA_Open(1));
	EXPECT_TRUE(LUA_IsDebug());
	lua_State *L = LUA_GetState();
	Run("function main() return 7.9 end");
	EXPECT_EQ(0, LUA_CallMain(L));
	// _ERRORMESSAGE that is no function is not used as the handler.
	Run("_ERRORMESSAGE = 5 function main() error('deep trouble', 0) end");
	EXPECT_EQ(1, LUA_CallMain(L));
	EXPECT_EQ(" deep trouble", ReadFile(dir.Path() + "/_lasterror.err"));
	Run("_ERRORMESSAGE = function(m) return 'handled: ' .. m end");
	EXPECT_EQ(1, LUA_CallMain(L));
	EXPECT_EQ(" handled: deep trouble", ReadFile(dir.Path() + "/_lasterror.err"));
	// With keep-running a failing file is logged and gives 0; the process goes on.
	dir.Write("bad.lua", "x = = 1");
	EXPECT_EQ(0, LUA_DoFile(L, "bad.lua", 1));
	EXPECT_NE(std::string::npos, Log().find("-=DoFILE bad.lua ERROR=-"));
	EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaStateTest, SecondStateSwitchesDebugModeAndOpenerCount)
{
	ASSERT_TRUE(LUA_Open(0));
	ASSERT_TRUE(LUA_Open(1));
	EXPECT_TRUE(LUA_IsDebug());
	EXPECT_EQ(2, LUA_StateCount());
	LUA_CloseCurrent();
	EXPECT_TRUE(LUA_IsDebug()); // closing does not restore the earlier mode
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("LUA INFO: Open Lua state no.2 \n"));
	EXPECT_NE(std::string::npos, log.find("LUA IN DEBUGMODE\n"));
}

TEST_F(LuaStateTest, MemoryRecordsFollowTheirState)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *a = LUA_GetState();
	ASSERT_TRUE(LUA_Open(0));
	lua_State *b = LUA_GetState();
	void *wa = LUA_StateMemAlloc(100, a);
	void *wb = LUA_StateMemAlloc(100, b);
	LUA_StateMemAdd(new char[16], b, LUA_MEM_HEAP);
	LUA_StateMemAdd(new char[16], b, LUA_MEM_HEAP2);
	static char other[4];
	LUA_StateMemAdd(other, b, 7);
	ASSERT_TRUE(wa && wb);
	EXPECT_EQ(1, LUA_StateMemCount(a));
	EXPECT_EQ(4, LUA_StateMemCount(b));
	int dummy;
	EXPECT_EQ(0, LUA_StateMemFree(&dummy));
	EXPECT_EQ(1, LUA_StateMemFree(wb));
	EXPECT_EQ(3, LUA_StateMemCount(b));
	LUA_CloseCurrent(); // b
	EXPECT_EQ(0, LUA_StateMemCount(b));
	EXPECT_EQ(1, LUA_StateMemCount(a));
	EXPECT_NE(std::string::npos, Log().find("mem???\n"));
	LUA_CloseCurrent();
	EXPECT_EQ(0, LUA_StateMemCount(nullptr));
}

TEST_F(LuaStateTest, LibraryRegisterByName)
{
	ASSERT_TRUE(LUA_Open(0));
	EXPECT_EQ("nil", Run("return type(string)"));
	Run("_LibraryRegister('sys, gfx \"Io\" nothing_here')");
	EXPECT_EQ("table table table nil",
	          Run("return type(_Sys)..' '..type(_Gfx)..' '..type(_Io)..' '..type(_App)"));
	// A library name whose global is not a table: the opener fails, logged, nothing raised.
	Run("_Snd = 5 _LibraryRegister('Snd string_lua')");
	EXPECT_EQ("5 table", Run("return tostring(_Snd)..' '..type(string)"));
	EXPECT_NE(std::string::npos, Log().find("_LibraryRegister Snd"));
	Run("_LibraryRegister('TABLE_LUA\\tos_lua\\nDebug_Lua')");
	EXPECT_EQ("table table table", Run("return type(table)..' '..type(os)..' '..type(debug)"));
	EXPECT_EQ("", Run("_LibraryRegister() _LibraryRegister(5)"));
	EXPECT_EQ(0, lua_gettop(LUA_GetState()));
}

TEST_F(LuaStateTest, RandomUsesTheSharedGenerator)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('math_lua')");
	Run("math.randomseed(1)");
	const double r1 = (41 % 32767) / 32767.0;
	const double r2 = (18467 % 32767) / 32767.0;
	const double r3 = (6334 % 32767) / 32767.0;
	EXPECT_NEAR(r1, std::stod(Run("return math.random()")), 1e-12);
	EXPECT_EQ(std::to_string((int)std::floor(r2 * 10) + 1), Run("return math.random(10)"));
	EXPECT_EQ(std::to_string((int)std::floor(r3 * 11) + 5), Run("return math.random(5, 15)"));
	EXPECT_EQ("0", Run("return select('#', math.random(5, 3))"));
	EXPECT_EQ("0", Run("return select('#', math.random(1, 2, 3))"));
	EXPECT_EQ("0", Run("return select('#', math.random('x'))"));
	crt_srand(1);
	EXPECT_EQ(41, crt_rand()); // the engine and the scripts share one sequence
}

TEST_F(LuaStateTest, NestedStates)
{
	ASSERT_TRUE(LUA_Open(0));
	dir.Write("child.lua", "function main() return 42 end");
	dir.Write("bad.lua", "x = = 1");
	Run("_LibraryRegister('NewState Single')");
	EXPECT_EQ("42", Run("return _NewState.Exec('child.lua')"));
	EXPECT_EQ(1, LUA_StateCount());
	EXPECT_EQ("0", Run("return _NewState.Exec('bad.lua')"));
	EXPECT_EQ("1", Run("return _NewState.Exec('missing.lua')")); // runs nothing; no main: 1
	// Open, run a file and main there, close again; the first state keeps calling.
	lua_State *first = LUA_GetState();
	EXPECT_EQ("1", Run("return _NewState.Open(0)", first));
	EXPECT_EQ(2, LUA_StateCount());
	EXPECT_NE(first, LUA_GetState());
	EXPECT_EQ("1", Run("return _NewState.DoFile('child.lua')", first));
	EXPECT_EQ("42", Run("return _NewState.CallMain()", first));
	// Code running in the top state cannot close it.
	lua_State *top = LUA_GetState();
	EXPECT_EQ("1", Run("_LibraryRegister('NewState') _NewState.CloseCurrent() return 1", top));
	EXPECT_EQ(2, LUA_StateCount());
	EXPECT_NE(std::string::npos, Log().find("not closed"));
	// The first state closes the one it opened.
	Run("_NewState.CloseCurrent()", first);
	EXPECT_EQ(1, LUA_StateCount());
	EXPECT_EQ(first, LUA_GetState());
	Run("_NewState.CloseCurrent()", first);
	EXPECT_EQ(1, LUA_StateCount());
}

// A script that nests states or re-enters the engine without end is stopped at the nesting
// bound, logged, with the entry's failure value; the C stack never runs out.
TEST_F(LuaStateTest, NestingIsBounded)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *first = LUA_GetState();
	dir.Write("exec.lua", "_LibraryRegister('NewState') function main() return 7 end _NewState.Exec('exec.lua')");
	dir.Write("open.lua", "_LibraryRegister('NewState') if _NewState.Open(0) == 1 then _NewState.DoFile('open.lua') end");
	// r<i>.lua runs r<i+1>.lua in the current state, opening a new one every 50 levels: Lua's own
	// count starts afresh in each state, so only the engine's bound stops it.
	for (int i = 1; i <= 300; i++)
		dir.Write("r" + std::to_string(i) + ".lua", std::string("_LibraryRegister('NewState') ") +
		                                                (i % 50 == 0 ? "_NewState.Open(0) " : "") +
		                                                "_NewState.DoFile('r" + std::to_string(i + 1) + ".lua')");
	Run("_LibraryRegister('NewState Single')");

	EXPECT_EQ("7", Run("return _NewState.Exec('exec.lua')"));
	EXPECT_EQ(1, LUA_StateCount());
	std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("LUA_Open: 200 states open; no further state\n")) << log;

	EXPECT_EQ("1", Run("return _NewState.Open(0)", first));
	EXPECT_EQ("1", Run("return _NewState.DoFile('open.lua')", first));
	EXPECT_EQ(LUA_NESTING_LIMIT, LUA_StateCount());
	EXPECT_NE(std::string::npos, Log().find("LUA_Open: 200 states open; no further state\n"));
	while (LUA_StateCount() > 1)
		LUA_CloseCurrent();

	EXPECT_EQ("1", Run("return _NewState.DoFile('r1.lua')", first));
	EXPECT_EQ(5, LUA_StateCount()) << "four states opened on the way";
	log = Log();
	EXPECT_NE(std::string::npos, log.find("r201.lua: 200 script runs nested; not run\n")) << log;
	EXPECT_EQ(std::string::npos, log.find("no further state")) << log;
}

TEST_F(LuaStateTest, ExecLeavesNormalModeAndClosesWhatItOpened)
{
	ASSERT_TRUE(LUA_Open(1));
	dir.Write("opener.lua", "_LibraryRegister('NewState') _NewState.Open(0) function main() return 3 end");
	Run("_LibraryRegister('NewState')");
	EXPECT_EQ("3", Run("return _NewState.Exec('opener.lua')"));
	EXPECT_EQ(1, LUA_StateCount());
	EXPECT_FALSE(LUA_IsDebug());
}

TEST_F(LuaStateTest, DoFileSearchKeepsTheCallerAlive)
{
	ASSERT_TRUE(LUA_Open(0));
	dir.Write("bad.lua", "x = = 1");
	dir.Write("good.lua", "g = 1");
	Run("_LibraryRegister('Single')");
	EXPECT_EQ("1", Run("return _DoFileSearch('missing.lua', 1)"));
	EXPECT_EQ("0", Run("return _DoFileSearch('bad.lua', 1)"));
	EXPECT_EQ("0 still here", Run("return _DoFileSearch('bad.lua') .. ' still here'"));
	EXPECT_EQ("0", Run("return _DoFileSearch()"));
	EXPECT_EQ("1 1", Run("return _DoFileSearch('good.lua', 2) .. ' ' .. g"));
	EXPECT_EQ(1, LUA_StateCount());
}

TEST_F(LuaStateTest, GlobalFunctions)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Single string_lua')");
	struct
	{
		const char *code;
		const char *expect;
	} cases[] = {
	    {"return _AskEngine('_debug_')", "0"},
	    {"return _AskEngine('_ADVENCEDVIDEO_')", "0"},
	    {"return _AskEngine('x')", "-1"},
	    {"return select('#', _AskEngine())", "0"},
	    {"return _Calc(1, 3, 4)", "5"},
	    {"return _Calc(2, 2, 3, 6)", "7"},
	    {"local x, y = _Calc(3, 3, 4) return string.format('%.3f %.3f', x, y)", "0.600 0.800"},
	    {"local x, y, z = _Calc(4, 0, 0, 2) return x .. y .. z", "001"},
	    {"return select('#', _Calc(5))", "0"},
	    {"return string.byte(TOWDIG(65), 1, -1)", "65"},
	    {"return #TOWDIG(65601) .. string.byte(TOWDIG(65601), 1) .. string.byte(TOWDIG(65601), 2)", "2650"},
	    {"return TOS(TOW('abc'))", "abc"},
	    {"return #TOW('abc')", "6"},
	    {"return #U8TOW('')", "0"},
	    {"return WTOU8(U8TOW('\\197\\188\\195\\179\\197\\130w'))", "\xC5\xBC\xC3\xB3\xC5\x82w"},
	    {"return #U8TOW('\\197\\188')", "2"},
	    {"return TOS('a\\0b\\0\\0\\0c\\0')", "ab"},
	    {"return _FrameMove_Update(0, 0, 0)", "0"},
	    {"return #TOW('ab\\0cd')", "4"},
	    {"local a, b = string.byte(TOWDIG(-1), 1, 2) return a .. b", "255255"},
	    {"return string.byte(TOWDIG(66.9), 1)", "66"},
	    {"return TOS('a\\0b')", "a"},
	    {"return WTOU8('a\\0b\\0c')", "ab"},
	    {"return #WTOU8('')", "0"},
	    {"return TOS(TOW('\\197\\188w')) .. #TOW('\\197\\188w')", "\xC5\xBCw4"},
	    {"return string.byte(TOW('\\197\\188'), 1) .. ' ' .. string.byte(TOW('\\197\\188'), 2)", "124 1"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(c.expect, Run(c.code));
	}
}

// The sort benchmark sorts (and selects in) random numbers; every pass checks itself.
TEST_F(LuaStateTest, SortBenchmarkPassesItsChecks)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Single')");
	for (unsigned seed : {1u, 7u, 12345u}) {
		crt_srand(seed);
		EXPECT_EQ("", Run("_Test()"));
	}
	const std::string log = Log();
	EXPECT_EQ(std::string::npos, log.find("BUG")) << log;
	// Passes with an algorithm log one line each: "pass\tcount\t1\ttime\tper element".
	int lines = 0;
	for (int pass : {1, 2, 5, 6, 8, 9, 10, 14}) {
		const std::string head = "\n" + std::to_string(pass) + "\t49\t1\t";
		for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
			lines++;
	}
	EXPECT_EQ(3 * 8, lines) << log;
}

TEST_F(LuaStateTest, TraceDepthAndLines)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Dbg')");
	Run("function f(n) if n > 0 then return f(n - 1) end return 0 end "
	    "function g() local a = 1 return a end");
	Run("_Dbg.Trace_Start() g() _Dbg.Trace_Stop()");
	// Calls and returns balance; only Trace_Stop's own call is counted, its return is not seen.
	EXPECT_EQ(4, DBG_TraceDepth());
	// Tail calls: every call counts, and so does every tail return.
	Run("_Dbg.Trace_StartCalls() f(3) g() _Dbg.Trace_Stop()");
	EXPECT_EQ(4, DBG_TraceDepth());
	Run("_Dbg.Trace_Hide() _Dbg.Trace_Start() f(50) _Dbg.Trace_Stop() _Dbg.Trace_Show()");
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("\nStart trace\n"));
	EXPECT_NE(std::string::npos, log.find("End trace\n"));
	EXPECT_NE(std::string::npos, log.find("TraceHide!\n"));
	EXPECT_NE(std::string::npos, log.find("fn<g> from:[string"));
	EXPECT_NE(std::string::npos, log.find("\tfn<f>"));
	// Lines stay bounded even for deep recursion.
	size_t longest = 0, start = 0;
	for (size_t i = 0; i < log.size(); i++)
		if (log[i] == '\n') {
			longest = std::max(longest, i - start);
			start = i + 1;
		}
	EXPECT_LT(longest, 1024u);
}

TEST_F(LuaStateTest, DebugPrintFunctions)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Dbg Single')");
	Run("DBG0(1, 2) DBGI('info line\\n') DBGE('error line\\n') DBGW(TOW('wide line\\n')) "
	    "HS(1, 'x') DBGI() DBGE(5) DBGM('the text', 'the caption')");
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("info line\n"));
	EXPECT_NE(std::string::npos, log.find("error line\n"));
	EXPECT_NE(std::string::npos, log.find("wide line\n"));
	EXPECT_NE(std::string::npos, log.find("luamessage box\n"));
}

// A hidden trace logs no lines but still counts the depth.
TEST_F(LuaStateTest, HiddenTraceCountsWithoutLines)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Dbg')");
	Run("function hidden_fn() return 1 end");
	Run("_Dbg.Trace_Hide() _Dbg.Trace_Start() hidden_fn() hidden_fn() _Dbg.Trace_Stop()");
	EXPECT_EQ(4, DBG_TraceDepth());
	Run("_Dbg.Trace_StartCalls() hidden_fn() _Dbg.Trace_Stop() _Dbg.Trace_Show()");
	EXPECT_EQ(4, DBG_TraceDepth());
	const std::string log = Log();
	EXPECT_EQ(std::string::npos, log.find("hidden_fn")) << log;
	EXPECT_NE(std::string::npos, log.find("TraceHide!\n")) << log;
}

TEST_F(LuaStateTest, NamedCalls)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("function twice(n) return n * 2 end function bad(n) return 'x' end "
	    "function boom(n) error('exploded') end "
	    "function Cmn_ExecuteString(t) executed = t end");
	EXPECT_FLOAT_EQ(8.0f, luacall_OneArg("twice", 4, 0));
	EXPECT_FLOAT_EQ(0.0f, luacall_OneArg("bad", 4, 0));
	EXPECT_FLOAT_EQ(0.0f, luacall_OneArg("boom", 4, 0));
	EXPECT_FLOAT_EQ(0.0f, luacall_OneArg("nothere", 4, 1));
	EXPECT_FLOAT_EQ(0.0f, luacall_OneArg("nothere2", 4, 0));
	EXPECT_TRUE(luacall_ExecuteStringCurrent("print(1)"));
	EXPECT_EQ("print(1)", Run("return executed"));
	EXPECT_EQ(0, lua_gettop(LUA_GetState()));
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("Function:bad must return a number"));
	EXPECT_NE(std::string::npos, log.find("exploded"));
	EXPECT_EQ(std::string::npos, log.find("Function:nothere not defined"));
	EXPECT_NE(std::string::npos, log.find("Function:nothere2 not defined in configuration file"));
}

// Scripts that guard their globals (an __index on _G raising for undeclared names, as strict
// mode does) must not break the engine's lookups of optional functions.
TEST_F(LuaStateTest, StrictGlobalsDoNotBreakEngineCalls)
{
	for (int debug : {0, 1}) {
		SCOPED_TRACE(debug ? "debug mode" : "normal mode");
		ASSERT_TRUE(LUA_Open((uint8_t)debug));
		lua_State *L = LUA_GetState();
		Run("setmetatable(_G, {__index = function(t, k) error('undeclared ' .. k, 2) end})");
		EXPECT_EQ(1, LUA_CallMain(L)); // no main, and no _ERRORMESSAGE either
		EXPECT_FLOAT_EQ(0.0f, luacall_OneArg("nothere", 1, 1));
		EXPECT_TRUE(luacall_ExecuteStringCurrent("x"));
		Run("rawset(_G, 'main', function() return 3 end)");
		EXPECT_EQ(debug ? 0 : 3, LUA_CallMain(L));
		EXPECT_EQ(0, lua_gettop(L));
		LUA_CloseCurrent();
	}
	EXPECT_NE(std::string::npos, Log().find("function main() not defined\n"));
}

// The table fillers store each kind of value under its key.
TEST_F(LuaStateTest, SetFieldValues)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *L = LUA_GetState();
	lua_newtable(L);
	LUA_SetFieldBool(L, "yes", true);
	LUA_SetFieldBool(L, "no", false);
	LUA_SetFieldUInt(L, "umax", 4294967295u);
	LUA_SetFieldInt(L, "neg", -2147483647 - 1);
	LUA_SetFieldFloat(L, "half", 0.5f);
	LUA_SetFieldString(L, "s", "text");
	LUA_SetFieldLString(L, "w", "a\0b\0", 4);
	lua_setglobal(L, "t");
	EXPECT_EQ(0, lua_gettop(L));
	Run("_LibraryRegister('string_lua')");
	EXPECT_EQ("1 0 4294967295 -2147483648 0.5 text 4 98",
	          Run("return t.yes..' '..t.no..' '..string.format('%.0f', t.umax)..' '.."
	              "string.format('%.0f', t.neg)..' '..t.half..' '..t.s..' '..#t.w..' '..t.w:byte(3)"));
}

// The error file holds exactly " text", replaces a longer earlier one and is bounded.
TEST_F(LuaStateTest, LastErrorFile)
{
	const std::string path = dir.Path() + "/_lasterror.err";
	LUA_WriteLastError(std::string(3000, 'x').c_str());
	EXPECT_EQ(" " + std::string(2046, 'x'), ReadFile(path));
	LUA_WriteLastError("short");
	EXPECT_EQ(" short", ReadFile(path));
}

// A state opens with the base library (and coroutine) only.
TEST_F(LuaStateTest, FreshStateHasTheBaseLibraryOnly)
{
	ASSERT_TRUE(LUA_Open(0));
	EXPECT_EQ("table function nil nil nil function",
	          Run("return type(coroutine)..' '..type(pcall)..' '..type(string)..' '..type(require)..' '.."
	              "type(package)..' '..type(_LibraryRegister)"));
	EXPECT_EQ(0, lua_gettop(LUA_GetState()));
	EXPECT_NE(std::string::npos, Log().find("LUA INFO: Open Lua state no.1 \n"));
}

// Scripts inside a mounted archive run under their given name; a failing one is logged with
// both lines (the second in UTF-16) and reported as 0, also in debug mode without keep-running,
// where only failing files on disk end the process.
TEST_F(LuaStateTest, ArchiveScripts)
{
	fire_test::MfWriter mf;
	mf.Add(u"good.lua", fire_test::ZipOneItem("good.lua", "from_archive = 3"));
	mf.Add(u"broken.lua", fire_test::ZipOneItem("broken.lua", "x = = 1"));
	mf.Add(u"throws.lua", fire_test::ZipOneItem("throws.lua", "error('thrown')"));
	ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(fire_test::WinPath(dir.Path() + "/fire.mf").c_str()));
	void *where = nullptr;
	unsigned size = 0;
	ASSERT_EQ(SYS_CFileSearch::FOUND_ARCHIVE, g_fileSearch.Find(u"good.lua", &where, &size));
	for (int debug : {0, 1}) {
		SCOPED_TRACE(debug);
		ASSERT_TRUE(LUA_Open((uint8_t)debug));
		lua_State *L = LUA_GetState();
		EXPECT_EQ(1, LUA_DoFile(L, "good.lua", 0));
		EXPECT_EQ("3", Run("return from_archive"));
		EXPECT_EQ(0, LUA_DoFile(L, "broken.lua", 0));
		EXPECT_EQ(0, LUA_DoFile(L, "throws.lua", 0));
		EXPECT_EQ(0, lua_gettop(L));
		LUA_CloseCurrent();
	}
	g_fileSearch.RemoveArchive((CMultiFile *)where);
	delete (CMultiFile *)where;
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("lua_dobuffer filename:broken.lua :[string \"broken.lua\"]:1:"))
	    << log;
	EXPECT_NE(std::string::npos,
	          log.find("lua_dobuffer filename:throws.lua :[string \"throws.lua\"]:1: thrown"))
	    << log;
	EXPECT_NE(std::string::npos, log.find("lua_dobuffer filename:broken.lua\n")) << log;
	EXPECT_EQ(std::string::npos, log.find("-=DoFILE")) << log;
}

// In debug mode a failing file on disk ends the process (exit code 0) unless keep-running is
// exactly the second of two arguments and equal to 1.
TEST_F(LuaStateTest, DebugModeDoFileSearchKeepRunning)
{
	dir.Write("bad.lua", "x = = 1");
	const char *ends[] = {"_DoFileSearch('bad.lua')", "_DoFileSearch('bad.lua', 2)",
	                      "_DoFileSearch('bad.lua', 1, 1)", "_DoFileSearch('bad.lua', '0')"};
	for (const char *code : ends) {
		SCOPED_TRACE(code);
		EXPECT_EXIT(
		    {
			    LUA_Open(1);
			    Run("_LibraryRegister('Single')");
			    Run(code);
			    exit(3);
		    },
		    ::testing::ExitedWithCode(0), "");
	}
	ASSERT_TRUE(LUA_Open(1));
	Run("_LibraryRegister('Single')");
	EXPECT_EQ("0", Run("return _DoFileSearch('bad.lua', 1)"));
}

TEST_F(LuaStateTest, ExecuteStringWithoutHandler)
{
	ASSERT_TRUE(LUA_Open(0));
	EXPECT_TRUE(luacall_ExecuteString(LUA_GetState(), "x = 1"));
	EXPECT_EQ("", Run("return x"));
	EXPECT_NE(std::string::npos,
	          Log().find("function Cmn_ExecuteString not defined in configuration file\n"));
}

// The start switches as _AskEngine reports them, whatever the host's current mode.
TEST_F(LuaStateTest, AskEngineReportsTheStartSwitches)
{
	ASSERT_TRUE(LUA_Open(0));
	Run("_LibraryRegister('Single')");
	const uint8_t debug = g_options.bDebug, video = g_bAdvancedVideo[0];
	g_options.bDebug = 1;
	g_bAdvancedVideo[0] = 1;
	EXPECT_EQ("1 1 -1",
	          Run("return _AskEngine('_Debug_')..' '.._AskEngine('_advencedvideo_')..' '.._AskEngine(5)"));
	g_options.bDebug = debug;
	g_bAdvancedVideo[0] = video;
	EXPECT_EQ("0", Run("return select('#', _AskEngine({}))"));
}

// Many records of two states, interleaved, past the map's growth steps: freeing some one by
// one and closing one state keeps every record of the other, each still freeable once.
TEST_F(LuaStateTest, ManyMemoryRecords)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *a = LUA_GetState();
	ASSERT_TRUE(LUA_Open(0));
	lua_State *b = LUA_GetState();
	std::vector<void *> blocksA, blocksB;
	for (int i = 0; i < 40; i++) {
		blocksA.push_back(LUA_StateMemAlloc(24 + i, a));
		char *heap = new char[8];
		LUA_StateMemAdd(heap, b, i % 2 ? LUA_MEM_HEAP : LUA_MEM_HEAP2);
		blocksB.push_back(heap);
		blocksB.push_back(LUA_StateMemAlloc(16, b));
	}
	for (size_t i = 0; i < blocksB.size(); i += 3)
		EXPECT_EQ(1, LUA_StateMemFree(blocksB[i]));
	EXPECT_EQ(40, LUA_StateMemCount(a));
	EXPECT_EQ(80 - 27, LUA_StateMemCount(b));
	LUA_CloseCurrent();
	EXPECT_EQ(0, LUA_StateMemCount(b));
	EXPECT_EQ(40, LUA_StateMemCount(a));
	for (size_t i = 0; i < blocksA.size(); i += 2)
		EXPECT_EQ(1, LUA_StateMemFree(blocksA[i]));
	EXPECT_EQ(0, LUA_StateMemFree(blocksA[0]));
	EXPECT_EQ(20, LUA_StateMemCount(a));
	LUA_CloseCurrent();
	EXPECT_EQ(0, LUA_StateMemCount(nullptr));
}

// Files run from a coroutine run in the calling state; the nested state stays untouched.
TEST_F(LuaStateTest, DoFileSearchFromACoroutine)
{
	ASSERT_TRUE(LUA_Open(0));
	lua_State *first = LUA_GetState();
	dir.Write("good.lua", "ran_here = (ran_here or 0) + 1");
	Run("_LibraryRegister('Single NewState')");
	EXPECT_EQ("1", Run("return _NewState.Open(0)", first));
	EXPECT_EQ(
	    "true 1 1",
	    Run("local ok, r = coroutine.resume(coroutine.create(function() return _DoFileSearch('good.lua') "
	        "end)) return tostring(ok)..' '..r..' '..ran_here",
	        first));
	EXPECT_EQ("", Run("return ran_here"));
	Run("_NewState.CloseCurrent()", first);
	EXPECT_EQ(1, LUA_StateCount());
}

} // namespace
