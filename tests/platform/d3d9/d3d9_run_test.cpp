// d3d9_run_test.cpp: runs of small draws (consecutive fixed-function triangle-list draws that
// differ only in their world matrix go to GL as one draw) and the front buffer that Present keeps
// by exchanging textures. Frames are read back from the real device and compared with the same
// frames drawn one GL draw per call.
#include "common/testdevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

const int W = 64, H = 64;

struct DrawRuns : fire_test::DeviceTest
{
	uint64_t GlDraws()
	{
		uint64_t gl = 0;
		D3D9_GetDrawCounts(dev, nullptr, &gl);
		return gl;
	}
	// Draws `scene` after a clear, with runs on or off, and returns the frame and the GL draws it took.
	std::vector<DWORD> Draw(const std::function<void()> &scene, bool runs, uint64_t *glDraws = nullptr)
	{
		D3D9_SetDrawRuns(dev, runs);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(10, 20, 30), 1.f, 0);
		const uint64_t before = GlDraws();
		dev->BeginScene();
		scene();
		dev->EndScene();
		if (glDraws)
			*glDraws = GlDraws() - before;
		D3D9_SetDrawRuns(dev, true);
		return td.Frame();
	}
	void Camera()
	{
		D3DXMATRIX view, proj;
		D3DXMatrixIdentity(&view);
		D3DXMatrixOrthoOffCenterLH(&proj, 0.f, (float)W, (float)H, 0.f, 0.f, 10.f);
		dev->SetTransform(D3DTS_VIEW, &view);
		dev->SetTransform(D3DTS_PROJECTION, &proj);
	}
};

struct Vertex // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE
{
	float x, y, z, nx, ny, nz;
	DWORD c;
};
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

struct TLVertex
{
	float x, y, z, rhw;
	DWORD c;
};

// A unit quad (two triangles) facing -z, one colour per corner, and its six indices.
const Vertex kQuad[4] = {{0, 0, 1, 0, 0, -1, 0xffff0000},
                         {1, 0, 1, 0, 0, -1, 0xff00ff00},
                         {0, 1, 1, 0, 0, -1, 0xff0000ff},
                         {1, 1, 1, 0, 0, -1, 0xffffffff}};
const WORD kIdx[6] = {0, 1, 2, 2, 1, 3};

D3DXMATRIX Place(int i, float size = 6.f)
{
	D3DXMATRIX s, r, t;
	D3DXMatrixScaling(&s, size, size * 0.75f, 1.f);
	D3DXMatrixRotationZ(&r, 0.3f * (float)i);
	D3DXMatrixTranslation(&t, 4.f + (float)((i * 7) % 52), 4.f + (float)((i * 11) % 52), 0.f);
	return s * r * t;
}

