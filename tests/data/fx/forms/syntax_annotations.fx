// String and array annotations on parameters, techniques and passes.
// pixel: T 20 20 0000FF
float4 g_colour : DIFFUSE < string UIName = "Colour"; string UIWidget = "Color"; float4 Default[2] = { {0,0,1,1}, {1,1,1,1} }; > = { 0, 0, 1, 1 };
texture g_tex < string ResourceName = "default_color.dds"; string ResourceType = "2D"; >;
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return g_colour; }
technique T < string Script = "Pass=p0;"; string Names[2] = { "a", "b" }; >
{ pass p0 < string Script = "Draw=geometry;"; > { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
