// d3dx9sprite.h: ID3DXSprite, batches of textured screen-space (or object-space) quads.
// Platform layer (d3dx), over the d3d9 device. Quads are transformed on the CPU and drawn as
// pre-transformed vertices (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), so a sprite never
// depends on the device's world/view/projection path. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

// Begin flags (values as D3DX defines them).
#define D3DXSPRITE_DONOTSAVESTATE (1 << 0)
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE (1 << 1)
#define D3DXSPRITE_OBJECTSPACE (1 << 2)
#define D3DXSPRITE_BILLBOARD (1 << 3)
#define D3DXSPRITE_ALPHABLEND (1 << 4)
#define D3DXSPRITE_SORT_TEXTURE (1 << 5)
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK (1 << 6)
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT (1 << 7)
#define D3DXSPRITE_DO_NOT_ADDREF_TEXTURE (1 << 8)

struct ID3DXSprite : public IUnknown
{
	// The device the sprite was made for, with one reference added.
	virtual HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) = 0;
	// The transform applied to every sprite drawn after it is set (row vectors, as D3D):
	// a sprite's corner p in pixels becomes p * transform. Identity at creation.
	virtual HRESULT GetTransform(D3DXMATRIX *pTransform) = 0;
	virtual HRESULT SetTransform(const D3DXMATRIX *pTransform) = 0;
	// World and view used by OBJECTSPACE / BILLBOARD batches (null world or view = identity).
	virtual HRESULT SetWorldViewRH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) = 0;
	virtual HRESULT SetWorldViewLH(const D3DXMATRIX *pWorld, const D3DXMATRIX *pView) = 0;
	// Starts a batch. Unless DONOTSAVESTATE, the device state is captured here and restored by
	// End. Unless DONOTMODIFY_RENDERSTATE, the sprite's own states are set (blending only with
	// ALPHABLEND). D3DERR_INVALIDCALL inside a batch or while the sprite is lost.
	virtual HRESULT Begin(DWORD Flags) = 0;
	// Queues one sprite: the part pSrcRect of the texture (null = all of it), its point pCenter
	// (null = its top-left corner) put at pPosition (null = origin), every texel modulated by
	// Color (0xAARRGGBB). The texture is referenced until the batch is flushed.
	// D3DERR_INVALIDCALL outside Begin/End or without a texture.
	virtual HRESULT Draw(LPDIRECT3DTEXTURE9 pTexture, const RECT *pSrcRect, const D3DXVECTOR3 *pCenter,
	                     const D3DXVECTOR3 *pPosition, D3DCOLOR Color) = 0;
	// Draws what is queued now (sorted by texture or depth when Begin asked for it).
	virtual HRESULT Flush() = 0;
	// Flushes, then restores the device state captured by Begin.
	virtual HRESULT End() = 0;
	// Around a device reset: OnLostDevice ends an open batch and releases the state block;
	// OnResetDevice makes the sprite usable again.
	virtual HRESULT OnLostDevice() = 0;
	virtual HRESULT OnResetDevice() = 0;
};
typedef ID3DXSprite *LPD3DXSPRITE;

extern const GUID IID_ID3DXSprite;

// A new sprite for pDevice (one reference). D3DERR_INVALIDCALL when an argument is null;
// E_OUTOFMEMORY when it cannot be allocated.
HRESULT D3DXCreateSprite(LPDIRECT3DDEVICE9 pDevice, LPD3DXSPRITE *ppSprite);
