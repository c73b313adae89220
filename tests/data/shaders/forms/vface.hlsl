// VFACE beside VPOS in an input struct: positive on front faces, negative on back faces.
// compile: VS vs_3_0
// compile: PS ps_3_0
// pixel: 10 20 FF00FF
// pixel: 10 21 FF0000
// back: 10 20 00FFFF
struct In
{
	float2 pos : VPOS;
	float face : VFACE;
};
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(In i) : COLOR0 { return float4(i.face > 0, i.face < 0, i.pos.y == 20, 1); }
