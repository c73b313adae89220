// hdr_test.cpp: the HDR module on a test device: the device check and format picks against a
// format-check seam, the resources on an 800 x 600 back buffer and their creation messages, the
// bloom weights, and the passes' targets, offsets and constants with the sample game's shaders.
#include "gfx/g_hdr.h"

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "gfx/gs_render.h"
#include "sys/dbg_console.h"
#include "sys/s_filesearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

// FIRE_SOURCE_DIR is a build-time string, so the sample files are found whatever directory the
// test runs from.
std::string GamePath(const char *name)
{
	return std::string(FIRE_SOURCE_DIR) + "/game/" + name;
}

// Decodes a 16-bit float: sign bit, 5 exponent bits biased by 15, 10 mantissa bits. 0x3C00 has e =
// 15 and m = 0, giving 1024 * 2^-10 = 1.0.
float Half(uint16_t h)
{
	const int e = (h >> 10) & 31, m = h & 1023;
	// With exponent 0 there is no implied leading bit and the unit is 2^-24. Otherwise bit 10
	// (1024) is added, and e - 25 removes both the bias of 15 and the 10 mantissa places.
	const float v = e == 0 ? std::ldexp((float)m, -24) : std::ldexp((float)(m | 1024), e - 25);
	return (h & 0x8000) ? -v : v;
}

// The first texel of a half-float render-target texture (G16R16F: r, g; A16B16G16R16F: r, g, b, a).
std::vector<float> Texel(IDirect3DDevice9 *dev, IDirect3DTexture9 *tex, int x = 0, int y = 0)
{
	// A render target in video memory cannot be locked for reading, so its pixels are copied into
	// a system-memory surface first. GetRenderTargetData needs that surface to have the same size
	// and format, hence the description taken from the texture.
	IDirect3DSurface9 *rt = nullptr, *sys = nullptr;
	D3DSURFACE_DESC d = {};
	tex->GetLevelDesc(0, &d);
	tex->GetSurfaceLevel(0, &rt);
	dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr);
	std::vector<float> out;
	D3DLOCKED_RECT lr;
	// The copy and the lock run only when the step before succeeded. A failure leaves the result
	// empty, so a caller that must not index past the end checks the size first.
	if (rt && sys && SUCCEEDED(dev->GetRenderTargetData(rt, sys)) &&
	    SUCCEEDED(sys->LockRect(&lr, nullptr, 0))) {
		const int n = d.Format == D3DFMT_G16R16F ? 2 : 4;
		// Pitch counts bytes and may exceed width times texel size, so the row is found on a char
		// pointer. After the cast x steps in 16-bit channels, n of them to a texel.
		const uint16_t *p = (const uint16_t *)((const char *)lr.pBits + y * lr.Pitch) + x * n;
		for (int i = 0; i < n; i++)
			out.push_back(Half(p[i]));
		sys->UnlockRect();
	}
	if (sys)
		sys->Release();
	if (rt)
		rt->Release();
	return out;
}

// Borrowed from the fixture's test device in SetUp for Check to forward to; no reference is added
// here.
IDirect3D9 *s_d3d = nullptr;
// The number is a zero-based position in s_checks, so clearing that list also restarts the
// counting.
int s_refuse = -1;                 // the number of the format check refused (-1 none)
std::vector<std::string> s_checks; // "usage/rtype/format" of every check asked

// Stands in for the device's format check. It records the question before deciding, so a refused
// check is in the list too, and passes the rest on to Direct3D with a fixed adapter, device type
// and display format, whatever the caller gave for those.
HRESULT Check(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT format)
{
	const int n = (int)s_checks.size();
	s_checks.push_back(std::to_string(usage) + "/" + std::to_string(rtype) + "/" + std::to_string(format));
	if (n == s_refuse)
		return D3DERR_NOTAVAILABLE;
	return s_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, rtype, format);
}

std::string s_log;
void Sink(void *, const char *text)
{
	s_log += text;
}

// Opens a real device, routes format checks and console text into the file's statics, and makes
// the sample game's directory the search path for shaders. The HDR module keeps its state in
// globals, so SetUp and TearDown must both put it back or one test would colour the next.
class HdrTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		// The height is three quarters of Size(): 800 gives 600 and 64 gives 48. The virtual call
		// reaches the derived fixture because SetUp runs after construction.
		ASSERT_TRUE(td.Open(Size(), Size() * 3 / 4, true, "hdr test"));
		dev = td.dev;
		s_d3d = td.d3d;
		s_refuse = -1;
		s_checks.clear();
		s_log.clear();
		// Installed after s_d3d is set, since Check calls through that pointer.
		HDR_SetFormatCheck(Check);
		S_ConsoleSetSink(Sink, nullptr);
		g_fileSearch.Clear();
		ASSERT_TRUE(g_fileSearch.AddPath(fire_test::WinPath(std::string(FIRE_SOURCE_DIR) + "/game").c_str()));
		IDirect3DSurface9 *bb = nullptr;
		dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
		bb->GetDesc(&bbDesc);
		bb->Release();
		// The parameters are global, so they go back to their defaults here; the expected exposure
		// of 1.1 and bright-pass threshold of 0.8 rely on it.
		G_hdrParams = G_hdr_params_s();
	}
	virtual int Size() const { return 800; }
	void TearDown() override
	{
		// The module's textures and shaders belong to the device, so they have to go before
		// td.Close().
		HDR_DestroyResources();
		HDR_SetFormatCheck(nullptr);
		HDR_SetPassHook(nullptr);
		S_ConsoleSetSink(nullptr, nullptr);
		// RemovePath takes a writable string, hence the local copy. Its result is not checked
		// because the creation-failure test has already removed this path.
		std::u16string game = fire_test::WinPath(std::string(FIRE_SOURCE_DIR) + "/game");
		g_fileSearch.RemovePath(&game[0]);
		g_fileSearch.Clear();
		td.Close();
	}
	// A uniform clear of `colour` drawn into the scene texture.
	void DrawScene(D3DCOLOR colour)
	{
		// The clear lands in the scene texture only between these two calls. A failed ASSERT in a
		// helper leaves just the helper, and the calling test goes on.
		ASSERT_EQ(HDRScene::RenderScene(dev), S_OK);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1, 0);
		ASSERT_EQ(HDRScene::RenderSceneEnd(dev), S_OK);
	}

	fire_test::TestDevice td;
	IDirect3DDevice9 *dev = nullptr;
	D3DSURFACE_DESC bbDesc = {};
};

