// Value names combined with |: only red and green are written.
// clear: 000080
// pixel: T 20 20 FFFF80
// render: T 168 3
// render: T 128 3
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P { ColorWriteEnable = RED | GREEN; Wrap0 = U | V;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
