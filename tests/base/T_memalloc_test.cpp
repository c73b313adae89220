// Tests of T_CMemAlloc: rounding, reuse, trimming, release and the global pools.
#include "base/T_memalloc.h"
#include "base/T_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(T_CMemAlloc, RoundsToPowerOfTwoMinusOne)
{
	T_CMemAlloc pool;
	struct Case
	{
		int ask, block;
	} cases[] = {{0, 7},     {1, 7},       {7, 7},       {8, 15},      {15, 15},     {16, 31},
	             {100, 127}, {1000, 1023}, {1023, 1023}, {1024, 2047}, {3000, 4095}, {65536, 131071}};
	for (const Case &c : cases) {
		void *p = pool.Malloc(c.ask);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(pool.BlockSize(p), c.block) << c.ask;
		std::memset(p, 0xAB, (size_t)c.block); // the whole block is usable
	}
	EXPECT_EQ(pool.m_stats[0].handedOut, 12u);
	EXPECT_EQ(pool.m_stats[0].heapCalls, 12u);
	EXPECT_EQ(pool.m_stats[0].waste, (7u - 0) + 6 + 0 + 7 + 0 + 15 + 27 + 23 + 0 + 1023 + 1095 + 65535);
	EXPECT_EQ(pool.HandedOutCount(), 12);
	EXPECT_EQ(pool.Malloc(-1), nullptr);
}

TEST(T_CMemAlloc, ReusesFreedBlocksLastInFirstOut)
{
	T_CMemAlloc pool;
	void *a = pool.Malloc(100);
	void *b = pool.Malloc(100);
	pool.Free(a);
	pool.Free(b);
	EXPECT_EQ(pool.FreeCount(4), 2); // class of 127-byte blocks
	EXPECT_EQ(pool.Malloc(100), b);
	EXPECT_EQ(pool.Malloc(70), a); // same class
	EXPECT_EQ(pool.m_stats[0].heapCalls, 2u);
	EXPECT_EQ(pool.m_stats[0].freed, 2u);
	EXPECT_EQ(pool.m_stats[0].handedOut, 4u);
}

TEST(T_CMemAlloc, LargeBlocksReusedUpToTwiceTheSize)
{
	T_CMemAlloc pool;
	void *big = pool.Malloc(5000); // 8191
	void *mid = pool.Malloc(3000); // 4095
	pool.Free(big);
	pool.Free(mid);
	EXPECT_EQ(pool.LargeFreeCount(), 2);
	void *p = pool.Malloc(3000); // 4095 fits; 8191 is more than twice 4095
	EXPECT_EQ(p, mid);
	void *q = pool.Malloc(3000); // only the 8191 block is left: not taken
	EXPECT_NE(q, big);
	EXPECT_EQ(pool.LargeFreeCount(), 1);
	void *r = pool.Malloc(4096); // 8191 is exactly its size: taken, keeps its size
	EXPECT_EQ(r, big);
	EXPECT_EQ(pool.BlockSize(r), 8191);
	pool.Free(q);
	EXPECT_NE(pool.Malloc(1500), q); // 2047 asked: 4095 is just over twice that
	EXPECT_EQ(pool.Malloc(2048), q); // 4095 asked: taken
}

TEST(T_CMemAlloc, FreeOfUnknownAddressChangesNothing)
{
	T_CMemAlloc pool;
	pool.Free(nullptr);
	int local = 0;
	pool.Free(&local); // never handed out
	void *p = pool.Malloc(10);
	pool.Free(p);
	pool.Free(p); // second free: logged, ignored
	EXPECT_EQ(pool.FreeCount(1), 1);
	EXPECT_EQ(pool.m_stats[0].freed, 1u);
	EXPECT_EQ(pool.Malloc(10), p);
}

TEST(T_CMemAlloc, TrimFreesABandOnlyWhenItReachesTheLimit)
{
	for (int blocks : {300, 200}) {
		T_CMemAlloc pool;
		std::vector<void *> ps;
		for (int i = 0; i < blocks; i++)
			ps.push_back(pool.Malloc(1024)); // 2047 bytes each
		void *huge = pool.Malloc(100000);    // another band
		for (void *p : ps)
			pool.Free(p);
		pool.Free(huge);
		pool.Trim(0, 4096, 524288);
		// 300 * 2047 = 614100 >= 512 KiB: all go; 200 * 2047 = 409400: none.
		EXPECT_EQ(pool.LargeFreeCount(), blocks == 300 ? 1 : blocks + 1) << blocks;
	}
}

TEST(T_CMemAlloc, ReleaseAllEmptiesEverythingAndKeepsStatistics)
{
	T_CMemAlloc pool;
	void *a = pool.Malloc(10);
	void *b = pool.Malloc(2000);
	pool.Malloc(20);
	pool.Free(a);
	pool.Free(b);
	const T_mem_stats_s before = pool.m_stats[0];
	pool.ReleaseAll();
	EXPECT_EQ(pool.HandedOutCount(), 0);
	EXPECT_EQ(pool.LargeFreeCount(), 0);
	for (int c = 0; c < T_CMemAlloc::SMALL_CLASSES; c++)
		EXPECT_EQ(pool.FreeCount(c), 0);
	EXPECT_EQ(std::memcmp(&before, &pool.m_stats[0], sizeof before), 0);
	pool.StatReset(&pool.m_stats[1]);
	EXPECT_EQ(pool.m_stats[1].handedOut, 0u);
	EXPECT_EQ(pool.m_stats[0].handedOut, 3u);
	EXPECT_EQ(pool.DbgInfo(&pool.m_stats[0], 1000), 0);
}

