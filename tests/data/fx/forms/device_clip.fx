// Shader forms the device must create: clip() in a pixel shader.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PSK(float2 uv : TEXCOORD0) : COLOR0 { clip(uv.x - 0.5); return 1; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSK(); } }
