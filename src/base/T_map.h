// T_map.h: TCMap<K,V>, a value list plus one index of {key, value pointer} sorted by key.
// Foundation library. Lookups are linear scans checked by a binary search (a disagreement is
// logged); the index is re-sorted after each change with its last entry left out. Values keep
// their addresses while in the map. No lock.
#pragma once

#include "base/T_list.h"
#include "base/T_sort.h"
#include "base/T_typename.h"
#include "sys/dbg_console.h"

#include <string>
#include <unordered_map>

// "TCMap<class TCString,class CMeshMaterial>::Find": the qualified name in location lines.
template <class K, class V> std::string T_MapFuncName(const char *op)
{
	return "TCMap<" + T_TypeName<K>::Get() + "," + T_TypeName<V>::Get() + ">::" + op;
}

// Binary search over the first n entries (n >= 1), then the unsorted last entry on its own.
template <class E, class K> int T_IndexBinSearch(const TCArray<E> &a, const K &key, int n)
{
	int lo = -1, hi = n;
	while (lo + 1 != hi) {
		const int mid = (lo + hi) / 2;
		if (T_KeyCompare<K>::Cmp(a.m_data[mid].key, key) < 0)
			lo = mid;
		else
			hi = mid;
	}
	if (hi < n && T_KeyCompare<K>::Cmp(a.m_data[hi].key, key) == 0)
		return hi;
	return T_KeyCompare<K>::Cmp(a.m_data[n - 1].key, key) == 0 ? n - 1 : -1;
}

// After a list copy: makes the entries that pointed at `from`'s values point at the values
// in the same positions of `to`.
template <class E, class V> void T_RepointIndex(TCArray<E> &index, const TCList<V> &from, TCList<V> &to)
{
	std::unordered_map<const V *, V *> where;
	auto *b = to.m_head;
	for (auto *a = from.m_head; a && b; a = a->next, b = b->next)
		where[&a->value] = &b->value;
	for (int i = 0; i < index.m_count; i++) {
		auto it = where.find(index.m_data[i].value);
		index.m_data[i].value = it == where.end() ? nullptr : it->second;
	}
}

template <class K, class V> class TCMap
{
  public:
	struct entry
	{
		K key;
		V *value;
	};

	TCArray<entry> m_index; // entries 0..count-2 ascending; the last may be out of order
	TCList<V> m_values;

	TCMap() = default;
	// A copy holds its own values; its index points at them, in the source's index order.
	TCMap(const TCMap &other) { *this = other; }
	TCMap &operator=(const TCMap &other)
	{
		if (this != &other) {
			m_values = other.m_values;
			m_index = other.m_index;
			T_RepointIndex(m_index, other.m_values, m_values);
		}
		return *this;
	}
	virtual ~TCMap() {}

	int Count() const { return m_index.m_count; }

	// Slot of the first entry whose key equals `key`, or -1.
	int Find(const K &key) const
	{
		const int n = m_index.m_count;
		for (int i = 0; i < n; i++) {
			if (T_KeyCompare<K>::Cmp(m_index.m_data[i].key, key) == 0) {
				const int b = T_IndexBinSearch(m_index, key, n);
				if (b != i) {
					S_LOG_ERR_AT(139, (T_MapFuncName<K, V>("Find").c_str()), S_SourceName(__FILE__),
					             "%d MAP size:%d i:%d\n", n, i, b);
				}
				return i;
			}
		}
		return -1;
	}
	// The value of `key`, or null.
	V *Get(const K &key) const
	{
		const int i = Find(key);
		return i < 0 ? nullptr : m_index.m_data[i].value;
	}

	// Adds a copy of `value` under `key`; false (nothing changes) when the key exists. The
	// index grows by `growBy` slots when full (doubling when growBy <= 0). The list's cursor is
	// null afterwards.
	bool Add(const K &key, const V &value, int growBy)
	{
		if (Find(key) >= 0)
			return false;
		m_values.AddTail(value);
		Append(key, m_values.GetLast(), growBy);
		return true;
	}
	// Adds a default value under `key` and returns it for the caller to fill; null when the
	// key exists.
	V *Add(const K &key, int growBy)
	{
		if (Find(key) >= 0)
			return nullptr;
		V *v = m_values.AddNew();
		Append(key, v, growBy);
		return v;
	}

	// Removes and destroys the value of `key`; the last entry takes its slot. False, with two
	// error lines, when the key is absent.
	bool Remove(const K &key)
	{
		const int i = Find(key);
		if (i < 0 || !m_values.Remove(m_index.m_data[i].value)) {
			S_LOG_ERR_AT(205, (T_MapFuncName<K, V>("Remove").c_str()), S_SourceName(__FILE__),
			             "map single error remove\n");
			return false;
		}
		const int last = m_index.m_count - 1;
		if (i != last)
			m_index.m_data[i] = m_index.m_data[last];
		m_index.m_count--;
		if (m_index.m_count > 1)
			T_IndexSort<entry, K>::Sort(m_index, 0, m_index.m_count - 1);
		return true;
	}

	// Index freed (room and keys), values destroyed.
	void RemoveAll()
	{
		m_index.SetMax(0);
		m_values.RemoveAll();
	}
	// Index emptied with its room kept, values destroyed.
	void Clear()
	{
		m_index.m_count = 0;
		m_values.RemoveAll();
	}

	// Index entry i; i outside 0..count-1 is an assertion failure.
	entry *GetEntry(int i) { return &m_index[i]; }
	// Slot / entry whose value pointer is `v`; -1 / null when none.
	int FindIdxByValue(const V *v) const
	{
		for (int i = 0; i < m_index.m_count; i++)
			if (m_index.m_data[i].value == v)
				return i;
		return -1;
	}
	entry *GetEntryByValue(const V *v)
	{
		const int i = FindIdxByValue(v);
		return i < 0 ? nullptr : &m_index.m_data[i];
	}

  private:
	void Append(const K &key, V *v, int growBy)
	{
		m_index.Add(entry{key, v}, growBy);
		if (m_index.m_count > 1)
			T_IndexSort<entry, K>::Sort(m_index, 0, m_index.m_count - 1);
	}
};
