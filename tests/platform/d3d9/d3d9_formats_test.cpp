// d3d9_formats_test.cpp: texture formats, mip levels, cube maps, surface copies and lock rules
// of the Direct3D 9 device, drawn for real and read back (headless: SDL offscreen / llvmpipe).
#include "common/testdevice.h"
#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The tests take the back buffer to have this size: copies without rectangles and one-to-one draws
// depend on it, and so do the probe coordinates.
const int W = 64, H = 64;

// Shared set-up and drawing helper for the tests below. The base fixture supplies `dev`, `d3d` and
// `td`; a test fills a texture or surface through `dev`, draws it with DrawTex or copies it to the
// back buffer, and compares single pixels read with Pixel. Render, sampler and stage states stay
// as the last call left them within a test, so later steps either rely on them or set them anew.
struct D3d9Formats : fire_test::DeviceTest
{
	// Runs before each test, so the two render states below hold unless a test changes them.
	void SetUp() override
	{
		DeviceTest::SetUp();
		// A fatal assertion in the base SetUp only returns from that function, so without this
		// check the code below could go on with a device that was not created.
		if (HasFatalFailure())
			return;
		// With the depth test off, a later quad overwrites an earlier one on the same pixels. The
		// tests redraw in place without clearing and count on that.
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	}
	// Drops the top byte, so comparisons see colour only. Alpha has to be checked another way: by
	// drawing it as colour with DrawTex, or by reading a locked surface.
	DWORD Pixel(int x, int y) { return td.Pixel(x, y) & 0xffffff; }

	// Draws the bound stage-0 texture on the pixel rectangle (x0,y0)-(x1,y1) with texture
	// coordinates 0..1; colour (or the alpha replicated to colour) selected from the texture.
	void DrawTex(IDirect3DBaseTexture9 *t, float x0, float y0, float x1, float y1, bool alpha = false)
	{
		// The field order must match the FVF set below: position with rhw, then one pair of
		// coordinates. Direct3D 9 puts pixel centres on whole numbers, so the corners move back by
		// half a pixel. For a 16-texel texture drawn from x 0 to 16 the edges lie at -0.5 and
		// 15.5, and pixel 0 gets u = 0.5/16, the centre of texel 0.
		struct V
		{
			float x, y, z, rhw;
			float u, v;
		} q[4] = {{x0 - .5f, y0 - .5f, 0, 1, 0, 0},
		          {x1 - .5f, y0 - .5f, 0, 1, 1, 0},
		          {x0 - .5f, y1 - .5f, 0, 1, 0, 1},
		          {x1 - .5f, y1 - .5f, 0, 1, 1, 1}};
		dev->SetTexture(0, t);
		dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
		dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
		// Alpha replication turns the sampled alpha into a grey, so a read-back that ignores alpha
		// can still check it.
		dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | (alpha ? D3DTA_ALPHAREPLICATE : 0));
		// A strip of two triangles over the four corners, which is why they are listed top-left,
		// top-right, bottom-left, bottom-right.
		dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
		// Leaves stage 0 empty, so the texture can next be locked, released or made a render
		// target without still being bound for sampling.
		dev->SetTexture(0, nullptr);
	}
};

using Bytes = std::vector<uint8_t>;

// Stores each word low byte first, as the texture formats expect, whatever the byte order of the
// host: 0xF800 becomes 00 F8.
Bytes Words16(std::initializer_list<uint16_t> w)
{
	Bytes b;
	for (uint16_t v : w)
		b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8));
	return b;
}

// Copies the raw 4-byte floats in host order; an initializer list is contiguous, so one copy is
// enough.
Bytes Floats(std::initializer_list<float> f)
{
	Bytes b(f.size() * 4);
	memcpy(b.data(), f.begin(), b.size());
	return b;
}

// DXT colour block: colours c0/c1 (R5G6B5) and one 2-bit index per 2x2 quadrant (TL, TR, BL, BR).
Bytes DxtColour(uint16_t c0, uint16_t c1, int tl, int tr, int bl, int br)
{
	// The order of the two colours matters for DXT1: c0 > c1 selects four opaque colours,
	// otherwise index 2 is the average and index 3 is transparent black.
	Bytes b = Words16({c0, c1});
	for (int y = 0; y < 4; ++y) {
		int l = y < 2 ? tl : bl, r = y < 2 ? tr : br;
		// One byte per texel row with the leftmost texel in the lowest two bits. With left index 0
		// and right index 1 the byte is 1 << 4 | 1 << 6 = 0x50.
		b.push_back((uint8_t)(l | l << 2 | r << 4 | r << 6));
	}
	return b;
}

// DXT5 alpha block: alpha0/alpha1 and one 3-bit index per 2x2 quadrant.
Bytes Dxt5Alpha(uint8_t a0, uint8_t a1, int tl, int tr, int bl, int br)
{
	// Sixteen 3-bit indices make 48 bits, gathered in one integer because an index can straddle a
	// byte boundary.
	uint64_t bits = 0;
	for (int i = 0; i < 16; ++i) {
		int x = i % 4, y = i / 4;
		int idx = y < 2 ? (x < 2 ? tl : tr) : (x < 2 ? bl : br);
		// Texel 0 takes the lowest bits and texel 15 starts at bit 45, so the index must be
		// widened before the shift.
		bits |= (uint64_t)idx << (3 * i);
	}
	Bytes b = {a0, a1};
	// Writes the low 48 bits, lowest byte first. With the two end values this makes the 8-byte
	// alpha half of a DXT5 block.
	for (int i = 0; i < 6; ++i)
		b.push_back((uint8_t)(bits >> (8 * i)));
	return b;
}

// Takes `a` by value and appends to that copy. DXT3 and DXT5 blocks need the alpha half as the
// first argument and the colour half as the second.
Bytes Cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Half-float bit patterns for 0, .25, .5, .75 and 1. For 0x3A00 the exponent field is 14 and the
// fraction one half, giving 2^(14-15) * 1.5 = .75.
const uint16_t H0 = 0x0000, H25 = 0x3400, H50 = 0x3800, H75 = 0x3A00, H1 = 0x3C00;

// One row of the format table: the bytes to upload and what each quadrant of the drawn quad must
// then show.
struct FormatCase
{
	const char *name;
	D3DFORMAT fmt;
	UINT size;    // 2x2 texels, or one 4x4 block
	Bytes texels; // rows packed tightly; for 2x2: TL, TR, BL, BR
	// Expected result per quadrant, in the order TL, TR, BL, BR. The top byte is checked in a
	// second draw that shows alpha as grey.
	DWORD argb[4];
	// Allowance handed to EXPECT_RGB; larger for formats whose few bits or interpolated colours
	// may be expanded with slightly different rounding.
	int tol;
};

