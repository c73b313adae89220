// error: shader_array_count.fx(3): error: 'g_vs' takes 3 shaders, its list has 2
void VS(float4 pos : POSITION, out float4 oPos : POSITION, uniform float k) { oPos = pos * k; }
VertexShader g_vs[3] = { compile vs_2_0 VS(1), compile vs_2_0 VS(2) };
technique T { pass P { VertexShader = (g_vs[0]); } }
