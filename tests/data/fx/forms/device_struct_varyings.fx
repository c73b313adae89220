// Shader forms the device must create: One struct as vertex input, vertex output and pixel input.
struct V { float4 p : POSITION; float2 uv : TEXCOORD0; };
V VSS(V i) { return i; }
float4 PSS(V i) : COLOR { return float4(i.uv, 0, 1); }
technique T { pass P { VertexShader = compile vs_2_0 VSS(); PixelShader = compile ps_2_0 PSS(); } }
