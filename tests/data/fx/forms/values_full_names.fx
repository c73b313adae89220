// Value names with their D3D prefix.
// render: T 19 2
// render: T 22 3
// render: T 171 1
// render: T 151 0
// stage: T 0 1 4
// stage: T 0 2 0x12
// sampler: T 0 1 3
// sampler: T 0 6 3
texture g_tex;
sampler2D s = sampler_state { Texture = <g_tex>; AddressU = D3DTADDRESS_CLAMP; MinFilter = D3DTEXF_ANISOTROPIC; };
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }
technique T { pass P {
	SrcBlend = D3DBLEND_ONE; CullMode = D3DCULL_CCW; BlendOp = D3DBLENDOP_ADD; VertexBlend = D3DVBF_DISABLE;
	ColorOp[0] = D3DTOP_MODULATE; ColorArg1[0] = D3DTA_DIFFUSE | D3DTA_COMPLEMENT | D3DTA_TEXTURE;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
