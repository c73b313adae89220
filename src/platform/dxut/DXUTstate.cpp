// DXUTstate.cpp: the framework's callback setters, getters, pauses and frame statistics
// (see DXUT.h).

#include <cstdio>

#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUT_local.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_text.h"

// Keeps the framework's shared DXUTState reachable: nearly every function here stores into or
// reads from the object that DXUT_State() returns. A callback setter keeps a function with its
// context pointer, and the window procedure later passes that context back unchanged with each
// keyboard, mouse or message call. The pause, cursor and statistics functions do more than store:
// they drive the global timer, the cursor clip and the text lines. DXUT_UpdateStaticFrameStats
// builds the settings text that DXUT_UpdateFrameStats then puts behind the measured rate.
void DXUTSetCallbackD3D9DeviceCreated(LPDXUTCALLBACKD3D9DEVICECREATED cb, void *ctx)
{
	DXUT_State().created = cb;
	DXUT_State().createdCtx = ctx;
}

void DXUTSetCallbackD3D9DeviceReset(LPDXUTCALLBACKD3D9DEVICERESET cb, void *ctx)
{
	DXUT_State().reset = cb;
	DXUT_State().resetCtx = ctx;
}

void DXUTSetCallbackD3D9DeviceLost(LPDXUTCALLBACKD3D9DEVICELOST cb, void *ctx)
{
	DXUT_State().lost = cb;
	DXUT_State().lostCtx = ctx;
}

void DXUTSetCallbackD3D9DeviceDestroyed(LPDXUTCALLBACKD3D9DEVICEDESTROYED cb, void *ctx)
{
	DXUT_State().destroyed = cb;
	DXUT_State().destroyedCtx = ctx;
}

void DXUTSetCallbackD3D9FrameRender(LPDXUTCALLBACKD3D9FRAMERENDER cb, void *ctx)
{
	DXUT_State().frameRender = cb;
	DXUT_State().frameRenderCtx = ctx;
}

void DXUTSetCallbackFrameMove(LPDXUTCALLBACKFRAMEMOVE cb, void *ctx)
{
	DXUT_State().frameMove = cb;
	DXUT_State().frameMoveCtx = ctx;
}

void DXUTSetCallbackKeyboard(LPDXUTCALLBACKKEYBOARD cb, void *ctx)
{
	DXUT_State().keyboard = cb;
	DXUT_State().keyboardCtx = ctx;
}

void DXUTSetCallbackMouse(LPDXUTCALLBACKMOUSE cb, bool bIncludeMouseMove, void *ctx)
{
	DXUT_State().mouse = cb;
	// Gates WM_MOUSEMOVE only; button and wheel messages reach the callback either way.
	DXUT_State().mouseMove = bIncludeMouseMove;
	DXUT_State().mouseCtx = ctx;
}

// The window procedure calls this after the keyboard and mouse callbacks, so it cannot hold those
// back; setting its "no further" flag skips the framework's own handling and DefWindowProcW.
void DXUTSetCallbackMsgProc(LPDXUTCALLBACKMSGPROC cb, void *ctx)
{
	DXUT_State().msgProc = cb;
	DXUT_State().msgProcCtx = ctx;
}

void DXUTSetCallbackDeviceChanging(LPDXUTCALLBACKMODIFYDEVICESETTINGS cb, void *ctx)
{
	DXUT_State().modifySettings = cb;
	DXUT_State().modifySettingsCtx = ctx;
}

// Nested pause counts: a true adds one, a false takes one away (never below zero).
void DXUTPause(bool bPauseTime, bool bPauseRendering)
{
	DXUTState &st = DXUT_State();
	// Each call moves both counts; there is no value for "leave as it is". The Pause key's
	// DXUTPause(true, false) takes the time count from 0 to 1, while the rendering count goes from
	// 0 to -1 and is put back to 0.
	st.pauseTimeCount += bPauseTime ? 1 : -1;
	if (st.pauseTimeCount < 0)
		st.pauseTimeCount = 0;
	st.pauseRenderingCount += bPauseRendering ? 1 : -1;
	if (st.pauseRenderingCount < 0)
		st.pauseRenderingCount = 0;
	// The timer follows the count, not its change: going from 2 to 1 calls Stop again, and a
	// release at 0 calls Start again.
	if (st.pauseTimeCount > 0)
		DXUTGetGlobalTimer()->Stop();
	else
		DXUTGetGlobalTimer()->Start();
}

bool DXUTIsTimePaused()
{
	return DXUT_State().pauseTimeCount > 0;
}
bool DXUTIsRenderingPaused()
{
	return DXUT_State().pauseRenderingCount > 0;
}
bool DXUTIsActive()
{
	return DXUT_State().active;
}

