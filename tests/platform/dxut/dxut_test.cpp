// dxut_test.cpp: the window framework on the headless driver: the device callbacks' order
// through creation, a forced lost device, a resize and shutdown; the close request; the main
// loop checks; the settings search; a cleared frame read back from the real device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/testclock.h"
#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"

namespace {

// No display on CI: every test here runs on SDL's offscreen driver (a real GL context), except
// in the helper processes that other tests start with drivers of their own choosing.
const int forceHeadless = getenv("FIRE_TEST_KEEP_DRIVERS") ? 0
                                                           : (setenv("SDL_VIDEODRIVER", "offscreen", 1),
                                                              setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

std::vector<std::string> calls;
int closeRequests = 0;
D3DCOLOR clearColour = 0;

HRESULT OnCreated(IDirect3DDevice9 *, const D3DSURFACE_DESC *d, void *)
{
	calls.push_back("created " + std::to_string(d->Width) + "x" + std::to_string(d->Height));
	return S_OK;
}
HRESULT OnReset(IDirect3DDevice9 *, const D3DSURFACE_DESC *d, void *)
{
	calls.push_back("reset " + std::to_string(d->Width) + "x" + std::to_string(d->Height));
	return S_OK;
}
void OnLost(void *)
{
	calls.push_back("lost");
}
void OnDestroyed(void *)
{
	calls.push_back("destroyed");
}
void OnFrameMove(double, float, void *)
{
	calls.push_back("move");
}
void OnFrameRender(IDirect3DDevice9 *dev, double, float, void *)
{
	calls.push_back("render");
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
}
void OnClose()
{
	closeRequests++;
}

class Dxut : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		calls.clear();
		closeRequests = 0;
		DXUTSetCallbackD3D9DeviceCreated(OnCreated);
		DXUTSetCallbackD3D9DeviceReset(OnReset);
		DXUTSetCallbackD3D9DeviceLost(OnLost);
		DXUTSetCallbackD3D9DeviceDestroyed(OnDestroyed);
		DXUTSetCallbackFrameMove(OnFrameMove);
		DXUTSetCallbackD3D9FrameRender(OnFrameRender);
		DXUTSetCloseRequestHandler(OnClose);
	}
	void TearDown() override
	{
		DXUTResetForTest();
		WIN_MsgResetForTest();
	}
	// Takes and dispatches every queued message, as the frame step does.
	static void Pump()
	{
		MSG m;
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
			TranslateMessage(&m);
			DispatchMessageW(&m);
		}
	}
	static void Create(int w = 320, int h = 200)
	{
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		ASSERT_EQ(S_OK, DXUTCreateWindow(u"fire test"));
		ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, w, h));
	}
};

// Reads the top-left back-buffer pixel of the real device (through a system-memory copy).
DWORD ReadPixel(IDirect3DDevice9 *dev, UINT x, UINT y)
{
	IDirect3DSurface9 *bb = nullptr, *copy = nullptr;
	if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)))
		return 0xDEADBEEF;
	D3DSURFACE_DESC d;
	bb->GetDesc(&d);
	DWORD px = 0xDEADBEEF;
	if (SUCCEEDED(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy,
	                                               nullptr)) &&
	    SUCCEEDED(dev->GetRenderTargetData(bb, copy))) {
		D3DLOCKED_RECT lr;
		if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
			px = ((const DWORD *)((const BYTE *)lr.pBits + y * lr.Pitch))[x];
			copy->UnlockRect();
		}
	}
	if (copy)
		copy->Release();
	bb->Release();
	return px;
}

TEST_F(Dxut, CallbackOrderThroughCreateLostResizeAndShutdown)
{
	Create(320, 200);
	EXPECT_EQ((std::vector<std::string>{"created 320x200", "reset 320x200"}), calls);
	RECT cr;
	ASSERT_TRUE(GetClientRect(DXUTGetHWND(), &cr));
	EXPECT_EQ(320, cr.right);
	EXPECT_EQ(200, cr.bottom);
	EXPECT_TRUE(IsWindowVisible(DXUTGetHWND()));

	// A lost device: Present reports it, the next frame step resets before moving and drawing.
	calls.clear();
	D3D9_ForceDeviceLost(DXUTGetD3D9Device());
	DXUTPresentFrame();
	DXUTRender3DEnvironment();
	EXPECT_EQ((std::vector<std::string>{"lost", "reset 320x200", "move", "render"}), calls);

	// The window's client area grows: the device is reset to the new size.
	calls.clear();
	SDL_SetWindowSize(WIN_SdlWindow(DXUTGetHWND()), 400, 300);
	Pump();
	EXPECT_EQ((std::vector<std::string>{"lost", "reset 400x300"}), calls);
	EXPECT_EQ(400u, DXUTGetD3D9BackBufferSurfaceDesc()->Width);

	// A windowed minimise only pauses; the restore brings no reset when the size is unchanged.
	calls.clear();
	ShowWindow(DXUTGetHWND(), SW_MINIMIZE);
	EXPECT_TRUE(DXUTIsRenderingPaused());
	ShowWindow(DXUTGetHWND(), SW_RESTORE);
	EXPECT_FALSE(DXUTIsRenderingPaused());
	EXPECT_TRUE(calls.empty());

	calls.clear();
	DXUTDestroyMainWindow();
	EXPECT_EQ(nullptr, DXUTGetHWND());
	DXUTShutdown(0);
	EXPECT_EQ((std::vector<std::string>{"lost", "destroyed"}), calls);
	EXPECT_EQ(nullptr, DXUTGetD3D9Device());
	EXPECT_EQ(0, DXUTGetExitCode());
}