// Uploads each table row into a one-level texture, stretches it over the whole target and probes
// one pixel per quadrant, first for colour and then for alpha.
TEST_F(D3d9Formats, TextureFormatsSampleAsDirect3DDefinesThem)
{
	// Channels a format lacks read as one, except that luminance fills all three colours and A8
	// gives black. So R16F .25 gives 40ffff, and the 0x12 in the X byte of X8R8G8B8 still gives
	// alpha ff. In R5G6B5, 0x8410 holds 16, 32, 16, which expand to 16*255/31 = 0x84 and 32*255/63
	// = 0x82. In DXT5 with end values 255 and 0, index 2 is 6*255/7 = 0xdb and index 3 is 5*255/7
	// = 0xb6.
	const FormatCase cases[] = {
	    {"A8R8G8B8",
	     D3DFMT_A8R8G8B8,
	     2,
	     {0x30, 0x20, 0x10, 0x80, 0xff, 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x40},
	     {0x80102030, 0xff0000ff, 0x0000ff00, 0x40ff0000},
	     0},
	    {"X8R8G8B8",
	     D3DFMT_X8R8G8B8,
	     2,
	     {0x30, 0x20, 0x10, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0x12, 0x00, 0x00, 0xff, 0x00},
	     {0xff102030, 0xff0000ff, 0xff00ff00, 0xffff0000},
	     0},
	    {"R5G6B5",
	     D3DFMT_R5G6B5,
	     2,
	     Words16({0xF800, 0x07E0, 0x001F, 0x8410}),
	     {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff848284},
	     2},
	    {"A1R5G5B5",
	     D3DFMT_A1R5G5B5,
	     2,
	     Words16({0xFC00, 0x03E0, 0x801F, 0x7FFF}),
	     {0xffff0000, 0x0000ff00, 0xff0000ff, 0x00ffffff},
	     2},
	    {"A4R4G4B4",
	     D3DFMT_A4R4G4B4,
	     2,
	     Words16({0xF800, 0x40F0, 0x800F, 0x0FFF}),
	     {0xff880000, 0x4400ff00, 0x880000ff, 0x00ffffff},
	     1},
	    {"X1R5G5B5",
	     D3DFMT_X1R5G5B5,
	     2,
	     Words16({0x7C00, 0x03E0, 0x001F, 0x0000}),
	     {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000},
	     2},
	    {"A8B8G8R8",
	     D3DFMT_A8B8G8R8,
	     2,
	     {0x10, 0x20, 0x30, 0x80, 0xff, 0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x40},
	     {0x80102030, 0xffff0000, 0x0000ff00, 0x400000ff},
	     0},
	    {"L16",
	     D3DFMT_L16,
	     2,
	     Words16({0, 0x4000, 0x8000, 0xffff}),
	     {0xff000000, 0xff404040, 0xff808080, 0xffffffff},
	     1},
	    {"G16R16",
	     D3DFMT_G16R16,
	     2,
	     Words16({0xffff, 0, 0, 0xffff, 0x4000, 0x8000, 0, 0}),
	     {0xffff00ff, 0xff00ffff, 0xff4080ff, 0xff0000ff},
	     1},
	    {"A16B16G16R16",
	     D3DFMT_A16B16G16R16,
	     2,
	     Words16(
	         {0xffff, 0, 0, 0xffff, 0, 0xffff, 0, 0x8000, 0, 0, 0xffff, 0, 0x4000, 0x8000, 0xc000, 0xffff}),
	     {0xffff0000, 0x8000ff00, 0x000000ff, 0xff4080c0},
	     1},
	    {"G32R32F",
	     D3DFMT_G32R32F,
	     2,
	     Floats({.25f, .5f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f}),
	     {0xff4080ff, 0xffff00ff, 0xff00ffff, 0xff0000ff},
	     1},
	    {"L8", D3DFMT_L8, 2, {0x00, 0x40, 0x80, 0xff}, {0xff000000, 0xff404040, 0xff808080, 0xffffffff}, 0},
	    {"A8", D3DFMT_A8, 2, {0x00, 0x40, 0x80, 0xff}, {0x00000000, 0x40000000, 0x80000000, 0xff000000}, 0},
	    {"A8L8",
	     D3DFMT_A8L8,
	     2,
	     {0x10, 0xff, 0x80, 0x40, 0xff, 0x00, 0x00, 0x80},
	     {0xff101010, 0x40808080, 0x00ffffff, 0x80000000},
	     0},
	    {"DXT1 opaque",
	     D3DFMT_DXT1,
	     4,
	     DxtColour(0xF800, 0x001F, 0, 1, 2, 3),
	     {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa},
	     3},
	    {"DXT1 one-bit alpha",
	     D3DFMT_DXT1,
	     4,
	     DxtColour(0x001F, 0xF800, 0, 1, 2, 3),
	     {0xff0000ff, 0xffff0000, 0xff800080, 0x00000000},
	     3},
	    {"DXT3",
	     D3DFMT_DXT3,
	     4,
	     Cat({0xff, 0x88, 0xff, 0x88, 0x44, 0x00, 0x44, 0x00}, DxtColour(0xF800, 0x001F, 0, 1, 0, 1)),
	     {0xffff0000, 0x880000ff, 0x44ff0000, 0x000000ff},
	     3},
	    {"DXT5",
	     D3DFMT_DXT5,
	     4,
	     Cat(Dxt5Alpha(255, 0, 0, 1, 2, 3), DxtColour(0x07E0, 0x001F, 0, 0, 1, 1)),
	     {0xff00ff00, 0x0000ff00, 0xdb0000ff, 0xb60000ff},
	     3},
	    {"A16B16G16R16F",
	     D3DFMT_A16B16G16R16F,
	     2,
	     Words16({H25, H50, H75, H1, H1, H0, H0, H50, H0, H1, H0, H0, H0, H0, H1, H75}),
	     {0xff4080bf, 0x80ff0000, 0x0000ff00, 0xbf0000ff},
	     1},
	    {"G16R16F",
	     D3DFMT_G16R16F,
	     2,
	     Words16({H25, H50, H1, H0, H0, H1, H0, H0}),
	     {0xff4080ff, 0xffff00ff, 0xff00ffff, 0xff0000ff},
	     1},
	    {"R16F",
	     D3DFMT_R16F,
	     2,
	     Words16({H0, H25, H75, H1}),
	     {0xff00ffff, 0xff40ffff, 0xffbfffff, 0xffffffff},
	     1},
	    {"R32F",
	     D3DFMT_R32F,
	     2,
	     Floats({0.f, .25f, .75f, 1.f}),
	     {0xff00ffff, 0xff40ffff, 0xffbfffff, 0xffffffff},
	     1},
	    {"A32B32G32R32F",
	     D3DFMT_A32B32G32R32F,
	     2,
	     Floats({.25f, .5f, .75f, 1.f, 1.f, 0.f, 0.f, .5f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, .75f}),
	     {0xff4080bf, 0x80ff0000, 0x0000ff00, 0xbf0000ff},
	     1},
	};
	// Probe points at the quadrant centres. A 2x2 texture gets 32 pixels a texel, so 16 and 48 are
	// texel centres. In a 4x4 block they fall near a texel edge, but both neighbours there share
	// the same index.
	const int cx[4] = {16, 48, 16, 48}, cy[4] = {16, 16, 48, 48};
	for (const FormatCase &c : cases) {
		SCOPED_TRACE(c.name);
		IDirect3DTexture9 *t = nullptr;
		HRESULT hr = dev->CreateTexture(c.size, c.size, 1, 0, c.fmt, D3DPOOL_MANAGED, &t, nullptr);
		// What CheckDeviceFormat offers and what CreateTexture accepts must agree, in both
		// directions.
		bool offered =
		    d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.fmt) == D3D_OK;
		EXPECT_EQ(hr == D3D_OK, offered);
		if (hr != D3D_OK)
			continue; // compressed formats where the GL lacks S3TC
		D3DSURFACE_DESC d;
		ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
		EXPECT_EQ(d.Format, c.fmt);
		EXPECT_EQ(d.Width, c.size);
		EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
		D3DLOCKED_RECT lr;
		ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
		// A compressed 4x4 block is a single row of blocks, so its bytes form one row; 2x2
		// textures have two. A8R8G8B8 has 16 bytes in 2 rows of 8, DXT1 has 8 bytes in 1 row.
		UINT rows = c.size == 4 ? 1 : 2, row = (UINT)c.texels.size() / rows;
		EXPECT_GE(lr.Pitch, (INT)row);
		// The pitch may be larger than the packed row, so rows are copied one at a time, each to
		// its own pitch offset.
		for (UINT y = 0; y < rows; ++y)
			memcpy((uint8_t *)lr.pBits + y * lr.Pitch, c.texels.data() + y * row, row);
		ASSERT_EQ(t->UnlockRect(0), D3D_OK);
		for (int pass = 0; pass < 2; ++pass) {
			// Clearing to a near-black colour that is not black makes an undrawn quad show up even
			// where exact black is expected.
			dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.f, 0);
			DrawTex(t, 0, 0, W, H, pass == 1);
			for (int q = 0; q < 4; ++q) {
				DWORD want = c.argb[q] & 0xffffff;
				if (pass == 1) {
					// The alpha draw gives the same value in all three colours: alpha 0x80 is
					// expected as 808080.
					DWORD a = c.argb[q] >> 24;
					want = a << 16 | a << 8 | a;
				}
				SCOPED_TRACE(testing::Message() << (pass ? "alpha" : "colour") << " of texel " << q);
				EXPECT_RGB(Pixel(cx[q], cy[q]), want, c.tol);
			}
		}
		t->Release();
	}
}

