// State and sampler-state values given by constant expressions.
// render: T 24 128
// render: T 57 6
// render: T 36 0x3E800000
// sampler: T 0 10 8
static const int STENCIL_BASE = 3;
#define REF_HALF 0x40
texture g_tex;
sampler2D s = sampler_state { Texture = <g_tex>; MaxAnisotropy = STENCIL_BASE * 2 + 2; };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }
technique T { pass P {
	AlphaRef = REF_HALF + REF_HALF;
	StencilRef = STENCIL_BASE << 1;
	FogStart = 1.0 / 4;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
