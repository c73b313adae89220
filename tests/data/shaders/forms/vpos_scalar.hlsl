// VPOS declared as one float: the pixel's column.
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 10 5 FF0000
// pixel: 11 40 00FF00
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(float x : VPOS) : COLOR0 { return float4(x == 10, x == 11, 0, 1); }
