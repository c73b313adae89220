// Shader forms the device must create: A vertex shader writing PSIZE and FOG.
void VSP(float4 pos : POSITION, out float4 oPos : POSITION, out float oSize : PSIZE, out float oFog : FOG)
{ oPos = pos; oSize = 2; oFog = 1; }
float4 PS() : COLOR0 { return 1; }
technique T { pass P { VertexShader = compile vs_2_0 VSP(); PixelShader = compile ps_2_0 PS(); } }
