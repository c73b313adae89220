// d3dx9tex_files_test.cpp: images in the forms other tools write, read through D3DX on the real
// device and compared with an independent decoding. ImageMagick writes BMP (BMP3 4-bit, RLE8,
// OS/2 1.x, RGB565 masks) and TGA flagged right to left; tests/data/images/write_variants.py
// writes what ImageMagick does not (RLE4, OS/2 2.x, odd masks, top-down rows, short palettes and
// indices past them, PNG transparency on grey and RGB, DDS luminance layouts and zero masks).
// ImageMagick decodes the BMP and PNG files for comparison, ffmpeg the TGA files; the DDS files
// and a few BMP cases are compared with the values the script wrote.
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "platform/d3dx/d3dx9tex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fire_test::ReadFile;
using fire_test::TempDir;

const int W = 13, H = 7; // odd sizes: rows padded, runs that do not fill bytes

// The source picture: six colours in diagonal bands of three columns.
const uint8_t kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {128, 64, 32}};
const uint8_t *Source(int x, int y) { return kColours[(x / 3 + y) % 6]; }
int Grey(const uint8_t *c) { return (c[0] * 77 + c[1] * 151 + c[2] * 28) >> 8; }

struct FilesTest : ::testing::Test
{
	fire_test::TestDevice td;
	TempDir dir;

	void SetUp() override
	{
		ASSERT_TRUE(td.Open(64, 64, false, "image files test"));
		std::string raw;
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x)
				raw.append((const char *)Source(x, y), 3);
		const std::string src = dir.Write("src.rgb", raw);
		const std::string in = "-size 13x7 -depth 8 rgb:" + src + " ";
		const std::string rgba = "-size 13x7 -depth 8 rgba:" + dir.Path() + "/alpha.rgba ";
		const std::string cmds[] = {
		    "convert " + in + "-type Palette BMP3:" + dir.Path() + "/p4.bmp",
		    "convert " + in + "-type Palette -compress RLE BMP3:" + dir.Path() + "/rle8.bmp",
		    "convert " + in + "-type Palette BMP2:" + dir.Path() + "/os2v1.bmp",
		    "convert " + in + "-define bmp:subtype=RGB565 BMP:" + dir.Path() + "/rgb565.bmp",
		    "convert " + in + "-orient TopRight " + dir.Path() + "/right.tga",
		    "convert " + in + "-orient TopRight -compress RLE " + dir.Path() + "/right_rle.tga",
		    "python3 " FIRE_TEST_DATA "/images/write_variants.py " + src + " 13 7 " + dir.Path(),
		    // After the script: its grey-and-alpha picture, and the picture with that alpha.
		    "convert -size 13x7 -depth 8 rgba:" + dir.Path() + "/ga.rgba -orient TopLeft " + dir.Path() +
		        "/ga_magick.tga",
		    "convert " + rgba + "-define bmp:subtype=ARGB4444 BMP:" + dir.Path() + "/argb4444.bmp",
		    "convert " + rgba + "-define bmp:subtype=ARGB1555 BMP:" + dir.Path() + "/argb1555.bmp",
		    "convert " + rgba + "-define bmp:subtype=ARGB8888 BMP:" + dir.Path() + "/argb8888.bmp",
		};
		for (const std::string &c : cmds)
			ASSERT_EQ(std::system(c.c_str()), 0) << c;
	}
	void TearDown() override { td.Close(); }

	// The file through D3DX into A8R8G8B8 at its own size, as RGBA bytes; its info's format.
	bool Load(const std::string &file, std::string &rgba, D3DFORMAT &fmt)
	{
		const std::string bytes = ReadFile(dir.Path() + "/" + file);
		D3DXIMAGE_INFO info = {};
		IDirect3DTexture9 *t = nullptr;
		if (D3DXCreateTextureFromFileInMemoryEx(td.dev, bytes.data(), (UINT)bytes.size(), 0, 0, 1, 0,
		                                        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0,
		                                        &info, nullptr, &t) != D3D_OK)
			return false;
		fmt = info.Format;
		D3DLOCKED_RECT lr;
		EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		rgba.clear();
		for (UINT y = 0; y < info.Height; ++y)
			for (UINT x = 0; x < info.Width; ++x) {
				const DWORD v = ((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x];
				const char px[4] = {(char)(v >> 16), (char)(v >> 8), (char)v, (char)(v >> 24)};
				rgba.append(px, 4);
			}
		t->UnlockRect(0);
		t->Release();
		return info.Width == (UINT)W && info.Height == (UINT)H;
	}

	// ImageMagick's decoding, RGBA bytes. TGA goes through ffmpeg: ImageMagick writes the
	// right-to-left flag without turning the rows round, and reads the file the same way, where
	// ffmpeg honours the flag as the format says (the first pixel of a row is its rightmost).
	std::string Magick(const std::string &file)
	{
		const std::string out = dir.Path() + "/" + file + ".rgba", in = dir.Path() + "/" + file;
		const std::string cmd = file.size() > 4 && file.compare(file.size() - 4, 4, ".tga") == 0
		                            ? "ffmpeg -loglevel error -y -i " + in + " -f rawvideo -pix_fmt rgba " + out
		                            : "convert " + in + " -depth 8 rgba:" + out + " 2>/dev/null";
		EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
		return ReadFile(out);
	}
};

