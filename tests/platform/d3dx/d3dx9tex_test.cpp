// d3dx9tex_test.cpp: D3DX images on the real device, headless. Files written by ImageMagick
// (PNG, TGA, JPG, BMP, DDS DXT1/DXT5/uncompressed) load with the right sizes, formats, mips and
// pixels (drawn by the device and read back); cube and float DDS files written here; resizing,
// colour key, loading into a rectangle; saved files read back by ImageMagick; bad input.
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "platform/d3dx/d3dx9sprite.h"
#include "platform/d3dx/d3dx9tex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fire_test::ReadFile;
using fire_test::TempDir;

// Size of the back buffer that SetUp opens, and the row stride of what Draw returns: pixel (x, y)
// of the frame is at y * W + x. The 16 x 16 test picture fits inside it at 1:1.
const int W = 64, H = 64;

// Widens each byte to one UTF-16 unit without decoding UTF-8, so it only suits ASCII paths.
std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Returns the status of std::system, 0 for success. The tool's error text is discarded, so callers
// have to compare the result with 0 to notice a failure.
int Magick(const std::string &args) { return std::system(("convert " + args + " 2>/dev/null").c_str()); }

// 16 x 16 in four 8 x 8 quadrants (RGBA): red, half-transparent green / blue, transparent white.
const uint8_t kQuad[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 255, 0}};
// Packs a kQuad entry, stored R, G, B, A, into Direct3D's 0xAARRGGBB order. With `alpha` false the
// alpha byte is forced to 255: quadrant 1 gives 0x8000FF00 with alpha and 0xFF00FF00 without.
DWORD QuadArgb(int q, bool alpha)
{
	const uint8_t *c = kQuad[q];
	return (DWORD)(alpha ? c[3] : 255) << 24 | c[0] << 16 | c[1] << 8 | c[2];
}
// The quadrant number has the column in bit 0 and the row in bit 1: (12, 3) gives 1, (3, 12) gives
// 2, (12, 12) gives 3. The tests undo it with q & 1 and q >> 1.
int QuadAt(int x, int y) { return (y >= 8) * 2 + (x >= 8); }

// Writes the quadrant picture through ImageMagick as `name` (extension picks the format).
std::string WriteQuad(const TempDir &dir, const std::string &name, const std::string &opts = "")
{
	// Rows are appended top to bottom, 4 bytes a pixel, 1024 bytes in all. The raw data has no
	// header, which is why the size and depth are spelled out on the command line.
	std::string raw;
	for (int y = 0; y < 16; ++y)
		for (int x = 0; x < 16; ++x)
			raw.append((const char *)kQuad[QuadAt(x, y)], 4);
	std::string in = dir.Write("quad.rgba", raw), out = dir.Path() + "/" + name;
	// `opts` stands between input and output, so it acts on the picture already read and on the
	// writer. EXPECT is used because ASSERT cannot leave a function that returns a value; after a
	// failure the path is still returned and the caller's own checks fail later.
	EXPECT_EQ(Magick("-size 16x16 -depth 8 rgba:" + in + " " + opts + " " + out), 0) << name;
	return out;
}

// The pixels of a file as ImageMagick reads them, RGBA bytes. TGA goes through ffmpeg: ImageMagick
// 6 reads the row order of a TGA file from its own orientation setting rather than the file.
std::string MagickPixels(const std::string &file, const std::string &out)
{
	// The "tga:" prefix selects the decoder here and is cut off for ffmpeg, which gets the bare
	// path. ImageMagick takes such a prefix as the format to read, so other prefixes are passed
	// on. The -y lets ffmpeg overwrite `out`, which a caller may reuse for several files.
	const std::string cmd =
	    file.compare(0, 4, "tga:") == 0
	        ? "ffmpeg -loglevel error -y -i " + file.substr(4) + " -f rawvideo -pix_fmt rgba " + out
	        : "convert " + file + " -depth 8 rgba:" + out;
	// A failed decoder gives an empty string, so callers check the size before they index the
	// pixels.
	if (std::system((cmd + " 2>/dev/null").c_str()) != 0)
		return "";
	return ReadFile(out);
}

// GoogleTest builds a new fixture object for each test, so tests share neither device nor
// temporary folder and may reuse file names.
struct TexTest : ::testing::Test
{
	fire_test::TestDevice td;
	// A copy of td.dev for short calls. It is not released here: TearDown closes the device
	// through `td`, so a test has to release its own textures and surfaces before it ends.
	IDirect3DDevice9 *dev = nullptr;
	TempDir dir;

	void SetUp() override
	{
		// A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
		// `dev`. TearDown is still called.
		ASSERT_TRUE(td.Open(W, H, false, "image test"));
		dev = td.dev;
	}
	void TearDown() override { td.Close(); }

