// d3d9_device_test.cpp: the Direct3D 9 device on OpenGL, headless (SDL offscreen / llvmpipe):
// small scenes drawn for real and checked pixel by pixel from the read-back back buffer.
#include "common/testdevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/d3dx/d3dx9shader.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const int W = 64, H = 64;

struct Fixture : fire_test::DeviceTest
{
};

struct TLVertex
{
	float x, y, z, rhw;
	DWORD color;
};
struct TLTexVertex
{
	float x, y, z, rhw;
	DWORD color;
	float u, v;
};

void Quad(TLVertex *v, float x0, float y0, float x1, float y1, float z, DWORD c)
{
	v[0] = {x0, y0, z, 1, c};
	v[1] = {x1, y0, z, 1, c};
	v[2] = {x0, y1, z, 1, c};
	v[3] = {x1, y1, z, 1, c};
}

DWORD F2DW(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

TEST_F(Fixture, ClearReadsBackExactColourAndRects)
{
	ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(12, 34, 56), 1.f, 0),
	          D3D_OK);
	D3DRECT r = {10, 5, 20, 15};
	ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.f, 0), D3D_OK);
	EXPECT_EQ(Pixel(0, 0), D3DCOLOR_XRGB(12, 34, 56));
	EXPECT_EQ(Pixel(10, 5), D3DCOLOR_XRGB(255, 0, 0)); // top-left origin
	EXPECT_EQ(Pixel(19, 14), D3DCOLOR_XRGB(255, 0, 0));
	EXPECT_EQ(Pixel(20, 14), D3DCOLOR_XRGB(12, 34, 56));
	EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Viewports are checked as the platform checks them, with corners near 2^32 that would wrap a
// 32-bit sum back inside the target, also while a state block records; the clears after a
// refused viewport and under a scissor rectangle far outside stay inside the target.
TEST_F(Fixture, ViewportsOutsideTheTargetAreRefusedWithoutWrapping)
{
	const D3DVIEWPORT9 good = {8, 8, 16, 16, 0.f, 1.f};
	ASSERT_EQ(D3D_OK, dev->SetViewport(&good));
	const D3DVIEWPORT9 bad[] = {
	    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u, 0.f, 1.f}, // X + Width wraps to 0
	    {1, 0, 0xFFFFFFFFu, 16, 0.f, 1.f},
	    {0, 0xFFFFFFF0u, 16, 0x20u, 0.f, 1.f},
	    {0, 0, 0, 16, 0.f, 1.f},
	    {0, 0, W + 1, H, 0.f, 1.f},
	};
	for (const D3DVIEWPORT9 &vp : bad) {
		EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetViewport(&vp)) << vp.X << "," << vp.Y << " " << vp.Width;
		ASSERT_EQ(D3D_OK, dev->BeginStateBlock());
		EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetViewport(&vp));
		IDirect3DStateBlock9 *sb = nullptr;
		ASSERT_EQ(D3D_OK, dev->EndStateBlock(&sb));
		sb->Apply();
		sb->Release();
	}
	D3DVIEWPORT9 now = {};
	dev->GetViewport(&now);
	EXPECT_EQ(0, memcmp(&now, &good, sizeof now));

	const RECT far = {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
	dev->SetScissorRect(&far);
	dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
	const D3DRECT wide = {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
	ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0));
	ASSERT_EQ(D3D_OK, dev->Clear(1, &wide, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.f, 0));
	EXPECT_EQ(Pixel(8, 8), D3DCOLOR_XRGB(0, 255, 0));
	EXPECT_EQ(Pixel(23, 23), D3DCOLOR_XRGB(0, 255, 0));
	EXPECT_EQ(Pixel(24, 24), D3DCOLOR_XRGB(0, 0, 0));
	EXPECT_EQ(Pixel(7, 7), D3DCOLOR_XRGB(0, 0, 0));
	dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

TEST_F(Fixture, CapsAndFormatsAreCoherent)
{
	D3DCAPS9 caps;
	ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
	EXPECT_EQ(caps.MaxActiveLights, 8u);
	EXPECT_GE(caps.PixelShaderVersion, (DWORD)D3DPS_VERSION(2, 0));
	EXPECT_GE(caps.MaxTextureWidth, 2048u);
	EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
	                                 D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F),
	          D3D_OK);
	EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
	                                 D3DRTYPE_TEXTURE, D3DFMT_L8),
	          D3DERR_NOTAVAILABLE);
	EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
	          D3D_OK);
	EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
	                                          D3DMULTISAMPLE_4_SAMPLES, nullptr),
	          D3DERR_NOTAVAILABLE);
	EXPECT_GE(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
	EXPECT_EQ(dev->SetRenderState((D3DRENDERSTATETYPE)500, 1), D3DERR_INVALIDCALL);
}

TEST_F(Fixture, LostDeviceResetsOnlyAfterDefaultPoolReleased)
{
	IDirect3DTexture9 *managed = nullptr, *rt = nullptr;
	ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = D3DCOLOR_ARGB(255, 0, 200, 0);
	managed->UnlockRect(0);
	ASSERT_EQ(
	    dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
	    D3D_OK);
	D3D9_ForceDeviceLost(dev);
	EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
	EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
	EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
	rt->Release();
	ASSERT_EQ(dev->Reset(&pp), D3D_OK);
	EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
	// The managed texture still draws.
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xffffffff, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xffffffff, 1, 1}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->BeginScene();
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, managed);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex)), D3D_OK);
	dev->EndScene();
	EXPECT_RGB(Pixel(32, 32), D3DCOLOR_XRGB(0, 200, 0), 2);
	EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	dev->SetTexture(0, nullptr);
	managed->Release();
}

// A resource holds its device while a caller holds it: the device outlives its framework's
// release, and the resources that end it later do so in its own GL context, while a second device
// on the same window (made after it, its context current) keeps drawing its own buffer.
TEST_F(Fixture, ResourcesHoldTheirDeviceAndEndInItsOwnContext)
{
	auto refs = [](IUnknown *o) {
		o->AddRef();
		return o->Release();
	};
	IDirect3DDevice9 *old = dev;
	EXPECT_EQ(1u, refs(old));
	IDirect3DVertexBuffer9 *oldVb = nullptr;
	IDirect3DTexture9 *oldRt = nullptr;
	ASSERT_EQ(old->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
	                                  D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &oldVb, nullptr),
	          D3D_OK);
	ASSERT_EQ(old->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &oldRt,
	                             nullptr),
	          D3D_OK);
	EXPECT_EQ(3u, refs(old));
	// Bound alone, a resource holds nothing: the device can go with its bindings.
	old->SetStreamSource(0, oldVb, 0, sizeof(TLVertex));
	IDirect3DSurface9 *bb = nullptr;
	ASSERT_EQ(old->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
	EXPECT_EQ(4u, refs(old)); // a caller's back buffer holds it too
	bb->Release();
	EXPECT_EQ(3u, refs(old));

	IDirect3DDevice9 *second = nullptr;
	ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, WIN_HwndFromSdl(td.win), D3DCREATE_HARDWARE_VERTEXPROCESSING,
	                            &pp, &second),
	          D3D_OK);
	EXPECT_EQ(2u, old->Release()); // the framework lets go; the two resources keep it
	td.dev = dev = second;         // the fixture reads back and releases this one now

	IDirect3DVertexBuffer9 *vb = nullptr;
	ASSERT_EQ(second->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
	                                     D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
	          D3D_OK);
	void *p = nullptr;
	ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
	Quad((TLVertex *)p, -0.5f, -0.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(200, 40, 10));
	vb->Unlock();
	auto draw = [&]() {
		second->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		second->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
		second->SetStreamSource(0, vb, 0, sizeof(TLVertex));
		EXPECT_EQ(second->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
		second->SetStreamSource(0, nullptr, 0, 0);
	};
	draw();
	EXPECT_RGB(Pixel(32, 32), D3DCOLOR_XRGB(200, 40, 10), 1);
	// The old device's last resources end it (under ASan: no call into a freed device), each in
	// the old context; the second device's context is current again after them.
	oldVb->Release();
	oldRt->Release();
	draw();
	EXPECT_RGB(Pixel(32, 32), D3DCOLOR_XRGB(200, 40, 10), 1);
	vb->Release();
}

