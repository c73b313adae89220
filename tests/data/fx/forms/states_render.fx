// Every render state name of an effect pass.
// pixel: T 20 20 00FF00
// render: T 171 1
// render: T 168 15
void VS(float4 pos : POSITION, float2 uv : TEXCOORD0, out float4 oPos : POSITION, out float2 oUV : TEXCOORD0)
{
	oPos = pos;
	oUV = uv;
}
float4 PS() : COLOR0 { return float4(0, 1, 0, 1); }
technique T { pass P {
	ZEnable = true; FillMode = Solid; ShadeMode = Gouraud; ZWriteEnable = false; AlphaTestEnable = false;
	LastPixel = true; SrcBlend = One; DestBlend = Zero; CullMode = None; ZFunc = Always; AlphaRef = 0;
	AlphaFunc = Always; DitherEnable = false; AlphaBlendEnable = false; FogEnable = false;
	SpecularEnable = false; FogColor = 0; FogTableMode = None; FogStart = 0.0; FogEnd = 1.0; FogDensity = 1.0;
	RangeFogEnable = false; StencilEnable = false; StencilFail = Keep; StencilZFail = Keep; StencilPass = Keep;
	StencilFunc = Always; StencilRef = 0; StencilMask = 0xFFFFFFFF; StencilWriteMask = 0xFFFFFFFF;
	TextureFactor = 0xFFFFFFFF; Wrap0 = 0; Wrap1 = 0; Wrap2 = 0; Wrap3 = 0; Wrap4 = 0; Wrap5 = 0; Wrap6 = 0;
	Wrap7 = 0; Clipping = true; Lighting = false; Ambient = 0; FogVertexMode = None; ColorVertex = true;
	LocalViewer = true; NormalizeNormals = false; DiffuseMaterialSource = Color1; SpecularMaterialSource = Color2;
	AmbientMaterialSource = Material; EmissiveMaterialSource = Material; VertexBlend = Disable;
	ClipPlaneEnable = 0; PointSize = 1.0; PointSize_Min = 1.0; PointSize_Max = 64.0; PointSpriteEnable = false;
	PointScaleEnable = false; PointScale_A = 1.0; PointScale_B = 0.0; PointScale_C = 0.0;
	MultiSampleAntialias = true; MultiSampleMask = 0xFFFFFFFF; PatchEdgeStyle = Discrete;
	DebugMonitorToken = Enable; IndexedVertexBlendEnable = false; ColorWriteEnable = Red | Green | Blue | Alpha;
	TweenFactor = 0.0; BlendOp = Add; PositionDegree = Cubic; NormalDegree = Linear; ScissorTestEnable = false;
	SlopeScaleDepthBias = 0.0; AntialiasedLineEnable = false; MinTessellationLevel = 1.0;
	MaxTessellationLevel = 1.0; AdaptiveTess_X = 0.0; AdaptiveTess_Y = 0.0; AdaptiveTess_Z = 1.0;
	AdaptiveTess_W = 0.0; EnableAdaptiveTessellation = false; TwoSidedStencilMode = false;
	CCW_StencilFail = Keep; CCW_StencilZFail = Keep; CCW_StencilPass = Keep; CCW_StencilFunc = Always;
	ColorWriteEnable1 = 0xF; ColorWriteEnable2 = 0xF; ColorWriteEnable3 = 0xF; BlendFactor = 0xFFFFFFFF;
	SRGBWriteEnable = false; DepthBias = 0.0; Wrap8 = 0; Wrap9 = 0; Wrap10 = 0; Wrap11 = 0; Wrap12 = 0;
	Wrap13 = 0; Wrap14 = 0; Wrap15 = 0; SeparateAlphaBlendEnable = false; SrcBlendAlpha = One;
	DestBlendAlpha = Zero; BlendOpAlpha = Add;
	VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
