// Transform, light and material states; a lit fixed-function pass takes the material's emissive colour.
// pixel: T 20 20 00FF00
float4x4 g_world = { 1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1 };
float4 g_lightColor = { 1, 1, 1, 1 };
technique T { pass P {
	WorldTransform[0] = <g_world>; ViewTransform = <g_world>; ProjectionTransform = <g_world>;
	TextureTransform[0] = <g_world>;
	LightEnable[0] = true; LightType[0] = Directional; LightDiffuse[0] = <g_lightColor>;
	LightSpecular[0] = { 0, 0, 0, 0 }; LightAmbient[0] = float4(0, 0, 0, 0); LightPosition[0] = { 0, 0, 0 };
	LightDirection[0] = { 0, 0, 1 }; LightRange[0] = 100.0; LightFalloff[0] = 1.0; LightAttenuation0[0] = 1.0;
	LightAttenuation1[0] = 0.0; LightAttenuation2[0] = 0.0; LightTheta[0] = 0.5; LightPhi[0] = 1.0;
	MaterialDiffuse = { 0, 0, 0, 1 }; MaterialAmbient = { 0, 0, 0, 1 }; MaterialSpecular = { 0, 0, 0, 1 };
	MaterialEmissive = { 0, 1, 0, 1 }; MaterialPower = 1.0;
	Lighting = true; CullMode = None; ZEnable = false;
	ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;
	VertexShader = NULL; PixelShader = NULL; } }
