// Implicit truncation of vectors and scalar splats.
// pixel: T 20 20 808000
float4 g_v = { 0.5, 0.5, 0.5, 0.5 };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0
{
	float3 c = g_v;   // truncation
	float4 k = 0;     // splat
	float2 rg = c;
	return float4(rg, k.z, 1);
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
