// Tests of the error lines the base library logs: unknown pool addresses and container misses.
// Each case opens a plain log file, runs, closes it and reads the lines back.
#include "base/T_list.h"
#include "base/T_map.h"
#include "base/T_mapK2.h"
#include "base/T_memalloc.h"
#include "common/testcommon.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class CMeshMaterial
{
};
struct net_send_s
{
};
class CRes
{
};

} // namespace
T_TYPENAME(CMeshMaterial, "class CMeshMaterial");
T_TYPENAME(net_send_s, "struct net_send_s");
T_TYPENAME(CRes, "class CRes");

// Runs `op` with a plain log file open and returns what was written.
template <class Op> static std::string Logged(Op op)
{
	fire_test::TempDir dir;
	const std::string path = dir.Path() + "/log.txt";
	std::u16string wpath(path.begin(), path.end());
	S_ConsoleCreate(2, nullptr, nullptr, wpath.c_str(), 0, 0, 0, 0);
	op();
	S_ConsoleClose();
	return fire_test::ReadFile(path);
}

static std::string Hex(const void *p)
{
	char buf[32];
	snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)(uintptr_t)p);
	return buf;
}

TEST(BaseLogLines, PoolFreeOfUnknownAddress)
{
	T_CMemAlloc pool;
	int local = 0;
	void *p = nullptr;
	std::string log = Logged([&] {
		pool.Free(&local); // never handed out (the pool holds nothing: bucket size 0)
		p = pool.Malloc(10);
		pool.Free(p);
		pool.Free(p); // repeated: its bucket is empty again
	});
	EXPECT_EQ(log, "eRR:l:559 f:T_CMemAlloc::Free file:T_memalloc \n"
	               "eRR:Free Mem Error *ptr " +
	                   Hex(&local) +
	                   " Not found(size:0)\n"
	                   "eRR:l:559 f:T_CMemAlloc::Free file:T_memalloc \n"
	                   "eRR:Free Mem Error *ptr " +
	                   Hex(p) + " Not found(size:0)\n");
	EXPECT_EQ(Logged([&] { pool.Free(nullptr); }), "");
	// A request the pool cannot serve gives null and the out-of-memory line.
	EXPECT_EQ(Logged([&] { EXPECT_EQ(pool.Malloc(-1), nullptr); }),
	          "eRR:T_CMemAlloc::Malloc out of memory!!!\n");
}

TEST(BaseLogLines, ListAndMapMisses)
{
	TCList<int> l;
	int x = 0;
	EXPECT_EQ(Logged([&] { EXPECT_FALSE(l.Remove(&x)); }),
	          "eRR:2TCList<T>::Remove()#####################################hmmm\n");

	TCMap<TCString, CMeshMaterial> mats;
	mats.Add("stone", CMeshMaterial(), 0);
	EXPECT_EQ(Logged([&] {
		          EXPECT_FALSE(mats.Remove("wood"));
		          EXPECT_EQ(mats.Find("wood"), -1); // a lookup miss logs nothing
	          }),
	          "eRR:l:205 f:TCMap<class TCString,class CMeshMaterial>::Remove file:T_map \n"
	          "eRR:map single error remove\n");

	TCMap<unsigned long, net_send_s> reqs;
	EXPECT_EQ(Logged([&] { EXPECT_FALSE(reqs.Remove(3)); }),
	          "eRR:l:205 f:TCMap<unsigned long,struct net_send_s>::Remove file:T_map \n"
	          "eRR:map single error remove\n");

	// A K2 entry that lost its value: the K1 removal logs and reports failure.
	TCMapK2<unsigned long, TCString, CRes *> res;
	res.Add(1, "a", nullptr, 0);
	res.m_index2.m_data[0].value = nullptr;
	EXPECT_EQ(Logged([&] { EXPECT_FALSE(res.RemoveIdxK1(0)); }),
	          "eRR:l:236 f:TCMapK2<unsigned long,class TCString,class CRes *>::RemoveIdxK1 file:T_mapK2 \n"
	          "eRR:mperemovek1\n");
	EXPECT_EQ(res.Count(), 0); // what was removed stays removed
	EXPECT_EQ(res.m_values.Count(), 0);

	TCMapK2<unsigned long, TCString, CRes *> res2;
	res2.Add(1, "a", nullptr, 0);
	res2.m_index2.m_data[0].value = &res2.m_index1.m_data[0].value[0] + 1; // no such list node
	EXPECT_EQ(Logged([&] { EXPECT_FALSE(res2.RemoveIdxK2(0)); }),
	          "eRR:2TCList<T>::Remove()#####################################hmmm\n"
	          "eRR:l:264 f:TCMapK2<unsigned long,class TCString,class CRes *>::RemoveIdxK2 file:T_mapK2 \n"
	          "eRR:mperemoveidxk2\n");
	EXPECT_EQ(Logged([&] { EXPECT_FALSE(res2.RemoveK2("zzz")); }), "");
}

