// g_textur_test.cpp: textures on the real device through the window framework: the extension
// order and the base-name rule (disk and archive), cube maps, creation sizes from the caps and
// detail values, bump maps, normals of flat and step height fields against values computed
// here, UV frames, the screenshot round trip and the in-memory conversion rectangle. Images are
// made by ImageMagick.
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "platform/dxut/DXUT.h"
#include "settings/sys_hdwset.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace fire_test;

namespace {

// The comma expression runs while globals are initialised, before main, so SDL finds both
// variables set by the time DXUT first starts it. The last argument, 1, overrides whatever the
// environment already holds.
const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// One device serves the whole suite, while each test gets its own folder on the global file search
// path. A test writes images into that folder and then asks G_CTexture for them by name, so a
// lookup depends on what the test has written so far.
class Textures : public ::testing::Test
{
  protected:
	// The steps build on each other: framework, then window, then a 64 x 64 windowed device. A
	// failed ASSERT leaves the function, so no later step runs on a half-made setup.
	static void SetUpTestSuite()
	{
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		ASSERT_EQ(S_OK, DXUTCreateWindow(u"texture test"));
		ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64));
	}
	static void TearDownTestSuite() { DXUTResetForTest(); }
	void SetUp() override
	{
		// These globals outlive a test and CreateArgsFollowTheCapsAndDetailValues changes them, so
		// they are reset here. Without this, creation sizes would depend on the order the tests
		// run in.
		g_gfxCaps.textureMaxX = g_gfxCaps.textureMaxY = 4096;
		g_gfxCaps.textureSizeShift = 0;
		g_gfxDetail[GFXDETAIL_TEXTURE_SIZE_CHANGE] = 0;
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	}
	void TearDown() override
	{
		// RemovePath takes a writable pointer, hence the local copy. The path must go, because
		// g_fileSearch is shared and the next test would otherwise still search this folder.
		std::u16string p = WinPath(dir.Path());
		g_fileSearch.RemovePath(&p[0]);
	}
	// Runs convert inside the test folder, so the result lands on the search path. `args` reaches
	// the shell unquoted and is split into words, while `name` is quoted. A failed ASSERT here
	// returns only from this helper; the test itself continues.
	void Magick(const std::string &args, const std::string &name)
	{
		const std::string cmd = "cd '" + dir.Path() + "' && convert " + args + " '" + name + "'";
		ASSERT_EQ(0, system(cmd.c_str())) << cmd;
	}
	static UINT Width(IDirect3DTexture9 *t)
	{
		D3DSURFACE_DESC d = {};
		t->GetLevelDesc(0, &d);
		return d.Width;
	}
	// Pixel (x, y) of level 0 as 0xAARRGGBB.
	static DWORD Texel(IDirect3DTexture9 *t, int x, int y)
	{
		D3DLOCKED_RECT lr;
		// A failed lock yields a marker value, so the caller's comparison fails visibly instead of
		// reading an unset pointer.
		if (FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
			return 0xDEADBEEF;
		// Pitch is in bytes and may exceed width * 4, so the row offset is added to a byte pointer
		// before the cast to 32-bit texels.
		const DWORD v = ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x];
		t->UnlockRect(0);
		return v;
	}
	TempDir dir;
};

