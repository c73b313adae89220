// Parameter defaults given by constant expressions; an array sized by its initialiser.
// pixel: T 20 20 8080C0
static const float QUARTER = 1.0 / 4;
float g_r = QUARTER;
float4 g_c = { QUARTER * 2, (0.5 + 0.25), -(-1), 1 };
float3 g_scale = float3(1, 1, 1) ;
float2 g_pair[] = { 0, 0, 0.25, 0 };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(g_r, g_c.x, g_c.y, 1) * float4(g_scale, 1) + float4(g_pair[1], 0, 0); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
