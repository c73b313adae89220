// sys_hdwset_test.cpp: "hdw4.set" against a fixture built field by field here, damaged and
// short files, the detection's rounding rules, and the quality probe and stencil switch on the
// real framework (SDL offscreen, a real GL context).
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "platform/dxut/DXUTenum.h"
#include "platform/win32/win_file.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// The file image as the format lays it out, independent of the engine's writer.
struct Fixture
{
	std::string bytes;
	void U32(uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			bytes += (char)(v >> (8 * i));
	}
	void F32(float f)
	{
		uint32_t v;
		memcpy(&v, &f, 4);
		U32(v);
	}
	void Put(size_t offset, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			bytes[offset + i] = (char)(v >> (8 * i));
	}
};

// A record: quality 3, a full-screen 1024 x 768 X8R8G8B8 setting with D24S8, details 1..7.
Fixture MakeFixture()
{
	Fixture f;
	f.U32(0xBABABEBE); // guard
	f.U32(0);          // noConfig
	f.U32(3);          // quality
	f.U32(0);          // API version: Direct3D 9
	f.U32(0);          // adapter
	f.U32(1);          // HAL
	f.U32(22);         // adapter format X8R8G8B8
	f.U32(0x40);       // hardware vertex processing
	f.U32(1024);
	f.U32(768);
	f.U32(22); // back-buffer format
	f.U32(1);  // count
	f.U32(0);  // multisample
	f.U32(0);  // quality
	f.U32(1);  // swap effect discard
	f.U32(0);  // device window
	f.U32(0);  // windowed
	f.U32(1);  // auto depth-stencil
	f.U32(75); // D24S8
	f.U32(0);  // flags
	f.U32(60); // refresh
	f.U32(0x80000000u);
	for (int i = 0; i < 5; i++)
		f.U32(0); // tail
	for (int i = 1; i <= 7; i++)
		f.U32((uint32_t)i);
	f.U32(0); // 136
	f.U32(2); // sound device
	f.U32(1); // 144
	f.F32(1.0f);
	f.F32(55.5f);
	f.F32(0.0f);
	f.F32(40.0f);
	f.U32(1); // input kind
	for (int i = 0; i < 5; i++)
		f.U32(0xBABABEBE);
	return f;
}

class HdwSet : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		std::u16string w(MAX_PATH, 0);
		ASSERT_TRUE(WIN_PathFromLinux(m_tmp.Path().c_str(), &w[0], MAX_PATH));
		w.resize(std::char_traits<char16_t>::length(w.c_str()));
		w += u"\\";
		memcpy(g_dirUser, w.c_str(), (w.size() + 1) * 2);
		m_file = m_tmp.Path() + "/hdw4.set";
		ASSERT_TRUE(SYS_HdwSetPath(m_path));
		g_hdwSet = SYS_CHdwSet();
		memset(g_gfxDetail, 0, sizeof(g_gfxDetail));
	}
	void TearDown() override { g_dirUser[0] = 0; }
	void WriteFixture(const std::string &bytes) { m_tmp.Write("hdw4.set", bytes); }
	TempDir m_tmp;
	std::string m_file;
	char16_t m_path[MAX_PATH];
};

