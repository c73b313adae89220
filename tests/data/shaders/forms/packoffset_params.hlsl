// packoffset on a parameter and on a global: the constant takes that register.
// compile: PS ps_2_0
// constant: a 4
// constant: b 6
// pconst: 4 1 0 0 0
// pconst: 6 0 0 1 1
// pixel: 20 20 FF00FF
float4 b : packoffset(c6);
float4 PS(uniform float4 a : packoffset(c4)) : COLOR0
{
	float2 w[2] = { 1, 0, 0, 1 };
	return a * w[0].x + b * w[1].y;
}
