// Untyped samplers declared together, one read by tex2D, the other by tex1D.
// texture: 00FF40
// pixel: T 20 20 00FF40
texture g_tex;
sampler s0 = sampler_state { Texture = <g_tex>; }, s1 = sampler_state { Texture = <g_tex>; };
sampler s2, s3;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0
{
	return tex2D(s0, uv) * 0.5 + tex1D(s1, uv.x) * 0.5 + (tex2D(s2, uv) + tex2D(s3, uv)) * 0.0;
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
