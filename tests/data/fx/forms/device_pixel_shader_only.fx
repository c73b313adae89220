// Shader forms the device must create: Pixel shaders (ps_2_0, ps_1_1) with the fixed-function vertex side.
texture g_tex; sampler2D s = sampler_state { Texture = <g_tex>; };
float4 PS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 { return tex2D(s, uv) * c; }
float4 PS11(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }
technique T { pass P { VertexShader = NULL; PixelShader = compile ps_2_0 PS(); } }
technique T11 { pass P { PixelShader = compile ps_1_1 PS11(); } }
