// LuaF_app_shell.cpp: the registry and input-identifier entries of the _App library.
// Application shell. Exported as one table that the _App opener adds to its own; reads
// arguments, calls app_registry, pushes results; never raises a Lua error. Missing arguments
// read as 0 or an empty text.
#include "app/LuaF_shell_tables.h"
#include "input/inp_main.h"
#include "lua/LUA_args.h"
#include "settings/app_registry.h"

#include <cstring>

// Turns script calls into registry reads and writes and into changes of the input identifier. The
// value calls take a machine selector first and a value name second, convert the name into a stack
// buffer and hand both to app_registry. RegSetAppSubKey makes no such call: it writes its text
// straight into the global g_appRegInputKey. SetAppGUID and SetNewKeyboard both parse into
// g_appActionMapGuid, but only the second also takes input through a lost and reset cycle.
static int luaF_App_RegSetAppSubKey(lua_State *L)
{
	LUA_ArgWide(L, 1, g_appRegInputKey, MAX_PATH);
	return 0;
}

static int luaF_App_RegSetSubKey(lua_State *L)
{
	char16_t key[MAX_PATH];
	LUA_ArgWide(L, 1, key, MAX_PATH);
	APP_RegSetSubKey(key);
	return 0;
}

static int luaF_App_RegWriteInt(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	// Read as a double and converted to unsigned, because a DWORD can hold a value such as
	// 3000000000 that does not fit an int.
	const DWORD value = LUA_NumberToUInt(LUA_ArgNumber(L, 3, 0.0));
	APP_RegWriteInt(machine, name, value);
	return 0;
}

static int luaF_App_RegReadInt(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	lua_pushnumber(L, (double)APP_RegReadInt(machine, name, 0));
	return 1;
}

static int luaF_App_RegWriteFloat(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	const float value = LUA_ArgFloat(L, 3, 0.0);
	APP_RegWriteFloat(machine, name, value);
	return 0;
}

static int luaF_App_RegReadFloat(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	lua_pushnumber(L, (double)APP_RegReadFloat(machine, name, 0.0f));
	return 1;
}

static int luaF_App_RegWriteString(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	char16_t text[1024];
	LUA_ArgWide(L, 3, text, 1024);
	APP_RegWriteString(machine, name, text);
	return 0;
}

static int luaF_App_RegReadString(lua_State *L)
{
	const int machine = LUA_ArgInt(L, 1, 0);
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 2, name, MAX_PATH);
	// 66 units preset to "0": a missing value reads as 65 "0" characters.
	char16_t text[66];
	for (int i = 0; i < 65; i++)
		text[i] = u'0';
	text[65] = 0;
	// A failed read gives nil, so a script can tell it from a stored text; the preset buffer is
	// pushed only when the call reports success.
	if (!APP_RegReadString(machine, name, text, 66)) {
		lua_pushnil(L);
		return 1;
	}
	// The limit of 65 is the buffer's 66 units less the terminator.
	LUA_PushAnsi(L, text, 65);
	return 1;
}

static int luaF_App_SetAppGUID(lua_State *L)
{
	const char *text = LUA_ArgString(L, 1, "");
	lua_pushnumber(L, APP_ParseGuid(text, &g_appActionMapGuid) ? 1 : 0);
	return 1;
}

static int luaF_App_SetNewKeyboard(lua_State *L)
{
	const char *text = LUA_ArgString(L, 1, "");
	g_appKeyboardSetting = LUA_ArgInt(L, 2, 0);
	const bool ok = APP_ParseGuid(text, &g_appActionMapGuid);
	// Both globals are written before this cycle, so whatever the reset reads from them is already
	// new. The cycle also runs when the GUID did not parse, since the keyboard setting may have
	// changed by itself.
	APP_InputOnLostDevice();
	APP_InputOnResetDevice();
	lua_pushnumber(L, ok ? 1 : 0);
	return 1;
}

// A const object at namespace scope has internal linkage in C++; extern makes the table visible to
// luaopen_App. The null pair ends it for luaL_openlib.
extern const luaL_Reg g_appShellFunctions[] = {{"RegSetAppSubKey", luaF_App_RegSetAppSubKey},
                                               {"RegSetSubKey", luaF_App_RegSetSubKey},
                                               {"RegWriteInt", luaF_App_RegWriteInt},
                                               {"RegReadInt", luaF_App_RegReadInt},
                                               {"RegWriteFloat", luaF_App_RegWriteFloat},
                                               {"RegReadFloat", luaF_App_RegReadFloat},
                                               {"RegWriteString", luaF_App_RegWriteString},
                                               {"RegReadString", luaF_App_RegReadString},
                                               {"SetAppGUID", luaF_App_SetAppGUID},
                                               {"SetNewKeyboard", luaF_App_SetNewKeyboard},
                                               {nullptr, nullptr}};
