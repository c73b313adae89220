// Shader-constant states, from lists and from parameters; clip planes, FVF and the states our device
// reads but has nothing for.
// vconst: T 8 1 2 3 4
// vconst: T 11 0 0 0 1
// pconst: T 5 0 0 1 1
float4x4 g_m = { 1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1 };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return 1; }
technique T { pass P {
	VertexShaderConstant4[8] = <g_m>; VertexShaderConstant1[8] = { 1, 2, 3, 4 };
	PixelShaderConstantF[5] = float4(0, 0, 1, 1); PixelShaderConstant[6] = { 1, 1, 1, 1 };
	VertexShaderConstantB[0] = true; PixelShaderConstantI[0] = { 1, 0, 0, 0 };
	ClipPlane[0] = { 0, 0, 1, 0 }; ClipPlaneEnable = 0; FVF = XYZ | TEX1;
	NPatchMode = 0; SoftwareVertexProcessing = false;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
