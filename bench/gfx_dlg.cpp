// gfx_dlg.cpp: _Gfx.Dlg calls per second from Lua: kind 111 (move a control of a 100-control
// dialog) and kind 216 (list-box adds, the list emptied every 1000 adds), against a Lua 5.1 C
// function that walks the same table with lua_next and returns, called the same way from the same
// loop. Each iteration is 1000 calls from one Lua function. All four share one process and one
// dialog, so each figure is taken after the others ran; run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=10 to take them in mixed
// order (list adds after moves and the other way round) and to read the spread on a busy machine.
#include "gui/gs_dxdlg.h"
#include "lua/LUA_state.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace {

int Walk(lua_State *L)
{
	if (!lua_istable(L, 1))
		return 0;
	lua_pushnil(L);
	while (lua_next(L, 1))
		lua_pop(L, 1);
	return 0;
}

struct Bench
{
	lua_State *L = nullptr;
	Bench()
	{
		LUA_Open(0);
		L = LUA_GetState();
		luaL_openlibs(L);
		LUA_OpenEngineLibrary(L, "Gfx");
		lua_register(L, "Walk", Walk);
		const char *setup =
		    "function W(s) return (string.gsub(s, '.', '%0\\0')) end\n"
		    "_Gfx.Dlg({kind = 1, name = 'bench'})\n"
		    "for i = 1, 99 do _Gfx.Dlg({kind = 102, ID = i, Text = W('b' .. i), x = i, y = i, width = 40, "
		    "height = 20}) end\n"
		    "_Gfx.Dlg({kind = 109, ID = 100, x = 0, y = 0, width = 100, height = 100})\n"
		    "move = {kind = 111, ID = 50, x = 10, y = 20}\n"
		    "add = {kind = 216, ID = 100, Text = W('item')}\n"
		    "function Run(f, t) for i = 1, 1000 do f(t) end end\n"
		    "function Adds(f, t) for i = 1, 1000 do f(t) end _Gfx.Dlg({kind = 221, ID = 100}) end\n";
		luaL_dostring(L, setup);
	}
	~Bench()
	{
		g_dlgContainer.DestroyAll();
		LUA_CloseAll();
	}
	void Call(const char *runner, const char *fn, const char *table)
	{
		lua_getglobal(L, runner);
		if (std::string(fn) == "Walk") {
			lua_getglobal(L, "Walk");
		} else {
			lua_getglobal(L, "_Gfx");
			lua_getfield(L, -1, "Dlg");
			lua_remove(L, -2);
		}
		lua_getglobal(L, table);
		lua_pcall(L, 2, 0, 0);
	}
};

Bench &B()
{
	static Bench b;
	return b;
}

void BM_DlgMove(benchmark::State &state)
{
	for (auto _ : state)
		B().Call("Run", "Dlg", "move");
	state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LuaNextMove(benchmark::State &state)
{
	for (auto _ : state)
		B().Call("Run", "Walk", "move");
	state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_DlgListAdd(benchmark::State &state)
{
	for (auto _ : state)
		B().Call("Adds", "Dlg", "add");
	state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LuaNextListAdd(benchmark::State &state)
{
	for (auto _ : state)
		B().Call("Adds", "Walk", "add");
	state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_DlgMove);
BENCHMARK(BM_LuaNextMove);
BENCHMARK(BM_DlgListAdd);
BENCHMARK(BM_LuaNextListAdd);

} // namespace

BENCHMARK_MAIN();
