// A file written for both APIs: its technique10 and technique11 blocks are not techniques of the
// Direct3D 9 effect, which has only T.
// techniques: 1
// pixel: T 20 20 00FF00
float4 g_colour = { 0, 1, 0, 1 };
void VS(float4 pos : POSITION, out float4 oPos : POSITION) { oPos = pos; }
float4 PS() : COLOR0 { return g_colour; }
float4 PS10(float4 pos : SV_Position) : SV_Target { return g_colour.bgra; }
technique10 T10 < string name = "ten"; >
{
	pass P
	{
		SetVertexShader(CompileShader(vs_4_0, VS()));
		SetGeometryShader(NULL);
		SetPixelShader(CompileShader(ps_4_0, PS10()));
	}
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique11 T11 { pass P { SetPixelShader(CompileShader(ps_5_0, PS10())); } }