	// Draws the texture 1:1 at the origin without blending and returns the frame.
	std::vector<DWORD> Draw(IDirect3DTexture9 *t)
	{
		ID3DXSprite *s = nullptr;
		EXPECT_EQ(D3DXCreateSprite(dev, &s), S_OK);
		// The grey background matches none of the quadrant colours, so a pixel the sprite failed
		// to cover cannot pass for a drawn one.
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.f, 0);
		dev->BeginScene();
		D3DXVECTOR3 pos(0, 0, 0);
		s->Begin(0);
		// Null rectangle and centre draw the whole texture from its top-left corner, and the white
		// colour leaves the texels unmodulated.
		s->Draw(t, nullptr, nullptr, &pos, 0xFFFFFFFF);
		s->End();
		dev->EndScene();
		s->Release();
		return td.Frame();
	}

	// The 0xAARRGGBB pixel (x, y) of an A8R8G8B8 / X8R8G8B8 level.
	static DWORD Texel(IDirect3DTexture9 *t, UINT level, int x, int y)
	{
		// Reads through a 32-bit pointer, so block-compressed, 16-bit and float levels must be
		// converted first. The level must be lockable, and x and y are not checked against its
		// size.
		D3DLOCKED_RECT lr;
		// The marker value makes a failed lock show up as a mismatch in the caller's comparison,
		// since this helper reports no error itself.
		if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
			return 0xDEADBEEF;
		// Pitch counts bytes and may exceed the width times 4, so the row offset is added to a
		// byte pointer before the cast to DWORD.
		DWORD v = ((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x];
		t->UnlockRect(level);
		return v;
	}
};