// Every way a small draw reaches the device draws the same pixels in a run as alone, and a run
// of them is one GL draw.
TEST_F(DrawRuns, RunsDrawTheSamePixelsAsSingleDraws)
{
	Camera();
	IDirect3DVertexBuffer9 *vb = nullptr;
	IDirect3DIndexBuffer9 *ib = nullptr;
	ASSERT_EQ(dev->CreateVertexBuffer(sizeof kQuad * 2, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
	ASSERT_EQ(dev->CreateIndexBuffer(sizeof kIdx, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
	void *p = nullptr;
	ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
	memcpy(p, kQuad, sizeof kQuad); // vertices 0-3 unused, the quad at 4-7 (a base vertex index)
	memcpy((uint8_t *)p + sizeof kQuad, kQuad, sizeof kQuad);
	vb->Unlock();
	ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
	memcpy(p, kIdx, sizeof kIdx);
	ib->Unlock();
	Vertex list[6];
	for (int k = 0; k < 6; ++k)
		list[k] = kQuad[kIdx[k]];
	const Vertex fan[4] = {kQuad[0], kQuad[1], kQuad[3], kQuad[2]};
	const int kQuads = 40;
	struct Case
	{
		const char *name;
		std::function<void(int)> draw;
	};
	const Case cases[] = {
	    {"indexed from buffers",
	     [&](int) {
		     dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
		     dev->SetIndices(ib);
		     dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2);
	     }},
	    {"from a buffer",
	     [&](int) {
		     dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
		     dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); // a triangle of the quad
	     }},
	    {"from memory", [&](int) { dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(Vertex)); }},
	    {"indexed from memory",
	     [&](int) {
		     dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIdx, D3DFMT_INDEX16, kQuad, sizeof(Vertex));
	     }},
	    {"a strip from memory", [&](int) { dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(Vertex)); }},
	    {"a fan from memory", [&](int) { dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(Vertex)); }},
	};
	for (const Case &c : cases) {
		for (int lit = 0; lit < 3; ++lit) { // unlit, lit, flat-shaded
			auto scene = [&]() {
				dev->SetFVF(kFvf);
				dev->SetRenderState(D3DRS_SHADEMODE, lit == 2 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
				dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
				dev->SetRenderState(D3DRS_LIGHTING, lit);
				dev->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
				D3DLIGHT9 light = {};
				light.Type = D3DLIGHT_DIRECTIONAL;
				light.Diffuse = {1.f, 0.8f, 0.6f, 1.f};
				light.Direction = {0.5f, 0.3f, 1.f};
				dev->SetLight(0, &light);
				dev->LightEnable(0, TRUE);
				D3DMATERIAL9 m = {};
				m.Diffuse = {1.f, 1.f, 1.f, 1.f};
				dev->SetMaterial(&m);
				for (int i = 0; i < kQuads; ++i) {
					// Rotated about x too when lit: the normals turn with the world matrix.
					D3DXMATRIX w = Place(i), rx;
					D3DXMatrixRotationX(&rx, lit ? 0.5f : 0.f);
					w = rx * w;
					dev->SetTransform(D3DTS_WORLD, &w);
					c.draw(i);
				}
			};
			uint64_t alone = 0, run = 0;
			const std::vector<DWORD> expected = Draw(scene, false, &alone), got = Draw(scene, true, &run);
			EXPECT_EQ(alone, (uint64_t)kQuads) << c.name;
			EXPECT_EQ(run, 1u) << c.name;
			int differ = 0;
			for (size_t k = 0; k < got.size(); ++k)
				differ += got[k] != expected[k];
			EXPECT_EQ(differ, 0) << c.name << " " << lit;
			EXPECT_NE(got, Draw([] {}, true)) << c.name << ": nothing drawn";
		}
	}
	dev->SetStreamSource(0, nullptr, 0, 0);
	dev->SetIndices(nullptr);
	vb->Release();
	ib->Release();
}

// Pre-transformed vertices join runs too; a draw too big, a projective world matrix, a vertex
// shader's absence aside, a state change: each ends the run or stays out of it, and the pixels
// stay what single draws give.
TEST_F(DrawRuns, WhatEndsARun)
{
	Camera();
	auto tl = [&](float x, float y, DWORD c) {
		TLVertex v[6] = {{x, y, 0.5f, 1, c}, {x + 5, y, 0.5f, 1, c}, {x, y + 5, 0.5f, 1, c},
		                 {x, y + 5, 0.5f, 1, c}, {x + 5, y, 0.5f, 1, c}, {x + 5, y + 5, 0.5f, 1, c}};
		dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
		dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex));
	};
	// A block that draws in the texture factor's colour, as a material applied to each sprite.
	IDirect3DStateBlock9 *block = nullptr;
	dev->BeginStateBlock();
	dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff20c040);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
	ASSERT_EQ(dev->EndStateBlock(&block), D3D_OK);
	std::vector<Vertex> big(300 * 3);
	for (size_t k = 0; k < big.size(); ++k)
		big[k] = kQuad[kIdx[k % 3]];
	struct Case
	{
		const char *name;
		uint64_t glDraws;
		std::function<void()> scene;
	};
	const Case cases[] = {
	    {"pre-transformed", 1,
	     [&] {
		     for (int i = 0; i < 10; ++i)
			     tl(2.f + 6 * i, 3.f, 0xff00ff00);
	     }},
	    {"a render state between", 2,
	     [&] {
		     tl(2, 3, 0xff00ff00);
		     tl(9, 3, 0xff00ff00);
		     dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
		     tl(16, 3, 0xff00ff00);
		     dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	     }},
	    {"the same state set again", 1,
	     [&] {
		     tl(2, 3, 0xff00ff00);
		     dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
		     dev->SetTexture(0, nullptr);
		     tl(9, 3, 0xff00ff00);
	     }},
	    {"a state block applied before each draw", 3,
	     [&] {
		     for (int i = 0; i < 4; ++i) {
			     block->Apply();
			     tl(2.f + 6 * i, 3.f, 0xff00ff00);
		     }
		     dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xffc02040); // ends the run
		     tl(2, 20, 0xff00ff00);
		     block->Apply(); // brings its colour back, in a third draw
		     tl(9, 20, 0xff00ff00);
		     tl(16, 20, 0xff00ff00);
		     dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
		     dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	     }},
	    {"a draw of 300 triangles", 3,
	     [&] {
		     tl(2, 3, 0xff00ff00);
		     D3DXMATRIX w = Place(3, 20.f);
		     dev->SetTransform(D3DTS_WORLD, &w);
		     dev->SetFVF(kFvf);
		     dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 300, big.data(), sizeof(Vertex));
		     tl(30, 30, 0xffff00ff);
	     }},
	    {"a projective world matrix", 3,
	     [&] {
		     dev->SetFVF(kFvf);
		     D3DXMATRIX w = Place(1);
		     dev->SetTransform(D3DTS_WORLD, &w);
		     dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kQuad, sizeof(Vertex));
		     w._34 = 0.01f;
		     dev->SetTransform(D3DTS_WORLD, &w);
		     dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kQuad, sizeof(Vertex));
		     w = Place(2);
		     dev->SetTransform(D3DTS_WORLD, &w);
		     dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kQuad, sizeof(Vertex));
	     }},
	    {"a strip after a list", 1,
	     [&] {
		     TLVertex v[4] = {{40, 40, 0.5f, 1, 0xffffffff}, {50, 40, 0.5f, 1, 0xffffffff},
		                      {40, 50, 0.5f, 1, 0xffffffff}, {50, 50, 0.5f, 1, 0xffffffff}};
		     tl(2, 3, 0xff00ff00);
		     dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
	     }},
	};
	for (const Case &c : cases) {
		uint64_t alone = 0, run = 0;
		const std::vector<DWORD> expected = Draw(c.scene, false, &alone), got = Draw(c.scene, true, &run);
		EXPECT_EQ(run, c.glDraws) << c.name;
		EXPECT_EQ(got, expected) << c.name;
	}
	block->Release();
}

