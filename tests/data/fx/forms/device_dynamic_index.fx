// Shader forms the device must create: Constant arrays indexed by a uniform and by a computed value.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 g_arr[8]; int g_i;
float4 PSI(float2 uv : TEXCOORD0) : COLOR0 { return g_arr[g_i] + g_arr[(int)(uv.x * 7)]; }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSI(); } }
