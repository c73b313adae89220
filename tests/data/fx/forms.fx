// Forms D3D9-era effects commonly use: a vector cast to an array, an array of stage outputs
// read back as an array of inputs, VPOS, an untyped sampler read with tex1D, literal compile
// arguments, a flat initialiser list and a function no entry point reaches.
float4 g_vColor = { 0.25, 0.5, 0.75, 1.0 };
float2 g_Scale[2] = { 1.0, 1.0, 0.5, 0.5 };
sampler g_Ramp;

void VS(float4 pos : POSITION, out float4 oPos : POSITION, out float4 oBands[3] : TEXCOORD1)
{
	oPos = pos;
	float parts[4] = (float[4])g_vColor;
	oBands[0] = float4(parts[0], 0, 0, 1);
	oBands[1] = float4(0, parts[1], 0, 1);
	oBands[2] = float4(0, 0, parts[2] * g_Scale[1].x * 2, 1);
}

float4 PSBands(float4 bands[3] : TEXCOORD1) : COLOR0
{
	return bands[0] + bands[1] + bands[2];
}

float4 PSPos(float2 vpos : VPOS, uniform float width) : COLOR0
{
	return float4(vpos.x < width ? 1 : 0, 0, 0, 1);
}

float4 PSRamp(float2 vpos : VPOS) : COLOR0
{
	return tex1D(g_Ramp, 0.75);
}

float4 Unreached() : COLOR0
{
	return float4(nothing_declared, 1);
}

technique Bands { pass P { CullMode = None; ZEnable = false;
	VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSBands(); } }
technique Position { pass P { CullMode = None; ZEnable = false;
	VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSPos(32.0); } }
technique Ramp { pass P { CullMode = None; ZEnable = false;
	VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSRamp(); } }
