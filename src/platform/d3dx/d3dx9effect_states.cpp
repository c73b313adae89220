// d3dx9effect_states.cpp: the state names an effect pass or sampler_state block may set, the
// D3D enum names their values may take (with or without the enum's prefix), and the states
// that go to the device through lights, the material, clip planes, the FVF and shader constants.
// Platform layer (d3dx). Names compare without regard to case, as the Windows reader does.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect_local.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The kind of value names a state accepts. The enumerators index kPrefixes, so both lists must
// keep the same order and length: a new category needs its row at the same position, or the
// prefixes of those after it shift. FX_LookupState hands the category out as a plain int, and
// FX_LookupValue takes it back.
enum Category
{
	C_NUM, // numbers and true/false only
	// True and False stand among its values too, but FX_LookupValue answers those two words before
	// it looks at the category.
	C_ZB,
	C_FILL,
	C_SHADE,
	// Shared by the source and destination factors, for colour and for separate alpha.
	C_BLEND,
	C_CULL,
	// Shared by the depth, alpha and both stencil tests.
	C_CMP,
	// Serves both the table and the vertex fog mode.
	C_FOG,
	C_STENCILOP,
	C_MCS,
	C_BLENDOP,
	C_TOP,
	// An argument is a source from 0 to 6, to which the modifier bits 0x10 and 0x20 can be added:
	// Texture | Complement is 0x12.
	C_TA,
	C_TADDR,
	C_TEXF,
	C_TTFF,
	// These values start at bit 16, which leaves the low word for the number of the coordinate
	// set: CameraSpacePosition | 1 is 0x20001.
	C_TCI,
	// Separate bits, to be combined: Red | Green | Blue is 1 + 2 + 4 = 7.
	C_CWE,   // colour write mask bits
	// The one category with two prefixes: D3DWRAP_U and D3DWRAPCOORD_0 both mean 1.
	C_WRAP,  // texture wrap bits
	// Names such as 1Weights begin with a digit, so as an identifier they need the prefix:
	// D3DVBF_1WEIGHTS.
	C_VBF,   // vertex blend
	C_PATCH, // patch edge style
	C_DEGREE,
	C_LIGHT, // light type
	// Bits and a texture count in one word: XYZ | Normal | Tex1 is 0x2 + 0x10 + 0x100 = 0x112.
	C_FVF,
	// Enable is 0 and Disable is 1, the reverse of what true and false give.
	C_DMT,   // debug monitor token
	// The names keep their ClipPlane part, so the prefix is just D3D: D3DCLIPPLANE2 leaves
	// ClipPlane2, which is 4.
	C_CLIP,  // clip plane bits
};

// The prefix of each category's full names ("D3DBLEND_SRCALPHA"); the short name follows it.
const char *const kPrefixes[][2] = {
    {"", ""},
    {"D3DZB_", ""},
    {"D3DFILL_", ""},
    {"D3DSHADE_", ""},
    {"D3DBLEND_", ""},
    {"D3DCULL_", ""},
    {"D3DCMP_", ""},
    {"D3DFOG_", ""},
    {"D3DSTENCILOP_", ""},
    {"D3DMCS_", ""},
    {"D3DBLENDOP_", ""},
    {"D3DTOP_", ""},
    {"D3DTA_", ""},
    {"D3DTADDRESS_", ""},
    {"D3DTEXF_", ""},
    {"D3DTTFF_", ""},
    {"D3DTSS_TCI_", ""},
    {"D3DCOLORWRITEENABLE_", ""},
    {"D3DWRAP_", "D3DWRAPCOORD_"},
    {"D3DVBF_", ""},
    {"D3DPATCHEDGE_", ""},
    {"D3DDEGREE_", ""},
    {"D3DLIGHT_", ""},
    {"D3DFVF_", ""},
    {"D3DDMT_", ""},
    {"D3D", ""},
};

