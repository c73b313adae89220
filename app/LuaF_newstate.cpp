// LuaF_newstate.cpp: the _NewState library: open a further script state, run a file and its
// main() there, close it again.
// Application shell. The current state is the top of the state stack, not necessarily the
// calling one. A state is never closed while its script runs: CloseCurrent from the state on
// top, or from any state still inside an engine call, is refused and logged.
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

static int luaF_NewState_CallMain(lua_State *L)
{
	lua_State *current = LUA_GetState();
	const int r = current ? LUA_CallMain(current) : 0;
	lua_pushnumber(L, r);
	return 1;
}

static int luaF_NewState_CloseCurrent(lua_State *L)
{
	if (LUA_GetState() == LUA_MainState(L)) {
		S_LOG_ERR("_NewState.CloseCurrent: the calling state is the current one; not closed\n");
		return 0;
	}
	LUA_CloseCurrent();
	return 0;
}

static int luaF_NewState_DoFile(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	lua_State *current = LUA_GetState();
	int r = 0;
	if (!name)
		S_LOG_ERR("_NewState.DoFile: no file name\n");
	else if (current)
		r = LUA_DoFile(current, name, 0);
	lua_pushnumber(L, r);
	return 1;
}

// Exec(name [, debug]): the new state runs in normal mode unless a non-zero debug is given.
static int luaF_NewState_Exec(lua_State *L)
{
	const char *name = LUA_ArgString(L, 1, nullptr);
	const uint8_t debug = LUA_ArgInt(L, 2, 0) != 0 ? 1 : 0;
	if (!name) {
		S_LOG_ERR("_NewState.Exec: no file name\n");
		lua_pushnumber(L, 0);
		return 1;
	}
	const int before = LUA_StateCount();
	int r = 0;
	if (LUA_Open(debug)) {
		lua_State *state = LUA_GetState();
		r = LUA_DoFile(state, name, 0);
		if (r != 0)
			r = LUA_CallMain(state);
		// States the script opened and left open go with it.
		while (LUA_StateCount() > before) {
			if (LUA_CloseCurrent() != 0)
				break;
		}
	}
	lua_pushnumber(L, r);
	return 1;
}

static int luaF_NewState_Open(lua_State *L)
{
	const uint8_t debug = LUA_ArgInt(L, 1, 0) != 0 ? 1 : 0;
	lua_pushnumber(L, LUA_Open(debug) ? 1 : 0);
	return 1;
}

static const luaL_Reg s_newStateFunctions[] = {
    {"CallMain", luaF_NewState_CallMain}, {"CloseCurrent", luaF_NewState_CloseCurrent},
    {"DoFile", luaF_NewState_DoFile},     {"Exec", luaF_NewState_Exec},
    {"Open", luaF_NewState_Open},         {nullptr, nullptr}};

int luaopen_NewState(lua_State *L)
{
	luaL_openlib(L, "_NewState", s_newStateFunctions, 0);
	return 0;
}
