// Shader forms the device must create: sincos, lit, saturate and frac.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PSL(float2 uv : TEXCOORD0) : COLOR0 { float s, c; sincos(uv.x, s, c); return lit(s, c, 2) + float4(saturate(uv), frac(uv)) * 0; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSL(); } }