// Pixel-by-pixel comparison; `alpha` false compares colour only.
void ExpectPixels(const std::string &got, const std::string &want, int tol, bool alpha)
{
	ASSERT_EQ(got.size(), (size_t)W * H * 4);
	ASSERT_EQ(want.size(), got.size());
	int bad = 0;
	for (size_t i = 0; i < got.size() && bad < 4; ++i) {
		if (!alpha && i % 4 == 3)
			continue;
		const int d = (uint8_t)got[i] - (uint8_t)want[i];
		if (d > tol || d < -tol) {
			ADD_FAILURE() << "pixel " << i / 4 % W << "," << i / 4 / W << " channel " << i % 4 << ": "
			              << (int)(uint8_t)got[i] << " want " << (int)(uint8_t)want[i];
			++bad;
		}
	}
}

// The source picture as RGBA, each pixel through `f`.
template <typename F> std::string Expected(F f)
{
	std::string s;
	for (int y = 0; y < H; ++y)
		for (int x = 0; x < W; ++x) {
			uint8_t px[4];
			f(x, y, Source(x, y), px);
			s.append((const char *)px, 4);
		}
	return s;
}

TEST_F(FilesTest, BmpTgaAndPngFromOtherToolsReadAsImageMagickReadsThem)
{
	struct Case
	{
		const char *file;
		D3DFORMAT fmt;
		int tol;
		bool alpha;
	} cases[] = {
	    {"p4.bmp", D3DFMT_X8R8G8B8, 0, true},         // 4 bits, 16-entry palette
	    {"rle8.bmp", D3DFMT_X8R8G8B8, 0, true},       // RLE8
	    {"rle4.bmp", D3DFMT_X8R8G8B8, 0, true},       // RLE4
	    {"os2v1.bmp", D3DFMT_X8R8G8B8, 0, true},      // OS/2 1.x header, 3-byte palette entries
	    {"topdown.bmp", D3DFMT_X8R8G8B8, 0, true},    // negative height
	    {"shortpal.bmp", D3DFMT_X8R8G8B8, 0, true},   // 6 entries on 8 bits
	    {"rgb565.bmp", D3DFMT_X8R8G8B8, 1, true},     // 5-6-5 masks in a v5 header
	    {"a2r10.bmp", D3DFMT_A8R8G8B8, 1, false},     // 10-bit masks (alpha checked below)
	    {"right.tga", D3DFMT_X8R8G8B8, 0, true},      // stored right to left, top to bottom
	    {"right_rle.tga", D3DFMT_X8R8G8B8, 0, true},  // the same, run-length coded
	    {"grey_trns.png", D3DFMT_A8L8, 0, true},      // tRNS on 8-bit grey
	    {"grey16_trns.png", D3DFMT_A8L8, 0, true},    // tRNS on 16-bit grey
	    {"grey4_trns.png", D3DFMT_A8L8, 0, true},     // tRNS on 4-bit grey
	    {"rgb_trns.png", D3DFMT_A8R8G8B8, 0, true},   // tRNS on RGB
	    {"rgb16_trns.png", D3DFMT_A8R8G8B8, 0, true}, // tRNS on 16-bit RGB
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		std::string got;
		D3DFORMAT fmt = D3DFMT_UNKNOWN;
		ASSERT_TRUE(Load(c.file, got, fmt));
		EXPECT_EQ(fmt, c.fmt);
		ExpectPixels(got, Magick(c.file), c.tol, c.alpha);
	}
	// The transparent colour of the tRNS files is the top-left pixel's: transparent there only.
	for (const char *f : {"grey_trns.png", "rgb_trns.png", "rgb16_trns.png"}) {
		std::string got;
		D3DFORMAT fmt;
		ASSERT_TRUE(Load(f, got, fmt));
		EXPECT_EQ((uint8_t)got[3], 0) << f;
		EXPECT_EQ((uint8_t)got[(1 * W + 0) * 4 + 3], 255) << f << ": another colour";
	}
	// A2R10G10B10 with alpha 3 of 3: opaque.
	std::string got;
	D3DFORMAT fmt;
	ASSERT_TRUE(Load("a2r10.bmp", got, fmt));
	EXPECT_EQ((uint8_t)got[3], 255);
}