// Whatever reads or changes what a run depends on sees the run drawn first: a lock of the target
// or of a texture it samples, a copy, a clear; a vertex buffer changed after a draw joined does not
// move what it drew.
TEST_F(DrawRuns, LocksReadBacksAndClearsDrawTheRunFirst)
{
	Camera();
	dev->SetFVF(kFvf);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	auto quadAt = [&](float x, float y) {
		D3DXMATRIX w;
		D3DXMatrixTranslation(&w, x, y, 0.f);
		D3DXMATRIX s;
		D3DXMatrixScaling(&s, 8.f, 8.f, 1.f);
		w = s * w;
		dev->SetTransform(D3DTS_WORLD, &w);
		dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIdx, D3DFMT_INDEX16, kQuad, sizeof(Vertex));
	};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0);
	// A read-back of the target, with the run still open.
	quadAt(10, 10);
	quadAt(30, 30);
	EXPECT_NE(Pixel(14, 14) & 0xffffff, 0u);
	EXPECT_NE(Pixel(34, 34) & 0xffffff, 0u);
	// A clear after a draw: the draw lands first, the clear over it.
	quadAt(10, 40);
	D3DRECT r = {0, 0, 64, 32};
	dev->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0);
	EXPECT_EQ(Pixel(14, 14) & 0xffffff, 0u);
	EXPECT_NE(Pixel(14, 44) & 0xffffff, 0u);

	// A texture changed between two draws: each draw samples what it had.
	IDirect3DTexture9 *tex = nullptr;
	ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
	auto fill = [&](DWORD c) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
		*(DWORD *)lr.pBits = c;
		tex->UnlockRect(0);
	};
	struct TexVertex
	{
		float x, y, z, u, v;
	};
	const TexVertex tq[4] = {{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0);
	dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
	dev->SetTexture(0, tex);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	fill(0xffff0000);
	for (int i = 0; i < 2; ++i) {
		D3DXMATRIX w, s;
		D3DXMatrixScaling(&s, 8.f, 8.f, 1.f);
		D3DXMatrixTranslation(&w, 10.f + 30.f * i, 10.f, 0.f);
		w = s * w;
		dev->SetTransform(D3DTS_WORLD, &w);
		dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kIdx, D3DFMT_INDEX16, tq, sizeof(TexVertex));
		fill(0xff0000ff);
	}
	EXPECT_RGB(Pixel(14, 14), D3DCOLOR_XRGB(255, 0, 0), 0);
	EXPECT_RGB(Pixel(44, 14), D3DCOLOR_XRGB(0, 0, 255), 0);
	dev->SetTexture(0, nullptr);
	tex->Release();

	// A vertex buffer rewritten after its draw joined the run.
	IDirect3DVertexBuffer9 *vb = nullptr;
	ASSERT_EQ(dev->CreateVertexBuffer(sizeof kQuad, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
	auto write = [&](float dx) {
		Vertex v[4];
		memcpy(v, kQuad, sizeof v);
		for (Vertex &q : v)
			q.x += dx;
		void *p = nullptr;
		ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
		memcpy(p, v, sizeof v);
		vb->Unlock();
	};
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.f, 0);
	dev->SetFVF(kFvf);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
	IDirect3DIndexBuffer9 *ib = nullptr;
	ASSERT_EQ(dev->CreateIndexBuffer(sizeof kIdx, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
	void *p = nullptr;
	ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
	memcpy(p, kIdx, sizeof kIdx);
	ib->Unlock();
	dev->SetIndices(ib);
	D3DXMATRIX s;
	D3DXMatrixScaling(&s, 8.f, 8.f, 1.f);
	write(1.f);
	dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
	dev->SetTransform(D3DTS_WORLD, &s);
	dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); // x 8..16
	write(4.f);
	dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); // x 32..40
	EXPECT_NE(Pixel(12, 4) & 0xffffff, 0u);
	EXPECT_EQ(Pixel(24, 4) & 0xffffff, 0u);
	EXPECT_NE(Pixel(36, 4) & 0xffffff, 0u);
	dev->SetStreamSource(0, nullptr, 0, 0);
	dev->SetIndices(nullptr);
	vb->Release();
	ib->Release();
}

