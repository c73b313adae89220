// VPOS and VFACE pixel inputs.
// pixel: T 10 20 FF0000
// pixel: T 50 20 000000
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 vpos : VPOS, float face : VFACE) : COLOR0
{
	return float4(vpos.x < 32 ? 1 : 0, 0, face > 0 ? 0 : 0, 1);
}
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
