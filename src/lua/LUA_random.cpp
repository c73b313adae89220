// LUA_random.cpp: math.random and math.randomseed over the engine's shared generator.
// Script host. Scripts were written against the Windows C runtime's sequence, so Lua's own
// functions (which use the C library's rand) are replaced on every state that opens math.
// Lua's scaling is kept: r = (rand() % RAND_MAX) / RAND_MAX with RAND_MAX 0x7FFF. Bad arguments
// are logged and give no result instead of raising.
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "platform/win32/win_crt.h"
#include "sys/dbg_console.h"

#include <cmath>

static int luaF_math_random(lua_State *L)
{
	// The '%' avoids the (rare) case of r == 1, as in Lua's own.
	const lua_Number r = (lua_Number)(crt_rand() % CRT_RAND_MAX) / (lua_Number)CRT_RAND_MAX;
	switch (lua_gettop(L)) {
	case 0:
		lua_pushnumber(L, r);
		return 1;
	case 1: {
		if (!lua_isnumber(L, 1)) {
			S_LOG_ERR("math.random: bad argument #1 (number expected)\n");
			return 0;
		}
		const int u = LUA_ArgInt(L, 1, 1);
		if (u < 1) {
			S_LOG_ERR("math.random: bad argument #1 (interval is empty)\n");
			return 0;
		}
		lua_pushnumber(L, std::floor(r * u) + 1);
		return 1;
	}
	case 2: {
		if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
			S_LOG_ERR("math.random: bad argument (number expected)\n");
			return 0;
		}
		const int l = LUA_ArgInt(L, 1, 1);
		const int u = LUA_ArgInt(L, 2, 1);
		if (l > u) {
			S_LOG_ERR("math.random: bad argument #2 (interval is empty)\n");
			return 0;
		}
		lua_pushnumber(L, std::floor(r * ((lua_Number)u - l + 1)) + l);
		return 1;
	}
	default:
		S_LOG_ERR("math.random: wrong number of arguments\n");
		return 0;
	}
}

static int luaF_math_randomseed(lua_State *L)
{
	if (!lua_isnumber(L, 1)) {
		S_LOG_ERR("math.randomseed: bad argument #1 (number expected)\n");
		return 0;
	}
	crt_srand((unsigned)LUA_ArgInt(L, 1, 0));
	return 0;
}

void LUA_InstallRandom(lua_State *L)
{
	lua_getglobal(L, LUA_MATHLIBNAME);
	if (lua_istable(L, -1)) {
		lua_pushcfunction(L, luaF_math_random);
		lua_setfield(L, -2, "random");
		lua_pushcfunction(L, luaF_math_randomseed);
		lua_setfield(L, -2, "randomseed");
	}
	lua_pop(L, 1);
}
