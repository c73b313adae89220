// error: register_malformed.fx(3): error: syntax error: register(...) takes a register such as c5 or s0 in the parameters of PS
float4 PS(float2 uv : TEXCOORD0,
          uniform float4 tint : register(5)) : COLOR0 { return tint; }
technique T { pass P { PixelShader = compile ps_2_0 PS(float4(1, 0, 0, 0)); } }