TEST_F(Fixture, PretransformedQuadsColourBlendAndDepth)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0);
	dev->BeginScene();
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	TLVertex q[4];
	// Near red quad on the left half, then a far blue quad over everything: red stays.
	Quad(q, -0.5f, -0.5f, 31.5f, 63.5f, 0.2f, D3DCOLOR_XRGB(255, 0, 0));
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
	Quad(q, -0.5f, -0.5f, 63.5f, 63.5f, 0.8f, D3DCOLOR_XRGB(0, 0, 255));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	// Half-transparent green over the bottom rows.
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	Quad(q, -0.5f, 47.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_ARGB(128, 0, 255, 0));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	// Alpha test: a quad with alpha 0x40 against ref 0x80 GREATER draws nothing.
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
	dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
	dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
	Quad(q, -0.5f, -0.5f, 15.5f, 15.5f, 0.f, D3DCOLOR_ARGB(0x40, 255, 255, 255));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	dev->EndScene();
	EXPECT_RGB(Pixel(5, 5), D3DCOLOR_XRGB(255, 0, 0), 1);
	EXPECT_RGB(Pixel(31, 20), D3DCOLOR_XRGB(255, 0, 0), 1); // exact pixel edge: x 0..31
	EXPECT_RGB(Pixel(32, 20), D3DCOLOR_XRGB(0, 0, 255), 1);
	EXPECT_RGB(Pixel(50, 50), D3DCOLOR_XRGB(0, 128, 127), 3);
	EXPECT_RGB(Pixel(50, 47), D3DCOLOR_XRGB(0, 0, 255), 1);
}

TEST_F(Fixture, CullModeFollowsD3DWinding)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	// Clockwise on screen (front with the default CCW culling) on the left; counter-clockwise right.
	TLVertex cw[3] = {{0, 0, 0, 1, 0xffff0000}, {30, 0, 0, 1, 0xffff0000}, {0, 60, 0, 1, 0xffff0000}};
	TLVertex ccw[3] = {{34, 0, 0, 1, 0xff00ff00}, {34, 60, 0, 1, 0xff00ff00}, {63, 0, 0, 1, 0xff00ff00}};
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
	EXPECT_RGB(Pixel(5, 5), D3DCOLOR_XRGB(255, 0, 0), 1);
	EXPECT_RGB(Pixel(38, 5), D3DCOLOR_XRGB(0, 0, 0), 1);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
	EXPECT_RGB(Pixel(38, 5), D3DCOLOR_XRGB(0, 255, 0), 1);
}

IDirect3DTexture9 *Checker(IDirect3DDevice9 *dev, DWORD a, DWORD b)
{
	IDirect3DTexture9 *t = nullptr;
	EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	t->LockRect(0, &lr, nullptr, 0);
	DWORD *r0 = (DWORD *)lr.pBits, *r1 = (DWORD *)((uint8_t *)lr.pBits + lr.Pitch);
	r0[0] = a, r0[1] = b, r1[0] = b, r1[1] = a;
	t->UnlockRect(0);
	return t;
}

TEST_F(Fixture, TexturedQuadModulateAndSelectArg)
{
	IDirect3DTexture9 *t = Checker(dev, D3DCOLOR_ARGB(255, 255, 255, 255), D3DCOLOR_ARGB(255, 0, 0, 255));
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xff808080, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xff808080, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xff808080, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xff808080, 1, 1}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, t);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(128, 128, 128), 2); // white texel x grey
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(0, 0, 128), 2);     // blue texel, top right
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
	dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(128, 128, 128), 2);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 50), D3DCOLOR_XRGB(0, 0, 255), 2); // bottom left: blue
	dev->SetTexture(0, nullptr);
	t->Release();
}

TEST_F(Fixture, RenderTargetTextureDrawsBackRightWayUp)
{
	IDirect3DTexture9 *rt = nullptr;
	ASSERT_EQ(
	    dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
	    D3D_OK);
	IDirect3DSurface9 *surf = nullptr, *bb = nullptr;
	rt->GetSurfaceLevel(0, &surf);
	dev->GetRenderTarget(0, &bb);
	ASSERT_EQ(dev->SetRenderTarget(0, surf), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.f, 0);
	D3DRECT top = {0, 0, W, 16};
	dev->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.f, 0);
	TLVertex q[4];
	Quad(q, -0.5f, 47.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(0, 255, 0)); // bottom strip drawn
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	dev->SetRenderTarget(0, bb);
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xffffffff, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xffffffff, 1, 1}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, rt);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(30, 4), D3DCOLOR_XRGB(255, 0, 0), 1);
	EXPECT_RGB(Pixel(30, 32), D3DCOLOR_XRGB(0, 0, 255), 1);
	EXPECT_RGB(Pixel(30, 60), D3DCOLOR_XRGB(0, 255, 0), 1);
	// GetRenderTargetData gives the same rows.
	IDirect3DSurface9 *sys = nullptr;
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->GetRenderTargetData(surf, sys), D3D_OK);
	D3DLOCKED_RECT lr;
	sys->LockRect(&lr, nullptr, D3DLOCK_READONLY);
	EXPECT_EQ(((DWORD *)lr.pBits)[0] & 0xffffff, 0xff0000u);
	sys->UnlockRect();
	sys->Release();
	dev->SetTexture(0, nullptr);
	surf->Release();
	bb->Release();
	rt->Release();
}

TEST_F(Fixture, FloatRenderTargetKeepsValuesAboveOne)
{
	IDirect3DTexture9 *rt = nullptr;
	ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &rt,
	                             nullptr),
	          D3D_OK);
	IDirect3DSurface9 *surf = nullptr, *bb = nullptr, *sys = nullptr;
	rt->GetSurfaceLevel(0, &surf);
	dev->GetRenderTarget(0, &bb);
	dev->SetRenderTarget(0, surf);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 255, 255), 1.f, 0);
	// Additive blending of white onto white gives 2.0 in a float target.
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
	TLVertex q[4];
	Quad(q, -0.5f, -0.5f, 7.5f, 7.5f, 0.f, D3DCOLOR_XRGB(255, 255, 255));
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A16B16G16R16F, D3DPOOL_SYSTEMMEM, &sys, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->GetRenderTargetData(surf, sys), D3D_OK);
	D3DLOCKED_RECT lr;
	sys->LockRect(&lr, nullptr, D3DLOCK_READONLY);
	uint16_t h = ((uint16_t *)lr.pBits)[0];
	EXPECT_EQ(h, 0x4000); // 2.0 as a half float
	sys->UnlockRect();
	dev->SetRenderTarget(0, bb);
	sys->Release();
	surf->Release();
	bb->Release();
	rt->Release();
}

TEST_F(Fixture, StateBlockRecordedChangedApplied)
{
	ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0x11223344);
	IDirect3DStateBlock9 *sb = nullptr;
	ASSERT_EQ(dev->EndStateBlock(&sb), D3D_OK);
	DWORD v = 0;
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(v, (DWORD)D3DCULL_CCW); // recording does not change the device
	dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
	ASSERT_EQ(sb->Apply(), D3D_OK);
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(v, (DWORD)D3DCULL_NONE);
	dev->GetRenderState(D3DRS_TEXTUREFACTOR, &v);
	EXPECT_EQ(v, 0x11223344u);
	dev->GetRenderState(D3DRS_ZFUNC, &v);
	EXPECT_EQ(v, (DWORD)D3DCMP_GREATER); // not recorded, not touched
	sb->Release();
	IDirect3DStateBlock9 *all = nullptr;
	ASSERT_EQ(dev->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
	dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
	all->Apply();
	dev->GetRenderState(D3DRS_ZFUNC, &v);
	EXPECT_EQ(v, (DWORD)D3DCMP_GREATER);
	all->Release();
}

struct LitVertex
{
	float x, y, z, nx, ny, nz;
};

void Ortho(D3DMATRIX &m)
{
	memset(&m, 0, sizeof m);
	m._11 = 2.f / 64, m._22 = 2.f / 64, m._33 = 1.f / 100, m._44 = 1.f;
}

