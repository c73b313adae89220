// T_memalloc.cpp: the pool allocator and the three global pools.
// Blocks carry no header: a block's size is found through its address record, kept in a table
// of the handed-out blocks, so Free can also tell a foreign or repeated address.
#include "base/T_memalloc.h"

#include "sys/dbg_console.h"

#include <cstdlib>
#include <cstring>

// The pools exist before any global object of any other file is constructed and go after all
// of them: GCC runs init_priority initialisers before the default ones and destroys in reverse.
T_CMemAlloc g_memGeneral __attribute__((init_priority(101)));
T_CMemAlloc g_memWork __attribute__((init_priority(102)));
T_CMemAlloc g_memString __attribute__((init_priority(103)));

static int FloorLog2(uint32_t v)
{
	return v ? 31 - __builtin_clz(v) : 0;
}

T_CMemAlloc::T_CMemAlloc()
{
	for (auto &a : m_free)
		a.SetMax(128);
	m_large.SetMax(128);
	std::memset(m_bucketCount, 0, sizeof m_bucketCount);
	std::memset(m_stats, 0, sizeof m_stats);
}

T_CMemAlloc::~T_CMemAlloc()
{
	ReleaseAll();
}

int T_CMemAlloc::Bucket(uintptr_t p)
{
	// The 32-bit mix widened to the full pointer, so no address bits are dropped.
	uintptr_t h = p + (p >> 8);
	h = h + (h >> 16);
	if (sizeof(uintptr_t) > 4)
		h = h + (h >> 32);
	return (int)((h + (h >> 24)) & 31);
}

void *T_CMemAlloc::Malloc(int size)
{
	if (size < 0) {
		S_ConsolePrintfE("T_CMemAlloc::Malloc out of memory!!!\n");
		return nullptr;
	}
	// 2^(k+1) - 1 >= size for every int size, and fits an int (k <= 30).
	const int k = FloorLog2((uint32_t)size);
	int blockSize = (int)((2u << k) - 1u);
	if (blockSize < 7)
		blockSize = 7;

	void *p = nullptr;
	if (blockSize < LARGE_MIN) {
		TCArray<void *> &cls = m_free[FloorLog2((uint32_t)blockSize) - 2];
		if (cls.m_count)
			p = cls.m_data[--cls.m_count];
	} else {
		for (int i = m_large.m_count - 1; i >= 0; i--) {
			const int s = m_large.m_data[i].size;
			if (s >= blockSize && (int64_t)s <= 2 * (int64_t)blockSize) {
				p = (void *)m_large.m_data[i].address;
				blockSize = s;
				m_large.m_data[i] = m_large.m_data[--m_large.m_count];
				break;
			}
		}
	}
	if (!p) {
		for (auto &st : m_stats) {
			st.heapCalls++;
			st.heapBytes += (uint32_t)blockSize;
		}
		p = std::malloc((size_t)blockSize);
		if (!p) {
			S_ConsolePrintfE("T_CMemAlloc::Malloc out of memory!!!\n");
			return nullptr;
		}
	}

	if (int *rec = m_out.Find(p))
		*rec = blockSize; // (a record left for this address is overwritten)
	else if (m_out.Set(p, blockSize, false))
		m_bucketCount[Bucket((uintptr_t)p)]++;

	for (auto &st : m_stats) {
		st.handedOut++;
		st.bytesOut += (uint32_t)blockSize;
		st.waste += (uint32_t)(blockSize - size);
	}
	return p;
}

void T_CMemAlloc::Free(void *p)
{
	if (!p)
		return;
	const uintptr_t addr = (uintptr_t)p;
	const int bucket = Bucket(addr);
	int size = 0;
	size_t moved = 0;
	if (!m_out.Erase(p, &size, &moved)) {
		// GAP: the address is printed at full pointer width ("%x" would cut it on 64-bit).
		S_LOG_ERR_AT(559, "T_CMemAlloc::Free", S_SourceName(__FILE__),
		             "Free Mem Error *ptr 0x%llx Not found(size:%d)\n", (unsigned long long)addr,
		             m_bucketCount[bucket]);
		return;
	}
	m_bucketCount[bucket]--;

	if (size < LARGE_MIN)
		m_free[FloorLog2((uint32_t)size) - 2].Add(p, 0);
	else
		m_large.Add(T_mem_block_s{addr, size}, 0);

	for (auto &st : m_stats) {
		st.freed++;
		if ((uint32_t)moved > st.maxMoved)
			st.maxMoved = (uint32_t)moved;
	}
}

void T_CMemAlloc::Trim(int minSize, int maxSize, int limit)
{
	uint64_t sum = 0;
	for (int i = 0; i < m_large.m_count; i++) {
		const int s = m_large.m_data[i].size;
		if (s > minSize && s <= maxSize)
			sum += (uint64_t)s;
	}
	if (limit > 0 && sum < (uint64_t)limit)
		return;
	for (int i = m_large.m_count - 1; i >= 0; i--) {
		const int s = m_large.m_data[i].size;
		if (s > minSize && s <= maxSize) {
			std::free((void *)m_large.m_data[i].address);
			m_large.m_data[i] = m_large.m_data[--m_large.m_count];
		}
	}
}

void T_CMemAlloc::ReleaseAll()
{
	for (int i = 0; i < m_large.m_count; i++)
		std::free((void *)m_large.m_data[i].address);
	m_large.m_count = 0;
	for (auto &cls : m_free) {
		for (int i = 0; i < cls.m_count; i++)
			std::free(cls.m_data[i]);
		cls.m_count = 0;
	}
	m_out.ForEach([](const void *p, int) { std::free(const_cast<void *>(p)); });
	m_out.Clear();
	std::memset(m_bucketCount, 0, sizeof m_bucketCount);
}

void T_CMemAlloc::StatReset(T_mem_stats_s *stats)
{
	if (stats)
		std::memset(stats, 0, sizeof *stats);
}

int T_CMemAlloc::DbgInfo(T_mem_stats_s *stats, int mode)
{
	int visited = 0;
	if (mode == 0) {
		visited = stats ? (int)(sizeof *stats / sizeof stats->freed) : 0;
	} else if (mode == 1000) {
		for (const auto &cls : m_free)
			visited += cls.m_count;
		visited += m_large.m_count;
		visited += HandedOutCount();
	}
	return visited;
}

int T_CMemAlloc::HandedOutCount() const
{
	return (int)m_out.Count();
}

int T_CMemAlloc::BlockSize(const void *p) const
{
	const int *size = m_out.Find(p);
	return size ? *size : -1;
}
