// d3d9_state.cpp: the device's state mirror: render, texture-stage and sampler states,
// transforms, material, lights, scissor, textures; state blocks; the calls that are accepted
// without a drawing effect here.
// Platform layer (d3d9). While a state block records, Set calls go to the block only, as on the
// platform. Values are stored raw (float states as their bit patterns) and read by d3d9_draw.
#include "platform/d3d9/d3d9_local.h"

namespace d3d9gl {

// Keeps the device's current Direct3D state in one mirror structure and lets callers set, read,
// record and replay it. Set calls check their arguments, then write either to the mirror or, while
// a block records, to that block together with a mark in its mask. State blocks move values
// between their own mirror and the device's through one masked copy, which serves creation,
// capture and apply alike. Bound objects are rebound through BindPtr instead of plain assignment.
// Changes to the live mirror are announced through Changing() or an epoch counter, and Apply uses
// the epochs to skip work when the device still holds the block's values.
static DWORD F2DW(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

static void Identity(D3DMATRIX &m)
{
	memset(&m, 0, sizeof m);
	m._11 = m._22 = m._33 = m._44 = 1.f;
}

void Device::SetDefaultState()
{
	// Announced before the mirror is touched, as in the setters below. The world and source epochs
	// move too, because the matrices and the vertex sources are also reset.
	Changing();
	++m_worldEpoch;
	++m_sourceEpoch;
	// The bound objects must be let go through BindPtr before the memset below; zeroing the
	// pointers first would lose the references they hold.
	for (auto &t : m_s.textures)
		BindPtr(t, (Texture *)nullptr);
	for (auto &v : m_s.streams)
		BindPtr(v, (VertexBuffer *)nullptr);
	BindPtr(m_s.indices, (IndexBuffer *)nullptr);
	BindPtr(m_s.decl, (VertexDecl *)nullptr);
	BindPtr(m_s.vs, (Shader *)nullptr);
	BindPtr(m_s.ps, (Shader *)nullptr);
	// Zero is the starting value of every state not listed below, such as alpha blending off, fog
	// off and all lights disabled.
	memset(&m_s, 0, sizeof m_s);
	// The memset also cleared both shader constant files, so their whole ranges are reported as
	// changed.
	ConstantsChanged(true, 0, D3D9_MAX_VS_CONST);
	ConstantsChanged(false, 0, D3D9_MAX_PS_CONST);
	DWORD *rs = m_s.rs;
	// Depth testing starts on only when the device was created with an automatic depth buffer.
	rs[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
	rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
	rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
	rs[D3DRS_ZWRITEENABLE] = TRUE;
	rs[D3DRS_LASTPIXEL] = TRUE;
	rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
	rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
	rs[D3DRS_CULLMODE] = D3DCULL_CCW;
	rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
	rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
	// Float states share the DWORD array as bit patterns, so 1.f is stored as 0x3F800000 and not
	// as the integer 1.
	rs[D3DRS_FOGEND] = F2DW(1.f);
	rs[D3DRS_FOGDENSITY] = F2DW(1.f);
	rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
	rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
	rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
	rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
	rs[D3DRS_CLIPPING] = TRUE;
	rs[D3DRS_LIGHTING] = TRUE;
	rs[D3DRS_COLORVERTEX] = TRUE;
	rs[D3DRS_LOCALVIEWER] = TRUE;
	rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
	rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
	rs[D3DRS_POINTSIZE] = F2DW(1.f);
	rs[D3DRS_POINTSIZE_MIN] = F2DW(1.f);
	rs[D3DRS_POINTSCALE_A] = F2DW(1.f);
	rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
	rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
	rs[D3DRS_DEBUGMONITORTOKEN] = 0xbaadcafe;
	rs[D3DRS_POINTSIZE_MAX] = F2DW(64.f);
	// 0xF sets the four channel bits: red 1, green 2, blue 4, alpha 8.
	rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
	    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
	rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
	rs[D3DRS_POSITIONDEGREE] = 3;
	rs[D3DRS_NORMALDEGREE] = 1;
	rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = F2DW(1.f);
	rs[D3DRS_ADAPTIVETESS_Z] = F2DW(1.f);
	rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
	rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
	rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
	rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
	rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
	for (int i = 0; i < D3D9_MAX_STAGES; ++i) {
		DWORD *t = m_s.tss[i];
		// Only stage 0 is active by default. A disabled colour operation ends the chain, so stages
		// 1 and up do nothing until they are set.
		t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
		t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
		t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
		t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
		t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
		t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
		// Each stage starts with the texture coordinate set of its own number.
		t[D3DTSS_TEXCOORDINDEX] = (DWORD)i;
		t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
	}
	for (int i = 0; i < D3D9_MAX_SAMPLERS; ++i) {
		DWORD *s = m_s.samp[i];
		s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
		s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
		s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
		s[D3DSAMP_MAXANISOTROPY] = 1;
	}
	// The memset left all matrices zero, which would collapse every vertex to one point, so each
	// one needs the identity.
	Identity(m_s.world);
	Identity(m_s.view);
	Identity(m_s.proj);
	for (auto &m : m_s.tex)
		Identity(m);
	// Every slot gets a valid white directional light, because a zero Type is not a legal light.
	// The enable flags stay off.
	for (auto &l : m_s.lights) {
		l.Type = D3DLIGHT_DIRECTIONAL;
		l.Diffuse = {1.f, 1.f, 1.f, 0.f};
		l.Direction = {0.f, 0.f, 1.f};
	}
	// Viewport and scissor cover the whole current target, so the target must be in place before
	// this runs.
	UINT w, h;
	TargetSize(w, h);
	m_s.viewport = {0, 0, w, h, 0.f, 1.f};
	m_s.scissor = {0, 0, (LONG)w, (LONG)h};
	m_glDirty = ~0u;
}

// ---- render, stage and sampler states ----------------------------------------------------------
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
	// This is a range check only: a number below the limit that names no state is accepted and
	// stored. The cast to DWORD makes a negative value large, so it fails as well.
	if ((DWORD)State >= D3DRS_MAX)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetRenderState: unknown state %u\n", (unsigned)State);
	// Returning here leaves the live device as it was; the value takes effect only when the
	// finished block is applied.
	if (m_recording) {
		m_recording->m_mask.rs[State] = true;
		m_recording->m_s.rs[State] = Value;
		return D3D_OK;
	}
	// Setting a value that is already there does nothing, so repeated calls do not disturb a run
	// of draws.
	if (m_s.rs[State] != Value) {
		Changing();
		m_s.rs[State] = Value;
		m_glDirty = ~0u;
	}
	return D3D_OK;
}

// Answers from the device mirror even while a block records, so a value just recorded is not
// visible here.
HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue)
{
	if ((DWORD)State >= D3DRS_MAX || !pValue)
		return D3DERR_INVALIDCALL;
	*pValue = m_s.rs[State];
	return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
	// Both numbers index the two-dimensional array directly, so both must be checked before either
	// branch below.
	if (Stage >= D3D9_MAX_STAGES || (DWORD)Type >= D3DTSS_MAX)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetTextureStageState: stage %u state %u\n", Stage, (unsigned)Type);
	if (m_recording) {
		m_recording->m_mask.tss[Stage][Type] = true;
		m_recording->m_s.tss[Stage][Type] = Value;
		return D3D_OK;
	}
	// Compared before the store, because afterwards the old value is gone.
	if (m_s.tss[Stage][Type] != Value)
		Changing();
	m_s.tss[Stage][Type] = Value;
	return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD *pValue)
{
	if (Stage >= D3D9_MAX_STAGES || (DWORD)Type >= D3DTSS_MAX || !pValue)
		return D3DERR_INVALIDCALL;
	*pValue = m_s.tss[Stage][Type];
	return D3D_OK;
}

// Follows the same path as SetTextureStageState, but the first index is a sampler, with the same
// limit as the stage of SetTexture.
HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
	if (Sampler >= D3D9_MAX_SAMPLERS || (DWORD)Type >= D3DSAMP_MAX)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetSamplerState: sampler %u state %u\n", Sampler, (unsigned)Type);
	if (m_recording) {
		m_recording->m_mask.samp[Sampler][Type] = true;
		m_recording->m_s.samp[Sampler][Type] = Value;
		return D3D_OK;
	}
	if (m_s.samp[Sampler][Type] != Value)
		Changing();
	m_s.samp[Sampler][Type] = Value;
	return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD *pValue)
{
	if (Sampler >= D3D9_MAX_SAMPLERS || (DWORD)Type >= D3DSAMP_MAX || !pValue)
		return D3DERR_INVALIDCALL;
	*pValue = m_s.samp[Sampler][Type];
	return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture)
{
	if (Stage >= D3D9_MAX_SAMPLERS)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetTexture: stage %u\n", Stage);
	Texture *t = AsTexture(pTexture);
	// A null texture is a valid request to unbind the stage. Only a non-null pointer that
	// AsTexture does not recognise is refused.
	if (pTexture && !t)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetTexture: not a texture of this device\n");
	// One reference picks the target, so the binding below is the same code for the block and for
	// the device.
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	if (m_recording)
		m_recording->m_mask.textures[Stage] = true;
	else if (s.textures[Stage] != t)
		Changing();
	BindPtr(s.textures[Stage], t);
	return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9 **pp)
{
	if (Stage >= D3D9_MAX_SAMPLERS || !pp)
		return D3DERR_INVALIDCALL;
	// A cube texture is handed out through its separate cube interface object, any other through
	// the texture itself. The caller's reference is counted on the Texture in both cases.
	Texture *t = m_s.textures[Stage];
	*pp = t ? (t->m_cube ? (IDirect3DBaseTexture9 *)t->m_cubeIface.get() : (IDirect3DBaseTexture9 *)t)
	        : nullptr;
	if (t)
		t->AddRef();
	return D3D_OK;
}

