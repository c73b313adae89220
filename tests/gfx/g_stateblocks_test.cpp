// g_stateblocks_test.cpp: the recorded render-state blocks on the real device: states read back
// after Apply and after a reset, the last-applied cache, names, sampler filters, bump blocks.
#include "gfx/g_stateblocks.h"

#include "common/testcommon.h"
#include "common/testdevice.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using fire_test::DeviceTest;

namespace {

DWORD F2DW(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

// Fixture for the tests that need a device. The state blocks, the last-applied number and the bump
// format are globals that outlive one test, so each test has to leave them as the next expects
// them.
class StateBlockTest : public DeviceTest
{
  protected:
	// The blocks belong to the device, so they are released before the base class tears down.
	// Clearing the last-applied number keeps the next test's first Apply from being skipped as a
	// repeat.
	void TearDown() override
	{
		g_stateBlocks.InvalidateDeviceObjects();
		g_stateBlockLast = G_STATEBLOCK_NONE;
		g_gfxCaps.bumpFormat = 0;
		DeviceTest::TearDown();
	}
	// The odd starting value stays in place if the read fails, so a failed read shows up as a
	// mismatch instead of passing by chance. TSS and SS do the same.
	DWORD RS(D3DRENDERSTATETYPE s)
	{
		DWORD v = 0xDEAD;
		dev->GetRenderState(s, &v);
		return v;
	}
	DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE s)
	{
		DWORD v = 0xDEAD;
		dev->GetTextureStageState(stage, s, &v);
		return v;
	}
	DWORD SS(DWORD stage, D3DSAMPLERSTATETYPE s)
	{
		DWORD v = 0xDEAD;
		dev->GetSamplerState(stage, s, &v);
		return v;
	}
	// Spot checks of blocks 0, 5 and 11 as set on the device.
	void ExpectDefaultThenTransparent()
	{
		// These three states are first set to values block 0 does not use, so the checks below
		// prove that Apply wrote them: culling NONE against CCW, fog colour 1 against 0x00FF0000,
		// coordinate set 0 against 3.
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
		dev->SetRenderState(D3DRS_FOGCOLOR, 1);
		dev->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 0);
		// After RestoreDeviceObjects the last applied number is already 0, so this call has an
		// effect only because block 0 is exempt from the repeat check.
		g_stateBlocks.Apply(0, dev);
		EXPECT_EQ(DWORD(D3DCULL_CCW), RS(D3DRS_CULLMODE));
		EXPECT_EQ(0x00FF0000u, RS(D3DRS_FOGCOLOR));
		EXPECT_EQ(0x80808080u, RS(D3DRS_TEXTUREFACTOR));
		EXPECT_EQ(3u, TSS(3, D3DTSS_TEXCOORDINDEX));
		EXPECT_EQ(DWORD(D3DTOP_DISABLE), TSS(7, D3DTSS_COLOROP));
		EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), SS(5, D3DSAMP_ADDRESSV));
		g_stateBlocks.Apply(5, dev);
		EXPECT_EQ(DWORD(TRUE), RS(D3DRS_ALPHABLENDENABLE));
		EXPECT_EQ(DWORD(D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAOP));
		EXPECT_EQ(DWORD(D3DTA_DIFFUSE), TSS(1, D3DTSS_ALPHAARG2));
		g_stateBlocks.Apply(11, dev);
		EXPECT_EQ(DWORD(D3DTOP_BLENDFACTORALPHA), TSS(1, D3DTSS_COLOROP));
		EXPECT_EQ(1u, TSS(1, D3DTSS_TEXCOORDINDEX));
	}
};

} // namespace

