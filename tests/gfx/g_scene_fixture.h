// g_scene_fixture.h: a fixture for scene tests on the framework's real device (headless), with
// back-buffer reads and a temporary folder on the search list.
#pragma once

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "platform/dxut/DXUT.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fire_test {

class SceneDeviceTest : public ::testing::Test
{
  protected:
	static void SetUpTestSuite()
	{
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		setenv("SDL_AUDIODRIVER", "dummy", 0);
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		ASSERT_EQ(S_OK, DXUTCreateWindow(u"scene test"));
		ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64));
	}
	static void TearDownTestSuite() { DXUTResetForTest(); }
	void SetUp() override
	{
		dev = DXUTGetD3D9Device();
		ASSERT_TRUE(dev);
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	}
	void TearDown() override
	{
		std::u16string p = WinPath(dir.Path());
		g_fileSearch.RemovePath(&p[0]);
	}
	// Identity view and projection, lighting on or off, no culling, no depth test.
	void FlatView(BOOL lighting)
	{
		D3DMATRIX id = {};
		id._11 = id._22 = id._33 = id._44 = 1;
		dev->SetTransform(D3DTS_VIEW, &id);
		dev->SetTransform(D3DTS_PROJECTION, &id);
		dev->SetRenderState(D3DRS_LIGHTING, lighting);
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	}
	// Loads `effect` from a written "flat.fx" that draws green and registers material "Glow" in
	// the material map linked to it (the map frees the link). False when the effect fails.
	bool AddGlowMaterial(G_CEffect *effect)
	{
		dir.Write("flat.fx",
		          "float4x4 g_mWorldViewProjection;\n"
		          "float4 VS(float4 p : POSITION) : POSITION { return mul(p, g_mWorldViewProjection); }\n"
		          "float4 PS() : COLOR0 { return float4(0, 1, 0, 1); }\n"
		          "technique Flat { pass P0 { VertexShader = compile vs_2_0 VS();\n"
		          "  PixelShader = compile ps_2_0 PS(); } }\n");
		if (effect->Create(dev, u"flat.fx") != 0)
			return false;
		CMeshMaterial glow;
		glow.effectRef = new G_CEffectRef();
		glow.effectRef->effect = effect;
		return g_matMap.Add("Glow", glow) != nullptr;
	}
	// Back-buffer pixel (x, y) as 0x00RRGGBB.
	DWORD Pixel(int x, int y)
	{
		IDirect3DSurface9 *bb = nullptr;
		if (dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) {
			ADD_FAILURE() << "no back buffer";
			return 0;
		}
		D3DLOCKED_RECT lr;
		EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
		const uint8_t *p = (const uint8_t *)lr.pBits + y * lr.Pitch + x * 4;
		const DWORD c = p[0] | p[1] << 8 | p[2] << 16;
		bb->UnlockRect();
		bb->Release();
		return c;
	}

	IDirect3DDevice9 *dev = nullptr;
	TempDir dir;
};

} // namespace fire_test