// ---- transforms, material, lights ------------------------------------------------------------
static D3DMATRIX *TransformSlot(StateMirror &s, D3DTRANSFORMSTATETYPE t)
{
	if (t == D3DTS_VIEW)
		return &s.view;
	if (t == D3DTS_PROJECTION)
		return &s.proj;
	// The eight texture matrices have consecutive numbers, so the difference is the array index:
	// D3DTS_TEXTURE0 + 3 gives tex[3].
	if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
		return &s.tex[t - D3DTS_TEXTURE0];
	if (t == D3DTS_WORLD)
		return &s.world;
	// Null covers world matrices 1 to 255 as well as unknown numbers. SetTransform tells the two
	// apart; the other callers refuse both.
	return nullptr;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix)
{
	// The slot is looked up in the recording block or in the device, so the code below can write
	// through one pointer.
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	D3DMATRIX *slot = TransformSlot(s, State);
	if (!pMatrix)
		return D3DERR_INVALIDCALL;
	if (!slot) {
		// World matrices 1-255 only matter to vertex blending, which is not built.
		if ((DWORD)State > 256 && (DWORD)State < 512)
			return D3D_OK;
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetTransform: unknown transform %u\n", (unsigned)State);
	}
	// A run holds its vertices moved by their own world matrices already.
	if (!m_recording && memcmp(slot, pMatrix, sizeof *slot) != 0) {
		// A new world matrix only moves its own epoch and does not go through Changing(). View,
		// projection and texture matrices do, as they affect vertices already gathered.
		if (State == D3DTS_WORLD)
			++m_worldEpoch;
		else
			Changing();
	}
	*slot = *pMatrix;
	if (m_recording) {
		StateMask &m = m_recording->m_mask;
		// The last branch can only be a texture matrix, because TransformSlot returned a slot and
		// the other three kinds are handled first. A new kind of slot needs its own branch here,
		// or the index would be wrong.
		if (State == D3DTS_VIEW)
			m.view = true;
		else if (State == D3DTS_PROJECTION)
			m.proj = true;
		else if (State == D3DTS_WORLD)
			m.world = true;
		else
			m.tex[State - D3DTS_TEXTURE0] = true;
	}
	return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix)
{
	D3DMATRIX *slot = TransformSlot(m_s, State);
	if (!pMatrix || !slot)
		return D3DERR_INVALIDCALL;
	*pMatrix = *slot;
	return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix)
{
	// The product is built from the device's matrix and stored through SetTransform, which takes
	// care of change tracking and recording.
	D3DMATRIX *slot = TransformSlot(m_s, State);
	if (!pMatrix || !slot)
		return D3DERR_INVALIDCALL;
	// Row vectors: the new matrix applies first, so it is the left factor.
	D3DMATRIX r;
	// The result goes to a separate matrix because every cell needs the old values. With a move of
	// 5 along x as pMatrix and a scale of 2 in the slot, r._41 is 5 * 2 = 10: the vertex is moved
	// first, then scaled.
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			r.m[i][j] = pMatrix->m[i][0] * slot->m[0][j] + pMatrix->m[i][1] * slot->m[1][j] +
			            pMatrix->m[i][2] * slot->m[2][j] + pMatrix->m[i][3] * slot->m[3][j];
	return SetTransform(State, &r);
}