TEST(HdrShaders, TheSampleFilesCompileForEveryPass)
{
	const struct
	{
		const char *file, *entry;
	} passes[] = {{"FinalPass.psh", "main"},
	              {"Luminance.psh", "LuminanceDisplay"},
	              {"Luminance.psh", "GreyScaleDownSample"},
	              {"Luminance.psh", "DownSample"},
	              {"PostProcessing.psh", "BrightPass"},
	              {"PostProcessing.psh", "DownSample"},
	              {"PostProcessing.psh", "HorizontalBlur"},
	              {"PostProcessing.psh", "VerticalBlur"}};
	// Each entry is compiled on its own with EXPECT, so one broken pass does not hide the results
	// of the others. The error buffer may be null, which the message allows for.
	for (const auto &p : passes) {
		ID3DXBuffer *code = nullptr, *errors = nullptr;
		ID3DXConstantTable *table = nullptr;
		const HRESULT hr = D3DXCompileShaderFromFileA(GamePath(p.file).c_str(), nullptr, nullptr, p.entry,
		                                              "ps_2_0", 4096, &code, &errors, &table);
		EXPECT_EQ(hr, S_OK) << p.file << " " << p.entry << ": "
		                    << (errors ? (const char *)errors->GetBufferPointer() : "");
		if (code)
			code->Release();
		if (errors)
			errors->Release();
		if (table)
			table->Release();
	}
}

// A back buffer smaller than the largest luminance map.
class HdrSmallTest : public HdrTest
{
	// Gives a 64 x 48 back buffer, well below the 243 x 243 luminance map, so a pass that wrongly
	// depended on the back buffer's size or its depth surface would show up here.
	int Size() const override { return 64; }
};

// Runs one whole frame over a flat grey and checks each stage in turn: the scene texture, the
// measured luminance, then the composed back buffer. With a uniform scene the average and the
// maximum must both equal the scene's own value, 64 / 255 = 0.251.
void ExpectUniformScene(fire_test::TestDevice &td, const D3DSURFACE_DESC &bbDesc)
{
	IDirect3DDevice9 *dev = td.dev;
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << s_log;
	EXPECT_TRUE(HDR_ResourcesReady());
	ASSERT_EQ(HDRScene::RenderScene(dev), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 64, 64), 1, 0);
	ASSERT_EQ(HDRScene::RenderSceneEnd(dev), S_OK);
	// The back buffer is the target again after RenderSceneEnd. Blackening it means the grey read
	// at the end can only come from the frame step.
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
	IDirect3DTexture9 *scene = nullptr, *lum = nullptr;
	ASSERT_EQ(HDRScene::GetSceneTexture(&scene), S_OK);
	EXPECT_NEAR(Texel(dev, scene, bbDesc.Width / 2, bbDesc.Height / 2)[0], 64 / 255.0f, 1e-3f);
	EXPECT_EQ(HDR_RenderFrame(dev, 0.1, 0.1f, nullptr), S_OK);
	ASSERT_EQ(Luminance::GetLuminanceTexture(&lum), S_OK);
	const std::vector<float> l = Texel(dev, lum);
	ASSERT_EQ(l.size(), 2u);
	EXPECT_NEAR(l[0], 64 / 255.0f, 2e-3f) << "average";
	EXPECT_NEAR(l[1], 64 / 255.0f, 2e-3f) << "maximum";
	const DWORD p = td.Pixel(bbDesc.Width / 2, bbDesc.Height / 2);
	// Grey 0.251 at exposure 1.1 gives 0.251 * 1.1 / (0.251 + 0.001) = 1.096, and 1.096 / 2.096 *
	// 255 is about 133. The grey lies under the bright-pass threshold of 0.8, so no bloom is
	// added.
	EXPECT_NEAR((int)(p & 0xFF), 133, 1) << std::hex << p;
	scene->Release();
	lum->Release();
}

TEST_F(HdrSmallTest, UniformSceneComposesWithItsLuminance)
{
	ExpectUniformScene(td, bbDesc);
}

TEST_F(HdrTest, UniformSceneComposesWithItsLuminance)
{
	ExpectUniformScene(td, bbDesc);
}

