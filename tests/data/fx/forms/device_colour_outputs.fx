// Shader forms the device must create: A pixel shader writing COLOR0 and COLOR1 from a struct.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
struct O { float4 a : COLOR0; float4 b : COLOR1; };
O PSM() { O o; o.a = 1; o.b = 0.5; return o; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSM(); } }