// One row of the state table: the name in effect text, the device call it leads to and the form
// its value takes. FX_LookupState copies kind and id into the FxState and the rest into the
// FxStateInfo.
struct StateDef
{
	const char *name;
	// Picks the branch in FxEffect::Apply, and for the kinds it does not handle itself, the one in
	// FX_ApplyDeviceState.
	FxState::Kind kind;
	// Its meaning depends on kind: the Direct3D state number for render, stage, sampler and
	// transform states, the member number for lights and the material, and the register count for
	// shader constants. Kinds that need none of these have 0.
	UINT id;
	Category cat;
	// The device takes such a value as the bits of a float inside a DWORD: a FogStart of 1.0 is
	// sent as 0x3F800000, not as 1.
	bool isFloat;
	// The name can carry an index, as in ColorOp[1]: a stage, light, clip plane or first constant
	// register, depending on kind.
	bool indexed;
	bool vector = false; // takes a vector or matrix: a parameter or a list of numbers
};

// Names are compared whole, so Wrap1 does not catch Wrap10 and the order of the rows is free as
// long as no name occurs twice. The ids of the light and material rows must agree with the case
// numbers in FX_ApplyDeviceState; changing one side alone would set another member.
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
    {"Wrap0", FxState::RENDER, D3DRS_WRAP0, C_WRAP, false, false},
    {"Wrap1", FxState::RENDER, D3DRS_WRAP1, C_WRAP, false, false},
    {"Wrap2", FxState::RENDER, D3DRS_WRAP2, C_WRAP, false, false},
    {"Wrap3", FxState::RENDER, D3DRS_WRAP3, C_WRAP, false, false},
    {"Wrap4", FxState::RENDER, D3DRS_WRAP4, C_WRAP, false, false},
    {"Wrap5", FxState::RENDER, D3DRS_WRAP5, C_WRAP, false, false},
    {"Wrap6", FxState::RENDER, D3DRS_WRAP6, C_WRAP, false, false},
    {"Wrap7", FxState::RENDER, D3DRS_WRAP7, C_WRAP, false, false},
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
    {"VertexBlend", FxState::RENDER, D3DRS_VERTEXBLEND, C_VBF, false, false},
    {"ClipPlaneEnable", FxState::RENDER, D3DRS_CLIPPLANEENABLE, C_CLIP, false, false},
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
    {"ColorWriteEnable", FxState::RENDER, D3DRS_COLORWRITEENABLE, C_CWE, false, false},
    {"ColorWriteEnable1", FxState::RENDER, D3DRS_COLORWRITEENABLE1, C_CWE, false, false},
    {"ColorWriteEnable2", FxState::RENDER, D3DRS_COLORWRITEENABLE2, C_CWE, false, false},
    {"ColorWriteEnable3", FxState::RENDER, D3DRS_COLORWRITEENABLE3, C_CWE, false, false},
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
    {"PatchEdgeStyle", FxState::RENDER, D3DRS_PATCHEDGESTYLE, C_PATCH, false, false},
    {"DebugMonitorToken", FxState::RENDER, 165, C_DMT, false, false},
    {"PositionDegree", FxState::RENDER, D3DRS_POSITIONDEGREE, C_DEGREE, false, false},
    {"NormalDegree", FxState::RENDER, 173, C_DEGREE, false, false},
    {"MinTessellationLevel", FxState::RENDER, 178, C_NUM, true, false},
    {"MaxTessellationLevel", FxState::RENDER, 179, C_NUM, true, false},
    {"AdaptiveTess_X", FxState::RENDER, D3DRS_ADAPTIVETESS_X, C_NUM, true, false},
    {"AdaptiveTess_Y", FxState::RENDER, D3DRS_ADAPTIVETESS_Y, C_NUM, true, false},
    {"AdaptiveTess_Z", FxState::RENDER, D3DRS_ADAPTIVETESS_Z, C_NUM, true, false},
    {"AdaptiveTess_W", FxState::RENDER, D3DRS_ADAPTIVETESS_W, C_NUM, true, false},
    {"EnableAdaptiveTessellation", FxState::RENDER, 184, C_NUM, false, false},
    {"Wrap8", FxState::RENDER, 198, C_WRAP, false, false},
    {"Wrap9", FxState::RENDER, 199, C_WRAP, false, false},
    {"Wrap10", FxState::RENDER, 200, C_WRAP, false, false},
    {"Wrap11", FxState::RENDER, 201, C_WRAP, false, false},
    {"Wrap12", FxState::RENDER, 202, C_WRAP, false, false},
    {"Wrap13", FxState::RENDER, 203, C_WRAP, false, false},
    {"Wrap14", FxState::RENDER, 204, C_WRAP, false, false},
    {"Wrap15", FxState::RENDER, 205, C_WRAP, false, false},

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
    {"ElementIndex", FxState::SAMPLER, D3DSAMP_ELEMENTINDEX, C_NUM, false, true},
    {"DMapOffset", FxState::SAMPLER, D3DSAMP_DMAPOFFSET, C_NUM, false, true},

    {"Texture", FxState::TEXTURE, 0, C_NUM, false, true},
    {"Sampler", FxState::SAMPLERSET, 0, C_NUM, false, true},
    {"WorldTransform", FxState::TRANSFORM, 256, C_NUM, false, true},
    {"ViewTransform", FxState::TRANSFORM, D3DTS_VIEW, C_NUM, false, false},
    {"ProjectionTransform", FxState::TRANSFORM, D3DTS_PROJECTION, C_NUM, false, false},
    {"TextureTransform", FxState::TRANSFORM, D3DTS_TEXTURE0, C_NUM, false, true},
    {"LightEnable", FxState::LIGHTENABLE, 0, C_NUM, false, true},
    {"VertexShader", FxState::VSHADER, 0, C_NUM, false, false},
    {"PixelShader", FxState::PSHADER, 0, C_NUM, false, false},

    {"LightType", FxState::LIGHT, 0, C_LIGHT, false, true},
    {"LightDiffuse", FxState::LIGHT, 1, C_NUM, true, true, true},
    {"LightSpecular", FxState::LIGHT, 2, C_NUM, true, true, true},
    {"LightAmbient", FxState::LIGHT, 3, C_NUM, true, true, true},
    {"LightPosition", FxState::LIGHT, 4, C_NUM, true, true, true},
    {"LightDirection", FxState::LIGHT, 5, C_NUM, true, true, true},
    {"LightRange", FxState::LIGHT, 6, C_NUM, true, true},
    {"LightFalloff", FxState::LIGHT, 7, C_NUM, true, true},
    {"LightAttenuation0", FxState::LIGHT, 8, C_NUM, true, true},
    {"LightAttenuation1", FxState::LIGHT, 9, C_NUM, true, true},
    {"LightAttenuation2", FxState::LIGHT, 10, C_NUM, true, true},
    {"LightTheta", FxState::LIGHT, 11, C_NUM, true, true},
    {"LightPhi", FxState::LIGHT, 12, C_NUM, true, true},
    {"MaterialDiffuse", FxState::MATERIAL, 0, C_NUM, true, false, true},
    {"MaterialAmbient", FxState::MATERIAL, 1, C_NUM, true, false, true},
    {"MaterialSpecular", FxState::MATERIAL, 2, C_NUM, true, false, true},
    {"MaterialEmissive", FxState::MATERIAL, 3, C_NUM, true, false, true},
    {"MaterialPower", FxState::MATERIAL, 4, C_NUM, true, false},
    {"ClipPlane", FxState::CLIPPLANE, 0, C_NUM, true, true, true},
    {"FVF", FxState::FVF, 0, C_FVF, false, false},
    // Shader constants: the digit is the number of registers (0: as many as the value fills).
    {"VertexShaderConstant", FxState::VCONST, 0, C_NUM, true, true, true},
    {"VertexShaderConstantF", FxState::VCONST, 0, C_NUM, true, true, true},
    {"VertexShaderConstant1", FxState::VCONST, 1, C_NUM, true, true, true},
    {"VertexShaderConstant2", FxState::VCONST, 2, C_NUM, true, true, true},
    {"VertexShaderConstant3", FxState::VCONST, 3, C_NUM, true, true, true},
    {"VertexShaderConstant4", FxState::VCONST, 4, C_NUM, true, true, true},
    {"PixelShaderConstant", FxState::PCONST, 0, C_NUM, true, true, true},
    {"PixelShaderConstantF", FxState::PCONST, 0, C_NUM, true, true, true},
    {"PixelShaderConstant1", FxState::PCONST, 1, C_NUM, true, true, true},
    {"PixelShaderConstant2", FxState::PCONST, 2, C_NUM, true, true, true},
    {"PixelShaderConstant3", FxState::PCONST, 3, C_NUM, true, true, true},
    {"PixelShaderConstant4", FxState::PCONST, 4, C_NUM, true, true, true},
    // Parsed; the device has no integer or boolean constant registers, no N-patches and no
    // software vertex processing switch that changes a draw.
    {"VertexShaderConstantB", FxState::NOOP, 0, C_NUM, false, true, true},
    {"VertexShaderConstantI", FxState::NOOP, 0, C_NUM, false, true, true},
    {"PixelShaderConstantB", FxState::NOOP, 0, C_NUM, false, true, true},
    {"PixelShaderConstantI", FxState::NOOP, 0, C_NUM, false, true, true},
    {"NPatchMode", FxState::NOOP, 0, C_NUM, true, false},
    {"SoftwareVertexProcessing", FxState::NOOP, 0, C_NUM, false, false},
};