HRESULT Device::SetMaterial(const D3DMATERIAL9 *pMaterial)
{
	if (!pMaterial)
		return D3DERR_INVALIDCALL;
	// The comparison is by bytes, so 0.f and -0.f count as different. That costs an unneeded
	// change notice but never misses a real one.
	if (!m_recording && memcmp(&m_s.material, pMaterial, sizeof *pMaterial) != 0)
		Changing();
	(m_recording ? m_recording->m_s : m_s).material = *pMaterial;
	if (m_recording)
		m_recording->m_mask.material = true;
	return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9 *pMaterial)
{
	if (!pMaterial)
		return D3DERR_INVALIDCALL;
	*pMaterial = m_s.material;
	return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9 *pLight)
{
	// The type test accepts point, spot and directional, the three consecutive values of the enum.
	// It also refuses a zero-filled light, whose type is 0.
	if (!pLight || Index >= D3D9_MAX_LIGHTS || pLight->Type < D3DLIGHT_POINT ||
	    pLight->Type > D3DLIGHT_DIRECTIONAL)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetLight: index %u (at most %u lights) or bad light\n", Index,
		          D3D9_MAX_LIGHTS);
	// Range has no meaning for a directional light, so a negative one is refused only for point
	// and spot lights.
	if (pLight->Type != D3DLIGHT_DIRECTIONAL && pLight->Range < 0.f)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetLight: negative range\n");
	if (!m_recording && memcmp(&m_s.lights[Index], pLight, sizeof *pLight) != 0)
		Changing();
	(m_recording ? m_recording->m_s : m_s).lights[Index] = *pLight;
	if (m_recording)
		m_recording->m_mask.light[Index] = true;
	return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT9 *pLight)
{
	if (!pLight || Index >= D3D9_MAX_LIGHTS)
		return D3DERR_INVALIDCALL;
	*pLight = m_s.lights[Index];
	return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable)
{
	if (Index >= D3D9_MAX_LIGHTS)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LightEnable: index %u (at most %u lights)\n", Index, D3D9_MAX_LIGHTS);
	// Enable is reduced to TRUE or FALSE before comparing, so passing 5 for a light that is
	// already on is not a change.
	if (!m_recording && m_s.lightOn[Index] != (Enable ? TRUE : FALSE))
		Changing();
	(m_recording ? m_recording->m_s : m_s).lightOn[Index] = Enable ? TRUE : FALSE;
	if (m_recording)
		m_recording->m_mask.lightOn[Index] = true;
	return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL *pEnable)
{
	if (Index >= D3D9_MAX_LIGHTS || !pEnable)
		return D3DERR_INVALIDCALL;
	*pEnable = m_s.lightOn[Index] ? 128 : 0; // the platform answers 128 for "on"
	return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD Index, const float *pPlane)
{
	// There are six planes of four floats each, which is the 16 bytes compared and copied below.
	if (Index >= 6 || !pPlane)
		return D3DERR_INVALIDCALL;
	if (!m_recording && memcmp(m_s.clip[Index], pPlane, 16) != 0)
		Changing();
	memcpy((m_recording ? m_recording->m_s : m_s).clip[Index], pPlane, 16);
	if (m_recording)
		m_recording->m_mask.clip[Index] = true;
	return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD Index, float *pPlane)
{
	if (Index >= 6 || !pPlane)
		return D3DERR_INVALIDCALL;
	memcpy(pPlane, m_s.clip[Index], 16);
	return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT *pRect)
{
	if (!pRect)
		return D3DERR_INVALIDCALL;
	// The rectangle is stored as given, without being cut to the size of the target.
	if (!m_recording && memcmp(&m_s.scissor, pRect, sizeof *pRect) != 0)
		Changing();
	(m_recording ? m_recording->m_s : m_s).scissor = *pRect;
	if (m_recording)
		m_recording->m_mask.scissor = true;
	m_glDirty = ~0u;
	return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT *pRect)
{
	if (!pRect)
		return D3DERR_INVALIDCALL;
	*pRect = m_s.scissor;
	return D3D_OK;
}

