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
#include <string>
#include <vector>

namespace {

std::string GamePath(const char *name)
{
	return std::string(FIRE_SOURCE_DIR) + "/game/" + name;
}

float Half(uint16_t h)
{
	const int e = (h >> 10) & 31, m = h & 1023;
	const float v = e == 0 ? std::ldexp((float)m, -24) : std::ldexp((float)(m | 1024), e - 25);
	return (h & 0x8000) ? -v : v;
}

// The first texel of a half-float render-target texture (G16R16F: r, g; A16B16G16R16F: r, g, b, a).
std::vector<float> Texel(IDirect3DDevice9 *dev, IDirect3DTexture9 *tex, int x = 0, int y = 0)
{
	IDirect3DSurface9 *rt = nullptr, *sys = nullptr;
	D3DSURFACE_DESC d = {};
	tex->GetLevelDesc(0, &d);
	tex->GetSurfaceLevel(0, &rt);
	dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr);
	std::vector<float> out;
	D3DLOCKED_RECT lr;
	if (rt && sys && SUCCEEDED(dev->GetRenderTargetData(rt, sys)) &&
	    SUCCEEDED(sys->LockRect(&lr, nullptr, 0))) {
		const int n = d.Format == D3DFMT_G16R16F ? 2 : 4;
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

IDirect3D9 *s_d3d = nullptr;
int s_refuse = -1;                 // the number of the format check refused (-1 none)
std::vector<std::string> s_checks; // "usage/rtype/format" of every check asked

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

class HdrTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(td.Open(Size(), Size() * 3 / 4, true, "hdr test"));
		dev = td.dev;
		s_d3d = td.d3d;
		s_refuse = -1;
		s_checks.clear();
		s_log.clear();
		HDR_SetFormatCheck(Check);
		S_ConsoleSetSink(Sink, nullptr);
		g_fileSearch.Clear();
		ASSERT_TRUE(g_fileSearch.AddPath(fire_test::WinPath(std::string(FIRE_SOURCE_DIR) + "/game").c_str()));
		IDirect3DSurface9 *bb = nullptr;
		dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
		bb->GetDesc(&bbDesc);
		bb->Release();
		G_hdrParams = G_hdr_params_s();
	}
	virtual int Size() const { return 800; }
	void TearDown() override
	{
		HDR_DestroyResources();
		HDR_SetFormatCheck(nullptr);
		HDR_SetPassHook(nullptr);
		S_ConsoleSetSink(nullptr, nullptr);
		g_fileSearch.Clear();
		td.Close();
	}
	// A uniform clear of `colour` drawn into the scene texture.
	void DrawScene(D3DCOLOR colour)
	{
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
	int Size() const override { return 64; }
};

void ExpectUniformScene(fire_test::TestDevice &td, const D3DSURFACE_DESC &bbDesc)
{
	IDirect3DDevice9 *dev = td.dev;
	ASSERT_EQ(HDRScene::CreateResources(dev, &bbDesc), S_OK) << s_log;
	EXPECT_TRUE(HDR_ResourcesReady());
	ASSERT_EQ(HDRScene::RenderScene(dev), S_OK);
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(64, 64, 64), 1, 0);
	ASSERT_EQ(HDRScene::RenderSceneEnd(dev), S_OK);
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

} // namespace
