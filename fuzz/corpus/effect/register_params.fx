float4 g_bias : BIAS : register(c9);
float4 g_half : packoffset(c6.z);
sampler2D g_s : register(ps_3_0, s1);
float4 PS(float2 uv : TEXCOORD0, uniform float4 tint : TINT : register(vs_3_0, c1) : register(ps_3_0, c7),
          uniform float4 a : packoffset(c4), uniform sampler2D s : DIFFUSE : register(s2)) : COLOR0
{
	float2 o[4] = { 0, 0, 1, 0, 0, 1, 1, 1 };
	return tex2D(s, uv + o[0]) + tex2D(g_s, uv) + tint * o[1].x + a + g_bias + g_half;
}
technique T { pass P { PixelShader = compile ps_3_0 PS(float4(1, 0, 0, 0), float4(0, 1, 0, 0)); } }
