// LuaF_io.cpp: the _Io script library (folders and files).
// Not built yet: the opener registers an empty _Io table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_Io(lua_State *L)
{
	luaL_openlib(L, "_Io", s_functions, 0);
	return 0;
}
