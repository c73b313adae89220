// lua_run.h: running Lua chunks against the graphics libraries in tests: results as text, a raised
// error as a test failure.
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <string>

namespace objects_test {

// Runs `chunk` in L; its results joined by "|" (numbers with %.7g, light userdata as "ptr" or
// "null", nil as "nil"). A raised error fails the test and gives "error". The stack is restored.
inline std::string LuaRun(lua_State *L, const std::string &chunk)
{
	const int top = lua_gettop(L);
	if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
		std::string err = lua_tostring(L, -1);
		lua_settop(L, top);
		ADD_FAILURE() << "raised: " << err << "\nin: " << chunk;
		return "error";
	}
	std::string out;
	for (int i = top + 1; i <= lua_gettop(L); i++) {
		if (i > top + 1)
			out += "|";
		char buf[64];
		switch (lua_type(L, i)) {
		case LUA_TLIGHTUSERDATA:
			out += lua_touserdata(L, i) ? "ptr" : "null";
			break;
		case LUA_TNUMBER:
			snprintf(buf, sizeof buf, "%.7g", lua_tonumber(L, i));
			out += buf;
			break;
		case LUA_TSTRING:
			out += lua_tostring(L, i);
			break;
		default:
			out += lua_typename(L, lua_type(L, i));
		}
	}
	lua_settop(L, top);
	return out;
}

} // namespace objects_test
