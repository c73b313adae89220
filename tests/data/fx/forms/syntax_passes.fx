// A technique with several passes: the second adds with blending.
// pixel: T 20 20 FF8000
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PSRed() : COLOR0 { return float4(1, 0, 0, 1); }
float4 PSGreen() : COLOR0 { return float4(0, 0.5, 0, 1); }
technique T
{
	pass First { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSRed(); }
	pass Second
	{
		AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
		VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSGreen();
	}
}
