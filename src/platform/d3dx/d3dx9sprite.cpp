// d3dx9sprite.cpp: ID3DXSprite. Sprites are queued with their corners already put through the
// sprite transform; Flush sorts the queue when asked, turns the corners into pre-transformed
// vertices (projecting object-space batches on the CPU) and draws one triangle list per run
// of sprites that share a texture.
#include "platform/d3dx/d3dx9sprite.h"
#include "platform/d3dx/d3dx9unknown.h"

#include "sys/dbg_console.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Queues textured quads between Begin and End and draws them as few triangle lists with
// CPU-computed screen positions. Begin saves the device state if asked and sets the sprite states,
// Draw stores corners, texture coordinates and colour, and Flush sorts, projects and draws the
// queue and then empties it. End flushes, restores the state and closes the batch. The flags given
// to Begin stay in m_flags for the whole batch and steer each of these steps. Between OnLostDevice
// and OnResetDevice no batch can be opened.
const GUID IID_ID3DXSprite = {0xba0b762d, 0x7d28, 0x43ec, {0xb9, 0xdc, 0x2f, 0x84, 0x44, 0x3b, 0x06, 0x14}};

namespace {

// Field order and sizes must match kSpriteFVF: position with rhw, diffuse colour, one pair of
// texture coordinates, 28 bytes together. The struct's size is also the stride of the draw call,
// so an added field would break the layout.
struct SpriteVertex
{
	float x, y, z, rhw;
	D3DCOLOR color;
	float u, v;
};
const DWORD kSpriteFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct QueuedSprite
{
	IDirect3DTexture9 *tex;
	// For billboards the slots hold something else: the transformed anchor, the offset to the
	// top-left corner, then the width edge and the height edge.
	D3DXVECTOR3 corner[4]; // top-left, top-right, bottom-left, bottom-right, transformed
	float u0, v0, u1, v1;
	D3DCOLOR color;
	float depth; // for depth sorting: the position's z after the transform
	size_t order;
};

// Multiplies a row vector by the matrix with w taken as 1 and no divide, so a projection in m has
// no perspective effect.
D3DXVECTOR3 TransformPoint(const D3DXMATRIX &m, float x, float y, float z)
{
	return D3DXVECTOR3(x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
	                   x * m._13 + y * m._23 + z * m._33 + m._43);
}

class Sprite final : public D3DX_CUnknown<ID3DXSprite, IID_ID3DXSprite>
{
  public:
	explicit Sprite(IDirect3DDevice9 *dev) : m_dev(dev)
	{
		m_dev->AddRef();
		D3DXMatrixIdentity(&m_transform);
		D3DXMatrixIdentity(&m_world);
		D3DXMatrixIdentity(&m_view);
	}

	HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) override
	{
		if (!ppDevice)
			return D3DERR_INVALIDCALL;
		m_dev->AddRef();
		*ppDevice = m_dev;
		return S_OK;
	}
	HRESULT GetTransform(D3DXMATRIX *pTransform) override
	{
		if (!pTransform)
			return D3DERR_INVALIDCALL;
		*pTransform = m_transform;
		return S_OK;
	}
	HRESULT SetTransform(const D3DXMATRIX *pTransform) override
	{
		if (!pTransform)
			return D3DERR_INVALIDCALL;
		// Draw bakes this into the corners, so a change affects sprites drawn after it and not
		// those already queued.
		m_transform = *pTransform;
		return S_OK;
	}
	HRESULT SetWorldViewRH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) override
	{
		return SetWorldView(pWorld, pView);
	}
	HRESULT SetWorldViewLH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) override
	{
		return SetWorldView(pWorld, pView);
	}

	HRESULT Begin(DWORD flags) override;
	HRESULT Draw(LPDIRECT3DTEXTURE9 pTexture, const RECT *pSrcRect, const D3DXVECTOR3 *pCenter,
	             const D3DXVECTOR3 *pPosition, D3DCOLOR Color) override;
	HRESULT Flush() override;
	HRESULT End() override;

	HRESULT OnLostDevice() override
	{
		// End comes first because it draws the queue and restores through m_saved. The state block
		// is then released, since Direct3D 9 refuses a Reset while one exists; a later Begin
		// creates a new one.
		if (m_inBatch)
			End();
		if (m_saved) {
			m_saved->Release();
			m_saved = nullptr;
		}
		m_lost = true;
		return S_OK;
	}
	HRESULT OnResetDevice() override
	{
		m_lost = false;
		return S_OK;
	}

  private:
	~Sprite()
	{
		if (m_inBatch)
			End();
		ClearQueue();
		if (m_saved)
			m_saved->Release();
		m_dev->Release();
	}
	// Null means identity for either matrix. Flush reads the pair, so the last one set before it
	// applies to the whole queue, unlike the sprite transform.
	HRESULT SetWorldView(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView)
	{
		if (pWorld)
			m_world = *pWorld;
		else
			D3DXMatrixIdentity(&m_world);
		if (pView)
			m_view = *pView;
		else
			D3DXMatrixIdentity(&m_view);
		return S_OK;
	}
	void SetSpriteStates();
	void ClearQueue()
	{
		// This must see the same flags Draw saw, or texture references would leak or be dropped
		// twice. Begin changes m_flags outside a batch, when the queue is empty.
		if (!(m_flags & D3DXSPRITE_DO_NOT_ADDREF_TEXTURE))
			for (QueuedSprite &s : m_queue)
				s.tex->Release();
		m_queue.clear();
	}
	bool ToScreen(const D3DXVECTOR3 &p, const D3DXMATRIX &m, const D3DVIEWPORT9 &vp, SpriteVertex &out) const;

	IDirect3DDevice9 *m_dev;
	IDirect3DStateBlock9 *m_saved = nullptr;
	D3DXMATRIX m_transform, m_world, m_view;
	DWORD m_flags = 0;
	bool m_inBatch = false;
	bool m_lost = false;
	std::vector<QueuedSprite> m_queue;
	std::vector<SpriteVertex> m_verts;
};