TEST_F(Fixture, DirectionalAndPointLightMatchFormula)
{
	D3DMATRIX id, proj;
	memset(&id, 0, sizeof id);
	id._11 = id._22 = id._33 = id._44 = 1.f;
	Ortho(proj);
	dev->SetTransform(D3DTS_WORLD, &id);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(20, 20, 20));
	D3DMATERIAL9 mat = {};
	mat.Diffuse = {1.f, 0.5f, 0.25f, 1.f};
	mat.Ambient = {1.f, 1.f, 1.f, 1.f};
	dev->SetMaterial(&mat);
	D3DLIGHT9 dir = {};
	dir.Type = D3DLIGHT_DIRECTIONAL;
	dir.Diffuse = {1.f, 1.f, 1.f, 1.f};
	float dx = 0.f, dy = 0.6f, dz = 0.8f; // normal (0,0,-1): N.L = 0.8
	dir.Direction = {dx, dy, dz};
	dev->SetLight(0, &dir);
	dev->LightEnable(0, TRUE);
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
	LitVertex tri[4] = {
	    {-32, 32, 10, 0, 0, -1}, {32, 32, 10, 0, 0, -1}, {-32, -32, 10, 0, 0, -1}, {32, -32, 10, 0, 0, -1}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tri, sizeof(LitVertex)), D3D_OK);
	auto expect = [](float amb, float d, float m) {
		return (int)std::lround(std::min(1.f, amb * 1.f + m * d) * 255);
	};
	float ga = 20 / 255.f;
	DWORD want = D3DCOLOR_XRGB(expect(ga, 0.8f, 1.f), expect(ga, 0.8f, 0.5f), expect(ga, 0.8f, 0.25f));
	EXPECT_RGB(Pixel(32, 32), want, 2);
	// Point light at distance 10 in front of the centre, attenuation 1/(0 + 0.1 d): 1.0 there.
	dev->LightEnable(0, FALSE);
	D3DLIGHT9 pt = {};
	pt.Type = D3DLIGHT_POINT;
	pt.Diffuse = {1.f, 1.f, 1.f, 1.f};
	pt.Position = {0.f, 0.f, 0.f};
	pt.Range = 100.f;
	pt.Attenuation1 = 0.1f;
	dev->SetLight(1, &pt);
	dev->LightEnable(1, TRUE);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tri, sizeof(LitVertex));
	// Per-vertex lighting: corners at distance sqrt(32^2+32^2+10^2); the centre interpolates.
	float d = std::sqrt(32.f * 32 + 32 * 32 + 100), nl = 10.f / d, att = 1.f / (0.1f * d);
	DWORD corner =
	    D3DCOLOR_XRGB(expect(ga, nl * att, 1.f), expect(ga, nl * att, 0.5f), expect(ga, nl * att, 0.25f));
	EXPECT_RGB(Pixel(0, 0), corner, 3);
}

// Vertex fog and table fog, orthographic (table fog reads the depth-buffer z) and perspective
// (table fog reads the camera-space depth w), against Direct3D's fog formulas.
TEST_F(Fixture, FogLinearAndExp)
{
	struct Case
	{
		const char *name;
		DWORD vertexMode, tableMode;
		float start, end, density;
		bool perspective;
		float fog; // the factor kept of the vertex colour
	} cases[] = {
	    {"vertex linear", D3DFOG_LINEAR, D3DFOG_NONE, 0.f, 40.f, 0.f, false, (40.f - 10.f) / 40.f},
	    {"vertex exp", D3DFOG_EXP, D3DFOG_NONE, 0.f, 0.f, 0.05f, false, std::exp(-0.05f * 10.f)},
	    {"vertex exp2", D3DFOG_EXP2, D3DFOG_NONE, 0.f, 0.f, 0.05f, false, std::exp(-0.25f)},
	    {"table linear z", D3DFOG_NONE, D3DFOG_LINEAR, 0.f, 0.4f, 0.f, false, (0.4f - 0.1f) / 0.4f},
	    {"table exp z", D3DFOG_NONE, D3DFOG_EXP, 0.f, 0.f, 5.f, false, std::exp(-5.f * 0.1f)},
	    {"table linear w", D3DFOG_NONE, D3DFOG_LINEAR, 2.f, 18.f, 0.f, true, (18.f - 10.f) / 16.f},
	    {"table exp w", D3DFOG_NONE, D3DFOG_EXP, 0.f, 0.f, 0.08f, true, std::exp(-0.8f)},
	};
	D3DMATRIX id, ortho;
	memset(&id, 0, sizeof id);
	id._11 = id._22 = id._33 = id._44 = 1.f;
	Ortho(ortho);
	D3DXMATRIX persp;
	D3DXMatrixPerspectiveFovLH(&persp, 1.2f, 1.f, 1.f, 100.f);
	dev->SetTransform(D3DTS_VIEW, &id);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
	dev->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
	struct V
	{
		float x, y, z;
		DWORD c;
	} q[4] = {{-32, 32, 10, 0xffff0000},
	          {32, 32, 10, 0xffff0000},
	          {-32, -32, 10, 0xffff0000},
	          {32, -32, 10, 0xffff0000}};
	// No Clear first: a new depth buffer starts far, as a cleared one would.
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (&c != cases)
			dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
		dev->SetTransform(D3DTS_PROJECTION, c.perspective ? &persp : &ortho);
		dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
		dev->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
		dev->SetRenderState(D3DRS_FOGSTART, F2DW(c.start));
		dev->SetRenderState(D3DRS_FOGEND, F2DW(c.end));
		dev->SetRenderState(D3DRS_FOGDENSITY, F2DW(c.density));
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		EXPECT_RGB(Pixel(32, 32),
		           D3DCOLOR_XRGB((int)std::lround(255 * c.fog), 0, (int)std::lround(255 * (1 - c.fog))), 2);
	}
}

// Direct3D fills by a top-left rule with pixel centres on integers: a quad from (0, 0) to (10, 10)
// covers pixels 0..9 in both directions, transformed or pre-transformed.
TEST_F(Fixture, QuadOnPixelCentresFillsTopLeftRule)
{
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	D3DMATRIX proj;
	memset(&proj, 0, sizeof proj);
	// Camera space x, y in pixels from the top-left corner onto the 64x64 target.
	proj._11 = 2.f / W, proj._22 = -2.f / H, proj._41 = -1.f, proj._42 = 1.f, proj._44 = 1.f;
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	struct V
	{
		float x, y, z;
		DWORD c;
	} xyz[4] = {
	    {20, 0, 0, 0xff00ff00}, {30, 0, 0, 0xff00ff00}, {20, 10, 0, 0xff00ff00}, {30, 10, 0, 0xff00ff00}};
	TLVertex rhw[4];
	Quad(rhw, 0, 0, 10, 10, 0.f, 0xffff0000);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, rhw, sizeof(TLVertex));
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, xyz, sizeof(V));
	for (int x0 : {0, 20})
		for (int i = -1; i <= 10; ++i) {
			bool in = i >= 0 && i <= 9;
			DWORD c = x0 ? D3DCOLOR_XRGB(0, 255, 0) : D3DCOLOR_XRGB(255, 0, 0);
			if (x0 + i >= 0) { // along the top row, then down the left column
				EXPECT_EQ(Pixel(x0 + i, 0) & 0xffffff, in ? c & 0xffffff : 0u) << x0 << " column " << i;
			}
			if (i >= 0) {
				EXPECT_EQ(Pixel(x0, i) & 0xffffff, in ? c & 0xffffff : 0u) << x0 << " row " << i;
			}
		}
}

