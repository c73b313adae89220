// A local array of vectors inside a helper function, sized by a local constant and filled from a
// flat list.
// pixel: T 20 20 FF4080
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 Sum(float k)
{
	const int COUNT = 4;
	float2 offsets[COUNT] = { -0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5 };
	return float4(offsets[1].y + 0.5, offsets[2].y + 0.75, offsets[3].x * k, 1);
}
float4 PS() : COLOR0 { return Sum(1); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