TEST_F(Dxut, FullScreenMinimiseLosesAndRestoreResets)
{
	Create(320, 200);
	// Switch the device's windowed flag through the settings (the headless driver keeps the window).
	DXUTDeviceSettings s = DXUTGetDeviceSettings();
	calls.clear();
	s.d3d9.pp.Windowed = FALSE;
	ASSERT_EQ(S_OK, DXUTCreateDeviceFromSettings(&s, true));
	EXPECT_EQ((std::vector<std::string>{"lost", "reset 320x200"}), calls);
	calls.clear();
	ShowWindow(DXUTGetHWND(), SW_MINIMIZE);
	DXUTRender3DEnvironment(); // paused: frame move only, nothing drawn, no reset yet
	EXPECT_EQ((std::vector<std::string>{"move"}), calls);
	calls.clear();
	ShowWindow(DXUTGetHWND(), SW_RESTORE);
	DXUTRender3DEnvironment();
	EXPECT_EQ((std::vector<std::string>{"lost", "reset 320x200", "move", "render"}), calls);
}

TEST_F(Dxut, CloseOnlyRaisesTheExitRequestAndEscapeAltEnterDoNothing)
{
	Create();
	HWND h = DXUTGetHWND();
	SDL_Event e = {};
	e.type = SDL_WINDOWEVENT;
	e.window.event = SDL_WINDOWEVENT_CLOSE;
	e.window.windowID = SDL_GetWindowID(WIN_SdlWindow(h));
	SDL_PushEvent(&e);
	Pump();
	EXPECT_EQ(1, closeRequests);
	EXPECT_TRUE(IsWindow(h));
	EXPECT_NE(nullptr, DXUTGetD3D9Device());

	// Escape and Alt+Enter: no close, no full screen.
	SDL_Event k = {};
	k.type = SDL_KEYDOWN;
	k.key.state = SDL_PRESSED;
	k.key.windowID = e.window.windowID;
	k.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
	k.key.keysym.sym = SDLK_ESCAPE;
	SDL_PushEvent(&k);
	k.key.keysym.scancode = SDL_SCANCODE_LALT;
	k.key.keysym.sym = SDLK_LALT;
	SDL_PushEvent(&k);
	k.key.keysym.scancode = SDL_SCANCODE_RETURN;
	k.key.keysym.sym = SDLK_RETURN;
	k.key.keysym.mod = KMOD_LALT;
	SDL_PushEvent(&k);
	Pump();
	EXPECT_EQ(1, closeRequests);
	EXPECT_TRUE(DXUTIsWindowed());
	EXPECT_TRUE(IsWindow(h));
	EXPECT_TRUE(DXUTIsKeyDown(VK_ESCAPE));

	// Pause toggles the time pause while enabled, and not when disabled.
	k.type = SDL_KEYUP;
	k.key.state = SDL_RELEASED;
	k.key.keysym.scancode = SDL_SCANCODE_LALT;
	k.key.keysym.sym = SDLK_LALT;
	SDL_PushEvent(&k);
	k.type = SDL_KEYDOWN;
	k.key.state = SDL_PRESSED;
	k.key.keysym.scancode = SDL_SCANCODE_PAUSE;
	k.key.keysym.sym = SDLK_PAUSE;
	k.key.keysym.mod = 0;
	SDL_PushEvent(&k);
	Pump();
	EXPECT_TRUE(DXUTIsTimePaused());
	DXUTSetHotkeyHandling(true, true, false);
	k.type = SDL_KEYUP;
	k.key.state = SDL_RELEASED;
	SDL_PushEvent(&k);
	k.type = SDL_KEYDOWN;
	k.key.state = SDL_PRESSED;
	SDL_PushEvent(&k);
	Pump();
	EXPECT_TRUE(DXUTIsTimePaused());
}

void OnKey(UINT vk, bool down, bool alt, void *)
{
	calls.push_back(std::string("key ") + std::to_string(vk) + (down ? " down" : " up") +
	                (alt ? " alt" : ""));
}
void OnMouse(bool l, bool r, bool m, bool x1, bool x2, int wheel, int x, int y, void *)
{
	calls.push_back(std::string("mouse ") + (l ? "L" : "") + (r ? "R" : "") + (m ? "M" : "") +
	                (x1 ? "1" : "") + (x2 ? "2" : "") + " " + std::to_string(wheel) + " " +
	                std::to_string(x) + "," + std::to_string(y));
}
bool swallowClose = false;
LRESULT OnMsg(HWND, UINT msg, WPARAM, LPARAM, bool *noFurther, void *)
{
	if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_LBUTTONDOWN || msg == WM_CLOSE)
		calls.push_back("msg " + std::to_string(msg));
	if (msg == WM_CLOSE && swallowClose)
		*noFurther = true;
	return 0;
}

