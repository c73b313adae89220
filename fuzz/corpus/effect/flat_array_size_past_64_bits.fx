// A flat list for an array whose size is past 64 bits: the size is refused, not converted.
float4 PS() : COLOR
{
	float2 o[99999999999999999999999] = { 0.5, 0, -0.25, 0 };
	return float4(o[0], o[1]);
}
technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