TEST_F(HdwSet, LoadsTheFixtureAndSavesItBackByteForByte)
{
	const Fixture fx = MakeFixture();
	ASSERT_EQ(188u, fx.bytes.size());
	WriteFixture(fx.bytes);
	ASSERT_EQ(0, g_hdwSet.Load(m_path));
	EXPECT_EQ(0u, g_hdwSet.noConfig);
	EXPECT_EQ(3, g_hdwSet.quality);
	EXPECT_EQ(1024u, g_hdwSet.deviceSettings.d3d9.pp.BackBufferWidth);
	EXPECT_EQ(D3DFMT_D24S8, g_hdwSet.deviceSettings.d3d9.pp.AutoDepthStencilFormat);
	EXPECT_EQ(0x80000000u, g_hdwSet.deviceSettings.d3d9.pp.PresentationInterval);
	EXPECT_EQ(2u, g_hdwSet.soundDevice);
	EXPECT_FLOAT_EQ(55.5f, g_hdwSet.fxVol);
	EXPECT_EQ(1u, g_hdwSet.inputKind);
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(i + 1, g_gfxDetail[i]) << "live detail " << i;

	// Save takes the current settings, quality and live details: the same bytes come out.
	g_hdwDeviceSettings = g_hdwSet.deviceSettings;
	g_hdwQuality = 3;
	ASSERT_EQ(0, g_hdwSet.Save(m_path));
	EXPECT_EQ(fx.bytes, ReadFile(m_file));

	// noConfig is always saved as 0; the live values are what is saved.
	g_hdwSet.noConfig = 1;
	g_gfxDetail[GFXDETAIL_QUALITY] = 1;
	g_hdwQuality = 2;
	ASSERT_EQ(0, g_hdwSet.Save(m_path));
	Fixture want = fx;
	want.Put(8, 2);
	want.Put(108, 1);
	EXPECT_EQ(want.bytes, ReadFile(m_file));
}

TEST_F(HdwSet, DamagedGuardResetsToDefaultsButKeepsQualityAndDeviceSettings)
{
	Fixture fx = MakeFixture();
	fx.Put(172, 0x12345678);
	WriteFixture(fx.bytes);
	ASSERT_EQ(0, g_hdwSet.Load(m_path));
	EXPECT_EQ(3, g_hdwSet.quality);
	EXPECT_EQ(1024u, g_hdwSet.deviceSettings.d3d9.pp.BackBufferWidth);
	EXPECT_FLOAT_EQ(70.0f, g_hdwSet.fxVol);
	EXPECT_FLOAT_EQ(60.0f, g_hdwSet.musicVol);
	EXPECT_EQ(2u, g_hdwSet.inputKind);
	EXPECT_EQ(0u, g_hdwSet.soundDevice);
	EXPECT_EQ(HDWSET_GUARD, g_hdwSet.guardEnd[1]);
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(0, g_gfxDetail[i]);

	// The last guard is written but never checked.
	fx = MakeFixture();
	fx.Put(184, 0);
	WriteFixture(fx.bytes);
	ASSERT_EQ(0, g_hdwSet.Load(m_path));
	EXPECT_FLOAT_EQ(55.5f, g_hdwSet.fxVol);
}

TEST_F(HdwSet, ShortOrMissingFileLeavesDefaultsWithNoConfig)
{
	for (const std::string &content : {MakeFixture().bytes.substr(0, 100), std::string()}) {
		if (content.empty())
			remove(m_file.c_str());
		else
			WriteFixture(content);
		g_hdwSet.quality = 9;
		EXPECT_EQ(1, g_hdwSet.Load(m_path));
		EXPECT_EQ(0, g_hdwSet.quality) << "the record is zeroed";
		SYS_HdwSetLoadOrDefaults();
		EXPECT_EQ(1u, g_hdwSet.noConfig);
		EXPECT_FLOAT_EQ(70.0f, g_hdwSet.fxVol);
		EXPECT_EQ(HDWSET_GUARD, g_hdwSet.guardStart);
	}
	// Without a user folder nothing is loaded or saved.
	g_dirUser[0] = 0;
	char16_t p[MAX_PATH];
	EXPECT_FALSE(SYS_HdwSetPath(p));
}

// Each checked guard resets the record on its own; the last one is never checked.
TEST_F(HdwSet, EveryCheckedGuardAlone)
{
	const struct
	{
		size_t offset;
		bool reset;
	} cases[] = {{0, true}, {168, true}, {172, true}, {176, true}, {180, true}, {184, false}};
	for (const auto &c : cases) {
		Fixture fx = MakeFixture();
		fx.Put(c.offset, 0xBABABEBF);
		WriteFixture(fx.bytes);
		memset(g_gfxDetail, 0, sizeof(g_gfxDetail));
		ASSERT_EQ(0, g_hdwSet.Load(m_path)) << c.offset;
		EXPECT_FLOAT_EQ(c.reset ? 70.0f : 55.5f, g_hdwSet.fxVol) << c.offset;
		EXPECT_EQ(c.reset ? 0 : 1, g_gfxDetail[0]) << c.offset;
		EXPECT_EQ(3, g_hdwSet.quality) << c.offset;
		EXPECT_EQ(HDWSET_GUARD, g_hdwSet.guardStart) << c.offset;
	}
	// A longer file gives its first 188 bytes.
	WriteFixture(MakeFixture().bytes + std::string(12, '\x55'));
	ASSERT_EQ(0, g_hdwSet.Load(m_path));
	EXPECT_FLOAT_EQ(55.5f, g_hdwSet.fxVol);
	EXPECT_EQ(HDWSET_GUARD, g_hdwSet.guardEnd[4]);
}