void DXUTSetHotkeyHandling(bool, bool, bool bPauseToToggleTimePause)
{
	// Alt+Enter and Escape never act in this system; only the Pause key can be switched.
	DXUT_State().handlePause = bPauseToToggleTimePause;
}

void DXUT_SetupCursor()
{
	DXUTState &st = DXUT_State();
	// A full-screen window may hold the cursor; a windowed one never does (a clip left from full
	// screen is released here).
	if (st.device && !st.settings.d3d9.pp.Windowed && st.hWnd && st.clipCursorWhenFullScreen) {
		// GetWindowRect answers in screen coordinates, which is what ClipCursor takes.
		RECT r;
		GetWindowRect(st.hWnd, &r);
		ClipCursor(&r);
	} else {
		ClipCursor(nullptr);
	}
}

void DXUTSetCursorSettings(bool bShowCursorWhenFullScreen, bool bClipCursorWhenFullScreen)
{
	DXUTState &st = DXUT_State();
	// Both flags are stored before the call below, which reads the clip flag at once; the show
	// flag takes effect at the next WM_SETCURSOR.
	st.showCursorWhenFullScreen = bShowCursorWhenFullScreen;
	st.clipCursorWhenFullScreen = bClipCursorWhenFullScreen;
	DXUT_SetupCursor();
}

void DXUTSetConstantFrameTime(bool bConstantFrameTime, float fTimePerFrame)
{
	DXUT_State().constantFrameTime = bConstantFrameTime;
	DXUT_State().timePerFrame = fTimePerFrame;
}

void DXUTSetQuitAfterFrame(int nFrame)
{
	DXUT_State().quitAfterFrame = nFrame;
}

void DXUTSetDeviceLossForTest(int nEvery)
{
	// Zero and negative values are both stored as 0, so readers never meet a negative interval.
	DXUT_State().loseDeviceEvery = nEvery > 0 ? nEvery : 0;
}

// No reference is added here or for the device below, so the caller must not release what it did
// not AddRef.
IDirect3D9 *DXUTGetD3D9Object()
{
	return DXUT_State().d3d;
}
IDirect3DDevice9 *DXUTGetD3D9Device()
{
	return DXUT_State().device;
}
// Points into the shared state, so it is not null even without a device, and later changes to the
// state show through it.
const D3DSURFACE_DESC *DXUTGetD3D9BackBufferSurfaceDesc()
{
	return &DXUT_State().bbDesc;
}
const D3DCAPS9 *DXUTGetD3D9DeviceCaps()
{
	return &DXUT_State().caps;
}
// A copy: editing it changes nothing until it is handed to a device change, as
// DXUT_CheckForWindowSizeChange does.
DXUTDeviceSettings DXUTGetDeviceSettings()
{
	return DXUT_State().settings;
}
D3DPRESENT_PARAMETERS DXUTGetD3D9PresentParameters()
{
	return DXUT_State().settings.d3d9.pp;
}
HWND DXUTGetHWND()
{
	return DXUT_State().hWnd;
}
// One window serves every role, so the focus, windowed and full-screen getters give the same
// handle.
HWND DXUTGetHWNDFocus()
{
	return DXUT_State().hWnd;
}
HWND DXUTGetHWNDDeviceWindowed()
{
	return DXUT_State().hWnd;
}
HWND DXUTGetHWNDDeviceFullScreen()
{
	return DXUT_State().hWnd;
}
RECT DXUTGetWindowClientRectAtModeChange()
{
	return DXUT_State().windowClientRectAtModeChange;
}
RECT DXUTGetFullsceenClientRectAtModeChange()
{
	return DXUT_State().fullscreenClientRectAtModeChange;
}
double DXUTGetTime()
{
	return DXUT_State().time;
}
float DXUTGetElapsedTime()
{
	return DXUT_State().elapsedTime;
}
float DXUTGetFPS()
{
	return DXUT_State().fps;
}
int DXUTGetFrameNumber()
{
	return DXUT_State().frame;
}
const WCHAR *DXUTGetWindowTitle()
{
	return DXUT_State().title.c_str();
}
const WCHAR *DXUTGetDeviceStats()
{
	return DXUT_State().deviceStats.c_str();
}
// A null pointer counts as Direct3D 9.
bool DXUTIsD3D9(DXUTDeviceSettings *s)
{
	return !s || s->ver == DXUT_D3D9_DEVICE;
}
bool DXUTDoesAppSupportD3D9()
{
	return true;
}
bool DXUTIsAppRenderingWithD3D9()
{
	return DXUT_State().device != nullptr;
}
bool DXUTIsInGammaCorrectMode()
{
	return false;
}

RECT DXUTGetWindowClientRect()
{
	RECT r = {0, 0, 0, 0};
	if (DXUT_State().hWnd)
		GetClientRect(DXUT_State().hWnd, &r);
	return r;
}

