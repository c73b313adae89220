// A scene effect written in the D3D9 style: semantics, annotations, an array of light records,
// a texture with its sampler_state, an include, literal compile arguments, three techniques.
struct LightRec
{
	float3 dir;
	float4 color;
	float power;
};
#define TINT_DEFAULT { 1.0f, 1.0f, 1.0f, 1.0f }

float4x4 g_mWorldViewProjection : WorldViewProjection < string UIName = "wvp"; >;
float4x4 g_mWorld : World;
float4 g_vTint < string UIWidget = "color"; float UIMin = 0.0; > = TINT_DEFAULT;
float g_fScale = 0.5f;
string g_Note = "hello";
LightRec g_Lights[2];
float2 g_Offsets[4] = { 0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7 };
static const float kHalf = 0.5;
float g_Unused;

texture g_txDiffuse : DIFFUSE;
sampler2D DiffuseSampler = sampler_state
{
	Texture = <g_txDiffuse>;
	MinFilter = Point;
	MagFilter = Point;
	AddressU = Clamp;
	AddressV = Wrap;
};

struct VS_OUT
{
	float4 pos : POSITION;
	float2 uv : TEXCOORD0;
};

VS_OUT VS(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
	VS_OUT o;
	o.pos = mul(pos, g_mWorldViewProjection);
	o.uv = uv;
	return o;
}

float4 PSTex(float2 uv : TEXCOORD0) : COLOR0
{
	return tex2D(DiffuseSampler, uv) * g_vTint;
}

float4 PSLights(float2 uv : TEXCOORD0, uniform int nLights) : COLOR0
{
	float4 c = float4(0, 0, 0, 1);
	for (int i = 0; i < nLights; ++i)
		c.rgb += g_Lights[i].color.rgb * g_Lights[i].power;
	return c;
}

// Never compiled: fxc checks only what an entry point reaches.
float4 Unreached(float2 uv : TEXCOORD0) : COLOR0
{
	return undefined_thing * uv.x;
}

technique Textured < string Description = "texture times tint"; >
{
	pass P0 < int order = 0; >
	{
		CullMode = None;
		ZEnable = false;
		AlphaBlendEnable = false;
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PSTex();
	}
}

technique Lit
{
	pass One
	{
		CullMode = None;
		ZEnable = false;
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PSLights(1);
	}
	pass Two
	{
		VertexShader = compile vs_2_0 VS();
		PixelShader = compile ps_2_0 PSLights(2);
	}
}

technique Fixed
{
	pass P0
	{
		VertexShader = NULL;
		PixelShader = NULL;
		Lighting = false;
		CullMode = None;
		ZEnable = false;
		ColorOp[0] = SelectArg1;
		ColorArg1[0] = Texture;
		AlphaOp[0] = Disable;
		Texture[0] = <g_txDiffuse>;
		WorldTransform[0] = <g_mWorld>;
	}
}