// Present keeps the presented image without copying it: the back buffer still reads as that
// image afterwards, a partial clear or a draw keeps the rest of it, a whole clear replaces it, and
// GetFrontBufferData answers the presented image whatever is drawn after.
TEST_F(DrawRuns, PresentKeepsTheImageInBothBuffers)
{
	IDirect3DSurface9 *shot = nullptr;
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shot, nullptr),
	          D3D_OK);
	auto front = [&](int x, int y) {
		EXPECT_EQ(dev->GetFrontBufferData(0, shot), D3D_OK);
		D3DLOCKED_RECT lr;
		EXPECT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		const DWORD c = ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x] & 0xffffff;
		shot->UnlockRect();
		return c;
	};
	const DWORD red = 0xc80000, green = 0x00c800, blue = 0x0000c8; // 0xRRGGBB
	EXPECT_EQ(front(1, 1), 0u); // black before the first Present
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, red, 1.f, 0);
	ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	EXPECT_RGB(Pixel(5, 5), red, 0);
	EXPECT_EQ(front(5, 5), red);

	D3DRECT r = {0, 0, 16, 16};
	dev->Clear(1, &r, D3DCLEAR_TARGET, green, 1.f, 0);
	EXPECT_RGB(Pixel(5, 5), green, 0);
	EXPECT_RGB(Pixel(40, 40), red, 0);
	ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	EXPECT_EQ(front(40, 40), red);
	EXPECT_EQ(front(5, 5), green);

	// A draw right after a Present draws over the presented image.
	TLVertex v[3] = {{0, 40, 0.5f, 1, 0xff0000c8}, {20, 40, 0.5f, 1, 0xff0000c8}, {0, 60, 0.5f, 1, 0xff0000c8}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
	EXPECT_RGB(Pixel(2, 42), blue, 0);
	EXPECT_RGB(Pixel(5, 5), green, 0);
	EXPECT_RGB(Pixel(40, 40), red, 0);
	EXPECT_EQ(front(2, 42), red); // not presented yet

	// A Present with nothing drawn since shows the same image again.
	ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	EXPECT_EQ(front(2, 42), blue);
	EXPECT_RGB(Pixel(2, 42), blue, 0);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, green, 1.f, 0);
	EXPECT_RGB(Pixel(40, 40), green, 0);
	EXPECT_EQ(front(40, 40), red);
	shot->Release();
}

