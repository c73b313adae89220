// LuaF_gol.cpp: the _GoL script library (object group).
// Not built yet: the opener registers an empty _GoL table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_GoL(lua_State *L)
{
	luaL_openlib(L, "_GoL", s_functions, 0);
	return 0;
}
