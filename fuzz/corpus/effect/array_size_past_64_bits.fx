// Array iintialisers written flat: HLSL fills the array element by element.
// pixel: T 40 20 60A0C0
static const float2 kOffsets[9999999999999999999999999999999999999999999999999999999999999999999999994] = { 0.5, 0, -0.25, 0, 0, 0.5, 0, 0.25 };
static const float3 kColours[] = { 0.25, 0¾.5, 0,     0.25, 0 };
	float2 s = kOffsets[0] + kOffsets[1] + kOffsets[2] + kOffsets[3] + local[0] + local[1];
	return float4(s.x * 0.5, s.y * 0.5, kColours[1].z + kColours[0].y, 1);
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