bool DXUTIsWindowed()
{
	const DXUTState &st = DXUT_State();
	// Before a device exists the framework counts as windowed.
	return !st.deviceCreated || st.settings.d3d9.pp.Windowed != 0;
}

// Named one by one because VK_CANCEL lies between VK_RBUTTON and VK_MBUTTON, so a range test would
// take it for a button.
static bool IsMouseButton(BYTE vk)
{
	return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2;
}

bool DXUTIsKeyDown(BYTE vKey)
{
	// The key messages carry VK_SHIFT, VK_CONTROL and VK_MENU only: their left and right keys
	// are answered by the system's key state, as are the mouse buttons.
	if (IsMouseButton(vKey) || (vKey >= VK_LSHIFT && vKey <= VK_RMENU))
		return (GetAsyncKeyState(vKey) & 0x8000) != 0;
	return DXUT_State().keys[vKey];
}

bool DXUTIsMouseButtonDown(BYTE vButton)
{
	// The high bit means down now; the mask drops the low bit, which does not tell the current
	// state.
	return (GetAsyncKeyState(vButton) & 0x8000) != 0;
}

bool DXUTWasKeyPressed(BYTE vKey)
{
	// True only for a key that is down now and was up in lastKeys. Only the message table is read,
	// so ask for VK_SHIFT, not VK_LSHIFT.
	return DXUT_State().keys[vKey] && !DXUT_State().lastKeys[vKey];
}

void DXUTGetDesktopResolution(UINT AdapterOrdinal, UINT *pWidth, UINT *pHeight)
{
	int w = 0, h = 0;
	WIN_DesktopMode((int)AdapterOrdinal, &w, &h);
	if (pWidth)
		*pWidth = (UINT)w;
	if (pHeight)
		*pHeight = (UINT)h;
}

// The settings part of the statistics line, rebuilt whenever the device changes.
void DXUT_UpdateStaticFrameStats()
{
	DXUTState &st = DXUT_State();
	const D3DPRESENT_PARAMETERS &pp = st.settings.d3d9.pp;
	char buf[640];
	std::string bb = WIN_Utf16ToUtf8(DXUTD3DFormatToString(pp.BackBufferFormat, false));
	std::string ds = pp.EnableAutoDepthStencil
	                     ? WIN_Utf16ToUtf8(DXUTD3DFormatToString(pp.AutoDepthStencilFormat, false))
	                     : std::string("no depth");
	snprintf(buf, sizeof buf, "%s (%ux%u), %s (%s)",
	         pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? "Vsync off" : "Vsync on",
	         pp.BackBufferWidth, pp.BackBufferHeight, bb.c_str(), ds.c_str());
	st.frameStatsNoFps = WIN_Utf8ToUtf16(buf);
	const char *type = st.settings.d3d9.DeviceType == D3DDEVTYPE_HAL   ? "HAL"
	                   : st.settings.d3d9.DeviceType == D3DDEVTYPE_REF ? "REF"
	                                                                   : "SW";
	// Zeroed first, so without a Direct3D object the description is empty and the line ends after
	// the colon.
	D3DADAPTER_IDENTIFIER9 id = {};
	if (st.d3d)
		st.d3d->GetAdapterIdentifier(st.settings.d3d9.AdapterOrdinal, 0, &id);
	snprintf(buf, sizeof buf, "%s (%s vp): %s", type,
	         (st.settings.d3d9.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? "hw" : "sw",
	         id.Description);
	st.deviceStats = WIN_Utf8ToUtf16(buf);
}

// The rate is measured over at least one second of absolute time.
void DXUT_UpdateFrameStats()
{
	DXUTState &st = DXUT_State();
	// Each call counts as one frame, so this must run once per frame.
	st.lastStatsUpdateFrames++;
	double now = st.absoluteTime;
	if (now - st.lastStatsUpdateTime > 1.0) {
		// For example, 90 calls over 1.5 seconds give 60 fps. Until more than a second has passed,
		// the previous rate stays.
		st.fps = (float)(st.lastStatsUpdateFrames / (now - st.lastStatsUpdateTime));
		st.lastStatsUpdateTime = now;
		st.lastStatsUpdateFrames = 0;
	}
	char buf[32];
	snprintf(buf, sizeof buf, "%0.2f fps ", st.fps);
	st.frameStats = WIN_Utf8ToUtf16(buf) + st.frameStatsNoFps;
}

const WCHAR *DXUTGetFrameStats(bool bIncludeFPS)
{
	DXUTState &st = DXUT_State();
	// The pointer is into a string that the update functions assign anew, so use it before the
	// next update or copy the text.
	return bIncludeFPS ? st.frameStats.c_str() : st.frameStatsNoFps.c_str();
}