// One value name within one category. The category is part of the key because the same word means
// different numbers: None is 1 for culling but 0 for fog and filters, and Add is 1 as a blend
// operation but 7 as a texture operation.
struct ValueDef
{
	Category cat;
	// Stored without the enum's prefix, which FX_LookupValue strips from longer spellings.
	const char *name;
	DWORD value;
};

// C_NUM has no rows, so a numeric state accepts no names beyond true and false. For the mask
// categories the values are bits that can be combined with | in the effect text; for the others
// they are single choices.
const ValueDef kValues[] = {
    {C_ZB, "UseW", 2}, {C_ZB, "True", 1}, {C_ZB, "False", 0},
    {C_FILL, "Point", 1}, {C_FILL, "Wireframe", 2}, {C_FILL, "Solid", 3},
    {C_SHADE, "Flat", 1}, {C_SHADE, "Gouraud", 2}, {C_SHADE, "Phong", 3},
    {C_BLEND, "Zero", 1}, {C_BLEND, "One", 2}, {C_BLEND, "SrcColor", 3}, {C_BLEND, "InvSrcColor", 4},
    {C_BLEND, "SrcAlpha", 5}, {C_BLEND, "InvSrcAlpha", 6}, {C_BLEND, "DestAlpha", 7},
    {C_BLEND, "InvDestAlpha", 8}, {C_BLEND, "DestColor", 9}, {C_BLEND, "InvDestColor", 10},
    {C_BLEND, "SrcAlphaSat", 11}, {C_BLEND, "BothSrcAlpha", 12}, {C_BLEND, "BothInvSrcAlpha", 13},
    {C_BLEND, "BlendFactor", 14}, {C_BLEND, "InvBlendFactor", 15},
    {C_BLEND, "SrcColor2", 16}, {C_BLEND, "InvSrcColor2", 17},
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
    {C_TA, "SelectMask", 0xF}, {C_TA, "Complement", 0x10}, {C_TA, "AlphaReplicate", 0x20},
    {C_TADDR, "Wrap", 1}, {C_TADDR, "Mirror", 2}, {C_TADDR, "Clamp", 3}, {C_TADDR, "Border", 4},
    {C_TADDR, "MirrorOnce", 5},
    {C_TEXF, "None", 0}, {C_TEXF, "Point", 1}, {C_TEXF, "Linear", 2}, {C_TEXF, "Anisotropic", 3},
    {C_TEXF, "PyramidalQuad", 6}, {C_TEXF, "GaussianQuad", 7},
    {C_TEXF, "ConvolutionMono", 8},
    {C_TTFF, "Disable", 0}, {C_TTFF, "Count1", 1}, {C_TTFF, "Count2", 2}, {C_TTFF, "Count3", 3},
    {C_TTFF, "Count4", 4}, {C_TTFF, "Projected", 256},
    {C_TCI, "PassThru", 0}, {C_TCI, "CameraSpaceNormal", 0x10000}, {C_TCI, "CameraSpacePosition", 0x20000},
    {C_TCI, "CameraSpaceReflectionVector", 0x30000}, {C_TCI, "SphereMap", 0x40000},
    {C_CWE, "Red", 1}, {C_CWE, "Green", 2}, {C_CWE, "Blue", 4}, {C_CWE, "Alpha", 8},
    {C_WRAP, "U", 1}, {C_WRAP, "V", 2}, {C_WRAP, "W", 4},
    {C_WRAP, "0", 1}, {C_WRAP, "1", 2}, {C_WRAP, "2", 4}, {C_WRAP, "3", 8}, // D3DWRAPCOORD_n
    {C_VBF, "Disable", 0}, {C_VBF, "1Weights", 1}, {C_VBF, "2Weights", 2}, {C_VBF, "3Weights", 3},
    {C_VBF, "Tweening", 255}, {C_VBF, "0Weights", 256},
    {C_PATCH, "Discrete", 0}, {C_PATCH, "Continuous", 1},
    {C_DEGREE, "Linear", 1}, {C_DEGREE, "Quadratic", 2}, {C_DEGREE, "Cubic", 3}, {C_DEGREE, "Quintic", 5},
    {C_LIGHT, "Point", 1}, {C_LIGHT, "Spot", 2}, {C_LIGHT, "Directional", 3},
    {C_FVF, "XYZ", 0x2}, {C_FVF, "XYZRHW", 0x4}, {C_FVF, "XYZB1", 0x6}, {C_FVF, "XYZB2", 0x8},
    {C_FVF, "XYZB3", 0xa}, {C_FVF, "XYZB4", 0xc}, {C_FVF, "XYZB5", 0xe}, {C_FVF, "XYZW", 0x4002},
    {C_FVF, "Normal", 0x10}, {C_FVF, "PSize", 0x20}, {C_FVF, "Diffuse", 0x40}, {C_FVF, "Specular", 0x80},
    {C_FVF, "Tex0", 0x000}, {C_FVF, "Tex1", 0x100}, {C_FVF, "Tex2", 0x200}, {C_FVF, "Tex3", 0x300},
    {C_FVF, "Tex4", 0x400}, {C_FVF, "Tex5", 0x500}, {C_FVF, "Tex6", 0x600}, {C_FVF, "Tex7", 0x700},
    {C_FVF, "Tex8", 0x800}, {C_FVF, "LastBeta_UByte4", 0x1000}, {C_FVF, "LastBeta_D3DColor", 0x8000},
    {C_DMT, "Enable", 0}, {C_DMT, "Disable", 1},
    {C_CLIP, "ClipPlane0", 1}, {C_CLIP, "ClipPlane1", 2}, {C_CLIP, "ClipPlane2", 4},
    {C_CLIP, "ClipPlane3", 8}, {C_CLIP, "ClipPlane4", 16}, {C_CLIP, "ClipPlane5", 32},
};

