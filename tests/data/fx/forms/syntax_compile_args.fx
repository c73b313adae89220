// `compile` with argument lists: numbers, vectors and booleans for uniform parameters.
// pixel: Red 20 20 FF0000
// pixel: Mixed 20 20 804000
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(uniform float4 colour, uniform float scale, uniform bool half_) : COLOR0
{
	return float4(colour.rgb * scale * (half_ ? 0.5 : 1.0), 1);
}
technique Red { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(float4(1, 0, 0, 1), 1.0, false); } }
technique Mixed { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(float4(1, 0.5, 0, 1), 1.0, true); } }