// The register of `name` in the constant table of `entry` of a sample game file (-1 when dropped).
int Register(const char *file, const char *entry, const char *name)
{
	// Compiles the entry again just to read its constant table, which relies on the same source,
	// entry and profile placing constants in the same registers as the module's own compile.
	ID3DXBuffer *code = nullptr;
	ID3DXConstantTable *table = nullptr;
	int reg = -1;
	if (SUCCEEDED(D3DXCompileShaderFromFileA(GamePath(file).c_str(), nullptr, nullptr, entry, "ps_2_0", 4096,
	                                         &code, nullptr, &table))) {
		D3DXCONSTANT_DESC d;
		// In and out: the room for descriptions on entry, the number filled on return.
		UINT n = 1;
		if (D3DXHANDLE h = table->GetConstantByName(nullptr, name))
			if (SUCCEEDED(table->GetConstantDesc(h, &d, &n)))
				reg = (int)d.RegisterIndex;
	}
	if (code)
		code->Release();
	if (table)
		table->Release();
	// A failed compile also ends here as -1, so the hook records nothing for that constant.
	return reg;
}

// One pass as the pass hook saw it: its target and the first `count` registers of a constant.
struct PassSeen
{
	std::string name;
	UINT w = 0, h = 0;
	D3DFORMAT format = D3DFMT_UNKNOWN;
	// A list stays empty when its constant was not found, which is why the test asserts the sizes
	// before indexing. Register i has its x at 2i and its y at 2i + 1.
	std::vector<float> c[2]; // two constants' registers (x, y of each)
};
std::vector<PassSeen> s_passes;

// Says which constants to read back for a pass and where their registers can be looked up. A null
// name marks an unused slot, and the counts are in registers of four floats.
struct Watched
{
	const char *pass, *file, *entry, *names[2];
	int count[2];
};
const Watched kWatched[] = {
    {"GreyScaleDownSample", "Luminance.psh", "GreyScaleDownSample", {"tcLumOffsets", nullptr}, {4, 0}},
    {"DownSample", "Luminance.psh", "DownSample", {"tcDSOffsets", nullptr}, {9, 0}},
    {"BrightPass",
     "PostProcessing.psh",
     "BrightPass",
     {"tcDownSampleOffsets", "fBrightPassThreshold"},
     {4, 1}},
    {"DownSample", "PostProcessing.psh", "DownSample", {"tcDownSampleOffsets", nullptr}, {16, 0}},
    {"HorizontalBlur", "PostProcessing.psh", "HorizontalBlur", {"HBloomWeights", "HBloomOffsets"}, {9, 9}},
    {"VerticalBlur", "PostProcessing.psh", "VerticalBlur", {"VBloomWeights", "VBloomOffsets"}, {9, 9}},
    {"Final", "FinalPass.psh", "main", {"fExposure", nullptr}, {1, 0}},
};

// Called by the module for each pass, this reads the target and the constants from the device at
// that moment, before a later pass can replace them.
void Hook(const char *pass, IDirect3DDevice9 *dev)
{
	PassSeen seen;
	seen.name = pass;
	IDirect3DSurface9 *rt = nullptr;
	dev->GetRenderTarget(0, &rt);
	D3DSURFACE_DESC d = {};
	rt->GetDesc(&d);
	rt->Release();
	seen.w = d.Width, seen.h = d.Height, seen.format = d.Format;
	// The luminance down-samples come first, the post-processing one after the bright pass.
	const bool post = !s_passes.empty() && (s_passes.back().name == "BrightPass");
	for (const Watched &w : kWatched) {
		// DownSample names a pass in both shader files, so the file's first letter settles which
		// row applies. Passes 1 to 5 follow a luminance pass and use Luminance.psh; pass 7 follows
		// BrightPass and uses PostProcessing.psh.
		if (seen.name != w.pass || (seen.name == "DownSample" && post != (w.file[0] == 'P')))
			continue;
		for (int k = 0; k < 2; k++) {
			if (!w.names[k])
				continue;
			const int reg = Register(w.file, w.entry, w.names[k]);
			if (reg < 0)
				continue;
			// The buffer holds four floats per register while the call below counts whole
			// registers: 9 registers need 36 floats.
			std::vector<float> f((size_t)w.count[k] * 4);
			dev->GetPixelShaderConstantF((UINT)reg, f.data(), (UINT)w.count[k]);
			for (int i = 0; i < w.count[k]; i++) {
				// Keeps x and y only. An array of single floats also takes one register per
				// element, so a weight is found in x and its y is ignored by the checks.
				seen.c[k].push_back(f[(size_t)i * 4]);
				seen.c[k].push_back(f[(size_t)i * 4 + 1]);
			}
		}
	}
	// Appended last, so that back() above still means the previous pass.
	s_passes.push_back(seen);
}

