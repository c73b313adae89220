// win_crt_test.cpp: the runtime generator follows the Windows C runtime's sequence.
#include "platform/win32/win_crt.h"

#include <gtest/gtest.h>

TEST(CrtRand, SeedOneGivesTheRuntimeSequence)
{
	crt_srand(1);
	const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
	for (int v : expected)
		EXPECT_EQ(crt_rand(), v);
	// Seeding again restarts the sequence.
	crt_srand(1);
	EXPECT_EQ(crt_rand(), 41);
}

TEST(CrtRand, OtherSeedsAndRange)
{
	crt_srand(0);
	EXPECT_EQ(crt_rand(), 38); // (0 × 214013 + 2531011) >> 16
	crt_srand(4028364353u);    // the state before one whose high bits are all ones
	EXPECT_EQ(crt_rand(), CRT_RAND_MAX);
	for (int i = 0; i < 10000; i++) {
		const int v = crt_rand();
		ASSERT_GE(v, 0);
		ASSERT_LE(v, CRT_RAND_MAX);
	}
	crt_srand(1);
}