// Looks up a short name, with no prefix handling. On a miss *value is left untouched, which lets
// FX_LookupValue try one spelling after another with the same output.
bool FindValue(int category, const char *name, DWORD *value)
{
	// The category must match as well as the name: Linear gives 3 for fog, 2 for a filter and 1
	// for a degree.
	for (const ValueDef &v : kValues)
		if (v.cat == category && strcasecmp(v.name, name) == 0) {
			*value = v.value;
			return true;
		}
	return false;
}

} // namespace

// Finds a state by name and reports how its value is to be read. It fills kind and state of *out
// and leaves its other fields, such as index and value, to the caller. When it returns false, for
// an unknown name or one not allowed in the block, neither output has been written.
bool FX_LookupState(const char *name, bool inSamplerBlock, FxState *out, FxStateInfo *info)
{
	for (const StateDef &d : kStates) {
		if (strcasecmp(d.name, name) != 0)
			continue;
		// A sampler_state block holds sampler states and its Texture only.
		if (inSamplerBlock && d.kind != FxState::SAMPLER && d.kind != FxState::TEXTURE)
			return false;
		out->kind = d.kind;
		// This is the table's base id; an index written in the effect text is not added here.
		out->state = d.id;
		info->category = d.cat;
		info->isFloat = d.isFloat;
		// Inside a sampler_state block the stage is not known yet, so no index is reported. It
		// comes later from the register the sampler is bound to, through the samplerStage argument
		// of FxEffect::Apply. In a pass, AddressU[2] names stage 2 itself.
		info->indexed = d.indexed && !inSamplerBlock;
		info->vector = d.vector;
		return true;
	}
	return false;
}

