// Shader parameters bound to registers: a uniform given by the compile, after a semantic, and a
// flat array list in the body; a global placed by packoffset.
// texture: 00FF00
// pixel: T 20 20 FFFF00
// pconst: T 3 1 0 0 0
// pconst: T 6 0 0 0.5 0
texture g_tex;
sampler2D g_samp = sampler_state { Texture = <g_tex>; };
float4 g_half : packoffset(c6) = { 0, 0, 0.5, 0 };
float4 PS(float2 uv : TEXCOORD0, uniform float4 tint : TINT : register(c3)) : COLOR0
{
	float2 o[2] = { 0, 0, 1, 0 };
	return tex2D(g_samp, uv + o[0]) + tint * o[1].x + g_half * 0;
}
technique T { pass P { PixelShader = compile ps_2_0 PS(float4(1, 0, 0, 0)); } }
