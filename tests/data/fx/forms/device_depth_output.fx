// Shader forms the device must create: A pixel shader writing DEPTH.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
void PSD(out float4 c : COLOR0, out float d : DEPTH) { c = 1; d = 0.5; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSD(); } }
