// app_sortbench.cpp: the sort benchmark behind the script function _Test.
// Application shell. Uses the engine's shared generator (crt_rand) and the framework's timer.
#include "app/app_sortbench.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_crt.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Sort benchmark: sorts 49 random numbers with several algorithms and logs the time per
// element of each.
enum
{
	SORT_COUNT = 49,
	SORT_CUTOFF = 50
};
static int32_t s_sortArray[SORT_COUNT];
static int s_sortCount = 0;

// (rand() * 32767 + rand()) computed unsigned, so the pivot offset is never negative.
static int RandomBelow(int n)
{
	const uint32_t r = (uint32_t)crt_rand() * 32767u + (uint32_t)crt_rand();
	// `n` must be above 0; the result lies in 0..n - 1.
	return (int)(r % (uint32_t)n);
}

// Grows a sorted run at the front, shifting larger values right to make room. The strict
// comparison keeps equal values in order; 0 or 1 elements need no work.
static void InsertionSort(int32_t *a, int n)
{
	for (int i = 1; i < n; i++) {
		const int32_t v = a[i];
		int j = i - 1;
		while (j >= 0 && a[j] > v) {
			a[j + 1] = a[j];
			j--;
		}
		a[j + 1] = v;
	}
}

static void QuickOneSided(int32_t *a, int lo, int hi)
{
	// Recurses into the left part and loops on the right one. During the scan a[lo + 1..m] is
	// below the pivot and a[m + 1..j - 1] is not: 3 5 1 4 becomes 3 1 5 4, then the pivot moves to
	// m, giving 1 3 5 4.
	while (lo < hi) {
		const int32_t pivot = a[lo];
		int m = lo;
		for (int j = lo + 1; j <= hi; j++)
			if (a[j] < pivot)
				std::swap(a[++m], a[j]);
		std::swap(a[lo], a[m]);
		QuickOneSided(a, lo, m - 1);
		lo = m + 1;
	}
}

// Two-sided partition around a[lo]; the pivot's final index.
static int PartitionTwoSided(int32_t *a, int lo, int hi)
{
	const int32_t pivot = a[lo];
	int i = lo, j = hi + 1;
	for (;;) {
		do
			i++;
		while (i <= hi && a[i] < pivot);
		// Needs no bound check, since a[lo] is the pivot itself and stops the scan; the upward
		// scan has no such stop and tests `hi`.
		do
			j--;
		while (a[j] > pivot);
		if (i > j)
			break;
		std::swap(a[i], a[j]);
	}
	// `j` now stands on the last value not above the pivot, so the swap leaves both sides correct.
	std::swap(a[lo], a[j]);
	return j;
}

static void QuickTwoSided(int32_t *a, int lo, int hi)
{
	while (lo < hi) {
		const int j = PartitionTwoSided(a, lo, hi);
		QuickTwoSided(a, lo, j - 1);
		lo = j + 1;
	}
}

// Leaves ranges of up to 50 elements unsorted for the caller's InsertionSort. With 49 elements hi
// - lo is 48, so the loop does not run at all.
static void QuickRandom(int32_t *a, int lo, int hi)
{
	while (hi - lo >= SORT_CUTOFF) {
		std::swap(a[lo], a[lo + RandomBelow(hi - lo + 1)]);
		const int j = PartitionTwoSided(a, lo, hi);
		QuickRandom(a, lo, j - 1);
		lo = j + 1;
	}
}

// Narrows the range to the side holding `m`, which must lie in lo..hi. Only a[m] ends in its
// sorted place; the rest is merely split around it.
static void Select(int32_t *a, int lo, int hi, int m)
{
	while (lo < hi) {
		std::swap(a[lo], a[lo + RandomBelow(hi - lo + 1)]);
		const int j = PartitionTwoSided(a, lo, hi);
		if (j == m)
			return;
		if (j > m)
			hi = j - 1;
		else
			lo = j + 1;
	}
}

// Heap sort with 1-based positions over the 0-based array: position p is a[p - 1].
static void SiftDown(int32_t *a, int start, int n)
{
	// The hole first sinks to a leaf, pulling up the larger child, and then climbs to where `v`
	// fits: 1 5 3 becomes 5 1 3. Both subtrees must already be heaps.
	const int32_t v = a[start - 1];
	int hole = start;
	for (int child = 2 * hole; child <= n; child = 2 * hole) {
		if (child < n && a[child] > a[child - 1])
			child++;
		a[hole - 1] = a[child - 1];
		hole = child;
	}
	while (hole > start && !(a[hole / 2 - 1] > v)) {
		a[hole - 1] = a[hole / 2 - 1];
		hole /= 2;
	}
	a[hole - 1] = v;
}

static void HeapSort(int32_t *a, int n)
{
	// Position n / 2 is the last with a child: 24 for 49 elements.
	for (int k = n / 2; k >= 1; k--)
		SiftDown(a, k, n);
	for (int k = n; k >= 2; k--) {
		std::swap(a[0], a[k - 1]);
		SiftDown(a, 1, k - 1);
	}
}

static int CompareInt(const void *x, const void *y)
{
	const int32_t a = *(const int32_t *)x, b = *(const int32_t *)y;
	return a < b ? -1 : (a > b ? 1 : 0); // a - b could overflow
}

void APP_SortBenchmark()
{
	CDXUTTimer timer;
	timer.Reset();
	timer.Start();
	for (int pass = 1; pass <= 16; pass++) {
		s_sortCount = SORT_COUNT;
		for (int i = 0; i < s_sortCount; i++)
			s_sortArray[i] = (int32_t)((uint32_t)crt_rand() * 32767u + (uint32_t)crt_rand());
		const int m = s_sortCount / 2;
		int32_t *a = s_sortArray;
		const int n = s_sortCount;
		// Discards the time spent filling the array, so the next call measures the sort alone.
		timer.GetElapsedTime();
		switch (pass) {
		case 1:
			qsort(a, n, sizeof(int32_t), CompareInt);
			break;
		case 2:
			std::sort(a, a + n);
			break;
		case 5:
			InsertionSort(a, n);
			break;
		case 6:
			QuickOneSided(a, 0, n - 1);
			break;
		case 8:
			QuickTwoSided(a, 0, n - 1);
			break;
		case 9:
			QuickRandom(a, 0, n - 1);
			InsertionSort(a, n);
			break;
		case 10:
			Select(a, 0, n - 1, m);
			break;
		case 14:
			HeapSort(a, n);
			break;
		default:
			// Moves on to the next pass, so numbers without an algorithm log nothing, though they
			// still draw from the generator.
			continue;
		}
		const double t = timer.GetElapsedTime();
		if (pass == 10) {
			for (int i = 0; i < n; i++)
				if ((i < m && a[i] > a[m]) || (i > m && a[i] < a[m]))
					S_ConsolePrintfI("  SELECT BUG i=%d\n", i);
		} else {
			for (int i = 0; i + 1 < n; i++)
				if (a[i] > a[i + 1])
					S_ConsolePrintfI("  SORT BUG i=%d\n", i);
		}
		// The last column is microseconds per element: 0.000049 s for 49 elements prints 1.
		S_ConsolePrintfI("%d\t%d\t%d\t%f\t%g\n", pass, n, 1, t, 1e9 * t / (n * 1000.0));
	}
}

