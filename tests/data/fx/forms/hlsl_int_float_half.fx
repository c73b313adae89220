// Integers and floats mixed, half precision, and integer loops over float data.
// pixel: T 20 20 804000
half4 g_h = { 0.5, 0.25, 0, 1 };
int g_n = 2;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
half4 PS() : COLOR0
{
	half3 c = 0;
	for (int i = 0; i < g_n; i++)
		c += g_h.rgb / g_n;
	int k = 2.0;
	float f = k / 2;
	return half4(c * f, 1);
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
