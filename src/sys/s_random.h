// s_random.h: the system's own random generator and its ring of pre-drawn floats.
// Foundation library; depends on the D3DX vector types. Separate from crt_rand (the runtime
// generator shared with sorting and the scripts). Never seeded: each run repeats its sequence.
// Main thread only.
#pragma once

#include "platform/d3dx/d3dx9math.h"

#include <cstdint>

#define SYS_RAND_TABLE_SIZE 2048

// Linear congruential state: state = state × 214013 + 2531011 (mod 2^32) per draw, output
// (state >> 16) & 0x7FFF. Starts at 1.
extern uint32_t g_randState;

// The ring of pre-drawn floats in [0, 1]. Readers advance `read` and writers `write`, each by one
// before it is used, wrapping from 2047 to 0; the two never wait for each other, so a value may
// be read twice or replaced unread.
struct SYS_rand_table_s
{
	float values[SYS_RAND_TABLE_SIZE];
	int read;
	int write;
};
extern SYS_rand_table_s g_randTable;

// One draw of the generator: the new state's bits 16..30 (0..32767).
int SYS_RandDraw();
// The next ring value: advances the read index (wrapping) and returns the value there.
float SYS_RandRingNext();
// a + (b − a) × r × (1/32767 as float). Always draws, even when a = b.
float SYS_RandF(float a, float b);
// a when a = b (no draw); otherwise low + (high − low) × r / 32767 with low/high the smaller and
// larger bound: the result lies in [low, high], whichever order the bounds come in.
float SYS_RandRangeF(float a, float b);
// a when a = b (no draw); otherwise low + r mod (high − low): the larger bound is never returned.
int SYS_RandRangeI(int a, int b);
// Draws n values (nothing for n < 1) with SYS_RandRangeF(0, 1) into the ring at the write index.
void SYS_RandTableFill(int n);

// out = base + spread × v, one ring value v for every component. Return out.
D3DXVECTOR3 *SYS_RandVec3(D3DXVECTOR3 *out, const D3DXVECTOR3 *base, const D3DXVECTOR3 *spread);
D3DXVECTOR4 *SYS_RandVec4(D3DXVECTOR4 *out, const D3DXVECTOR4 *base, const D3DXVECTOR4 *spread);
D3DXCOLOR *SYS_RandVec4(D3DXCOLOR *out, const D3DXCOLOR *base, const D3DXCOLOR *spread);
// One ring value per component, read in reverse component order: the first value read goes to
// the last component (z, or w / a), the last value read to x (or r). Return out.
D3DXVECTOR3 *SYS_RandVec3Ex(D3DXVECTOR3 *out, const D3DXVECTOR3 *base, const D3DXVECTOR3 *spread);
D3DXVECTOR4 *SYS_RandVec4Ex(D3DXVECTOR4 *out, const D3DXVECTOR4 *base, const D3DXVECTOR4 *spread);
D3DXCOLOR *SYS_RandVec4Ex(D3DXCOLOR *out, const D3DXCOLOR *base, const D3DXCOLOR *spread);
