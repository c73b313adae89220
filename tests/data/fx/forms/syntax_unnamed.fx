// A technique without a name and passes without names; `pass` in capitals; `;` after blocks.
// pixel: Named 20 20 FFFFFF
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } };
technique Named < int Order = 1; > { PASS { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }; pass { } };
