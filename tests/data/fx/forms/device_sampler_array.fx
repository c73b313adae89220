// Shader forms the device must create: An array of samplers.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
sampler2D g_s[2];
float4 PSA(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(g_s[0], uv) + tex2D(g_s[1], uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSA(); } }
