// LuaF_sys.cpp: the _Sys script library (system services).
// Not built yet: the opener registers an empty _Sys table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_Sys(lua_State *L)
{
	luaL_openlib(L, "_Sys", s_functions, 0);
	return 0;
}
