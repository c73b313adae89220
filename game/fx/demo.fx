// demo.fx: the sample game's effect: a textured, tinted mesh lit by the engine's first light.
// Parameters are named so the engine fills them by semantic: the world-view-projection matrix,
// the diffuse texture, the shader-light records and the time.

float4x4 g_mWorldViewProjection;
float4x4 g_mWorld : World;
float4 g_Lights[15] : LightFull; // three lights of five float4s
float g_fTime : Time;
float4 g_vTint < string UIWidget = "color"; > = { 1.0, 0.9, 0.8, 1.0 };

texture g_txDiffuse : Diffuse;
sampler2D DiffuseSampler = sampler_state
{
	Texture = <g_txDiffuse>;
	MinFilter = Linear;
	MagFilter = Linear;
	AddressU = Wrap;
	AddressV = Wrap;
};

struct VS_OUT
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
	float3 normal : TEXCOORD1;
};

VS_OUT VS(float4 pos : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0)
{
	VS_OUT o;
	o.pos = mul(pos, g_mWorldViewProjection);
	o.uv = uv + float2(g_fTime * 0.01, 0);
	o.normal = mul(normal, (float3x3)g_mWorld);
	return o;
}

float4 PS(float2 uv : TEXCOORD0, float3 normal : TEXCOORD1, uniform bool lit) : COLOR0
{
	float4 c = tex2D(DiffuseSampler, uv) * g_vTint;
	if (lit) {
		float3 toLight = normalize(g_Lights[3].xyz - 0); // the first light's position
		c.rgb *= saturate(dot(normalize(normal), toLight)) * g_Lights[0].rgb + g_Lights[2].rgb;
	}
	return c;
}

technique Lit
{
	pass P0
	{
		CullMode = CCW;
		ZEnable = true;
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PS(true);
	}
}

technique Unlit
{
	pass P0
	{
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PS(false);
	}
}
