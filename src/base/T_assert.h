// T_assert.h: the base templates' contract check.
// Foundation library. Unlike assert() it stays on in every build type: an index outside a
// container is a caller's bug that must stop the program, not corrupt memory.
#pragma once

// Prints "Assertion failed: <expr>, file <file>, line <line>" to standard error and aborts.
[[noreturn]] void T_AssertFail(const char *expr, const char *file, int line);

#define T_ASSERT(expr) ((expr) ? (void)0 : T_AssertFail(#expr, __FILE__, __LINE__))
