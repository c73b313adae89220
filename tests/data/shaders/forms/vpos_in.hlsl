// `in float2 p : VPOS`: the pixel's column and row, whole numbers counted from the top-left.
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 10 20 FFFF00
// pixel: 11 20 00FF00
// pixel: 10 21 FF0000
// pixel: 40 50 000000
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(in float2 p : VPOS) : COLOR0 { return float4(p.x == 10, p.y == 20, 0, 1); }
