// DXUT_local.h: the framework's private state, shared by its source files only.
// Platform layer (dxut).
#pragma once

#include <string>

#include "platform/dxut/DXUT.h"

struct DXUTState
{
	// Initialisation and window.
	bool initCalled = false, inited = false, threadSafe = false, showMsgBoxOnError = true;
	bool automation = false; // "-automation" on the command line: dialogs take the keyboard
	HWND hWnd = nullptr;
	std::u16string title;
	DWORD windowStyle = 0x00CA0000;  // WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
	SDL_Window *orphanSdl = nullptr; // main SDL window kept alive past its handle (see DXUT.cpp)
	bool deviceOutlived = false;     // a released device still held by resources (it keeps its window)
	bool sizeChangeDeferred = false; // the window changed size while a device callback ran
	void (*onClose)() = nullptr;

	// Direct3D object, device and settings.
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *device = nullptr;
	CD3D9Enumeration *enumeration = nullptr;
	DXUTDeviceSettings settings = {};
	D3DSURFACE_DESC bbDesc = {};
	D3DCAPS9 caps = {};
	bool deviceCreated = false, deviceObjectsCreated = false, deviceObjectsReset = false;
	bool deviceLost = false, needReset = false, deviceCreateCalled = false;
	bool insideDeviceCallback = false, insideMainLoop = false, ignoreSizeChange = false;
	int exitCode = 0;
	RECT windowClientRectAtModeChange = {0, 0, 640, 480};
	RECT fullscreenClientRectAtModeChange = {0, 0, 0, 0};

	// Pauses and window state.
	int pauseTimeCount = 0, pauseRenderingCount = 0;
	bool active = true, minimized = false, maximized = false, inSizeMove = false,
	     minimizedWhileFullscreen = false;
	bool handlePause = true, showCursorWhenFullScreen = false, clipCursorWhenFullScreen = false;

	// Callbacks.
	LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE isAcceptable = nullptr;
	void *isAcceptableCtx = nullptr;
	LPDXUTCALLBACKMODIFYDEVICESETTINGS modifySettings = nullptr;
	void *modifySettingsCtx = nullptr;
	LPDXUTCALLBACKD3D9DEVICECREATED created = nullptr;
	void *createdCtx = nullptr;
	LPDXUTCALLBACKD3D9DEVICERESET reset = nullptr;
	void *resetCtx = nullptr;
	LPDXUTCALLBACKD3D9DEVICELOST lost = nullptr;
	void *lostCtx = nullptr;
	LPDXUTCALLBACKD3D9DEVICEDESTROYED destroyed = nullptr;
	void *destroyedCtx = nullptr;
	LPDXUTCALLBACKD3D9FRAMERENDER frameRender = nullptr;
	void *frameRenderCtx = nullptr;
	LPDXUTCALLBACKFRAMEMOVE frameMove = nullptr;
	void *frameMoveCtx = nullptr;
	LPDXUTCALLBACKKEYBOARD keyboard = nullptr;
	void *keyboardCtx = nullptr;
	LPDXUTCALLBACKMOUSE mouse = nullptr;
	void *mouseCtx = nullptr;
	bool mouseMove = false;
	LPDXUTCALLBACKMSGPROC msgProc = nullptr;
	void *msgProcCtx = nullptr;

	// Frame state.
	bool keys[256] = {}, lastKeys[256] = {};
	double time = 0.0, absoluteTime = 0.0;
	float elapsedTime = 0.0f, fps = 0.0f;
	int frame = 0, quitAfterFrame = 0;
	int loseDeviceEvery = 0, presents = 0; // tests: every n-th Present finds the device lost
	bool constantFrameTime = false;
	float timePerFrame = 0.0333f;
	double lastStatsUpdateTime = 0.0;
	int lastStatsUpdateFrames = 0;
	std::u16string frameStats, frameStatsNoFps, deviceStats;
};

DXUTState &DXUT_State();

// Marks the framework as inside a device callback while it lives and then puts back the mark it
// found: a callback may run a whole frame step (a script's reset handler does), and the callbacks
// of that step end inside the outer one, which must still count as running.
class DXUTInsideCallback
{
  public:
	DXUTInsideCallback() : m_was(DXUT_State().insideDeviceCallback) { DXUT_State().insideDeviceCallback = true; }
	~DXUTInsideCallback() { DXUT_State().insideDeviceCallback = m_was; }
	DXUTInsideCallback(const DXUTInsideCallback &) = delete;
	DXUTInsideCallback &operator=(const DXUTInsideCallback &) = delete;

  private:
	bool m_was;
};

// True (after a log line naming `what`) when a device callback is running: creating the window
// or changing the device from inside one would free the device or its objects under the
// callback, so such a call is refused.
bool DXUT_RefusedInsideCallback(const char *what);
// SDL video, the Direct3D object and the enumeration (with the current acceptability callback).
HRESULT DXUT_PrepareD3D9();
// Applies settings: reset when the device can stay, otherwise re-creation (DXUT.cpp).
HRESULT DXUT_ChangeDevice(DXUTDeviceSettings *pNew, bool bForceRecreate, bool bClipWindowToSingleAdapter);
// The window's client size differs from the back buffer: reset to the new size.
void DXUT_CheckForWindowSizeChange();
HRESULT DXUT_Reset3DEnvironment();
// Clips the cursor to a full-screen window when asked to, and frees it otherwise (DXUTstate.cpp).
void DXUT_SetupCursor();
