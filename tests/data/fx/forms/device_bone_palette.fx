// Shader forms the device must create: A bone palette of 70 float4x3 (210 registers) indexed by blend indices.
float4x3 g_bones[70];
float4x4 g_vp;
void VSB(float4 pos : POSITION, float4 w : BLENDWEIGHT, float4 idx : BLENDINDICES, out float4 oPos : POSITION)
{ float3 p = 0; for (int i = 0; i < 4; i++) p += mul(pos, g_bones[(int)idx[i]]) * w[i]; oPos = mul(float4(p, 1), g_vp) + pos; }
float4 PS() : COLOR0 { return 1; }
technique T { pass P { VertexShader = compile vs_2_0 VSB(); PixelShader = compile ps_2_0 PS(); } }
