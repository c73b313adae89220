// `in float2 p : VPOS` and VFACE of two components: the pixel's column and row (whole numbers
// from the top-left), the face's sign.
// pixel: T 10 20 FFFFFF
// pixel: T 11 20 00FFFF
// pixel: T 10 21 FF00FF
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS(in float2 p : VPOS, in float2 face : VFACE) : COLOR0
{
	return float4(p.x == 10, p.y == 20, face.x > 0 && face.y == 0, 1);
}
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
