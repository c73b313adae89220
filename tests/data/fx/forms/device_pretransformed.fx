// Shader forms the device must create: A pixel shader only pass and a vs_2_0 shader reading POSITIONT.
texture g_tex; sampler2D s = sampler_state { Texture = <g_tex>; };
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }
void VSPT(float4 pos : POSITIONT, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oT : TEXCOORD0) { oPos = pos; oT = uv; }
technique T { pass P { PixelShader = compile ps_2_0 main(); } }
technique T2 { pass P { VertexShader = compile vs_2_0 VSPT(); PixelShader = compile ps_2_0 main(); } }
