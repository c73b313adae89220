// Value names without their prefix, in any case.
// render: T 19 5
// render: T 20 6
// render: T 22 1
// render: T 23 4
// render: T 8 3
// stage: T 0 1 2
// stage: T 0 2 2
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P {
	SrcBlend = srcalpha; DestBlend = INVSRCALPHA; CullMode = none; ZFunc = LessEqual; FillMode = SOLID;
	ColorOp[0] = selectArg1; ColorArg1[0] = TEXTURE;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