TEST_F(HdrTest, EveryPassDrawsIntoItsTargetWithItsConstants)
{
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << s_log;
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << "made again: the first set is released";
	EXPECT_NE(s_log.find("\nHDRScene::CreateResources() - Texture Created 800x600\n"), std::string::npos)
	    << s_log;
	ASSERT_EQ(HDRScene::RenderScene(dev), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 64, 64), 1, 0);
	ASSERT_EQ(HDRScene::RenderSceneEnd(dev), S_OK);
	// The list is a file-level static that SetUp does not clear, and the hook reads its last
	// entry, so a leftover could send the first DownSample to the wrong file.
	s_passes.clear();
	HDR_SetPassHook(Hook);
	ASSERT_EQ(HDR_RenderFrame(dev, 0.1, 0.1f, nullptr), S_OK);

	const D3DFORMAT F16 = D3DFMT_A16B16G16R16F, G16 = D3DFMT_G16R16F;
	// The luminance chain starts at 243 = 3^5 and divides by three down to a single texel. Bloom
	// works at half the back buffer for the bright pass (400 x 300), then at a quarter of that
	// (100 x 75) for the down-sample and both blurs.
	const struct
	{
		const char *name;
		UINT w, h;
		D3DFORMAT format;
	} want[] = {{"GreyScaleDownSample", 243, 243, G16},
	            {"DownSample", 81, 81, G16},
	            {"DownSample", 27, 27, G16},
	            {"DownSample", 9, 9, G16},
	            {"DownSample", 3, 3, G16},
	            {"DownSample", 1, 1, G16},
	            {"BrightPass", 400, 300, F16},
	            {"DownSample", 100, 75, F16},
	            {"HorizontalBlur", 100, 75, F16},
	            {"VerticalBlur", 100, 75, F16},
	            {"Final", 800, 600, D3DFMT_X8R8G8B8},
	            {"Screen", 800, 600, D3DFMT_X8R8G8B8}};
	// The list is indexed by position from here on, so a wrong count has to end the test.
	ASSERT_EQ(s_passes.size(), std::size(want));
	for (size_t i = 0; i < std::size(want); i++) {
		EXPECT_EQ(s_passes[i].name, want[i].name) << i;
		EXPECT_EQ(s_passes[i].w, want[i].w) << i;
		EXPECT_EQ(s_passes[i].h, want[i].h) << i;
		EXPECT_EQ(s_passes[i].format, want[i].format) << i;
	}
	IDirect3DTexture9 *scene = nullptr;
	ASSERT_EQ(HDRScene::GetSceneTexture(&scene), S_OK);
	D3DSURFACE_DESC sd;
	scene->GetLevelDesc(0, &sd);
	EXPECT_EQ(sd.Width, 800u);
	EXPECT_EQ(sd.Height, 600u);
	EXPECT_EQ(sd.Format, F16);
	scene->Release();

	// Half a texel of the 800 x 600 scene, not of the 243 x 243 target: offsets are in the
	// source's texture coordinates. The lists are compared exactly, so their order matters as well
	// as their values.
	const float hx = 0.5f / 800, hy = 0.5f / 600;
	const std::vector<float> halfTexel = {-hx, hy, hx, hy, -hx, -hy, hx, -hy};
	EXPECT_EQ(s_passes[0].c[0], halfTexel);
	// A 3 x 3 grid one source texel apart, x changing slowest. The first reduction reads the 243
	// map to fill the 81 one, so the step is 1 / 243 and the first pair is (-1/243, -1/243).
	std::vector<float> ds81;
	for (int i = -1; i <= 1; i++)
		for (int j = -1; j <= 1; j++)
			ds81.push_back(i / 243.0f), ds81.push_back(j / 243.0f);
	EXPECT_EQ(s_passes[1].c[0], ds81);
	// The bright pass reads the same full-size scene as the first luminance pass, so it has the
	// same four offsets.
	EXPECT_EQ(s_passes[6].c[0], halfTexel);
	ASSERT_EQ(s_passes[6].c[1].size(), 2u);
	EXPECT_FLOAT_EQ(s_passes[6].c[1][0], 0.8f);
	ASSERT_EQ(s_passes[7].c[0].size(), 32u);
	// Sixteen taps in a 4 x 4 grid run from -1.5 to 1.5 texels of the 400 x 300 bright-pass
	// texture, so the first x is -1.5 / 400 = -0.00375. Floats 30 and 31 are the x and y of the
	// last tap.
	EXPECT_FLOAT_EQ(s_passes[7].c[0][0], -1.5f / 400);
	EXPECT_FLOAT_EQ(s_passes[7].c[0][1], -1.5f / 300);
	EXPECT_FLOAT_EQ(s_passes[7].c[0][31], 1.5f / 300);
	EXPECT_FLOAT_EQ(s_passes[7].c[0][30], 1.5f / 400);
	for (int pass = 8; pass <= 9; pass++) {
		ASSERT_EQ(s_passes[pass].c[0].size(), 18u) << pass;
		ASSERT_EQ(s_passes[pass].c[1].size(), 18u) << pass;
		// Each blur steps along its own axis of the 100 x 75 texture: by width for the horizontal
		// pass 8, by height for the vertical pass 9. The leftmost tap is thus -4 / 100 = -0.04 and
		// the topmost -4 / 75.
		const float size = pass == 8 ? 100.0f : 75.0f;
		for (int i = 0; i < 9; i++) {
			EXPECT_FLOAT_EQ(s_passes[pass].c[0][(size_t)i * 2],
			                0.4f * PostProcess::GaussianWeight((i - 4) * 0.25f, 0, 0.8f))
			    << pass << " weight " << i;
			EXPECT_FLOAT_EQ(s_passes[pass].c[1][(size_t)i * 2], (i - 4) / size) << pass << " offset " << i;
		}
	}
	ASSERT_EQ(s_passes[10].c[0].size(), 2u);
	EXPECT_FLOAT_EQ(s_passes[10].c[0][0], 1.1f);
}