// A textured, z-buffered quad through world, view and projection: its corners and texel
// quadrants land where the projection computed here puts them, and a nearer quad drawn first
// hides it.
TEST_F(Fixture, PerspectiveTexturedQuadLandsWhereProjected)
{
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	const DWORD texel[4] = {D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 255, 0), D3DCOLOR_XRGB(0, 0, 255),
	                        D3DCOLOR_XRGB(255, 255, 0)};
	D3DLOCKED_RECT lr;
	t->LockRect(0, &lr, nullptr, 0);
	for (int i = 0; i < 4; ++i)
		((DWORD *)((uint8_t *)lr.pBits + (i / 2) * lr.Pitch))[i % 2] = texel[i];
	t->UnlockRect(0);
	D3DXMATRIX world, rot, trans, view, proj, wvp;
	D3DXMatrixRotationY(&rot, 0.5f);
	D3DXMatrixTranslation(&trans, 0.3f, 0.2f, 1.f);
	D3DXMatrixMultiply(&world, &rot, &trans);
	D3DXVECTOR3 eye(0.f, 0.5f, -3.f), at(0.f, 0.f, 0.f), up(0.f, 1.f, 0.f);
	D3DXMatrixLookAtLH(&view, &eye, &at, &up);
	D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.f, 0.5f, 50.f);
	D3DXMatrixMultiply(&wvp, &world, &view);
	D3DXMatrixMultiply(&wvp, &wvp, &proj);
	dev->SetTransform(D3DTS_WORLD, &world);
	dev->SetTransform(D3DTS_VIEW, &view);
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	struct V
	{
		float x, y, z;
		DWORD c;
		float u, v;
	} q[4] = {{-1, 1, 0, 0xffffffff, 0, 0},
	          {1, 1, 0, 0xffffffff, 1, 0},
	          {-1, -1, 0, 0xffffffff, 0, 1},
	          {1, -1, 0, 0xffffffff, 1, 1}};
	// Screen position (D3D pixel coordinates) of a point of the quad's plane.
	auto project = [&](float x, float y, float &sx, float &sy) {
		D3DXVECTOR3 p(x, y, 0.f), r;
		D3DXVec3TransformCoord(&r, &p, &wvp);
		sx = (r.x + 1.f) * 0.5f * W;
		sy = (1.f - r.y) * 0.5f * H;
	};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(40, 40, 40), 1.f, 0);
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, t);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
	// Each texel quadrant's centre (u, v = 0.25 or 0.75) shows that texel.
	for (int i = 0; i < 4; ++i) {
		float sx, sy;
		project(i % 2 ? 0.5f : -0.5f, i / 2 ? -0.5f : 0.5f, sx, sy);
		SCOPED_TRACE(i);
		EXPECT_RGB(Pixel((int)std::lround(sx), (int)std::lround(sy)), texel[i], 1);
	}
	// Two pixels inside each corner is the quad, two pixels outside is the clear colour.
	float cx, cy;
	project(0.f, 0.f, cx, cy);
	for (int i = 0; i < 4; ++i) {
		float sx, sy;
		project(q[i].x, q[i].y, sx, sy);
		float dx = sx < cx ? 1.f : -1.f, dy = sy < cy ? 1.f : -1.f, len = std::hypot(cx - sx, cy - sy);
		float ix = sx + (cx - sx) / len * 3.f, iy = sy + (cy - sy) / len * 3.f;
		SCOPED_TRACE(i);
		EXPECT_RGB(Pixel((int)std::lround(ix), (int)std::lround(iy)), texel[i], 1);
		EXPECT_RGB(Pixel((int)std::lround(sx - 2 * dx), (int)std::lround(sy - 2 * dy)),
		           D3DCOLOR_XRGB(40, 40, 40), 1);
	}
	// A nearer untextured quad drawn first hides the textured one.
	dev->SetTexture(0, nullptr);
	D3DXMATRIX near;
	D3DXMatrixTranslation(&near, 0.f, 0.f, -0.5f);
	D3DXMatrixMultiply(&near, &world, &near);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(40, 40, 40), 1.f, 0);
	V n[4];
	memcpy(n, q, sizeof n);
	for (V &v : n)
		v.c = D3DCOLOR_XRGB(255, 0, 255);
	dev->SetTransform(D3DTS_WORLD, &near);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, n, sizeof(V));
	dev->SetTransform(D3DTS_WORLD, &world);
	dev->SetTexture(0, t);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
	EXPECT_RGB(Pixel((int)std::lround(cx), (int)std::lround(cy)), D3DCOLOR_XRGB(255, 0, 255), 1);
	dev->SetTexture(0, nullptr);
	t->Release();
}

TEST_F(Fixture, Dxt1TextureDecodes)
{
	IDirect3DTexture9 *t = nullptr;
	HRESULT hr = dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr);
	if (hr == D3DERR_INVALIDCALL)
		GTEST_SKIP() << "S3TC not offered by this GL";
	ASSERT_EQ(hr, D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
	EXPECT_EQ(lr.Pitch, 8);
	// One block: colour0 pure red (0xF800), colour1 pure blue (0x001F); top two rows index 0,
	// bottom two rows index 1.
	uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
	memcpy(lr.pBits, block, 8);
	t->UnlockRect(0);
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xffffffff, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xffffffff, 1, 1}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, t);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 5), D3DCOLOR_XRGB(255, 0, 0), 2);
	EXPECT_RGB(Pixel(10, 60), D3DCOLOR_XRGB(0, 0, 255), 2);
	dev->SetTexture(0, nullptr);
	t->Release();
}

TEST_F(Fixture, DynamicVertexBufferAndIndexedDraw)
{
	IDirect3DVertexBuffer9 *vb = nullptr;
	IDirect3DIndexBuffer9 *ib = nullptr;
	ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
	                                  D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
	          D3D_OK);
	ASSERT_EQ(
	    dev->CreateIndexBuffer(6 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr),
	    D3D_OK);
	void *p;
	ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
	Quad((TLVertex *)p + 4, -0.5f, -0.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(9, 99, 199));
	vb->Unlock();
	ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
	uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
	memcpy(p, idx, sizeof idx);
	ib->Unlock();
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
	dev->SetIndices(ib);
	ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
	EXPECT_RGB(Pixel(40, 40), D3DCOLOR_XRGB(9, 99, 199), 1);
	dev->SetStreamSource(0, nullptr, 0, 0);
	dev->SetIndices(nullptr);
	vb->Release();
	ib->Release();
}

struct CompiledShader
{
	ID3DXBuffer *code = nullptr, *errors = nullptr;
	ID3DXConstantTable *table = nullptr;
	CompiledShader(const char *src, const char *profile)
	{
		HRESULT hr = D3DXCompileShader(src, (UINT)strlen(src), nullptr, nullptr, "main", profile, 0, &code,
		                               &errors, &table);
		EXPECT_EQ(hr, S_OK) << (errors ? (const char *)errors->GetBufferPointer() : "");
	}
	~CompiledShader()
	{
		for (ID3DXBuffer *b : {code, errors})
			if (b)
				b->Release();
		if (table)
			table->Release();
	}
	const DWORD *Words() const { return (const DWORD *)code->GetBufferPointer(); }
};

const char *kTintPS = R"(
sampler2D s0 : register(s0);
float4 g_tint;
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR0
{
	return tex2D(s0, uv) * g_tint * col;
}
)";

// An HLSL pixel shader on a pre-transformed quad (the fixed-function vertex stage feeds it): the
// constant set through the constant table tints the texture; alpha test still applies.
TEST_F(Fixture, HlslPixelShaderWithConstantTableAndAlphaTest)
{
	CompiledShader ps(kTintPS, "ps_2_0");
	ASSERT_TRUE(ps.code && ps.table);
	IDirect3DPixelShader9 *shader = nullptr;
	ASSERT_EQ(dev->CreatePixelShader(ps.Words(), &shader), D3D_OK);
	IDirect3DTexture9 *t = Checker(dev, D3DCOLOR_ARGB(255, 255, 255, 255), D3DCOLOR_ARGB(255, 0, 0, 255));
	D3DXVECTOR4 tint(1.f, 0.5f, 0.25f, 0.25f);
	ASSERT_EQ(ps.table->SetVector(dev, ps.table->GetConstantByName(nullptr, "g_tint"), &tint), D3D_OK);
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xffffffff, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xffffffff, 1, 1}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, t);
	dev->SetPixelShader(shader);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex)), D3D_OK);
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 128, 64), 2); // white texel, tinted
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(0, 0, 64), 2);     // blue texel, tinted
	// The shader's alpha is 0.25 (64): ALPHAREF 0x80 GREATER discards everything, 0x20 keeps it.
	dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
	dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
	dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), 0, 0);
	dev->SetRenderState(D3DRS_ALPHAREF, 0x20);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 128, 64), 2);
	// A new value through the table reaches the next draw.
	tint = D3DXVECTOR4(0.f, 1.f, 0.f, 1.f);
	ps.table->SetVector(dev, "g_tint", &tint);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(0, 255, 0), 2);
	dev->SetPixelShader(nullptr);
	dev->SetTexture(0, nullptr);
	shader->Release();
	t->Release();
}