TEST(HdwDetect, RoundingRules)
{
	const unsigned mhz[][2] = {{2394, 2400}, {216, 216},   {215, 200}, {180, 180}, {166, 166}, {149, 150},
	                           {1049, 1000}, {3050, 3100}, {199, 200}, {296, 300}, {133, 133}};
	for (auto &c : mhz)
		EXPECT_EQ(c[1], SYS_RoundCpuMHz(c[0])) << c[0];
	const unsigned vram[][2] = {{120, 128}, {12, 16}, {40, 64}, {16, 16}, {64, 64}, {1000, 1024}, {1, 8}};
	for (auto &c : vram)
		EXPECT_EQ(c[1], SYS_RoundVideoMemoryMB(c[0])) << c[0];
	// Memory rounds up to 16 MB and keeps everything above 4 GB.
	EXPECT_EQ(16u, SYS_BytesToMB16(1));
	EXPECT_EQ(16u, SYS_BytesToMB16(16ull << 20));
	EXPECT_EQ(32u, SYS_BytesToMB16((16ull << 20) + 1));
	EXPECT_EQ(16384u, SYS_BytesToMB16(16ull << 30));
	EXPECT_EQ(8208u, SYS_BytesToMB16((8ull << 30) + (5ull << 20)));

	uint32_t total = 0, avail = 0, cpu = 0, vbytes = 0, count = 0;
	SYS_DetectHardware(nullptr, &total, &avail, &cpu, &vbytes, &count);
	EXPECT_GT(total, 0u);
	EXPECT_LE(avail, total);
	EXPECT_EQ(0u, total % 16);
	EXPECT_GE(count, 1u);
	EXPECT_GT(vbytes, 0u); // the driver's figure or the stated default
	EXPECT_EQ(1, g_gfxCardCount);
}

TEST(HdwDetect, QualitySizesPerDesktop)
{
	struct Case
	{
		unsigned w, h, minW, minH, midW, midH;
	} cases[] = {{1920, 1080, 848, 480, 848, 480}, {1440, 900, 640, 400, 640, 400},
	             {800, 600, 640, 480, 640, 480},   {1024, 768, 640, 480, 800, 600},
	             {1280, 1024, 640, 480, 800, 600}, {1080, 1920, 848, 480, 848, 480}};
	for (const Case &c : cases) {
		unsigned a, b, m, n;
		SYS_QualitySizes(c.w, c.h, &a, &b, &m, &n);
		EXPECT_EQ(c.minW, a) << c.w << "x" << c.h;
		EXPECT_EQ(c.minH, b) << c.w << "x" << c.h;
		EXPECT_EQ(c.midW, m) << c.w << "x" << c.h;
		EXPECT_EQ(c.midH, n) << c.w << "x" << c.h;
	}
}

class HdwProbe : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		g_hdwSet = SYS_CHdwSet();
		g_hdwQuality = 0;
	}
	void TearDown() override { DXUTResetForTest(); }
};

