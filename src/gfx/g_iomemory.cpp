// g_iomemory.cpp: the memory byte stream.
#include "gfx/g_iomemory.h"

#include <cstdlib>
#include <cstring>

// Implements a byte stream over one heap buffer: Write appends at m_count through Reserve, while
// Read copies from m_pos and refuses any request larger than Left().
CIOMemory::~CIOMemory()
{
	std::free(m_data);
}

int CIOMemory::Read(uint32_t n, void *dst)
{
	if (n > Left())
		return 1;
	if (n)
		memcpy(dst, m_data + m_pos, n);
	m_pos += n;
	LowerMark();
	return 0;
}

uint8_t *CIOMemory::Reserve(uint32_t n)
{
	// Keeps m_count + n from wrapping: with m_count at 0xFFFFFFF0, an n of 0x20 is refused.
	if (n > UINT32_MAX - m_count)
		return nullptr;
	if (m_count + n > m_max) {
		// The growth rule of the byte array: exactly the bytes added.
		uint8_t *p = (uint8_t *)std::realloc(m_data, (size_t)m_count + n ? (size_t)m_count + n : 1);
		if (!p)
			return nullptr;
		// Stored only after the null check, because a failed realloc leaves the old block valid
		// and still owned here.
		m_data = p;
		m_max = m_count + n;
	}
	uint8_t *at = m_data + m_count;
	m_count += n;
	return at;
}

int CIOMemory::Write(uint32_t n, const void *src)
{
	uint8_t *at = Reserve(n);
	if (!at)
		return 1;
	if (n)
		memcpy(at, src, n);
	m_pos += n;
	LowerMark();
	return 0;
}

int CIOMemory::Seek(uint32_t pos)
{
	m_pos = pos;
	LowerMark();
	return 0;
}
