// LuaF_inp.cpp: the _Inp script library (input).
// Not built yet: the opener registers an empty _Inp table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_Inp(lua_State *L)
{
	luaL_openlib(L, "_Inp", s_functions, 0);
	return 0;
}
