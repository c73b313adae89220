// Semantics and registers on parameters.
// pixel: T 20 20 FF00FF
float4x4 g_wvp : WORLDVIEWPROJECTION;
float4 g_tint : COLOR0 : register(c4) = { 1, 0, 1, 1 };
float g_time : TIME;
texture g_tex : DIFFUSEMAP;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return g_tint + g_time * 0; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
