// Benchmarks of the pool allocator against malloc/free at the engine's typical sizes:
// string-sized blocks (8..64 bytes), 100..500-byte blocks, 4..64 KiB blocks, and churn.
#include "base/T_memalloc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// A fixed pseudo-random size table so both allocators see the same requests.
std::vector<int> Sizes(int lo, int hi, int n)
{
	std::vector<int> v(n);
	unsigned s = 12345;
	for (int &x : v) {
		s = s * 1103515245u + 12345u;
		x = lo + (int)((s >> 8) % (unsigned)(hi - lo + 1));
	}
	return v;
}

struct PoolAlloc
{
	T_CMemAlloc pool;
	void *Alloc(int n) { return pool.Malloc(n); }
	void Free(void *p) { pool.Free(p); }
};
struct SysAlloc
{
	void *Alloc(int n) { return std::malloc((size_t)n); }
	void Free(void *p) { std::free(p); }
};

// Allocates a batch of `batch` blocks, touches them, frees them in allocation order.
template <class A> void Batch(benchmark::State &state, int lo, int hi)
{
	A a;
	const int batch = 256;
	const std::vector<int> sizes = Sizes(lo, hi, batch);
	std::vector<void *> ptrs(batch);
	for (auto _ : state) {
		for (int i = 0; i < batch; i++) {
			ptrs[i] = a.Alloc(sizes[i]);
			*(volatile char *)ptrs[i] = 1;
		}
		for (int i = 0; i < batch; i++)
			a.Free(ptrs[i]);
	}
	state.SetItemsProcessed(state.iterations() * batch);
}

// Churn: a live set of 1024 blocks of mixed sizes; each step frees a random one and allocates
// a new one of another size, as strings and script data do.
template <class A> void Churn(benchmark::State &state)
{
	A a;
	const int live = 1024;
	const std::vector<int> sizes = Sizes(8, 600, 4096);
	const std::vector<int> pick = Sizes(0, live - 1, 4096);
	std::vector<void *> ptrs(live);
	for (int i = 0; i < live; i++)
		ptrs[i] = a.Alloc(sizes[i]);
	int k = 0;
	for (auto _ : state) {
		const int slot = pick[k & 4095];
		a.Free(ptrs[slot]);
		ptrs[slot] = a.Alloc(sizes[(k * 7) & 4095]);
		*(volatile char *)ptrs[slot] = 1;
		k++;
	}
	for (void *p : ptrs)
		a.Free(p);
	state.SetItemsProcessed(state.iterations());
}

void BM_Pool_String8to64(benchmark::State &s)
{
	Batch<PoolAlloc>(s, 8, 64);
}
void BM_Malloc_String8to64(benchmark::State &s)
{
	Batch<SysAlloc>(s, 8, 64);
}
void BM_Pool_100to500(benchmark::State &s)
{
	Batch<PoolAlloc>(s, 100, 500);
}
void BM_Malloc_100to500(benchmark::State &s)
{
	Batch<SysAlloc>(s, 100, 500);
}
void BM_Pool_4Kto64K(benchmark::State &s)
{
	Batch<PoolAlloc>(s, 4096, 65536);
}
void BM_Malloc_4Kto64K(benchmark::State &s)
{
	Batch<SysAlloc>(s, 4096, 65536);
}
void BM_Pool_Churn(benchmark::State &s)
{
	Churn<PoolAlloc>(s);
}
void BM_Malloc_Churn(benchmark::State &s)
{
	Churn<SysAlloc>(s);
}

} // namespace

BENCHMARK(BM_Pool_String8to64);
BENCHMARK(BM_Malloc_String8to64);
BENCHMARK(BM_Pool_100to500);
BENCHMARK(BM_Malloc_100to500);
BENCHMARK(BM_Pool_4Kto64K);
BENCHMARK(BM_Malloc_4Kto64K);
BENCHMARK(BM_Pool_Churn);
BENCHMARK(BM_Malloc_Churn);

BENCHMARK_MAIN();