// Turns a value name into its number: first true and false, then the short name, then the name
// with one of the category's prefixes removed. It returns false with *value unchanged when none of
// these match, so the caller can treat the word as something else.
bool FX_LookupValue(int category, const char *name, DWORD *value)
{
	// Tested before the category, so the two words work for any state and even with a category of
	// -1. They give 1 and 0.
	if (!strcasecmp(name, "true") || !strcasecmp(name, "false")) {
		*value = strcasecmp(name, "true") == 0;
		return true;
	}
	// The category arrives as an int and is used as an index below, so it must lie within the rows
	// of kPrefixes, 0 to 25.
	if (category < 0 || size_t(category) >= sizeof kPrefixes / sizeof kPrefixes[0])
		return false;
	// The short form comes first: LessEqual in C_CMP gives 4 without a look at the prefixes.
	if (FindValue(category, name, value))
		return true;
	// Traced for D3DWRAPCOORD_1 in C_WRAP: D3DWRAP_ does not match at its eighth character, then
	// D3DWRAPCOORD_ does, and the remaining "1" gives 2.
	for (const char *prefix : kPrefixes[category]) {
		// An empty prefix has length 0 and is skipped, as it would just repeat the short lookup
		// above. The test of name[n] turns away a name that is nothing but the prefix.
		const size_t n = strlen(prefix);
		if (n && strncasecmp(name, prefix, n) == 0 && name[n] && FindValue(category, name + n, value))
			return true;
	}
	return false;
}

