// T_array.h: TCArray, the growable array {capacity, count, data}.
// Foundation library. Slots come from new[] (a failure raises std::bad_alloc); all `m_max`
// slots are constructed and destroyed together. No lock.
#pragma once

#include "base/T_assert.h"

#include <utility>

template <class T> class TCArray
{
  public:
	int m_max = 0;       // slots allocated
	int m_count = 0;     // slots in use, 0 <= m_count <= m_max
	T *m_data = nullptr; // null when m_max is 0

	TCArray() = default;
	TCArray(const TCArray &other) { *this = other; }
	~TCArray() { delete[] m_data; }

	int Count() const { return m_count; }
	int Capacity() const { return m_max; }
	T *Data() { return m_data; }
	const T *Data() const { return m_data; }

	// n = 0 frees every slot and zeroes the three fields. Otherwise moves to n new slots,
	// keeping the first min(count, n) elements (assigned over); count = min(count, n).
	bool SetMax(int n)
	{
		if (n <= 0) {
			delete[] m_data;
			m_data = nullptr;
			m_max = m_count = 0;
			return true;
		}
		T *slots = new T[n];
		const int keep = m_count < n ? m_count : n;
		for (int i = 0; i < keep; i++)
			slots[i] = std::move(m_data[i]);
		delete[] m_data;
		m_data = slots;
		m_max = n;
		m_count = keep;
		return true;
	}

	// Appends a copy of `value`. When full, grows to m_max + growBy (growBy > 0) or to twice
	// m_max (2 when empty).
	void Add(const T &value, int growBy = 0)
	{
		if (m_count == m_max) {
			T copy(value); // `value` may live in the slots about to be replaced
			Grow(growBy);
			m_data[m_count++] = std::move(copy);
			return;
		}
		m_data[m_count++] = value;
	}

	// Stores `value` at `index` (0..count), moving the elements from `index` on up by one.
	// Grows like Add.
	void InsertAt(const T &value, int index, int growBy = 0)
	{
		T_ASSERT(index >= 0 && index <= m_count);
		T copy(value);
		if (m_count == m_max)
			Grow(growBy);
		for (int i = m_count; i > index; i--)
			m_data[i] = std::move(m_data[i - 1]);
		m_data[index] = std::move(copy);
		m_count++;
	}

	// Index outside 0..count-1: assertion failure (callers check indexes from scripts/files).
	T &operator[](int i)
	{
		T_ASSERT(i >= 0 && i < m_count);
		return m_data[i];
	}
	const T &operator[](int i) const
	{
		T_ASSERT(i >= 0 && i < m_count);
		return m_data[i];
	}

	// SetMax(other.count), then the elements assigned one by one.
	TCArray &operator=(const TCArray &other)
	{
		if (this == &other)
			return *this;
		SetMax(other.m_count);
		for (int i = 0; i < other.m_count; i++)
			m_data[i] = other.m_data[i];
		m_count = other.m_count;
		return *this;
	}

  private:
	void Grow(int growBy) { SetMax(growBy > 0 ? m_max + growBy : (m_max ? m_max * 2 : 2)); }
};
