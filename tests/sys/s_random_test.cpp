// s_random_test.cpp: the system generator's sequence, its draw rules and the ring of floats.
#include "sys/s_random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

// Read before any test draws: the generator is never seeded, so it must start at 1.
static const uint32_t initialRandState = g_randState;

// The state before one whose output r is 32767, and before one whose output is 0.
static const uint32_t stateBeforeMax = 4028364353u;
static const uint32_t stateBeforeZero = 2708534849u;

static float Bits(uint32_t b)
{
	float f;
	memcpy(&f, &b, 4);
	return f;
}

TEST(SysRandom, StartsAtOneAndFollowsTheSequence)
{
	EXPECT_EQ(initialRandState, 1u);
	g_randState = 1;
	// RangeI(0, 32768) hands back r itself.
	EXPECT_EQ(SYS_RandRangeI(0, 32768), 41);
	EXPECT_EQ(g_randState, 2745024u);
	EXPECT_EQ(SYS_RandRangeI(0, 32768), 18467);
	EXPECT_EQ(SYS_RandRangeI(0, 32768), 6334);
}

TEST(SysRandom, RandFUsesTheFloatScaleAndAlwaysDraws)
{
	const float k = Bits(0x38000100);
	g_randState = 1;
	EXPECT_EQ(SYS_RandF(0.0f, 1.0f), 41.0f * k);
	EXPECT_EQ(SYS_RandF(-2.0f, 6.0f), -2.0f + 8.0f * 18467.0f * k);

	g_randState = 1;
	EXPECT_EQ(SYS_RandF(2.0f, 2.0f), 2.0f);
	EXPECT_EQ(g_randState, 2745024u); // drew although the bounds are equal

	g_randState = stateBeforeMax;
	EXPECT_EQ(SYS_RandF(0.0f, 1.0f), 1.0f); // 32767 × k rounds to 1
	g_randState = stateBeforeZero;
	EXPECT_EQ(SYS_RandF(3.0f, 9.0f), 3.0f);
}

TEST(SysRandom, RangeFEdgeCases)
{
	const struct
	{
		uint32_t state;
		float a, b, expected;
		bool draws;
	} cases[] = {
	    {1, 0.0f, 1.0f, 41.0f / 32767.0f, true},
	    {1, 1.0f, 0.0f, 41.0f / 32767.0f, true},   // bounds in either order
	    {1, 0.5f, 0.5f, 0.5f, false},              // equal bounds: no draw
	    {stateBeforeMax, -3.0f, 5.0f, 5.0f, true}, // r = 32767 reaches the larger bound
	    {stateBeforeMax, 5.0f, -3.0f, 5.0f, true},
	    {stateBeforeZero, 5.0f, -3.0f, -3.0f, true},
	};
	for (const auto &c : cases) {
		g_randState = c.state;
		EXPECT_FLOAT_EQ(SYS_RandRangeF(c.a, c.b), c.expected) << c.a << ", " << c.b;
		EXPECT_EQ(g_randState != c.state, c.draws) << c.a << ", " << c.b;
	}
}

TEST(SysRandom, RangeIEdgeCases)
{
	const struct
	{
		uint32_t state;
		int a, b, expected;
		bool draws;
	} cases[] = {
	    {1, 5, 5, 5, false},                       // equal bounds: no draw
	    {1, 10, 0, 1, true},                       // 0 + 41 mod 10
	    {1, 0, 10, 1, true},                       // same for either order
	    {1, -7, -3, -7 + 41 % 4, true},            // negative bounds
	    {stateBeforeMax, 0, 10, 7, true},          // 32767 mod 10
	    {1, INT_MIN, INT_MAX, INT_MIN + 41, true}, // the width does not fit an int
	    {1, INT_MAX, INT_MIN, INT_MIN + 41, true},
	};
	for (const auto &c : cases) {
		g_randState = c.state;
		EXPECT_EQ(SYS_RandRangeI(c.a, c.b), c.expected) << c.a << ", " << c.b;
		EXPECT_EQ(g_randState != c.state, c.draws) << c.a << ", " << c.b;
	}

	// The larger bound is never returned.
	g_randState = 1;
	for (int i = 0; i < 2000; i++) {
		const int v = SYS_RandRangeI(10, 0);
		ASSERT_GE(v, 0);
		ASSERT_LE(v, 9);
		ASSERT_EQ(SYS_RandRangeI(3, 4), 3);
	}
}

