// Shader forms the device must create: float3x3, float4x3, float3x4 and float4x4 parameters in mul().
float3x3 g_m3; float4x3 g_m43; float3x4 g_m34; float4x4 g_m;
void VSM(float4 pos : POSITION, float3 n : NORMAL, out float4 oPos : POSITION, out float3 oN : TEXCOORD0)
{ oPos = mul(pos, g_m) + float4(mul(pos, g_m43), 0) + mul(float3(pos.xyz), g_m34) * 0; oN = mul(n, g_m3); }
float4 PS(float3 n : TEXCOORD0) : COLOR0 { return float4(n, 1); }
technique T { pass P { VertexShader = compile vs_2_0 VSM(); PixelShader = compile ps_2_0 PS(); } }
