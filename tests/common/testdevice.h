// testdevice.h: a Direct3D 9 device on a hidden SDL window for tests that draw and read back
// pixels. Headless when there is no display (SDL's offscreen driver on llvmpipe).
#pragma once

#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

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

// A fixture with a 64 x 64 device (with a depth-stencil buffer) opened for each test.
class DeviceTest : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(td.Open(64, 64, true, "device test"));
		d3d = td.d3d;
		dev = td.dev;
	}
	void TearDown() override { td.Close(); }
	// The back buffer's pixel (x, y) as 0xAARRGGBB.
	DWORD Pixel(int x, int y) { return td.Pixel(x, y); }

	TestDevice td;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	D3DPRESENT_PARAMETERS &pp = td.pp;
};

} // namespace fire_test

// Expects the red, green and blue bytes of two 0x..RRGGBB colours to be within `tol`.
#define EXPECT_RGB(actual, expected, tol)                                                                    \
	do {                                                                                                     \
		DWORD a_ = (actual), e_ = (expected);                                                                \
		for (int s_ = 0; s_ < 24; s_ += 8)                                                                   \
			EXPECT_NEAR((int)((a_ >> s_) & 0xff), (int)((e_ >> s_) & 0xff), tol)                             \
			    << std::hex << "got 0x" << a_ << " want 0x" << e_;                                           \
	} while (0)
