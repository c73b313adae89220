// LuaF_ud.cpp: the _UD script library (user data and named pointers).
// Not built yet: the opener registers an empty _UD table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_UD(lua_State *L)
{
	luaL_openlib(L, "_UD", s_functions, 0);
	return 0;
}
