// T_sort.h: key comparison and the index sort shared by TCMap and TCMapK2.
// Foundation library. The quicksort draws its pivots from the shared crt_rand() sequence (two
// draws per partition of a range of 51 entries or more), the same one scripts' math.random uses.
#pragma once

#include "base/T_array.h"
#include "base/T_string.h"
#include "platform/win32/win_crt.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// <0, 0, >0. TCString keys compare case-insensitively (an empty key equals any key); every
// other key compares as an unsigned integer of its own width (pointers by address).
template <class K> struct T_KeyCompare
{
	static int Cmp(const K &a, const K &b)
	{
		if constexpr (std::is_pointer<K>::value) {
			const uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
			return x < y ? -1 : (x > y ? 1 : 0);
		} else {
			using U = typename std::make_unsigned<K>::type;
			const U x = (U)a, y = (U)b;
			return x < y ? -1 : (x > y ? 1 : 0);
		}
	}
};
template <> struct T_KeyCompare<TCString>
{
	static int Cmp(const TCString &a, const TCString &b) { return a.Compare(b); }
};

// Sorting of an index array whose entries have a `key` field.
template <class E, class K> struct T_IndexSort
{
	static int Cmp(const K &a, const K &b) { return T_KeyCompare<K>::Cmp(a, b); }

	// Entries lo..hi inclusive; ranges shorter than 51 entries are left for the insertion sort.
	static void QuickSort(TCArray<E> &a, int lo, int hi)
	{
		E *d = a.m_data;
		while (hi - lo >= 50) {
			const int r1 = crt_rand();
			const int r2 = crt_rand();
			const int p = lo + (int)(((unsigned)r1 * 32767u + (unsigned)r2) % (unsigned)(hi - lo + 1));
			std::swap(d[lo], d[p]);
			const K &pivot = d[lo].key; // entry lo stays put until the partition ends
			int i = lo, j = hi + 1;
			for (;;) {
				do
					i++;
				while (i <= hi && Cmp(d[i].key, pivot) < 0);
				do
					j--;
				while (Cmp(d[j].key, pivot) > 0);
				if (i > j)
					break;
				std::swap(d[i], d[j]);
			}
			std::swap(d[lo], d[j]);
			QuickSort(a, lo, j - 1);
			lo = j + 1;
		}
	}

	// Entries 0..n-1, stable.
	static void InsertionSort(TCArray<E> &a, int n)
	{
		E *d = a.m_data;
		for (int i = 1; i < n; i++) {
			if (Cmp(d[i - 1].key, d[i].key) <= 0)
				continue;
			E e = std::move(d[i]);
			int j = i;
			while (j > 0 && Cmp(d[j - 1].key, e.key) > 0) {
				d[j] = std::move(d[j - 1]);
				j--;
			}
			d[j] = std::move(e);
		}
	}

	// The maps call Sort(0, count - 1): entries 0..count-2 end sorted, the last one is left out.
	static void Sort(TCArray<E> &a, int from, int to)
	{
		if (to > a.m_count)
			to = a.m_count;
		if (from > to)
			from = to;
		if (from < 0 || to <= 0)
			return;
		QuickSort(a, from, to - 1);
		InsertionSort(a, to);
	}
};
