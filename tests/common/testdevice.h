// testdevice.h: a Direct3D 9 device on a hidden SDL window for tests that draw and read back
// pixels. Headless when there is no display (SDL's offscreen driver on llvmpipe).
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace fire_test {

class TestDevice
{
  public:
	TestDevice() = default;
	~TestDevice() { Close(); }
	TestDevice(const TestDevice &) = delete;
	TestDevice &operator=(const TestDevice &) = delete;

	// Opens a width x height X8R8G8B8 back buffer, with a D24S8 depth-stencil buffer when
	// `depth` is set. False (with a gtest failure) when SDL, the window or the device fail.
	bool Open(int width, int height, bool depth = true, const char *title = "test device");
	// Releases the device (expecting the last reference), the Direct3D object and the window.
	void Close();

	// The back buffer as 0x00RRGGBB words, row by row.
	std::vector<DWORD> Frame() const;
	// The back buffer's pixel (x, y) as 0xAARRGGBB.
	DWORD Pixel(int x, int y) const;

	IDirect3DDevice9 *dev = nullptr;
	IDirect3D9 *d3d = nullptr;
	D3DPRESENT_PARAMETERS pp = {};
	SDL_Window *win = nullptr;
	int width = 0, height = 0;
};

} // namespace fire_test
