// ud_blocks.cpp: 50,000 script blocks made and freed by a script, against 50,000 `newproxy()`
// userdata made and collected in the same engine's Lua state. Ours: `_UD.MatrixCreate` 50,000
// times while a render layer holds 10,000 queued items pointing at every fifth block, then either
// every block freed with `_UD.Destroy` in a shuffled order, or the state closed with all of them
// (the engine frees a state's blocks as it closes). Anchor: the same loops with `newproxy()`,
// freed by dropping the table and a full collection, or by closing the state. Each iteration is
// one state opened, filled and emptied. BM_UDDestroyAgainstNewproxy runs one round of ours and
// one of the anchor in every iteration, in turn, and gives each one's CPU time and the ratio, so a
// busy machine weighs on both alike.
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_state.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <ctime>

namespace {

const char *const kMake = "N = 50000\n"
                          "blocks = {}\n"
                          "for i = 1, N do blocks[i] = MAKE() end\n";
const char *const kShuffleFree = "math.randomseed(7)\n"
                                 "for i = N, 2, -1 do local j = math.random(i) blocks[i], blocks[j] = "
                                 "blocks[j], blocks[i] end\n"
                                 "for i = 1, N do FREE(blocks[i]) end\n"
                                 "blocks = nil collectgarbage()\n";

// Opens a state with the engine's libraries and MAKE / FREE bound to ours or the anchor's.
lua_State *Open(bool ours)
{
	LUA_Open(0);
	lua_State *L = LUA_GetState();
	luaL_openlibs(L);
	LUA_OpenEngineLibrary(L, "UD");
	luaL_dostring(L, ours ? "MAKE, FREE = _UD.MatrixCreate, _UD.Destroy"
	                      : "MAKE, FREE = newproxy, function() end");
	return L;
}

// 10,000 sprite items in a layer of their own, holding every fifth block of the script's table.
void Queue(lua_State *L)
{
	G_renderLayers.LayerInsert("bench", 0);
	G_CRenderLayer *layer = G_renderLayers.FindByName("bench");
	lua_getglobal(L, "blocks");
	for (int i = 1; i <= 50000; i += 5) {
		lua_rawgeti(L, -1, i);
		layer->staged.type = RQT_sprite;
		layer->staged.matrix = (const D3DXMATRIX *)lua_touserdata(L, -1);
		layer->Append();
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
}

// One state opened, 50,000 blocks made and queued, freed (destroy) or left to the state's close.
void Round(bool ours, bool destroy)
{
	lua_State *L = Open(ours);
	luaL_dostring(L, kMake);
	Queue(L);
	if (destroy)
		luaL_dostring(L, kShuffleFree);
	LUA_CloseCurrent();
	G_renderLayers.LayerClearAll();
}

void Run(benchmark::State &state, bool ours, bool destroy)
{
	for (auto _ : state)
		Round(ours, destroy);
	state.SetItemsProcessed(state.iterations() * 50000);
}

double ThreadCpu()
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Ours and the anchor in turn (which goes first alternates); CPU ms of each per round (the
// least round of each as well, the figure least touched by other work) and the ratios.
void BM_UDDestroyAgainstNewproxy(benchmark::State &state)
{
	double ours = 0, anchor = 0, oursMin = 1e9, anchorMin = 1e9;
	bool oursFirst = true;
	for (auto _ : state) {
		for (int k = 0; k < 2; k++) {
			const bool mine = (k == 0) == oursFirst;
			const double t0 = ThreadCpu();
			Round(mine, true);
			const double t = ThreadCpu() - t0;
			(mine ? ours : anchor) += t;
			double &least = mine ? oursMin : anchorMin;
			least = std::min(least, t);
		}
		oursFirst = !oursFirst;
	}
	const double n = (double)state.iterations();
	state.counters["ours_ms"] = ours * 1e3 / n;
	state.counters["anchor_ms"] = anchor * 1e3 / n;
	state.counters["ratio"] = ours / anchor;
	state.counters["ours_min_ms"] = oursMin * 1e3;
	state.counters["anchor_min_ms"] = anchorMin * 1e3;
	state.counters["ratio_min"] = oursMin / anchorMin;
}

void BM_UDMatrixCreateDestroy(benchmark::State &state) { Run(state, true, true); }
void BM_NewproxyCollect(benchmark::State &state) { Run(state, false, true); }
void BM_UDMatrixCreateClose(benchmark::State &state) { Run(state, true, false); }
void BM_NewproxyClose(benchmark::State &state) { Run(state, false, false); }

BENCHMARK(BM_UDMatrixCreateDestroy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewproxyCollect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UDMatrixCreateClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewproxyClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UDDestroyAgainstNewproxy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
