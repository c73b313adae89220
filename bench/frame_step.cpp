// frame_step.cpp: the engine's frame step with no window work, _FrameMove_Update(0, 0, 0) called
// from a script loop, next to an empty script loop of the same count in the same state.
#include "lua/LUA_state.h"

#include <benchmark/benchmark.h>

namespace {

lua_State *State()
{
	static lua_State *L = nullptr;
	if (!L) {
		LUA_Open(0);
		L = LUA_GetState();
		luaL_dostring(L, "_LibraryRegister('Single')\n"
		                 "function steps(n) for i = 1, n do _FrameMove_Update(0, 0, 0) end end\n"
		                 "function empty(n) local x = 0 for i = 1, n do x = x + 0 end end\n");
	}
	return L;
}

void RunLoop(benchmark::State &st, const char *fn)
{
	lua_State *L = State();
	const int n = (int)st.range(0);
	for (auto _ : st) {
		lua_getglobal(L, fn);
		lua_pushnumber(L, n);
		lua_pcall(L, 1, 0, 0);
	}
	st.SetItemsProcessed(st.iterations() * n);
}

void BM_FrameStep(benchmark::State &st)
{
	RunLoop(st, "steps");
}
void BM_EmptyLoop(benchmark::State &st)
{
	RunLoop(st, "empty");
}

BENCHMARK(BM_FrameStep)->Arg(100000);
BENCHMARK(BM_EmptyLoop)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
