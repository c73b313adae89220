// Texture-stage states and sampler states of a pass, by index; a fixed-function pass.
// texture: 00FF00
// pixel: T 20 20 00FF00
// stage: T 1 1 1
// sampler: T 0 1 2
// sampler: T 0 5 1
texture g_tex;
technique T { pass P {
	Lighting = false; CullMode = None; ZEnable = false;
	Texture[0] = <g_tex>;
	ColorOp[0] = SelectArg1; ColorArg0[0] = Current; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
	AlphaOp[0] = SelectArg1; AlphaArg0[0] = Current; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;
	ResultArg[0] = Current; BumpEnvMat00[0] = 1.0; BumpEnvMat01[0] = 0.0; BumpEnvMat10[0] = 0.0;
	BumpEnvMat11[0] = 1.0; BumpEnvLScale[0] = 1.0; BumpEnvLOffset[0] = 0.0; TexCoordIndex[0] = 0;
	TextureTransformFlags[0] = Disable; Constant[0] = 0;
	ColorOp[1] = Disable; AlphaOp[1] = Disable;
	AddressU[0] = Mirror; AddressV[0] = Wrap; AddressW[0] = Clamp; BorderColor[0] = 0; MagFilter[0] = Point;
	MinFilter[0] = Point; MipFilter[0] = None; MipMapLodBias[0] = 0.0; MaxMipLevel[0] = 0; MaxAnisotropy[0] = 1;
	SRGBTexture[0] = false; ElementIndex[0] = 0; DMapOffset[0] = 0;
	VertexShader = NULL; PixelShader = NULL; } }
