// Annotations whose values are constant expressions, strings and arrays.
// pixel: T 20 20 FF0000
#define STEPS 4
float g_amount < string UIName = "Amount"; float UIMin = -1.0 * 2; float UIMax = STEPS / 2.0;
                 int UISteps = STEPS << 1; float2 Range = { 0, STEPS * 0.25 }; > = 1.0;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(g_amount, 0, 0, 1); }
technique T < string Description = "constant " "annotations"; int Order = 2 + 3; >
{ pass P < bool Enabled = 1 == 1; > { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