// A vs_2_0 + ps_2_0 pair: the matrix set by SetMatrix places the triangle where the same matrix
// projects it here, with the pixel shader's constant colour.
TEST_F(Fixture, HlslVertexAndPixelShaderPair)
{
	CompiledShader vs(R"(
float4x4 g_wvp;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0)
{
	VS_OUT o;
	o.pos = mul(pos, g_wvp);
	o.col = col;
	return o;
}
)",
	                  "vs_2_0");
	CompiledShader ps(R"(
float4 g_add;
float4 main(float4 col : COLOR0) : COLOR0 { return col + g_add; }
)",
	                  "ps_2_0");
	ASSERT_TRUE(vs.code && ps.code);
	IDirect3DVertexShader9 *vsh = nullptr;
	IDirect3DPixelShader9 *psh = nullptr;
	ASSERT_EQ(dev->CreateVertexShader(vs.Words(), &vsh), D3D_OK);
	ASSERT_EQ(dev->CreatePixelShader(ps.Words(), &psh), D3D_OK);
	D3DXMATRIX world, view, proj, wvp;
	D3DXMatrixRotationY(&world, 0.4f);
	D3DXVECTOR3 eye(0.f, 0.f, -4.f), at(0.f, 0.f, 0.f), up(0.f, 1.f, 0.f);
	D3DXMatrixLookAtLH(&view, &eye, &at, &up);
	D3DXMatrixPerspectiveFovLH(&proj, 0.8f, 1.f, 1.f, 20.f);
	D3DXMatrixMultiply(&wvp, &world, &view);
	D3DXMatrixMultiply(&wvp, &wvp, &proj);
	ASSERT_EQ(vs.table->SetMatrix(dev, "g_wvp", &wvp), D3D_OK);
	D3DXVECTOR4 add(0.f, 0.f, 0.5f, 0.f);
	ASSERT_EQ(ps.table->SetVector(dev, "g_add", &add), D3D_OK);
	struct V
	{
		float x, y, z;
		DWORD c;
	} tri[3] = {{-1.f, -1.f, 0.f, 0xffff0000}, {0.f, 1.f, 0.f, 0xffff0000}, {1.f, -1.f, 0.f, 0xffff0000}};
	IDirect3DVertexDeclaration9 *decl = nullptr;
	D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
	                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
	                          D3DDECL_END()};
	ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl), D3D_OK);
	dev->SetVertexDeclaration(decl);
	dev->SetVertexShader(vsh);
	dev->SetPixelShader(psh);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
	auto project = [&](float x, float y, float &sx, float &sy) {
		D3DXVECTOR3 p(x, y, 0.f), r;
		D3DXVec3TransformCoord(&r, &p, &wvp);
		sx = (r.x + 1.f) * 0.5f * W;
		sy = (1.f - r.y) * 0.5f * H;
	};
	float cx, cy, tx, ty, lx, ly;
	project(0.f, -0.3f, cx, cy); // inside
	project(0.f, 1.f, tx, ty);   // apex
	project(-1.f, -1.f, lx, ly); // bottom left
	EXPECT_RGB(Pixel((int)cx, (int)cy), D3DCOLOR_XRGB(255, 0, 128), 1);
	EXPECT_RGB(Pixel((int)std::lround(tx), (int)std::lround(ty) + 3), D3DCOLOR_XRGB(255, 0, 128), 1);
	EXPECT_RGB(Pixel((int)std::lround(tx), (int)std::lround(ty) - 2), 0, 0);
	EXPECT_RGB(Pixel((int)std::lround(lx) + 3, (int)std::lround(ly) - 1), D3DCOLOR_XRGB(255, 0, 128), 1);
	EXPECT_RGB(Pixel((int)std::lround(lx) - 2, (int)std::lround(ly)), 0, 0);
	// Pixel centres and fill rule as for fixed-function vertices: a quad from (20, 20) to (30, 30)
	// in pixels covers pixels 20..29.
	D3DXMATRIX pixels;
	D3DXMatrixIdentity(&pixels);
	pixels._11 = 2.f / W, pixels._22 = -2.f / H, pixels._41 = -1.f, pixels._42 = 1.f;
	vs.table->SetMatrix(dev, "g_wvp", &pixels);
	V quad[4] = {
	    {20, 20, 0, 0xff00ff00}, {30, 20, 0, 0xff00ff00}, {20, 30, 0, 0xff00ff00}, {30, 30, 0, 0xff00ff00}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
	for (int i = 18; i <= 31; ++i) {
		DWORD want = i >= 20 && i <= 29 ? D3DCOLOR_XRGB(0, 255, 128) : 0;
		EXPECT_EQ(Pixel(i, 20) & 0xffffff, want & 0xffffff) << "column " << i;
		EXPECT_EQ(Pixel(20, i) & 0xffffff, want & 0xffffff) << "row " << i;
	}
	// Moved by a quarter pixel, it covers the centres 21..30.
	for (V &v : quad)
		v.x += 0.25f, v.y += 0.25f;
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
	for (int i = 18; i <= 31; ++i) {
		DWORD want = i >= 21 && i <= 30 ? D3DCOLOR_XRGB(0, 255, 128) : 0;
		EXPECT_EQ(Pixel(i, 21) & 0xffffff, want & 0xffffff) << "column " << i;
		EXPECT_EQ(Pixel(21, i) & 0xffffff, want & 0xffffff) << "row " << i;
	}
	IDirect3DVertexShader9 *got = nullptr;
	ASSERT_EQ(dev->GetVertexShader(&got), D3D_OK);
	EXPECT_EQ(got, vsh);
	got->Release();
	dev->SetVertexShader(nullptr);
	dev->SetPixelShader(nullptr);
	dev->SetVertexDeclaration(nullptr);
	decl->Release();
	vsh->Release();
	psh->Release();
}