// ---- state blocks --------------------------------------------------------------------------
void StateMask::All()
{
	// The assign calls set the length as well as the values; CopyMasked indexes these containers
	// up to the same limits. The plain arrays are filled with byte 1, which reads as true.
	rs.assign(D3DRS_MAX, true);
	memset(tss, 1, sizeof tss);
	memset(samp, 1, sizeof samp);
	world = view = proj = true;
	memset(tex, 1, sizeof tex);
	material = true;
	memset(light, 1, sizeof light);
	memset(lightOn, 1, sizeof lightOn);
	viewport = scissor = true;
	memset(clip, 1, sizeof clip);
	vsConst.assign(D3D9_MAX_VS_CONST, true);
	psConst.assign(D3D9_MAX_PS_CONST, true);
	fvf = indices = decl = vs = ps = true;
	memset(textures, 1, sizeof textures);
	memset(streams, 1, sizeof streams);
}

StateBlock::StateBlock(Device *dev) : m_dev(dev)
{
	// The pointers must be null before anything is bound, since BindPtr would otherwise take
	// leftover memory for a held object.
	memset(&m_s, 0, sizeof m_s);
	HoldDevice(dev);
}

StateBlock::~StateBlock()
{
	ReleaseHeld();
}

// Lets go of every object pointer the mirror can hold. A new kind of bound object must be added
// here and also in SetDefaultState, CopyMasked and EndStateBlock, or its references will not
// balance.
void StateBlock::ReleaseHeld()
{
	for (auto &t : m_s.textures)
		BindPtr(t, (Texture *)nullptr);
	for (auto &v : m_s.streams)
		BindPtr(v, (VertexBuffer *)nullptr);
	BindPtr(m_s.indices, (IndexBuffer *)nullptr);
	BindPtr(m_s.decl, (VertexDecl *)nullptr);
	BindPtr(m_s.vs, (Shader *)nullptr);
	BindPtr(m_s.ps, (Shader *)nullptr);
}

