// DXUT.h: the window and device framework: one main window, one Direct3D 9 device, their
// lifecycle (create, reset, lost, destroy) reported through callbacks, the frame step, the
// timer and frame statistics. Platform layer (dxut), over the win32 window layer and the d3d9
// device. In this system the script owns the main loop: DXUTMainLoopStart only checks,
// DXUTRender3DEnvironment runs one frame without presenting, DXUTPresentFrame presents, the
// window's close only raises the application's exit request (DXUTSetCloseRequestHandler), and
// DXUTDestroyMainWindow tears the window down. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/dxut/DXUTenum.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"

#ifndef CALLBACK
#define CALLBACK
#endif

enum DXUTDeviceVersion
{
	DXUT_D3D9_DEVICE = 0,
	DXUT_D3D10_DEVICE = 1
};

struct DXUTD3D9DeviceSettings
{
	UINT AdapterOrdinal;
	D3DDEVTYPE DeviceType;
	D3DFORMAT AdapterFormat;
	DWORD BehaviorFlags;
	D3DPRESENT_PARAMETERS pp;
};

// The Direct3D 10 half is never used here; its create-flags word is kept so the settings
// dialog can carry it across a reset of the record.
struct DXUTD3D10DeviceSettingsTail
{
	UINT CreateFlags;
	UINT Reserved[4];
};

// The framework's device-settings record: version word, the Direct3D 9 settings, the tail.
struct DXUTDeviceSettings
{
	DXUTDeviceVersion ver;
	DXUTD3D9DeviceSettings d3d9;
	DXUTD3D10DeviceSettingsTail d3d10;
};

// Callbacks. Each takes the user context given to its setter.
typedef bool(CALLBACK *LPDXUTCALLBACKMODIFYDEVICESETTINGS)(DXUTDeviceSettings *pDeviceSettings,
                                                           void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKFRAMEMOVE)(double fTime, float fElapsedTime, void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKKEYBOARD)(UINT nChar, bool bKeyDown, bool bAltDown, void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKMOUSE)(bool bLeftButtonDown, bool bRightButtonDown,
                                            bool bMiddleButtonDown, bool bSideButton1Down,
                                            bool bSideButton2Down, int nMouseWheelDelta, int xPos, int yPos,
                                            void *pUserContext);
typedef LRESULT(CALLBACK *LPDXUTCALLBACKMSGPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                 bool *pbNoFurtherProcessing, void *pUserContext);
typedef HRESULT(CALLBACK *LPDXUTCALLBACKD3D9DEVICECREATED)(IDirect3DDevice9 *pd3dDevice,
                                                           const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                                                           void *pUserContext);
typedef HRESULT(CALLBACK *LPDXUTCALLBACKD3D9DEVICERESET)(IDirect3DDevice9 *pd3dDevice,
                                                         const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                                                         void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKD3D9DEVICELOST)(void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKD3D9DEVICEDESTROYED)(void *pUserContext);
typedef void(CALLBACK *LPDXUTCALLBACKD3D9FRAMERENDER)(IDirect3DDevice9 *pd3dDevice, double fTime,
                                                      float fElapsedTime, void *pUserContext);

// Setters: any time; null removes the callback. The created/reset callbacks' failure makes the
// device creation fail (DXUTERR_CREATINGDEVICEOBJECTS / DXUTERR_RESETTINGDEVICEOBJECTS).
void DXUTSetCallbackD3D9DeviceCreated(LPDXUTCALLBACKD3D9DEVICECREATED cb, void *pUserContext = nullptr);
void DXUTSetCallbackD3D9DeviceReset(LPDXUTCALLBACKD3D9DEVICERESET cb, void *pUserContext = nullptr);
void DXUTSetCallbackD3D9DeviceLost(LPDXUTCALLBACKD3D9DEVICELOST cb, void *pUserContext = nullptr);
void DXUTSetCallbackD3D9DeviceDestroyed(LPDXUTCALLBACKD3D9DEVICEDESTROYED cb, void *pUserContext = nullptr);
void DXUTSetCallbackD3D9FrameRender(LPDXUTCALLBACKD3D9FRAMERENDER cb, void *pUserContext = nullptr);
void DXUTSetCallbackFrameMove(LPDXUTCALLBACKFRAMEMOVE cb, void *pUserContext = nullptr);
void DXUTSetCallbackKeyboard(LPDXUTCALLBACKKEYBOARD cb, void *pUserContext = nullptr);
// bIncludeMouseMove: the callback also runs for WM_MOUSEMOVE.
void DXUTSetCallbackMouse(LPDXUTCALLBACKMOUSE cb, bool bIncludeMouseMove = false,
                          void *pUserContext = nullptr);
