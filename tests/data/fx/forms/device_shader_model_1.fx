// Shader forms the device must create: vs_1_1 and ps_1_4 profiles.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
texture g_tex; sampler2D s = sampler_state { Texture = <g_tex>; };
float4 P1(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }
technique T { pass P { VertexShader = compile vs_1_1 VS(); PixelShader = compile ps_1_4 P1(); } }