TEST_F(FilesTest, BmpIndicesPastAShortPaletteFourBitMasksAndTheOs2v2Header)
{
	std::string got;
	D3DFORMAT fmt;
	// The palette holds the four lowest of the six colours (sorted as the script sorts them).
	std::vector<std::vector<uint8_t>> sorted;
	for (auto &c : kColours)
		sorted.push_back({c[0], c[1], c[2]});
	std::sort(sorted.begin(), sorted.end());
	ASSERT_TRUE(Load("pastpal.bmp", got, fmt));
	ExpectPixels(got, Expected([&](int, int, const uint8_t *c, uint8_t *o) {
		             const bool kept = std::find(sorted.begin(), sorted.begin() + 4,
		                                         std::vector<uint8_t>{c[0], c[1], c[2]}) != sorted.begin() + 4;
		             o[0] = kept ? c[0] : 0, o[1] = kept ? c[1] : 0, o[2] = kept ? c[2] : 0, o[3] = 255;
	             }),
	             0, true);
	// 4-bit masks: each field widened to 8 bits as 0xF -> 0xFF (ImageMagick shifts: 0xF0).
	ASSERT_TRUE(Load("x4r4.bmp", got, fmt));
	EXPECT_EQ(fmt, D3DFMT_X8R8G8B8);
	ExpectPixels(got, Expected([](int, int, const uint8_t *c, uint8_t *o) {
		             o[0] = (uint8_t)((c[0] >> 4) * 17), o[1] = (uint8_t)((c[1] >> 4) * 17);
		             o[2] = (uint8_t)((c[2] >> 4) * 17), o[3] = 255;
	             }),
	             0, true);
	ASSERT_TRUE(Load("os2v2.bmp", got, fmt));
	ExpectPixels(got, Expected([](int, int, const uint8_t *c, uint8_t *o) {
		             o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
	             }),
	             0, true);
}

// A channel of ImageMagick's decoding of a `bits`-wide field widened as image libraries widen:
// its top bits repeated below themselves. ImageMagick 6 fills the low bits of a field narrower
// than 5 bits with zeros (a 2-bit 3 reads 0xC0, a set 1-bit alpha 0x80); its top bits are the
// field's value.
uint8_t Widened(uint8_t magick, int bits)
{
	if (bits == 0 || bits >= 8)
		return magick;
	const unsigned v = magick >> (8 - bits);
	unsigned o = 0;
	for (int s = 8 - bits; s > -bits; s -= bits)
		o |= s >= 0 ? v << s : v >> -s;
	return (uint8_t)o;
}