// D3DRS_WRAPn: coordinate set n is interpolated the short way round (0.8 -> 1.2 through the
// seam instead of back to 0.2), for the set a stage reads and for shader draws alike; the
// other sets, the other components and the plain state draw as before.
TEST_F(Fixture, TextureWrapTakesTheShortWayThroughTheSeam)
{
	const DWORD band[4] = {D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 255, 0), D3DCOLOR_XRGB(0, 0, 255),
	                       D3DCOLOR_XRGB(255, 255, 255)};
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(dev->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
	memcpy(lr.pBits, band, sizeof band);
	t->UnlockRect(0);
	// Set 0 and set 1 both cross the seam: u from 0.8 at the left edge to 0.2 at the right.
	struct V
	{
		float x, y, z, rhw;
		float u0, v0, u1, v1;
	} q[4] = {{-0.5f, -0.5f, 0, 1, 0.8f, 0, 0.8f, 0},
	          {63.5f, -0.5f, 0, 1, 0.2f, 0, 0.2f, 0},
	          {-0.5f, 63.5f, 0, 1, 0.8f, 1, 0.8f, 1},
	          {63.5f, 63.5f, 0, 1, 0.2f, 1, 0.2f, 1}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
	dev->SetTexture(0, t);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
	dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
	auto expectBands = [&](int left, int right, const char *what) {
		EXPECT_EQ(Pixel(8, 32) & 0xffffff, band[left] & 0xffffff) << what;
		EXPECT_EQ(Pixel(56, 32) & 0xffffff, band[right] & 0xffffff) << what;
	};
	struct Case
	{
		DWORD wrap0, wrap1, texcoordIndex;
		bool wrapped;
		const char *what;
	} cases[] = {
	    {0, 0, 0, false, "no wrap"},
	    {D3DWRAPCOORD_0, 0, 0, true, "set 0 wrapped in u"},
	    {D3DWRAPCOORD_1 | D3DWRAPCOORD_2 | D3DWRAPCOORD_3, 0, 0, false, "set 0 wrapped in v, w, q only"},
	    {0, D3DWRAPCOORD_0, 0, false, "set 1 wrapped, stage reads set 0"},
	    {0, D3DWRAPCOORD_0, 1, true, "set 1 wrapped, stage reads set 1"},
	    {D3DWRAPCOORD_0, 0, 1, false, "set 0 wrapped, stage reads set 1"},
	    {0, 0, 0, false, "wrap off again"},
	};
	for (const Case &c : cases) {
		dev->SetRenderState(D3DRS_WRAP0, c.wrap0);
		dev->SetRenderState((D3DRENDERSTATETYPE)129, c.wrap1); // raw number, as scripts set it
		dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.texcoordIndex);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		expectBands(c.wrapped ? 3 : 2, c.wrapped ? 0 : 1, c.what);
	}
	dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);

	// Lines wrap by the same rule; points have nothing to wrap and still draw.
	dev->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0);
	V line[2] = {{-0.5f, 32, 0, 1, 0.8f, 0, 0, 0}, {63.5f, 32, 0, 1, 0.2f, 0, 0, 0}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(V)), D3D_OK);
	expectBands(3, 0, "line");
	V point = {10, 10, 0, 1, 0.1f, 0, 0, 0};
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(V)), D3D_OK);
	EXPECT_EQ(Pixel(10, 10) & 0xffffff, band[0] & 0xffffff) << "point";

	// A vertex and pixel shader pair: the state applies to the shader's TEXCOORD0 output.
	CompiledShader vs(R"(
float4x4 g_pixels;
struct VS_OUT { float4 pos : POSITION; float4 flat : TEXCOORD1; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
	VS_OUT o;
	o.pos = mul(float4(pos.xy, 0.0, 1.0), g_pixels);
	o.uv = uv;
	o.flat = float4(1.0, 1.0, 1.0, 1.0);
	return o;
}
)",
	                  "vs_2_0");
	CompiledShader ps(R"(
sampler2D s0 : register(s0);
float4 main(float2 uv : TEXCOORD0, float4 k : TEXCOORD1) : COLOR0 { return tex2D(s0, uv) * k; }
)",
	                  "ps_2_0");
	ASSERT_TRUE(vs.code && ps.code);
	IDirect3DVertexShader9 *vsh = nullptr;
	IDirect3DPixelShader9 *psh = nullptr;
	ASSERT_EQ(dev->CreateVertexShader(vs.Words(), &vsh), D3D_OK);
	ASSERT_EQ(dev->CreatePixelShader(ps.Words(), &psh), D3D_OK);
	D3DXMATRIX pixels;
	D3DXMatrixIdentity(&pixels);
	pixels._11 = 2.f / W, pixels._22 = -2.f / H, pixels._41 = -1.f, pixels._42 = 1.f;
	vs.table->SetMatrix(dev, "g_pixels", &pixels);
	IDirect3DVertexDeclaration9 *decl = nullptr;
	D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
	                          {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
	                          D3DDECL_END()};
	ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl), D3D_OK);
	dev->SetVertexDeclaration(decl);
	dev->SetVertexShader(vsh);
	dev->SetPixelShader(psh);
	for (DWORD wrap : {(DWORD)D3DWRAPCOORD_0, (DWORD)0}) {
		dev->SetRenderState(D3DRS_WRAP0, wrap);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
		expectBands(wrap ? 3 : 2, wrap ? 0 : 1, wrap ? "shaders, wrapped" : "shaders, plain");
	}
	dev->SetVertexShader(nullptr);
	dev->SetPixelShader(nullptr);
	dev->SetVertexDeclaration(nullptr);
	decl->Release();
	vsh->Release();
	psh->Release();
	dev->SetTexture(0, nullptr);
	t->Release();
}

// An FVF code set on the device becomes the declaration it describes: XYZB1 is a position and
// one blend weight, with a last beta given as indices the weights are one fewer.
TEST_F(Fixture, FvfCodesBecomeTheirDeclarations)
{
	struct Case
	{
		DWORD fvf;
		std::vector<std::pair<BYTE, BYTE>> el; // usage, type
	} cases[] = {
	    {D3DFVF_XYZB1, {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3}, {D3DDECLUSAGE_BLENDWEIGHT, D3DDECLTYPE_FLOAT1}}},
	    {D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL,
	     {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3},
	      {D3DDECLUSAGE_BLENDWEIGHT, D3DDECLTYPE_FLOAT2},
	      {D3DDECLUSAGE_BLENDINDICES, D3DDECLTYPE_UBYTE4},
	      {D3DDECLUSAGE_NORMAL, D3DDECLTYPE_FLOAT3}}},
	    {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
	     {{D3DDECLUSAGE_POSITIONT, D3DDECLTYPE_FLOAT4},
	      {D3DDECLUSAGE_COLOR, D3DDECLTYPE_D3DCOLOR},
	      {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2}}},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(dev->SetFVF(c.fvf), D3D_OK) << std::hex << c.fvf;
		IDirect3DVertexDeclaration9 *decl = nullptr;
		ASSERT_EQ(dev->GetVertexDeclaration(&decl), D3D_OK);
		ASSERT_NE(decl, nullptr);
		D3DVERTEXELEMENT9 el[MAXD3DDECLLENGTH + 1];
		UINT n = MAXD3DDECLLENGTH + 1;
		ASSERT_EQ(decl->GetDeclaration(el, &n), D3D_OK);
		decl->Release();
		ASSERT_EQ(n, c.el.size() + 1) << std::hex << c.fvf; // with the end marker
		WORD offset = 0;
		for (size_t i = 0; i < c.el.size(); ++i) {
			EXPECT_EQ(el[i].Usage, c.el[i].first) << std::hex << c.fvf << " element " << i;
			EXPECT_EQ(el[i].Type, c.el[i].second) << std::hex << c.fvf << " element " << i;
			EXPECT_EQ(el[i].Offset, offset);
			offset += (WORD)D3D9_DeclTypeSize(el[i].Type);
		}
	}
}

// Resources keep private data by GUID: bytes copied, or an interface held until freed or
// replaced; a cube texture's data is its texture's.
TEST_F(Fixture, ResourcesKeepPrivateData)
{
	static const GUID kA = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
	static const GUID kB = {0x4321, 0x8765, 0xcba9, {8, 7, 6, 5, 4, 3, 2, 1}};
	IDirect3DTexture9 *tex = nullptr, *held = nullptr;
	ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
	ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &held, nullptr), D3D_OK);
	const char bytes[] = "private";
	EXPECT_EQ(tex->SetPrivateData(kA, nullptr, 4, 0), D3DERR_INVALIDCALL);
	ASSERT_EQ(tex->SetPrivateData(kA, bytes, sizeof bytes, 0), D3D_OK);
	char got[32] = {};
	DWORD size = 0;
	EXPECT_EQ(tex->GetPrivateData(kA, nullptr, &size), D3D_OK);
	EXPECT_EQ(size, sizeof bytes);
	size = 3;
	EXPECT_EQ(tex->GetPrivateData(kA, got, &size), D3DERR_MOREDATA);
	EXPECT_EQ(size, sizeof bytes);
	size = sizeof got;
	ASSERT_EQ(tex->GetPrivateData(kA, got, &size), D3D_OK);
	EXPECT_STREQ(got, "private");
	EXPECT_EQ(tex->GetPrivateData(kB, got, &size), D3DERR_NOTFOUND);

	// An interface is held while stored, and each Get hands out a reference of its own.
	IUnknown *obj = held;
	EXPECT_EQ(tex->SetPrivateData(kB, &obj, 2, D3DSPD_IUNKNOWN), D3DERR_INVALIDCALL);
	ASSERT_EQ(tex->SetPrivateData(kB, &obj, sizeof obj, D3DSPD_IUNKNOWN), D3D_OK);
	EXPECT_EQ(held->AddRef(), 3u);
	held->Release();
	IUnknown *back = nullptr;
	size = sizeof back;
	ASSERT_EQ(tex->GetPrivateData(kB, &back, &size), D3D_OK);
	EXPECT_EQ(back, obj);
	back->Release();
	EXPECT_EQ(tex->FreePrivateData(kB), D3D_OK);
	EXPECT_EQ(tex->FreePrivateData(kB), D3DERR_NOTFOUND);
	EXPECT_EQ(held->Release(), 0u); // freeing let go of the reference

	EXPECT_EQ(tex->SetPriority(5), 0u);
	EXPECT_EQ(tex->GetPriority(), 5u);
	EXPECT_EQ(tex->Release(), 0u);

	IDirect3DCubeTexture9 *cube = nullptr;
	ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
	ASSERT_EQ(cube->SetPrivateData(kA, bytes, sizeof bytes, 0), D3D_OK);
	IDirect3DBaseTexture9 *base = nullptr;
	ASSERT_EQ(cube->QueryInterface(IID_IDirect3DBaseTexture9, (void **)&base), D3D_OK);
	size = sizeof got;
	EXPECT_EQ(base->GetPrivateData(kA, got, &size), D3D_OK);
	base->Release();
	cube->Release();
}

} // namespace