// Signed (bump) formats: offered for textures but not as render targets, created, locked and
// their bytes kept.
TEST_F(D3d9Formats, BumpFormatsCreateLockAndKeepTheirBytes)
{
	// `bpp` counts bytes per texel here, not bits, and is used directly for row lengths.
	const struct
	{
		D3DFORMAT fmt;
		UINT bpp;
	} cases[] = {{D3DFMT_V8U8, 2}, {D3DFMT_L6V5U5, 2}, {D3DFMT_X8L8V8U8, 4}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.fmt);
		EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, c.fmt),
		          D3D_OK);
		EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
		                                 D3DRTYPE_TEXTURE, c.fmt),
		          D3DERR_NOTAVAILABLE);
		IDirect3DTexture9 *t = nullptr;
		// Asking for 0 levels gives the full chain, here 4x4, 2x2 and 1x1, hence the 3 levels
		// expected below.
		ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, c.fmt, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
		EXPECT_EQ(t->GetLevelCount(), 3u);
		// Starts as null so that the release further down runs only if a target was created
		// against expectation.
		IDirect3DTexture9 *rt = nullptr;
		EXPECT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, c.fmt, D3DPOOL_DEFAULT, &rt, nullptr),
		          D3DERR_INVALIDCALL);
		if (rt)
			rt->Release();
		for (UINT l = 0; l < 3; ++l) {
			D3DLOCKED_RECT lr;
			ASSERT_EQ(t->LockRect(l, &lr, nullptr, 0), D3D_OK);
			UINT side = 4 >> l;
			EXPECT_GE(lr.Pitch, (INT)(side * c.bpp));
			// The pattern mixes level, row and byte, so a swapped level or a wrong pitch shows up.
			// Even with 4 bytes a texel the values do not collide: level 0 uses 0 to 63, level 1
			// starts at 64 and level 2 at 128, with no wrap past 255.
			for (UINT y = 0; y < side; ++y)
				for (UINT b = 0; b < side * c.bpp; ++b)
					((uint8_t *)lr.pBits)[y * lr.Pitch + b] = (uint8_t)(l * 64 + y * 16 + b);
			ASSERT_EQ(t->UnlockRect(l), D3D_OK);
		}
		dev->SetTexture(0, t);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		// The pixels drawn are not checked. The draw is there so that the texture has been used
		// for sampling before its bytes are read again.
		DrawTex(t, 0, 0, 8, 8);
		// The locked bytes must still be those written in the texture's own format, even if the
		// device holds the texels differently for drawing.
		for (UINT l = 0; l < 3; ++l) {
			D3DLOCKED_RECT lr;
			ASSERT_EQ(t->LockRect(l, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
			UINT side = 4 >> l;
			for (UINT y = 0; y < side; ++y)
				for (UINT b = 0; b < side * c.bpp; ++b)
					EXPECT_EQ(((uint8_t *)lr.pBits)[y * lr.Pitch + b], (uint8_t)(l * 64 + y * 16 + b));
			t->UnlockRect(l);
		}
		t->Release();
	}
}

