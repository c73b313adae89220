// Shader forms the device must create: Vertex shaders (vs_2_0, vs_1_1) with the fixed-function pixel side.
float4x4 g_wvp;
void VS(float4 pos : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float4 oD : COLOR0, out float2 oT : TEXCOORD0)
{ oPos = pos; oD = float4(n * 0.5 + 0.5, 1); oT = uv; }
void VS11(float4 pos : POSITION, out float4 oPos : POSITION, out float4 oD : COLOR0, out float4 oS : COLOR1, out float oF : FOG) { oPos = pos; oD = 1; oS = 0; oF = 1; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = NULL; ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; } }
technique T11 { pass P { VertexShader = compile vs_1_1 VS11(); } }