// Keys and mouse events reach their callbacks (mouse moves only when asked for), each before
// the message callback, which can stop the framework's own handling.
TEST_F(Dxut, KeyboardMouseAndMessageCallbacks)
{
	Create();
	HWND h = DXUTGetHWND();
	Uint32 id = SDL_GetWindowID(WIN_SdlWindow(h));
	DXUTSetCallbackKeyboard(OnKey);
	DXUTSetCallbackMouse(OnMouse, false);
	DXUTSetCallbackMsgProc(OnMsg);
	auto key = [&](SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod) {
		SDL_Event k = {};
		k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		k.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		k.key.windowID = id;
		k.key.keysym.scancode = sc;
		k.key.keysym.sym = sym;
		k.key.keysym.mod = mod;
		SDL_PushEvent(&k);
	};
	auto mouse = [&](Uint32 type, Uint8 button, int x, int y, int wheel) {
		SDL_Event e = {};
		e.type = type;
		if (type == SDL_MOUSEWHEEL) {
			e.wheel.windowID = id;
			e.wheel.y = wheel;
		} else if (type == SDL_MOUSEMOTION) {
			e.motion.windowID = id;
			e.motion.x = x;
			e.motion.y = y;
		} else {
			e.button.windowID = id;
			e.button.button = button;
			e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
			e.button.x = x;
			e.button.y = y;
		}
		SDL_PushEvent(&e);
	};
	calls.clear();
	key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, 0);
	key(SDL_SCANCODE_A, SDLK_a, true, KMOD_LSHIFT);
	key(SDL_SCANCODE_A, SDLK_a, false, KMOD_LSHIFT);
	Pump();
	// The framework's key table answers for the side keys too, as GetAsyncKeyState does.
	EXPECT_TRUE(DXUTIsKeyDown(VK_SHIFT));
	EXPECT_TRUE(DXUTIsKeyDown(VK_LSHIFT));
	EXPECT_FALSE(DXUTIsKeyDown(VK_RSHIFT));
	EXPECT_FALSE(DXUTIsKeyDown('A'));
	key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, 0);
	key(SDL_SCANCODE_LALT, SDLK_LALT, true, 0);
	key(SDL_SCANCODE_F, SDLK_f, true, KMOD_LALT);
	key(SDL_SCANCODE_LALT, SDLK_LALT, false, 0);
	mouse(SDL_MOUSEMOTION, 0, 11, 12, 0); // not reported: moves were not asked for
	mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 11, 12, 0);
	mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 13, 14, 0);
	mouse(SDL_MOUSEWHEEL, 0, 0, 0, -1);
	mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 13, 14, 0);
	mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 13, 14, 0);
	Pump();
	EXPECT_FALSE(DXUTIsKeyDown(VK_LSHIFT));
	const std::string kd = std::to_string(WM_KEYDOWN), skd = std::to_string(WM_SYSKEYDOWN),
	                  lbd = std::to_string(WM_LBUTTONDOWN);
	EXPECT_EQ((std::vector<std::string>{"key 16 down", "msg " + kd, "key 65 down", "msg " + kd, "key 65 up",
	                                    "key 16 up", "key 18 down alt", "msg " + skd, "key 70 down alt",
	                                    "msg " + skd, "key 18 up", "mouse L 0 11,12", "msg " + lbd,
	                                    "mouse L2 0 13,14", "mouse L2 -120 13,14", "mouse 2 0 13,14",
	                                    "mouse  0 13,14"}),
	          calls);

	// With moves asked for, a move reaches the mouse callback in client coordinates.
	DXUTSetCallbackMouse(OnMouse, true);
	calls.clear();
	mouse(SDL_MOUSEMOTION, 0, 20, 21, 0);
	Pump();
	EXPECT_EQ((std::vector<std::string>{"mouse  0 20,21"}), calls);

	// The message callback's no-further-processing flag keeps the close from the framework.
	swallowClose = true;
	calls.clear();
	PostMessageW(h, WM_CLOSE, 0, 0);
	Pump();
	swallowClose = false;
	EXPECT_EQ((std::vector<std::string>{"msg " + std::to_string(WM_CLOSE)}), calls);
	EXPECT_EQ(0, closeRequests);
	PostMessageW(h, WM_CLOSE, 0, 0);
	Pump();
	EXPECT_EQ(1, closeRequests);

	// Waking from suspension restarts the timer, so the frame after it sees no long step.
	{
		fire_test::TestClock clock;
		clock.Advance(0.03);
		EXPECT_GE(DXUTGetGlobalTimer()->GetTime(), 0.03);
		EXPECT_EQ(TRUE, SendMessageW(h, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0));
		EXPECT_EQ(0.0, DXUTGetGlobalTimer()->GetTime());
	}
	EXPECT_EQ(TRUE, SendMessageW(h, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0));
	// Alt+F4 asks to close, as the window's close button does; the window stays.
	SDL_Event alt = {};
	alt.type = SDL_KEYDOWN;
	alt.key.state = SDL_PRESSED;
	alt.key.windowID = id;
	alt.key.keysym.scancode = SDL_SCANCODE_LALT;
	alt.key.keysym.sym = SDLK_LALT;
	SDL_PushEvent(&alt);
	alt.key.keysym.scancode = SDL_SCANCODE_F4;
	alt.key.keysym.sym = SDLK_F4;
	alt.key.keysym.mod = KMOD_LALT;
	SDL_PushEvent(&alt);
	Pump();
	EXPECT_EQ(2, closeRequests);
	EXPECT_TRUE(IsWindow(h));
	DXUTSetCallbackKeyboard(nullptr);
	DXUTSetCallbackMouse(nullptr);
	DXUTSetCallbackMsgProc(nullptr);
}