HRESULT StateBlock::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	// The caller receives its own reference and must release it, as usual in COM.
	m_dev->AddRef();
	*pp = m_dev;
	return D3D_OK;
}

// Copies the masked parts of `from` into `to`, holding the objects through BindPtr.
static void CopyMasked(const StateMask &m, const StateMirror &from, StateMirror &to)
{
	// Entries without a mark keep their old value in `to`. This is what lets a block that holds a
	// few states be applied without touching the rest of the device.
	for (int i = 0; i < D3DRS_MAX; ++i)
		if (m.rs[i])
			to.rs[i] = from.rs[i];
	for (int s = 0; s < D3D9_MAX_STAGES; ++s)
		for (int i = 0; i < D3DTSS_MAX; ++i)
			if (m.tss[s][i])
				to.tss[s][i] = from.tss[s][i];
	for (int s = 0; s < D3D9_MAX_SAMPLERS; ++s)
		for (int i = 0; i < D3DSAMP_MAX; ++i)
			if (m.samp[s][i])
				to.samp[s][i] = from.samp[s][i];
	if (m.world)
		to.world = from.world;
	if (m.view)
		to.view = from.view;
	if (m.proj)
		to.proj = from.proj;
	for (int i = 0; i < 8; ++i)
		if (m.tex[i])
			to.tex[i] = from.tex[i];
	if (m.material)
		to.material = from.material;
	// A light's description and its on/off flag have separate marks, so a block can switch a light
	// without replacing its values.
	for (int i = 0; i < D3D9_MAX_LIGHTS; ++i) {
		if (m.light[i])
			to.lights[i] = from.lights[i];
		if (m.lightOn[i])
			to.lightOn[i] = from.lightOn[i];
	}
	if (m.viewport)
		to.viewport = from.viewport;
	if (m.scissor)
		to.scissor = from.scissor;
	for (int i = 0; i < 6; ++i)
		if (m.clip[i])
			memcpy(to.clip[i], from.clip[i], 16);
	// One mark stands for one float4 register of 16 bytes.
	for (int i = 0; i < D3D9_MAX_VS_CONST; ++i)
		if (m.vsConst[i])
			memcpy(to.vsConst[i], from.vsConst[i], 16);
	for (int i = 0; i < D3D9_MAX_PS_CONST; ++i)
		if (m.psConst[i])
			memcpy(to.psConst[i], from.psConst[i], 16);
	if (m.fvf)
		to.fvf = from.fvf;
	// Objects go through BindPtr because both mirrors hold references: the new object must be kept
	// and the previous one let go.
	for (int i = 0; i < D3D9_MAX_SAMPLERS; ++i)
		if (m.textures[i])
			BindPtr(to.textures[i], from.textures[i]);
	// Buffer, offset and stride share one mark, so a stream is always copied as a whole.
	for (int i = 0; i < D3D9_MAX_STREAMS; ++i)
		if (m.streams[i]) {
			BindPtr(to.streams[i], from.streams[i]);
			to.streamOffset[i] = from.streamOffset[i];
			to.streamStride[i] = from.streamStride[i];
		}
	if (m.indices)
		BindPtr(to.indices, from.indices);
	if (m.decl)
		BindPtr(to.decl, from.decl);
	if (m.vs)
		BindPtr(to.vs, from.vs);
	if (m.ps)
		BindPtr(to.ps, from.ps);
}

HRESULT StateBlock::Capture()
{
	// During recording, Set calls bypass the device mirror, so capture and apply are both refused
	// until EndStateBlock.
	if (m_dev->m_recording)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Capture: a state block is being recorded\n");
	// Refreshes only the values the block already covers; the mask itself does not change.
	CopyMasked(m_mask, m_dev->m_s, m_s);
	// Forgets the last Apply. The block may now hold other values than it gave the device then, so
	// the shortcut in Apply must not rely on the old epoch.
	m_appliedAt[0] = 0;
	return D3D_OK;
}

