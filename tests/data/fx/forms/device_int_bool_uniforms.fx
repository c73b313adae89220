// Shader forms the device must create: int, bool and int4 parameters read by a shader.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
int g_n = 2; bool g_on = true; int4 g_v = {1,2,3,4};
float4 PSB() : COLOR0 { float4 c = 0; for (int i = 0; i < g_n; i++) c += 0.25; return g_on ? c + g_v.x * 0 : 0; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSB(); } }
