// Tests of TCArray, TCList, TCMap, TCMapK2 and TCPtrMap: growth, cursor rules, index invariants,
// the generator draws of the index sort, and the type names of the maps' location lines.
#include "base/T_array.h"
#include "base/T_list.h"
#include "base/T_map.h"
#include "base/T_mapK2.h"
#include "base/T_ptrmap.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/win_crt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

TEST(TCArray, GrowthSteps)
{
	TCArray<int> a;
	std::vector<int> caps;
	for (int i = 0; i < 16; i++) {
		a.Add(i, 0);
		if (caps.empty() || caps.back() != a.Capacity())
			caps.push_back(a.Capacity());
	}
	EXPECT_EQ(caps, (std::vector<int>{2, 4, 8, 16}));

	TCArray<int> b;
	caps.clear();
	for (int i = 0; i < 25; i++) {
		b.Add(i, 10);
		if (caps.empty() || caps.back() != b.Capacity())
			caps.push_back(b.Capacity());
	}
	EXPECT_EQ(caps, (std::vector<int>{10, 20, 30}));
	for (int i = 0; i < 25; i++)
		EXPECT_EQ(b[i], i);
}

TEST(TCArray, SetMaxInsertAtAndCopy)
{
	TCArray<TCString> a;
	for (const char *s : {"a", "b", "c", "d"})
		a.Add(TCString(s), 0);
	a.SetMax(2);
	EXPECT_EQ(a.Count(), 2);
	EXPECT_EQ(a.Capacity(), 2);
	EXPECT_STREQ(a[1].Str(), "b");
	a.InsertAt(TCString("x"), 1, 0);
	a.InsertAt(TCString("y"), 3, 0); // at the end
	EXPECT_EQ(a.Count(), 4);
	const char *want[] = {"a", "x", "b", "y"};
	for (int i = 0; i < 4; i++)
		EXPECT_STREQ(a[i].Str(), want[i]);
	a.Add(a[0], 0); // an element of the array itself while it grows
	EXPECT_STREQ(a[4].Str(), "a");

	TCArray<TCString> c;
	c = a;
	EXPECT_EQ(c.Count(), 5);
	EXPECT_NE(c[0].Str(), a[0].Str());
	EXPECT_STREQ(c[3].Str(), "y");
	a.SetMax(0);
	EXPECT_EQ(a.Count(), 0);
	EXPECT_EQ(a.Data(), nullptr);
}

TEST(TCArrayDeathTest, IndexOutsideIsAnAssertion)
{
	TCArray<int> a;
	a.Add(1, 0);
	EXPECT_DEATH(a[1], "Assertion failed");
	EXPECT_DEATH(a[-1], "Assertion failed");
	TCMap<unsigned long, int> m;
	EXPECT_DEATH(m.GetEntry(0), "Assertion failed");
	TCMapK2<unsigned, TCString, int> k;
	EXPECT_DEATH(k.RemoveIdxK1(0), "Assertion failed");
	EXPECT_DEATH(k.RemoveIdxK2(0), "Assertion failed");
}

static std::vector<int> Drain(TCList<int> &l, int *first)
{
	std::vector<int> out;
	if (first)
		out.push_back(*first);
	while (int *p = l.GetNext())
		out.push_back(*p);
	return out;
}

