// A pixel input of the position semantic declared narrower than four components, with `in`.
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 10 20 FF0000
// pixel: 40 20 000000
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(in float2 p : SV_Position) : COLOR0 { return float4(p.x < 32, 0, 0, 1); }