// The cursor settings take effect whenever the device enters a mode: set before full screen,
// the clip comes with it; back in a window, the cursor is free again.
TEST_F(Dxut, CursorClipFollowsTheDeviceMode)
{
	Create(320, 200);
	auto clipped = [] {
		RECT c, full = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
		GetClipCursor(&c);
		return !(c.left == full.left && c.top == full.top && c.right == full.right &&
		         c.bottom == full.bottom);
	};
	DXUTSetCursorSettings(true, true);
	EXPECT_FALSE(clipped()); // windowed: never held
	DXUTDeviceSettings s = DXUTGetDeviceSettings();
	s.d3d9.pp.Windowed = FALSE;
	ASSERT_EQ(S_OK, DXUTCreateDeviceFromSettings(&s, true));
	EXPECT_TRUE(clipped());
	RECT c, w;
	GetClipCursor(&c);
	GetWindowRect(DXUTGetHWND(), &w);
	EXPECT_EQ(w.left, c.left);
	EXPECT_EQ(w.top, c.top);
	EXPECT_EQ(w.right, c.right);
	EXPECT_EQ(w.bottom, c.bottom);
	// Switching away frees the cursor and pauses; coming back holds it again.
	SendMessageW(DXUTGetHWND(), WM_ACTIVATEAPP, FALSE, 0);
	EXPECT_FALSE(clipped());
	EXPECT_TRUE(DXUTIsRenderingPaused());
	SendMessageW(DXUTGetHWND(), WM_ACTIVATEAPP, TRUE, 0);
	EXPECT_TRUE(clipped());
	EXPECT_FALSE(DXUTIsRenderingPaused());
	DXUTSetCursorSettings(true, false);
	EXPECT_FALSE(clipped());
	DXUTSetCursorSettings(true, true);
	s.d3d9.pp.Windowed = TRUE;
	ASSERT_EQ(S_OK, DXUTCreateDeviceFromSettings(&s, true));
	EXPECT_FALSE(clipped());
	ClipCursor(nullptr);
}

TEST_F(Dxut, MainLoopStartChecks)
{
	// Without a device: a windowed 640 x 480 device on adapter 0.
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	ASSERT_EQ(S_OK, DXUTCreateWindow(u"loop"));
	EXPECT_EQ(S_OK, DXUTMainLoopStart());
	EXPECT_EQ((std::vector<std::string>{"created 640x480", "reset 640x480"}), calls);
	EXPECT_TRUE(DXUTIsWindowed());
	EXPECT_EQ(0, DXUTGetExitCode());
	// A second start inside the loop fails and sets the exit code.
	EXPECT_EQ(E_FAIL, DXUTMainLoopStart());
	EXPECT_EQ(1, DXUTGetExitCode());
	EXPECT_EQ(S_OK, DXUTMainLoopEnd());
	DXUTShutdown(0);
	EXPECT_EQ(1, DXUTGetExitCode()); // a failure's exit code is not overwritten by 0
}

