// win_crt.cpp: the shared random generator with the Windows C runtime's sequence.
#include "platform/win32/win_crt.h"

#include <cstdint>

static uint32_t crtRandState = 1;

int crt_rand()
{
	crtRandState = crtRandState * 214013u + 2531011u;
	return (int)((crtRandState >> 16) & 0x7FFF);
}

void crt_srand(unsigned seed)
{
	crtRandState = seed;
}
