// win_crt.h: the C runtime's random generator, as the engine's scripts and sorts know it.
// Platform layer (win32). One shared state: state = state * 214013 + 2531011, output
// (state >> 16) & 0x7FFF, seed 1 at start. Main thread only, like the runtime it stands for.
#pragma once

#define CRT_RAND_MAX 0x7FFF

// Next value of the shared sequence, 0..32767. With seed 1: 41, 18467, 6334, 26500, 19169.
int crt_rand();
// Restarts the shared sequence at `seed`.
void crt_srand(unsigned seed);