TEST(SysRandom, TableFillAdvancesTheWriteIndexFirstAndWraps)
{
	g_randState = 1;
	g_randTable.write = 0;
	g_randTable.values[0] = -1.0f;
	SYS_RandTableFill(3);
	EXPECT_EQ(g_randTable.write, 3);
	EXPECT_EQ(g_randTable.values[0], -1.0f); // index 0 is the last to be written, not the first
	EXPECT_FLOAT_EQ(g_randTable.values[1], 41.0f / 32767.0f);
	EXPECT_FLOAT_EQ(g_randTable.values[2], 18467.0f / 32767.0f);
	EXPECT_FLOAT_EQ(g_randTable.values[3], 6334.0f / 32767.0f);

	const uint32_t state = g_randState;
	SYS_RandTableFill(0);
	SYS_RandTableFill(-5);
	EXPECT_EQ(g_randTable.write, 3);
	EXPECT_EQ(g_randState, state);

	g_randTable.write = 2046;
	SYS_RandTableFill(3);
	EXPECT_EQ(g_randTable.write, 1);

	// A full refill keeps every value in [0, 1] and leaves the write index where it was.
	SYS_RandTableFill(SYS_RAND_TABLE_SIZE);
	EXPECT_EQ(g_randTable.write, 1);
	for (float v : g_randTable.values) {
		ASSERT_GE(v, 0.0f);
		ASSERT_LE(v, 1.0f);
	}
}

// Fills the ring with value(i) = i / 10000 so each read shows where it came from.
static void TagTable()
{
	for (int i = 0; i < SYS_RAND_TABLE_SIZE; i++)
		g_randTable.values[i] = (float)i / 10000.0f;
}

TEST(SysRandom, VectorsReadOneRingValue)
{
	TagTable();
	g_randTable.read = 2047;
	const D3DXVECTOR3 base(1, 2, 3), spread(10, 20, 30);
	D3DXVECTOR3 v;
	EXPECT_EQ(SYS_RandVec3(&v, &base, &spread), &v);
	EXPECT_EQ(g_randTable.read, 0); // wrapped before reading
	EXPECT_EQ(v, D3DXVECTOR3(1, 2, 3));

	SYS_RandVec3(&v, &base, &spread); // reads index 1: 0.0001
	EXPECT_EQ(g_randTable.read, 1);
	EXPECT_FLOAT_EQ(v.x, 1 + 10 * 0.0001f);
	EXPECT_FLOAT_EQ(v.z, 3 + 30 * 0.0001f);

	const D3DXVECTOR4 b4(0, 0, 0, 1), s4(1, 1, 1, 1);
	D3DXVECTOR4 v4;
	g_randTable.read = 99;
	SYS_RandVec4(&v4, &b4, &s4);
	EXPECT_EQ(g_randTable.read, 100);
	EXPECT_FLOAT_EQ(v4.x, 0.01f);
	EXPECT_FLOAT_EQ(v4.w, 1.01f);
}

TEST(SysRandom, ExFormsFillComponentsInReverseReadOrder)
{
	TagTable();
	const float at2047 = 0.2047f, at0 = 0.0f, at1 = 0.0001f, at2 = 0.0002f;

	g_randTable.read = 2046;
	const D3DXVECTOR4 zero4(0, 0, 0, 0), one4(1, 1, 1, 1);
	D3DXVECTOR4 v4;
	EXPECT_EQ(SYS_RandVec4Ex(&v4, &zero4, &one4), &v4);
	EXPECT_EQ(g_randTable.read, 2);
	EXPECT_FLOAT_EQ(v4.x, at2); // fourth value
	EXPECT_FLOAT_EQ(v4.y, at1);
	EXPECT_FLOAT_EQ(v4.z, at0);
	EXPECT_FLOAT_EQ(v4.w, at2047); // first value

	// Colours take the values in the order a, b, g, r.
	g_randTable.read = 2046;
	const D3DXCOLOR base(1, 1, 1, 1), spread(2, 2, 2, 2);
	D3DXCOLOR c;
	SYS_RandVec4Ex(&c, &base, &spread);
	EXPECT_FLOAT_EQ(c.a, 1 + 2 * at2047);
	EXPECT_FLOAT_EQ(c.b, 1 + 2 * at0);
	EXPECT_FLOAT_EQ(c.g, 1 + 2 * at1);
	EXPECT_FLOAT_EQ(c.r, 1 + 2 * at2);

	g_randTable.read = 2046;
	const D3DXVECTOR3 b3(5, 5, 5), s3(1, 10, 100);
	D3DXVECTOR3 v3;
	SYS_RandVec3Ex(&v3, &b3, &s3);
	EXPECT_EQ(g_randTable.read, 1);
	EXPECT_FLOAT_EQ(v3.x, 5 + 1 * at1);
	EXPECT_FLOAT_EQ(v3.y, 5 + 10 * at0);
	EXPECT_FLOAT_EQ(v3.z, 5 + 100 * at2047);

	// One ring value for every component of a colour.
	g_randTable.read = 9;
	SYS_RandVec4(&c, &base, &spread);
	EXPECT_FLOAT_EQ(c.r, 1.002f);
	EXPECT_FLOAT_EQ(c.a, 1.002f);
}
