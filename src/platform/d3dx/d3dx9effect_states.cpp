// d3dx9effect_states.cpp: the state names an effect pass or sampler_state block may set, and
// the D3D enum names (without prefix) their values may take.
// Platform layer (d3dx). Names compare without regard to case, as the Windows reader does.
#include "platform/d3dx/d3dx9effect_local.h"

#include <strings.h>

namespace {

enum Category
{
	C_NUM, // numbers and true/false only
	C_ZB,
	C_FILL,
	C_SHADE,
	C_BLEND,
	C_CULL,
	C_CMP,
	C_FOG,
	C_STENCILOP,
	C_MCS,
	C_BLENDOP,
	C_TOP,
	C_TA,
	C_TADDR,
	C_TEXF,
	C_TTFF,
	C_TCI,
};

struct StateDef
{
	const char *name;
	FxState::Kind kind;
	UINT id;
	Category cat;
	bool isFloat;
	bool indexed;
};

const StateDef kStates[] = {
    {"ZEnable", FxState::RENDER, D3DRS_ZENABLE, C_ZB, false, false},
    {"FillMode", FxState::RENDER, D3DRS_FILLMODE, C_FILL, false, false},
    {"ShadeMode", FxState::RENDER, D3DRS_SHADEMODE, C_SHADE, false, false},
    {"ZWriteEnable", FxState::RENDER, D3DRS_ZWRITEENABLE, C_NUM, false, false},
    {"AlphaTestEnable", FxState::RENDER, D3DRS_ALPHATESTENABLE, C_NUM, false, false},
    {"LastPixel", FxState::RENDER, D3DRS_LASTPIXEL, C_NUM, false, false},
    {"SrcBlend", FxState::RENDER, D3DRS_SRCBLEND, C_BLEND, false, false},
    {"DestBlend", FxState::RENDER, D3DRS_DESTBLEND, C_BLEND, false, false},
    {"CullMode", FxState::RENDER, D3DRS_CULLMODE, C_CULL, false, false},
    {"ZFunc", FxState::RENDER, D3DRS_ZFUNC, C_CMP, false, false},
    {"AlphaRef", FxState::RENDER, D3DRS_ALPHAREF, C_NUM, false, false},
    {"AlphaFunc", FxState::RENDER, D3DRS_ALPHAFUNC, C_CMP, false, false},
    {"DitherEnable", FxState::RENDER, D3DRS_DITHERENABLE, C_NUM, false, false},
    {"AlphaBlendEnable", FxState::RENDER, D3DRS_ALPHABLENDENABLE, C_NUM, false, false},
    {"FogEnable", FxState::RENDER, D3DRS_FOGENABLE, C_NUM, false, false},
    {"SpecularEnable", FxState::RENDER, D3DRS_SPECULARENABLE, C_NUM, false, false},
    {"FogColor", FxState::RENDER, D3DRS_FOGCOLOR, C_NUM, false, false},
    {"FogTableMode", FxState::RENDER, D3DRS_FOGTABLEMODE, C_FOG, false, false},
    {"FogStart", FxState::RENDER, D3DRS_FOGSTART, C_NUM, true, false},
    {"FogEnd", FxState::RENDER, D3DRS_FOGEND, C_NUM, true, false},
    {"FogDensity", FxState::RENDER, D3DRS_FOGDENSITY, C_NUM, true, false},
    {"RangeFogEnable", FxState::RENDER, D3DRS_RANGEFOGENABLE, C_NUM, false, false},
    {"StencilEnable", FxState::RENDER, D3DRS_STENCILENABLE, C_NUM, false, false},
    {"StencilFail", FxState::RENDER, D3DRS_STENCILFAIL, C_STENCILOP, false, false},
    {"StencilZFail", FxState::RENDER, D3DRS_STENCILZFAIL, C_STENCILOP, false, false},
    {"StencilPass", FxState::RENDER, D3DRS_STENCILPASS, C_STENCILOP, false, false},
    {"StencilFunc", FxState::RENDER, D3DRS_STENCILFUNC, C_CMP, false, false},
    {"StencilRef", FxState::RENDER, D3DRS_STENCILREF, C_NUM, false, false},
    {"StencilMask", FxState::RENDER, D3DRS_STENCILMASK, C_NUM, false, false},
    {"StencilWriteMask", FxState::RENDER, D3DRS_STENCILWRITEMASK, C_NUM, false, false},
    {"TextureFactor", FxState::RENDER, D3DRS_TEXTUREFACTOR, C_NUM, false, false},
    {"Wrap0", FxState::RENDER, D3DRS_WRAP0, C_NUM, false, false},
    {"Wrap1", FxState::RENDER, D3DRS_WRAP1, C_NUM, false, false},
    {"Wrap2", FxState::RENDER, D3DRS_WRAP2, C_NUM, false, false},
    {"Wrap3", FxState::RENDER, D3DRS_WRAP3, C_NUM, false, false},
    {"Wrap4", FxState::RENDER, D3DRS_WRAP4, C_NUM, false, false},
    {"Wrap5", FxState::RENDER, D3DRS_WRAP5, C_NUM, false, false},
    {"Wrap6", FxState::RENDER, D3DRS_WRAP6, C_NUM, false, false},
    {"Wrap7", FxState::RENDER, D3DRS_WRAP7, C_NUM, false, false},
    {"Clipping", FxState::RENDER, D3DRS_CLIPPING, C_NUM, false, false},
    {"Lighting", FxState::RENDER, D3DRS_LIGHTING, C_NUM, false, false},
    {"Ambient", FxState::RENDER, D3DRS_AMBIENT, C_NUM, false, false},
    {"FogVertexMode", FxState::RENDER, D3DRS_FOGVERTEXMODE, C_FOG, false, false},
    {"ColorVertex", FxState::RENDER, D3DRS_COLORVERTEX, C_NUM, false, false},
    {"LocalViewer", FxState::RENDER, D3DRS_LOCALVIEWER, C_NUM, false, false},
    {"NormalizeNormals", FxState::RENDER, D3DRS_NORMALIZENORMALS, C_NUM, false, false},
    {"DiffuseMaterialSource", FxState::RENDER, D3DRS_DIFFUSEMATERIALSOURCE, C_MCS, false, false},
    {"SpecularMaterialSource", FxState::RENDER, D3DRS_SPECULARMATERIALSOURCE, C_MCS, false, false},
    {"AmbientMaterialSource", FxState::RENDER, D3DRS_AMBIENTMATERIALSOURCE, C_MCS, false, false},
    {"EmissiveMaterialSource", FxState::RENDER, D3DRS_EMISSIVEMATERIALSOURCE, C_MCS, false, false},
    {"VertexBlend", FxState::RENDER, D3DRS_VERTEXBLEND, C_NUM, false, false},
    {"ClipPlaneEnable", FxState::RENDER, D3DRS_CLIPPLANEENABLE, C_NUM, false, false},
    {"PointSize", FxState::RENDER, D3DRS_POINTSIZE, C_NUM, true, false},
    {"PointSize_Min", FxState::RENDER, D3DRS_POINTSIZE_MIN, C_NUM, true, false},
    {"PointSize_Max", FxState::RENDER, D3DRS_POINTSIZE_MAX, C_NUM, true, false},
    {"PointSpriteEnable", FxState::RENDER, D3DRS_POINTSPRITEENABLE, C_NUM, false, false},
    {"PointScaleEnable", FxState::RENDER, D3DRS_POINTSCALEENABLE, C_NUM, false, false},
    {"PointScale_A", FxState::RENDER, D3DRS_POINTSCALE_A, C_NUM, true, false},
    {"PointScale_B", FxState::RENDER, D3DRS_POINTSCALE_B, C_NUM, true, false},
    {"PointScale_C", FxState::RENDER, D3DRS_POINTSCALE_C, C_NUM, true, false},
    {"MultiSampleAntialias", FxState::RENDER, D3DRS_MULTISAMPLEANTIALIAS, C_NUM, false, false},
    {"MultiSampleMask", FxState::RENDER, D3DRS_MULTISAMPLEMASK, C_NUM, false, false},
    {"IndexedVertexBlendEnable", FxState::RENDER, D3DRS_INDEXEDVERTEXBLENDENABLE, C_NUM, false, false},
    {"ColorWriteEnable", FxState::RENDER, D3DRS_COLORWRITEENABLE, C_NUM, false, false},
    {"ColorWriteEnable1", FxState::RENDER, D3DRS_COLORWRITEENABLE1, C_NUM, false, false},
    {"ColorWriteEnable2", FxState::RENDER, D3DRS_COLORWRITEENABLE2, C_NUM, false, false},
    {"ColorWriteEnable3", FxState::RENDER, D3DRS_COLORWRITEENABLE3, C_NUM, false, false},
    {"TweenFactor", FxState::RENDER, D3DRS_TWEENFACTOR, C_NUM, true, false},
    {"BlendOp", FxState::RENDER, D3DRS_BLENDOP, C_BLENDOP, false, false},
    {"ScissorTestEnable", FxState::RENDER, D3DRS_SCISSORTESTENABLE, C_NUM, false, false},
    {"SlopeScaleDepthBias", FxState::RENDER, D3DRS_SLOPESCALEDEPTHBIAS, C_NUM, true, false},
    {"AntialiasedLineEnable", FxState::RENDER, D3DRS_ANTIALIASEDLINEENABLE, C_NUM, false, false},
    {"TwoSidedStencilMode", FxState::RENDER, D3DRS_TWOSIDEDSTENCILMODE, C_NUM, false, false},
    {"CCW_StencilFail", FxState::RENDER, D3DRS_CCW_STENCILFAIL, C_STENCILOP, false, false},
    {"CCW_StencilZFail", FxState::RENDER, D3DRS_CCW_STENCILZFAIL, C_STENCILOP, false, false},
    {"CCW_StencilPass", FxState::RENDER, D3DRS_CCW_STENCILPASS, C_STENCILOP, false, false},
    {"CCW_StencilFunc", FxState::RENDER, D3DRS_CCW_STENCILFUNC, C_CMP, false, false},
    {"BlendFactor", FxState::RENDER, D3DRS_BLENDFACTOR, C_NUM, false, false},
    {"SRGBWriteEnable", FxState::RENDER, D3DRS_SRGBWRITEENABLE, C_NUM, false, false},
    {"DepthBias", FxState::RENDER, D3DRS_DEPTHBIAS, C_NUM, true, false},
    {"SeparateAlphaBlendEnable", FxState::RENDER, D3DRS_SEPARATEALPHABLENDENABLE, C_NUM, false, false},
    {"SrcBlendAlpha", FxState::RENDER, D3DRS_SRCBLENDALPHA, C_BLEND, false, false},
    {"DestBlendAlpha", FxState::RENDER, D3DRS_DESTBLENDALPHA, C_BLEND, false, false},
    {"BlendOpAlpha", FxState::RENDER, D3DRS_BLENDOPALPHA, C_BLENDOP, false, false},

    {"ColorOp", FxState::STAGE, D3DTSS_COLOROP, C_TOP, false, true},
    {"ColorArg0", FxState::STAGE, D3DTSS_COLORARG0, C_TA, false, true},
    {"ColorArg1", FxState::STAGE, D3DTSS_COLORARG1, C_TA, false, true},
    {"ColorArg2", FxState::STAGE, D3DTSS_COLORARG2, C_TA, false, true},
    {"AlphaOp", FxState::STAGE, D3DTSS_ALPHAOP, C_TOP, false, true},
    {"AlphaArg0", FxState::STAGE, D3DTSS_ALPHAARG0, C_TA, false, true},
    {"AlphaArg1", FxState::STAGE, D3DTSS_ALPHAARG1, C_TA, false, true},
    {"AlphaArg2", FxState::STAGE, D3DTSS_ALPHAARG2, C_TA, false, true},
    {"ResultArg", FxState::STAGE, D3DTSS_RESULTARG, C_TA, false, true},
    {"BumpEnvMat00", FxState::STAGE, D3DTSS_BUMPENVMAT00, C_NUM, true, true},
    {"BumpEnvMat01", FxState::STAGE, D3DTSS_BUMPENVMAT01, C_NUM, true, true},
    {"BumpEnvMat10", FxState::STAGE, D3DTSS_BUMPENVMAT10, C_NUM, true, true},
    {"BumpEnvMat11", FxState::STAGE, D3DTSS_BUMPENVMAT11, C_NUM, true, true},
    {"BumpEnvLScale", FxState::STAGE, D3DTSS_BUMPENVLSCALE, C_NUM, true, true},
    {"BumpEnvLOffset", FxState::STAGE, D3DTSS_BUMPENVLOFFSET, C_NUM, true, true},
    {"TexCoordIndex", FxState::STAGE, D3DTSS_TEXCOORDINDEX, C_TCI, false, true},
    {"TextureTransformFlags", FxState::STAGE, D3DTSS_TEXTURETRANSFORMFLAGS, C_TTFF, false, true},
    {"Constant", FxState::STAGE, D3DTSS_CONSTANT, C_NUM, false, true},

    {"AddressU", FxState::SAMPLER, D3DSAMP_ADDRESSU, C_TADDR, false, true},
    {"AddressV", FxState::SAMPLER, D3DSAMP_ADDRESSV, C_TADDR, false, true},
    {"AddressW", FxState::SAMPLER, D3DSAMP_ADDRESSW, C_TADDR, false, true},
    {"BorderColor", FxState::SAMPLER, D3DSAMP_BORDERCOLOR, C_NUM, false, true},
    {"MagFilter", FxState::SAMPLER, D3DSAMP_MAGFILTER, C_TEXF, false, true},
    {"MinFilter", FxState::SAMPLER, D3DSAMP_MINFILTER, C_TEXF, false, true},
    {"MipFilter", FxState::SAMPLER, D3DSAMP_MIPFILTER, C_TEXF, false, true},
    {"MipMapLodBias", FxState::SAMPLER, D3DSAMP_MIPMAPLODBIAS, C_NUM, true, true},
    {"MaxMipLevel", FxState::SAMPLER, D3DSAMP_MAXMIPLEVEL, C_NUM, false, true},
    {"MaxAnisotropy", FxState::SAMPLER, D3DSAMP_MAXANISOTROPY, C_NUM, false, true},
    {"SRGBTexture", FxState::SAMPLER, D3DSAMP_SRGBTEXTURE, C_NUM, false, true},

    {"Texture", FxState::TEXTURE, 0, C_NUM, false, true},
    {"Sampler", FxState::SAMPLERSET, 0, C_NUM, false, true},
    {"WorldTransform", FxState::TRANSFORM, 256, C_NUM, false, true},
    {"ViewTransform", FxState::TRANSFORM, D3DTS_VIEW, C_NUM, false, false},
    {"ProjectionTransform", FxState::TRANSFORM, D3DTS_PROJECTION, C_NUM, false, false},
    {"TextureTransform", FxState::TRANSFORM, D3DTS_TEXTURE0, C_NUM, false, true},
    {"LightEnable", FxState::LIGHTENABLE, 0, C_NUM, false, true},
    {"VertexShader", FxState::VSHADER, 0, C_NUM, false, false},
    {"PixelShader", FxState::PSHADER, 0, C_NUM, false, false},
};

struct ValueDef
{
	Category cat;
	const char *name;
	DWORD value;
};

const ValueDef kValues[] = {
    {C_ZB, "UseW", 2},
    {C_FILL, "Point", 1}, {C_FILL, "Wireframe", 2}, {C_FILL, "Solid", 3},
    {C_SHADE, "Flat", 1}, {C_SHADE, "Gouraud", 2}, {C_SHADE, "Phong", 3},
    {C_BLEND, "Zero", 1}, {C_BLEND, "One", 2}, {C_BLEND, "SrcColor", 3}, {C_BLEND, "InvSrcColor", 4},
    {C_BLEND, "SrcAlpha", 5}, {C_BLEND, "InvSrcAlpha", 6}, {C_BLEND, "DestAlpha", 7},
    {C_BLEND, "InvDestAlpha", 8}, {C_BLEND, "DestColor", 9}, {C_BLEND, "InvDestColor", 10},
    {C_BLEND, "SrcAlphaSat", 11}, {C_BLEND, "BothSrcAlpha", 12}, {C_BLEND, "BothInvSrcAlpha", 13},
    {C_BLEND, "BlendFactor", 14}, {C_BLEND, "InvBlendFactor", 15},
    {C_CULL, "None", 1}, {C_CULL, "CW", 2}, {C_CULL, "CCW", 3},
    {C_CMP, "Never", 1}, {C_CMP, "Less", 2}, {C_CMP, "Equal", 3}, {C_CMP, "LessEqual", 4},
    {C_CMP, "Greater", 5}, {C_CMP, "NotEqual", 6}, {C_CMP, "GreaterEqual", 7}, {C_CMP, "Always", 8},
    {C_FOG, "None", 0}, {C_FOG, "Exp", 1}, {C_FOG, "Exp2", 2}, {C_FOG, "Linear", 3},
    {C_STENCILOP, "Keep", 1}, {C_STENCILOP, "Zero", 2}, {C_STENCILOP, "Replace", 3},
    {C_STENCILOP, "IncrSat", 4}, {C_STENCILOP, "DecrSat", 5}, {C_STENCILOP, "Invert", 6},
    {C_STENCILOP, "Incr", 7}, {C_STENCILOP, "Decr", 8},
    {C_MCS, "Material", 0}, {C_MCS, "Color1", 1}, {C_MCS, "Color2", 2},
    {C_BLENDOP, "Add", 1}, {C_BLENDOP, "Subtract", 2}, {C_BLENDOP, "RevSubtract", 3}, {C_BLENDOP, "Min", 4},
    {C_BLENDOP, "Max", 5},
    {C_TOP, "Disable", 1}, {C_TOP, "SelectArg1", 2}, {C_TOP, "SelectArg2", 3}, {C_TOP, "Modulate", 4},
    {C_TOP, "Modulate2x", 5}, {C_TOP, "Modulate4x", 6}, {C_TOP, "Add", 7}, {C_TOP, "AddSigned", 8},
    {C_TOP, "AddSigned2x", 9}, {C_TOP, "Subtract", 10}, {C_TOP, "AddSmooth", 11},
    {C_TOP, "BlendDiffuseAlpha", 12}, {C_TOP, "BlendTextureAlpha", 13}, {C_TOP, "BlendFactorAlpha", 14},
    {C_TOP, "BlendTextureAlphaPM", 15}, {C_TOP, "BlendCurrentAlpha", 16}, {C_TOP, "PreModulate", 17},
    {C_TOP, "ModulateAlpha_AddColor", 18}, {C_TOP, "ModulateColor_AddAlpha", 19},
    {C_TOP, "ModulateInvAlpha_AddColor", 20}, {C_TOP, "ModulateInvColor_AddAlpha", 21},
    {C_TOP, "BumpEnvMap", 22}, {C_TOP, "BumpEnvMapLuminance", 23}, {C_TOP, "DotProduct3", 24},
    {C_TOP, "MultiplyAdd", 25}, {C_TOP, "Lerp", 26},
    {C_TA, "Diffuse", 0}, {C_TA, "Current", 1}, {C_TA, "Texture", 2}, {C_TA, "TFactor", 3},
    {C_TA, "Specular", 4}, {C_TA, "Temp", 5}, {C_TA, "Constant", 6},
    {C_TADDR, "Wrap", 1}, {C_TADDR, "Mirror", 2}, {C_TADDR, "Clamp", 3}, {C_TADDR, "Border", 4},
    {C_TADDR, "MirrorOnce", 5},
    {C_TEXF, "None", 0}, {C_TEXF, "Point", 1}, {C_TEXF, "Linear", 2}, {C_TEXF, "Anisotropic", 3},
    {C_TEXF, "PyramidalQuad", 6}, {C_TEXF, "GaussianQuad", 7},
    {C_TTFF, "Disable", 0}, {C_TTFF, "Count1", 1}, {C_TTFF, "Count2", 2}, {C_TTFF, "Count3", 3},
    {C_TTFF, "Count4", 4}, {C_TTFF, "Projected", 256},
    {C_TCI, "PassThru", 0}, {C_TCI, "CameraSpaceNormal", 0x10000}, {C_TCI, "CameraSpacePosition", 0x20000},
    {C_TCI, "CameraSpaceReflectionVector", 0x30000}, {C_TCI, "SphereMap", 0x40000},
};

} // namespace

bool FX_LookupState(const char *name, bool inSamplerBlock, FxState *out, int *valueCategory, bool *isFloat,
                    bool *indexed)
{
	for (const StateDef &d : kStates) {
		if (strcasecmp(d.name, name) != 0)
			continue;
		// A sampler_state block holds sampler states and its Texture only.
		if (inSamplerBlock && d.kind != FxState::SAMPLER && d.kind != FxState::TEXTURE)
			return false;
		out->kind = d.kind;
		out->state = d.id;
		*valueCategory = d.cat;
		*isFloat = d.isFloat;
		*indexed = d.indexed && !inSamplerBlock;
		return true;
	}
	return false;
}

bool FX_LookupValue(int category, const char *name, DWORD *value)
{
	if (!strcasecmp(name, "true") || !strcasecmp(name, "false")) {
		*value = strcasecmp(name, "true") == 0;
		return true;
	}
	for (const ValueDef &v : kValues)
		if (v.cat == category && strcasecmp(v.name, name) == 0) {
			*value = v.value;
			return true;
		}
	return false;
}