TEST_F(FilesTest, GreyAlphaTgaAndNarrowBmpMasksReadAsReferenceDecodersReadThem)
{
	// Grey and alpha, 16 bits a pixel: the picture ImageMagick writes in its own TGA form (32-bit
	// colour), decoded by ffmpeg; neither tool reads the 16-bit grey form.
	const std::string grey = Magick("ga_magick.tga");
	for (const char *f : {"ga_raw_bottom.tga", "ga_raw_top.tga", "ga_rle_bottom.tga", "ga_rle_top.tga",
	                      "ga_rle_top_right.tga"}) {
		SCOPED_TRACE(f);
		std::string got;
		D3DFORMAT fmt = D3DFMT_UNKNOWN;
		ASSERT_TRUE(Load(f, got, fmt));
		EXPECT_EQ(fmt, D3DFMT_A8L8);
		ExpectPixels(got, grey, 0, true);
		// As a texture loader asks for it (the file's own format, filtered, a mip chain): an A8L8
		// texture whose level 0 holds the grey and the alpha.
		const std::string bytes = ReadFile(dir.Path() + "/" + f);
		IDirect3DTexture9 *t = nullptr;
		ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(td.dev, bytes.data(), (UINT)bytes.size(), W, H, D3DX_DEFAULT, 0,
		                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
		                                              nullptr, nullptr, &t),
		          D3D_OK);
		D3DSURFACE_DESC desc;
		t->GetLevelDesc(0, &desc);
		EXPECT_EQ(desc.Format, D3DFMT_A8L8);
		D3DLOCKED_RECT lr;
		ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		int bad = 0;
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x) {
				const uint8_t *p = (const uint8_t *)lr.pBits + y * lr.Pitch + x * 2;
				const size_t i = ((size_t)y * W + x) * 4;
				bad += p[0] != (uint8_t)grey[i] || p[1] != (uint8_t)grey[i + 3];
			}
		EXPECT_EQ(bad, 0);
		t->UnlockRect(0);
		t->Release();
	}
	// Bit-field masks: each field's bits widened to 8, alpha from the alpha mask.
	struct Case
	{
		const char *file;
		D3DFORMAT fmt;
		int bits[4]; // R, G, B, A field widths
	} cases[] = {
	    {"m231.bmp", D3DFMT_X8R8G8B8, {2, 3, 1, 0}},     // 16 bits, masks after a 40-byte header
	    {"m231a3.bmp", D3DFMT_A8R8G8B8, {2, 3, 1, 3}},   // and a 3-bit alpha mask
	    {"m888a4.bmp", D3DFMT_A8R8G8B8, {8, 8, 8, 4}},   // 32 bits, fields off the byte boundaries
	    {"argb4444.bmp", D3DFMT_A8R8G8B8, {4, 4, 4, 4}}, // written by ImageMagick
	    {"argb1555.bmp", D3DFMT_A8R8G8B8, {5, 5, 5, 1}},
	    {"argb8888.bmp", D3DFMT_A8R8G8B8, {8, 8, 8, 8}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		std::string got;
		D3DFORMAT fmt = D3DFMT_UNKNOWN;
		ASSERT_TRUE(Load(c.file, got, fmt));
		EXPECT_EQ(fmt, c.fmt);
		std::string want = Magick(c.file);
		for (size_t i = 0; i < want.size(); ++i)
			want[i] = (char)Widened((uint8_t)want[i], c.bits[i % 4]);
		ExpectPixels(got, want, 0, true);
	}
}

TEST_F(FilesTest, UncompressedDdsInLuminanceLayoutsAndWithZeroMasks)
{
	const auto grey = [](int, int, const uint8_t *c, uint8_t *o) {
		o[0] = o[1] = o[2] = (uint8_t)Grey(c), o[3] = 255;
	};
	const auto greyAlpha = [](int x, int, const uint8_t *c, uint8_t *o) {
		o[0] = o[1] = o[2] = (uint8_t)Grey(c), o[3] = (uint8_t)(x * 255 / (W - 1));
	};
	const auto alphaOnly = [](int x, int, const uint8_t *, uint8_t *o) {
		o[0] = o[1] = o[2] = 0, o[3] = (uint8_t)(x * 255 / (W - 1));
	};
	const auto colour = [](int, int, const uint8_t *c, uint8_t *o) {
		o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
	};
	struct Case
	{
		const char *file;
		D3DFORMAT fmt;
		std::string want;
	} cases[] = {
	    {"l8.dds", D3DFMT_L8, Expected(grey)},
	    {"l8_rgbmasks.dds", D3DFMT_L8, Expected(grey)},
	    {"l8_zero.dds", D3DFMT_L8, Expected(grey)},
	    {"l8_asrgb.dds", D3DFMT_L8, Expected(grey)},
	    {"a8l8.dds", D3DFMT_A8L8, Expected(greyAlpha)},
	    {"a8l8_zero.dds", D3DFMT_A8L8, Expected(greyAlpha)},
	    {"l16.dds", D3DFMT_L16, Expected(grey)},
	    {"a8_zero.dds", D3DFMT_A8, Expected(alphaOnly)},
	    {"x8r8g8b8_zero.dds", D3DFMT_X8R8G8B8, Expected(colour)},
	    {"x8r8g8b8_nomask_alpha.dds", D3DFMT_X8R8G8B8, Expected(colour)},
	    {"r8g8b8_zero.dds", D3DFMT_R8G8B8, Expected(colour)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		std::string got;
		D3DFORMAT fmt = D3DFMT_UNKNOWN;
		ASSERT_TRUE(Load(c.file, got, fmt));
		EXPECT_EQ(fmt, c.fmt);
		ExpectPixels(got, c.want, c.fmt == D3DFMT_L16 ? 1 : 0, true);
	}
}

} // namespace