// Fills level `l` of `t` (A8R8G8B8) with one colour.
void FillLevel(IDirect3DTexture9 *t, UINT l, DWORD c)
{
	// Takes the size from the level itself, so any level can be filled without the caller working
	// out its dimensions.
	D3DSURFACE_DESC d;
	t->GetLevelDesc(l, &d);
	D3DLOCKED_RECT lr;
	// A failed assertion returns only from this helper. The failure is recorded, but the calling
	// test carries on.
	ASSERT_EQ(t->LockRect(l, &lr, nullptr, 0), D3D_OK);
	for (UINT y = 0; y < d.Height; ++y)
		for (UINT x = 0; x < d.Width; ++x)
			((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = c;
	ASSERT_EQ(t->UnlockRect(l), D3D_OK);
}

// Each mip level has its size, locks on its own and is the one picked by a quad of its size.
TEST_F(D3d9Formats, MipLevelsHaveTheirSizesAndDrawAtTheirScale)
{
	// `levels` is what is asked for, 0 meaning the full chain, and `count` is what must result.
	// 16x4 gives 16x4, 8x2, 4x1, 2x1 and 1x1, so 5; 5x3 gives 5x3, 2x1 and 1x1, so 3.
	const struct
	{
		UINT w, h, levels, count;
	} chains[] = {{16, 16, 0, 5}, {16, 4, 0, 5}, {16, 16, 3, 3}, {5, 3, 0, 3}};
	for (const auto &c : chains) {
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " levels " << c.levels);
		IDirect3DTexture9 *t = nullptr;
		ASSERT_EQ(dev->CreateTexture(c.w, c.h, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
		          D3D_OK);
		EXPECT_EQ(t->GetLevelCount(), c.count);
		UINT w = c.w, h = c.h;
		for (UINT l = 0; l < c.count; ++l) {
			D3DSURFACE_DESC d;
			ASSERT_EQ(t->GetLevelDesc(l, &d), D3D_OK);
			EXPECT_EQ(d.Width, w);
			EXPECT_EQ(d.Height, h);
			EXPECT_EQ(d.Type, D3DRTYPE_SURFACE);
			// Each side halves rounding down and stays at 1 once there, so a long side can go on
			// shrinking after the short one has stopped.
			w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
		}
		D3DSURFACE_DESC d;
		// Levels count from 0, so the level count is itself the first invalid index.
		EXPECT_EQ(t->GetLevelDesc(c.count, &d), D3DERR_INVALIDCALL);
		D3DLOCKED_RECT lr;
		EXPECT_EQ(t->LockRect(c.count, &lr, nullptr, 0), D3DERR_INVALIDCALL);
		t->Release();
	}

	// A different colour for each level, so the colour of a drawn quad tells which level was
	// sampled.
	const DWORD colours[5] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff};
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(dev->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	for (UINT l = 0; l < 5; ++l)
		FillLevel(t, l, colours[l]);
	// Point mip filtering picks a single level from the scale. 16 texels on 8 pixels are 2 texels
	// a pixel, and log2(2) = 1 selects level 1.
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	DrawTex(t, 0, 0, 16, 16);  // level 0
	DrawTex(t, 20, 0, 28, 8);  // level 1
	DrawTex(t, 32, 0, 36, 4);  // level 2
	DrawTex(t, 40, 0, 42, 2);  // level 3
	DrawTex(t, 0, 20, 64, 64); // magnified: level 0
	EXPECT_RGB(Pixel(8, 8), 0xff0000, 0);
	EXPECT_RGB(Pixel(24, 4), 0x00ff00, 0);
	EXPECT_RGB(Pixel(34, 2), 0x0000ff, 0);
	EXPECT_RGB(Pixel(41, 1), 0xffff00, 0);
	EXPECT_RGB(Pixel(30, 40), 0xff0000, 0);
	// Without a mip filter only level 0 is sampled.
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
	// Redrawn at the size that gave green from level 1; red now shows that level 0 was used.
	DrawTex(t, 20, 0, 28, 8);
	EXPECT_RGB(Pixel(24, 4), 0xff0000, 0);
	// MAXMIPLEVEL keeps the sampler off the finer levels.
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
	dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 2);
	// At one texel a pixel level 0 would be chosen; the limit of 2 moves the choice to level 2,
	// which is blue.
	DrawTex(t, 0, 0, 16, 16);
	EXPECT_RGB(Pixel(8, 8), 0x0000ff, 0);
	t->Release();

	// Automatic mip levels follow level 0.
	ASSERT_EQ(
	    dev->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
	    D3D_OK);
	// An automatic chain reports only the level that callers may access; the generated ones stay
	// hidden.
	EXPECT_EQ(t->GetLevelCount(), 1u);
	FillLevel(t, 0, 0xff00ff00);
	// Lifts the limit set above, which would otherwise still apply to the draws that follow.
	dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	// 16 texels on 4 pixels select level 2, which the test did not fill, so the right colour there
	// shows that the level was generated from level 0.
	DrawTex(t, 20, 0, 24, 4);
	EXPECT_RGB(Pixel(22, 2), 0x00ff00, 0);
	// Changing level 0 after the texture has been drawn must renew the smaller levels; stale ones
	// would still be green.
	FillLevel(t, 0, 0xffff00ff);
	DrawTex(t, 20, 0, 24, 4);
	EXPECT_RGB(Pixel(22, 2), 0xff00ff, 0);
	t->Release();
	// ... also when level 0 is a render target drawn to, colour-filled or copied into.
	ASSERT_EQ(dev->CreateTexture(16, 16, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
	                             D3DPOOL_DEFAULT, &t, nullptr),
	          D3D_OK);
	IDirect3DSurface9 *l0 = nullptr, *bb = nullptr, *blue = nullptr;
	t->GetSurfaceLevel(0, &l0);
	// Keeps the current target so that it can be put back after drawing into the texture. The call
	// adds a reference, released at the end.
	dev->GetRenderTarget(0, &bb);
	ASSERT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &blue, nullptr),
	          D3D_OK);
	dev->ColorFill(blue, nullptr, D3DCOLOR_XRGB(0, 0, 255));
	dev->SetRenderTarget(0, l0);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.f, 0);
	// The texture must stop being the target before it is sampled.
	dev->SetRenderTarget(0, bb);
	DrawTex(t, 20, 0, 24, 4);
	EXPECT_RGB(Pixel(22, 2), 0x00ff00, 0);
	// Each way of writing level 0 uses a colour unlike the one before, so a chain that was not
	// renewed keeps the old colour and fails.
	ASSERT_EQ(dev->ColorFill(l0, nullptr, D3DCOLOR_XRGB(255, 0, 0)), D3D_OK);
	DrawTex(t, 20, 0, 24, 4);
	EXPECT_RGB(Pixel(22, 2), 0xff0000, 0);
	ASSERT_EQ(dev->StretchRect(blue, nullptr, l0, nullptr, D3DTEXF_NONE), D3D_OK);
	DrawTex(t, 20, 0, 24, 4);
	EXPECT_RGB(Pixel(22, 2), 0x0000ff, 0);
	blue->Release();
	bb->Release();
	l0->Release();
	t->Release();
}

