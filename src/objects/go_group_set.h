// go_group_set.h: GO_CObjectSet, the set of the object group's active objects: a flat table with
// linear probing. Every script call that names an object asks it whether the pointer is one of
// the group's, so a lookup is one multiply and, mostly, one read.
// Game objects. Pointers only (never read through); null is not a member. Main thread only.
#pragma once

#include "base/T_ptrmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GO_CObjectSet : private TCPtrSlots
{
  public:
	size_t count(const void *p) const
	{
		if (!p || m_slots.empty())
			return 0;
		for (size_t i = Home(p);; i = (i + 1) & m_mask) {
			if (m_slots[i] == p)
				return 1;
			if (!m_slots[i])
				return 0;
		}
	}
	// False when `p` was there already (or is null).
	bool insert(const void *p)
	{
		if (!p || count(p))
			return false;
		if ((m_size + 1) * 2 > m_slots.size())
			Grow();
		size_t i = Home(p);
		while (m_slots[i])
			i = (i + 1) & m_mask;
		m_slots[i] = p;
		m_size++;
		return true;
	}
	// 1 when `p` was there, 0 otherwise.
	size_t erase(const void *p)
	{
		if (!p || m_slots.empty())
			return 0;
		size_t i = Home(p);
		while (m_slots[i] != p) {
			if (!m_slots[i])
				return 0;
			i = (i + 1) & m_mask;
		}
		// Backward shift: later entries of the run move into the hole when their home allows,
		// so no lookup stops early at it.
		m_slots[i] = nullptr;
		for (size_t j = (i + 1) & m_mask; m_slots[j]; j = (j + 1) & m_mask) {
			const size_t h = Home(m_slots[j]);
			if (((j - h) & m_mask) >= ((j - i) & m_mask)) {
				m_slots[i] = m_slots[j];
				m_slots[j] = nullptr;
				i = j;
			}
		}
		m_size--;
		return 1;
	}
	void clear()
	{
		m_slots.clear();
		m_size = 0;
		m_mask = 0;
	}
	size_t size() const { return m_size; }

  private:
	void Grow()
	{
		std::vector<const void *> old;
		old.swap(m_slots);
		const size_t n = old.empty() ? 64 : old.size() * 2;
		m_slots.assign(n, nullptr);
		SetSlots(n);
		m_size = 0;
		for (const void *p : old)
			if (p)
				insert(p);
	}

	std::vector<const void *> m_slots;
	size_t m_size = 0;
};
