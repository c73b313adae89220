// LuaF_sys_window_test.cpp: _Sys.WindowFullScreenRestore on the shell's real device, to a window
// and to full screen: the new device keeps the current one's settings (its depth-stencil buffer
// above all) and changes only the window mode and size; a depth-tested draw afterwards is read
// back from the back buffer.
#include "common/luatest.h"
#include "common/shelldevice.h"
#include "platform/dxut/DXUT.h"

#include <gtest/gtest.h>

#include <string>

using namespace fire_test;

namespace {

struct TLVertex
{
	float x, y, z, rhw;
	DWORD diffuse;
};

// A quad over the whole w x h target at depth z.
void Quad(IDirect3DDevice9 *dev, int w, int h, float z, DWORD colour)
{
	const TLVertex q[4] = {{-0.5f, -0.5f, z, 1, colour},
	                       {w - 0.5f, -0.5f, z, 1, colour},
	                       {-0.5f, h - 0.5f, z, 1, colour},
	                       {w - 0.5f, h - 0.5f, z, 1, colour}};
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
	ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
}

DWORD Pixel(IDirect3DDevice9 *dev, int x, int y)
{
	IDirect3DSurface9 *bb = nullptr;
	if (dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
		return 0xDEAD;
	D3DLOCKED_RECT lr;
	DWORD c = 0xDEAD;
	if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
		c = ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x] & 0xFFFFFF;
		bb->UnlockRect();
	}
	bb->Release();
	return c;
}

// Back to a window (mode 1) and to full screen (mode 0): either new device keeps the depth buffer.
TEST(SysWindow, BothModesKeepTheDepthBuffer)
{
	// Full screen takes a mode of the display: its desktop size.
	struct
	{
		const char *call;
		BOOL windowed;
		UINT w, h;
	} cases[] = {{"return _Sys.WindowFullScreenRestore(1, 0, 0, 96, 80)", TRUE, 96, 80},
	             {"local w, h = _Sys.GetDesktopSize() return _Sys.WindowFullScreenRestore(0, w, h, 0, 0)", FALSE,
	              0, 0}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.call);
		ASSERT_TRUE(OpenShellDevice(64, 48, u"window switch test"));
		const DXUTDeviceSettings before = DXUTGetDeviceSettings();
		ASSERT_TRUE(before.d3d9.pp.EnableAutoDepthStencil);

		LuaHarness lua(LUA_GetState());
		if (!c.windowed) {
			c.w = (UINT)std::stoi(lua.Run("local w = _Sys.GetDesktopSize() return w"));
			c.h = (UINT)std::stoi(lua.Run("local w, h = _Sys.GetDesktopSize() return h"));
			ASSERT_GT(c.w, 64u);
		}
		EXPECT_EQ(lua.Run(c.call), "1");
		const DXUTDeviceSettings after = DXUTGetDeviceSettings();
		EXPECT_EQ(after.d3d9.pp.Windowed, c.windowed);
		EXPECT_EQ(after.d3d9.pp.BackBufferWidth, c.w);
		EXPECT_EQ(after.d3d9.pp.BackBufferHeight, c.h);
		EXPECT_TRUE(after.d3d9.pp.EnableAutoDepthStencil);
		EXPECT_EQ(after.d3d9.pp.AutoDepthStencilFormat, before.d3d9.pp.AutoDepthStencilFormat);
		EXPECT_EQ(after.d3d9.pp.BackBufferFormat, before.d3d9.pp.BackBufferFormat);
		if (c.windowed) {
			EXPECT_EQ(after.d3d9.pp.PresentationInterval, before.d3d9.pp.PresentationInterval);
		}

		// The near quad drawn first hides the far one drawn after it.
		IDirect3DDevice9 *dev = DXUTGetD3D9Device();
		ASSERT_NE(dev, nullptr);
		IDirect3DSurface9 *ds = nullptr;
		EXPECT_EQ(dev->GetDepthStencilSurface(&ds), D3D_OK);
		if (ds)
			ds->Release();
		ASSERT_EQ(dev->BeginScene(), D3D_OK);
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
		dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
		dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
		dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
		dev->SetRenderState(D3DRS_LIGHTING, FALSE);
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
		dev->SetTexture(0, nullptr);
		dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
		dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
		Quad(dev, (int)c.w, (int)c.h, 0.25f, 0xFFFF0000);
		Quad(dev, (int)c.w, (int)c.h, 0.75f, 0xFF00FF00);
		dev->EndScene();
		EXPECT_EQ(Pixel(dev, 10, 10), 0xFF0000u);
		EXPECT_EQ(Pixel(dev, (int)c.w - 6, (int)c.h - 10), 0xFF0000u);
		CloseShellDevice();
	}
}

} // namespace
