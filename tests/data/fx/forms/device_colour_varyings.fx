// Shader forms the device must create: COLOR0 and COLOR1 passed from the vertex to the pixel shader.
void VSC(float4 pos : POSITION, out float4 oPos : POSITION, out float4 c0 : COLOR0, out float4 c1 : COLOR1)
{ oPos = pos; c0 = 1; c1 = 0.5; }
float4 PSC(float4 c0 : COLOR0, float4 c1 : COLOR1) : COLOR0 { return c0 * c1; }
technique T { pass P { VertexShader = compile vs_2_0 VSC(); PixelShader = compile ps_2_0 PSC(); } }
