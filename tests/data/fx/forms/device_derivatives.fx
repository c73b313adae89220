// Shader forms the device must create: ddx/ddy in a ps_2_a pixel shader.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PSX(float2 uv : TEXCOORD0) : COLOR0 { return float4(ddx(uv), ddy(uv)) * 64; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_a PSX(); } }
