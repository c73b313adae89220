// d3dx9font_test.cpp: ID3DXFont on the real device, headless: text drawn through a sprite lands
// inside the rectangle DT_CALCRECT measures and nowhere else, in the asked colour; clipping to
// the rectangle; measurement of lines; the same pixels after a lost/reset cycle.
#include "common/testdevice.h"
#include "platform/d3dx/d3dx9font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

const int W = 128, H = 64;

struct FontTest : ::testing::Test
{
	fire_test::TestDevice td;
	IDirect3DDevice9 *dev = nullptr;
	ID3DXFont *font = nullptr;
	ID3DXSprite *sprite = nullptr;

	void SetUp() override
	{
		ASSERT_TRUE(td.Open(W, H, false, "font test"));
		dev = td.dev;
		// The statistics line's font.
		ASSERT_EQ(D3DXCreateFontW(dev, 10, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
		                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, u"System", &font),
		          S_OK);
		ASSERT_EQ(D3DXCreateSprite(dev, &sprite), S_OK);
	}
	void TearDown() override
	{
		if (sprite) {
			EXPECT_EQ(sprite->Release(), 0u);
		}
		if (font) {
			EXPECT_EQ(font->Release(), 0u);
		}
		td.Close();
	}

	// Clears to black and draws `text` in `rc` through the sprite (or the font's own when
	// `withSprite` is false). Returns DrawText's result.
	int Draw(const char16_t *text, RECT rc, DWORD format, D3DCOLOR colour, bool withSprite = true)
	{
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		dev->BeginScene();
		int h = 0;
		if (withSprite) {
			EXPECT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE), S_OK);
			h = font->DrawTextW(sprite, text, -1, &rc, format, colour);
			EXPECT_EQ(sprite->End(), S_OK);
		} else {
			h = font->DrawTextW(nullptr, text, -1, &rc, format, colour);
		}
		dev->EndScene();
		return h;
	}

	std::vector<DWORD> Frame() { return td.Frame(); }

	RECT Measure(const char16_t *text, DWORD format, int *height = nullptr)
	{
		RECT rc = {10, 20, 10, 20};
		const int h = font->DrawTextW(sprite, text, -1, &rc, format | DT_CALCRECT, 0xFFFFFFFF);
		if (height)
			*height = h;
		return rc;
	}
};

// Pixels that are not black: how many, how many outside `rc`, and whether all are pure
// shades of `channelMask` (the other channels stay 0).
struct Lit
{
	int n = 0, outside = 0, wrongColour = 0;
};
Lit Count(const std::vector<DWORD> &px, const RECT &rc, DWORD channelMask)
{
	Lit l;
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x) {
			const DWORD p = px[y * W + x];
			if (!p)
				continue;
			l.n++;
			if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom)
				l.outside++;
			if (p & ~channelMask)
				l.wrongColour++;
		}
	return l;
}

TEST_F(FontTest, GlyphsLandInsideTheMeasuredRectInTheirColour)
{
	int h = 0;
	const RECT rc = Measure(u"Fire 60", DT_LEFT | DT_TOP, &h);
	TEXTMETRICW tm;
	ASSERT_TRUE(font->GetTextMetricsW(&tm));
	EXPECT_EQ(h, tm.tmHeight);
	EXPECT_EQ(rc.left, 10);
	EXPECT_EQ(rc.top, 20);
	EXPECT_EQ(rc.bottom, 20 + tm.tmHeight);
	EXPECT_GT(rc.right, 10 + 20) << "seven characters are wider than 20 pixels";
	EXPECT_LT(rc.right, W);

	for (bool withSprite : {true, false}) {
		SCOPED_TRACE(withSprite ? "caller's sprite" : "font's own sprite");
		EXPECT_EQ(Draw(u"Fire 60", rc, DT_LEFT | DT_TOP, 0xFFFF0000, withSprite), tm.tmHeight);
		const Lit red = Count(Frame(), rc, 0xFF0000);
		EXPECT_GT(red.n, 30) << "the glyphs are drawn";
		EXPECT_EQ(red.outside, 0);
		EXPECT_EQ(red.wrongColour, 0) << "red text has no green or blue";
	}

	// The statistics line's colour: grey, alpha 1.
	Draw(u"Fire 60", rc, DT_LEFT | DT_TOP, 0xFFA0A0A0);
	const std::vector<DWORD> px = Frame();
	int brightest = 0;
	for (DWORD p : px)
		if (p) {
			EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF) << "grey stays grey";
			brightest = std::max(brightest, (int)(p & 0xFF));
		}
	EXPECT_GE(brightest, 0x98);
	EXPECT_LE(brightest, 0xA3);
}