HRESULT StateBlock::Apply()
{
	if (m_dev->m_recording)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Apply: a state block is being recorded\n");
	Device *d = m_dev;
	// Whether the block touches vertex streams or indices decides if the source epoch matters,
	// both in the shortcut and after the copy.
	bool source = m_mask.indices;
	for (bool s : m_mask.streams)
		source = source || s;
	// Applied last with nothing changed since (a material applied to every sprite): the device
	// holds the block's values, and a run of draws goes on.
	if (m_appliedAt[0] == d->m_stateEpoch && (!m_mask.world || m_appliedAt[1] == d->m_worldEpoch) &&
	    (!source || m_appliedAt[2] == d->m_sourceEpoch))
		return D3D_OK;
	// Past the shortcut, values are not compared one by one: the whole apply counts as a change
	// even if some or all of them are equal.
	d->Changing();
	CopyMasked(m_mask, m_s, d->m_s);
	// Marked registers can have gaps between them, so each one is reported as its own range of
	// length 1.
	for (UINT i = 0; i < D3D9_MAX_VS_CONST; ++i)
		if (m_mask.vsConst[i])
			d->ConstantsChanged(true, i, 1);
	for (UINT i = 0; i < D3D9_MAX_PS_CONST; ++i)
		if (m_mask.psConst[i])
			d->ConstantsChanged(false, i, 1);
	// World and source epochs move only when the block carries such state, so applying a material
	// does not make other blocks believe the matrix or the buffers changed.
	if (m_mask.world)
		++d->m_worldEpoch;
	if (source)
		++d->m_sourceEpoch;
	d->m_glDirty = ~0u;
	// Stored after the increments above, so that the next Apply finds equal numbers. If a block
	// with a world matrix moves that epoch from 7 to 8, it keeps 8; a later SetTransform makes it
	// 9 and the next Apply copies again.
	m_appliedAt[0] = d->m_stateEpoch;
	m_appliedAt[1] = d->m_worldEpoch;
	m_appliedAt[2] = d->m_sourceEpoch;
	return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9 **ppSB)
{
	if (!ppSB || Type < D3DSBT_ALL || Type > D3DSBT_VERTEXSTATE)
		return D3DERR_INVALIDCALL;
	*ppSB = nullptr;
	// Checked before the block is allocated. It also rules out the one way Capture can fail, so
	// its result needs no test below.
	if (m_recording)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateStateBlock: a state block is being recorded\n");
	StateBlock *sb = new StateBlock(this);
	StateMask &m = sb->m_mask;
	if (Type == D3DSBT_ALL) {
		m.All();
	} else {
		// The pixel and vertex groups of the platform's state lists.
		static const int pixelRs[] = {D3DRS_ZENABLE,
		                              D3DRS_FILLMODE,
		                              D3DRS_SHADEMODE,
		                              D3DRS_ZWRITEENABLE,
		                              D3DRS_ALPHATESTENABLE,
		                              D3DRS_LASTPIXEL,
		                              D3DRS_SRCBLEND,
		                              D3DRS_DESTBLEND,
		                              D3DRS_ZFUNC,
		                              D3DRS_ALPHAREF,
		                              D3DRS_ALPHAFUNC,
		                              D3DRS_DITHERENABLE,
		                              D3DRS_ALPHABLENDENABLE,
		                              D3DRS_FOGSTART,
		                              D3DRS_FOGEND,
		                              D3DRS_FOGDENSITY,
		                              D3DRS_STENCILENABLE,
		                              D3DRS_STENCILFAIL,
		                              D3DRS_STENCILZFAIL,
		                              D3DRS_STENCILPASS,
		                              D3DRS_STENCILFUNC,
		                              D3DRS_STENCILREF,
		                              D3DRS_STENCILMASK,
		                              D3DRS_STENCILWRITEMASK,
		                              D3DRS_TEXTUREFACTOR,
		                              D3DRS_WRAP0,
		                              D3DRS_WRAP1,
		                              D3DRS_WRAP2,
		                              D3DRS_WRAP3,
		                              D3DRS_WRAP4,
		                              D3DRS_WRAP5,
		                              D3DRS_WRAP6,
		                              D3DRS_WRAP7,
		                              D3DRS_COLORWRITEENABLE,
		                              D3DRS_BLENDOP,
		                              D3DRS_SCISSORTESTENABLE,
		                              D3DRS_SLOPESCALEDEPTHBIAS,
		                              D3DRS_ANTIALIASEDLINEENABLE,
		                              D3DRS_TWOSIDEDSTENCILMODE,
		                              D3DRS_CCW_STENCILFAIL,
		                              D3DRS_CCW_STENCILZFAIL,
		                              D3DRS_CCW_STENCILPASS,
		                              D3DRS_CCW_STENCILFUNC,
		                              D3DRS_COLORWRITEENABLE1,
		                              D3DRS_COLORWRITEENABLE2,
		                              D3DRS_COLORWRITEENABLE3,
		                              D3DRS_BLENDFACTOR,
		                              D3DRS_SRGBWRITEENABLE,
		                              D3DRS_DEPTHBIAS,
		                              D3DRS_SEPARATEALPHABLENDENABLE,
		                              D3DRS_SRCBLENDALPHA,
		                              D3DRS_DESTBLENDALPHA,
		                              D3DRS_BLENDOPALPHA};
		// Fog start, end and density appear in both lists, because fog can be computed per vertex
		// or per pixel. Each block type therefore restores them.
		static const int vertexRs[] = {D3DRS_CULLMODE,
		                               D3DRS_FOGENABLE,
		                               D3DRS_FOGCOLOR,
		                               D3DRS_FOGTABLEMODE,
		                               D3DRS_FOGSTART,
		                               D3DRS_FOGEND,
		                               D3DRS_FOGDENSITY,
		                               D3DRS_RANGEFOGENABLE,
		                               D3DRS_AMBIENT,
		                               D3DRS_COLORVERTEX,
		                               D3DRS_FOGVERTEXMODE,
		                               D3DRS_CLIPPING,
		                               D3DRS_LIGHTING,
		                               D3DRS_NORMALIZENORMALS,
		                               D3DRS_LOCALVIEWER,
		                               D3DRS_EMISSIVEMATERIALSOURCE,
		                               D3DRS_AMBIENTMATERIALSOURCE,
		                               D3DRS_DIFFUSEMATERIALSOURCE,
		                               D3DRS_SPECULARMATERIALSOURCE,
		                               D3DRS_VERTEXBLEND,
		                               D3DRS_CLIPPLANEENABLE,
		                               D3DRS_POINTSIZE,
		                               D3DRS_POINTSIZE_MIN,
		                               D3DRS_POINTSPRITEENABLE,
		                               D3DRS_POINTSCALEENABLE,
		                               D3DRS_POINTSCALE_A,
		                               D3DRS_POINTSCALE_B,
		                               D3DRS_POINTSCALE_C,
		                               D3DRS_MULTISAMPLEANTIALIAS,
		                               D3DRS_MULTISAMPLEMASK,
		                               D3DRS_PATCHEDGESTYLE,
		                               D3DRS_POINTSIZE_MAX,
		                               D3DRS_INDEXEDVERTEXBLENDENABLE,
		                               D3DRS_TWEENFACTOR,
		                               D3DRS_POSITIONDEGREE,
		                               D3DRS_NORMALDEGREE,
		                               D3DRS_SPECULARENABLE};
		// Neither group marks textures, streams, indices, transforms, material, viewport, scissor
		// or clip planes; of the three types only D3DSBT_ALL includes them.
		bool pixel = Type == D3DSBT_PIXELSTATE;
		if (pixel) {
			for (int r : pixelRs)
				m.rs[r] = true;
			memset(m.tss, 1, sizeof m.tss);
			// Marks every sampler state except the displacement map offset, which serves the
			// vertex side.
			for (auto &s : m.samp)
				for (int i = 0; i < D3DSAMP_MAX; ++i)
					s[i] = i != D3DSAMP_DMAPOFFSET;
			m.psConst.assign(D3D9_MAX_PS_CONST, true);
			m.ps = true;
		} else {
			for (int r : vertexRs)
				m.rs[r] = true;
			// These two stage states control how texture coordinates are chosen and transformed,
			// which is vertex work; the other stage states belong to the pixel group.
			for (auto &t : m.tss)
				t[D3DTSS_TEXCOORDINDEX] = t[D3DTSS_TEXTURETRANSFORMFLAGS] = true;
			memset(m.light, 1, sizeof m.light);
			memset(m.lightOn, 1, sizeof m.lightOn);
			m.vsConst.assign(D3D9_MAX_VS_CONST, true);
			m.vs = m.fvf = m.decl = true;
		}
	}
	// A created block starts out holding the device's present values, so it can be applied without
	// a separate Capture.
	sb->Capture();
	*ppSB = sb;
	return D3D_OK;
}

