// error: shader_array_whole.fx(5): error: 'g_vs' is an array of shaders: state 'VertexShader' takes one element
void VS(float4 pos : POSITION, out float4 oPos : POSITION, uniform float k) { oPos = pos * k; }
VertexShader g_vs[2] = { compile vs_2_0 VS(1), compile vs_2_0 VS(2) };
technique T {
	pass P { VertexShader = (g_vs); } }
