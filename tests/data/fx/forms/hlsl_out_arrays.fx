// An array of stage outputs read back as an array of inputs.
// pixel: T 20 20 4080C0
void VSBands(float4 pos : POSITION, out float4 oPos : POSITION, out float4 oBands[3] : TEXCOORD1)
{
	oPos = pos;
	oBands[0] = float4(0.25, 0, 0, 1);
	oBands[1] = float4(0, 0.5, 0, 1);
	oBands[2] = float4(0, 0, 0.75, 1);
}
float4 PS(float4 bands[3] : TEXCOORD1) : COLOR0 { return float4((bands[0] + bands[1] + bands[2]).rgb, 1); }
technique T { pass P { VertexShader = compile vs_3_0 VSBands(); PixelShader = compile ps_3_0 PS(); } }