// Each face of a cube texture is sampled by the direction that points at it.
TEST_F(D3d9Formats, CubeTextureFacesAreSampledByDirection)
{
	IDirect3DCubeTexture9 *cube = nullptr;
	ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
	// Colours and directions share one index, which is also the face number: +X, -X, +Y, -Y, +Z,
	// -Z.
	const DWORD colours[6] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff};
	const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	for (int f = 0; f < 6; ++f) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = colours[f];
		ASSERT_EQ(cube->UnlockRect((D3DCUBEMAP_FACES)f, 0), D3D_OK);
	}
	D3DSURFACE_DESC d;
	ASSERT_EQ(cube->GetLevelDesc(0, &d), D3D_OK);
	EXPECT_EQ(d.Width, 4u);
	IDirect3DSurface9 *face = nullptr;
	ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
	ASSERT_EQ(face->GetDesc(&d), D3D_OK);
	EXPECT_EQ(d.Height, 4u);
	face->Release();
	// Faces are numbered 0 to 5, so 6 is the first invalid one.
	EXPECT_EQ(cube->GetCubeMapSurface((D3DCUBEMAP_FACES)6, 0, &face), D3DERR_INVALIDCALL);

	// Three texture coordinates per vertex, matched by the coordinate-size flag in the FVF below.
	// DrawTex cannot be used for cubes, since it passes two.
	struct V
	{
		float x, y, z, rhw;
		float s, t, r;
	};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
	dev->SetTexture(0, cube);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	// Lays the faces out as 16-pixel squares in a grid of 3 by 2, 20 pixels apart. Face 4 starts
	// at (20, 20) and is probed at its middle, (28, 28).
	for (int f = 0; f < 6; ++f) {
		float x0 = (float)(f % 3) * 20, y0 = (float)(f / 3) * 20;
		const float *n = dirs[f];
		// All four corners carry the same direction, so the whole quad samples the centre of one
		// face and needs no half-pixel shift.
		V q[4] = {{x0, y0, 0, 1, n[0], n[1], n[2]},
		          {x0 + 16, y0, 0, 1, n[0], n[1], n[2]},
		          {x0, y0 + 16, 0, 1, n[0], n[1], n[2]},
		          {x0 + 16, y0 + 16, 0, 1, n[0], n[1], n[2]}};
		dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
	}
	dev->SetTexture(0, nullptr);
	for (int f = 0; f < 6; ++f) {
		SCOPED_TRACE(f);
		EXPECT_RGB(Pixel((f % 3) * 20 + 8, (f / 3) * 20 + 8), colours[f] & 0xffffff, 0);
	}
	cube->Release();

	// A render-target cube: each face cleared as a target, then sampled the same way.
	ASSERT_EQ(
	    dev->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
	    D3D_OK);
	IDirect3DSurface9 *bb = nullptr;
	dev->GetRenderTarget(0, &bb);
	for (int f = 0; f < 6; ++f) {
		// GetCubeMapSurface adds a reference. It is dropped at the end of each round, while the
		// device keeps its own on the current target.
		ASSERT_EQ(cube->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &face), D3D_OK);
		ASSERT_EQ(dev->SetRenderTarget(0, face), D3D_OK);
		// The colours are assigned in reverse, so face 0 gets colour 5. No face has the colour it
		// had in the first cube, and leftovers from there cannot pass.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, colours[5 - f], 1.f, 0);
		face->Release();
	}
	// Puts the back buffer back, so that the last face is no longer the target when the cube is
	// sampled.
	dev->SetRenderTarget(0, bb);
	bb->Release();
	// The FVF and the stage states from the first cube are still in force; only the texture has to
	// be bound again.
	dev->SetTexture(0, cube);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	for (int f = 0; f < 6; ++f) {
		float x0 = (float)(f % 3) * 20, y0 = (float)(f / 3) * 20;
		const float *n = dirs[f];
		V q[4] = {{x0, y0, 0, 1, n[0], n[1], n[2]},
		          {x0 + 16, y0, 0, 1, n[0], n[1], n[2]},
		          {x0, y0 + 16, 0, 1, n[0], n[1], n[2]},
		          {x0 + 16, y0 + 16, 0, 1, n[0], n[1], n[2]}};
		dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
	}
	dev->SetTexture(0, nullptr);
	for (int f = 0; f < 6; ++f) {
		SCOPED_TRACE(f);
		EXPECT_RGB(Pixel((f % 3) * 20 + 8, (f / 3) * 20 + 8), colours[5 - f] & 0xffffff, 0);
	}
	cube->Release();
}

