// sampler_state blocks naming their texture as <t> and as (t), in upper and lower case.
// texture: FFFFFF
// pixel: T 20 20 FFFFFF
texture g_a;
texture2D g_b;
sampler2D sa = sampler_state { Texture = <g_a>; };
sampler2D sb = SAMPLER_STATE { texture = (g_b); ADDRESSU = WRAP; };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(sa, uv) * tex2D(sb, uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
