// Values written as numbers, hexadecimal numbers and booleans.
// render: T 7 0
// render: T 27 1
// render: T 22 1
// render: T 168 0xF
// render: T 15 0
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P { ZEnable = 0; AlphaBlendEnable = TRUE; CullMode = 1; ColorWriteEnable = 0x0F;
	AlphaTestEnable = false;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