// The pixel (x, y) of a locked A8R8G8B8 rectangle.
DWORD &At(const D3DLOCKED_RECT &lr, int x, int y)
{
	// Coordinates count from the start of the lock, so for a partial lock (0, 0) is the
	// rectangle's corner. The pitch is in bytes, hence the byte pointer for the row step. The
	// reference is valid only until the unlock.
	return ((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x];
}

// ColorFill, StretchRect (rectangles, point and linear), GetRenderTargetData, UpdateSurface,
// UpdateTexture, a render-target texture's level 1 as target and a D16 depth surface.
TEST_F(D3d9Formats, SurfaceCopiesKeepRowsAndRectangles)
{
	IDirect3DSurface9 *a = nullptr, *b = nullptr, *bb = nullptr, *sys = nullptr;
	ASSERT_EQ(dev->CreateRenderTarget(W, H, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &a, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->CreateRenderTarget(W, H, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &b, nullptr),
	          D3D_OK);
	ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
	          D3D_OK);
	// a: top half red, bottom half green, a white column at x 32..33.
	RECT top = {0, 0, W, H / 2}, bottom = {0, H / 2, W, H}, column = {32, 0, 34, H};
	// The order matters: the column is filled last and cuts through both halves. Right and bottom
	// edges are exclusive.
	ASSERT_EQ(dev->ColorFill(a, &top, D3DCOLOR_XRGB(255, 0, 0)), D3D_OK);
	ASSERT_EQ(dev->ColorFill(a, &bottom, D3DCOLOR_XRGB(0, 255, 0)), D3D_OK);
	ASSERT_EQ(dev->ColorFill(a, &column, D3DCOLOR_XRGB(255, 255, 255)), D3D_OK);
	ASSERT_EQ(dev->ColorFill(b, nullptr, D3DCOLOR_XRGB(0, 0, 255)), D3D_OK);
	// One pixel too wide: the fill must be refused, not clipped.
	RECT outside = {0, 0, W + 1, 4};
	EXPECT_EQ(dev->ColorFill(b, &outside, 0), D3DERR_INVALIDCALL);

	// The stretched column maps 6 source pixels from x 30 onto 60, ten to one, so white lands on
	// 20 to 39; 25 is white and 15 is red. With linear filtering pixel 17 samples 30 + 17.5/10 =
	// 31.75, a quarter of the way from the red centre 31.5 to the white centre 32.5. The other
	// channels become 255/4 = 0x40, giving ff4040.
	const struct
	{
		const char *name;
		RECT src, dst;
		D3DTEXTUREFILTERTYPE filter;
		int x, y;
		DWORD want;
	} cases[] = {
	    {"left half squeezed into the top-left quarter: top",
	     {0, 0, 32, 64},
	     {0, 0, 32, 32},
	     D3DTEXF_POINT,
	     8,
	     4,
	     0xff0000},
	    {"left half squeezed into the top-left quarter: bottom",
	     {0, 0, 32, 64},
	     {0, 0, 32, 32},
	     D3DTEXF_POINT,
	     8,
	     28,
	     0x00ff00},
	    {"outside the destination rectangle",
	     {0, 0, 32, 64},
	     {0, 0, 32, 32},
	     D3DTEXF_POINT,
	     40,
	     40,
	     0x0000ff},
	    {"bottom strip moved up: top", {0, 48, 16, 64}, {40, 0, 56, 16}, D3DTEXF_POINT, 44, 4, 0x00ff00},
	    {"white column stretched, point: white",
	     {30, 0, 36, 4},
	     {0, 40, 60, 44},
	     D3DTEXF_POINT,
	     25,
	     42,
	     0xffffff},
	    {"white column stretched, point: red",
	     {30, 0, 36, 4},
	     {0, 40, 60, 44},
	     D3DTEXF_POINT,
	     15,
	     42,
	     0xff0000},
	    {"white column stretched, linear: between",
	     {30, 0, 36, 4},
	     {0, 40, 60, 44},
	     D3DTEXF_LINEAR,
	     17,
	     42,
	     0xff4040},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Refilling with blue removes the previous case's result, and lets a probe outside the
		// destination rectangle show that nothing else was written.
		ASSERT_EQ(dev->ColorFill(b, nullptr, D3DCOLOR_XRGB(0, 0, 255)), D3D_OK);
		ASSERT_EQ(dev->StretchRect(a, &c.src, b, &c.dst, c.filter), D3D_OK);
		// Copied at equal size to the back buffer, where Pixel can probe it at the same
		// coordinates.
		ASSERT_EQ(dev->StretchRect(b, nullptr, bb, nullptr, D3DTEXF_NONE), D3D_OK);
		EXPECT_RGB(Pixel(c.x, c.y), c.want, 40);
		// The same through GetRenderTargetData, B, G, R, A in memory.
		ASSERT_EQ(dev->GetRenderTargetData(b, sys), D3D_OK);
		D3DLOCKED_RECT lr;
		ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		// Read byte by byte to check the order in memory and the row position, not just the value
		// of the whole word.
		const uint8_t *p = (const uint8_t *)&At(lr, c.x, c.y);
		EXPECT_RGB((DWORD)(p[2] << 16 | p[1] << 8 | p[0]), c.want, 40);
		EXPECT_EQ(p[3], 0xff);
		sys->UnlockRect();
	}
	RECT bad = {0, 0, W + 1, H};
	EXPECT_EQ(dev->StretchRect(a, &bad, b, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
	// A surface may not be stretched onto itself.
	EXPECT_EQ(dev->StretchRect(a, nullptr, a, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
	// The arguments are the wrong way round: the source must be the render target and the
	// destination the system-memory surface.
	EXPECT_EQ(dev->GetRenderTargetData(sys, a), D3DERR_INVALIDCALL);

	// UpdateSurface: a system-memory rectangle into a default-pool texture at a point.
	IDirect3DTexture9 *tex = nullptr;
	// A plain default-pool texture cannot be locked, so its contents have to come through
	// UpdateSurface.
	ASSERT_EQ(dev->CreateTexture(W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
	IDirect3DSurface9 *level = nullptr;
	ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x)
			At(lr, x, y) = y < 8 ? 0xffffff00 : 0xff808080;
	sys->UnlockRect();
	ASSERT_EQ(dev->UpdateSurface(sys, nullptr, level, nullptr), D3D_OK); // whole: yellow strip on grey
	ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x)
			At(lr, x, y) = y < 4 ? 0xffff00ff : 0xff00ffff;
	sys->UnlockRect();
	RECT sr = {0, 2, 16, 10}; // 2 rows magenta over 6 rows cyan
	POINT dp = {40, 30};
	// Source rows 2 to 9 land on rows 30 to 37 and columns 0 to 15 on 40 to 55. Magenta fills
	// source rows below 4, so it covers 30 and 31 and cyan 32 to 37. The probes at x 56 and y 38
	// lie just outside and must still be grey.
	ASSERT_EQ(dev->UpdateSurface(sys, &sr, level, &dp), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	DrawTex(tex, 0, 0, W, H);
	EXPECT_RGB(Pixel(10, 4), 0xffff00, 0);
	EXPECT_RGB(Pixel(10, 40), 0x808080, 0);
	EXPECT_RGB(Pixel(45, 30), 0xff00ff, 0);
	EXPECT_RGB(Pixel(45, 31), 0xff00ff, 0);
	EXPECT_RGB(Pixel(45, 32), 0x00ffff, 0);
	EXPECT_RGB(Pixel(55, 37), 0x00ffff, 0);
	EXPECT_RGB(Pixel(56, 37), 0x808080, 0);
	EXPECT_RGB(Pixel(45, 38), 0x808080, 0);
	level->Release();
	tex->Release();
	// The back buffer reads back the right way up too (into a surface of its own format).
	IDirect3DSurface9 *sysX = nullptr;
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sysX, nullptr),
	          D3D_OK);
	// `sys` has an alpha format and the back buffer does not; the formats must be the same, so
	// this copy is refused.
	EXPECT_EQ(dev->GetRenderTargetData(bb, sys), D3DERR_INVALIDCALL);
	ASSERT_EQ(dev->GetRenderTargetData(bb, sysX), D3D_OK);
	ASSERT_EQ(sysX->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	// These pixels come from the textured draw above, yellow in the top strip and magenta in the
	// copied rectangle. The unused byte is expected as ff.
	EXPECT_EQ(At(lr, 10, 4), 0xffffff00u);
	EXPECT_EQ(At(lr, 45, 30), 0xffff00ffu);
	sysX->UnlockRect();
	sysX->Release();

	// UpdateSurface into part of a one-byte default-pool texture keeps the rest of it.
	IDirect3DSurface9 *sysL = nullptr;
	ASSERT_EQ(dev->CreateOffscreenPlainSurface(3, 3, D3DFMT_L8, D3DPOOL_SYSTEMMEM, &sysL, nullptr), D3D_OK);
	ASSERT_EQ(dev->CreateTexture(3, 3, 1, 0, D3DFMT_L8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
	ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
	ASSERT_EQ(sysL->LockRect(&lr, nullptr, 0), D3D_OK);
	// Rows of 40, 80 and c0. Three bytes a row need not fill the pitch, so each row is written at
	// its own offset.
	for (int y = 0; y < 3; ++y)
		memset((uint8_t *)lr.pBits + y * lr.Pitch, 0x40 * (y + 1), 3);
	sysL->UnlockRect();
	ASSERT_EQ(dev->UpdateSurface(sysL, nullptr, level, nullptr), D3D_OK);
	RECT one = {0, 0, 1, 1};
	POINT at = {2, 2};
	// Moves the single texel (0, 0), value 40, onto (2, 2), which held c0 before.
	ASSERT_EQ(dev->UpdateSurface(sysL, &one, level, &at), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	// Ten pixels a texel, so pixel (25, 25) shows the replaced texel, while (25, 15) and (15, 25)
	// show its neighbours above and to the left, unchanged.
	DrawTex(tex, 0, 0, 30, 30);
	EXPECT_RGB(Pixel(5, 5), 0x404040, 0);
	EXPECT_RGB(Pixel(25, 15), 0x808080, 0);
	EXPECT_RGB(Pixel(15, 25), 0xc0c0c0, 0);
	EXPECT_RGB(Pixel(25, 25), 0x404040, 0);
	level->Release();
	tex->Release();
	sysL->Release();

	// UpdateTexture: every level of a system-memory texture into a default-pool one.
	IDirect3DTexture9 *src = nullptr, *dst = nullptr;
	ASSERT_EQ(dev->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &src, nullptr), D3D_OK);
	ASSERT_EQ(dev->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dst, nullptr), D3D_OK);
	FillLevel(src, 0, 0xffff0000);
	FillLevel(src, 1, 0xff00ff00);
	ASSERT_EQ(dev->UpdateTexture(src, dst), D3D_OK);
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	DrawTex(dst, 0, 0, 16, 16);
	// Half size selects level 1, which shows that the second level was copied too.
	DrawTex(dst, 20, 0, 28, 8);
	EXPECT_RGB(Pixel(8, 8), 0xff0000, 0);
	EXPECT_RGB(Pixel(24, 4), 0x00ff00, 0);
	// A rectangle changed later in the source reaches the destination on the next update.
	ASSERT_EQ(src->LockRect(0, &lr, nullptr, 0), D3D_OK);
	// Only one texel changes. Drawn one to one it is pixel (8, 8), and its neighbour (7, 7) must
	// keep the old red.
	At(lr, 8, 8) = 0xff0000ff;
	src->UnlockRect(0);
	ASSERT_EQ(dev->UpdateTexture(src, dst), D3D_OK);
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
	DrawTex(dst, 0, 0, 16, 16);
	EXPECT_RGB(Pixel(8, 8), 0x0000ff, 0);
	EXPECT_RGB(Pixel(7, 7), 0xff0000, 0);
	IDirect3DTexture9 *managed = nullptr;
	ASSERT_EQ(dev->CreateTexture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
	// The destination of UpdateTexture must be in the default pool, so a managed texture is
	// refused.
	EXPECT_EQ(dev->UpdateTexture(src, managed), D3DERR_INVALIDCALL);
	managed->Release();
	src->Release();
	dst->Release();

	// Level 1 of a render-target texture as the target, drawn back through the mip chain.
	IDirect3DTexture9 *rtt = nullptr;
	ASSERT_EQ(
	    dev->CreateTexture(32, 32, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rtt, nullptr),
	    D3D_OK);
	IDirect3DSurface9 *l0 = nullptr, *l1 = nullptr;
	rtt->GetSurfaceLevel(0, &l0);
	rtt->GetSurfaceLevel(1, &l1);
	ASSERT_EQ(dev->SetRenderTarget(0, l0), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.f, 0);
	ASSERT_EQ(dev->SetRenderTarget(0, l1), D3D_OK);
	D3DVIEWPORT9 vp;
	// Setting a render target resets the viewport to the whole of it, so the width must be that of
	// level 1, 32/2 = 16.
	dev->GetViewport(&vp);
	EXPECT_EQ(vp.Width, 16u);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.f, 0);
	// Only the upper 8 of 16 rows turn green, which also reveals a level that is drawn upside
	// down.
	D3DRECT half = {0, 0, 16, 8};
	dev->Clear(1, &half, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.f, 0);
	ASSERT_EQ(dev->SetRenderTarget(0, bb), D3D_OK);
	dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	DrawTex(rtt, 0, 0, 32, 32);  // level 0
	DrawTex(rtt, 40, 0, 56, 16); // level 1: green over blue
	EXPECT_RGB(Pixel(16, 16), 0xff0000, 0);
	EXPECT_RGB(Pixel(48, 4), 0x00ff00, 0);
	EXPECT_RGB(Pixel(48, 12), 0x0000ff, 0);
	l0->Release();
	l1->Release();
	rtt->Release();

	// A D16 depth surface set in place of the device's own: the depth test uses it.
	IDirect3DSurface9 *d16 = nullptr, *oldDs = nullptr;
	ASSERT_EQ(dev->CreateDepthStencilSurface(W, H, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &d16, nullptr),
	          D3D_OK);
	// The device's own depth surface is kept to be put back later; it may be null, as the check
	// before its release allows for.
	dev->GetDepthStencilSurface(&oldDs);
	ASSERT_EQ(dev->SetDepthStencilSurface(d16), D3D_OK);
	dev->SetRenderState(D3DRS_ZENABLE, TRUE);
	// Depth must be cleared to the far value 1 first, since the new surface has no defined
	// contents to test against.
	dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
	struct CV
	{
		float x, y, z, rhw;
		DWORD c;
	};
	// The near quad covers the left half only and the far one the full width, both already shifted
	// by half a pixel.
	CV nearq[4] = {{-.5f, -.5f, .25f, 1, 0xff00ff00},
	               {31.5f, -.5f, .25f, 1, 0xff00ff00},
	               {-.5f, 63.5f, .25f, 1, 0xff00ff00},
	               {31.5f, 63.5f, .25f, 1, 0xff00ff00}};
	CV farq[4] = {{-.5f, -.5f, .75f, 1, 0xffff0000},
	              {63.5f, -.5f, .75f, 1, 0xffff0000},
	              {-.5f, 63.5f, .75f, 1, 0xffff0000},
	              {63.5f, 63.5f, .75f, 1, 0xffff0000}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
	// The near quad has to come first: the far one is then rejected on the left, where .75 lies
	// behind .25, and passes on the right. In the other order the picture would be the same even
	// without a depth test.
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nearq, sizeof(CV));
	dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, farq, sizeof(CV));
	EXPECT_RGB(Pixel(10, 10), 0x00ff00, 0);
	EXPECT_RGB(Pixel(50, 10), 0xff0000, 0);
	// Puts the old surface back before the references are dropped, so that the device no longer
	// uses the D16 one.
	dev->SetDepthStencilSurface(oldDs);
	if (oldDs)
		oldDs->Release();
	d16->Release();

	sys->Release();
	bb->Release();
	b->Release();
	a->Release();
}

// What callers rely on when locking: rectangles, pitch, read-only locks and the misuse errors.
TEST_F(D3d9Formats, LockRulesHold)
{
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(dev->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
	FillLevel(t, 0, 0xff000000);
	D3DLOCKED_RECT whole, part;
	RECT r = {2, 3, 6, 7};
	ASSERT_EQ(t->LockRect(0, &part, &r, 0), D3D_OK);
	// Coordinates are relative to the locked rectangle, so (0, 0) is texel (2, 3) and (3, 3) is
	// its last texel, (5, 6).
	At(part, 0, 0) = 0xffff0000; // texel (2, 3)
	At(part, 3, 3) = 0xff00ff00; // texel (5, 6)
	// A partial lock keeps the pitch of the whole level, 8 texels of 4 bytes or more, not that of
	// the 4-texel rectangle.
	EXPECT_GE(part.Pitch, 8 * 4);
	// Locked twice, at either level's state, fails; so does unlocking an unlocked level.
	EXPECT_EQ(t->LockRect(0, &whole, nullptr, 0), D3DERR_INVALIDCALL);
	// Lock state belongs to each level: level 0 is locked at this point, yet level 1 is not and
	// cannot be unlocked.
	EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL);
	ASSERT_EQ(t->UnlockRect(0), D3D_OK);
	EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
	ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
	EXPECT_EQ(At(whole, 2, 3), 0xffff0000u);
	EXPECT_EQ(At(whole, 5, 6), 0xff00ff00u);
	// The texel just left of the rectangle must keep its fill colour.
	EXPECT_EQ(At(whole, 1, 3), 0xff000000u);
	ASSERT_EQ(t->UnlockRect(0), D3D_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
	DrawTex(t, 0, 0, W, H); // 8 pixels a texel
	EXPECT_RGB(Pixel(2 * 8 + 4, 3 * 8 + 4), 0xff0000, 0);
	EXPECT_RGB(Pixel(5 * 8 + 4, 6 * 8 + 4), 0x00ff00, 0);
	EXPECT_RGB(Pixel(1 * 8 + 4, 3 * 8 + 4), 0x000000, 0);

	// In turn: too wide, a negative edge, zero width, and left beyond right. Each must be refused
	// as a whole.
	const RECT badRects[] = {{0, 0, 9, 8}, {-1, 0, 4, 4}, {4, 4, 4, 8}, {6, 0, 2, 8}};
	for (const RECT &b : badRects)
		EXPECT_EQ(t->LockRect(0, &whole, &b, 0), D3DERR_INVALIDCALL);
	EXPECT_EQ(t->LockRect(2, &whole, nullptr, 0), D3DERR_INVALIDCALL);
	t->Release();

	// Compressed rectangles start at their block.
	IDirect3DTexture9 *dxt = nullptr;
	// DXT1 may not be available, in which case this part is skipped without failing.
	if (dev->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr) == D3D_OK) {
		ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
		// Kept only as an address to compare with the next lock, not read after the unlock.
		uint8_t *base = (uint8_t *)whole.pBits;
		// Two blocks across at 8 bytes each; the pitch of a compressed level counts a row of
		// blocks, not of texels.
		EXPECT_EQ(whole.Pitch, 16);
		dxt->UnlockRect(0);
		RECT br = {4, 4, 8, 8};
		ASSERT_EQ(dxt->LockRect(0, &part, &br, 0), D3D_OK);
		// The rectangle starts at block (1, 1): one block row down is 16 bytes and one block
		// across is 8, so 24 bytes from the base.
		EXPECT_EQ((uint8_t *)part.pBits, base + whole.Pitch + 8);
		dxt->UnlockRect(0);
		dxt->Release();
	}

	// Pools: default-pool textures lock only when dynamic; system-memory ones always.
	const struct
	{
		D3DPOOL pool;
		DWORD usage;
		// The result expected from LockRect; creating the texture must succeed in every case.
		HRESULT lock;
	} pools[] = {{D3DPOOL_DEFAULT, 0, D3DERR_INVALIDCALL},
	             {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3D_OK},
	             {D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, D3DERR_INVALIDCALL},
	             {D3DPOOL_SYSTEMMEM, 0, D3D_OK},
	             {D3DPOOL_SCRATCH, 0, D3D_OK}};
	for (const auto &p : pools) {
		SCOPED_TRACE(testing::Message() << "pool " << p.pool << " usage " << p.usage);
		ASSERT_EQ(dev->CreateTexture(4, 4, 1, p.usage, D3DFMT_A8R8G8B8, p.pool, &t, nullptr), D3D_OK);
		// The discard flag goes only with dynamic textures; the others are locked without flags.
		EXPECT_EQ(t->LockRect(0, &whole, nullptr, p.usage & D3DUSAGE_DYNAMIC ? D3DLOCK_DISCARD : 0), p.lock);
		if (p.lock == D3D_OK) {
			At(whole, 1, 1) = 0xff0000ff;
			ASSERT_EQ(t->UnlockRect(0), D3D_OK);
			// Only the default-pool texture is drawn; system-memory and scratch textures are not
			// meant to be bound for sampling.
			if (p.pool == D3DPOOL_DEFAULT) {
				dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
				DrawTex(t, 0, 0, W, H);
				// Each texel covers 16 pixels, so (24, 24) is the centre of texel (1, 1).
				EXPECT_RGB(Pixel(24, 24), 0x0000ff, 0);
			}
			// The written texel must also read back in a second lock, after the draw where there
			// was one.
			ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
			EXPECT_EQ(At(whole, 1, 1), 0xff0000ffu);
			t->UnlockRect(0);
		}
		t->Release();
	}

	// A lock after ColorFill wrote a dynamic texture sees the fill.
	ASSERT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
	          D3D_OK);
	ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_DISCARD), D3D_OK);
	// Writes blue through a lock first, so that a lock that returned these older bytes instead of
	// the fill would be noticed.
	At(whole, 0, 0) = 0xff0000ff;
	t->UnlockRect(0);
	IDirect3DSurface9 *level = nullptr;
	t->GetSurfaceLevel(0, &level);
	ASSERT_EQ(dev->ColorFill(level, nullptr, D3DCOLOR_ARGB(255, 255, 0, 0)), D3D_OK);
	ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
	// One texel written before the fill and one that was not: both must now be red.
	EXPECT_EQ(At(whole, 0, 0), 0xffff0000u);
	EXPECT_EQ(At(whole, 3, 3), 0xffff0000u);
	t->UnlockRect(0);
	level->Release();
	t->Release();
}

} // namespace