// Blending left on by a layer (additive here) neither adds one frame's measurement to the last nor
// survives into the passes, and each step leaves the states as it found them.
TEST_F(HdrSmallTest, PassesDrawUnblendedAndLeaveTheStatesAsFound)
{
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << s_log;
	const D3DRENDERSTATETYPE states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE, D3DRS_ZENABLE,
	                                     D3DRS_ZWRITEENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND};
	// One plus one is additive blending. Were it to reach the measurement, each frame would add to
	// the last and the luminance would climb from 0.251 towards 0.502 and on, which the repeated
	// frames would show.
	const DWORD set[] = {TRUE, TRUE, D3DZB_TRUE, TRUE, D3DBLEND_ONE, D3DBLEND_ONE};
	// Lets each pixel through the alpha test, so the state can be on without rejecting anything by
	// itself.
	dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
	for (size_t i = 0; i < std::size(states); i++)
		dev->SetRenderState(states[i], set[i]);
	auto expectAsSet = [&](const char *after) {
		for (size_t i = 0; i < std::size(states); i++) {
			DWORD v = 0;
			dev->GetRenderState(states[i], &v);
			EXPECT_EQ(v, set[i]) << "state " << states[i] << " after " << after;
		}
	};
	IDirect3DTexture9 *lum = nullptr;
	IDirect3DSurface9 *bb = nullptr, *depth = nullptr;
	dev->GetRenderTarget(0, &bb);
	dev->GetDepthStencilSurface(&depth);
	for (int frame = 0; frame < 5; frame++) {
		// The two steps on their own, as the frame step runs them (no depth buffer, and the back
		// buffer put back after them).
		DrawScene(D3DCOLOR_XRGB(64, 64, 64));
		// Direct3D 9 wants a depth surface at least as large as the render target. The 64 x 48 one
		// would not fit the 243 x 243 luminance map.
		dev->SetDepthStencilSurface(nullptr);
		ASSERT_EQ(Luminance::MeasureLuminance(dev), S_OK);
		expectAsSet("the measurement");
		ASSERT_EQ(PostProcess::PerformPostProcessing(dev), S_OK);
		expectAsSet("the post-processing");
		// The steps run on their own leave their last target set, so the back buffer and its depth
		// surface return before the next scene is drawn.
		dev->SetRenderTarget(0, bb);
		dev->SetDepthStencilSurface(depth);
		ASSERT_EQ(Luminance::GetLuminanceTexture(&lum), S_OK);
		EXPECT_NEAR(Texel(dev, lum)[0], 64 / 255.0f, 2e-3f) << "frame " << frame;
		DrawScene(D3DCOLOR_XRGB(64, 64, 64));
		EXPECT_EQ(HDR_RenderFrame(dev, 0.1, 0.1f, nullptr), S_OK);
		expectAsSet("the frame step");
		// Reads the same texture again after the frame step has measured into it, so a sum of the
		// two measurements in this frame would show as a doubled value.
		EXPECT_NEAR(Texel(dev, lum)[0], 64 / 255.0f, 2e-3f) << "frame " << frame;
		EXPECT_NEAR((int)(td.Pixel(bbDesc.Width / 2, bbDesc.Height / 2) & 0xFF), 133, 1) << "frame " << frame;
	}
	lum->Release();
	bb->Release();
	depth->Release();
}

// What a layer draws between the HDR scene items runs outside BeginScene/EndScene and lands in the
// scene texture; the back buffer keeps its own clear.
TEST_F(HdrSmallTest, DrawsBetweenTheSceneItemsLandInTheSceneTexture)
{
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << s_log;
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(10, 20, 30), 1, 0);
	ASSERT_EQ(HDRScene::RenderScene(dev), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 64, 64), 1, 0);
	struct V
	{
		float x, y, z, rhw;
		DWORD c;
	};
	// The quad covers the left half at full height: 32 x 48 on the 64 x 48 buffer. Its vertices
	// are already in screen pixels with rhw 1, so no transform is involved.
	const float w = bbDesc.Width / 2.0f, h = (float)bbDesc.Height;
	const V quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF},
	                   {w, 0, 0, 1, 0xFFFFFFFF},
	                   {0, h, 0, 1, 0xFFFFFFFF},
	                   {w, h, 0, 1, 0xFFFFFFFF}};
	// Sets the fixed pipeline to output the vertex colour alone, so that no shader, light, depth
	// test or texture left over can alter the white.
	dev->SetPixelShader(nullptr);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetTexture(0, nullptr);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), S_OK);
	ASSERT_EQ(HDRScene::RenderSceneEnd(dev), S_OK);
	EXPECT_EQ(HDRScene::RenderSceneEnd(dev), S_OK) << "a second end does nothing";
	// The mask drops the unused top byte. 10, 20, 30 is 0x0A141E, the colour cleared before the
	// scene began.
	EXPECT_EQ(td.Pixel(5, 5) & 0xFFFFFF, 0x0A141Eu) << "the back buffer is untouched";
	IDirect3DTexture9 *scene = nullptr;
	ASSERT_EQ(HDRScene::GetSceneTexture(&scene), S_OK);
	EXPECT_NEAR(Texel(dev, scene, 2, 2)[0], 1.0f, 1e-3f);
	// Column 62 lies right of the quad, so it still shows the grey clear, while column 2 above is
	// inside the white half.
	EXPECT_NEAR(Texel(dev, scene, bbDesc.Width - 2, 2)[0], 64 / 255.0f, 1e-3f);
	scene->Release();
}