// ---- loading -------------------------------------------------------------------------------
TEST_F(TexTest, FilesWrittenByImageMagickLoadWithSizesFormatsMipsAndPixels)
{
	// One file per format. `fmt` must come both from the header query and from the created
	// texture; `alpha` says that the file carries the transparency, and `tol` is the allowed
	// difference per colour channel, widest for the lossy JPG.
	struct Case
	{
		const char *name, *opts;
		D3DFORMAT fmt;
		bool alpha;
		int tol;
	} cases[] = {
	    {"q.png", "", D3DFMT_A8R8G8B8, true, 0},
	    // ImageMagick 6 marks TGA rows bottom-up unless told otherwise while writing them top-down.
	    {"q.tga", "-orient TopLeft", D3DFMT_A8R8G8B8, true, 0},
	    {"q.bmp", "-alpha off -type TrueColor", D3DFMT_X8R8G8B8, false, 0},
	    {"q.jpg", "-alpha off -quality 95 -sampling-factor 1x1", D3DFMT_X8R8G8B8, false, 12},
	    {"q.dds", "-define dds:compression=none", D3DFMT_A8R8G8B8, true, 0},
	    {"q1.dds", "-alpha off -define dds:compression=dxt1", D3DFMT_DXT1, false, 0},
	    {"q5.dds", "-define dds:compression=dxt5", D3DFMT_DXT5, true, 0},
	    {"q.ppm", "", D3DFMT_X8R8G8B8, false, 0},
	    {"q.hdr", "", D3DFMT_A32B32G32R32F, false, 2},
	    {"q.pfm", "", D3DFMT_A32B32G32R32F, false, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = WriteQuad(dir, c.name, c.opts);
		D3DXIMAGE_INFO info = {};
		// The header is queried on its own first, then the whole file is loaded, and both calls
		// have to name the same file type.
		ASSERT_EQ(D3DXGetImageInfoFromFileW(Wide(path).c_str(), &info), D3D_OK);
		EXPECT_EQ(info.Width, 16u);
		EXPECT_EQ(info.Height, 16u);
		EXPECT_EQ(info.Format, c.fmt);

		IDirect3DTexture9 *t = nullptr;
		D3DXIMAGE_INFO info2 = {};
		// Default sizes keep 16 x 16, already a power of two; default levels ask for the full
		// chain; D3DFMT_UNKNOWN takes the format from the file.
		ASSERT_EQ(D3DXCreateTextureFromFileExW(dev, Wide(path).c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
		                                       D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info2,
		                                       nullptr, &t),
		          D3D_OK);
		EXPECT_EQ(info2.ImageFileFormat, info.ImageFileFormat);
		EXPECT_EQ(t->GetLevelCount(), 5u) << "a full chain 16, 8, 4, 2, 1";
		D3DSURFACE_DESC d;
		t->GetLevelDesc(0, &d);
		EXPECT_EQ(d.Format, c.fmt);
		EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
		t->GetLevelDesc(4, &d);
		EXPECT_EQ(d.Width, 1u);

		// Drawn by the device (which decodes DXT itself): each quadrant's colour.
		std::vector<DWORD> px = Draw(t);
		for (int q = 0; q < 4; ++q) {
			// Samples a point 3 pixels into each quadrant, well away from the borders: q = 2 gives
			// (3, 11) and q = 3 gives (11, 11).
			const int x = (q & 1) * 8 + 3, y = (q >> 1) * 8 + 3;
			SCOPED_TRACE(q);
			if (c.alpha && kQuad[q][3] == 0)
				continue; // the sprite does not draw texels of alpha 0
			// The half-transparent green is expected at full strength, because Draw does not blend
			// it with the grey background.
			EXPECT_RGB(px[y * W + x], QuadArgb(q, false), c.tol);
		}
		// Of the cases above, the PNG and the TGA reach these checks. Texel can read them directly
		// because their texture is A8R8G8B8.
		if (c.fmt == D3DFMT_A8R8G8B8 && info.ImageFileFormat != D3DXIFF_DDS) { // (DDS brings its own mips)
			EXPECT_EQ(Texel(t, 0, 12, 3) >> 24, 128u) << "alpha kept";
			EXPECT_EQ(Texel(t, 0, 12, 12) >> 24, 0u);
			EXPECT_EQ(Texel(t, 1, 0, 0), QuadArgb(0, true)) << "mip 1 of a solid quadrant";
			// Level 4 is the single texel left of 16 x 16. Alpha comes to 638 / 4 = 159 and red to
			// 510 / 4 = 127 in integer division; the margin of 2 allows for rounding at each
			// halving.
			const DWORD last = Texel(t, 4, 0, 0); // the box average of all four
			EXPECT_NEAR((int)(last >> 24), (255 + 128 + 255 + 0) / 4, 2);
			EXPECT_NEAR((int)(last >> 16 & 0xff), (255 + 0 + 0 + 255) / 4, 2);
		}
		t->Release();
	}
}

// A DDS file as a game's tools write it: A8R8G8B8 or a float format by number, 2D or cube.
std::string Dds(UINT w, UINT h, uint32_t fourcc, bool cube, const std::string &pixels)
{
	// The four magic bytes and 31 header words make 128 bytes, and hdr[i] lies at file offset 4 +
	// 4 * i. Words not set below stay zero, the mip count among them. `pixels` is appended without
	// a size check, which lets the bad-input test build files with too little data.
	std::string s = "DDS ";
	uint32_t hdr[31] = {};
	hdr[0] = 124;
	hdr[1] = 0x1 | 0x2 | 0x4 | 0x1000;
	hdr[2] = h;
	hdr[3] = w;
	hdr[18] = 32;
	// A non-zero `fourcc` goes into the four-character-code field, which for float formats holds
	// the D3DFORMAT number itself. Zero selects 32-bit pixels described by the four channel masks,
	// matching the 0xAARRGGBB layout of a DWORD.
	if (fourcc) {
		hdr[19] = 0x4;
		hdr[20] = fourcc;
	} else {
		hdr[19] = 0x41; // RGB with alpha
		hdr[21] = 32;
		hdr[22] = 0xff0000, hdr[23] = 0xff00, hdr[24] = 0xff, hdr[25] = 0xff000000;
	}
	hdr[26] = 0x1000 | (cube ? 0x8 : 0);
	// Sets the cube map bit together with the bits of all six faces, so the pixel data must then
	// hold six images one after another.
	hdr[27] = cube ? 0xFE00 : 0;
	s.append((const char *)hdr, sizeof hdr);
	return s + pixels;
}

TEST_F(TexTest, CubeDdsFillsEachFaceAndA2DImageFillsAllSix)
{
	// Six different colours, so a swapped or repeated face would be noticed. The file order is the
	// order of D3DCUBEMAP_FACES, which lets the loops below cast the index to a face.
	const DWORD faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
	std::string px;
	// Each face is 4 x 4 texels of one colour, 64 bytes, giving 384 bytes for the cube.
	for (DWORD c : faces)
		for (int i = 0; i < 16; ++i)
			px.append((const char *)&c, 4);
	const std::string dds = Dds(4, 4, 0, true, px);
	D3DXIMAGE_INFO info;
	ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), (UINT)dds.size(), &info), D3D_OK);
	EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);

	IDirect3DCubeTexture9 *cube = nullptr;
	ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), D3DX_DEFAULT, 1, 0,
	                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
	                                                  nullptr, nullptr, &cube),
	          D3D_OK);
	for (int f = 0; f < 6; ++f) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		EXPECT_EQ(((DWORD *)lr.pBits)[5], faces[f]) << "face " << f;
		cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
	}
	cube->Release();

	const std::string png = ReadFile(WriteQuad(dir, "c.png"));
	// An edge of 8 is asked of a 16 x 16 picture, so it is halved on its way to every face; the
	// chain 8, 4, 2, 1 gives the four levels checked below.
	ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, png.data(), (UINT)png.size(), 8, D3DX_DEFAULT, 0,
	                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
	                                                  nullptr, nullptr, &cube),
	          D3D_OK);
	EXPECT_EQ(cube->GetLevelCount(), 4u);
	for (int f = 0; f < 6; ++f) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		EXPECT_EQ(((DWORD *)lr.pBits)[0], QuadArgb(0, true)) << "face " << f;
		// The last texel falls in the transparent quadrant and must be 0x00FFFFFF: the white
		// survives resizing even though its alpha is 0.
		EXPECT_EQ(((DWORD *)((uint8_t *)lr.pBits + 7 * lr.Pitch))[7], QuadArgb(3, true)) << "face " << f;
		cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
	}
	cube->Release();
}

