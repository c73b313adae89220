// d3dx9sprite_test.cpp: ID3DXSprite on the real device, headless: textures drawn where asked,
// tinted, blended, cut by a source rectangle, moved by the sprite transform and by object
// space; saved state restored; the batch rules; a lost/reset cycle.
#include "common/testdevice.h"
#include "platform/d3dx/d3dx9sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int W = 64, H = 64;

struct SpriteTest : ::testing::Test
{
	fire_test::TestDevice td;
	IDirect3DDevice9 *dev = nullptr;

	void SetUp() override
	{
		ASSERT_TRUE(td.Open(W, H, true, "sprite test"));
		dev = td.dev;
	}
	void TearDown() override { td.Close(); }

	std::vector<DWORD> Frame() { return td.Frame(); }

	// A managed size x size texture: the left half `left`, the right half `right` (0xAARRGGBB).
	IDirect3DTexture9 *Texture(int size, DWORD left, DWORD right)
	{
		IDirect3DTexture9 *t = nullptr;
		EXPECT_EQ(dev->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
		          D3D_OK);
		D3DLOCKED_RECT lr;
		EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
		for (int y = 0; y < size; ++y)
			for (int x = 0; x < size; ++x)
				((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = x < size / 2 ? left : right;
		t->UnlockRect(0);
		return t;
	}
};

// The bounding box of the pixels equal to `colour` (tolerance 3 per channel), and their count.
struct Box
{
	int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
};
Box Find(const std::vector<DWORD> &px, DWORD colour)
{
	Box b;
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x) {
			DWORD p = px[y * W + x];
			bool match = true;
			for (int s = 0; s < 24; s += 8)
				match = match && abs((int)((p >> s) & 0xFF) - (int)((colour >> s) & 0xFF)) <= 3;
			if (match) {
				b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
				b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
				b.n++;
			}
		}
	return b;
}

TEST_F(SpriteTest, DrawsTextureAtPositionTintedAndCutBySourceRect)
{
	IDirect3DTexture9 *t = Texture(16, 0xFFFFFFFF, 0xFF0000FF); // white | blue
	ID3DXSprite *s = nullptr;
	ASSERT_EQ(D3DXCreateSprite(dev, &s), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	ASSERT_EQ(s->Begin(0), S_OK);
	D3DXVECTOR3 pos(10, 20, 0);
	EXPECT_EQ(s->Draw(t, nullptr, nullptr, &pos, 0xFF00FF00), S_OK); // white x green, blue x green
	RECT right = {8, 0, 16, 16};
	D3DXVECTOR3 pos2(40, 40, 0), center(4, 8, 0);
	EXPECT_EQ(s->Draw(t, &right, &center, &pos2, 0xFFFFFFFF), S_OK); // blue half, centred there
	EXPECT_EQ(Find(Frame(), 0x00FF00).n, 0) << "nothing is drawn before the batch is flushed";
	EXPECT_EQ(s->End(), S_OK);
	std::vector<DWORD> px = Frame();

	Box g = Find(px, 0x00FF00);
	EXPECT_EQ(g.x0, 10);
	EXPECT_EQ(g.y0, 20);
	EXPECT_EQ(g.x1, 17); // the white half, 8 texels wide
	EXPECT_EQ(g.y1, 35);
	EXPECT_EQ(g.n, 8 * 16);
	EXPECT_EQ(Find(px, 0x000000).n + g.n + Find(px, 0x0000FF).n, W * H) << "only the two sprites drawn";
	Box b = Find(px, 0x0000FF);
	EXPECT_EQ(b.x0, 36);
	EXPECT_EQ(b.y0, 32);
	EXPECT_EQ(b.x1, 43);
	EXPECT_EQ(b.y1, 47);
	s->Release();
	t->Release();
}

TEST_F(SpriteTest, AlphaBlendOnlyWhenAskedAndStateRestoredUnlessDoNotSave)
{
	IDirect3DTexture9 *t = Texture(8, 0x80FFFFFF, 0x00FFFFFF); // half-transparent | invisible
	ID3DXSprite *s = nullptr;
	ASSERT_EQ(D3DXCreateSprite(dev, &s), S_OK);
	D3DXVECTOR3 a(0, 0, 0), b(32, 0, 0);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0);

	ASSERT_EQ(s->Begin(D3DXSPRITE_ALPHABLEND), S_OK);
	s->Draw(t, nullptr, nullptr, &a, 0xFF0000FF); // blue at half alpha over red
	ASSERT_EQ(s->End(), S_OK);
	ASSERT_EQ(s->Begin(0), S_OK);
	s->Draw(t, nullptr, nullptr, &b, 0xFF0000FF); // replaces: blue, alpha ignored
	ASSERT_EQ(s->End(), S_OK);
	std::vector<DWORD> px = Frame();
	EXPECT_NEAR((int)(px[2 * W + 1] >> 16 & 0xFF), 127, 3);
	EXPECT_NEAR((int)(px[2 * W + 1] & 0xFF), 128, 3);
	EXPECT_EQ(px[2 * W + 33], 0x0000FFu);
	EXPECT_EQ(px[2 * W + 6], 0xFF0000u) << "texels of alpha 0 are discarded";

	DWORD v = 0;
	dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
	EXPECT_EQ(v, (DWORD)FALSE);
	dev->GetRenderState(D3DRS_CULLMODE, &v);
	EXPECT_EQ(v, (DWORD)D3DCULL_CW);
	ASSERT_EQ(s->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_DONOTSAVESTATE), S_OK);
	ASSERT_EQ(s->End(), S_OK);
	dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
	EXPECT_EQ(v, (DWORD)TRUE);
	s->Release();
	t->Release();
}

