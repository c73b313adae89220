// shared, uniform, extern, const, static and row_major qualifiers on parameters.
// pixel: T 20 20 808000
shared float4 g_shared = { 0.25, 0, 0, 0 };
uniform float g_uniform = 0.5;
extern float g_extern = 0.0;
const float g_const = 0.25;
static float s_static = 0.0;
row_major float4x4 g_rows;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(g_shared.x + g_const, g_uniform + s_static + g_extern + g_rows[0][0], 0, 1); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