TEST(TCList, CursorRules)
{
	TCList<int> l;
	EXPECT_EQ(l.GetFirst(), nullptr);
	EXPECT_EQ(l.GetLast(), nullptr);
	for (int i = 1; i <= 4; i++)
		l.AddTail(i);

	// Removing the element GetNext would return next moves the cursor on.
	int *v1 = l.GetFirst();
	EXPECT_EQ(*v1, 1);
	int *v2 = l.m_cur ? &l.m_cur->value : nullptr;
	ASSERT_NE(v2, nullptr);
	EXPECT_TRUE(l.Remove(v2));
	EXPECT_EQ(Drain(l, nullptr), (std::vector<int>{3, 4}));

	// AddTail after the iteration has ended continues it with the new element.
	EXPECT_EQ(l.GetNext(), nullptr);
	l.AddTail(5);
	ASSERT_NE(l.m_cur, nullptr);
	EXPECT_EQ(*l.GetNext(), 5);
	EXPECT_EQ(l.GetNext(), nullptr);

	// AddNew leaves the cursor alone; GetLast ends the iteration.
	int *n = l.AddNew();
	EXPECT_EQ(*n, 0);
	EXPECT_EQ(l.GetNext(), nullptr);
	EXPECT_EQ(*l.GetLast(), 0);
	EXPECT_EQ(l.m_cur, nullptr);

	// Head and tail removal.
	EXPECT_TRUE(l.Remove(l.GetFirst()));
	EXPECT_TRUE(l.Remove(l.GetLast()));
	EXPECT_EQ(Drain(l, l.GetFirst()), (std::vector<int>{3, 4, 5}));
	EXPECT_EQ(l.Count(), 3);
	int stranger = 0;
	EXPECT_FALSE(l.Remove(&stranger));
	EXPECT_EQ(l.Count(), 3);
	l.RemoveAll();
	EXPECT_EQ(l.Count(), 0);
	EXPECT_EQ(l.GetFirst(), nullptr);
}

TEST(TCList, ListOfPointersOwnsOnlyThePointers)
{
	int object = 7;
	TCList<int *> l;
	l.AddTail(&object);
	EXPECT_TRUE(l.Remove(l.GetFirst()));
	EXPECT_EQ(object, 7);
}

template <class Map> static std::vector<unsigned long> Keys(Map &m)
{
	std::vector<unsigned long> k;
	for (int i = 0; i < m.Count(); i++)
		k.push_back(m.GetEntry(i)->key);
	return k;
}

TEST(TCMap, IndexKeepsTheLastEntryOutOfTheSort)
{
	TCMap<unsigned long, int> m;
	EXPECT_TRUE(m.Add(5, 50, 0));
	EXPECT_TRUE(m.Add(3, 30, 0));
	EXPECT_TRUE(m.Add(9, 90, 0));
	EXPECT_EQ(Keys(m), (std::vector<unsigned long>{3, 5, 9}));
	EXPECT_TRUE(m.Add(1, 10, 0));
	EXPECT_EQ(Keys(m), (std::vector<unsigned long>{3, 5, 9, 1}));
	EXPECT_EQ(m.Find(1), 3);
	EXPECT_EQ(*m.Get(1), 10);
	EXPECT_EQ(m.m_values.m_cur, nullptr);

	EXPECT_FALSE(m.Add(5, 55, 0)); // existing key: nothing changes
	EXPECT_EQ(*m.Get(5), 50);
	EXPECT_EQ(m.Count(), 4);
	EXPECT_EQ(m.m_values.Count(), 4);

	EXPECT_TRUE(m.Remove(3)); // last entry (1) takes slot 0, then 0..count-2 are sorted
	EXPECT_EQ(Keys(m), (std::vector<unsigned long>{1, 5, 9}));
	EXPECT_EQ(m.Get(3), nullptr);
	EXPECT_EQ(m.Find(3), -1);
	EXPECT_FALSE(m.Remove(3));
	EXPECT_EQ(m.FindIdxByValue(m.Get(9)), 2);
	EXPECT_EQ(m.GetEntryByValue(m.Get(9))->key, 9ul);
	int other = 0;
	EXPECT_EQ(m.GetEntryByValue(&other), nullptr);

	TCMap<unsigned long, int> one;
	one.Add(4, 40, 0);
	EXPECT_TRUE(one.Remove(4));
	EXPECT_EQ(one.Count(), 0);
	EXPECT_EQ(one.m_values.Count(), 0);
}

