// Automatic values: parameters named and marked the way the engine's effects are.
float4x4 g_mWorldViewProjection;
float4x4 g_mViewProj;
float4x4 g_mW : world;
float4x4 g_mZero = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
float4 g_WorldX = { 1, 2, 3, 4 };
float4 g_Table[10] = { 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
                       6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10 };
float4 g_Lights[3] : LightFull;
float4 g_vMaterial[5] : MatFull;
float g_fTime : Time;
float4 g_vScript = { 0.5, 0.5, 0.5, 0.5 };
float4 g_mViewI_unused;
texture g_txDiffuse;
sampler2D DiffuseSampler = sampler_state { Texture = <g_txDiffuse>; };

float4 VS(float4 pos : POSITION) : POSITION
{
	return mul(pos, g_mWorldViewProjection) + mul(pos, g_mViewProj) * 0.0 + mul(pos, g_mW) * 0.0 +
	       mul(pos, g_mZero) * 0.0;
}

float4 PS() : COLOR0
{
	float4 t = g_WorldX * 0.0;
	for (int i = 0; i < 10; ++i)
		t += g_Table[i] * 0.0;
	for (int j = 0; j < 3; ++j)
		t += g_Lights[j] * 0.0;
	for (int k = 0; k < 5; ++k)
		t += g_vMaterial[k] * 0.0;
	return tex2D(DiffuseSampler, float2(0.5, 0.5)) * 0.0 + t + g_vScript + g_fTime * 0.0;
}

technique Main
{
	pass P0
	{
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PS();
	}
}

technique Second
{
	pass P0
	{
		PixelShader = compile ps_2_0 PS();
	}
}
