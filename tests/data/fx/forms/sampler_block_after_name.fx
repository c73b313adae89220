// A sampler declared with its state block straight after its name.
// texture: 0000FF
// pixel: T 20 20 0000FF
// sampler: T 0 1 3
texture g_tex;
sampler2D s { Texture = <g_tex>; AddressU = Clamp; MinFilter = Point; };
sampler s2 : register(s1) { Texture = (g_tex); };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv) * tex2D(s2, uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
