// LUA_keycache.cpp: the pins of LUA_CKeyCache: the cached keys of each state kept alive in its
// registry, and the epoch that retires them when the state closes.
#include "lua/LUA_keycache.h"

uint32_t LUA_keyCacheEpoch = 1;

namespace {

// Collected with the pins' table, that is when the state closes (lua_close finalises every
// userdata): from then on no pinned pointer is known to be its string.
int PinsGone(lua_State *)
{
	LUA_keyCacheEpoch++;
	return 0;
}

} // namespace

void LUA_KeyCachePin(lua_State *L, const void *owner, int slot, int idx)
{
	if (idx < 0 && idx > LUA_REGISTRYINDEX)
		idx = lua_gettop(L) + idx + 1;
	lua_pushlightuserdata(L, (void *)owner);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_createtable(L, LUA_KEYCACHE_SLOTS, 1);
		lua_newuserdata(L, 1);
		lua_createtable(L, 0, 1);
		lua_pushcfunction(L, PinsGone);
		lua_setfield(L, -2, "__gc");
		lua_setmetatable(L, -2);
		lua_rawseti(L, -2, 0);
		lua_pushlightuserdata(L, (void *)owner);
		lua_pushvalue(L, -2);
		lua_rawset(L, LUA_REGISTRYINDEX);
	}
	lua_pushvalue(L, idx);
	lua_rawseti(L, -2, slot + 1);
	lua_pop(L, 1);
}
