// A local array of vectors initialised from a flat list inside a function, its size a local
// constant (or left to the list): HLSL fills it element by element.
// compile: PS ps_2_0
// pixel: 20 20 FF4080
float4 Sum(float k)
{
	const int COUNT = 4;
	float2 offsets[COUNT] = { -0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5 };
	float3 c[] = { 0, 0, 0,
	               0, 0, 1 };
	return float4(offsets[1].y + 0.5, offsets[2].y + 0.75, offsets[3].x * k, c[1].z);
}
float4 PS() : COLOR0 { return Sum(1); }