TEST_F(Dxut, WindowClassStyleAndDefaultClientSize)
{
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	EXPECT_EQ(0x00CA0000u, DXUTGetWindowStyle());
	DXUTSetWindowStyle(WS_CAPTION | WS_SYSMENU); // as a script sets it before the window
	ASSERT_EQ(S_OK, DXUTCreateWindow(u"styled", nullptr, nullptr, nullptr, 30, 40));
	HWND h = DXUTGetHWND();
	ASSERT_NE(nullptr, h);
	WNDCLASSEXW wc = {};
	EXPECT_TRUE(GetClassInfoExW(nullptr, u"Direct3DWindowClass", &wc));
	EXPECT_EQ((UINT)CS_DBLCLKS, wc.style & CS_DBLCLKS);
	EXPECT_EQ((LONG)(WS_CAPTION | WS_SYSMENU),
	          GetWindowLongW(h, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
	RECT cr, wr, adj = {0, 0, 640, 480};
	ASSERT_TRUE(GetClientRect(h, &cr));
	EXPECT_EQ(640, cr.right);
	EXPECT_EQ(480, cr.bottom);
	AdjustWindowRect(&adj, WS_CAPTION | WS_SYSMENU, FALSE);
	ASSERT_TRUE(GetWindowRect(h, &wr));
	EXPECT_EQ(adj.right - adj.left, wr.right - wr.left); // sized from the client with that style
	EXPECT_EQ(adj.bottom - adj.top, wr.bottom - wr.top);
	EXPECT_FALSE(IsWindowVisible(h)); // shown once a device exists
	// A second call keeps the window.
	EXPECT_EQ(S_OK, DXUTCreateWindow(u"other"));
	EXPECT_EQ(h, DXUTGetHWND());
	EXPECT_EQ(std::u16string(u"styled"), DXUTGetWindowTitle());
	DXUTDestroyMainWindow();
	EXPECT_FALSE(IsWindow(h));
	EXPECT_FALSE(GetClassInfoExW(nullptr, u"Direct3DWindowClass", &wc));
}

TEST_F(Dxut, PausedRenderingPaintsWithoutPresentingOrMoving)
{
	Create(32, 32);
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	clearColour = D3DCOLOR_XRGB(1, 2, 3);
	DXUTRender3DEnvironment();
	DXUTPresentFrame();
	calls.clear();
	DXUTPause(true, true);
	clearColour = D3DCOLOR_XRGB(200, 100, 50);
	SendMessageW(DXUTGetHWND(), WM_PAINT, 0, 0);
	EXPECT_EQ((std::vector<std::string>{"render"}), calls);
	EXPECT_EQ(0x00C86432u, ReadPixel(dev, 5, 5) & 0x00FFFFFF);
	// Presenting is skipped while paused: the front buffer still holds the last presented frame.
	DXUTPresentFrame();
	IDirect3DSurface9 *front = nullptr;
	ASSERT_EQ(D3D_OK,
	          dev->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr));
	ASSERT_EQ(D3D_OK, dev->GetFrontBufferData(0, front));
	D3DLOCKED_RECT lr;
	ASSERT_EQ(D3D_OK, front->LockRect(&lr, nullptr, D3DLOCK_READONLY));
	EXPECT_EQ(0x00010203u, ((const DWORD *)lr.pBits)[0] & 0x00FFFFFF);
	front->UnlockRect();
	front->Release();
	// A paused frame step moves time but draws nothing.
	calls.clear();
	DXUTRender3DEnvironment();
	EXPECT_EQ((std::vector<std::string>{"move"}), calls);
	DXUTPause(false, false);
	EXPECT_FALSE(DXUTIsRenderingPaused());
}

// The adapter and device answers the framework builds on, from the real Direct3D object.
TEST_F(Dxut, AdapterAndDeviceAnswersAreCoherent)
{
	Create(64, 32);
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	EXPECT_EQ(1u, d3d->GetAdapterCount());
	D3DADAPTER_IDENTIFIER9 id;
	ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(0, 0, &id));
	EXPECT_NE(0u, strlen(id.Description));
	EXPECT_EQ(D3DERR_INVALIDCALL, d3d->GetAdapterIdentifier(1, 0, &id));
	// The desktop mode is among the adapter's modes.
	D3DDISPLAYMODE desk, m;
	ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(0, &desk));
	bool found = false;
	for (UINT i = 0; i < d3d->GetAdapterModeCount(0, desk.Format); i++) {
		ASSERT_EQ(D3D_OK, d3d->EnumAdapterModes(0, desk.Format, i, &m));
		found = found || (m.Width == desk.Width && m.Height == desk.Height);
	}
	EXPECT_TRUE(found);
	EXPECT_EQ(D3DERR_INVALIDCALL, d3d->EnumAdapterModes(0, desk.Format, 100000, &m));
	// One capability profile: the adapter's caps are the device's, and the texture limit is GL's.
	D3DCAPS9 a, d;
	ASSERT_EQ(D3D_OK, d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &a));
	ASSERT_EQ(D3D_OK, dev->GetDeviceCaps(&d));
	EXPECT_EQ(0, memcmp(&a, &d, sizeof a));
	EXPECT_EQ(0, memcmp(&a, DXUTGetD3D9DeviceCaps(), sizeof a));
	GLint maxTex = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
	EXPECT_EQ((DWORD)maxTex, a.MaxTextureWidth);
	EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &a));
	EXPECT_EQ(D3DERR_NOTAVAILABLE,
	          d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE));
	EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
	                                                           D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
	EXPECT_EQ(D3DERR_NOTAVAILABLE,
	          d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
	                                 D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8));
	// Every depth format the enumeration offers passes both checks it was built from.
	CD3D9EnumDeviceSettingsCombo *c = DXUTGetD3D9Enumeration()->GetDeviceSettingsCombo(
	    0, D3DDEVTYPE_HAL, desk.Format, D3DFMT_X8R8G8B8, TRUE);
	ASSERT_NE(nullptr, c);
	for (int i = 0; i < c->depthStencilFormatList.GetSize(); i++) {
		D3DFORMAT f = c->depthStencilFormatList[i];
		EXPECT_EQ(D3D_OK, d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, desk.Format, D3DUSAGE_DEPTHSTENCIL,
		                                         D3DRTYPE_SURFACE, f));
		EXPECT_EQ(D3D_OK, d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, desk.Format, D3DFMT_X8R8G8B8, f));
	}

	// Reference counts: every getter adds one; the device's own surfaces count only the callers'.
	IDirect3DSurface9 *bb = nullptr;
	ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb));
	EXPECT_EQ(0u, bb->Release());
	EXPECT_EQ(D3DERR_INVALIDCALL, dev->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &bb));
	IDirect3D9 *owner = nullptr;
	ASSERT_EQ(D3D_OK, dev->GetDirect3D(&owner));
	EXPECT_EQ(d3d, owner);
	owner->Release();
	EXPECT_EQ(2u, dev->AddRef());
	EXPECT_EQ(1u, dev->Release());

	// Scenes do not nest; the viewport must lie inside the target.
	EXPECT_EQ(D3DERR_INVALIDCALL, dev->EndScene());
	EXPECT_EQ(D3D_OK, dev->BeginScene());
	EXPECT_EQ(D3DERR_INVALIDCALL, dev->BeginScene());
	EXPECT_EQ(D3D_OK, dev->EndScene());
	D3DVIEWPORT9 vp = {8, 4, 16, 8, 0.0f, 1.0f}, got;
	ASSERT_EQ(D3D_OK, dev->SetViewport(&vp));
	ASSERT_EQ(D3D_OK, dev->GetViewport(&got));
	EXPECT_EQ(0, memcmp(&vp, &got, sizeof vp));
	D3DVIEWPORT9 outside = {60, 0, 16, 8, 0.0f, 1.0f};
	EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetViewport(&outside));
	// Clear without rectangles covers the viewport only.
	ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 9, 9), 1.0f, 0));
	vp = {0, 0, 64, 32, 0.0f, 1.0f};
	ASSERT_EQ(D3D_OK, dev->SetViewport(&vp));
	ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(7, 7, 7), 1.0f, 0));
	vp = {8, 4, 16, 8, 0.0f, 1.0f};
	ASSERT_EQ(D3D_OK, dev->SetViewport(&vp));
	ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 9, 9), 1.0f, 0));
	EXPECT_EQ(0x00090909u, ReadPixel(dev, 8, 4) & 0x00FFFFFF);
	EXPECT_EQ(0x00090909u, ReadPixel(dev, 23, 11) & 0x00FFFFFF);
	EXPECT_EQ(0x00070707u, ReadPixel(dev, 24, 11) & 0x00FFFFFF);
	EXPECT_EQ(0x00070707u, ReadPixel(dev, 7, 4) & 0x00FFFFFF);
}