HRESULT Device::BeginStateBlock()
{
	if (m_recording)
		D3D9_FAIL(D3DERR_INVALIDCALL, "BeginStateBlock: already recording\n");
	// From this assignment on, the setters divert to the new block and leave the device alone.
	m_recording = new StateBlock(this);
	// The block starts as a copy of the device, so reading a value never finds garbage.
	StateMask all;
	all.All();
	// The full mask is a local one, so the copy leaves no marks in the block's own mask; later Set
	// calls add those. The copy also takes references to all objects bound at this moment.
	CopyMasked(all, m_s, m_recording->m_s);
	return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9 **ppSB)
{
	// A null pointer is refused before anything changes, so recording continues and the call can
	// be repeated.
	if (!ppSB)
		return D3DERR_INVALIDCALL;
	*ppSB = nullptr;
	if (!m_recording)
		D3D9_FAIL(D3DERR_INVALIDCALL, "EndStateBlock: not recording\n");
	// Drop the objects the block holds but does not record.
	StateBlock *sb = m_recording;
	// Recording ends here, and Set calls reach the device again. From now on the block belongs to
	// the caller.
	m_recording = nullptr;
	StateMask &m = sb->m_mask;
	// BeginStateBlock copied every binding. Without this clean-up, a block that recorded a single
	// render state would keep all textures, buffers and shaders of that moment alive. Plain values
	// without a mark may stay, because CopyMasked skips them.
	for (int i = 0; i < D3D9_MAX_SAMPLERS; ++i)
		if (!m.textures[i])
			BindPtr(sb->m_s.textures[i], (Texture *)nullptr);
	for (int i = 0; i < D3D9_MAX_STREAMS; ++i)
		if (!m.streams[i])
			BindPtr(sb->m_s.streams[i], (VertexBuffer *)nullptr);
	if (!m.indices)
		BindPtr(sb->m_s.indices, (IndexBuffer *)nullptr);
	if (!m.decl)
		BindPtr(sb->m_s.decl, (VertexDecl *)nullptr);
	if (!m.vs)
		BindPtr(sb->m_s.vs, (Shader *)nullptr);
	if (!m.ps)
		BindPtr(sb->m_s.ps, (Shader *)nullptr);
	*ppSB = sb;
	return D3D_OK;
}

