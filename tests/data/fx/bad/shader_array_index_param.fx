// error: shader_array_index_param.fx(6): error: 'g_k' cannot index 'g_vs': an integer parameter is needed (state 'VertexShader')
float4 g_k;
void VS(float4 pos : POSITION, out float4 oPos : POSITION, uniform float k) { oPos = pos * k; }
VertexShader g_vs[2] = { compile vs_2_0 VS(1), compile vs_2_0 VS(2) };
technique T {
	pass P { VertexShader = (g_vs[g_k]); } }
