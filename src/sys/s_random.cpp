// s_random.cpp: the system generator and the ring of pre-drawn floats.
#include "sys/s_random.h"

#include <cstring>

// Draws pseudo-random integers from one shared state and scales them to float or integer ranges.
// Filling the ring stores such draws ahead of time, and the vector and colour functions take their
// factors from the ring without touching the generator. The ring starts zeroed, so until it is
// filled those functions return their base unchanged.
uint32_t g_randState = 1;
SYS_rand_table_s g_randTable = {};

int SYS_RandDraw()
{
	// Unsigned arithmetic makes the wrap at 2^32 well defined. From state 1 the new state is
	// 2745024, and its upper bits give 41 as the first draw.
	g_randState = g_randState * 214013u + 2531011u;
	return (int)((g_randState >> 16) & 0x7FFF);
}

// The single-precision value nearest 1/32767, spelt by its bits so no compiler rounds it otherwise.
static float RandScale()
{
	const uint32_t bits = 0x38000100;
	float k;
	memcpy(&k, &bits, sizeof(k));
	return k;
}

float SYS_RandF(float a, float b)
{
	static const float k = RandScale();
	const int r = SYS_RandDraw();
	return a + (b - a) * (float)r * k;
}

float SYS_RandRangeF(float a, float b)
{
	// Equal bounds leave the generator's state alone, so whether they match shifts every later
	// draw.
	if (a == b)
		return a;
	const float low = a < b ? a : b;
	const float high = a < b ? b : a;
	const float diff = high - low;
	const int r = SYS_RandDraw();
	// Scaled in double: r / 32767 of the float difference, so r = 32767 gives high exactly.
	return (float)((double)low + (double)diff * r / 32767.0);
}

int SYS_RandRangeI(int a, int b)
{
	if (a == b)
		return a;
	const int low = a < b ? a : b;
	const int high = a < b ? b : a;
	// The width in 64 bits: high − low overflows int for bounds of opposite sign far apart.
	const int64_t width = (int64_t)high - low;
	const int r = SYS_RandDraw();
	// For bounds 10 and 4, low is 4 and width 6; a draw of 41 gives 4 + 41 % 6 = 9.
	return (int)(low + r % width);
}

void SYS_RandTableFill(int n)
{
	for (int i = 0; i < n; i++) {
		// The index moves first, so the first value lands in slot 1 and slot 0 is filled by the
		// 2048th.
		g_randTable.write = (g_randTable.write + 1) % SYS_RAND_TABLE_SIZE;
		g_randTable.values[g_randTable.write] = SYS_RandRangeF(0.0f, 1.0f);
	}
}

float SYS_RandRingNext()
{
	g_randTable.read = (g_randTable.read + 1) % SYS_RAND_TABLE_SIZE;
	return g_randTable.values[g_randTable.read];
}

D3DXVECTOR3 *SYS_RandVec3(D3DXVECTOR3 *out, const D3DXVECTOR3 *base, const D3DXVECTOR3 *spread)
{
	// One shared factor keeps the result on the segment from base to base + spread.
	const float v = SYS_RandRingNext();
	*out = D3DXVECTOR3(base->x + spread->x * v, base->y + spread->y * v, base->z + spread->z * v);
	return out;
}

D3DXVECTOR4 *SYS_RandVec4(D3DXVECTOR4 *out, const D3DXVECTOR4 *base, const D3DXVECTOR4 *spread)
{
	const float v = SYS_RandRingNext();
	*out = D3DXVECTOR4(base->x + spread->x * v, base->y + spread->y * v, base->z + spread->z * v,
	                   base->w + spread->w * v);
	return out;
}

D3DXCOLOR *SYS_RandVec4(D3DXCOLOR *out, const D3DXCOLOR *base, const D3DXCOLOR *spread)
{
	const float v = SYS_RandRingNext();
	*out = D3DXCOLOR(base->r + spread->r * v, base->g + spread->g * v, base->b + spread->b * v,
	                 base->a + spread->a * v);
	return out;
}

D3DXVECTOR3 *SYS_RandVec3Ex(D3DXVECTOR3 *out, const D3DXVECTOR3 *base, const D3DXVECTOR3 *spread)
{
	// Separate declarators run left to right, which fixes the order of the reads; calls placed
	// among the constructor's arguments would have no set order.
	const float v1 = SYS_RandRingNext(), v2 = SYS_RandRingNext(), v3 = SYS_RandRingNext();
	*out = D3DXVECTOR3(base->x + spread->x * v3, base->y + spread->y * v2, base->z + spread->z * v1);
	return out;
}

D3DXVECTOR4 *SYS_RandVec4Ex(D3DXVECTOR4 *out, const D3DXVECTOR4 *base, const D3DXVECTOR4 *spread)
{
	const float v1 = SYS_RandRingNext(), v2 = SYS_RandRingNext(), v3 = SYS_RandRingNext(), v4 = SYS_RandRingNext();
	*out = D3DXVECTOR4(base->x + spread->x * v4, base->y + spread->y * v3, base->z + spread->z * v2,
	                   base->w + spread->w * v1);
	return out;
}

D3DXCOLOR *SYS_RandVec4Ex(D3DXCOLOR *out, const D3DXCOLOR *base, const D3DXCOLOR *spread)
{
	const float v1 = SYS_RandRingNext(), v2 = SYS_RandRingNext(), v3 = SYS_RandRingNext(), v4 = SYS_RandRingNext();
	*out = D3DXCOLOR(base->r + spread->r * v4, base->g + spread->g * v3, base->b + spread->b * v2,
	                 base->a + spread->a * v1);
	return out;
}
