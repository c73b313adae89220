// An array of shaders a pass indexes with an integer parameter, as skinned-mesh effects choose
// the shader for the number of bones; and one element taken by a constant index.
// pixel: T 20 20 0000FF
// pixel: Fixed 20 20 FF0000
int CurNumBones = 2;
float4 g_tint = { 1, 1, 0, 1 };
void VS(float4 pos : POSITION, out float4 oPos : POSITION, out float4 oColour : COLOR0, uniform int NumBones)
{
	oPos = pos;
	oColour = NumBones == 4 ? g_tint : float4(NumBones == 1, NumBones == 2, NumBones == 3, 1);
}
VertexShader vsArray[4] = { compile vs_2_0 VS(1),
                            compile vs_2_0 VS(2),
                            compile vs_2_0 VS(3),
                            compile vs_2_0 VS(4) };
float4 PS(float4 colour : COLOR0) : COLOR0 { return colour; }
technique T { pass P { VertexShader = (vsArray[CurNumBones]); PixelShader = compile ps_2_0 PS(); } }
technique Fixed { pass P { VertexShader = (vsArray[0]); PixelShader = compile ps_2_0 PS(); } }
