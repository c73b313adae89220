// T_memalloc.h: T_CMemAlloc, the size-class pool allocator, and the three global pools.
// Foundation library; logs through sys/dbg_console. Blocks are 2^k - 1 bytes (k >= 3), come
// from malloc and are kept for reuse until Trim or ReleaseAll. No lock: one thread at a time.
#pragma once

#include "base/T_array.h"
#include "base/T_ptrmap.h"

#include <cstdint>

// One block: its address (full pointer width) and its size in bytes.
struct T_mem_block_s
{
	uintptr_t address;
	int size;
};

// Counters, unsigned so that long runs wrap instead of overflowing.
struct T_mem_stats_s
{
	uint32_t freed;     // 0 blocks freed
	uint32_t handedOut; // 1 blocks handed out
	uint32_t heapCalls; // 2 heap requests (counted whether or not the heap gave the block)
	uint32_t bytesOut;  // 3 bytes handed out (sum of block sizes)
	uint32_t waste;     // 4 block size minus requested size, summed
	uint32_t heapBytes; // 5 bytes requested from the heap
	uint32_t maxMoved;  // 6 most address records moved by one Free (within the record table)
};

class T_CMemAlloc
{
  public:
	enum
	{
		SMALL_CLASSES = 8,
		BUCKETS = 32,
		LARGE_MIN = 1024
	};

	// Every array gets room for 128 entries; both statistics blocks are zeroed.
	T_CMemAlloc();
	// ReleaseAll, then the arrays are freed.
	~T_CMemAlloc();
	T_CMemAlloc(const T_CMemAlloc &) = delete;
	T_CMemAlloc &operator=(const T_CMemAlloc &) = delete;

	// A block of at least `size` bytes: size rounded to 2^(floor(log2 size)+1) - 1, at least 7.
	// A freed block of the same class (below 1024, last freed first) or a large free block of
	// 1..2 times the rounded size is reused, else malloc is asked. Null when the heap gives
	// nothing or `size` is negative; then "T_CMemAlloc::Malloc out of memory!!!\n" is logged.
	void *Malloc(int size);
	// Takes a block back for reuse; null is ignored. An address the pool does not hand out at
	// the moment logs two error lines and changes nothing.
	void Free(void *p);
	// Starts loading the record of `p` ahead of a Malloc's or Free's own look-up.
	void Prefetch(const void *p) const { m_out.Prefetch(p); }
	// When the large free blocks with minSize < size <= maxSize add up to `limit` bytes or
	// more, all of them go back to the heap; otherwise nothing happens.
	void Trim(int minSize, int maxSize, int limit);
	// Gives every block, free or handed out, back to the heap; the arrays keep their room and
	// the statistics are unchanged. Blocks still held become invalid (Free of one logs).
	void ReleaseAll();
	// Zeroes one statistics block (normally &m_stats[1]).
	void StatReset(T_mem_stats_s *stats);
	// Diagnostic walk (mode 0: statistics, 1000: every array). No output, changes nothing;
	// returns the number of records visited.
	int DbgInfo(T_mem_stats_s *stats, int mode);

	// [0] counts from construction, [1] from its last StatReset.
	T_mem_stats_s m_stats[2];

	// Read-only views for diagnostics and tests.
	int FreeCount(int smallClass) const { return m_free[smallClass].m_count; }
	int LargeFreeCount() const { return m_large.m_count; }
	int HandedOutCount() const;
	// Size of the block handed out at `p`, or -1 when `p` is not handed out.
	int BlockSize(const void *p) const;

	// The bucket of a block address (hash over every bit of the pointer). Free's not-found line
	// gives the number of handed-out blocks in the address's bucket.
	static int Bucket(uintptr_t p);

  private:
	TCArray<void *> m_free[SMALL_CLASSES]; // free small blocks by class
	TCArray<T_mem_block_s> m_large;        // free blocks of 1024 bytes and more
	// Handed-out blocks: address -> size, one flat table, so handing out and taking back cost
	// about one cache line however many blocks are out (scripts hold tens of thousands); and
	// how many of them fall in each bucket.
	TCPtrMap<int> m_out;
	int m_bucketCount[BUCKETS];
};

// Constructed in the order general, work, string before any other global object and
// destroyed after all of them. Nothing allocates from g_memGeneral; strings use g_memString;
// script states, conversion buffers and readers use g_memWork.
extern T_CMemAlloc g_memGeneral;
extern T_CMemAlloc g_memWork;
extern T_CMemAlloc g_memString;