TEST(BaseLogLines, BinarySearchDisagreementIsLoggedAndIgnored)
{
	// An index whose order was broken behind the map's back: the linear slot stands.
	TCMap<unsigned long, int> m;
	for (unsigned long k : {1ul, 2ul, 3ul, 4ul})
		m.Add(k, (int)k, 0);
	std::swap(m.m_index.m_data[0], m.m_index.m_data[2]); // 3 2 1 4
	int at = -2;
	EXPECT_EQ(Logged([&] { at = m.Find(1); }), "eRR:l:139 f:TCMap<unsigned long,int>::Find file:T_map \n"
	                                           "eRR:4 MAP size:2 i:-1\n");
	EXPECT_EQ(at, 2);

	TCMapK2<unsigned int, unsigned int, int> k;
	for (unsigned i : {1u, 2u, 3u, 4u})
		k.Add(i, i, 0, 0);
	std::swap(k.m_index1.m_data[0], k.m_index1.m_data[2]);
	std::swap(k.m_index2.m_data[0], k.m_index2.m_data[2]);
	EXPECT_EQ(Logged([&] {
		          k.FindK1(1);
		          k.FindK2(1);
	          }),
	          "eRR:l:145 f:TCMapK2<unsigned int,unsigned int,int>::FindK1 file:T_mapK2 \n"
	          "eRR:4 size:2 i size:-1\n"
	          "eRR:l:158 f:TCMapK2<unsigned int,unsigned int,int>::FindK2 file:T_mapK2 \n"
	          "eRR:4 size:2 i:-1\n");
}

TEST(BaseLogLines, LargeNamedMapStaysConsistentThroughAddsAndRemovals)
{
	// A resource table of numbered, named records (names repeat in other cases) large enough for
	// the quicksort: every lookup's binary check must agree, so nothing is logged.
	TCMapK2<unsigned long, TCString, CRes *> m;
	std::vector<std::pair<unsigned long, std::string>> live; // the model
	auto check = [&] {
		ASSERT_EQ(m.Count(), (int)live.size());
		ASSERT_EQ(m.CountK2(), (int)live.size());
		ASSERT_EQ(m.m_values.Count(), (int)live.size());
		for (int i = 1; i + 1 < m.Count(); i++) {
			ASSERT_LE(m.m_index1.m_data[i - 1].key, m.m_index1.m_data[i].key);
			ASSERT_LE(m.m_index2.m_data[i - 1].key.Compare(m.m_index2.m_data[i].key), 0);
		}
		for (const auto &e : live) {
			CRes **v = m.GetK1(e.first);
			ASSERT_NE(v, nullptr) << e.first;
			ASSERT_EQ((unsigned long)(uintptr_t)*v, e.first);
			CRes **byName = m.GetK2(e.second.c_str());
			ASSERT_NE(byName, nullptr) << e.second;
			// The first entry of that name in index order: one whose name matches.
			const int slot = m.FindK2(e.second.c_str());
			ASSERT_EQ(m.GetEntryK2(slot)->key.Compare(e.second.c_str()), 0);
			ASSERT_EQ(m.GetEntryK2ByValue(v)->key.Compare(e.second.c_str()), 0);
		}
	};
	const std::string log = Logged([&] {
		unsigned seed = 7;
		auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000u; };
		for (int i = 0; i < 240; i++) {
			const unsigned long id = next();
			char name[32];
			snprintf(name, sizeof name, (i % 3) ? "Tex%03lu" : "tEX%03lu", id % 97);
			const bool known = m.GetK1(id) != nullptr;
			ASSERT_EQ(m.Add(id, name, (CRes *)(uintptr_t)id, i % 2 ? 0 : 16), !known);
			if (!known)
				live.push_back({id, name});
			if (i % 5 == 4) { // remove one by number, one by name
				const auto victim = live[next() % live.size()];
				ASSERT_TRUE(m.RemoveIdxK1(m.FindK1(victim.first)));
				live.erase(std::find(live.begin(), live.end(), victim));
				const auto named = live[next() % live.size()];
				CRes **first = m.GetK2(named.second.c_str());
				const unsigned long firstId = (unsigned long)(uintptr_t)*first;
				ASSERT_TRUE(m.RemoveK2(named.second.c_str()));
				live.erase(std::find_if(live.begin(), live.end(),
				                        [&](const auto &e) { return e.first == firstId; }));
			}
			check();
		}
		while (!live.empty()) {
			ASSERT_TRUE(m.RemoveIdxK2(m.FindK2(live.back().second.c_str())));
			live.erase(std::remove_if(live.begin(), live.end(),
			                          [&](const auto &e) { return m.GetK1(e.first) == nullptr; }),
			           live.end());
			check();
		}
	});
	EXPECT_EQ(log, "");
	EXPECT_EQ(m.m_values.Count(), 0);
}

TEST(BaseLogLines, PoolFreeReportsItsBucketAndSurvivesReleaseAll)
{
	// The not-found line carries the number of records in the address's bucket.
	T_CMemAlloc pool;
	std::vector<void *> ps;
	for (int i = 0; i < 200; i++)
		ps.push_back(pool.Malloc(40));
	void *p = ps[17];
	pool.Free(p);
	int inBucket = 0;
	for (void *q : ps)
		inBucket += q != p && T_CMemAlloc::Bucket((uintptr_t)q) == T_CMemAlloc::Bucket((uintptr_t)p);
	ASSERT_GT(inBucket, 0);
	EXPECT_EQ(Logged([&] { pool.Free(p); }), "eRR:l:559 f:T_CMemAlloc::Free file:T_memalloc \n"
	                                         "eRR:Free Mem Error *ptr " +
	                                             Hex(p) + " Not found(size:" + std::to_string(inBucket) +
	                                             ")\n");
	// After ReleaseAll a block still held is unknown: logged, never given to the heap twice.
	void *held = ps[3];
	pool.ReleaseAll();
	EXPECT_EQ(Logged([&] { pool.Free(held); }), "eRR:l:559 f:T_CMemAlloc::Free file:T_memalloc \n"
	                                            "eRR:Free Mem Error *ptr " +
	                                                Hex(held) + " Not found(size:0)\n");
	EXPECT_EQ(pool.m_stats[0].freed, 1u);
}