HRESULT Sprite::Begin(DWORD flags)
{
	if (m_inBatch || m_lost)
		return D3DERR_INVALIDCALL;
	m_flags = flags;
	if (!(flags & D3DXSPRITE_DONOTSAVESTATE)) {
		// The state has to be saved before SetSpriteStates changes it. The block is created on
		// first use and refreshed with Capture in later batches.
		HRESULT hr = m_saved ? m_saved->Capture() : m_dev->CreateStateBlock(D3DSBT_ALL, &m_saved);
		if (FAILED(hr)) {
			S_LOG_ERR("ID3DXSprite::Begin: the device state cannot be saved (0x%08x)\n", (unsigned)hr);
			return hr;
		}
	}
	if (!(flags & D3DXSPRITE_DONOTMODIFY_RENDERSTATE))
		SetSpriteStates();
	m_inBatch = true;
	return S_OK;
}

// The states every batch draws with: texture times vertex colour, alpha-tested at 0 so that
// transparent texels leave depth alone, optionally blended by source alpha.
void Sprite::SetSpriteStates()
{
	IDirect3DDevice9 *d = m_dev;
	d->SetRenderState(D3DRS_ALPHABLENDENABLE, (m_flags & D3DXSPRITE_ALPHABLEND) ? TRUE : FALSE);
	d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
	d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
	d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
	d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
	d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
	d->SetRenderState(D3DRS_ALPHAREF, 0);
	// A transform with a negative scale mirrors a sprite and flips its winding, so culling has to
	// be off.
	d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
	d->SetRenderState(D3DRS_LIGHTING, FALSE);
	d->SetRenderState(D3DRS_FOGENABLE, FALSE);
	d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
	d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
	d->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
	d->SetRenderState(D3DRS_CLIPPING, TRUE);
	// Screen-space sprites ignore depth; object-space and billboard sprites keep the caller's
	// depth setting.
	if (!(m_flags & (D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_BILLBOARD)))
		d->SetRenderState(D3DRS_ZENABLE, FALSE);
	d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
	d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
	d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
	d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
	d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	// Clamping keeps linear filtering at a texture's edge from blending in texels of the opposite
	// edge.
	d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
	d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
	d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
	d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
	d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
	d->SetVertexShader(nullptr);
	d->SetPixelShader(nullptr);
}

