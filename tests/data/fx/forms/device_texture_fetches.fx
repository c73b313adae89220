// Shader forms the device must create: tex2Dbias, tex2Dgrad and texCUBElod.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
texture g_tex; sampler2D s = sampler_state { Texture = <g_tex>; }; samplerCUBE c = sampler_state { Texture = <g_tex>; };
float4 PST(float2 uv : TEXCOORD0) : COLOR0 { return tex2Dbias(s, float4(uv, 0, 1)) + tex2Dgrad(s, uv, 0, 0) + texCUBElod(c, float4(uv, 1, 0)) * 0; }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PST(); } }
