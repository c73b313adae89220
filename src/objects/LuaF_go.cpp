// LuaF_go.cpp: the _GO script library (game objects).
// Not built yet: the opener registers an empty _GO table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_GO(lua_State *L)
{
	luaL_openlib(L, "_GO", s_functions, 0);
	return 0;
}