TEST(TCMap, KeyKinds)
{
	// TCString keys ignore case; an empty key equals any key.
	TCMap<TCString, int> s;
	EXPECT_TRUE(s.Add("Alpha", 1, 0));
	EXPECT_TRUE(s.Add("beta", 2, 0));
	EXPECT_FALSE(s.Add("ALPHA", 3, 0));
	EXPECT_EQ(*s.Get("BETA"), 2);
	EXPECT_EQ(s.Find(TCString()), 0);

	// Pointer keys compare by address: an equal text elsewhere is another key.
	static const char a[] = "name", b[] = "name";
	TCMap<const char *, int> p;
	EXPECT_TRUE(p.Add(a, 1, 0));
	EXPECT_TRUE(p.Add(b, 2, 0));
	EXPECT_EQ(*p.Get(a), 1);
	EXPECT_EQ(*p.Get(b), 2);

	// Numbers compare unsigned.
	TCMap<int, int> n;
	n.Add(-1, 1, 0);
	n.Add(5, 2, 0);
	n.Add(7, 3, 0);
	EXPECT_EQ(n.GetEntry(0)->key, 5);
	EXPECT_EQ(n.GetEntry(1)->key, -1);

	// The interpolator form: a default value to fill, null for a repeated name.
	TCMap<TCString, TCArray<float>> lib;
	TCArray<float> *t = lib.Add(TCString("track"), 0);
	ASSERT_NE(t, nullptr);
	t->Add(1.5f, 0);
	EXPECT_EQ(lib.Add(TCString("TRACK"), 0), nullptr);
	EXPECT_EQ((*lib.Get("track"))[0], 1.5f);

	s.Clear();
	EXPECT_EQ(s.Count(), 0);
	EXPECT_EQ(s.m_index.Capacity(), 2);
	s.RemoveAll();
	EXPECT_EQ(s.m_index.Capacity(), 0);
}

// Number of crt_rand draws made by `op`, found from the sequence position afterwards.
template <class Op> static int Draws(Op op)
{
	const unsigned seed = 4242;
	crt_srand(seed);
	op();
	const int next1 = crt_rand(), next2 = crt_rand();
	crt_srand(seed);
	int prev = crt_rand();
	for (int k = 0; k < 100000; k++) {
		const int cur = crt_rand();
		if (prev == next1 && cur == next2)
			return k;
		prev = cur;
	}
	return -1;
}

template <class E, class K> static bool SortedButLast(const TCArray<E> &a)
{
	for (int i = 1; i + 1 < a.m_count; i++)
		if (T_KeyCompare<K>::Cmp(a.m_data[i - 1].key, a.m_data[i].key) > 0)
			return false;
	return true;
}

TEST(TCMap, SortDrawsTwoValuesPerLargePartition)
{
	TCMap<unsigned long, int> m;
	std::vector<unsigned long> keys;
	for (unsigned long i = 0; i < 300; i++)
		keys.push_back((i * 7919) % 1000);
	int total = 0;
	for (size_t i = 0; i < keys.size(); i++) {
		const int d = Draws([&] { m.Add(keys[i], (int)i, 0); });
		// Indexes of up to 51 entries never draw; 52 entries: exactly one partition.
		if (i + 1 <= 51)
			EXPECT_EQ(d, 0) << i;
		else if (i + 1 == 52)
			EXPECT_EQ(d, 2);
		else
			EXPECT_TRUE(d >= 2 && d % 2 == 0) << i << " " << d;
		total += d;
		ASSERT_TRUE((SortedButLast<TCMap<unsigned long, int>::entry, unsigned long>(m.m_index)));
	}
	EXPECT_GT(total, 0);
	for (size_t i = 0; i < keys.size(); i++)
		ASSERT_EQ(*m.Get(keys[i]), (int)i);
	// Removal sorts too; every key stays findable and the binary check agrees.
	for (size_t i = 0; i < keys.size(); i += 3) {
		ASSERT_TRUE(m.Remove(keys[i]));
		ASSERT_TRUE((SortedButLast<TCMap<unsigned long, int>::entry, unsigned long>(m.m_index)));
	}
	for (size_t i = 0; i < keys.size(); i++) {
		const int at = m.Find(keys[i]);
		if (i % 3 == 0)
			EXPECT_EQ(at, -1);
		else
			EXPECT_EQ(T_IndexBinSearch(m.m_index, keys[i], m.Count()), at);
	}
	// A K2 map sorts both of its indexes: 52 entries draw twice per index.
	TCMapK2<unsigned, unsigned, int> k;
	for (unsigned i = 0; i < 51; i++)
		k.Add(i, 100 - i, 0, 0);
	EXPECT_EQ(Draws([&] { k.Add(1000, 7, 0, 0); }), 4);
}