HRESULT CreateFromCallback(IDirect3DDevice9 *, const D3DSURFACE_DESC *, void *)
{
	// Inside a device callback the framework refuses nested creation and the main loop.
	calls.push_back(DXUTCreateWindow() == E_FAIL ? "window refused" : "window allowed");
	calls.push_back(DXUTCreateDevice() == E_FAIL ? "device refused" : "device allowed");
	calls.push_back(DXUTMainLoopStart() == E_FAIL ? "loop refused" : "loop allowed");
	return S_OK;
}

TEST_F(Dxut, MisuseInsideCallbacksAndAfterAFailedCreation)
{
	DXUTSetCallbackD3D9DeviceCreated(CreateFromCallback);
	Create();
	EXPECT_EQ((std::vector<std::string>{"window refused", "device refused", "loop refused", "reset 320x200"}),
	          calls);
	EXPECT_EQ(1, DXUTGetExitCode());
	DXUTResetForTest();

	// A creation that failed is not retried by the main loop.
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	EXPECT_EQ(DXUTERR_NOCOMPATIBLEDEVICES, DXUTCreateDevice(7, true, 320, 200));
	EXPECT_EQ(E_FAIL, DXUTMainLoopStart());
	EXPECT_EQ(1, DXUTGetExitCode());
}

// A reset callback that steps a whole frame (as a script's reset handler may) and then asks for
// another size: the frame step's own callbacks end inside the reset, which still counts as a
// device callback, so the change is refused; the nested step leaves the lost device alone.
bool nestedOnce = false;
HRESULT ResetThenStepAndChange(IDirect3DDevice9 *dev, const D3DSURFACE_DESC *d, void *)
{
	calls.push_back("reset " + std::to_string(d->Width) + "x" + std::to_string(d->Height));
	if (!nestedOnce)
		return S_OK;
	nestedOnce = false;
	DXUTRender3DEnvironment();
	calls.push_back(DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 300, 200) == E_FAIL ? "change refused"
	                                                                              : "change allowed");
	calls.push_back(DXUTGetD3D9Device() == dev ? "same device" : "other device");
	return S_OK;
}

TEST_F(Dxut, DeviceChangeFromAFrameStepInsideAResetIsRefused)
{
	DXUTSetCallbackD3D9DeviceReset(ResetThenStepAndChange);
	Create(320, 200);
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	for (bool lossFirst : {false, true}) {
		SCOPED_TRACE(lossFirst ? "after a loss" : "inside a size change");
		calls.clear();
		nestedOnce = true;
		if (lossFirst) {
			D3D9_ForceDeviceLost(dev);
			DXUTPresentFrame();
			DXUTRender3DEnvironment();
			EXPECT_EQ((std::vector<std::string>{"lost", "reset 400x300", "move", "change refused", "same device",
			                                    "move", "render"}),
			          calls);
		} else {
			ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 400, 300));
			EXPECT_EQ((std::vector<std::string>{"lost", "reset 400x300", "move", "change refused", "same device"}),
			          calls);
		}
		EXPECT_EQ(dev, DXUTGetD3D9Device());
		EXPECT_EQ(400u, DXUTGetD3D9BackBufferSurfaceDesc()->Width);
		// Outside the callbacks changes are taken again.
		calls.clear();
		DXUTRender3DEnvironment();
		EXPECT_EQ((std::vector<std::string>{"move", "render"}), calls);
	}
	EXPECT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 200, 100));
	EXPECT_EQ(200u, DXUTGetD3D9BackBufferSurfaceDesc()->Width);
}

// The window grows while a frame callback runs (its message pump sees the size change): the
// reset waits for the end of the frame step instead of freeing the device under the callback.
bool growInMove = false;
void GrowInMove(double, float, void *)
{
	calls.push_back("move");
	if (!growInMove)
		return;
	growInMove = false;
	SDL_SetWindowSize(WIN_SdlWindow(DXUTGetHWND()), 400, 300);
	MSG m;
	while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
		TranslateMessage(&m);
		DispatchMessageW(&m);
	}
	calls.push_back("pumped " + std::to_string(DXUTGetD3D9BackBufferSurfaceDesc()->Width));
}

TEST_F(Dxut, AWindowSizeChangeInsideAFrameCallbackWaitsForTheStepsEnd)
{
	DXUTSetCallbackFrameMove(GrowInMove);
	Create(320, 200);
	calls.clear();
	growInMove = true;
	DXUTRender3DEnvironment();
	EXPECT_EQ((std::vector<std::string>{"move", "pumped 320", "render", "lost", "reset 400x300"}), calls);
	EXPECT_EQ(400u, DXUTGetD3D9BackBufferSurfaceDesc()->Width);
	calls.clear();
	DXUTRender3DEnvironment();
	EXPECT_EQ((std::vector<std::string>{"move", "render"}), calls);
}