// Flat shading gives a whole triangle the colours of its first vertex (of a strip's second
// triangle: the strip's second vertex); Gouraud blends them.
TEST_F(Fixture, FlatShadingTakesTheFirstVertex)
{
	// The second pass draws through the texture-wrapping geometry stage (a white texture whose
	// coordinates wrap), which must keep the same first vertices.
	IDirect3DTexture9 *white = Checker(dev, 0xffffffff, 0xffffffff);
	for (DWORD wrap : {(DWORD)0, (DWORD)D3DWRAPCOORD_0}) {
		SCOPED_TRACE(wrap ? "wrapped" : "plain");
		dev->SetTexture(0, wrap ? white : nullptr);
		dev->SetRenderState(D3DRS_WRAP0, wrap);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
		TLTexVertex strip[4] = {{-0.5f, -0.5f, 0, 1, D3DCOLOR_XRGB(255, 0, 0), 0.9f, 0},
		                        {63.5f, -0.5f, 0, 1, D3DCOLOR_XRGB(0, 255, 0), 0.1f, 0},
		                        {-0.5f, 63.5f, 0, 1, D3DCOLOR_XRGB(0, 0, 255), 0.9f, 0},
		                        {63.5f, 63.5f, 0, 1, D3DCOLOR_XRGB(255, 255, 255), 0.1f, 0}};
		dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TLTexVertex)), D3D_OK);
		EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 0, 0), 1);
		EXPECT_RGB(Pixel(30, 30), D3DCOLOR_XRGB(255, 0, 0), 1);
		EXPECT_RGB(Pixel(53, 53), D3DCOLOR_XRGB(0, 255, 0), 1);
		// A fan's triangles (v0, v1, v2), (v0, v2, v3): flat colours of v1 and v2.
		TLTexVertex fan[4] = {strip[0], strip[1], strip[3], strip[2]};
		fan[0].color = D3DCOLOR_XRGB(9, 9, 9);
		ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TLTexVertex)), D3D_OK);
		EXPECT_RGB(Pixel(53, 10), D3DCOLOR_XRGB(0, 255, 0), 1);
		EXPECT_RGB(Pixel(10, 53), D3DCOLOR_XRGB(255, 255, 255), 1);
		dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
		dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TLTexVertex));
		DWORD c = Pixel(10, 10);
		EXPECT_GT((c >> 8) & 0xff, 20u) << std::hex << c; // green and blue blended in
		EXPECT_GT(c & 0xff, 20u) << std::hex << c;
	}
	dev->SetRenderState(D3DRS_WRAP0, 0);
	dev->SetTexture(0, nullptr);
	white->Release();
}

// Stencil written by one quad masks the next; colour write mask and reverse-subtract blending.
TEST_F(Fixture, StencilColourMaskAndBlendOp)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, D3DCOLOR_XRGB(100, 100, 100), 1.f, 0);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	TLVertex q[4];
	// Left half writes stencil 1 and no colour.
	dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
	dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
	dev->SetRenderState(D3DRS_STENCILREF, 1);
	dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
	dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
	Quad(q, -0.5f, -0.5f, 31.5f, 63.5f, 0.f, D3DCOLOR_XRGB(255, 255, 255));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(100, 100, 100), 0);
	// Red over everything where stencil is 1, writing red and green only.
	dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
	dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
	dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN);
	Quad(q, -0.5f, -0.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(255, 0, 255));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 0, 100), 0);
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(100, 100, 100), 0);
	// Destination minus source on the right half: 100 - 40.
	dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
	dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
	Quad(q, 31.5f, -0.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(40, 40, 40));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(60, 60, 60), 1);
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 0, 100), 0);
}

// Draws queued before a D3DLOCK_DISCARD keep the old vertices; D3DLOCK_NOOVERWRITE appends
// behind queued draws; a read-only lock sees what was written.
TEST_F(Fixture, DynamicBufferDiscardAndNoOverwrite)
{
	IDirect3DVertexBuffer9 *vb = nullptr;
	ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
	                                  D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
	          D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
	void *p;
	ASSERT_EQ(vb->Lock(0, 4 * sizeof(TLVertex), &p, D3DLOCK_DISCARD), D3D_OK);
	Quad((TLVertex *)p, -0.5f, -0.5f, 31.5f, 31.5f, 0.f, D3DCOLOR_XRGB(255, 0, 0));
	vb->Unlock();
	dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
	ASSERT_EQ(vb->Lock(0, 4 * sizeof(TLVertex), &p, D3DLOCK_DISCARD), D3D_OK);
	Quad((TLVertex *)p, 31.5f, -0.5f, 63.5f, 31.5f, 0.f, D3DCOLOR_XRGB(0, 0, 255));
	vb->Unlock();
	dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
	ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
	Quad((TLVertex *)p, -0.5f, 31.5f, 63.5f, 63.5f, 0.f, D3DCOLOR_XRGB(0, 255, 0));
	vb->Unlock();
	dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2);
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(255, 0, 0), 1);
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(0, 0, 255), 1);
	EXPECT_RGB(Pixel(30, 50), D3DCOLOR_XRGB(0, 255, 0), 1);
	ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
	EXPECT_EQ(((TLVertex *)p)[0].color, D3DCOLOR_XRGB(0, 0, 255));
	EXPECT_EQ(((TLVertex *)p)[4].color, D3DCOLOR_XRGB(0, 255, 0));
	vb->Unlock();
	EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
	EXPECT_EQ(vb->Lock(4 * sizeof(TLVertex), 5 * sizeof(TLVertex), &p, 0), D3DERR_INVALIDCALL);
	// A draw reading past the buffer's 8 vertices is refused, whatever the stream offset.
	EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 2), D3DERR_INVALIDCALL);
	dev->SetStreamSource(0, vb, sizeof(TLVertex), sizeof(TLVertex));
	EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3DERR_INVALIDCALL);
	EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 3, 2), D3D_OK);
	dev->SetStreamSource(0, nullptr, 0, 0);
	vb->Release();
}

