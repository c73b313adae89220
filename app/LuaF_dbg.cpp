// LuaF_dbg.cpp: the _Dbg library (call tracing through the debug hook) and the global debug
// functions DBG0, DBGI, DBGE, DBGW, DBGM and HS.
// Application shell. Trace lines go to the console as information lines, built in a bounded
// buffer from the short source name. Never raises a Lua error.
#include "app/LuaF_dbg.h"
#include "app/app_main.h"
#include "base/T_string.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "sys/dbg_console.h"

#include <cstdio>

// Process-wide trace state: four depth units per open call level, never below 0.
static uint8_t s_traceShow = 1;
static int s_traceDepth = 0;

int DBG_TraceDepth()
{
	return s_traceDepth;
}

static void TraceLine(lua_State *L, lua_Debug *ar, const char *format, const char *event)
{
	lua_getinfo(L, "nSl", ar);
	// The indentation is capped so the line stays far inside the buffer.
	const int indent = s_traceDepth < 200 ? s_traceDepth : 200;
	char line[1024];
	snprintf(line, sizeof(line), format, s_traceDepth / 4, indent, "", event, ar->currentline,
	         ar->name ? ar->name : "?", ar->short_src);
	S_ConsolePrintfI("%s", line);
}

static void LeaveLevel()
{
	s_traceDepth -= 4;
	if (s_traceDepth < 0)
		s_traceDepth = 0;
}

static void FullHook(lua_State *L, lua_Debug *ar)
{
	static const char *const names[] = {"call", "return", "line", "count", "return"};
	int event = ar->event;
	if (event == LUA_HOOKTAILRET)
		event = LUA_HOOKRET;
	if (s_traceShow && ar->event >= 0 && ar->event <= 4)
		TraceLine(L, ar, "[%d> %*s%s\t-- line:%d\tfn<%s> from:%s\n", names[ar->event]);
	if (event == LUA_HOOKCALL)
		s_traceDepth += 4;
	else if (event == LUA_HOOKRET)
		LeaveLevel();
}

static void CallHook(lua_State *L, lua_Debug *ar)
{
	if (ar->event == LUA_HOOKCALL) {
		if (s_traceShow)
			TraceLine(L, ar, "[%d]%*s%s\t-- line:%d\tfn<%s> from:%s\n", "");
		s_traceDepth += 4;
	} else if (ar->event == LUA_HOOKRET || ar->event == LUA_HOOKTAILRET) {
		// Each tail call counted a level on its call event, so its return must close it, or
		// the depth drifts upwards with every tail-recursive function.
		LeaveLevel();
	}
}

static int luaF_Dbg_Trace_Hide(lua_State *L)
{
	S_ConsolePrintfI("TraceHide!\n");
	s_traceShow = 0;
	return 0;
}

static int luaF_Dbg_Trace_Show(lua_State *L)
{
	s_traceShow = 1;
	return 0;
}

static int luaF_Dbg_Trace_Start(lua_State *L)
{
	S_ConsolePrintfI("\nStart trace\n");
	lua_sethook(L, FullHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 0);
	s_traceDepth = 0;
	return 0;
}

static int luaF_Dbg_Trace_StartCalls(lua_State *L)
{
	S_ConsolePrintfI("\nStart trace\n");
	lua_sethook(L, CallHook, LUA_MASKCALL | LUA_MASKRET, 0);
	s_traceDepth = 0;
	return 0;
}

static int luaF_Dbg_Trace_Stop(lua_State *L)
{
	S_ConsolePrintfI("End trace\n");
	lua_sethook(L, nullptr, 0, 0);
	return 0;
}

static const luaL_Reg s_dbgFunctions[] = {
    {"Trace_Hide", luaF_Dbg_Trace_Hide},   {"Trace_Show", luaF_Dbg_Trace_Show},
    {"Trace_Start", luaF_Dbg_Trace_Start}, {"Trace_StartCalls", luaF_Dbg_Trace_StartCalls},
    {"Trace_Stop", luaF_Dbg_Trace_Stop},   {nullptr, nullptr}};

static int luaF_DBG0(lua_State *L)
{
	return 0;
}

static int luaF_DBGI(lua_State *L)
{
	S_ConsolePrintf(0x0000FFFFul, "%s", LUA_ArgString(L, 1, ""));
	return 0;
}

static int luaF_DBGE(lua_State *L)
{
	S_ConsolePrintf(0x000000FFul, "%s", LUA_ArgString(L, 1, ""));
	return 0;
}

// UTF-16 text (a byte string of little-endian units), printed like DBGI.
static int luaF_DBGW(lua_State *L)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, 1, &len, nullptr);
	if (!bytes)
		return 0;
	TCStringW wide(bytes, (unsigned)len);
	TCString text(wide.Str());
	S_ConsolePrintf(0x0000FFFFul, "%s", text.Str() ? text.Str() : "");
	return 0;
}

// GAP: there is no modal message box on this platform; the text and caption are logged.
static int luaF_DBGM(lua_State *L)
{
	const char *text = LUA_ArgString(L, 1, "");
	const char *caption = LUA_ArgString(L, 2, "");
	S_ConsolePrintfE(u"luamessage box\n");
	S_ConsolePrintfI("%s: %s\n", caption, text);
	return 0;
}

static int luaF_HS(lua_State *L)
{
	return 0;
}

int luaopen_Dbg(lua_State *L)
{
	luaL_openlib(L, "_Dbg", s_dbgFunctions, 0);
	lua_register(L, "DBG0", luaF_DBG0);
	lua_register(L, "DBGI", luaF_DBGI);
	lua_register(L, "DBGE", luaF_DBGE);
	lua_register(L, "DBGW", luaF_DBGW);
	lua_register(L, "DBGM", luaF_DBGM);
	lua_register(L, "HS", luaF_HS);
	return 0;
}