uint16_t Half(float f) // for the test's own values only (exact halves)
{
	// Zero needs its own branch: frexp returns a mantissa of 0 for it, and the formula below would
	// then produce a negative fraction.
	if (f == 0)
		return 0;
	int e;
	// frexp gives m in [0.5, 1), so m * 2 is the 1.x form and e - 1 its exponent, stored with a
	// bias of 15. For 0.5, e is 0 and the result is 14 << 10 = 0x3800; for -0.25, e is -1 and the
	// result is 0xB400. Nothing is rounded, and values outside the normal half range are not
	// handled.
	float m = std::frexp(std::fabs(f), &e);
	return (uint16_t)((f < 0 ? 0x8000 : 0) | (e - 1 + 15) << 10 | (uint16_t)((m * 2 - 1) * 1024));
}

TEST_F(TexTest, FloatDdsKeepsItsFormatOrConvertsClamped)
{
	// The first pixel has one channel above 1 and one below 0, so clamping and plain copying give
	// different results.
	const float v[4][4] = {{2.5f, -1.f, 0.25f, 1.f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}, {1, 1, 1, 1}};
	const std::string dds = Dds(2, 2, D3DFMT_A32B32G32R32F, false, std::string((const char *)v, sizeof v));
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
	                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
	                                              &t),
	          D3D_OK);
	D3DSURFACE_DESC d;
	t->GetLevelDesc(0, &d);
	EXPECT_EQ(d.Format, D3DFMT_A32B32G32R32F);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	// Compares the 16 bytes of the first texel, the one with the out-of-range channels.
	EXPECT_EQ(memcmp(lr.pBits, v[0], 16), 0) << "float values unchanged";
	t->UnlockRect(0);
	t->Release();

	// The same bytes again, now with an 8-bit target format, which forces a conversion.
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), 0, 0, 1, 0, D3DFMT_A8R8G8B8,
	                                              D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
	                                              &t),
	          D3D_OK);
	t->GetLevelDesc(0, &d);
	EXPECT_EQ(d.Pool, D3DPOOL_SYSTEMMEM);
	// The blue 0.25 becomes 63.75, rounded to 64 = 0x40, and the alpha of 1 becomes 0xFF.
	EXPECT_EQ(Texel(t, 0, 0, 0), 0xFFFF0040u) << "2.5 and -1 clamped to 255 and 0";
	t->Release();

	// Half floats: R16F and A16B16G16R16F by number.
	std::string h;
	for (float f : {0.5f, 2.f, -0.25f, 1.f}) {
		uint16_t u = Half(f);
		h.append((const char *)&u, 2);
	}
	// One pixel of four halves, 8 bytes. Each half value has an exact float equivalent, so the
	// comparisons below need no tolerance, and with a float target 2 and -0.25 must pass
	// unclamped.
	const std::string dds16 = Dds(1, 1, D3DFMT_A16B16G16R16F, false, h);
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dds16.data(), (UINT)dds16.size(), 0, 0, 1, 0,
	                                              D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
	                                              nullptr, nullptr, &t),
	          D3D_OK);
	ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	const float *f = (const float *)lr.pBits;
	EXPECT_EQ(f[0], 0.5f);
	EXPECT_EQ(f[1], 2.f);
	EXPECT_EQ(f[2], -0.25f);
	EXPECT_EQ(f[3], 1.f);
	t->UnlockRect(0);
	t->Release();
}

TEST_F(TexTest, ExplicitSizesResizeAndColourKeyBecomesTransparentBlack)
{
	// With alpha switched off the PNG is opaque, so any alpha in the texture below comes from the
	// colour key.
	const std::string png = ReadFile(WriteQuad(dir, "k.png", "-alpha off"));
	IDirect3DTexture9 *t = nullptr;
	// Going from 16 x 16 to 8 x 4 averages blocks of 2 x 4 pixels. These divide the 8-pixel
	// quadrants evenly, so no texel mixes two colours and each quadrant becomes 4 x 2 texels. The
	// key is opaque red in 0xAARRGGBB form.
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, png.data(), (UINT)png.size(), 8, 4, 1, 0, D3DFMT_UNKNOWN,
	                                              D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_DEFAULT, 0xFFFF0000, nullptr,
	                                              nullptr, &t),
	          D3D_OK);
	D3DSURFACE_DESC d;
	t->GetLevelDesc(0, &d);
	EXPECT_EQ(d.Width, 8u);
	EXPECT_EQ(d.Height, 4u);
	EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8) << "a keyed opaque image gains alpha";
	EXPECT_EQ(Texel(t, 0, 1, 1), 0u) << "red (the key) is transparent black";
	EXPECT_EQ(Texel(t, 0, 6, 1), 0xFF00FF00u);
	EXPECT_EQ(Texel(t, 0, 1, 3), 0xFF0000FFu);
	EXPECT_EQ(Texel(t, 0, 6, 3), 0xFFFFFFFFu);
	t->Release();

	// A DXT1 file keeps its format; keyed texels use the format's one-bit alpha.
	const std::string dxt1 = ReadFile(WriteQuad(dir, "k1.dds", "-alpha off -define dds:compression=dxt1"));
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, dxt1.data(), (UINT)dxt1.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
	                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xFFFF0000, nullptr,
	                                              nullptr, &t),
	          D3D_OK);
	t->GetLevelDesc(0, &d);
	EXPECT_EQ(d.Format, D3DFMT_DXT1);
	IDirect3DTexture9 *plain = nullptr;
	IDirect3DSurface9 *from = nullptr, *to = nullptr;
	// Texel cannot read DXT1 blocks, so the level is first copied into a plain 32-bit texture of
	// the same size.
	ASSERT_EQ(D3DXCreateTexture(dev, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain), D3D_OK);
	t->GetSurfaceLevel(0, &from);
	plain->GetSurfaceLevel(0, &to);
	ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
	EXPECT_EQ(Texel(plain, 0, 2, 2), 0u);
	EXPECT_EQ(Texel(plain, 0, 12, 2), 0xFF00FF00u);
	EXPECT_EQ(Texel(plain, 0, 12, 12), 0xFFFFFFFFu);
	from->Release();
	to->Release();
	plain->Release();
	t->Release();

	// Sizes from the file; mips D3DX_FROM_FILE of a one-level file: one level.
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, png.data(), (UINT)png.size(), 0, D3DX_DEFAULT_NONPOW2,
	                                              D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
	                                              D3DX_DEFAULT, 0, nullptr, nullptr, &t),
	          D3D_OK);
	t->GetLevelDesc(0, &d);
	EXPECT_EQ(d.Width, 16u);
	EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
	EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
	EXPECT_EQ(t->GetLevelCount(), 1u);
	// A default-pool texture without dynamic usage cannot be locked, so its contents are checked
	// by drawing it.
	std::vector<DWORD> px = Draw(t); // the default-pool copy holds the pixels
	EXPECT_RGB(px[12 * W + 12], 0xFFFFFF, 0);
	t->Release();
}

