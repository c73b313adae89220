// Shader forms the device must create: frexp and ldexp, scalar and vector, 0 among the values.
// pixel: T 20 20 BF8080
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 g_v = float4(0.125, 3, 0, 0.3);
float4 PSF(float2 uv : TEXCOORD0) : COLOR0
{
	float e, e0;
	float2 e2;
	const float m = frexp(g_v.y, e);               // 0.75, 2
	const float m0 = frexp(g_v.z, e0);             // 0, 0
	const float2 m2 = frexp(g_v.yw, e2);           // (0.75, 0.6), (2, -1)
	return float4(m, (e2.x - e2.y) / 6 + (m2.x - m) + m2.y * 0, ldexp(g_v.x, 2) + m0 + e0, 1);
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSF(); } }
