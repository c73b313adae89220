// error: array_size_not_constant.fx(3): error: array size must be an integer constant expression
int g_count = 4;
float4 g_taps[g_count];
