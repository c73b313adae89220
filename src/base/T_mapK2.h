// T_mapK2.h: TCMapK2<K1,K2,V>, one value list with two indexes (usually id and name).
// Foundation library. Same rules as TCMap for each index; K2 keys may repeat unless the owner
// tests them first. No lock.
#pragma once

#include "base/T_map.h"

template <class K1, class K2, class V> std::string T_MapK2FuncName(const char *op)
{
	return "TCMapK2<" + T_TypeName<K1>::Get() + "," + T_TypeName<K2>::Get() + "," + T_TypeName<V>::Get() +
	       ">::" + op;
}

template <class K1, class K2, class V> class TCMapK2
{
  public:
	struct entryK1
	{
		K1 key;
		V *value;
	};
	struct entryK2
	{
		K2 key;
		V *value;
	};

	TCArray<entryK1> m_index1;
	TCArray<entryK2> m_index2;
	TCList<V> m_values;

	TCMapK2() = default;
	// A copy holds its own values; both of its indexes point at them.
	TCMapK2(const TCMapK2 &other) { *this = other; }
	TCMapK2 &operator=(const TCMapK2 &other)
	{
		if (this != &other) {
			m_values = other.m_values;
			m_index1 = other.m_index1;
			m_index2 = other.m_index2;
			T_RepointIndex(m_index1, other.m_values, m_values);
			T_RepointIndex(m_index2, other.m_values, m_values);
		}
		return *this;
	}
	virtual ~TCMapK2() {}

	int Count() const { return m_index1.m_count; }
	int CountK2() const { return m_index2.m_count; }

	// Slot of the first K1 / K2 entry equal to the key, or -1 (checked like TCMap::Find).
	int FindK1(const K1 &k1) const
	{
		const int n = m_index1.m_count;
		for (int i = 0; i < n; i++) {
			if (T_KeyCompare<K1>::Cmp(m_index1.m_data[i].key, k1) == 0) {
				const int b = T_IndexBinSearch(m_index1, k1, n);
				if (b != i) {
					S_LOG_ERR_AT(145, (T_MapK2FuncName<K1, K2, V>("FindK1").c_str()), S_SourceName(__FILE__),
					             "%d size:%d i size:%d\n", n, i, b);
				}
				return i;
			}
		}
		return -1;
	}
	int FindK2(const K2 &k2) const
	{
		const int n = m_index2.m_count;
		for (int i = 0; i < n; i++) {
			if (T_KeyCompare<K2>::Cmp(m_index2.m_data[i].key, k2) == 0) {
				const int b = T_IndexBinSearch(m_index2, k2, n);
				if (b != i) {
					S_LOG_ERR_AT(158, (T_MapK2FuncName<K1, K2, V>("FindK2").c_str()), S_SourceName(__FILE__),
					             "%d size:%d i:%d\n", n, i, b);
				}
				return i;
			}
		}
		return -1;
	}
	V *GetK1(const K1 &k1) const
	{
		const int i = FindK1(k1);
		return i < 0 ? nullptr : m_index1.m_data[i].value;
	}
	V *GetK2(const K2 &k2) const
	{
		const int i = FindK2(k2);
		return i < 0 ? nullptr : m_index2.m_data[i].value;
	}

	// Adds a copy of `value`; false (nothing changes) when k1 exists. k2 is not tested.
	bool Add(const K1 &k1, const K2 &k2, const V &value, int growBy)
	{
		if (FindK1(k1) >= 0)
			return false;
		m_values.AddTail(value);
		V *v = m_values.GetLast();
		m_index1.Add(entryK1{k1, v}, growBy);
		m_index2.Add(entryK2{k2, v}, growBy);
		SortBoth();
		return true;
	}

	// Removes the value of K1 slot i (assertion outside the index) and both its entries.
	// False, with two error lines, when the list or the K2 index does not hold the value; what
	// was removed by then stays removed.
	bool RemoveIdxK1(int i)
	{
		T_ASSERT(i >= 0 && i < m_index1.m_count);
		V *v = m_index1.m_data[i].value;
		if (!m_values.Remove(v)) {
			LogRemove(236, "RemoveIdxK1", "mperemovek1\n");
			return false;
		}
		DropSlot(m_index1, i);
		const int j = FindIdxK2ByValue(v);
		if (j < 0) {
			SortBoth();
			LogRemove(236, "RemoveIdxK1", "mperemovek1\n");
			return false;
		}
		DropSlot(m_index2, j);
		SortBoth();
		return true;
	}
	// The same with the indexes' roles exchanged.
	bool RemoveIdxK2(int i)
	{
		T_ASSERT(i >= 0 && i < m_index2.m_count);
		V *v = m_index2.m_data[i].value;
		if (!m_values.Remove(v)) {
			LogRemove(264, "RemoveIdxK2", "mperemoveidxk2\n");
			return false;
		}
		DropSlot(m_index2, i);
		const int j = FindIdxK1ByValue(v);
		if (j < 0) {
			SortBoth();
			LogRemove(264, "RemoveIdxK2", "mperemoveidxk2\n");
			return false;
		}
		DropSlot(m_index1, j);
		SortBoth();
		return true;
	}
	// FindK2, then RemoveIdxK2; false without a log line when k2 is absent.
	bool RemoveK2(const K2 &k2)
	{
		const int i = FindK2(k2);
		return i >= 0 && RemoveIdxK2(i);
	}

	// Values destroyed, both indexes emptied with their room kept.
	void Clear()
	{
		m_values.RemoveAll();
		m_index1.m_count = 0;
		m_index2.m_count = 0;
	}
	// Both indexes freed, values destroyed.
	void RemoveAll()
	{
		m_index1.SetMax(0);
		m_index2.SetMax(0);
		m_values.RemoveAll();
	}

	// Entries by slot; assertion outside the index.
	entryK1 *GetEntryK1(int i) { return &m_index1[i]; }
	entryK2 *GetEntryK2(int i) { return &m_index2[i]; }
	// Linear searches by value pointer; -1 / null when none.
	int FindIdxK1ByValue(const V *v) const
	{
		for (int i = 0; i < m_index1.m_count; i++)
			if (m_index1.m_data[i].value == v)
				return i;
		return -1;
	}
	int FindIdxK2ByValue(const V *v) const
	{
		for (int i = 0; i < m_index2.m_count; i++)
			if (m_index2.m_data[i].value == v)
				return i;
		return -1;
	}
	entryK2 *GetEntryK2ByValue(const V *v)
	{
		const int i = FindIdxK2ByValue(v);
		return i < 0 ? nullptr : &m_index2.m_data[i];
	}

  private:
	template <class E> static void DropSlot(TCArray<E> &a, int i)
	{
		const int last = a.m_count - 1;
		if (i != last)
			a.m_data[i] = a.m_data[last];
		a.m_count--;
	}
	void SortBoth()
	{
		if (m_index1.m_count > 1)
			T_IndexSort<entryK1, K1>::Sort(m_index1, 0, m_index1.m_count - 1);
		if (m_index2.m_count > 1)
			T_IndexSort<entryK2, K2>::Sort(m_index2, 0, m_index2.m_count - 1);
	}
	void LogRemove(int line, const char *op, const char *msg)
	{
		S_LOG_ERR_AT(line, (T_MapK2FuncName<K1, K2, V>(op).c_str()), S_SourceName(__FILE__), "%s", msg);
	}
};
