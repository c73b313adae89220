// dxut_xvfb_test.cpp: a real X window under Xvfb: the framework's window appears with the
// requested title and client size and shows the cleared colour. The test starts `Xvfb :N` on a
// free display number and runs this test binary again as a child with DISPLAY set (the parent
// process is pinned to the headless driver); skipped with a reason when Xvfb is missing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/testcommon.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_sdl.h"

namespace {

bool IsChild()
{
	const char *c = getenv("FIRE_XVFB_CHILD");
	return c && *c == '1';
}

// The child must use the X display: undo the headless pin before SDL starts.
const int childDriver = IsChild() ? (setenv("SDL_VIDEODRIVER", "x11", 1), 0) : 0;

HRESULT Nop(IDirect3DDevice9 *, const D3DSURFACE_DESC *, void *)
{
	return S_OK;
}
void ClearRender(IDirect3DDevice9 *dev, double, float, void *)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0x20, 0xC0, 0x40), 1.0f, 0);
}

DWORD BackBufferPixel(IDirect3DDevice9 *dev)
{
	IDirect3DSurface9 *bb = nullptr, *copy = nullptr;
	DWORD px = 0xDEADBEEF;
	if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)))
		return px;
	D3DSURFACE_DESC d;
	bb->GetDesc(&d);
	if (SUCCEEDED(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy,
	                                               nullptr)) &&
	    SUCCEEDED(dev->GetRenderTargetData(bb, copy))) {
		D3DLOCKED_RECT lr;
		if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
			px = ((const DWORD *)lr.pBits)[(d.Height / 2) * (lr.Pitch / 4) + d.Width / 2];
			copy->UnlockRect();
		}
	}
	if (copy)
		copy->Release();
	bb->Release();
	return px;
}

// Runs inside the child only: a framework window on the X display.
TEST(DxutXvfbChild, WindowOnTheDisplay)
{
	if (!IsChild())
		GTEST_SKIP() << "runs as the child of DxutXvfb.RealWindowShowsTheClearedColour";
	DXUTSetCallbackD3D9DeviceCreated(Nop);
	DXUTSetCallbackD3D9FrameRender(ClearRender);
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	EXPECT_STREQ("x11", WIN_SdlVideoDriver());
	ASSERT_EQ(S_OK, DXUTCreateWindow(u"fire xvfb window"));
	ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 320, 240));
	for (int i = 0; i < 20; i++) {
		MSG m;
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageW(&m);
		DXUTRender3DEnvironment();
		if (i < 19)
			DXUTPresentFrame();
		SDL_Delay(10);
	}
	SDL_Window *w = WIN_SdlWindow(DXUTGetHWND());
	ASSERT_NE(nullptr, w);
	EXPECT_STREQ("fire xvfb window", SDL_GetWindowTitle(w));
	int cw = 0, ch = 0;
	SDL_GetWindowSize(w, &cw, &ch);
	EXPECT_EQ(320, cw);
	EXPECT_EQ(240, ch);
	EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
	EXPECT_EQ(0x0020C040u, BackBufferPixel(DXUTGetD3D9Device()) & 0x00FFFFFF);
	DXUTPresentFrame();
	// The X server's own view of the window, when x11-utils is installed.
	std::string xwininfo = fire_test::Which("xwininfo");
	if (!xwininfo.empty()) {
		fire_test::RunResult r = fire_test::Run({xwininfo, "-name", "fire xvfb window"}, "/tmp");
		EXPECT_EQ(0, r.exitCode) << r.output;
		EXPECT_NE(std::string::npos, r.output.find("Width: 320")) << r.output;
		EXPECT_NE(std::string::npos, r.output.find("Height: 240")) << r.output;
		EXPECT_NE(std::string::npos, r.output.find("IsViewable")) << r.output;
	} else {
		printf("xwininfo missing: checked through SDL's window queries only\n");
	}
	DXUTDestroyMainWindow();
	DXUTShutdown(0);
}

TEST(DxutXvfb, RealWindowShowsTheClearedColour)
{
	if (IsChild())
		GTEST_SKIP() << "parent test";
	if (fire_test::Which("Xvfb").empty())
		GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh installs it)";
	fire_test::XvfbServer x(91, 159);
	const std::string name = x.Display();
	const bool up = x.Up();
	fire_test::RunResult r;
	if (up) {
		char self[4096];
		ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
		ASSERT_GT(n, 0);
		self[n] = 0;
		r = fire_test::Run(
		    {self, "--gtest_filter=DxutXvfbChild.*"}, "/tmp",
		    {"DISPLAY=" + name, "FIRE_XVFB_CHILD=1", "FIRE_TEST_KEEP_DRIVERS=1", "SDL_VIDEODRIVER=x11"}, 120);
	}
	ASSERT_TRUE(up) << "Xvfb did not start on " << name;
	EXPECT_EQ(0, r.exitCode) << r.output;
	EXPECT_NE(std::string::npos, r.output.find("[  PASSED  ] 1 test")) << r.output;
}

} // namespace
