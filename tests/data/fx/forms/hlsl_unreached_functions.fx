// Functions no entry point reaches are not type-checked (here they name what does not exist).
// pixel: T 20 20 FFFFFF
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 Broken(float2 uv) { return tex2D(nothing_declared, uv) * undeclared_value; }
float4 AlsoBroken() : COLOR0 { return Broken(0); }
float4 PS() : COLOR0 { return 1; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