TEST_F(Textures, ExtensionOrderAndBaseName)
{
	// The images differ in width so that the width of the loaded texture tells which file was
	// picked: 4 means stone.png, 8 means stone.jpg. The two sky files work the same way.
	Magick("-size 4x4 xc:blue", "stone.png");
	Magick("-size 8x8 xc:green", "stone.jpg");
	Magick("-size 8x2 xc:red", "a.b.png");
	Magick("-size 4x4 xc:red -define dds:compression=none", "sky.dds");
	Magick("-size 8x8 xc:red", "sky.png");
	G_TextureParams cube;
	cube.type = G_TEX_CUBEMAP;
	struct Case
	{
		const char16_t *path;
		const G_TextureParams *params;
		UINT width; // 0: not created
	} cases[] = {
	    {u"C:\\elsewhere\\stone.jpg", nullptr, 4}, // png before jpg; the folder takes no part
	    {u"x.y\\a.b.jpg", nullptr, 8},             // only the last dot of the name counts
	    {u"sky.png", &cube, 4},                    // cube maps try dds first
	    {u"nothing.png", nullptr, 0},
	};
	for (const Case &c : cases) {
		G_CTexture tex;
		const HRESULT hr = tex.InitDeviceObjects(c.path, nullptr, 0, c.params, nullptr);
		SCOPED_TRACE(U8(c.path));
		// Width 0 marks the case where no file matches: the call must report failure and leave no
		// texture behind.
		if (!c.width) {
			EXPECT_EQ(G_TEXTURE_NOT_CREATED, hr);
			EXPECT_EQ(nullptr, tex.GetTexture());
			continue;
		}
		ASSERT_EQ(S_OK, hr);
		// A cube map is held apart from the plain texture, so exactly one of the two getters may
		// return something.
		if (c.params) {
			ASSERT_NE(nullptr, tex.GetCubeTexture());
			EXPECT_EQ(nullptr, tex.GetTexture());
			D3DSURFACE_DESC d;
			tex.GetCubeTexture()->GetLevelDesc(0, &d);
			EXPECT_EQ(c.width, d.Width);
		} else {
			ASSERT_NE(nullptr, tex.GetTexture());
			EXPECT_EQ(c.width, Width(tex.GetTexture()));
		}
	}
}

