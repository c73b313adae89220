// Shader forms the device must create: D3DCOLORtoUBYTE4 on blend indices.
float4 g_c[4];
void VSU(float4 pos : POSITION, float4 col : COLOR0, float4 idx : BLENDINDICES, out float4 oPos : POSITION, out float4 oC : COLOR0)
{ int4 i = D3DCOLORtoUBYTE4(idx); oPos = pos; oC = col * g_c[i.x & 3]; }
float4 PS(float4 c : COLOR0) : COLOR0 { return c; }
technique T { pass P { VertexShader = compile vs_2_0 VSU(); PixelShader = compile ps_2_0 PS(); } }
