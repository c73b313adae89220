// Benchmarks of TCMap::Find (a linear scan checked by a binary search) at 10, 1,000 and
// 100,000 entries, with TCString keys and with pointer keys.
#include "base/T_map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Fills the map directly and sorts the index once: adding 100,000 entries one by one re-sorts
// after each, which is the map's design but not what is measured here.
template <class K> void Fill(TCMap<K, int> &m, const std::vector<K> &keys)
{
	m.m_index.SetMax((int)keys.size());
	for (size_t i = 0; i < keys.size(); i++) {
		m.m_values.AddTail((int)i);
		m.m_index.Add({keys[i], m.m_values.GetLast()}, 0);
	}
	T_IndexSort<typename TCMap<K, int>::entry, K>::Sort(m.m_index, 0, m.m_index.m_count);
}

std::vector<TCString> NameKeys(int n)
{
	std::vector<TCString> keys;
	char buf[32];
	for (int i = 0; i < n; i++) {
		std::snprintf(buf, sizeof buf, "Layer_%06d", (i * 7919) % 1000003);
		keys.emplace_back(buf);
	}
	return keys;
}

void BM_MapFind_String(benchmark::State &state)
{
	const int n = (int)state.range(0);
	const std::vector<TCString> keys = NameKeys(n);
	TCMap<TCString, int> m;
	Fill(m, keys);
	size_t k = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.Find(keys[k]));
		k = (k + 7) % keys.size();
	}
}

void BM_MapFind_Pointer(benchmark::State &state)
{
	const int n = (int)state.range(0);
	std::vector<int> objects(n);
	std::vector<void *> keys;
	for (int i = 0; i < n; i++)
		keys.push_back(&objects[(size_t)((i * 7919) % n)]);
	TCMap<void *, int> m;
	Fill(m, keys);
	size_t k = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.Find(keys[k]));
		k = (k + 7) % keys.size();
	}
}

} // namespace

BENCHMARK(BM_MapFind_String)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_MapFind_Pointer)->Arg(10)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
