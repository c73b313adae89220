// T_assert.cpp: the failure path of T_ASSERT.
#include "base/T_assert.h"

#include <cstdio>
#include <cstdlib>

void T_AssertFail(const char *expr, const char *file, int line)
{
	std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
	std::fflush(stderr);
	std::abort();
}
