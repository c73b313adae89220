// LuaF_snd.cpp: the _Snd script library (sound).
// Not built yet: the opener registers an empty _Snd table so scripts that open it still run.
#include "lua/LUA_libs.h"

static const luaL_Reg s_functions[] = {{nullptr, nullptr}};

int luaF_Snd_Register(lua_State *L)
{
	luaL_openlib(L, "_Snd", s_functions, 0);
	return 0;
}
