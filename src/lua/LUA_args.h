// LUA_args.h: argument readers for native script functions that never raise a Lua error.
// Script host. Each reader returns `def` when the argument is absent or of the wrong type; the
// caller decides whether that deserves a log line. Numbers count as numbers also when given as
// numeric strings (lua_isnumber), as the Lua API does.
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>

// The number at `idx`, or `def`.
inline double LUA_ArgNumber(lua_State *L, int idx, double def)
{
	return lua_isnumber(L, idx) ? lua_tonumber(L, idx) : def;
}

// A double truncated towards zero and clamped into the int range; NaN gives 0. Plain casts of
// out-of-range doubles are undefined behaviour, and scripts may pass anything.
inline int LUA_NumberToInt(double d)
{
	if (std::isnan(d))
		return 0;
	if (d >= 2147483647.0)
		return 2147483647;
	if (d <= -2147483648.0)
		return (-2147483647 - 1);
	return (int)d;
}

// As LUA_NumberToInt, into the unsigned 32-bit range by the integer's low 32 bits (a negative
// number wraps, as a C cast through a 64-bit integer would).
inline uint32_t LUA_NumberToUInt(double d)
{
	if (std::isnan(d))
		return 0;
	if (d >= 18446744073709551615.0 || d <= -9223372036854775808.0)
		return 0;
	if (d >= 9223372036854775808.0)
		return (uint32_t)(uint64_t)d;
	return (uint32_t)(int64_t)d;
}

// The number at `idx` truncated towards zero (clamped to int), or `def`.
inline int LUA_ArgInt(lua_State *L, int idx, int def)
{
	return lua_isnumber(L, idx) ? LUA_NumberToInt(lua_tonumber(L, idx)) : def;
}

// True for a non-zero number or the boolean true; `def` for anything else.
inline bool LUA_ArgBool(lua_State *L, int idx, bool def)
{
	if (lua_type(L, idx) == LUA_TBOOLEAN)
		return lua_toboolean(L, idx) != 0;
	if (lua_isnumber(L, idx))
		return lua_tonumber(L, idx) != 0.0;
	return def;
}

// The string at `idx`, or `def`. Valid only while the value stays on the stack. A number is not
// converted (that would change the stack slot under the caller).
inline const char *LUA_ArgString(lua_State *L, int idx, const char *def)
{
	return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : def;
}

// The string at `idx` with its length in bytes (it may hold NULs, as UTF-16 text does), or `def`
// with *len = 0. Valid while the value stays on the stack.
inline const char *LUA_ArgLString(lua_State *L, int idx, size_t *len, const char *def)
{
	if (lua_type(L, idx) == LUA_TSTRING)
		return lua_tolstring(L, idx, len);
	*len = 0;
	return def;
}

// Light userdata at `idx`, else nullptr.
inline void *LUA_ArgPtr(lua_State *L, int idx)
{
	return lua_islightuserdata(L, idx) ? lua_touserdata(L, idx) : nullptr;
}
