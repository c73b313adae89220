// A semantic followed by a register, on parameters and on a global; registers for one profile.
// compile: PS ps_3_0
// sampler: s 2
// constant: tint 7
// constant: g_bias 9
// texture: 2 0000FF
// pconst: 7 0 1 0 0
// pconst: 9 1 0 0 1
// pixel: 20 20 FFFFFF
float4 g_bias : BIAS : register(c9);
float4 PS(float2 uv : TEXCOORD0, uniform sampler2D s : DIFFUSE : register(s2),
          uniform float4 tint : TINT : register(vs_3_0, c1) : register(ps_3_0, c7)) : COLOR0
{
	const float3 k[2] = { 0, 0, 0, 1, 1, 1 };
	return tex2D(s, uv) * k[1].x + tint + g_bias;
}