HRESULT Sprite::Draw(LPDIRECT3DTEXTURE9 tex, const RECT *src, const D3DXVECTOR3 *center,
                     const D3DXVECTOR3 *pos, D3DCOLOR color)
{
	if (!m_inBatch || !tex)
		return D3DERR_INVALIDCALL;
	D3DSURFACE_DESC desc;
	if (FAILED(tex->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
		return D3DERR_INVALIDCALL;
	RECT r = src ? *src : RECT{0, 0, (LONG)desc.Width, (LONG)desc.Height};
	const float cx = center ? center->x : 0.f, cy = center ? center->y : 0.f, cz = center ? center->z : 0.f;
	const float px = pos ? pos->x : 0.f, py = pos ? pos->y : 0.f, pz = pos ? pos->z : 0.f;
	// With a 256x128 texture, source (64,32)-(128,96), position (100,50) and centre (32,32), w and
	// h are 64, the quad spans x 68 to 132 and y 18 to 82 before the transform, and u runs from
	// 0.25 to 0.5, v from 0.25 to 0.75.
	const float w = (float)(r.right - r.left), h = (float)(r.bottom - r.top);
	const float x0 = px - cx, y0 = py - cy, z = pz - cz;

	QueuedSprite s;
	s.tex = tex;
	if (m_flags & D3DXSPRITE_BILLBOARD) {
		// The anchor goes through the transform; the corners keep their offsets from it, turned
		// only by the transform's linear part, and are laid out facing the viewer at Flush.
		s.corner[0] = TransformPoint(m_transform, px, py, pz);
		D3DXMATRIX lin = m_transform;
		lin._41 = lin._42 = lin._43 = 0.f;
		s.corner[1] = TransformPoint(lin, -cx, -cy, 0);
		s.corner[2] = TransformPoint(lin, w, 0, 0);
		s.corner[3] = TransformPoint(lin, 0, h, 0);
	} else {
		s.corner[0] = TransformPoint(m_transform, x0, y0, z);
		s.corner[1] = TransformPoint(m_transform, x0 + w, y0, z);
		s.corner[2] = TransformPoint(m_transform, x0, y0 + h, z);
		s.corner[3] = TransformPoint(m_transform, x0 + w, y0 + h, z);
	}
	s.u0 = r.left / (float)desc.Width;
	s.v0 = r.top / (float)desc.Height;
	s.u1 = r.right / (float)desc.Width;
	s.v1 = r.bottom / (float)desc.Height;
	s.color = color;
	// Taken at the position without the centre, so moving the pivot does not change the sorting
	// order.
	s.depth = TransformPoint(m_transform, px, py, pz).z;
	s.order = m_queue.size();
	// Keeps the texture alive until ClearQueue. With the flag set, the caller has to keep it alive
	// until the queue is flushed.
	if (!(m_flags & D3DXSPRITE_DO_NOT_ADDREF_TEXTURE))
		tex->AddRef();
	m_queue.push_back(s);
	return S_OK;
}

// Object-space point through world, view, projection and the viewport. False behind the eye.
bool Sprite::ToScreen(const D3DXVECTOR3 &p, const D3DXMATRIX &m, const D3DVIEWPORT9 &vp,
                      SpriteVertex &out) const
{
	const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
	const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
	const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
	const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
	if (w <= 1e-6f)
		return false;
	const float iw = 1.f / w;
	// In an 800x600 viewport at the origin, x / w = 0.5 gives 600 and y / w = 0.5 gives 150,
	// because y is flipped to run down the screen.
	out.x = vp.X + (x * iw + 1.f) * 0.5f * vp.Width;
	out.y = vp.Y + (1.f - y * iw) * 0.5f * vp.Height;
	out.z = vp.MinZ + z * iw * (vp.MaxZ - vp.MinZ);
	out.rhw = iw;
	return true;
}

// Can be called in the middle of a batch, which stays open; later sprites start a fresh queue.
HRESULT Sprite::Flush()
{
	if (!m_inBatch)
		return D3DERR_INVALIDCALL;
	if (m_queue.empty())
		return S_OK;
	// The first matching flag wins, so a depth sort overrides a texture sort. Stable sorting keeps
	// sprites with equal keys in the order they were queued, which matters where they overlap.
	if (m_flags & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK)
		std::stable_sort(m_queue.begin(), m_queue.end(),
		                 [](const QueuedSprite &a, const QueuedSprite &b) { return a.depth < b.depth; });
	else if (m_flags & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT)
		std::stable_sort(m_queue.begin(), m_queue.end(),
		                 [](const QueuedSprite &a, const QueuedSprite &b) { return a.depth > b.depth; });
	else if (m_flags & D3DXSPRITE_SORT_TEXTURE)
		std::stable_sort(m_queue.begin(), m_queue.end(),
		                 [](const QueuedSprite &a, const QueuedSprite &b) { return a.tex < b.tex; });

	const bool objectSpace = (m_flags & (D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_BILLBOARD)) != 0;
	D3DXMATRIX wvp, wv, proj;
	D3DVIEWPORT9 vp = {};
	if (objectSpace) {
		m_dev->GetTransform(D3DTS_PROJECTION, &proj);
		m_dev->GetViewport(&vp);
		// Points are row vectors, so world stands on the left. wv is kept apart because billboards
		// are laid out in view space before projection.
		D3DXMatrixMultiply(&wv, &m_world, &m_view);
		D3DXMatrixMultiply(&wvp, &wv, &proj);
	}

	m_dev->SetFVF(kSpriteFVF);
	HRESULT result = S_OK;
	size_t i = 0;
	while (i < m_queue.size()) {
		IDirect3DTexture9 *tex = m_queue[i].tex;
		m_verts.clear();
		// Runs follow queue order: textures A, A, B, A make three draw calls, or two after a
		// texture sort. This loop takes at least one sprite, which keeps the outer loop moving.
		for (; i < m_queue.size() && m_queue[i].tex == tex; ++i) {
			const QueuedSprite &s = m_queue[i];
			SpriteVertex v[4];
			const float uv[4][2] = {{s.u0, s.v0}, {s.u1, s.v0}, {s.u0, s.v1}, {s.u1, s.v1}};
			bool visible = true;
			for (int k = 0; k < 4; ++k) {
				v[k].color = s.color;
				v[k].u = uv[k][0];
				v[k].v = uv[k][1];
			}
			if (m_flags & D3DXSPRITE_BILLBOARD) {
				// Anchor in view space; the corner offsets are added there, y pointing down
				// the screen as in screen space.
				const D3DXVECTOR3 a = TransformPoint(wv, s.corner[0].x, s.corner[0].y, s.corner[0].z);
				const D3DXVECTOR3 o = s.corner[1], ex = s.corner[2], ey = s.corner[3];
				for (int k = 0; k < 4 && visible; ++k) {
					// Bit 0 of k picks the right edge and bit 1 the bottom edge, the same corner
					// order as uv.
					const float fx = (k & 1) ? 1.f : 0.f, fy = (k & 2) ? 1.f : 0.f;
					D3DXVECTOR3 p(a.x + o.x + fx * ex.x + fy * ey.x, a.y - (o.y + fx * ex.y + fy * ey.y),
					              a.z);
					visible = ToScreen(p, proj, vp, v[k]);
				}
			} else if (objectSpace) {
				for (int k = 0; k < 4 && visible; ++k)
					visible = ToScreen(s.corner[k], wvp, vp, v[k]);
			} else {
				for (int k = 0; k < 4; ++k) {
					// GAP: D3D9 samples pixel centres at integer coordinates; the half-pixel
					// shift puts texel centres on pixel centres, as D3DX's sprites do.
					v[k].x = s.corner[k].x - 0.5f;
					v[k].y = s.corner[k].y - 0.5f;
					v[k].z = s.corner[k].z;
					v[k].rhw = 1.f;
				}
			}
			if (!visible)
				continue; // a sprite crossing the eye plane is dropped rather than drawn inside out
			const int tri[6] = {0, 1, 2, 2, 1, 3};
			for (int k : tri)
				m_verts.push_back(v[k]);
		}
		if (m_verts.empty())
			continue;
		m_dev->SetTexture(0, tex);
		HRESULT hr = m_dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)(m_verts.size() / 3), m_verts.data(),
		                                    sizeof(SpriteVertex));
		// A failed run does not stop the ones after it; the last failure is what gets returned.
		if (FAILED(hr))
			result = hr;
	}
	// Unbound before the queue gives up its references, so the device does not keep the last
	// texture alive.
	m_dev->SetTexture(0, nullptr);
	ClearQueue();
	return result;
}

HRESULT Sprite::End()
{
	if (!m_inBatch)
		return D3DERR_INVALIDCALL;
	// Flush has to run while m_inBatch is still true and before the old states come back. A failed
	// flush still ends the batch.
	HRESULT hr = Flush();
	// m_saved can be left over from an earlier batch, so the flag decides whether it is applied.
	if (!(m_flags & D3DXSPRITE_DONOTSAVESTATE) && m_saved)
		m_saved->Apply();
	m_inBatch = false;
	return hr;
}

} // namespace

HRESULT D3DXCreateSprite(LPDIRECT3DDEVICE9 pDevice, LPD3DXSPRITE *ppSprite)
{
	if (!ppSprite)
		return D3DERR_INVALIDCALL;
	*ppSprite = nullptr;
	// *ppSprite is already null here, so a failure from this point on does not leave the caller
	// with a stale pointer.
	if (!pDevice)
		return D3DERR_INVALIDCALL;
	Sprite *s = new (std::nothrow) Sprite(pDevice);
	if (!s)
		return E_OUTOFMEMORY;
	*ppSprite = s;
	return S_OK;
}
