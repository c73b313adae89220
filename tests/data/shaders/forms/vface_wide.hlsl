// `in float2 f : VFACE`: the face's sign, then 0.
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 30 30 FF00FF
// back: 30 30 00FFFF
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(in float2 face : VFACE) : COLOR0 { return float4(face.x > 0, face.x < 0, face.y == 0, 1); }
