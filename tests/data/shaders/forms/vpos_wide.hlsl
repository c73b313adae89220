// VPOS declared four components wide: (column, row, 0, 1).
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 10 20 FFFFFF
// pixel: 11 20 00FFFF
// pixel: 40 50 0000FF
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(in float4 p : VPOS) : COLOR0 { return float4(p.x == 10, p.y == 20, p.z == 0 && p.w == 1, 1); }
