// Struct parameters: a light record with a default, and an array of them.
// pixel: T 20 20 804000
struct Light { float3 colour; float intensity; };
Light g_key = { 1, 0.5, 0, 0.5 };
Light g_fill[2];
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(g_key.colour * g_key.intensity + g_fill[1].colour, 1); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