TEST(StateBlockNames, SubstringRulesInOrder)
{
	// Matching looks for substrings and minds case, so "my_default" gives 0 but "Default" gives
	// -1. Order decides when several fit: "short_default" is 1 although it contains "default", and
	// "default+zbuffer" is 24, not 0. A name with "particle" and no accepted number ends the
	// search, so "particle_all_lights_off" gives -1, not 3.
	struct
	{
		const char *name;
		int id;
	} cases[] = {
	    {"default", 0},           {"my_default", 0},        {"short_default", 1},    {"null_texture", 2},
	    {"all_lights_off", 3},    {"-transparent", 4},      {"+transparent", 5},     {"shadows", 6},
	    {"bright", 7},            {"particle_1", 8},        {"particle_3", 10},      {"multipass_2", 12},
	    {"shader_3", 16},         {"+lights", 18},          {"-lights", 19},         {"+specular", 20},
	    {"-specular", 21},        {"+alphablend", 22},      {"-alphablend", 23},     {"+zbuffer", 24},
	    {"-zbuffer", 25},         {"default+zbuffer", 24},  {"particle_4", -1},      {"shader", -1},
	    {"particle_all_lights_off", -1}, {"multipass", -1}, {"nothing", -1},         {"Default", -1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.id, G_CStateBlocks::GetId(c.name)) << c.name;
	EXPECT_EQ(-1, G_CStateBlocks::GetId(nullptr));
}

TEST_F(StateBlockTest, DirectRecordedAndAfterReset)
{
	// Before any recording the states are set directly.
	ExpectDefaultThenTransparent();

	// From here the same expectations run through recorded blocks, so direct setting and recording
	// must give equal device states.
	ASSERT_EQ(D3D_OK, g_stateBlocks.RestoreDeviceObjects(dev));
	for (int n = 0; n < G_STATEBLOCK_RECORDED; ++n)
		EXPECT_NE(nullptr, g_stateBlocks.Block(n)) << n;
	// Recording leaves block 0 as the last applied one.
	EXPECT_EQ(0, g_stateBlockLast);
	ExpectDefaultThenTransparent();

	// A reset: blocks released on the loss, recorded again after it.
	D3D9_ForceDeviceLost(dev);
	// Direct3D 9 refuses a Reset while state blocks still exist, so they must be gone before the
	// call below.
	EXPECT_EQ(0, g_stateBlocks.InvalidateDeviceObjects());
	EXPECT_EQ(nullptr, g_stateBlocks.Block(0));
	ASSERT_EQ(D3D_OK, dev->Reset(&td.pp));
	ASSERT_EQ(D3D_OK, g_stateBlocks.RestoreDeviceObjects(dev));
	EXPECT_NE(nullptr, g_stateBlocks.Block(16));
	ExpectDefaultThenTransparent();
}

TEST_F(StateBlockTest, LastAppliedCache)
{
	ASSERT_EQ(D3D_OK, g_stateBlocks.RestoreDeviceObjects(dev));
	g_stateBlocks.Apply(5, dev);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
	// The return value 1 marks the skipped call. The cache compares block numbers only, not device
	// states, so blending switched off by hand stays off.
	EXPECT_EQ(1, g_stateBlocks.Apply(5, dev)); // the same block again: nothing happens
	EXPECT_EQ(DWORD(FALSE), RS(D3DRS_ALPHABLENDENABLE));
	g_stateBlocks.Apply(0, dev);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	g_stateBlocks.Apply(0, dev); // block 0 is always applied
	EXPECT_EQ(DWORD(D3DCULL_CCW), RS(D3DRS_CULLMODE));

	// Empty and unknown numbers change nothing but become the last applied.
	for (int n : {7, 17, 30}) {
		// The cull mode was just set to CCW by block 0, so it would reveal a number that falls
		// through to some other block. Number 7 is what the name "bright" maps to.
		g_stateBlocks.Apply(n, dev);
		EXPECT_EQ(n, g_stateBlockLast);
		EXPECT_EQ(DWORD(D3DCULL_CCW), RS(D3DRS_CULLMODE));
	}
	// Direct blocks take effect and are cached too.
	g_stateBlocks.Apply(25, dev);
	EXPECT_EQ(DWORD(FALSE), RS(D3DRS_ZENABLE));
	// Depth testing is switched back on behind the cache, so TRUE surviving the second Apply(25)
	// proves that the repeat was skipped.
	dev->SetRenderState(D3DRS_ZENABLE, TRUE);
	g_stateBlocks.Apply(25, dev);
	EXPECT_EQ(DWORD(TRUE), RS(D3DRS_ZENABLE));
	g_stateBlocks.Apply(18, dev);
	EXPECT_EQ(DWORD(TRUE), RS(D3DRS_LIGHTING));
	EXPECT_EQ(0xFFFFFFFFu, RS(D3DRS_AMBIENT));
}

TEST_F(StateBlockTest, SamplerFiltersFromTheCaps)
{
	// Minification and magnification are chosen separately, each taking the best filter offered:
	// anisotropic, then linear, then point, then none. The mip filter has no anisotropic choice.
	// One anisotropic direction is enough to raise the anisotropy to the caps' maximum, as the
	// last two rows show.
	struct
	{
		DWORD caps;
		DWORD min, mag, mip, aniso;
	} cases[] = {
	    {0, D3DTEXF_NONE, D3DTEXF_NONE, D3DTEXF_NONE, 1},
	    {D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MIPFPOINT, D3DTEXF_POINT,
	     D3DTEXF_POINT, D3DTEXF_POINT, 1},
	    {D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR |
	         D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR,
	     D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
	    {D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR,
	     D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_NONE, 8},
	    {D3DPTFILTERCAPS_MAGFANISOTROPIC | D3DPTFILTERCAPS_MINFPOINT, D3DTEXF_POINT, D3DTEXF_ANISOTROPIC,
	     D3DTEXF_NONE, 8},
	};
	for (const auto &c : cases) {
		// Starting from 1 makes an 8 read back the work of the call below.
		dev->SetSamplerState(2, D3DSAMP_MAXANISOTROPY, 1);
		// The caps are written directly, so each combination can be tried whatever the real device
		// supports.
		g_stateBlocks.caps.filterCaps = c.caps;
		g_stateBlocks.caps.maxAnisotropy = 8;
		g_stateBlocks.SetSamplerFilters(2, dev);
		EXPECT_EQ(c.min, SS(2, D3DSAMP_MINFILTER)) << std::hex << c.caps;
		EXPECT_EQ(c.mag, SS(2, D3DSAMP_MAGFILTER)) << std::hex << c.caps;
		EXPECT_EQ(c.mip, SS(2, D3DSAMP_MIPFILTER)) << std::hex << c.caps;
		EXPECT_EQ(c.aniso, SS(2, D3DSAMP_MAXANISOTROPY)) << std::hex << c.caps;
	}
}

// The default block's filters are what every texture is drawn with. A texture drawn at its own
// size (one texel per pixel, with and without mip levels) shows its texels under them, and under an
// anisotropic filter asked for outright (a bilinear fetch at a texel's centre may round a channel
// by one). On a software rasteriser the device offers no anisotropic filtering, so the block
// chooses linear filtering and an anisotropic request filters linearly: the same pixels exactly.
TEST_F(StateBlockTest, TextureAtItsOwnSizeKeepsItsTexels)
{
	D3DCAPS9 dc = {};
	ASSERT_EQ(D3D_OK, dev->GetDeviceCaps(&dc));
	D3DADAPTER_IDENTIFIER9 id = {};
	ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(0, 0, &id));
	// These are Mesa's software rasterisers. The exact checks apply only to them; other devices
	// are held to the tolerance of one per channel.
	const bool software = strstr(id.Description, "llvmpipe") || strstr(id.Description, "softpipe");
	if (software) {
		EXPECT_EQ(0u, dc.TextureFilterCaps & (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC));
		EXPECT_EQ(0u, dc.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);
		EXPECT_EQ(1u, dc.MaxAnisotropy);
	}
	ASSERT_EQ(D3D_OK, g_stateBlocks.RestoreDeviceObjects(dev));
	struct Vertex
	{
		// The member order is the one D3DFVF_XYZRHW | D3DFVF_TEX1 demands. Direct3D 9 puts pixel
		// centres at whole coordinates, so a quad from -0.5 to 63.5 covers pixels 0 to 63, and
		// pixel 0 samples u = 0.5/64, the middle of texel 0.
		float x, y, z, rhw, u, v;
	};
	// Pixel centres sample texel centres: the target and the texture are both 64 x 64.
	const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
	                        {63.5f, -0.5f, 0, 1, 1, 0},
	                        {-0.5f, 63.5f, 0, 1, 0, 1},
	                        {63.5f, 63.5f, 0, 1, 1, 1}};
	std::vector<DWORD> texels(64 * 64);
	// A fixed seed gives the same noise on each run, and neighbouring texels differ enough for a
	// shifted or blended fetch to show. The first step gives 30 * 214013 + 2531011 = 8951401,
	// which shifted right by 8 is 0x8896, so the texel is 0xFF008896.
	uint32_t seed = 30;
	for (DWORD &t : texels) {
		seed = seed * 214013u + 2531011u;
		t = 0xFF000000u | (seed >> 8);
	}
	enum Filter { DEFAULT, ANISOTROPIC };
	auto draw = [&](IDirect3DTexture9 *tex, Filter f) {
		g_stateBlockLast = G_STATEBLOCK_NONE;
		// Applying the default block again also undoes the anisotropic filters an earlier draw set
		// by hand.
		g_stateBlocks.Apply(0, dev);
		if (f == ANISOTROPIC) {
			dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
			dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
			dev->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 16);
		}
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		dev->SetTexture(0, tex);
		// The first argument passes through alone, since the vertices carry no colour to multiply
		// with.
		dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
		dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
		dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
		dev->BeginScene();
		EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
		dev->EndScene();
		// Unbinding makes the device drop its reference, so the caller's Release can free the
		// texture.
		dev->SetTexture(0, nullptr);
		std::vector<DWORD> img(64 * 64);
		for (int y = 0; y < 64; y++)
			for (int x = 0; x < 64; x++)
				img[y * 64 + x] = Pixel(x, y) & 0xFFFFFF;
		return img;
	};
	// Pixels whose channels differ from the texels by more than `tol`.
	auto off = [&](const std::vector<DWORD> &img, int tol) {
		int n = 0;
		for (size_t i = 0; i < img.size(); i++)
			for (int sh = 0; sh < 24; sh += 8)
				if (std::abs(int((img[i] >> sh) & 0xFF) - int((texels[i] >> sh) & 0xFF)) > tol) {
					n++;
					// This leaves only the channel loop, so a pixel wrong in several channels
					// counts once.
					break;
				}
		return n;
	};
	for (UINT levels : {1u, 0u}) { // one level; the whole chain
		SCOPED_TRACE(levels);
		IDirect3DTexture9 *tex = nullptr;
		ASSERT_EQ(D3D_OK, dev->CreateTexture(64, 64, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr));
		for (UINT l = 0; l < tex->GetLevelCount(); l++) {
			D3DLOCKED_RECT lr;
			ASSERT_EQ(D3D_OK, tex->LockRect(l, &lr, nullptr, 0));
			// Each level takes every step-th texel instead of an average. At level 2 the size is
			// 16 and the step 4, so x = 3, y = 1 copies texels[1 * 4 * 64 + 3 * 4], which is
			// texels[268]. Rows advance by Pitch, which may exceed the row's own bytes.
			const UINT size = 64 >> l, step = 1u << l;
			for (UINT y = 0; y < size; y++)
				for (UINT x = 0; x < size; x++)
					((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = texels[y * step * 64 + x * step];
			tex->UnlockRect(l);
		}
		const std::vector<DWORD> plain = draw(tex, DEFAULT), aniso = draw(tex, ANISOTROPIC);
		EXPECT_EQ(off(plain, 1), 0);
		EXPECT_EQ(off(aniso, 1), 0);
		if (software) {
			EXPECT_TRUE(plain == aniso);
		}
		tex->Release();
	}
}

TEST_F(StateBlockTest, BumpBlocksFollowTheBumpFormat)
{
	for (int format : {int(D3DFMT_V8U8), int(D3DFMT_L6V5U5)}) {
		// The format is set before recording because the recorded blocks depend on it, so each
		// pass records them anew.
		g_gfxCaps.bumpFormat = format;
		ASSERT_EQ(D3D_OK, g_stateBlocks.RestoreDeviceObjects(dev));
		// The 7 is a marker: it survives block 12 for V8U8, which has no luminance channel, and is
		// replaced by 0.5 for L6V5U5.
		dev->SetTextureStageState(1, D3DTSS_BUMPENVLSCALE, F2DW(7.0f));
		g_stateBlocks.Apply(12, dev);
		const bool v8u8 = format == D3DFMT_V8U8;
		EXPECT_EQ(DWORD(v8u8 ? D3DTOP_BUMPENVMAP : D3DTOP_BUMPENVMAPLUMINANCE), TSS(1, D3DTSS_COLOROP));
		EXPECT_EQ(F2DW(v8u8 ? 7.0f : 0.5f), TSS(1, D3DTSS_BUMPENVLSCALE)); // V8U8 leaves the scale alone
		EXPECT_EQ(F2DW(1.0f), TSS(1, D3DTSS_BUMPENVMAT10));
		EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACEPOSITION), TSS(0, D3DTSS_TEXCOORDINDEX));
		EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACENORMAL), TSS(2, D3DTSS_TEXCOORDINDEX));
		// Unlike block 12, this one writes the luminance scale for both formats. It also has to
		// undo block 12's matrix entry and its generated coordinates on stage 0.
		g_stateBlocks.Apply(13, dev);
		EXPECT_EQ(DWORD(v8u8 ? D3DTOP_BUMPENVMAP : D3DTOP_BUMPENVMAPLUMINANCE), TSS(1, D3DTSS_COLOROP));
		EXPECT_EQ(F2DW(2.0f), TSS(1, D3DTSS_BUMPENVLSCALE));
		EXPECT_EQ(F2DW(0.0f), TSS(1, D3DTSS_BUMPENVMAT10));
		EXPECT_EQ(0u, TSS(0, D3DTSS_TEXCOORDINDEX));
		g_stateBlocks.Apply(0, dev);
	}
}

TEST_F(StateBlockTest, UnknownNameIsLogged)
{
	fire_test::TempDir dir;
	const std::string log = dir.Path() + "/log.txt";
	// Each byte is widened to one UTF-16 unit, which is right only for an ASCII path.
	const std::u16string wlog(log.begin(), log.end());
	S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"test", wlog.c_str(), 0, 0, 0, 0);
	EXPECT_EQ(-1, G_CStateBlocks::GetId("particle_4"));
	// The console is closed before the log is read back.
	S_ConsoleClose();
	EXPECT_NE(std::string::npos, fire_test::ReadFile(log).find("State block 'particle_4' not defined"));
}