TEST_F(FontTest, ClipsToTheRectUnlessNoClip)
{
	// A text far wider than its rectangle.
	const RECT narrow = {20, 10, 40, 40};
	Draw(u"WWWWWWWWWWWW", narrow, DT_LEFT | DT_TOP | DT_SINGLELINE, 0xFF00FF00);
	Lit l = Count(Frame(), narrow, 0x00FF00);
	EXPECT_GT(l.n, 10);
	EXPECT_EQ(l.outside, 0);

	Draw(u"WWWWWWWWWWWW", narrow, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP, 0xFF00FF00);
	l = Count(Frame(), narrow, 0x00FF00);
	EXPECT_GT(l.outside, 10) << "DT_NOCLIP draws past the right edge";
}

TEST_F(FontTest, MeasuresLinesAndWords)
{
	TEXTMETRICW tm;
	ASSERT_TRUE(font->GetTextMetricsW(&tm));
	const RECT i = Measure(u"i", 0), ww = Measure(u"WW", 0);
	EXPECT_GT(ww.right - ww.left, 2 * (i.right - i.left));

	int h = 0;
	const RECT two = Measure(u"WW\ni", 0, &h);
	EXPECT_EQ(h, 2 * tm.tmHeight);
	EXPECT_EQ(two.bottom - two.top, 2 * tm.tmHeight);
	EXPECT_EQ(two.right, ww.right) << "the widest line sets the width";
	EXPECT_EQ(Measure(u"WW\r\ni", 0).bottom, two.bottom) << "CR LF is one break";
	EXPECT_EQ(Measure(u"WW\ni", DT_SINGLELINE).bottom - 20, tm.tmHeight);

	RECT empty = {1, 2, 3, 4};
	EXPECT_EQ(font->DrawTextW(sprite, u"", -1, &empty, DT_CALCRECT, 0xFFFFFFFF), 0);
	EXPECT_EQ(font->DrawTextW(sprite, nullptr, -1, &empty, DT_CALCRECT, 0xFFFFFFFF), 0);

	// A count shorter than the text measures only that many characters.
	RECT part = {10, 20, 10, 20};
	font->DrawTextW(sprite, u"WWWW", 2, &part, DT_CALCRECT, 0xFFFFFFFF);
	EXPECT_EQ(part.right, ww.right);
}

TEST_F(FontTest, SamePixelsAfterLostAndReset)
{
	const RECT rc = Measure(u"Fire", 0);
	Draw(u"Fire", rc, 0, 0xFFFFFFFF);
	const std::vector<DWORD> before = Frame();
	ASSERT_GT(Count(before, rc, 0xFFFFFF).n, 20);

	EXPECT_EQ(font->OnLostDevice(), S_OK);
	EXPECT_EQ(sprite->OnLostDevice(), S_OK);
	ASSERT_EQ(dev->Reset(&td.pp), D3D_OK);
	EXPECT_EQ(font->OnResetDevice(), S_OK);
	EXPECT_EQ(sprite->OnResetDevice(), S_OK);

	Draw(u"Fire", rc, 0, 0xFFFFFFFF);
	EXPECT_EQ(Frame(), before);
	EXPECT_EQ(Count(Frame(), rc, 0xFFFFFF).outside, 0);
}

} // namespace
