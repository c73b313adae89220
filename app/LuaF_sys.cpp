// LuaF_sys.cpp: the _Sys script library (system services).
// Today it holds the language and hardware-settings entries of the shell; the resource,
// time and shell-request entries come with the resource manager.
#include "app/LuaF_shell_tables.h"
#include "lua/LUA_libs.h"

int luaopen_Sys(lua_State *L)
{
	luaL_openlib(L, "_Sys", g_sysLangFunctions, 0);
	lua_pop(L, 1);
	return 0;
}
