// Parameter defaults given by constant expressions.
// pixel: T 20 20 4080C0
static const float QUARTER = 1.0 / 4;
float g_r = QUARTER;
float4 g_c = { QUARTER * 2, (0.5 + 0.25), -(-1), 1 };
float3 g_scale = float3(1, 1, 1) ;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(g_r, g_c.x, g_c.y, 1) * float4(g_scale, 1); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