void DXUTSetCallbackMsgProc(LPDXUTCALLBACKMSGPROC cb, void *pUserContext = nullptr);
void DXUTSetCallbackDeviceChanging(LPDXUTCALLBACKMODIFYDEVICESETTINGS cb, void *pUserContext = nullptr);

// Called by the window procedure on WM_CLOSE instead of destroying the window (the
// application's exit request). Null: WM_CLOSE does nothing.
void DXUTSetCloseRequestHandler(void (*onClose)());

// Initialisation. Of the framework's command-line switches only "-automation" is read (from the
// process's arguments when bParseCommandLine, and from strExtraCommandLine; without regard to
// case). Starts SDL video (headless fallback, see win_sdl.h) and resets the global timer.
// Returns S_OK, or E_FAIL when no video driver starts at all.
HRESULT DXUTInit(bool bParseCommandLine = true, bool bShowMsgBoxOnError = true,
                 const WCHAR *strExtraCommandLine = nullptr, bool bThreadSafeDXUT = false);
// Automation mode: a left press, double click or key down turns keyboard input on in every
// dialog. Set by "-automation" at DXUTInit, or here.
bool DXUTGetAutomation();
void DXUTSetAutomation(bool on);

// Window style used by DXUTCreateWindow, both to size the window from the client size and to
// create it. Default WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX (0x00CA0000).
void DXUTSetWindowStyle(DWORD style);
DWORD DXUTGetWindowStyle();

// Creates the main window (class "Direct3DWindowClass", hidden until the device is made, 640x480
// client unless a device size is given later). E_FAIL inside a device callback; S_OK and nothing
// done when a window exists; initialises the framework with (true, true, null, false) when
// DXUTInit was not called. x, y: CW_USEDEFAULT or the window's position.
HRESULT DXUTCreateWindow(const WCHAR *strWindowTitle = u"Direct3D Window", HINSTANCE hInstance = nullptr,
                         void *hIcon = nullptr, void *hMenu = nullptr, int x = CW_USEDEFAULT,
                         int y = CW_USEDEFAULT);

// Creates the device for an adapter, windowed flag and suggested size (0: the window's client
// size when windowed, the desktop when full screen). Enumerates with isAcceptable, lets
// modifySettings change the chosen settings (false from it aborts with E_ABORT), then runs the
// created and reset callbacks. Makes the window first when needed. S_OK or the failure code
// (E_FAIL inside a device callback, DXUTERR_NOCOMPATIBLEDEVICES, DXUTERR_CREATINGDEVICE, ...).
HRESULT DXUTCreateDevice(UINT AdapterOrdinal = D3DADAPTER_DEFAULT, bool bWindowed = true,
                         int nSuggestedWidth = 0, int nSuggestedHeight = 0,
                         LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE isAcceptable = nullptr,
                         LPDXUTCALLBACKMODIFYDEVICESETTINGS modifySettings = nullptr,
                         void *pUserContext = nullptr);

// Changes the device to the given settings: a reset (lost, Reset, reset callbacks) when the
// device can stay, else a re-creation (lost, destroyed, created, reset). bPreserveInput false:
// the settings are first validated with every field closest to input.
HRESULT DXUTCreateDeviceFromSettings(DXUTDeviceSettings *pDeviceSettings, bool bPreserveInput = false,
                                     bool bClipWindowToSingleAdapter = true);

// Opens the main loop without running it; see the module comment. S_OK or E_FAIL (or the
// default device creation's failure); every failure sets the exit code to 1 when it was 0.
HRESULT DXUTMainLoopStart();
// Closes the main loop. hAccel is accepted for the signature and ignored. Returns S_OK.
HRESULT DXUTMainLoopEnd(void *hAccel = nullptr);

