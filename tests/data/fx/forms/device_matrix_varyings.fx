// Shader forms the device must create: a float3x3 varying (a register a row), an array member of
// an output and input struct (the next register an element), and a scalar colour output.
// pixel: Frame 20 20 BF4080
// pixel: Scalar 20 20 808080
struct VSOut
{
	float4 pos : POSITION;
	float2 uv[2] : TEXCOORD0;
	float3x3 frame : TEXCOORD2;
};
VSOut VS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
	VSOut o;
	o.pos = pos;
	o.uv[0] = float2(0.25, 0);
	o.uv[1] = float2(0, 0.5);
	o.frame = float3x3(0, 1, 0, 0, 0, 1, 1, 0, 0);
	return o;
}
struct PSIn
{
	float2 uv[2] : TEXCOORD0;
	float3x3 frame : TEXCOORD2;
};
float4 PSFrame(PSIn i) : COLOR0 { return float4(mul(float3(i.uv[0].x, i.uv[1].y, 0.75), i.frame), 1); }
float PSScalar() : COLOR0 { return 0.5; }
technique Frame { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSFrame(); } }
technique Scalar { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSScalar(); } }