namespace {

// Builds a colour from however many numbers the state has. Missing components become 0, alpha
// included: 1, 0.5, 0.25 gives an alpha of 0. The length tests keep it from reading past the end
// of f.
D3DCOLORVALUE Colour(const float *f, size_t n)
{
	return {n > 0 ? f[0] : 0.0f, n > 1 ? f[1] : 0.0f, n > 2 ? f[2] : 0.0f, n > 3 ? f[3] : 0.0f};
}

// As Colour, with three components: a fourth number, as from a float4 parameter, is ignored.
D3DVECTOR Vector3(const float *f, size_t n)
{
	return {n > 0 ? f[0] : 0.0f, n > 1 ? f[1] : 0.0f, n > 2 ? f[2] : 0.0f};
}

// Float4 registers a shader-constant state writes.
UINT ConstantRegisters(const FxState &s, size_t floats)
{
	// A count fixed by the state's name wins; otherwise the floats are rounded up to whole
	// registers, so 4 floats take 1 and 5 take (5 + 3) / 4 = 2. Saving uses the same rule as
	// applying, so that both cover the same span of registers.
	return s.state ? s.state : UINT((floats + 3) / 4);
}

} // namespace

// Sets the states that have no simple setter of their own. The value comes in two forms: f holds n
// floats for vector and float states, v is the raw DWORD for the light type and the FVF.
// FxEffect::Apply passes both, and the kind and state decide which is read.
void FX_ApplyDeviceState(IDirect3DDevice9 *dev, const FxState &s, const float *f, size_t n, DWORD v)
{
	// Declared outside the block below because f may point to it until the function ends.
	float one = 0.0f;
	if (n == 0) { // a scalar state given as a DWORD: its float bits
		memcpy(&one, &v, 4);
		f = &one;
		// From here on n is at least 1, which is what allows the cases below to read f[0] without
		// a test.
		n = 1;
	}
	switch (s.kind) {
	case FxState::LIGHT: {
		// The device takes a light as a whole, so it is read, one member is changed and it is
		// written back. Sending a fresh structure would reset the members that other states have
		// set.
		D3DLIGHT9 l = {};
		// If the light cannot be read the state is dropped, and nothing is sent.
		if (FAILED(dev->GetLight(s.index, &l)))
			return;
		// The case numbers are the ids of the LIGHT rows in kStates, from 0 for LightType to 12
		// for LightPhi.
		switch (s.state) {
		// The type is an enumerator, so it is taken from the DWORD; its float form would be
		// meaningless.
		case 0: l.Type = D3DLIGHTTYPE(v); break;
		case 1: l.Diffuse = Colour(f, n); break;
		case 2: l.Specular = Colour(f, n); break;
		case 3: l.Ambient = Colour(f, n); break;
		case 4: l.Position = Vector3(f, n); break;
		case 5: l.Direction = Vector3(f, n); break;
		case 6: l.Range = f[0]; break;
		case 7: l.Falloff = f[0]; break;
		case 8: l.Attenuation0 = f[0]; break;
		case 9: l.Attenuation1 = f[0]; break;
		case 10: l.Attenuation2 = f[0]; break;
		case 11: l.Theta = f[0]; break;
		case 12: l.Phi = f[0]; break;
		}
		dev->SetLight(s.index, &l);
		break;
	}
	case FxState::MATERIAL: {
		D3DMATERIAL9 m = {};
		// Read first for the same reason as the light: the other members must keep their values.
		dev->GetMaterial(&m);
		// The numbering differs from the lights: here 1 is ambient and 2 specular, while for a
		// light 1 is diffuse, 2 specular and 3 ambient.
		switch (s.state) {
		case 0: m.Diffuse = Colour(f, n); break;
		case 1: m.Ambient = Colour(f, n); break;
		case 2: m.Specular = Colour(f, n); break;
		case 3: m.Emissive = Colour(f, n); break;
		case 4: m.Power = f[0]; break;
		}
		dev->SetMaterial(&m);
		break;
	}
	case FxState::CLIPPLANE: {
		// SetClipPlane reads four floats whatever the state gave, so a shorter list is filled up
		// with 0.
		const float plane[4] = {n > 0 ? f[0] : 0.0f, n > 1 ? f[1] : 0.0f, n > 2 ? f[2] : 0.0f, n > 3 ? f[3] : 0.0f};
		dev->SetClipPlane(s.index, plane);
		break;
	}
	case FxState::FVF:
		// Vertex format flags are integer bits, hence v and not f.
		dev->SetFVF(v);
		break;
	case FxState::VCONST:
	case FxState::PCONST: {
		const UINT regs = ConstantRegisters(s, n);
		// Zero-filled to whole registers, because the device call reads four floats for each of
		// them.
		std::vector<float> data(size_t(regs) * 4, 0.0f);
		// The smaller size is copied. VertexShaderConstant2 with 5 floats sends 8, the last three
		// being 0; VertexShaderConstant1 with 16 floats sends the first 4.
		memcpy(data.data(), f, std::min(n, data.size()) * sizeof(float));
		if (s.kind == FxState::VCONST)
			dev->SetVertexShaderConstantF(s.index, data.data(), regs);
		else
			dev->SetPixelShaderConstantF(s.index, data.data(), regs);
		break;
	}
	// NOOP states end here: they are accepted in the effect text but do not touch the device.
	default:
		break;
	}
}

