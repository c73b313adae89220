// Shaders compiled into VertexShader/PixelShader variables and named by passes.
// pixel: T 20 20 00FF00
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(0, 1, 0, 1); }
VertexShader g_vs = compile vs_2_0 VS();
PixelShader g_ps = compile ps_2_0 PS();
technique T { pass P { VertexShader = (g_vs); PixelShader = <g_ps>; } }
