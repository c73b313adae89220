// Shader forms the device must create: Sixteen samplers in one ps_3_0 pixel shader.
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
sampler2D s0;
sampler2D s1;
sampler2D s2;
sampler2D s3;
sampler2D s4;
sampler2D s5;
sampler2D s6;
sampler2D s7;
sampler2D s8;
sampler2D s9;
sampler2D s10;
sampler2D s11;
sampler2D s12;
sampler2D s13;
sampler2D s14;
sampler2D s15;
float4 PSS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s0, uv) + tex2D(s1, uv) + tex2D(s2, uv) + tex2D(s3, uv) + tex2D(s4, uv) + tex2D(s5, uv) + tex2D(s6, uv) + tex2D(s7, uv) + tex2D(s8, uv) + tex2D(s9, uv) + tex2D(s10, uv) + tex2D(s11, uv) + tex2D(s12, uv) + tex2D(s13, uv) + tex2D(s14, uv) + tex2D(s15, uv); }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PSS(); } }
