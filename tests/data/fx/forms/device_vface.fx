// Shader forms the device must create: VFACE alone.
// pixel: T 20 20 FFFFFF
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PF(float f : VFACE) : COLOR0 { return f > 0 ? 1 : 0.5; }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PF(); } }
