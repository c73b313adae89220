// Values given by expressions over numbers and value names.
// clear: 00FF00
// pixel: T 20 20 FFFF00
// render: T 168 1
// render: T 24 127
// render: T 19 6
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P { ColorWriteEnable = (RED | GREEN) & ~GREEN; AlphaRef = 128 - 1;
	SrcBlend = SRCALPHA + 1;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
