// LuaF_net.cpp: the _Net script library (HTTP).
// Not built yet: the opener registers an empty _Net table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_Net(lua_State *L)
{
	luaL_openlib(L, "_Net", s_functions, 0);
	return 0;
}