// A resource the application still holds at shutdown keeps the device (logged), which can still
// serve it; its release ends the device, in its own context, with its window kept for it.
TEST_F(Dxut, AResourceHeldPastShutdownKeepsItsDevice)
{
	Create(64, 48);
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	IDirect3DVertexBuffer9 *vb = nullptr;
	ASSERT_EQ(D3D_OK, dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr));
	DXUTDestroyMainWindow();
	DXUTShutdown(0);
	EXPECT_EQ(nullptr, DXUTGetD3D9Device());
	IDirect3DDevice9 *held = nullptr;
	ASSERT_EQ(D3D_OK, vb->GetDevice(&held));
	EXPECT_EQ(dev, held);
	EXPECT_EQ(1u, held->Release()); // the buffer's own hold is left
	void *p = nullptr;
	ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &p, 0));
	memset(p, 7, 64);
	EXPECT_EQ(D3D_OK, vb->Unlock());
	EXPECT_EQ(0u, vb->Release());
}

TEST_F(Dxut, ClearedFrameReadsBackExactly)
{
	Create(64, 48);
	clearColour = D3DCOLOR_XRGB(0x12, 0x9A, 0xC7);
	DXUTRender3DEnvironment();
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	EXPECT_EQ(0x00129AC7u, ReadPixel(dev, 0, 0) & 0x00FFFFFF);
	EXPECT_EQ(0x00129AC7u, ReadPixel(dev, 63, 47) & 0x00FFFFFF);
	DXUTPresentFrame();
	EXPECT_NE(0, DXUTGetFrameNumber());
	EXPECT_NE(std::u16string::npos, std::u16string(DXUTGetFrameStats(true)).find(u"fps"));
}

struct FindCase
{
	const char *name;
	BOOL windowed;
	UINT width, height;
	D3DFORMAT backBuffer, depth;
	DXUT_MATCH_TYPE resolution, backBufferMatch, depthMatch, stencilMatch;
	HRESULT hr;
	D3DFORMAT wantBackBuffer, wantDepth;
	UINT wantWidth, wantHeight;
};

TEST_F(Dxut, FindValidDeviceSettingsCases)
{
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	D3DDISPLAYMODE desk = {};
	CD3D9Enumeration *e = DXUTGetD3D9Enumeration();
	ASSERT_NE(nullptr, e);
	ASSERT_GT(e->GetAdapterInfoList()->GetSize(), 0);
	DXUTGetD3D9Object()->GetAdapterDisplayMode(0, &desk);
	// The cases below expect the GL device's depth formats: D16, D24X8, D24S8 and D32, no D15S1.
	CD3D9EnumDeviceSettingsCombo *combo =
	    e->GetDeviceSettingsCombo(0, D3DDEVTYPE_HAL, desk.Format, D3DFMT_X8R8G8B8, TRUE);
	ASSERT_NE(nullptr, combo);
	ASSERT_TRUE(combo->depthStencilFormatList.Contains(D3DFMT_D32));
	ASSERT_FALSE(combo->depthStencilFormatList.Contains(D3DFMT_D15S1));

	const FindCase cases[] = {
	    {"window keeps any size", TRUE, 333, 222, D3DFMT_X8R8G8B8, D3DFMT_D16, DXUTMT_PRESERVE_INPUT,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_PRESERVE_INPUT, DXUTMT_IGNORE_INPUT, S_OK, D3DFMT_X8R8G8B8, D3DFMT_D16,
	     333, 222},
	    {"ignored depth picks the deepest, no stencil", TRUE, 640, 480, D3DFMT_X8R8G8B8, D3DFMT_D16,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_CLOSEST_TO_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_IGNORE_INPUT, S_OK,
	     D3DFMT_X8R8G8B8, D3DFMT_D32, 640, 480},
	    {"stencil kept, depth free: D24S8", TRUE, 640, 480, D3DFMT_X8R8G8B8, D3DFMT_D24S8,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_CLOSEST_TO_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_PRESERVE_INPUT, S_OK,
	     D3DFMT_X8R8G8B8, D3DFMT_D24S8, 640, 480},
	    {"16-bit back buffer in a 32-bit window: closest is 32-bit", TRUE, 640, 480, D3DFMT_R5G6B5,
	     D3DFMT_D16, DXUTMT_PRESERVE_INPUT, DXUTMT_CLOSEST_TO_INPUT, DXUTMT_CLOSEST_TO_INPUT,
	     DXUTMT_CLOSEST_TO_INPUT, S_OK, D3DFMT_X8R8G8B8, D3DFMT_D16, 640, 480},
	    {"16-bit back buffer preserved in a 32-bit window fails", TRUE, 640, 480, D3DFMT_R5G6B5, D3DFMT_D16,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_PRESERVE_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_IGNORE_INPUT,
	     DXUTERR_NOCOMPATIBLEDEVICES},
	    {"full screen: closest display mode", FALSE, 1, 1, D3DFMT_X8R8G8B8, D3DFMT_D16,
	     DXUTMT_CLOSEST_TO_INPUT, DXUTMT_PRESERVE_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_IGNORE_INPUT, S_OK,
	     D3DFMT_X8R8G8B8, D3DFMT_D32, 0, 0},
	    {"full screen: a preserved size no mode has fails", FALSE, 123, 45, D3DFMT_X8R8G8B8, D3DFMT_D16,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_IGNORE_INPUT,
	     DXUTERR_NOCOMPATIBLEDEVICES},
	    {"a depth format the device lacks, preserved, fails", TRUE, 640, 480, D3DFMT_X8R8G8B8, D3DFMT_D15S1,
	     DXUTMT_PRESERVE_INPUT, DXUTMT_IGNORE_INPUT, DXUTMT_PRESERVE_INPUT, DXUTMT_PRESERVE_INPUT,
	     DXUTERR_NOCOMPATIBLEDEVICES},
	};
	for (const FindCase &c : cases) {
		SCOPED_TRACE(c.name);
		DXUTDeviceSettings in = {};
		in.d3d9.pp.Windowed = c.windowed;
		in.d3d9.pp.BackBufferWidth = c.width;
		in.d3d9.pp.BackBufferHeight = c.height;
		in.d3d9.pp.BackBufferFormat = c.backBuffer;
		in.d3d9.pp.EnableAutoDepthStencil = TRUE;
		in.d3d9.pp.AutoDepthStencilFormat = c.depth;
		DXUTMatchOptions o = {};
		o.eWindowed = DXUTMT_PRESERVE_INPUT;
		o.eResolution = c.resolution;
		o.eBackBufferFormat = c.backBufferMatch;
		o.eDepthFormat = c.depthMatch;
		o.eStencilFormat = c.stencilMatch;
		DXUTDeviceSettings out;
		out.d3d9.pp.BackBufferWidth = 0xABCD;
		HRESULT hr = DXUTFindValidDeviceSettings(&out, &in, &o);
		EXPECT_EQ(c.hr, hr);
		if (FAILED(c.hr)) {
			EXPECT_EQ(0xABCDu, out.d3d9.pp.BackBufferWidth); // untouched on failure
			continue;
		}
		EXPECT_EQ(c.windowed, out.d3d9.pp.Windowed);
		EXPECT_EQ(c.wantBackBuffer, out.d3d9.pp.BackBufferFormat);
		EXPECT_EQ(c.wantDepth, out.d3d9.pp.AutoDepthStencilFormat);
		EXPECT_EQ(c.wantWidth ? c.wantWidth : desk.Width, out.d3d9.pp.BackBufferWidth);
		EXPECT_EQ(c.wantHeight ? c.wantHeight : desk.Height, out.d3d9.pp.BackBufferHeight);
		// The answer validates unchanged when everything is preserved (deterministic and stable).
		DXUTMatchOptions all;
		DXUT_MATCH_TYPE *f = &all.eAPIVersion;
		for (size_t i = 0; i < sizeof all / sizeof *f; i++)
			f[i] = DXUTMT_PRESERVE_INPUT;
		DXUTDeviceSettings again;
		ASSERT_EQ(S_OK, DXUTFindValidDeviceSettings(&again, &out, &all));
		EXPECT_EQ(0, memcmp(&again.d3d9, &out.d3d9, sizeof out.d3d9));
	}
	EXPECT_EQ(E_INVALIDARG, DXUTFindValidDeviceSettings(nullptr));

	// The mode list is editable: removing every mode leaves full screen nothing to offer.
	CD3D9EnumAdapterInfo *ai = e->GetAdapterInfo(0);
	ASSERT_NE(nullptr, ai);
	ai->displayModeList.RemoveAll();
	DXUTDeviceSettings in = {}, out;
	DXUTMatchOptions o = {};
	o.eWindowed = DXUTMT_PRESERVE_INPUT;
	o.eResolution = DXUTMT_PRESERVE_INPUT;
	in.d3d9.pp.BackBufferWidth = desk.Width;
	in.d3d9.pp.BackBufferHeight = desk.Height;
	EXPECT_EQ(DXUTERR_NOCOMPATIBLEDEVICES, DXUTFindValidDeviceSettings(&out, &in, &o));
}