// ---- accepted without effect, or not built ------------------------------------------------------
HRESULT Device::SetClipStatus(const D3DCLIPSTATUS9 *p)
{
	// Only the pointer is checked and nothing is stored, so GetClipStatus answers zero whatever
	// was set.
	return p ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS9 *p)
{
	if (!p)
		return D3DERR_INVALIDCALL;
	p->ClipUnion = p->ClipIntersection = 0;
	return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD *pNumPasses)
{
	// Answers one pass for any combination of states, without looking at them. The pointer may be
	// null.
	if (pNumPasses)
		*pNumPasses = 1;
	return D3D_OK;
}

HRESULT Device::SetPaletteEntries(UINT, const PALETTEENTRY *)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetPaletteEntries: palettised textures are not built\n");
}

HRESULT Device::GetPaletteEntries(UINT, PALETTEENTRY *)
{
	return D3DERR_INVALIDCALL;
}

HRESULT Device::SetCurrentTexturePalette(UINT)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetCurrentTexturePalette: palettised textures are not built\n");
}

HRESULT Device::GetCurrentTexturePalette(UINT *)
{
	return D3DERR_INVALIDCALL;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL)
{
	return D3D_OK; // one vertex pipeline here; the choice has no effect
}

BOOL Device::GetSoftwareVertexProcessing()
{
	return FALSE;
}

HRESULT Device::SetNPatchMode(float nSegments)
{
	// Zero means N-patches are off, which is the state GetNPatchMode reports, so a caller that
	// merely resets the mode succeeds.
	if (nSegments > 0.f)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetNPatchMode: N-patches are not built\n");
	return D3D_OK;
}

float Device::GetNPatchMode()
{
	return 0.f;
}

HRESULT Device::DrawRectPatch(UINT, const float *, const D3DRECTPATCH_INFO *)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "DrawRectPatch: patches are not built\n");
}

HRESULT Device::DrawTriPatch(UINT, const float *, const D3DTRIPATCH_INFO *)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "DrawTriPatch: patches are not built\n");
}

HRESULT Device::DeletePatch(UINT)
{
	// Both patch draws above fail, so no patch handle can exist to be deleted.
	return D3DERR_INVALIDCALL;
}

HRESULT Device::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9 **ppQuery)
{
	// The output is cleared before failing, so a caller that tests only the pointer sees no query.
	// A null ppQuery, the platform's way to ask whether a type is supported, gets the same
	// refusal.
	if (ppQuery)
		*ppQuery = nullptr;
	D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateQuery: queries are not built\n");
}

HRESULT Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9 *, IDirect3DVertexDeclaration9 *,
                                DWORD)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "ProcessVertices: not built\n");
}

} // namespace d3d9gl
