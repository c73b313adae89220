float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv, 0, 1); }
technique T { pass P { CullMode = None; PixelShader = compile ps_2_0 PS(); } }