// Small managed buffers share GL stores: each draws its own bytes (vertices and indices found at
// their place in the store, 16- and 32-bit indices), a buffer freed and made again reads as zeros,
// a buffer rewritten after a draw draws what was written, a buffer too large to share keeps a
// store of its own, and all of them draw the same after the device is lost and reset.
TEST_F(Fixture, ManagedBuffersDrawTheirOwnBytes)
{
	D3D9_SetDrawRuns(dev, false); // every draw reads the GL stores
	const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
	// Quad i fills the 32 x 32 corner i (left to right, top to bottom); buffer 3 is large.
	const UINT sizes[4] = {4 * sizeof(TLVertex), 4 * sizeof(TLVertex), 7 * sizeof(TLVertex), 300 << 10};
	auto fill = [&](IDirect3DVertexBuffer9 *vb, int corner, DWORD colour) {
		void *p = nullptr;
		ASSERT_EQ(vb->Lock(0, 4 * sizeof(TLVertex), &p, 0), D3D_OK);
		const float x = (corner % 2) * 32.f - 0.5f, y = (corner / 2) * 32.f - 0.5f;
		Quad((TLVertex *)p, x, y, x + 32, y + 32, 0.f, colour);
		vb->Unlock();
	};
	IDirect3DVertexBuffer9 *vb[4] = {};
	DWORD colours[4] = {D3DCOLOR_XRGB(200, 0, 0), D3DCOLOR_XRGB(0, 200, 0), D3DCOLOR_XRGB(0, 0, 200),
	                          D3DCOLOR_XRGB(200, 200, 0)};
	for (int i = 0; i < 4; i++) {
		ASSERT_EQ(dev->CreateVertexBuffer(sizes[i], D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb[i], nullptr),
		          D3D_OK);
		fill(vb[i], i, colours[i]);
	}
	IDirect3DIndexBuffer9 *ib16 = nullptr, *ib32 = nullptr;
	ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib16, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->CreateIndexBuffer(6 * 4, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib32, nullptr),
	          D3D_OK);
	void *p = nullptr;
	ASSERT_EQ(ib16->Lock(0, 0, &p, 0), D3D_OK);
	const WORD i16[6] = {0, 1, 2, 2, 1, 3};
	memcpy(p, i16, sizeof i16);
	ib16->Unlock();
	ASSERT_EQ(ib32->Lock(0, 0, &p, 0), D3D_OK);
	const DWORD i32[6] = {0, 1, 2, 2, 1, 3};
	memcpy(p, i32, sizeof i32);
	ib32->Unlock();

	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetFVF(fvf);
	auto drawAll = [&](const char *when) {
		SCOPED_TRACE(when);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		for (int i = 0; i < 4; i++) {
			dev->SetStreamSource(0, vb[i], 0, sizeof(TLVertex));
			dev->SetIndices(i % 2 ? ib32 : ib16);
			ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
		}
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(i);
			EXPECT_RGB(Pixel((i % 2) * 32 + 16, (i / 2) * 32 + 16), colours[i], 1);
		}
	};
	drawAll("first draw");

	// Freed and made again: the new buffer's bytes are zeros, not the old quad's.
	dev->SetStreamSource(0, nullptr, 0, 0);
	vb[1]->Release();
	ASSERT_EQ(dev->CreateVertexBuffer(sizes[1], D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb[1], nullptr), D3D_OK);
	ASSERT_EQ(vb[1]->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
	EXPECT_EQ(std::vector<uint8_t>((uint8_t *)p, (uint8_t *)p + sizes[1]), std::vector<uint8_t>(sizes[1], 0));
	vb[1]->Unlock();
	fill(vb[1], 1, colours[1]);
	// Rewritten after it was drawn: the next draw takes the new colour.
	colours[0] = D3DCOLOR_XRGB(0, 200, 200);
	fill(vb[0], 0, colours[0]);
	drawAll("after a buffer was made again and one rewritten");

	dev->SetStreamSource(0, nullptr, 0, 0);
	dev->SetIndices(nullptr);
	D3D9_ForceDeviceLost(dev);
	ASSERT_EQ(dev->Reset(&pp), D3D_OK);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetFVF(fvf);
	drawAll("after a reset");

	dev->SetStreamSource(0, nullptr, 0, 0);
	dev->SetIndices(nullptr);
	for (IDirect3DVertexBuffer9 *b : vb)
		b->Release();
	ib16->Release();
	ib32->Release();
}

// Bump mapping: a V8U8 stage moves the next stage's coordinates through the bump matrix, and an
// X8L8V8U8 stage with BUMPENVMAPLUMINANCE scales its colour by L * scale + offset.
TEST_F(Fixture, BumpEnvMapMovesAndScalesTheNextStage)
{
	IDirect3DTexture9 *checker = Checker(dev, D3DCOLOR_XRGB(255, 0, 0), D3DCOLOR_XRGB(0, 0, 255));
	IDirect3DTexture9 *bump = nullptr, *bumpL = nullptr;
	ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump, nullptr), D3D_OK);
	ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_X8L8V8U8, D3DPOOL_MANAGED, &bumpL, nullptr), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(bump->LockRect(0, &lr, nullptr, 0), D3D_OK);
	((int8_t *)lr.pBits)[0] = 127; // du = 1.0
	((int8_t *)lr.pBits)[1] = 0;   // dv = 0
	bump->UnlockRect(0);
	ASSERT_EQ(bumpL->LockRect(0, &lr, nullptr, 0), D3D_OK);
	((uint8_t *)lr.pBits)[0] = 0;
	((uint8_t *)lr.pBits)[1] = 0;
	((uint8_t *)lr.pBits)[2] = 0x80; // L
	bumpL->UnlockRect(0);
	TLTexVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0},
	                    {63.5f, -0.5f, 0, 1, 0xffffffff, 1, 0},
	                    {-0.5f, 63.5f, 0, 1, 0xffffffff, 0, 1},
	                    {63.5f, 63.5f, 0, 1, 0xffffffff, 1, 1}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->SetTexture(0, bump);
	dev->SetTexture(1, checker);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
	dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
	// Matrix (0.5, 0; 0, 0): the checker moves by half its width and its columns swap.
	dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, F2DW(0.5f));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(0, 0, 255), 2);
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(255, 0, 0), 2);
	// The stored states read back as given.
	DWORD d = 0;
	dev->GetTextureStageState(0, D3DTSS_BUMPENVMAT00, &d);
	EXPECT_EQ(d, F2DW(0.5f));
	// Luminance 0x80 / 255 times scale 1, offset 0: half the colour, no move.
	dev->SetTexture(0, bumpL);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
	dev->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, F2DW(1.f));
	dev->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, F2DW(0.f));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLTexVertex));
	EXPECT_RGB(Pixel(10, 10), D3DCOLOR_XRGB(128, 0, 0), 3);
	EXPECT_RGB(Pixel(50, 10), D3DCOLOR_XRGB(0, 0, 128), 3);
	dev->SetTexture(0, nullptr);
	dev->SetTexture(1, nullptr);
	checker->Release();
	bump->Release();
	bumpL->Release();
}

// GetFrontBufferData answers the image last presented, whatever has been drawn since.
TEST_F(Fixture, FrontBufferDataIsThePresentedImage)
{
	IDirect3DSurface9 *shot = nullptr, *small = nullptr;
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shot, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W / 2, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
	          D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 10, 20), 1.f, 0);
	D3DRECT r = {0, 0, 8, 8};
	dev->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.f, 0);
	ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.f, 0);
	ASSERT_EQ(dev->GetFrontBufferData(0, shot), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	auto at = [&](int x, int y) { return ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x]; };
	EXPECT_EQ(at(3, 3), D3DCOLOR_ARGB(255, 1, 2, 3));
	EXPECT_EQ(at(40, 40), D3DCOLOR_ARGB(255, 200, 10, 20));
	shot->UnlockRect();
	EXPECT_RGB(Pixel(40, 40), D3DCOLOR_XRGB(0, 0, 255), 0);
	EXPECT_EQ(dev->GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
	small->Release();
	shot->Release();
}

// The gamma ramp is applied to the presented image in full screen (the caps promise full-screen
// gamma) and not in a window; GetGammaRamp answers the ramp set.
TEST_F(Fixture, GammaRampAppliesToThePresentedImageInFullScreen)
{
	// Full screen changes the display mode of a real desktop: only headless.
	if (strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0)
		GTEST_SKIP() << "full screen only tried on the offscreen video driver";
	D3DCAPS9 caps;
	ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
	ASSERT_TRUE(caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA);
	D3DGAMMARAMP ramp;
	for (int i = 0; i < 256; ++i) // halves every channel
		ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(i * 128);
	dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
	D3DGAMMARAMP back;
	dev->GetGammaRamp(0, &back);
	EXPECT_EQ(memcmp(&back, &ramp, sizeof ramp), 0);
	D3D9_SetWindowCopy(dev, true); // the window's own buffer is read below
	auto presented = [&]() {
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 100, 40), 1.f, 0);
		EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
		uint8_t px[4] = {};
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadPixels(W / 2, H / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
		return D3DCOLOR_XRGB(px[2], px[1], px[0]);
	};
	EXPECT_RGB(presented(), D3DCOLOR_XRGB(200, 100, 40), 1);
	pp.Windowed = FALSE;
	ASSERT_EQ(dev->Reset(&pp), D3D_OK);
	dev->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
	EXPECT_RGB(presented(), D3DCOLOR_XRGB(100, 50, 20), 1);
	// The back buffer itself keeps the colours as drawn.
	EXPECT_RGB(Pixel(5, 5), D3DCOLOR_XRGB(200, 100, 40), 0);
	pp.Windowed = TRUE;
	ASSERT_EQ(dev->Reset(&pp), D3D_OK);
}
