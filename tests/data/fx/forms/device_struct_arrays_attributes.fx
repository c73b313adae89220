// Shader forms the device must create: Arrays of structs, 200 constant registers, [unroll], static locals, matrix swizzles, asfloat/asuint.
struct L { float3 d; float4 c; };
L g_l[3];
float4 g_big[200];
float4x4 g_m : WORLDVIEWPROJECTION;
float4 VS(float4 p : POSITION0) : POSITION0 { float4 r = mul(p, g_m); return p + r * 0 + g_big[199] * 0; }
float4 PS(float2 uv : TEXCOORD0) : COLOR0
{
	float4 c = 0;
	[unroll] for (int i = 0; i < 3; i++) c += g_l[i].c * dot(g_l[i].d, float3(uv, 1));
	static float k = 0; k += 1;
	float4x4 m = g_m; c += m._m00_m11_m22_m33 * 0;
	c.r += asfloat(asuint(0.5)) * isnan(c.g);
	return c + k * 0;
}
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