TEST_F(HdwProbe, LevelsFollowTheDesktopAndTheBestUpToFourIsTaken)
{
	const unsigned desktops[][2] = {{1920, 1080}, {1024, 768}, {800, 600}};
	for (auto &d : desktops) {
		g_hdwSet = SYS_CHdwSet();
		ASSERT_EQ(6, SYS_ProbeQualityLevelsFor(d[0], d[1])) << d[0];
		EXPECT_EQ(4, g_hdwQuality);
		EXPECT_EQ(D3DFMT_R5G6B5 == g_hdwQualityLevels[0].d3d9.pp.BackBufferFormat ||
		              D3DFMT_X8R8G8B8 == g_hdwQualityLevels[0].d3d9.pp.BackBufferFormat,
		          true);
		EXPECT_EQ((DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING,
		          g_hdwQualityLevels[0].d3d9.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
		EXPECT_EQ((DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING,
		          g_hdwQualityLevels[2].d3d9.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
		for (const DXUTDeviceSettings &s : g_hdwQualityLevels)
			EXPECT_FALSE(s.d3d9.pp.Windowed);
		EXPECT_EQ(0, memcmp(&g_hdwDeviceSettings, &g_hdwQualityLevels[4], sizeof(DXUTDeviceSettings)));
		EXPECT_FLOAT_EQ((float)d[0] / (float)d[1], g_gfxCaps.desktopAspect);
	}
}

TEST_F(HdwProbe, LoadedRecordKeepsItsQualityLoweredToTheLastValidLevel)
{
	g_hdwSet.noConfig = 0;
	g_hdwSet.deviceSettings = DXUTGetDeviceSettings();
	g_hdwSet.deviceSettings.d3d9.pp.Windowed = TRUE;
	g_hdwSet.deviceSettings.d3d9.pp.BackBufferWidth = 640;
	g_hdwSet.deviceSettings.d3d9.pp.BackBufferHeight = 480;
	g_hdwSet.quality = 2;
	ASSERT_EQ(6, SYS_ProbeQualityLevelsFor(1024, 768));
	EXPECT_EQ(2, g_hdwQuality);
	EXPECT_TRUE(g_hdwDeviceSettings.d3d9.pp.Windowed) << "a valid loaded record keeps its settings";
	// A stored quality beyond the levels names the last valid one, never the count.
	g_hdwSet.quality = 9;
	ASSERT_EQ(6, SYS_ProbeQualityLevelsFor(1024, 768));
	EXPECT_EQ(5, g_hdwQuality);
}

TEST_F(HdwProbe, StencilSwitchKeepsAWindowedGameWindowed)
{
	DXUTDeviceSettings in = DXUTGetDeviceSettings();
	in.d3d9.pp.Windowed = TRUE;
	in.d3d9.pp.BackBufferWidth = 640;
	in.d3d9.pp.BackBufferHeight = 480;
	in.d3d9.pp.EnableAutoDepthStencil = TRUE;
	in.d3d9.pp.AutoDepthStencilFormat = D3DFMT_D16;
	DXUTMatchOptions o = {};
	o.eWindowed = o.eResolution = o.eDepthFormat = DXUTMT_PRESERVE_INPUT;
	ASSERT_EQ(S_OK, DXUTFindValidDeviceSettings(&g_hdwDeviceSettings, &in, &o));

	ASSERT_TRUE(SYS_SetStencil(1));
	EXPECT_EQ(D3DFMT_D24S8, g_hdwDeviceSettings.d3d9.pp.AutoDepthStencilFormat);
	EXPECT_TRUE(g_hdwDeviceSettings.d3d9.pp.Windowed);
	EXPECT_EQ(640u, g_hdwDeviceSettings.d3d9.pp.BackBufferWidth);
	EXPECT_TRUE(SYS_SetStencil(1)); // already on: nothing changes
	ASSERT_TRUE(SYS_SetStencil(0));
	EXPECT_EQ(D3DFMT_D16, g_hdwDeviceSettings.d3d9.pp.AutoDepthStencilFormat);
	EXPECT_TRUE(g_hdwDeviceSettings.d3d9.pp.Windowed);

	// A windowed game changes no resolution; the size is read back and validates.
	EXPECT_EQ(0, SYS_ChangeResolution(D3DFMT_X8R8G8B8, 800, 600));
	int w = 0, h = 0;
	EXPECT_TRUE(SYS_GetCurrentResolution(&w, &h));
	EXPECT_EQ(640, w);
	EXPECT_EQ(480, h);
}

// The probe's log line; a full-screen resolution change to a mode of the adapter validates and
// is stored, a size or format the adapter does not offer fails and keeps the settings, a size
// of 0 changes nothing.
TEST_F(HdwProbe, ResolutionChangesAndTheirLogLines)
{
	TempDir tmp;
	const std::u16string log = U16(tmp.Path() + "/log.txt");
	S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"t", log.c_str(), 0, 0, 0, 0);
	ASSERT_EQ(6, SYS_ProbeQualityLevelsFor(1024, 768));
	ASSERT_FALSE(g_hdwDeviceSettings.d3d9.pp.Windowed);
	const DXUTDeviceSettings level4 = g_hdwDeviceSettings;
	EXPECT_TRUE(SYS_ValidateDeviceSettings(&g_hdwDeviceSettings));
	EXPECT_EQ(0, memcmp(&level4, &g_hdwDeviceSettings, sizeof(level4))) << "a valid setting stays as it is";

	CD3D9EnumAdapterInfo *info = DXUTGetD3D9Enumeration()->GetAdapterInfo(0);
	ASSERT_TRUE(info && info->displayModeList.GetSize() > 0);
	const D3DDISPLAYMODE mode = info->displayModeList[0];
	EXPECT_EQ(0, SYS_ChangeResolution(mode.Format, (int)mode.Width, (int)mode.Height));
	int w = 0, h = 0;
	EXPECT_TRUE(SYS_GetCurrentResolution(&w, &h));
	EXPECT_EQ((int)mode.Width, w);
	EXPECT_EQ((int)mode.Height, h);
	EXPECT_EQ(0, SYS_ChangeResolution(mode.Format, 0, 480));
	EXPECT_EQ(1, SYS_ChangeResolution(mode.Format, 333, 222));
	EXPECT_EQ(1, SYS_ChangeResolution(D3DFMT_A8, (int)mode.Width, (int)mode.Height));
	EXPECT_EQ(mode.Width, g_hdwDeviceSettings.d3d9.pp.BackBufferWidth);
	EXPECT_EQ(mode.Format, g_hdwDeviceSettings.d3d9.AdapterFormat);
	DXUTDeviceSettings odd = g_hdwDeviceSettings;
	odd.d3d9.pp.BackBufferWidth = 333;
	EXPECT_FALSE(SYS_ValidateDeviceSettings(&odd)) << "a full-screen size no mode has";

	ASSERT_TRUE(SYS_SetStencil(1));
	ASSERT_TRUE(SYS_SetStencil(0));
	// Settings no adapter accepts: the switch fails both ways, keeps the settings, and a
	// failed switch-on drops the shadow detail.
	const DXUTDeviceSettings good = g_hdwDeviceSettings;
	g_hdwDeviceSettings.d3d9.AdapterFormat = D3DFMT_A8;
	g_gfxDetail[GFXDETAIL_SHADOW] = 2;
	EXPECT_FALSE(SYS_SetStencil(1));
	EXPECT_EQ(0, g_gfxDetail[GFXDETAIL_SHADOW]);
	EXPECT_EQ(D3DFMT_D16, g_hdwDeviceSettings.d3d9.pp.AutoDepthStencilFormat);
	g_hdwDeviceSettings.d3d9.pp.AutoDepthStencilFormat = D3DFMT_D24S8;
	g_gfxDetail[GFXDETAIL_SHADOW] = 2;
	EXPECT_FALSE(SYS_SetStencil(0));
	EXPECT_EQ(2, g_gfxDetail[GFXDETAIL_SHADOW]);
	EXPECT_EQ(D3DFMT_D24S8, g_hdwDeviceSettings.d3d9.pp.AutoDepthStencilFormat);
	g_hdwDeviceSettings = good;
	S_ConsoleClose();
	const std::string text = ReadFile(tmp.Path() + "/log.txt");
	for (const char *line :
	     {"aspect(1.333333),screen::max(1024,768)::mid(800,600)::min(640,480)\n", "Resolution change OK\n",
	      "Resolution change FAILED\n", "STENCIL:TurnOn SUCCESS\n", "STENCIL:TurnOff SUCCESS\n",
	      "STENCIL:TurnOn FAILED\n", "STENCIL:TurnOff FAILED\n"})
		EXPECT_NE(std::string::npos, text.find(line)) << line << text;
	EXPECT_EQ(std::string::npos, text.find("LastQuality")) << text;
}

// The caps agree with what the device itself says, and the wide-screen flag follows the back
// buffer; the settings dialog's mode list keeps nothing below 600 x 399.
TEST_F(HdwProbe, GfxCapsAnswerAsTheDeviceDoes)
{
	const struct
	{
		int w, h, wide;
	} sizes[] = {{1280, 720, 1}, {1280, 1024, 0}};
	for (const auto &c : sizes) {
		SCOPED_TRACE(c.w * 10000 + c.h);
		if (&c != sizes) {
			DXUTResetForTest();
			ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		}
		ASSERT_EQ(S_OK, DXUTCreateWindow(u"caps test"));
		ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, c.w, c.h));
		IDirect3DDevice9 *dev = DXUTGetD3D9Device();
		ASSERT_NE(nullptr, dev);
		g_hdwDeviceSettings = DXUTGetDeviceSettings();
		EXPECT_EQ(0, SYS_DetectGfxCaps(dev, nullptr, D3DFMT_X8R8G8B8));
		D3DCAPS9 caps;
		ASSERT_EQ(S_OK, dev->GetDeviceCaps(&caps));
		EXPECT_EQ(c.w, g_gfxCaps.screenX);
		EXPECT_EQ(c.h, g_gfxCaps.screenY);
		EXPECT_EQ(c.wide, g_gfxCaps.wideScreen);
		EXPECT_EQ((int)caps.MaxTextureWidth, g_gfxCaps.textureMaxX);
		EXPECT_EQ((int)caps.MaxTextureHeight, g_gfxCaps.textureMaxY);
		EXPECT_EQ((int)D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), g_gfxCaps.shaderPixel);
		EXPECT_EQ((int)D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), g_gfxCaps.shaderVertex);
		EXPECT_EQ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0, g_gfxCaps.hwTandL);
		EXPECT_EQ((int)caps.MaxActiveLights, g_gfxCaps.maxLights);
		EXPECT_EQ((caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? 1 : 0, g_gfxCaps.cubeMap);
		EXPECT_EQ(dev->GetAvailableTextureMem(), g_gfxCaps.textureMemory);
		IDirect3D9 *d3d = DXUTGetD3D9Object();
		const D3DFORMAT bb = DXUTGetD3D9BackBufferSurfaceDesc()->Format;
		EXPECT_EQ(SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, bb, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1)),
		          g_gfxCaps.dxt1 != 0);
		const D3DPRESENT_PARAMETERS &pp = g_hdwDeviceSettings.d3d9.pp;
		EXPECT_EQ(pp.EnableAutoDepthStencil && pp.AutoDepthStencilFormat == D3DFMT_D24S8,
		          g_gfxCaps.stencil != 0);
		if (CD3D9EnumAdapterInfo *info = DXUTGetD3D9Enumeration()->GetAdapterInfo(0))
			for (int i = 0; i < info->displayModeList.GetSize(); i++) {
				EXPECT_GE(info->displayModeList[i].Width, 600u);
				EXPECT_GE(info->displayModeList[i].Height, 399u);
			}
	}
	// With a device the card in use is the device's adapter.
	D3DCAPS9 caps;
	DXUTGetD3D9Device()->GetDeviceCaps(&caps);
	D3DADAPTER_IDENTIFIER9 id;
	ASSERT_EQ(S_OK, DXUTGetD3D9Object()->GetAdapterIdentifier(0, 0, &id));
	uint32_t total = 0, avail = 0, cpu = 0, vbytes = 0, count = 0;
	SYS_DetectHardware(&caps, &total, &avail, &cpu, &vbytes, &count);
	EXPECT_STREQ(id.DeviceName, g_gfxCards[0].driver);
	EXPECT_EQ(g_gfxCards[0].videoMemory, vbytes);
	EXPECT_GE(vbytes, 8u << 20);
}

} // namespace
