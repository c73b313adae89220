// Shader forms the device must create: A vs_3_0 vertex shader reading a texture (tex2Dlod).
texture g_tex; sampler2D s = sampler_state { Texture = <g_tex>; MinFilter = Point; MagFilter = Point; MipFilter = None; };
void VSV(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float4 oC : COLOR0)
{ oPos = pos; oC = tex2Dlod(s, float4(uv, 0, 0)); }
float4 PS(float4 c : COLOR0) : COLOR0 { return c; }
technique T { pass P { VertexShader = compile vs_3_0 VSV(); PixelShader = compile ps_3_0 PS(); } }
