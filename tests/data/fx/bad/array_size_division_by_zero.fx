// error: array_size_division_by_zero.fx(3): error: array size must be an integer constant expression
#define TAPS 0
float4 g_taps[8 / TAPS];