TEST_F(SpriteTest, TransformScalesAndTranslatesAndObjectSpaceProjects)
{
	IDirect3DTexture9 *t = Texture(8, 0xFFFFFFFF, 0xFFFFFFFF);
	ID3DXSprite *s = nullptr;
	ASSERT_EQ(D3DXCreateSprite(dev, &s), S_OK);
	D3DXMATRIX m, scale, move;
	D3DXMatrixScaling(&scale, 2.f, 3.f, 1.f);
	D3DXMatrixTranslation(&move, 5.f, 6.f, 0.f);
	D3DXMatrixMultiply(&m, &scale, &move);
	EXPECT_EQ(s->SetTransform(&m), S_OK);
	D3DXMATRIX back;
	EXPECT_EQ(s->GetTransform(&back), S_OK);
	EXPECT_EQ(memcmp(&back, &m, sizeof m), 0);

	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	ASSERT_EQ(s->Begin(0), S_OK);
	D3DXVECTOR3 pos(1, 1, 0);
	s->Draw(t, nullptr, nullptr, &pos, 0xFFFF0000); // (1..9) x (1..9) -> x 7..23, y 9..33
	ASSERT_EQ(s->End(), S_OK);
	Box r = Find(Frame(), 0xFF0000);
	EXPECT_EQ(r.x0, 7);
	EXPECT_EQ(r.x1, 22);
	EXPECT_EQ(r.y0, 9);
	EXPECT_EQ(r.y1, 32);

	// Object space: an orthographic projection of pixel units (x right from the centre, y up).
	// The sprite at (20, -10) spans world y -10..-2, so screen rows 34..41 from column 52: the
	// sprite's own y axis still runs down its texture, which is y up in the world.
	D3DXMATRIX id, proj;
	D3DXMatrixIdentity(&id);
	memset(&proj, 0, sizeof proj);
	proj._11 = 2.f / W, proj._22 = 2.f / H, proj._33 = 1.f, proj._44 = 1.f;
	dev->SetTransform(D3DTS_PROJECTION, &proj);
	s->SetTransform(&id);
	s->SetWorldViewLH(nullptr, nullptr);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	ASSERT_EQ(s->Begin(D3DXSPRITE_OBJECTSPACE), S_OK);
	D3DXVECTOR3 wpos(20, -10, 0.5f);
	s->Draw(t, nullptr, nullptr, &wpos, 0xFF00FF00);
	ASSERT_EQ(s->End(), S_OK);
	Box g = Find(Frame(), 0x00FF00);
	EXPECT_EQ(g.n, 64);
	EXPECT_EQ(g.x0, 52);
	EXPECT_EQ(g.y0, 34);
	EXPECT_EQ(g.y1, 41);
	s->Release();
	t->Release();
}

TEST_F(SpriteTest, BatchRulesAndLostResetCycle)
{
	IDirect3DTexture9 *t = Texture(4, 0xFFFFFFFF, 0xFFFFFFFF);
	ID3DXSprite *s = nullptr;
	EXPECT_EQ(D3DXCreateSprite(nullptr, &s), D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXCreateSprite(dev, nullptr), D3DERR_INVALIDCALL);
	ASSERT_EQ(D3DXCreateSprite(dev, &s), S_OK);
	EXPECT_EQ(s->Draw(t, nullptr, nullptr, nullptr, ~0u), D3DERR_INVALIDCALL) << "outside Begin";
	EXPECT_EQ(s->End(), D3DERR_INVALIDCALL);
	EXPECT_EQ(s->Flush(), D3DERR_INVALIDCALL);
	ASSERT_EQ(s->Begin(0), S_OK);
	EXPECT_EQ(s->Begin(0), D3DERR_INVALIDCALL);
	EXPECT_EQ(s->Draw(nullptr, nullptr, nullptr, nullptr, ~0u), D3DERR_INVALIDCALL);
	EXPECT_EQ(s->Draw(t, nullptr, nullptr, nullptr, ~0u), S_OK);

	// Lost in the middle of a batch: the batch ends, the saved state goes, the device resets.
	EXPECT_EQ(s->OnLostDevice(), S_OK);
	EXPECT_EQ(s->Begin(0), D3DERR_INVALIDCALL) << "no batch while lost";
	ASSERT_EQ(dev->Reset(&td.pp), D3D_OK);
	EXPECT_EQ(s->OnResetDevice(), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	ASSERT_EQ(s->Begin(D3DXSPRITE_ALPHABLEND), S_OK);
	D3DXVECTOR3 pos(60, 60, 0);
	s->Draw(t, nullptr, nullptr, &pos, 0xFF00FFFF);
	ASSERT_EQ(s->End(), S_OK);
	Box c = Find(Frame(), 0x00FFFF);
	EXPECT_EQ(c.n, 16);
	EXPECT_EQ(c.x0, 60);

	IDirect3DDevice9 *got = nullptr;
	EXPECT_EQ(s->GetDevice(&got), S_OK);
	EXPECT_EQ(got, dev);
	got->Release();
	EXPECT_EQ(s->Release(), 0u);
	t->Release();
}

} // namespace
