// State values taken from parameters: <p>, (p) and p.
// render: T 22 3
// render: T 24 200
// render: T 7 0
int g_cull = 3;
int g_ref = 200;
bool g_z = false;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P { CullMode = <g_cull>; AlphaRef = g_ref; ZEnable = (g_z);
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
