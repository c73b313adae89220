// testdevice.cpp: the test device (see testdevice.h).
#include "common/testdevice.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace fire_test {

bool TestDevice::Open(int w, int h, bool depth, const char *title)
{
	width = w;
	height = h;
	// Without DISPLAY the offscreen driver is chosen up front; the second SDL_Init below covers a
	// display that is set but cannot be used.
	if (!getenv("DISPLAY"))
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
	if (SDL_Init(SDL_INIT_VIDEO) != 0) {
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
		if (SDL_Init(SDL_INIT_VIDEO) != 0) {
			ADD_FAILURE() << SDL_GetError();
			return false;
		}
	}
	win = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
	if (!win) {
		ADD_FAILURE() << SDL_GetError();
		return false;
	}
	d3d = Direct3DCreate9(D3D_SDK_VERSION);
	if (!d3d) {
		ADD_FAILURE() << "Direct3DCreate9 failed";
		return false;
	}
	pp.BackBufferWidth = w;
	pp.BackBufferHeight = h;
	pp.BackBufferFormat = D3DFMT_X8R8G8B8;
	pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
	pp.Windowed = TRUE;
	pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
	pp.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
	// Present does not wait for the vertical blank, so tests are not held to the refresh rate.
	pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
	const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, WIN_HwndFromSdl(win),
	                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
	EXPECT_EQ(hr, D3D_OK);
	return hr == D3D_OK;
}

// Releases in reverse order of creation. Each pointer is nulled, so a second call does nothing:
// DeviceTest closes in TearDown and the TestDevice destructor closes again.
void TestDevice::Close()
{
	if (dev) {
		EXPECT_EQ(dev->Release(), 0u); // everything made on the device gave its reference back
	}
	dev = nullptr;
	if (d3d)
		d3d->Release();
	d3d = nullptr;
	if (win) {
		WIN_ForgetSdlWindow(win);
		SDL_DestroyWindow(win);
		win = nullptr;
		SDL_Quit();
	}
}

std::vector<DWORD> TestDevice::Frame() const
{
	// Sized before the back buffer is fetched, so a failure still gives the caller width * height
	// black pixels to index.
	std::vector<DWORD> px(width * height, 0);
	IDirect3DSurface9 *bb = nullptr;
	if (!dev || dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) {
		ADD_FAILURE() << "no back buffer";
		return px;
	}
	D3DLOCKED_RECT lr;
	EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	// Pitch is the row length in bytes and may exceed width * 4, so rows are found by byte offset.
	// The mask drops the unused X byte.
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			px[y * width + x] = ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x] & 0xFFFFFF;
	bb->UnlockRect();
	bb->Release();
	return px;
}

DWORD TestDevice::Pixel(int x, int y) const
{
	IDirect3DSurface9 *bb = nullptr;
	if (!dev || dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) {
		ADD_FAILURE() << "no back buffer";
		return 0;
	}
	D3DLOCKED_RECT lr;
	EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
	const uint8_t *p = (const uint8_t *)lr.pBits + y * lr.Pitch + x * 4;
	// Blue comes first in memory: bytes 10 20 30 FF give 0xFF302010. The cast keeps a top byte of
	// 0x80 or more from overflowing a signed int.
	const DWORD c = p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24;
	bb->UnlockRect();
	bb->Release();
	return c;
}

} // namespace fire_test