TEST_F(Textures, ArchiveEntriesAndImagesInMemory)
{
	// The file on disk is called red.png, so the name "packed" can be found only in the archive.
	// Asking for packed.tga also shows that the extension is replaced for archive entries.
	Magick("-size 16x16 xc:red", "red.png");
	const std::string png = ReadFile(dir.Path() + "/red.png");
	MfWriter mf;
	mf.Add(u"packed.png", png);
	ASSERT_TRUE(mf.Save(dir.Path() + "/pack.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(WinPath(dir.Path() + "/pack.mf").c_str()));
	G_CTexture fromArchive, fromMemory, garbage;
	EXPECT_EQ(S_OK, fromArchive.InitDeviceObjects(u"packed.tga", nullptr, 0, nullptr, nullptr));
	ASSERT_NE(nullptr, fromArchive.GetTexture());
	EXPECT_EQ(0xFFFF0000u, Texel(fromArchive.GetTexture(), 3, 3));
	// With data, the name does not matter.
	EXPECT_EQ(S_OK,
	          fromMemory.InitDeviceObjects(u"whatever", png.data(), (unsigned)png.size(), nullptr, nullptr));
	EXPECT_EQ(16u, Width(fromMemory.GetTexture()));
	EXPECT_EQ(G_TEXTURE_NOT_CREATED, garbage.InitDeviceObjects(u"x", "not an image", 12, nullptr, nullptr));
	// TearDown removes only the folder, so the archive has to be taken off the shared search path
	// here.
	std::u16string p = WinPath(dir.Path() + "/pack.mf");
	g_fileSearch.RemovePath(&p[0]);
}

TEST_F(Textures, CreateArgsFollowTheCapsAndDetailValues)
{
	D3DXIMAGE_INFO info = {};
	info.Width = 512;
	info.Height = 256;
	info.Format = D3DFMT_A8R8G8B8;
	struct Case
	{
		int change, shift, maxX, maxY;
		UINT w, h;
	} cases[] = {
	    {0, 0, 4096, 4096, 512, 256},   {1, 0, 4096, 4096, 256, 128}, {1, 0, 128, 4096, 128, 128},
	    {0, -1, 4096, 4096, 1024, 512}, {40, 0, 4096, 4096, 0, 0}, // the shift stops at 31
	};
	// A positive change halves and a negative shift doubles: 512 x 256 becomes 256 x 128 with
	// change 1, and 1024 x 512 with shift -1. The cap comes after the shift and per axis, so a
	// maxX of 128 cuts 256 to 128 and leaves the height at 128. Change 40 must give 0; a shift
	// count masked to five bits would be 8 and give 512 >> 8 = 2.
	for (const Case &c : cases) {
		g_gfxDetail[GFXDETAIL_TEXTURE_SIZE_CHANGE] = c.change;
		g_gfxCaps.textureSizeShift = c.shift;
		g_gfxCaps.textureMaxX = c.maxX;
		g_gfxCaps.textureMaxY = c.maxY;
		UINT w, h, mips;
		D3DFORMAT fmt;
		D3DPOOL pool;
		G_CTexture::CreateArgs(info, nullptr, &w, &h, &mips, &fmt, &pool);
		EXPECT_EQ(c.w, w) << c.change << " " << c.shift;
		EXPECT_EQ(c.h, h);
		EXPECT_EQ(D3DFMT_UNKNOWN, fmt);
		EXPECT_EQ(D3DPOOL_MANAGED, pool);
	}
	G_TextureParams bump;
	bump.type = G_TEX_BUMPMAP;
	UINT w, h, mips;
	D3DFORMAT fmt;
	D3DPOOL pool;
	// The last case's change of 40 is still set, so width and height mean nothing here and only
	// mips, format and pool are checked. To D3DX, 0 mips asks for a full chain.
	G_CTexture::CreateArgs(info, &bump, &w, &h, &mips, &fmt, &pool);
	EXPECT_EQ(0u, mips);
	EXPECT_EQ(D3DFMT_X8R8G8B8, fmt);
	EXPECT_EQ(D3DPOOL_SYSTEMMEM, pool);
	info.Format = D3DFMT_R16F;
	G_CTexture::CreateArgs(info, nullptr, &w, &h, &mips, &fmt, &pool);
	EXPECT_EQ(DXUTGetDeviceSettings().d3d9.pp.BackBufferFormat, fmt);
}

// The normal of pixel (x, y) computed here from the kernels, for a height function.
void ExpectedNormal(int w, int h, int x, int y, const std::vector<uint8_t> &hts, float z, uint8_t out[4])
{
	// Smoothing along one axis times a difference along the other. For heights stepping from 20 to
	// 200 at x = 4, the row sum at x = 4 is 20 + 40 - 400 - 200 = -540, and the weights add up to
	// 16, so sa = -8640.
	const int ka[5] = {1, 4, 6, 4, 1}, kd[5] = {1, 2, 0, -2, -1};
	int sa = 0, sb = 0;
	for (int r = 0; r < 5; r++)
		for (int c = 0; c < 5; c++) {
			// The mask wraps neighbours round the edges (-1 & 7 = 7), which holds only for
			// power-of-two sizes. A step field therefore has a second edge where the last column
			// or row meets the first.
			const int hv = hts[((y - 2 + r) & (h - 1)) * w + ((x - 2 + c) & (w - 1))];
			sa += ka[r] * kd[c] * hv; // rows weigh 1 4 6 4 1, columns differentiate
			sb += kd[r] * ka[c] * hv;
		}
	// The length must not be 0. Field 2 meets this even with z = 0, since its two edges give every
	// row a slope.
	const float inv = 1.0f / std::sqrt((float)sa * sa + (float)sb * sb + z * z);
	// Maps -1..1 to 0..255 by truncation, so 0 becomes 127 and 1 becomes 255. Bytes run blue,
	// green, red, alpha. With sa = -8640 and z = 9000 the length is about 12476, giving blue 219
	// and alpha 39.
	out[0] = (uint8_t)(int)((z * inv + 1) * 127.5f);
	out[1] = (uint8_t)(int)((sb * inv + 1) * 127.5f);
	// Height 0 gives 256, which wraps to 0 in the byte.
	out[2] = (uint8_t)(256 - hts[y * w + x]);
	out[3] = (uint8_t)(int)((sa * inv + 1) * 127.5f);
}

TEST(NormalMap, FlatAndStepFields)
{
	const int w = 8, h = 8;
	for (int field = 0; field < 3; field++) {
		std::vector<uint8_t> hts(w * h), px(w * h * 4, 0);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				hts[y * w + x] = field == 0 ? 100 : field == 1 ? (x < 4 ? 20 : 200) : (y < 4 ? 0 : 255);
		const float z = field == 2 ? 0.0f : 9000.0f;
		G_HeightToNormal(px.data(), w * 4, w, h, hts.data(), z);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++) {
				uint8_t want[4];
				ExpectedNormal(w, h, x, y, hts, z, want);
				for (int c = 0; c < 4; c++)
					ASSERT_EQ(want[c], px[(y * w + x) * 4 + c]) << field << " " << x << "," << y << " c" << c;
			}
		// Fixed numbers, independent of ExpectedNormal: the difference weights sum to 0, so a flat
		// field has no slope, and red is 256 - 100 = 156.
		if (field == 0)
			for (int i = 0; i < w * h; i++) { // flat: straight up
				EXPECT_EQ(255, px[i * 4]);
				EXPECT_EQ(127, px[i * 4 + 1]);
				EXPECT_EQ(127, px[i * 4 + 3]);
				EXPECT_EQ(156, px[i * 4 + 2]);
			}
	}
	// A zero-length normal (flat field, z = 0) gives the flat normal, not NaN bytes.
	std::vector<uint8_t> hts(16, 7), px(64, 0);
	G_HeightToNormal(px.data(), 16, 4, 4, hts.data(), 0.0f);
	EXPECT_EQ(255, px[0]);
	EXPECT_EQ(127, px[1]);
	EXPECT_EQ(127, px[3]);
	// Heights: dark is high.
	EXPECT_EQ((uint8_t)(int)(0.65f * 255 + 12.75f), G_HeightSample(0, 0, 0));
	// Truncation gives 12 for white, against 178 for black (165.75 + 12.75 = 178.5).
	EXPECT_EQ((uint8_t)(int)(12.75f), G_HeightSample(255, 255, 255));
}

TEST_F(Textures, BumpMapsBecomeNormalMaps)
{
	Magick("-size 8x8 xc:gray50", "bump.png");
	G_TextureParams p;
	p.type = G_TEX_BUMPMAP;
	p.bumpiness = 0.0f; // loaded as it is, into system memory
	G_CTexture plain;
	ASSERT_EQ(S_OK, plain.InitDeviceObjects(u"bump.png", nullptr, 0, &p, nullptr));
	D3DSURFACE_DESC d;
	plain.GetTexture()->GetLevelDesc(0, &d);
	EXPECT_EQ(D3DFMT_X8R8G8B8, d.Format);
	EXPECT_EQ(D3DPOOL_SYSTEMMEM, d.Pool);
	p.bumpiness = 1.0f;
	G_CTexture normal;
	ASSERT_EQ(S_OK, normal.InitDeviceObjects(u"bump.png", nullptr, 0, &p, nullptr));
	normal.GetTexture()->GetLevelDesc(0, &d);
	EXPECT_EQ(D3DFMT_A8R8G8B8, d.Format);
	EXPECT_EQ(D3DPOOL_MANAGED, d.Pool);
	// Only the red byte depends on the height, so it is computed; alpha and green 7F and blue FF
	// are the flat normal.
	const uint8_t height = G_HeightSample(0x7f, 0x7f, 0x7f);
	// A flat grey field: straight-up normals, red the negated height.
	EXPECT_EQ(0x7F007FFFu | ((uint32_t)(uint8_t)(256 - height) << 16), Texel(normal.GetTexture(), 2, 2));
	// Without a file, a given source texture is made into the normal map.
	G_CTexture fromSource;
	ASSERT_EQ(S_OK, fromSource.InitDeviceObjects(u"missing.png", nullptr, 0, &p, normal.GetTexture()));
	EXPECT_NE(nullptr, fromSource.GetTexture());
	// Without file or source nothing is made, and that is a failure.
	G_CTexture none;
	EXPECT_EQ(G_TEXTURE_NOT_CREATED, none.InitDeviceObjects(u"missing.png", nullptr, 0, &p, nullptr));
}

TEST_F(Textures, UvFramesGoToTheCurrentList)
{
	G_CTexture tex;
	tex.Add(1, 1, 0, 0); // no list yet: nothing
	EXPECT_EQ(0, tex.FrameListCount());
	tex.AddFrameList(8);
	// Add takes a corner and a size, so right = 0.25 + 0.5. AddFromString takes two corners, so
	// width = 0.4 - 0.1.
	tex.Add(0.25f, 0.5f, 0.5f, 0.25f);
	tex.AddFrameList(8);
	tex.AddFromString(0.1f, 0.2f, 0.4f, 0.8f);
	ASSERT_EQ(2, tex.FrameListCount());
	const G_uv_frame_s *a = tex.GetFrame(0, 0), *b = tex.GetFrame(1, 0);
	ASSERT_TRUE(a && b);
	EXPECT_FLOAT_EQ(0.75f, a->right);
	EXPECT_FLOAT_EQ(0.75f, a->bottom);
	EXPECT_FLOAT_EQ(0.3f, b->width);
	EXPECT_FLOAT_EQ(0.6f, b->height);
	// The 8 given to AddFrameList does not count as frames: one was added, so index 1 is already
	// past the end.
	EXPECT_EQ(nullptr, tex.GetFrame(0, 1));
	EXPECT_EQ(nullptr, tex.GetFrame(2, 0));
}

TEST_F(Textures, ScreenshotRoundTripAndConversionRectangle)
{
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	// The clear colour 0x2040A0 is 32, 64, 160 in decimal, which is what ImageMagick must read
	// back from the saved file.
	ASSERT_EQ(S_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040A0, 1.0f, 0));
	const std::string shot = dir.Path() + "/shot.bmp";
	ASSERT_TRUE(G_SaveScreenShot(WinPath(shot).c_str(), D3DXIFF_BMP));
	const std::string cmd =
	    "convert '" + shot + "' -format '%w %h %[pixel:p{5,5}]' info: > '" + dir.Path() + "/info.txt'";
	ASSERT_EQ(0, system(cmd.c_str()));
	EXPECT_EQ("64 64 srgb(32,64,160)", ReadFile(dir.Path() + "/info.txt"));
	EXPECT_FALSE(G_SaveScreenShot(u"C:\\no\\such\\folder\\x.bmp", D3DXIFF_BMP));

	// A 200 x 100 image into a 128 square lands in (0, 32, 128, 96); the rest stays clear.
	Magick("-size 200x100 xc:white", "wide.png");
	const std::string png = ReadFile(dir.Path() + "/wide.png");
	ID3DXBuffer *out = nullptr;
	// The longer side sets the scale: 128 / 200 = 0.64 makes the image 128 x 64, and (128 - 64) /
	// 2 = 32 centres it.
	ASSERT_TRUE(G_StartConvertImgInMemory(&out, png.data(), (unsigned)png.size(), 128, D3DXIFF_PNG));
	ASSERT_NE(nullptr, out);
	dir.Write("square.png", std::string((const char *)out->GetBufferPointer(), out->GetBufferSize()));
	out->Release();
	// Probes the rows on both sides of each border: 31 and 96 must be clear, 32 and 95 white.
	const std::string cmd2 = "convert '" + dir.Path() +
	                         "/square.png' -format '%w %[pixel:p{64,31}] %[pixel:p{64,32}] %[pixel:p{64,95}] "
	                         "%[pixel:p{64,96}]' info: > '" +
	                         dir.Path() + "/info2.txt'";
	ASSERT_EQ(0, system(cmd2.c_str()));
	EXPECT_EQ("128 srgba(0,0,0,0) srgba(255,255,255,1) srgba(255,255,255,1) srgba(0,0,0,0)",
	          ReadFile(dir.Path() + "/info2.txt"));
	EXPECT_FALSE(G_StartConvertImgInMemory(&out, "junk", 4, 128, D3DXIFF_PNG));
}

} // namespace