// Draws from memory stream through fixed stores that are taken again once the draws that read
// them are done. Frame after frame of large draws (too large for a run), with and without 32-bit
// indices and one larger than a whole store, wraps both rings several times: each frame shows its
// own colour everywhere, never vertices or indices of an older frame.
TEST_F(DrawRuns, DrawsFromMemoryStayRightAsTheStreamingStoresComeRound)
{
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	// A k x k grid over the target: as a triangle list, or as shared corners and indices.
	auto grid = [](int k, DWORD c, std::vector<TLVertex> &list, std::vector<TLVertex> &corners,
	               std::vector<uint32_t> &idx) {
		const float e = (float)W / (float)k;
		list.clear(), corners.clear(), idx.clear();
		for (int y = 0; y <= k; ++y)
			for (int x = 0; x <= k; ++x)
				corners.push_back({x * e, y * e, 0.5f, 1.f, c});
		for (int y = 0; y < k; ++y)
			for (int x = 0; x < k; ++x) {
				const uint32_t a = (uint32_t)(y * (k + 1) + x), q[6] = {a, a + 1, a + (uint32_t)k + 1,
				                                                        a + 1, a + (uint32_t)k + 2, a + (uint32_t)k + 1};
				for (uint32_t i : q) {
					idx.push_back(i);
					list.push_back(corners[i]);
				}
			}
	};
	std::vector<TLVertex> list, corners;
	std::vector<uint32_t> idx;
	for (int frame = 0; frame < 48; ++frame) {
		const DWORD c = 0xff000000u | (DWORD)((frame * 0x2f1d3b + 0x405060) & 0xffffff);
		// Frame 20 draws more than one store holds (4 MB): 72,200 triangles, 4.3 MB of vertices.
		const int k = frame == 20 ? 190 : frame % 2 ? 128 : 32;
		grid(k, c, list, corners, idx);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
		dev->BeginScene();
		if (frame % 2)
			dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)corners.size(), (UINT)idx.size() / 3,
			                            idx.data(), D3DFMT_INDEX32, corners.data(), sizeof(TLVertex));
		else
			dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)list.size() / 3, list.data(), sizeof(TLVertex));
		dev->EndScene();
		const std::vector<DWORD> f = td.Frame();
		int wrong = 0;
		for (DWORD p : f)
			wrong += (p & 0xffffff) != (c & 0xffffff);
		ASSERT_EQ(wrong, 0) << "frame " << frame << " (grid " << k << ")";
		ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	}
}

// A dynamic vertex buffer renewed with D3DLOCK_DISCARD writes each time to a GL store no queued
// draw reads any more: one discard a frame takes stores back as their frames are drawn, several a
// frame run out of free ones. Every draw (one GL draw each, runs off) shows its own colour.
TEST_F(DrawRuns, DiscardedDynamicBufferStoresComeRoundWithoutMixingFrames)
{
	IDirect3DVertexBuffer9 *vb = nullptr;
	ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
	                                  D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb, nullptr),
	          D3D_OK);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	D3D9_SetDrawRuns(dev, false);
	for (int frame = 0; frame < 24; ++frame) {
		// Frames 8 to 15 draw four strips a frame, one discard each; the others one.
		const int strips = frame >= 8 && frame < 16 ? 4 : 1;
		std::vector<DWORD> colours;
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
		dev->BeginScene();
		for (int i = 0; i < strips; ++i) {
			const DWORD c = 0xff000000u | (DWORD)(((frame * 4 + i) * 0x2f1d3b + 0x405060) & 0xffffff);
			colours.push_back(c);
			const float x0 = (float)(i * W / strips) - 0.5f, x1 = (float)((i + 1) * W / strips) - 0.5f;
			void *p = nullptr;
			ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
			const TLVertex q[4] = {{x0, -0.5f, 0.5f, 1.f, c},
			                       {x1, -0.5f, 0.5f, 1.f, c},
			                       {x0, H - 0.5f, 0.5f, 1.f, c},
			                       {x1, H - 0.5f, 0.5f, 1.f, c}};
			memcpy(p, q, sizeof q);
			vb->Unlock();
			dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
			ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
		}
		dev->EndScene();
		const std::vector<DWORD> f = td.Frame();
		int wrong = 0;
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x)
				wrong += (f[y * W + x] & 0xffffff) != (colours[x * strips / W] & 0xffffff);
		ASSERT_EQ(wrong, 0) << "frame " << frame;
		ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
	}
	D3D9_SetDrawRuns(dev, true);
	dev->SetStreamSource(0, nullptr, 0, 0);
	vb->Release();
}

} // namespace