// A constant the compiler dropped has no handle; setting through a null handle is an invalid call.
TEST(HdrShaders, ADroppedConstantIsAnInvalidCall)
{
	// Needs only a device to pass to the constant table, so it opens a small one itself and leaves
	// out the HDR fixture.
	fire_test::TestDevice td;
	ASSERT_TRUE(td.Open(8, 8, false));
	ID3DXBuffer *code = nullptr;
	ID3DXConstantTable *table = nullptr;
	ASSERT_EQ(D3DXCompileShaderFromFileA(GamePath("FinalPass.psh").c_str(), nullptr, nullptr, "main",
	                                     "ps_2_0", 4096, &code, nullptr, &table),
	          S_OK);
	EXPECT_EQ(table->GetConstantByName(nullptr, "fGaussianScalar"), nullptr) << "unused, dropped";
	EXPECT_NE(table->GetConstantByName(nullptr, "fExposure"), nullptr);
	EXPECT_EQ(table->SetFloat(td.dev, nullptr, 1.0f), D3DERR_INVALIDCALL);
	const float nine[9] = {};
	EXPECT_EQ(table->SetFloatArray(td.dev, nullptr, nine, 9), D3DERR_INVALIDCALL);
	code->Release();
	table->Release();
}

TEST(HdrBloom, GaussianWeights)
{
	float w[9];
	for (int i = 0; i < 9; i++)
		w[i] = 0.4f * PostProcess::GaussianWeight((i - 4) * 0.25f, 0.0f, 0.8f);
	// The height of a normal curve at its mean, 1 / (deviation * sqrt(2 pi)), with 0.8 squared as
	// 0.64. It comes to 0.4987, and 0.4 of that is 0.1995.
	const float peak = 1.0f / std::sqrt(2.0f * 3.14159265f * 0.64f);
	EXPECT_NEAR(w[4], 0.4f * peak, 1e-6f);
	EXPECT_NEAR(w[4], 0.1995f, 1e-3f);
	for (int i = 0; i < 4; i++) {
		// Taps run from -1 to 1 in steps of 0.25, so mirrored ones differ only in sign and must
		// match exactly, and the weights must rise towards the centre.
		EXPECT_EQ(w[i], w[8 - i]) << i;
		EXPECT_LT(w[i], w[i + 1]) << i;
	}
	// No spread: no bloom, never NaN.
	EXPECT_EQ(PostProcess::GaussianWeight(0.0f, 0.0f, 0.0f), 0.0f);
	EXPECT_EQ(PostProcess::GaussianWeight(0.5f, 0.0f, -1.0f), 0.0f);
	// Here the sample is at the mean, so the result is the peak for a deviation of 2. Multiplying
	// by 0.8 undoes the deviation of the earlier peak, and halving applies the new one: 0.1995.
	EXPECT_NEAR(PostProcess::GaussianWeight(1.0f, 1.0f, 2.0f), 0.5f * peak * 0.8f, 1e-6f);
}