TEST(TCMapK2, TwoIndexesOverOneList)
{
	TCMapK2<unsigned long, TCString, int> m;
	EXPECT_TRUE(m.Add(10, "tex", 1, 0));
	EXPECT_TRUE(m.Add(20, "mesh", 2, 0));
	EXPECT_FALSE(m.Add(10, "other", 3, 0));
	EXPECT_TRUE(m.Add(5, "TEX", 4, 0)); // a repeated name is allowed
	EXPECT_EQ(m.Count(), 3);
	EXPECT_EQ(m.CountK2(), 3);
	EXPECT_EQ(m.GetK1(10), m.GetK2("mesh") == m.GetK1(20) ? m.GetK1(10) : nullptr);
	// The first of the two "tex" entries in index order: index holds mesh, tex(10), TEX(5).
	EXPECT_EQ(m.FindK2("tex"), 1);
	EXPECT_EQ(*m.GetK2("tex"), 1);

	int *v = m.GetK1(10);
	EXPECT_TRUE(m.RemoveIdxK1(m.FindK1(10)));
	EXPECT_EQ(m.FindIdxK2ByValue(v), -1);
	EXPECT_EQ(*m.GetK2("tex"), 4);
	EXPECT_EQ(m.Count(), 2);
	EXPECT_EQ(m.CountK2(), 2);
	EXPECT_EQ(m.m_values.Count(), 2);

	EXPECT_TRUE(m.RemoveK2("MESH"));
	EXPECT_EQ(m.GetK1(20), nullptr);
	EXPECT_FALSE(m.RemoveK2("mesh"));
	EXPECT_EQ(m.GetEntryK2ByValue(m.GetK1(5))->key.Compare("tex"), 0);

	m.Clear();
	EXPECT_EQ(m.Count(), 0);
	EXPECT_EQ(m.m_values.Count(), 0);
	EXPECT_GT(m.m_index1.Capacity(), 0);
	m.RemoveAll();
	EXPECT_EQ(m.m_index2.Capacity(), 0);
}

class CMeshMaterial
{
};
class CRes
{
};
struct net_send_s
{
};
T_TYPENAME_STRUCT(net_send_s);
struct G_order_options_s
{
};
T_TYPENAME_STRUCT(G_order_options_s);
class CTechniqueParam
{
};
// Named like the engine's records: a struct without being marked as one.
struct LUA_state_mem_s
{
};
class G_CDxDlgContainer
{
  public:
	struct dxdlg_s
	{
	};
};
template <class T> class TCInterpolator
{
};

TEST(TypeNames, SpelledAsTheLogShowsThem)
{
	EXPECT_EQ((T_MapFuncName<TCString, CMeshMaterial>("Find")),
	          "TCMap<class TCString,class CMeshMaterial>::Find");
	EXPECT_EQ((T_MapFuncName<unsigned long, net_send_s>("Remove")),
	          "TCMap<unsigned long,struct net_send_s>::Remove");
	EXPECT_EQ((T_MapK2FuncName<unsigned long, TCString, CRes *>("RemoveIdxK1")),
	          "TCMapK2<unsigned long,class TCString,class CRes *>::RemoveIdxK1");
	EXPECT_EQ((T_MapK2FuncName<unsigned int, unsigned int, G_order_options_s>("FindK2")),
	          "TCMapK2<unsigned int,unsigned int,struct G_order_options_s>::FindK2");
	EXPECT_EQ((T_MapFuncName<const char *, CTechniqueParam>("Find")),
	          "TCMap<char const *,class CTechniqueParam>::Find");
	EXPECT_EQ((T_MapFuncName<void *, TCArray<float>>("Find")), "TCMap<void *,class TCArray<float>>::Find");
	// Unmarked types follow the naming rule: "_s" records and the D3DX types are structs,
	// also as template arguments and as nested types.
	EXPECT_EQ((T_MapFuncName<void *, LUA_state_mem_s>("Remove")),
	          "TCMap<void *,struct LUA_state_mem_s>::Remove");
	EXPECT_EQ((T_MapFuncName<TCString, G_CDxDlgContainer::dxdlg_s>("Remove")),
	          "TCMap<class TCString,struct G_CDxDlgContainer::dxdlg_s>::Remove");
	EXPECT_EQ((T_MapFuncName<TCString, TCInterpolator<D3DXVECTOR3>>("Remove")),
	          "TCMap<class TCString,class TCInterpolator<struct D3DXVECTOR3>>::Remove");
	EXPECT_EQ((T_MapFuncName<TCString, TCInterpolator<float>>("Remove")),
	          "TCMap<class TCString,class TCInterpolator<float>>::Remove");
	EXPECT_EQ((T_MapK2FuncName<unsigned long, TCString, TCArray<CRes *>>("RemoveIdxK2")),
	          "TCMapK2<unsigned long,class TCString,class TCArray<class CRes *>>::RemoveIdxK2");
}

