// LuaF_gfx.cpp: the _Gfx script library (rendering).
// Not built yet: the opener registers an empty _Gfx table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_Gfx(lua_State *L)
{
	luaL_openlib(L, "_Gfx", s_functions, 0);
	return 0;
}
