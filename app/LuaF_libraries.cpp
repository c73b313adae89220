// LuaF_libraries.cpp: the engine's script libraries by the names "_LibraryRegister" knows, like
// linit.c's table. Application shell: links every subsystem's opener (lua/LUA_libs.h), so the
// script host below it links none.
#include "app/LuaF_libraries.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_libs.h"

// The standard libraries opened under their Lua names; math also gets the engine's random.
static int OpenMath(lua_State *L)
{
	lua_pushcfunction(L, luaopen_math);
	lua_pushstring(L, LUA_MATHLIBNAME);
	lua_call(L, 1, 0);
	LUA_InstallRandom(L);
	return 0;
}

// Looked up in this order, names compared without regard to case.
static const LUA_library_s s_libraries[] = {
    {"string_lua", luaopen_string, LUA_STRLIBNAME},
    {"table_lua", luaopen_table, LUA_TABLIBNAME},
    {"math_lua", OpenMath, LUA_MATHLIBNAME},
    {"io_lua", luaopen_io, LUA_IOLIBNAME},
    {"debug_lua", luaopen_debug, LUA_DBLIBNAME},
    {"os_lua", luaopen_os, LUA_OSLIBNAME},
    {"Sys", luaopen_Sys, nullptr},
    {"UD", luaopen_UD, nullptr},
    {"NewState", luaopen_NewState, nullptr},
    {"Dbg", luaopen_Dbg, nullptr},
    {"Snd", luaopen_Snd, nullptr},
    {"Input", luaopen_Inp, nullptr},
    {"Gfx", luaopen_Gfx, nullptr},
    {"GfxSb", luaopen_GfxSb, nullptr},
    {"Net", luaopen_Net, nullptr},
    {"GoL", luaopen_GoL, nullptr},
    {"GO", luaopen_GO, nullptr},
    {"App", luaopen_App, nullptr},
    {"Io", luaopen_Io, nullptr},
    {"Single", luaopen_Single, nullptr},
};

void APP_InstallLibraries()
{
	LUA_SetLibraryTable(s_libraries, (int)(sizeof(s_libraries) / sizeof(s_libraries[0])));
}

// Every program that links the engine installs the table before main(): the build asks the
// linker for this symbol (CMakeLists.txt), so states opened without the shell's boot (tests,
// benchmarks) find the libraries as `fire` does.
extern "C" const int fire_library_table_installed = (APP_InstallLibraries(), 1);
