// Shared by the include test.
#define CYAN float4(0, 1, 1, 1)
float4 PassThrough(float4 pos : POSITION) : POSITION { return pos; }