TEST(T_CMemAlloc, ManyBlocksKeepTheirRecords)
{
	// Blocks spread over all buckets; each bucket stays sorted through inserts and removals.
	T_CMemAlloc pool;
	std::vector<void *> ps;
	for (int i = 0; i < 2000; i++)
		ps.push_back(pool.Malloc(8 + i % 300));
	for (size_t i = 0; i < ps.size(); i += 2)
		pool.Free(ps[i]);
	for (size_t i = 0; i < ps.size(); i++) {
		if (i % 2)
			EXPECT_GE(pool.BlockSize(ps[i]), 8 + (int)i % 300) << i;
		else
			EXPECT_EQ(pool.BlockSize(ps[i]), -1) << i;
	}
	EXPECT_EQ(pool.HandedOutCount(), 1000);
	EXPECT_GT(pool.m_stats[0].maxMoved, 0u);
}

TEST(T_CMemAlloc, BucketHashUsesTheHighAddressBits)
{
	// Addresses that differ only above bit 31 must not all land in one bucket.
	int seen[T_CMemAlloc::BUCKETS] = {};
	for (uintptr_t hi = 0; hi < 64; hi++)
		seen[T_CMemAlloc::Bucket((hi << 32) | 0x1000)]++;
	int used = 0;
	for (int n : seen)
		used += n > 0;
	EXPECT_GT(used, 8);
}

// A global of this file, constructed with the default priority: its buffer must have been
// recorded by an already constructed string pool (a later pool constructor would lose it).
static TCString earlyGlobal("constructed before main");

TEST(T_CMemAlloc, GlobalPoolsExistBeforeOtherGlobals)
{
	ASSERT_NE(earlyGlobal.Str(), nullptr);
	EXPECT_EQ(g_memString.BlockSize(earlyGlobal.Str()), 31);
	void *p = g_memWork.Malloc(50);
	ASSERT_NE(p, nullptr);
	g_memWork.Free(p);
}

TEST(T_CMemAlloc, CountersAndLargeReuseOrder)
{
	T_CMemAlloc pool;
	void *a = pool.Malloc(3000); // 4095
	void *b = pool.Malloc(2500); // 4095
	void *s = pool.Malloc(10);   // 15
	pool.StatReset(&pool.m_stats[1]);
	pool.Free(a);
	pool.Free(b);
	EXPECT_EQ(pool.Malloc(2048), b); // the newest record that fits is taken first
	EXPECT_EQ(pool.Malloc(4095), a);
	pool.Free(s);
	EXPECT_EQ(pool.Malloc(9), s);
	const T_mem_stats_s &all = pool.m_stats[0], &since = pool.m_stats[1];
	EXPECT_EQ(all.heapCalls, 3u);
	EXPECT_EQ(all.heapBytes, 4095u * 2 + 15);
	EXPECT_EQ(all.handedOut, 6u);
	EXPECT_EQ(all.bytesOut, 4095u * 4 + 15 * 2);
	EXPECT_EQ(all.waste, (1095u + 1595 + 5) + (2047 + 0 + 6));
	EXPECT_EQ(all.freed, 3u);
	// The second block counts alike, from its reset on; reuse asks nothing of the heap.
	EXPECT_EQ(since.heapCalls, 0u);
	EXPECT_EQ(since.heapBytes, 0u);
	EXPECT_EQ(since.handedOut, 3u);
	EXPECT_EQ(since.bytesOut, 4095u * 2 + 15);
	EXPECT_EQ(since.waste, 2047u + 0 + 6);
	EXPECT_EQ(since.freed, 3u);
}

TEST(T_CMemAlloc, TrimBandBoundsAndLimit)
{
	// Four free 4095-byte blocks (16380 bytes): the band is (minSize, maxSize], the limit inclusive.
	struct Case
	{
		int minSize, maxSize, limit, left;
	} cases[] = {
	    {0, 4095, 16380, 0},    {0, 4094, 0, 4},         {4095, 8191, 0, 4},
	    {4094, 4095, 16381, 4}, {0, 67108864, 16380, 0}, {0, 4096, 524288, 4},
	};
	for (const Case &c : cases) {
		T_CMemAlloc pool;
		std::vector<void *> ps;
		for (int i = 0; i < 4; i++)
			ps.push_back(pool.Malloc(2048));
		for (void *p : ps)
			pool.Free(p);
		pool.Trim(c.minSize, c.maxSize, c.limit);
		EXPECT_EQ(pool.LargeFreeCount(), c.left) << c.minSize << " " << c.maxSize << " " << c.limit;
		void *p = pool.Malloc(3000); // a trimmed pool goes back to the heap
		EXPECT_EQ(pool.m_stats[0].heapCalls, c.left ? 4u : 5u);
		pool.Free(p);
	}
}
