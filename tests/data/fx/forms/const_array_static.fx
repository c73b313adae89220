// Array sizes from `static const` scalars and arithmetic on them, in parameters, struct members
// and function parameters.
// pixel: T 20 20 808080
static const int KERNEL = 3;
static const int TAPS = KERNEL * 2 - 1;
static const float SCALE = 0.5;
struct Blur { float4 offsets[KERNEL]; float weight; };
float4 samples[TAPS + (KERNEL > 2 ? 1 : 0)];
Blur g_blur;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 Sum(float4 v[TAPS + 1])
{
	float4 c = 0;
	for (int i = 0; i < TAPS + 1; ++i)
		c += v[i];
	return c;
}
float4 PS() : COLOR0
{
	return float4(SCALE.xxx, 1) + Sum(samples) + g_blur.offsets[KERNEL - 1] * g_blur.weight;
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