TEST_F(HdrTest, DeviceCheckAsksInOrderAndStopsAtTheFirstRefusal)
{
	D3DCAPS9 caps = {};
	dev->GetDeviceCaps(&caps);
	D3DCAPS9 ps14 = caps;
	ps14.PixelShaderVersion = D3DPS_VERSION(1, 4);
	// Both flags start at 1 so that the zeros checked below prove that the refusal cleared them.
	// Pixel shader 1.4 fails before a single format is asked about.
	g_hdrSupport = g_hdrCubemap = 1;
	EXPECT_FALSE(HDR_CheckFloatTextures(ps14, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
	EXPECT_EQ(g_hdrSupport, 0);
	EXPECT_EQ(g_hdrCubemap, 0);
	EXPECT_TRUE(s_checks.empty());

	// Builds the same text as Check, so expected and recorded questions compare as strings.
	auto key = [](DWORD usage, D3DRESOURCETYPE rtype, D3DFORMAT format) {
		return std::to_string(usage) + "/" + std::to_string(rtype) + "/" + std::to_string(format);
	};
	const DWORD blend = D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, rt = D3DUSAGE_RENDERTARGET;
	const std::vector<std::string> order = {
	    key(blend, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8), key(blend | rt, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8),
	    key(blend | rt, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F),
	    key(rt, D3DRTYPE_TEXTURE, D3DFMT_A32B32G32R32F), key(0, D3DRTYPE_CUBETEXTURE, D3DFMT_A16B16G16R16F)};
	s_checks.clear();
	EXPECT_TRUE(HDR_CheckFloatTextures(caps, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
	EXPECT_EQ(s_checks, order);
	EXPECT_EQ(g_hdrSupport, 1);
	EXPECT_EQ(g_hdrCubemap, 1);

	// Each of the first three refused in turn: false, nothing further asked.
	for (int refuse = 0; refuse < 3; refuse++) {
		s_checks.clear();
		s_log.clear();
		s_refuse = refuse;
		EXPECT_FALSE(HDR_CheckFloatTextures(caps, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)) << refuse;
		// Refusing check 0, 1 or 2 leaves 1, 2 or 3 entries: the refused one is recorded and none
		// follows. Only the third, blending on a half-float target, logs the message.
		EXPECT_EQ(s_checks.size(), (size_t)refuse + 1);
		EXPECT_EQ(g_hdrSupport, 0);
		EXPECT_EQ(s_log.find("no FP texture blending\n") != std::string::npos, refuse == 2) << s_log;
	}
	// 32-bit float targets refused: 16-bit ones do.
	s_checks.clear();
	// Position 3 is the 32-bit target check. Its refusal inserts the 16-bit question at position
	// 4, ahead of the cube-map one.
	s_refuse = 3;
	EXPECT_TRUE(HDR_CheckFloatTextures(caps, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
	EXPECT_EQ(s_checks[4], key(rt, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F));
	// Half-float cube textures refused: 32-bit ones are asked for.
	s_checks.clear();
	// With the 32-bit target granted again, position 4 is the half-float cube check, and the
	// 32-bit cube question becomes the sixth entry.
	s_refuse = 4;
	EXPECT_TRUE(HDR_CheckFloatTextures(caps, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
	ASSERT_EQ(s_checks.size(), 6u);
	EXPECT_EQ(s_checks[5], key(0, D3DRTYPE_CUBETEXTURE, D3DFMT_A32B32G32R32F));
	EXPECT_EQ(g_hdrCubemap, 1);

	// The device's creation picks the format that float textures use until the first reset.
	g_hdrFormatCreate = g_hdrFormatReset = D3DFMT_UNKNOWN;
	// The refusal at position 4 is still set but cannot strike: the list already holds six entries
	// and has not been cleared.
	EXPECT_EQ(HDR_OnCreateDevice(dev), S_OK);
	EXPECT_EQ(g_hdrFormatCreate, D3DFMT_A16B16G16R16F);
	EXPECT_EQ(g_hdrFormatReset, D3DFMT_A16B16G16R16F);

	// The format picks: filtering and blending, else blending alone; filtering, else plain.
	D3DFORMAT f = D3DFMT_UNKNOWN;
	// Refusing the first question forces the second choice, so each list must show the demanding
	// request followed by the plainer one. The list is cleared before each pick to bring the
	// refusal back to its first question.
	s_refuse = 0;
	s_checks.clear();
	EXPECT_EQ(HDR_GetBestHdrFormat(&f), S_OK);
	EXPECT_EQ(f, D3DFMT_A16B16G16R16F);
	EXPECT_EQ(s_checks, (std::vector<std::string>{
	                        key(rt | D3DUSAGE_QUERY_FILTER | blend, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F),
	                        key(rt | blend, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F)}));
	s_checks.clear();
	EXPECT_EQ(HDR_GetLuminanceFormat(&f), S_OK);
	EXPECT_EQ(f, D3DFMT_G16R16F);
	EXPECT_EQ(s_checks,
	          (std::vector<std::string>{key(rt | D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_G16R16F),
	                                    key(rt, D3DRTYPE_TEXTURE, D3DFMT_G16R16F)}));
	// Refuses each format, so both picks run out of choices and must report E_FAIL. The lambda
	// captures nothing, so it can be passed as a plain function.
	HDR_SetFormatCheck([](UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) -> HRESULT {
		return D3DERR_NOTAVAILABLE;
	});
	EXPECT_EQ(HDR_GetBestHdrFormat(&f), E_FAIL);
	EXPECT_EQ(HDR_GetLuminanceFormat(&f), E_FAIL);
	// These globals outlive the test and the fixture does not reset them.
	g_hdrSupport = g_hdrCubemap = 0;
}

// Creation failures: each logs its message, returns a failure code, leaves the module not ready,
// and what was made is released (the device's last reference is checked when it closes).
TEST_F(HdrTest, CreationFailuresLogTheirMessage)
{
	const std::string lum = fire_test::ReadFile(GamePath("Luminance.psh"));
	const std::string post = fire_test::ReadFile(GamePath("PostProcessing.psh"));
	const std::string final = fire_test::ReadFile(GamePath("FinalPass.psh"));
	// Renames an entry's definition so that compiling it by name fails while the rest of the file
	// stays valid. The search includes the return type and the bracket, so looking for DownSample
	// does not hit GreyScaleDownSample.
	auto without = [](std::string text, const std::string &entry) {
		const size_t at = text.find("float4 " + entry + "(");
		if (at != std::string::npos)
			text.replace(at, 7 + entry.size(), "float4 Renamed" + entry);
		return text;
	};
	// The entry compiles, but the device cannot make a shader object of it: half-float packing
	// has no counterpart in the device's shading language.
	auto unmakeable = [](std::string text, const std::string &entry) {
		// The original definition is moved to another name first, because the replacement appended
		// below takes over the entry's own name.
		const size_t at = text.find("float4 " + entry + "(");
		if (at != std::string::npos)
			text.replace(at, 7 + entry.size(), "float4 Unused" + entry);
		return text + "\nfloat4 " + entry + "(float2 t : TEXCOORD0) : COLOR0 { return f32tof16(t.x); }\n";
	};
	const struct
	{
		// The sizes follow from the bloom chain: half of 1 is 0 in whole numbers, so a 1 x 1
		// buffer fails at the bright-pass texture, while 4 x 4 manages 2 x 2 there and fails at
		// the next quarter. A syntax error spoils the whole file, so it is reported for the first
		// entry compiled from it.
		const char *what;
		std::string lum, post;
		UINT w, h;
		// Only 1000 is acted on, as a mark for refusing all formats.
		int refuse; // format check refused (-1 none)
		const char *message;
	} cases[] = {
	    {"no GreyScaleDownSample", without(lum, "GreyScaleDownSample"), post, 800, 600, -1,
	     "Luminance::CreateResources() - Compiling of 'GreyScaleDownSample' from 'Luminance.psh' failed!\n"},
	    {"no Luminance.psh", "", post, 800, 600, -1,
	     "Luminance::CreateResources() - Compiling of 'LuminanceDisplay' from 'Luminance.psh' failed!\n"},
	    {"compile error", lum, post + "\nfloat4 Broken( : COLOR0 {", 800, 600, -1,
	     "PostProcess::CreateResources() - Compiling of 'BrightPass' from 'PostProcessing.psh' failed!\n"},
	    {"no VerticalBlur", lum, without(post, "VerticalBlur"), 800, 600, -1,
	     "PostProcess::CreateResources() - Compiling of 'VerticalBlur' from 'PostProcessing.psh' failed!\n"},
	    {"bright-pass texture", lum, post, 1, 1, -1,
	     "PostProcess::CreateResources() - Could not create bright-pass render target. Examine D3D Debug "
	     "Output "
	     "for details.\n"},
	    {"down-sample texture", lum, post, 4, 4, -1,
	     "PostProcess::CreateResources() - Could not create downsampling render target. Examine D3D Debug "
	     "Output "
	     "for details.\n"},
	    {"LuminanceDisplay object", unmakeable(lum, "LuminanceDisplay"), post, 800, 600, -1,
	     "Luminance::CreateResources() - Could not create a pixel shader object for 'LuminanceDisplay'.\n"},
	    {"GreyScaleDownSample object", unmakeable(lum, "GreyScaleDownSample"), post, 800, 600, -1,
	     "Luminance::CreateResources() - Could not create a pixel shader object for 'GreyScaleDownSample'.\n"},
	    {"luminance DownSample object", unmakeable(lum, "DownSample"), post, 800, 600, -1,
	     "Luminance::CreateResources() : Could not create a pixel shader object for 'DownSample'.\n"},
	    {"BrightPass object", lum, unmakeable(post, "BrightPass"), 800, 600, -1,
	     "PostProcess::CreateResources() - Could not create a pixel shader object for 'BrightPass'.\n"},
	    {"DownSample object", lum, unmakeable(post, "DownSample"), 800, 600, -1,
	     "PostProcess::CreateResources() - Could not create a pixel shader object for 'DownSample'.\n"},
	    {"HorizontalBlur object", lum, unmakeable(post, "HorizontalBlur"), 800, 600, -1,
	     "PostProcess::CreateResources() - Could not create a pixel shader object for 'HorizontalBlur'.\n"},
	    {"VerticalBlur object", lum, unmakeable(post, "VerticalBlur"), 800, 600, -1,
	     "PostProcess::CreateResources() - Could not create a pixel shader object for 'VerticalBlur'.\n"},
	    {"no HDR format", lum, post, 800, 600, 1000,
	     "HDRScene::CreateResources() - Current hardware does not support HDR rendering!\n"},
	};
	fire_test::TempDir dir;
	std::u16string game = fire_test::WinPath(std::string(FIRE_SOURCE_DIR) + "/game");
	// The game's directory has to leave the search path, or a deliberately absent Luminance.psh
	// would be found there.
	ASSERT_TRUE(g_fileSearch.RemovePath(&game[0]));
	ASSERT_TRUE(g_fileSearch.AddPath(fire_test::WinPath(dir.Path()).c_str()));
	for (const auto &c : cases) {
		// Clears the previous case's copy, because an empty text means that the file must not
		// exist rather than be empty.
		std::filesystem::remove(dir.Path() + "/Luminance.psh");
		if (!c.lum.empty())
			dir.Write("Luminance.psh", c.lum);
		dir.Write("PostProcessing.psh", c.post);
		dir.Write("FinalPass.psh", final);
		if (c.refuse == 1000)
			HDR_SetFormatCheck([](UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) -> HRESULT {
				return D3DERR_NOTAVAILABLE;
			});
		s_log.clear();
		// Only the description handed to the module changes size; the device keeps its 800 x 600
		// back buffer.
		D3DSURFACE_DESC bb = bbDesc;
		bb.Width = c.w, bb.Height = c.h;
		const HRESULT hr = HDRScene::CreateResources(dev, &bb);
		EXPECT_NE(hr, S_OK) << c.what;
		EXPECT_NE(s_log.find(c.message), std::string::npos) << c.what << ": " << s_log;
		EXPECT_FALSE(HDR_ResourcesReady()) << c.what;
		// Frees whatever the failed creation left before the next case starts from nothing, and
		// the line after restores the recording check in case this one refused all formats.
		HDR_DestroyResources();
		HDR_SetFormatCheck(Check);
	}
	// Not ready: the scene items and the frame item leave the back buffer alone.
	IDirect3DTexture9 *t = nullptr;
	EXPECT_EQ(HDRScene::GetSceneTexture(&t), E_FAIL);
	EXPECT_EQ(HDRScene::RenderSceneEnd(dev), S_OK) << "without a kept target";
}

} // namespace
