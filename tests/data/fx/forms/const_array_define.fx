// An array size given by macros and arithmetic on them.
// pixel: T 20 20 404060
#define NUM_TAPS 4
#define HALF(x) ((x) / 2)
float4 taps[NUM_TAPS * 2] = { 0.125, 0, 0, 1,  0, 0.25, 0, 1,  0, 0, 0.375, 1,  0, 0, 0, 1,
                              0.125, 0, 0, 1,  0, 0, 0, 1,     0, 0, 0, 1,      0, 0, 0, 1 };
float weights[HALF(NUM_TAPS) + 1 - 1] = { 1.0, 1.0 };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0
{
	float4 c = 0;
	for (int i = 0; i < NUM_TAPS * 2; ++i)
		c += taps[i] * weights[i % HALF(NUM_TAPS)];
	return float4(c.rgb, 1);
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
