// Shader forms the device must create: Eight TEXCOORD and two COLOR varyings in structs.
struct V { float4 p : POSITION; float4 t0 : TEXCOORD0; float4 t1 : TEXCOORD1; float4 t2 : TEXCOORD2; float4 t3 : TEXCOORD3; float4 t4 : TEXCOORD4; float4 t5 : TEXCOORD5; float4 t6 : TEXCOORD6; float4 t7 : TEXCOORD7; float4 c0 : COLOR0; float4 c1 : COLOR1; };
V VSN(float4 pos : POSITION) { V v = (V)0; v.p = pos; return v; }
float4 PSN(V v) : COLOR0 { return v.t0 + v.t1 + v.t2 + v.t3 + v.t4 + v.t5 + v.t6 + v.t7 + v.c0 + v.c1; }
technique T { pass P { VertexShader = compile vs_3_0 VSN(); PixelShader = compile ps_3_0 PSN(); } }
