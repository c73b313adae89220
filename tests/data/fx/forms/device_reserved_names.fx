// Shader forms the device must create: Parameters named with GLSL words, entry point `main`, NORMAL/TANGENT/BINORMAL/TEXCOORD9 varyings.
float4 input = {1,1,1,1}; float4 output; float filter; float sample; float active; float common; float smooth; float flat; float buffer; float4 partition;
texture g_tex; sampler2D texture0 = sampler_state { Texture = <g_tex>; }; sampler2D sampler2 = sampler_state { Texture = <g_tex>; };
struct V { float4 p : POSITION; float3 n : NORMAL; float3 t : TANGENT; float4 x : TEXCOORD9; float4 b : BINORMAL0; };
V VS(float4 pos : POSITION) { V v = (V)0; v.p = pos; v.n = 1; return v; }
float4 main(V v) : COLOR { return float4(v.n, 1) * input + output + filter + sample + active + common + smooth + flat + buffer + partition + v.x + v.b + float4(v.t,0) + tex2D(texture0, v.x.xy) + tex2D(sampler2, v.x.xy); }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 main(); } }
