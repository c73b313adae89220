// tex1D, tex2D, texCUBE and the projected and biased forms on untyped samplers.
// texture: FF8000
// pixel: T 20 20 FF8000
texture g_tex;
sampler s = sampler_state { Texture = <g_tex>; };
sampler s1 = sampler_state { Texture = <g_tex>; };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0
{
	return tex2D(s, uv) * 0.5 + tex2Dproj(s, float4(uv, 0, 1)) * 0.25 + tex1D(s1, uv.x) * 0.25;
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