TEST(DxutMisc, NamesOfFormatsAndResults)
{
	EXPECT_EQ(std::u16string(u"D3DFMT_X8R8G8B8"), DXUTD3DFormatToString(D3DFMT_X8R8G8B8, true));
	EXPECT_EQ(std::u16string(u"D24S8"), DXUTD3DFormatToString(D3DFMT_D24S8, false));
	EXPECT_STREQ("D3DERR_DEVICELOST", DXUTGetErrorString(D3DERR_DEVICELOST));
	EXPECT_STREQ("DXUTERR_NOCOMPATIBLEDEVICES", DXUTGetErrorString(DXUTERR_NOCOMPATIBLEDEVICES));
	EXPECT_STREQ("Unknown", DXUTGetErrorString((HRESULT)0x8BADF00D));
}

long long fakeTicks = 0;
long long FakeClock()
{
	return fakeTicks;
}

TEST(DxutMisc, TimerStopsAndStarts)
{
	DXUTSetClockForTest(FakeClock, 1000);
	CDXUTTimer t;
	fakeTicks = 5000;
	t.Reset();
	fakeTicks = 5250;
	EXPECT_DOUBLE_EQ(0.25, t.GetTime());
	t.Stop();
	fakeTicks = 9000; // stopped time is not counted
	EXPECT_DOUBLE_EQ(0.25, t.GetTime());
	t.Start();
	fakeTicks = 9100;
	EXPECT_DOUBLE_EQ(0.35, t.GetTime());
	EXPECT_FLOAT_EQ(0.1f, t.GetElapsedTime());
	DXUTSetClockForTest(nullptr, 0);
}

TEST(DxutMisc, GrowableArrayEditing)
{
	CGrowableArray<int> a;
	for (int i = 0; i < 40; i++)
		ASSERT_EQ(S_OK, a.Add(i));
	EXPECT_EQ(S_OK, a.Remove(0));
	EXPECT_EQ(E_INVALIDARG, a.Remove(39));
	EXPECT_EQ(S_OK, a.Insert(0, 99));
	EXPECT_EQ(99, a[0]);
	EXPECT_EQ(1, a[1]);
	EXPECT_EQ(38, a.IndexOf(38));
	EXPECT_EQ(-1, a.IndexOf(1000));
	EXPECT_EQ(E_INVALIDARG, a.SetSize(-1));
}

} // namespace