// Reads what FX_ApplyDeviceState would overwrite for this state and returns it as raw bytes for
// FX_RestoreDeviceState. An empty result means that there is nothing to put back. The floats
// argument matters for shader constants alone, where it gives the number of registers if the
// state's name does not.
std::vector<uint8_t> FX_SaveDeviceState(IDirect3DDevice9 *dev, const FxState &s, size_t floats)
{
	std::vector<uint8_t> out;
	// Copies the bytes out, since the structures passed in are locals of the cases below.
	auto keep = [&out](const void *p, size_t n) {
		out.assign(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
	};
	switch (s.kind) {
	// The whole light is kept, whichever member the state sets. LightDiffuse[0] and
	// LightSpecular[0] therefore store the same light twice; as both copies are read before a pass
	// runs, restoring one after the other gives the same result.
	case FxState::LIGHT: {
		D3DLIGHT9 l = {};
		if (SUCCEEDED(dev->GetLight(s.index, &l)))
			keep(&l, sizeof l);
		break;
	}
	case FxState::MATERIAL: {
		D3DMATERIAL9 m = {};
		dev->GetMaterial(&m);
		keep(&m, sizeof m);
		break;
	}
	case FxState::CLIPPLANE: {
		float plane[4] = {};
		// A failed read keeps nothing, so End does not replace the plane with zeros.
		if (SUCCEEDED(dev->GetClipPlane(s.index, plane)))
			keep(plane, sizeof plane);
		break;
	}
	case FxState::FVF: {
		DWORD fvf = 0;
		dev->GetFVF(&fvf);
		keep(&fvf, sizeof fvf);
		break;
	}
	case FxState::VCONST:
	case FxState::PCONST: {
		// The span starts at s.index and has the length found by ConstantRegisters: for 16 floats
		// and no fixed count, 4 registers or 64 bytes.
		std::vector<float> data(size_t(ConstantRegisters(s, floats)) * 4, 0.0f);
		const HRESULT hr = s.kind == FxState::VCONST
		                       ? dev->GetVertexShaderConstantF(s.index, data.data(), UINT(data.size() / 4))
		                       : dev->GetPixelShaderConstantF(s.index, data.data(), UINT(data.size() / 4));
		// As with the light and the plane, a refused read leaves the result empty and the
		// registers are not written at End.
		if (SUCCEEDED(hr))
			keep(data.data(), data.size() * sizeof(float));
		break;
	}
	default:
		break;
	}
	return out;
}

// Writes the bytes from FX_SaveDeviceState back. The bytes carry no type, so kind must be the one
// they were saved with: it alone decides how they are read.
void FX_RestoreDeviceState(IDirect3DDevice9 *dev, FxState::Kind kind, UINT index, const std::vector<uint8_t> &saved)
{
	// Covers reads that failed and kinds with nothing to save, and keeps the casts below from
	// reading an empty buffer.
	if (saved.empty())
		return;
	switch (kind) {
	case FxState::LIGHT:
		// The size is checked before the bytes are taken as a light, so that the device is not
		// handed a structure that runs past the buffer.
		if (saved.size() == sizeof(D3DLIGHT9))
			dev->SetLight(index, reinterpret_cast<const D3DLIGHT9 *>(saved.data()));
		break;
	case FxState::MATERIAL:
		if (saved.size() == sizeof(D3DMATERIAL9))
			dev->SetMaterial(reinterpret_cast<const D3DMATERIAL9 *>(saved.data()));
		break;
	case FxState::CLIPPLANE:
		// Four floats, as saved from GetClipPlane.
		dev->SetClipPlane(index, reinterpret_cast<const float *>(saved.data()));
		break;
	case FxState::FVF:
		dev->SetFVF(*reinterpret_cast<const DWORD *>(saved.data()));
		break;
	case FxState::VCONST:
		// A register is four floats, 16 bytes, so the count comes from the size: 64 saved bytes
		// set 4 registers from index on.
		dev->SetVertexShaderConstantF(index, reinterpret_cast<const float *>(saved.data()), UINT(saved.size() / 16));
		break;
	case FxState::PCONST:
		dev->SetPixelShaderConstantF(index, reinterpret_cast<const float *>(saved.data()), UINT(saved.size() / 16));
		break;
	default:
		break;
	}
}
