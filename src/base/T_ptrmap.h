// T_ptrmap.h: TCPtrMap<V>, a map from pointers to small values in one flat table with linear
// probing. Records kept per pointer handed to scripts (tens of thousands of blocks at once) are
// made and dropped with one multiply and, mostly, one cache line: no node per entry, no re-sort.
// Foundation library. Keys are only compared, never read through; null is never a key. Entries
// move when the table grows or an entry is erased: Find's pointer is good until the next change.
// No lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The slots of a power-of-two table of pointers: a pointer's home slot (its bits times the golden
// ratio, the high bits kept) and the table's size. The tables below and the object set use it.
class TCPtrSlots
{
  public:
	size_t Home(const void *p) const { return HomeAmong(p, m_shift) & m_mask; }
	// The home slot of `p` among 2^(64 - shift) slots (shift 1 to 63), for tables of a fixed size.
	static size_t HomeAmong(const void *p, int shift)
	{
		return (size_t)(((uint64_t)(uintptr_t)p * 0x9E3779B97F4A7C15ull) >> shift);
	}
	// `n` slots, a power of two of at least 2.
	void SetSlots(size_t n)
	{
		m_mask = n - 1;
		m_shift = 64;
		while (n > 1) {
			n >>= 1;
			m_shift--;
		}
	}

  protected:
	size_t m_mask = 0;
	int m_shift = 64;
};

template <class V> class TCPtrMap : private TCPtrSlots
{
  public:
	struct entry_s
	{
		const void *key;
		V value;
	};

	// The value of `p`, or null when `p` is not a key.
	V *Find(const void *p)
	{
		if (!p || m_slots.empty())
			return nullptr;
		for (size_t i = Home(p);; i = (i + 1) & m_mask) {
			if (m_slots[i].key == p)
				return &m_slots[i].value;
			if (!m_slots[i].key)
				return nullptr;
		}
	}
	const V *Find(const void *p) const { return const_cast<TCPtrMap *>(this)->Find(p); }

	// Adds `p` with `value`, or with `replace` sets the value of a key already there; false (and
	// nothing changed) for null, or for a key already there without `replace`.
	bool Set(const void *p, const V &value, bool replace)
	{
		if (!p)
			return false;
		if (V *v = Find(p)) {
			if (replace)
				*v = value;
			return replace;
		}
		if ((m_size + 1) * 2 > m_slots.size())
			Grow();
		size_t i = Home(p);
		while (m_slots[i].key)
			i = (i + 1) & m_mask;
		m_slots[i] = entry_s{p, value};
		m_size++;
		return true;
	}

	// Removes `p`; its value into *out when out is given, and into *moved the number of later
	// entries moved up into the hole. False when `p` is not a key.
	bool Erase(const void *p, V *out = nullptr, size_t *moved = nullptr)
	{
		if (!p || m_slots.empty())
			return false;
		size_t i = Home(p);
		while (m_slots[i].key != p) {
			if (!m_slots[i].key)
				return false;
			i = (i + 1) & m_mask;
		}
		if (out)
			*out = m_slots[i].value;
		// Backward shift: later entries of the run move into the hole when their home allows, so
		// no lookup stops early at it and no tombstones pile up.
		m_slots[i].key = nullptr;
		size_t shifted = 0;
		for (size_t j = (i + 1) & m_mask; m_slots[j].key; j = (j + 1) & m_mask) {
			const size_t h = Home(m_slots[j].key);
			if (((j - h) & m_mask) >= ((j - i) & m_mask)) {
				m_slots[i] = m_slots[j];
				m_slots[j].key = nullptr;
				i = j;
				shifted++;
			}
		}
		if (moved)
			*moved = shifted;
		m_size--;
		return true;
	}

	// Removes every entry; the table keeps its room.
	void Clear()
	{
		for (entry_s &e : m_slots)
			e.key = nullptr;
		m_size = 0;
	}

	size_t Count() const { return m_size; }

	// Starts loading the cache line where `p`'s entry would be, so that a look-up a little later
	// does not wait for memory (several tables keyed by one pointer can then load at once).
	void Prefetch(const void *p) const
	{
		if (!m_slots.empty())
			__builtin_prefetch(&m_slots[Home(p)], 1);
	}

	// Calls f(key, value) for every entry, in no particular order. f must not change the map.
	template <class F> void ForEach(F f) const
	{
		for (const entry_s &e : m_slots)
			if (e.key)
				f(e.key, e.value);
	}

  private:
	void Grow()
	{
		std::vector<entry_s> old;
		old.swap(m_slots);
		const size_t n = old.empty() ? 64 : old.size() * 2;
		m_slots.assign(n, entry_s{nullptr, V()});
		SetSlots(n);
		m_size = 0;
		for (const entry_s &e : old)
			if (e.key)
				Set(e.key, e.value, false);
	}

	std::vector<entry_s> m_slots;
	size_t m_size = 0;
};