TEST_F(TexTest, ImageIntoARectangleLeavesTheRestUntouched)
{
	const std::string path = dir.Path() + "/wide.png";
	ASSERT_EQ(Magick("-size 200x100 xc:'#0000ff' " + path), 0);
	const std::string png = ReadFile(path);
	IDirect3DTexture9 *t = nullptr;
	ASSERT_EQ(D3DXCreateTexture(dev, 128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
	// The fill colour differs from the blue picture in every colour channel, so any texel written
	// outside the rectangle would show.
	for (int i = 0; i < 128 * 128; ++i)
		((DWORD *)lr.pBits)[i] = 0xFF123456;
	t->UnlockRect(0);
	IDirect3DSurface9 *s = nullptr;
	ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
	// Right and bottom are exclusive: rows 32 to 95 are covered, and the 200 x 100 picture is
	// scaled to 128 x 64.
	const RECT r = {0, 32, 128, 96};
	D3DXIMAGE_INFO info;
	ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, &r, png.data(), (UINT)png.size(), nullptr, D3DX_DEFAULT, 0,
	                                          &info),
	          D3D_OK);
	// The info describes the image in the file, not the rectangle it was scaled into.
	EXPECT_EQ(info.Width, 200u);
	// Rows 31 and 32, and 95 and 96, lie on either side of the rectangle's edges, where an
	// off-by-one would appear.
	for (int y : {0, 31, 32, 64, 95, 96, 127})
		for (int x : {0, 64, 127})
			EXPECT_EQ(Texel(t, 0, x, y), (y >= 32 && y < 96) ? 0xFF0000FFu : 0xFF123456u) << x << "," << y;
	s->Release();
	t->Release();
}

