// error: shader_array_index.fx(5): error: the index of 'g_vs' must be a parameter or a constant from 0 to 1 (state 'VertexShader')
void VS(float4 pos : POSITION, out float4 oPos : POSITION, uniform float k) { oPos = pos * k; }
VertexShader g_vs[2] = { compile vs_2_0 VS(1), compile vs_2_0 VS(2) };
technique T {
	pass P { VertexShader = (g_vs[2]); } }