TEST(TCMapK2, CopiesOwnTheirValues)
{
	// Render orders are copied into their list; a copy must not point into the original.
	TCArray<TCMapK2<unsigned, unsigned, int>> orders;
	TCMapK2<unsigned, unsigned, int> m;
	m.Add(1, 10, 100, 0);
	m.Add(2, 20, 200, 0);
	orders.Add(m, 0);
	orders.Add(TCMapK2<unsigned, unsigned, int>(), 0); // empty orders, as the order list adds them
	m.RemoveAll();
	TCMapK2<unsigned, unsigned, int> &c = orders[0];
	EXPECT_EQ(*c.GetK1(2), 200);
	EXPECT_EQ(*c.GetK2(10), 100);
	EXPECT_TRUE(c.RemoveIdxK1(c.FindK1(1)));
	EXPECT_EQ(c.m_values.Count(), 1);
	EXPECT_EQ(orders[1].Count(), 0);

	TCMap<TCString, int> a;
	a.Add("x", 1, 0);
	TCMap<TCString, int> b(a);
	*a.Get("x") = 5;
	EXPECT_EQ(*b.Get("x"), 1);
}

// Tens of thousands of pointers added, replaced and erased in a shuffled order, against a plain
// hash map after every step: erasing from the middle of long probe runs must leave every other
// key findable. Keys are 16 bytes apart, as pool blocks lie, so the runs are long.
TEST(TCPtrMap, AgreesWithAReferenceThroughShuffledChanges)
{
	static char arena[16 * 40000];
	std::vector<const void *> keys;
	for (int i = 0; i < 40000; i++)
		keys.push_back(arena + 16 * i);
	std::mt19937 rng(11);
	std::shuffle(keys.begin(), keys.end(), rng);

	TCPtrMap<int> map;
	std::unordered_map<const void *, int> ref;
	EXPECT_EQ(nullptr, map.Find(keys[0]));
	EXPECT_FALSE(map.Erase(keys[0]));
	EXPECT_FALSE(map.Set(nullptr, 1, true));
	for (int i = 0; i < 40000; i++) {
		ASSERT_TRUE(map.Set(keys[i], i, false));
		ref[keys[i]] = i;
	}
	EXPECT_FALSE(map.Set(keys[5], -1, false)); // kept without `replace`
	EXPECT_EQ(5, *map.Find(keys[5]));
	EXPECT_TRUE(map.Set(keys[5], -5, true));
	ref[keys[5]] = -5;

	std::shuffle(keys.begin(), keys.end(), rng);
	for (int i = 0; i < 40000; i++) {
		const void *k = keys[i];
		if (i % 3 == 2) { // every third: erased and added back with a new value
			int old = 0;
			ASSERT_TRUE(map.Erase(k, &old));
			EXPECT_EQ(ref[k], old);
			ASSERT_TRUE(map.Set(k, i, false));
			ref[k] = i;
		} else if (i % 3 == 0) {
			ASSERT_TRUE(map.Erase(k));
			ref.erase(k);
			ASSERT_FALSE(map.Erase(k));
		}
		if (i % 997 == 0 || i > 39900) {
			ASSERT_EQ(ref.size(), map.Count());
			for (const void *q : keys) {
				auto it = ref.find(q);
				const int *v = map.Find(q);
				ASSERT_EQ(it != ref.end(), v != nullptr) << i;
				if (v) {
					ASSERT_EQ(it->second, *v);
				}
			}
		}
	}
	size_t seen = 0;
	map.ForEach([&](const void *k, int v) {
		seen++;
		EXPECT_EQ(ref.at(k), v);
	});
	EXPECT_EQ(ref.size(), seen);
}