TEST_F(TexTest, SurfaceToSurfaceConvertsFormatsFromRenderTargetsAndIntoBlocks)
{
	// A render target (not lockable) as the source, a 16-bit managed texture as the target.
	IDirect3DTexture9 *rt = nullptr, *t565 = nullptr, *dxt = nullptr, *back = nullptr;
	ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
	          D3D_OK);
	IDirect3DSurface9 *rts = nullptr, *s565 = nullptr, *sdxt = nullptr, *sback = nullptr;
	rt->GetSurfaceLevel(0, &rts);
	ASSERT_EQ(dev->ColorFill(rts, nullptr, 0xFFFF8000), D3D_OK);
	ASSERT_EQ(D3DXCreateTexture(dev, 8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t565), D3D_OK);
	t565->GetSurfaceLevel(0, &s565);
	ASSERT_EQ(D3DXLoadSurfaceFromSurface(s565, nullptr, nullptr, rts, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(t565->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	// Green is 128 * 63 / 255 = 31.6, rounded to 32; red is the full 31 and blue is 0.
	EXPECT_EQ(((uint16_t *)lr.pBits)[9], (31 << 11) | (32 << 5)) << "orange in 5-6-5 (128/255 of 63 rounds to 32)";
	t565->UnlockRect(0);

	// Into a quarter of a compressed surface: the rest keeps its colour.
	ASSERT_EQ(D3DXCreateTexture(dev, 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt), D3D_OK);
	dxt->GetSurfaceLevel(0, &sdxt);
	ASSERT_EQ(D3DXLoadSurfaceFromSurface(sdxt, nullptr, nullptr, s565, nullptr, nullptr, D3DX_DEFAULT, 0), D3D_OK);
	ASSERT_EQ(dev->ColorFill(rts, nullptr, 0xFF0000FF), D3D_OK);
	// The rectangle is exactly the lower-right 4 x 4 block of the DXT1 surface, so the other three
	// blocks need not be encoded again.
	const RECT quarter = {4, 4, 8, 8};
	ASSERT_EQ(D3DXLoadSurfaceFromSurface(sdxt, nullptr, &quarter, rts, nullptr, nullptr, D3DX_DEFAULT, 0), D3D_OK);
	ASSERT_EQ(D3DXCreateTexture(dev, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &back), D3D_OK);
	back->GetSurfaceLevel(0, &sback);
	ASSERT_EQ(D3DXLoadSurfaceFromSurface(sback, nullptr, nullptr, sdxt, nullptr, nullptr, D3DX_FILTER_POINT, 0),
	          D3D_OK);
	// Green 32 of 63 widens by repeating its top bits, (32 << 2) | (32 >> 4) = 130 = 0x82, so the
	// original 0x80 does not come back.
	EXPECT_EQ(Texel(back, 0, 1, 1), 0xFFFF8200u) << "orange through 5-6-5";
	EXPECT_EQ(Texel(back, 0, 6, 6), 0xFF0000FFu);
	EXPECT_EQ(Texel(back, 0, 6, 1), 0xFFFF8200u);

	// Mip levels filtered from the top one.
	IDirect3DTexture9 *mip = nullptr;
	// Zero levels ask for the full chain, 4, 2 and 1, which makes level 2 the single texel read
	// below.
	ASSERT_EQ(D3DXCreateTexture(dev, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mip), D3D_OK);
	ASSERT_EQ(mip->LockRect(0, &lr, nullptr, 0), D3D_OK);
	for (int i = 0; i < 16; ++i)
		((DWORD *)lr.pBits)[i] = (i & 1) ? 0xFF000000 : 0xFFFFFFFF;
	mip->UnlockRect(0);
	ASSERT_EQ(D3DXFilterTexture(mip, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
	EXPECT_EQ(Texel(mip, 2, 0, 0), 0xFF808080u) << "the average of black and white columns";
	// Each pointer holds one reference of its own, surfaces and textures alike, so each is
	// released once.
	for (IUnknown *u : std::initializer_list<IUnknown *>{rts, s565, sdxt, sback, rt, t565, dxt, back, mip})
		u->Release();
}

// ---- saving --------------------------------------------------------------------------------
TEST_F(TexTest, SavedFilesReadBackByImageMagick)
{
	IDirect3DTexture9 *t = nullptr;
	const std::string png = ReadFile(WriteQuad(dir, "s.png"));
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, png.data(), (UINT)png.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
	                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
	                                              &t),
	          D3D_OK);
	IDirect3DSurface9 *s = nullptr;
	ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
	struct Case
	{
		// The first four characters of `file` are the decoder prefix for MagickPixels and the rest
		// is the file name. The prefix is needed for out.dib, which is read explicitly as a BMP.
		D3DXIMAGE_FILEFORMAT ff;
		const char *file; // ImageMagick's reading of it
		bool alpha;
		int tol;
	} cases[] = {
	    {D3DXIFF_BMP, "bmp:out.bmp", false, 0}, {D3DXIFF_JPG, "jpg:out.jpg", false, 40},
	    {D3DXIFF_TGA, "tga:out.tga", true, 0},  {D3DXIFF_PNG, "png:out.png", true, 0},
	    {D3DXIFF_DDS, "dds:out.dds", true, 0},  {D3DXIFF_PPM, "ppm:out.ppm", false, 0},
	    {D3DXIFF_DIB, "bmp:out.dib", false, 0}, {D3DXIFF_HDR, "hdr:out.hdr", false, 2},
	    {D3DXIFF_PFM, "pfm:out.pfm", false, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		const std::string name = dir.Path() + "/" + std::string(c.file).substr(4);
		// The format comes from `c.ff` and not from the file extension.
		ASSERT_EQ(D3DXSaveSurfaceToFileW(Wide(name).c_str(), c.ff, s, nullptr, nullptr), D3D_OK);
		const std::string got = MagickPixels(std::string(c.file, 4) + name, dir.Path() + "/back.rgba");
		// Also catches the empty string of a failed decoder before the pixels are indexed.
		ASSERT_EQ(got.size(), 16u * 16 * 4);
		// Steps of 8 from 2 visit (2, 2), (10, 2), (2, 10) and (10, 10), one pixel in each
		// quadrant.
		for (int y = 2; y < 16; y += 8)
			for (int x = 2; x < 16; x += 8) {
				const uint8_t *p = (const uint8_t *)got.data() + (y * 16 + x) * 4;
				const uint8_t *e = kQuad[QuadAt(x, y)];
				// Colour is compared in the fully transparent quadrant too, so a writer may not
				// drop the white under alpha 0.
				for (int k = 0; k < 3; ++k)
					EXPECT_NEAR(p[k], e[k], c.tol) << x << "," << y << " channel " << k;
				if (c.alpha) {
					EXPECT_EQ(p[3], e[3]) << x << "," << y;
				}
			}
	}
	// In memory: the same bytes as the file.
	ID3DXBuffer *buf = nullptr;
	ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&buf, D3DXIFF_PNG, s, nullptr, nullptr), D3D_OK);
	// Relies on the loop above having saved out.png from this same surface.
	EXPECT_EQ(std::string((const char *)buf->GetBufferPointer(), buf->GetBufferSize()),
	          ReadFile(dir.Path() + "/out.png"));
	buf->Release();
	// A rectangle of the surface.
	const RECT r = {8, 8, 16, 12};
	ASSERT_EQ(D3DXSaveSurfaceToFileW(Wide(dir.Path() + "/part.ppm").c_str(), D3DXIFF_PPM, s, nullptr, &r), D3D_OK);
	EXPECT_EQ(ReadFile(dir.Path() + "/part.ppm").substr(0, 11), "P6\n8 4\n255\n");
	s->Release();
	t->Release();
}

TEST_F(TexTest, DdsSavesKeepBlocksLevelsAndFaces)
{
	// A DXT5 file by ImageMagick, loaded with its levels and saved again: the same blocks.
	const std::string src = ReadFile(WriteQuad(dir, "d5.dds", "-define dds:compression=dxt5"));
	IDirect3DTexture9 *t = nullptr;
	// Size, level count and format all come from the file, so no level needs to be resized,
	// generated or compressed again.
	ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, src.data(), (UINT)src.size(), 0, 0, D3DX_FROM_FILE, 0,
	                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
	                                              nullptr, nullptr, &t),
	          D3D_OK);
	const std::string out = dir.Path() + "/again.dds";
	ASSERT_EQ(D3DXSaveTextureToFileW(Wide(out).c_str(), D3DXIFF_DDS, t, nullptr), D3D_OK);
	const std::string again = ReadFile(out);
	// Equal sizes mean that no level was added or lost.
	ASSERT_EQ(again.size(), src.size());
	// Skips the 4 magic and 124 header bytes, whose fields may differ between two writers.
	EXPECT_EQ(again.substr(128), src.substr(128)) << "every level's blocks unchanged";
	t->Release();

	// A cube map saved with its six faces and read back.
	IDirect3DCubeTexture9 *cube = nullptr;
	ASSERT_EQ(D3DXCreateCubeTexture(dev, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
	for (int f = 0; f < 6; ++f) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, 0), D3D_OK);
		for (int i = 0; i < 16; ++i)
			((DWORD *)lr.pBits)[i] = 0xFF000000u | (DWORD)(f * 40);
		cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
	}
	const std::string cubePath = dir.Path() + "/cube.dds";
	ASSERT_EQ(D3DXSaveTextureToFileW(Wide(cubePath).c_str(), D3DXIFF_DDS, cube, nullptr), D3D_OK);
	cube->Release();
	cube = nullptr;
	ASSERT_EQ(D3DXCreateCubeTextureFromFileExW(dev, Wide(cubePath).c_str(), 0, 1, 0, D3DFMT_UNKNOWN,
	                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
	                                           &cube),
	          D3D_OK);
	for (int f = 0; f < 6; ++f) {
		D3DLOCKED_RECT lr;
		ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)f, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		// Index 15 is the last texel of a 4 x 4 face, so a face cut short would not match.
		EXPECT_EQ(((DWORD *)lr.pBits)[15], 0xFF000000u | (DWORD)(f * 40)) << "face " << f;
		cube->UnlockRect((D3DCUBEMAP_FACES)f, 0);
	}
	cube->Release();
}

