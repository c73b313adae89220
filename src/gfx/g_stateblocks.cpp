// g_stateblocks.cpp: the state tables of the 26 blocks, their recording after a reset, the
// last-applied cache and the name lookup.
// Subsystem: resources and scene assets. Every device call's failure inside a block is ignored.
#include "gfx/g_stateblocks.h"

#include "gfx/gs_renderState.h"
#include "lua/LUA_args.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

#include <cstring>

// Keeps numbered sets of Direct3D 9 states and puts them on the device with one call.
// RestoreDeviceObjects first fills the caps, because the sampler filters and the bump stages read
// them, then runs each set through Apply and SetDirect while the device records. Later Apply calls
// replay the recorded object, or go to SetDirect when a number has none. g_stateBlockLast is
// shared by both paths and lets Apply skip a repeated number, so it has to match what the device
// really holds. GetId turns a name from outside into such a number.
G_CStateBlocks g_stateBlocks;
int g_stateBlockLast = G_STATEBLOCK_NONE;

namespace {

// Direct3D takes float states as a DWORD with the float's bit pattern. 0.5f has to arrive as
// 0x3F000000; a plain cast would pass 0.
DWORD F2DW(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

IDirect3DDevice9 *Dev(IDirect3DDevice9 *device)
{
	// An explicit device wins over the framework's one. The result can still be null, which is why
	// callers test it before use.
	return device ? device : G_Device();
}

// Stages 0 and 1 of "-transparent", shared by blocks 4, 5 and 8.
void TransparentStages(IDirect3DDevice9 *d)
{
	// Texture times vertex colour, for alpha as well as colour, so a vertex alpha of 0.5 halves
	// the texture's own alpha before blending.
	d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
	d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	// A disabled colour operation ends the stage cascade here, so whatever stages 2 and up still
	// hold from another block has no effect.
	d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
	d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Blocks 12 and 13 ("multipass_2", "multipass_3").
void Multipass(IDirect3DDevice9 *d, bool second, int bumpFormat)
{
	// Puts each stage back on its own coordinate set first; stage 2, and stage 0 for block 12,
	// then replace theirs with generated coordinates below, so this loop has to stay ahead of
	// them.
	for (DWORD s = 0; s < 4; ++s)
		d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
	d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	// V8U8 has no luminance channel and takes the plain bump operation; any other value takes the
	// luminance one, which also uses a scale and an offset.
	const bool v8u8 = bumpFormat == D3DFMT_V8U8;
	if (second) {
		// Block 12 looks up stage 0 by the camera-space position instead of the mesh's
		// coordinates. COUNT2 passes two components on through the texture transform of stage 0,
		// so the caller's matrix decides the mapping.
		d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
		d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
		if (v8u8) {
			d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
		} else {
			d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
			// The luminance becomes L * 0.5 + 0.5: 0 gives 0.5 and 1 gives 1.0, so the bump map
			// darkens the next stage's texture to half at most.
			d->SetTextureStageState(1, D3DTSS_BUMPENVLSCALE, F2DW(0.5f));
			d->SetTextureStageState(1, D3DTSS_BUMPENVLOFFSET, F2DW(0.5f));
		}
		d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
		// With Du' = M00*Du + M10*Dv and Dv' = M01*Du + M11*Dv, this matrix adds the vertical
		// offset to the horizontal one: (0.2, 0.1) becomes (0.3, 0.1).
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, F2DW(1.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT01, F2DW(0.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT10, F2DW(1.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, F2DW(1.0f));
		d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	} else {
		d->SetTextureStageState(1, D3DTSS_COLOROP, v8u8 ? D3DTOP_BUMPENVMAP : D3DTOP_BUMPENVMAPLUMINANCE);
		d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
		// Identity matrix: the offsets from the bump map are used as they are, unlike the skewed
		// matrix of block 12.
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, F2DW(1.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT01, F2DW(0.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT10, F2DW(0.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, F2DW(1.0f));
		// Read by the luminance operation alone; with V8U8 the pair is set but has no effect. Here
		// a luminance of 0.5 already gives full brightness.
		d->SetTextureStageState(1, D3DTSS_BUMPENVLSCALE, F2DW(2.0f));
		d->SetTextureStageState(1, D3DTSS_BUMPENVLOFFSET, F2DW(0.0f));
		d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	}
	// ADDSMOOTH gives a + b - a*b, so the sum does not burn out: 0.5 and 0.5 make 0.75, and 1 with
	// anything stays 1.
	d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADDSMOOTH);
	d->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
	d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	d->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
	// The lookup follows the camera-space normal, as for an environment map, so no coordinates
	// from the mesh are needed for this stage.
	d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
	// The vertex colour is multiplied in last, over the finished sum. Both arguments come from the
	// pipeline, so stage 3 samples no texture for its result.
	d->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_MODULATE);
	d->SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_CURRENT);
	d->SetTextureStageState(3, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(3, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
	d->SetTextureStageState(3, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
	d->SetTextureStageState(3, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

} // namespace

void G_CStateBlocks::SetDirect(int number, IDirect3DDevice9 *d)
{
	switch (number) {
	// The wide baseline. The other blocks set just the states they care about and inherit the rest
	// from whatever was applied before them, so a state that some block changes should have its
	// default here. The blend factors are set although blending is off, because block 22 flips the
	// enable switch alone.
	case 0: {
		static const struct
		{
			D3DRENDERSTATETYPE state;
			DWORD value;
		} rs[] = {
		    {D3DRS_TEXTUREFACTOR, 0x80808080},
		    {D3DRS_COLORVERTEX, FALSE},
		    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
		    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
		    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
		    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
		    {D3DRS_LASTPIXEL, FALSE},
		    {D3DRS_ALPHAREF, 0},
		    {D3DRS_ALPHAFUNC, D3DCMP_LESS},
		    {D3DRS_FOGSTART, 0},
		    {D3DRS_FOGEND, 0},
		    {D3DRS_FOGDENSITY, 0},
		    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
		    {D3DRS_AMBIENT, 0},
		    {D3DRS_LOCALVIEWER, TRUE},
		    {D3DRS_NORMALIZENORMALS, TRUE},
		    {D3DRS_VERTEXBLEND, 0}, // D3DVBF_DISABLE
		    {D3DRS_CLIPPLANEENABLE, 0},
		    {D3DRS_MULTISAMPLEANTIALIAS, FALSE},
		    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
		    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
		    {D3DRS_COLORWRITEENABLE, 0xFFFFFFFF},
		    {D3DRS_FILLMODE, D3DFILL_SOLID},
		    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
		    {D3DRS_CULLMODE, D3DCULL_CCW},
		    {D3DRS_ALPHABLENDENABLE, FALSE},
		    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
		    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
		    {D3DRS_FOGENABLE, FALSE},
		    {D3DRS_FOGCOLOR, 0x00FF0000},
		    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
		    {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
		    {D3DRS_RANGEFOGENABLE, FALSE},
		    {D3DRS_ZENABLE, TRUE},
		    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
		    {D3DRS_ZWRITEENABLE, TRUE},
		    {D3DRS_DITHERENABLE, TRUE},
		    {D3DRS_STENCILENABLE, FALSE},
		    {D3DRS_ALPHATESTENABLE, FALSE},
		    {D3DRS_CLIPPING, TRUE},
		    {D3DRS_LIGHTING, FALSE},
		    {D3DRS_SPECULARENABLE, FALSE},
		};
		for (const auto &r : rs)
			d->SetRenderState(r.state, r.value);
		// Without a pixel shader the fixed-function texture stages set below decide the colour.
		d->SetPixelShader(nullptr);
		d->SetFVF(D3DFVF_XYZ);
		// One index serves the wrap states, stages, samplers and lights. Eight is also the limit
		// of the WRAP0 + i arithmetic, since WRAP8 and later do not follow WRAP7 in the numbering.
		for (DWORD i = 0; i < 8; ++i) {
			d->SetRenderState(D3DRENDERSTATETYPE(D3DRS_WRAP0 + i), 0);
			d->SetTextureStageState(i, D3DTSS_COLOROP, D3DTOP_DISABLE);
			d->SetTextureStageState(i, D3DTSS_COLORARG1, D3DTA_TEXTURE);
			d->SetTextureStageState(i, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
			d->SetTextureStageState(i, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
			d->SetTextureStageState(i, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
			d->SetTextureStageState(i, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
			d->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
			// Depends on `caps`, so block 0 has to be recorded after they are filled.
			SetSamplerFilters(i, d);
			d->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
			d->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
			d->SetTextureStageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
			d->SetTexture(i, nullptr);
			d->LightEnable(i, FALSE);
		}
		break;
	}
	// A light version of the default: it covers stages 0 to 3 and blending, and leaves depth, fog,
	// lights and samplers as they are.
	case 1:
		for (DWORD s = 0; s < 4; ++s)
			d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
		for (DWORD s = 0; s < 4; ++s) {
			d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
			d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
		}
		for (DWORD s = 0; s < 4; ++s)
			d->SetTexture(s, nullptr);
		break;
	case 2:
		for (DWORD s = 0; s < 7; ++s)
			d->SetTexture(s, nullptr);
		break;
	// Switches off the individual lights but leaves D3DRS_LIGHTING alone; block 19 does the
	// reverse.
	case 3:
		for (DWORD i = 0; i < 8; ++i)
			d->LightEnable(i, FALSE);
		break;
	// Opaque drawing that still sets the alpha blend factors, so a following block 22 gives
	// ordinary transparency without setting them itself.
	case 4:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
		d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
		d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
		d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
		TransparentStages(d);
		break;
	case 5:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
		d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
		TransparentStages(d);
		break;
	// The source colour serves as its own opacity: result = s*s + d*(1 - s). A black texel leaves
	// the target unchanged, a white one replaces it, and 0.5 over 0.8 gives 0.25 + 0.4 = 0.65.
	// Alpha plays no part, so its operations are disabled.
	case 6:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
		d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
		d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
		d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
		for (DWORD s = 1; s < 3; ++s) {
			d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
			d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
		}
		break;
	case 8:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
		TransparentStages(d);
		// Purely additive: source and target are summed and alpha does not weight them. These
		// factors stay set until another block changes them, so block 22 after this one blends
		// additively too.
		d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
		d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
		break;
	case 11:
		d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
		d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
		d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
		// BLENDFACTORALPHA below mixes by the alpha of this factor: 0x80 is 128/255, about 0.5, so
		// textures 0 and 1 contribute nearly equal parts. It is set again here in case another
		// caller changed it after block 0.
		d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80808080);
		d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
		d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
		d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
		d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
		d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
		break;
	case 12:
		// The bump format is read while recording, so a later change of `caps` shows up only after
		// the next RestoreDeviceObjects.
		Multipass(d, true, caps.bumpFormat);
		break;
	case 13:
		Multipass(d, false, caps.bumpFormat);
		break;
	case 18:
		d->SetRenderState(D3DRS_LIGHTING, TRUE);
		// The white ambient outlives block 19, which turns off lighting alone; block 0 sets it
		// back to 0.
		d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
		break;
	case 19:
		d->SetRenderState(D3DRS_LIGHTING, FALSE);
		break;
	case 20:
		d->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
		d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
		break;
	case 21:
		d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
		break;
	case 22:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		break;
	case 23:
		d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
		break;
	case 24:
		d->SetRenderState(D3DRS_ZENABLE, TRUE);
		break;
	case 25:
		d->SetRenderState(D3DRS_ZENABLE, FALSE);
		break;
	default: // 7, 9, 10, 14-17 are empty; other numbers set nothing
		break;
	}
}

HRESULT G_CStateBlocks::RestoreDeviceObjects(IDirect3DDevice9 *device)
{
	IDirect3DDevice9 *d = Dev(device);
	if (!d)
		return D3DERR_INVALIDCALL;
	// Zeroed so that the fallback below reads 0 rather than garbage when the query fails;
	// filterCaps then keeps its earlier value.
	D3DCAPS9 dc = {};
	if (SUCCEEDED(d->GetDeviceCaps(&dc)))
		caps.filterCaps = dc.TextureFilterCaps;
	// The detected limit is preferred over the device's: a detected 8 on a device that reports 16
	// gives 8, and a detected 0 gives 16.
	caps.maxAnisotropy = g_gfxCaps.maxAnisotropy > 0 ? DWORD(g_gfxCaps.maxAnisotropy) : dc.MaxAnisotropy;
	caps.bumpFormat = g_gfxCaps.bumpFormat;
	HRESULT hr = D3D_OK;
	for (int n = 0; n < G_STATEBLOCK_RECORDED; ++n) {
		// Has to be cleared before Apply below. With the old pointer in place Apply would replay
		// the old block instead of issuing the single states that are to be recorded.
		if (m_blocks[n]) {
			m_blocks[n]->Release();
			m_blocks[n] = nullptr;
		}
		d->BeginStateBlock();
		// Apply skips a number equal to the last one, which would record an empty block. Going up
		// from 0 prevents that: 0 is never skipped, and every later n meets n - 1 as the last
		// number.
		Apply(n, d);
		hr = d->EndStateBlock(&m_blocks[n]);
		if (FAILED(hr)) {
			// A null entry sends later Apply calls for this number to SetDirect, so the block
			// still works, just with more calls.
			m_blocks[n] = nullptr;
			S_LOG_ERR("State block num %d not saved hr%d[0x%x] <%s LINE:%d>\n", n, int(hr), unsigned(hr),
			          S_SourceName(__FILE__), __LINE__);
		}
	}
	// Calls between BeginStateBlock and EndStateBlock are recorded, not carried out, so the device
	// has none of these states yet. The loop also left g_stateBlockLast at 16; setting block 0
	// directly and storing 0 makes device and cache agree again.
	SetDirect(0, d);
	g_stateBlockLast = 0;
	return hr;
}

int G_CStateBlocks::InvalidateDeviceObjects()
{
	// Direct3D 9 refuses a device reset while state blocks exist, so this has to run before it.
	// The pointers are cleared, so a second call does nothing and Apply falls back to SetDirect.
	for (IDirect3DStateBlock9 *&b : m_blocks)
		if (b) {
			b->Release();
			b = nullptr;
		}
	return 0;
}

int G_CStateBlocks::Apply(int number, IDirect3DDevice9 *device)
{
	// The cache knows nothing of states set elsewhere: after Apply(5) and a direct change of the
	// blend mode, a second Apply(5) does nothing. Block 0 is exempt, so applying it first gets the
	// device back to a known base.
	if (number == g_stateBlockLast && number != 0)
		return 1;
	g_stateBlockLast = number;
	// Replaying ignores `device`: a recorded block acts on the device that created it.
	if (number >= 0 && number < G_STATEBLOCK_RECORDED && m_blocks[number]) {
		m_blocks[number]->Apply();
		return 1;
	}
	if (IDirect3DDevice9 *d = Dev(device))
		SetDirect(number, d);
	return 1;
}

int G_CStateBlocks::GetId(const char *name)
{
	// Names are told apart by the words they contain, the first listed one winning; a name with
	// "particle", "multipass" or "shader" is then told only by that family's numbered words.
	enum
	{
		// The family marks are negative so that they cannot collide with block numbers, and a
		// family name without a known numbered word ends up at SB_NONE.
		SB_NONE = -1,
		SB_PARTICLE = -2,
		SB_MULTIPASS = -3,
		SB_SHADER = -4
	};
	// The order matters: "short_default" contains "default" and has to stand before it, or it
	// would give 0 instead of 1. A name with several words yields one number: "default+zbuffer"
	// gives 24. "particle_2" first gives SB_PARTICLE, then 9 from the second table.
	static const LUA_option_s words[] = {{"+zbuffer", 24},
	                                     {"-zbuffer", 25},
	                                     {"short_default", 1},
	                                     {"default", 0},
	                                     {"null_texture", 2},
	                                     {"-transparent", 4},
	                                     {"+transparent", 5},
	                                     {"shadows", 6},
	                                     {"bright", 7},
	                                     {"particle", SB_PARTICLE},
	                                     {"multipass", SB_MULTIPASS},
	                                     {"shader", SB_SHADER},
	                                     {"+lights", 18},
	                                     {"-lights", 19},
	                                     {"+specular", 20},
	                                     {"-specular", 21},
	                                     {"+alphablend", 22},
	                                     {"-alphablend", 23},
	                                     {"all_lights_off", 3},
	                                     {nullptr, 0}};
	static const LUA_option_s particle[] = {
	    {"particle_1", 8}, {"particle_2", 9}, {"particle_3", 10}, {nullptr, 0}};
	static const LUA_option_s multipass[] = {
	    {"multipass_1", 11}, {"multipass_2", 12}, {"multipass_3", 13}, {nullptr, 0}};
	static const LUA_option_s shader[] = {{"shader_1", 14}, {"shader_2", 15}, {"shader_3", 16}, {nullptr, 0}};
	int id = LUA_FindOptionIn(name, words, SB_NONE);
	if (id == SB_PARTICLE)
		id = LUA_FindOptionIn(name, particle, SB_NONE);
	else if (id == SB_MULTIPASS)
		id = LUA_FindOptionIn(name, multipass, SB_NONE);
	else if (id == SB_SHADER)
		id = LUA_FindOptionIn(name, shader, SB_NONE);
	if (id >= 0)
		return id;
	// Apply accepts the -1 returned below but sets no states for it.
	S_ConsolePrintfE("State block '%s' not defined \n", name ? name : "");
	return -1;
}

void G_CStateBlocks::SetSamplerFilters(DWORD stage, IDirect3DDevice9 *device)
{
	IDirect3DDevice9 *d = Dev(device);
	if (!d)
		return;
	const DWORD fc = caps.filterCaps;
	DWORD min = D3DTEXF_NONE, mag = D3DTEXF_NONE, mip = D3DTEXF_NONE;
	// Best filter first, falling back step by step to what the device reports. The anisotropy
	// limit matters to anisotropic filtering alone, so it is written just in those branches.
	if (fc & D3DPTFILTERCAPS_MINFANISOTROPIC) {
		min = D3DTEXF_ANISOTROPIC;
		d->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, caps.maxAnisotropy);
	} else if (fc & D3DPTFILTERCAPS_MINFLINEAR) {
		min = D3DTEXF_LINEAR;
	} else if (fc & D3DPTFILTERCAPS_MINFPOINT) {
		min = D3DTEXF_POINT;
	}
	d->SetSamplerState(stage, D3DSAMP_MINFILTER, min);
	if (fc & D3DPTFILTERCAPS_MAGFANISOTROPIC) {
		mag = D3DTEXF_ANISOTROPIC;
		d->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, caps.maxAnisotropy);
	} else if (fc & D3DPTFILTERCAPS_MAGFLINEAR) {
		mag = D3DTEXF_LINEAR;
	} else if (fc & D3DPTFILTERCAPS_MAGFPOINT) {
		mag = D3DTEXF_POINT;
	}
	d->SetSamplerState(stage, D3DSAMP_MAGFILTER, mag);
	// Direct3D 9 has no anisotropic filter between mip levels, so linear is the best choice here;
	// NONE leaves sampling on one level.
	if (fc & D3DPTFILTERCAPS_MIPFLINEAR)
		mip = D3DTEXF_LINEAR;
	else if (fc & D3DPTFILTERCAPS_MIPFPOINT)
		mip = D3DTEXF_POINT;
	d->SetSamplerState(stage, D3DSAMP_MIPFILTER, mip);
}
