// Parameters bound to registers on the entry's list, as real pixel shaders declare them: a sampler
// and a constant, with a flat array list in the body, lowered as in any other shader.
// compile: PS ps_2_0
// sampler: s 3
// constant: tint 5
// texture: 3 FF0000
// pconst: 5 0 1 0 1
// pixel: 20 20 FFFF00
float4 PS(float2 uv : TEXCOORD0, uniform sampler2D s : register(s3), uniform float4 tint : register(c5)) : COLOR
{
	float2 offsets[4] = { 0.25, 0.25, -0.25, -0.25, 0.5, 0.5, 0.75, 0.75 };
	return tex2D(s, uv + offsets[0]) + tint * (offsets[1].x + offsets[3].y + 0.5);
}