TEST_F(TexTest, ScreenshotOfTheBackBufferRoundTrips)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF208040, 1.f, 0);
	// A white band over the top 8 rows makes the picture asymmetric, so an upside-down BMP would
	// be caught.
	const D3DRECT band = {0, 0, W, 8};
	dev->Clear(1, &band, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.f, 0);
	IDirect3DSurface9 *bb = nullptr;
	ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
	const std::string path = dir.Path() + "/shot.bmp";
	ASSERT_EQ(D3DXSaveSurfaceToFileW(Wide(path).c_str(), D3DXIFF_BMP, bb, nullptr, nullptr), D3D_OK);
	bb->Release();
	const std::string got = MagickPixels(path, dir.Path() + "/shot.rgba");
	ASSERT_EQ(got.size(), (size_t)W * H * 4);
	// Takes the three colour bytes of the first pixel and leaves its alpha out of the comparison.
	EXPECT_EQ(got.substr(0, 3), std::string("\xff\xff\xff", 3)) << "the top band is at the top";
	// The first pixel of the last row starts at byte 63 * 64 * 4 = 16128 and must show the colour
	// of the first clear.
	EXPECT_EQ(got.substr((size_t)(H - 1) * W * 4, 3), std::string("\x20\x80\x40", 3));
}

// ---- bad input -----------------------------------------------------------------------------
TEST_F(TexTest, BadInputFailsCleanly)
{
	const std::string png = ReadFile(WriteQuad(dir, "b.png"));
	std::string gif;
	ASSERT_EQ(Magick("-size 4x4 xc:red " + dir.Path() + "/b.gif"), 0);
	gif = ReadFile(dir.Path() + "/b.gif");
	// The header promises 64 * 64 * 4 = 16384 bytes, and 100 follow.
	std::string big = Dds(64, 64, 0, false, std::string(100, '\0'));       // sizes beyond the data
	std::string zero = Dds(0, 4, 0, false, std::string(64, '\0'));         // no width
	// Three faces are 192 bytes, where the header calls for 384.
	std::string cubeHalf = Dds(4, 4, 0, true, std::string(4 * 16 * 3, 0)); // three of six faces
	std::string badFourcc = Dds(4, 4, 0x30315844 /* DX10 */, false, std::string(256, '\0'));
	// Each entry must fail to load as a texture. `infoFails` marks those that the header query
	// alone has to reject already; for the others its result is not checked.
	struct Case
	{
		const char *what;
		std::string bytes;
		bool infoFails; // false: the header reads, the pixels do not
	} cases[] = {
	    {"text", "hello, this is not an image at all", true},
	    {"gif", gif, true},
	    {"truncated png", png.substr(0, png.size() / 2), false},
	    {"dds beyond its data", big, true},
	    {"dds without width", zero, true},
	    {"dds with half a cube", cubeHalf, true},
	    {"dds with the extended header", badFourcc, true},
	    {"pfm with a short body", "PF\n4 4\n-1.0\n" + std::string(20, '\0'), true},
	    {"pfm with a width of nan", "PF\nnan 1\n-1.0\n" + std::string(64, '\0'), true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		D3DXIMAGE_INFO info;
		HRESULT hr = D3DXGetImageInfoFromFileInMemory(c.bytes.data(), (UINT)c.bytes.size(), &info);
		if (c.infoFails) {
			EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
		}
		// Starts as a non-null marker, never dereferenced, so the check below shows that the
		// failed call itself wrote null.
		IDirect3DTexture9 *t = (IDirect3DTexture9 *)1;
		EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, c.bytes.data(), (UINT)c.bytes.size(), 0, 0, 0, 0,
		                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
		                                              nullptr, nullptr, &t),
		          D3DXERR_INVALIDDATA);
		EXPECT_EQ(t, nullptr);
	}
	D3DXIMAGE_INFO info;
	// Arguments that cannot describe a buffer, a null pointer or a size of 0, give a different
	// error from readable bytes that are not an image.
	EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 10, &info), D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(png.data(), 0, &info), D3DERR_INVALIDCALL);
	// A missing file has its own error code, apart from a file whose contents are bad.
	EXPECT_EQ(D3DXGetImageInfoFromFileW(Wide(dir.Path() + "/missing.png").c_str(), &info), D3DERR_NOTFOUND);
	IDirect3DTexture9 *t = (IDirect3DTexture9 *)1;
	EXPECT_EQ(D3DXCreateTextureFromFileExW(dev, Wide(dir.Path() + "/missing.png").c_str(), 0, 0, 0, 0,
	                                       D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
	                                       nullptr, &t),
	          D3DERR_NOTFOUND);
	EXPECT_EQ(t, nullptr);
	EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(nullptr, png.data(), (UINT)png.size(), 0, 0, 0, 0, D3DFMT_UNKNOWN,
	                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
	          D3DERR_INVALIDCALL);
	// Saving: no surface, an unknown format, a folder that does not exist.
	ASSERT_EQ(D3DXCreateTexture(dev, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
	IDirect3DSurface9 *s = nullptr;
	t->GetSurfaceLevel(0, &s);
	EXPECT_EQ(D3DXSaveSurfaceToFileW(Wide(dir.Path() + "/x.bmp").c_str(), D3DXIFF_BMP, nullptr, nullptr, nullptr),
	          D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXSaveSurfaceToFileW(Wide(dir.Path() + "/x.bmp").c_str(), (D3DXIMAGE_FILEFORMAT)9, s, nullptr,
	                                 nullptr),
	          D3DERR_INVALIDCALL);
	EXPECT_EQ(D3DXSaveSurfaceToFileW(Wide(dir.Path() + "/no/such/x.bmp").c_str(), D3DXIFF_BMP, s, nullptr, nullptr),
	          E_FAIL);
	// The right edge of 5 lies one past the 4 x 4 surface, and the call must refuse it rather than
	// clip it.
	const RECT outside = {0, 0, 5, 4};
	ID3DXBuffer *buf = (ID3DXBuffer *)1;
	EXPECT_EQ(D3DXSaveSurfaceToFileInMemory(&buf, D3DXIFF_PNG, s, nullptr, &outside), D3DERR_INVALIDCALL);
	EXPECT_EQ(buf, nullptr);
	EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, "junk", 4, nullptr, D3DX_DEFAULT, 0, nullptr),
	          D3DXERR_INVALIDDATA);
	s->Release();
	// The surface goes first because it can keep its texture alive. A count of 0 then shows that
	// none of the failed calls above left a reference behind.
	EXPECT_EQ(t->Release(), 0u);
}

} // namespace
