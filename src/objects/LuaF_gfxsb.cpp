// LuaF_gfxsb.cpp: the _GfxSb script library (state blocks).
// Not built yet: the opener registers an empty _GfxSb table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaopen_GfxSb(lua_State *L)
{
	luaL_openlib(L, "_GfxSb", s_functions, 0);
	return 0;
}