// One frame: sleeps 50 ms while the device is lost, rendering is paused or the application is
// inactive; recovers a lost device (reset, or re-creation); frame-move callback; frame-render
// callback unless rendering is paused. Does not present.
void DXUTRender3DEnvironment();
// Presents the back buffer unless rendering is paused; D3DERR_DEVICELOST or
// D3DERR_DRIVERINTERNALERROR marks the device lost for the next frame step.
void DXUTPresentFrame();

// Destroys the main window, unregisters "Direct3DWindowClass" and forgets the window handles.
void DXUTDestroyMainWindow();
// Releases the device (lost then destroyed callbacks) and the Direct3D object, destroys a main
// window that is left, stores the exit code.
void DXUTShutdown(int nExitCode = 0);
int DXUTGetExitCode();

// Pauses: nested counts; time stops while paused, frames are not rendered while rendering paused.
void DXUTPause(bool bPauseTime, bool bPauseRendering);
bool DXUTIsTimePaused();
bool DXUTIsRenderingPaused();
bool DXUTIsActive();
// Enables the Pause key's toggle (on by default) and the other shortcut-key handling flags.
void DXUTSetHotkeyHandling(bool bAltEnterToToggleFullscreen = true, bool bEscapeToQuit = true,
                           bool bPauseToToggleTimePause = true);
// Cursor shown and clipped to the window in full screen.
void DXUTSetCursorSettings(bool bShowCursorWhenFullScreen = false, bool bClipCursorWhenFullScreen = false);
// Fixed frame time for every frame (testing and capture).
void DXUTSetConstantFrameTime(bool bConstantFrameTime, float fTimePerFrame = 0.0333f);
// Ends after the given frame count: the frame step posts WM_CLOSE (0: never).
void DXUTSetQuitAfterFrame(int nFrame);
// Tests: every n-th presented frame finds the device lost, as when the display is taken away
// (0: never). The next frame step resets the device as after a real loss.
void DXUTSetDeviceLossForTest(int nEvery);

// Getters. Null/zero before the thing exists.
IDirect3D9 *DXUTGetD3D9Object();
IDirect3DDevice9 *DXUTGetD3D9Device();
const D3DSURFACE_DESC *DXUTGetD3D9BackBufferSurfaceDesc();
const D3DCAPS9 *DXUTGetD3D9DeviceCaps();
DXUTDeviceSettings DXUTGetDeviceSettings();
D3DPRESENT_PARAMETERS DXUTGetD3D9PresentParameters();
HWND DXUTGetHWND();
HWND DXUTGetHWNDFocus();
HWND DXUTGetHWNDDeviceWindowed();
HWND DXUTGetHWNDDeviceFullScreen();
RECT DXUTGetWindowClientRect();
RECT DXUTGetWindowClientRectAtModeChange();
RECT DXUTGetFullsceenClientRectAtModeChange();
bool DXUTIsWindowed();
bool DXUTIsD3D9(DXUTDeviceSettings *pDeviceSettings);
bool DXUTDoesAppSupportD3D9();
bool DXUTIsAppRenderingWithD3D9();
double DXUTGetTime();
float DXUTGetElapsedTime();
float DXUTGetFPS();
int DXUTGetFrameNumber();
const WCHAR *DXUTGetWindowTitle();
// "12.34 fps (640x480), X8R8G8B8 (D24X8)"-style line; bIncludeFPS false drops the rate part.
const WCHAR *DXUTGetFrameStats(bool bIncludeFPS = false);
const WCHAR *DXUTGetDeviceStats();
// Key state as the window procedure saw it (VK_* codes below 256); mouse buttons from
// GetAsyncKeyState.
bool DXUTIsKeyDown(BYTE vKey);
bool DXUTIsMouseButtonDown(BYTE vButton);
bool DXUTWasKeyPressed(BYTE vKey); // down in this frame, up in the last
// Desktop size of an adapter (its SDL display).
void DXUTGetDesktopResolution(UINT AdapterOrdinal, UINT *pWidth, UINT *pHeight);
bool DXUTIsInGammaCorrectMode();

// The main window procedure (installed as the class's procedure).
LRESULT CALLBACK DXUTStaticWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Test seam: puts the framework back to its state before DXUTInit (device released without
// callbacks, window destroyed, flags cleared). For tests only.
void DXUTResetForTest();
