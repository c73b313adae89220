// DXUT.cpp: the framework's lifecycle: initialisation, the main window, device creation,
// reset, loss and destruction through the callbacks, the frame step, presenting and shutdown
// (see DXUT.h). The window procedure is in DXUTwnd.cpp, frame statistics and getters in
// DXUTstate.cpp.
#include "platform/dxut/DXUT.h"

#include "platform/dxut/DXUT_local.h"
#include "platform/win32/win_sdl.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

static const char16_t kWindowClass[] = u"Direct3DWindowClass";

DXUTState &DXUT_State()
{
	static DXUTState st;
	return st;
}

// Frame statistics (DXUTstate.cpp).
void DXUT_UpdateStaticFrameStats();
void DXUT_UpdateFrameStats();

// Whether `word` (ASCII) is "-automation" or "/automation", without regard to case.
template <typename C> static bool IsAutomationSwitch(const C *word, size_t n)
{
	static const char kName[] = "automation";
	if (n != sizeof kName || (word[0] != '-' && word[0] != '/'))
		return false;
	for (size_t i = 1; i < n; i++) {
		const C c = word[i];
		if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != (C)kName[i - 1])
			return false;
	}
	return true;
}

// GAP: the framework reads GetCommandLine; here the process's arguments come from /proc.
static bool AutomationOnCommandLine(bool processArgs, const WCHAR *extra)
{
	bool on = false;
	if (FILE *f = processArgs ? fopen("/proc/self/cmdline", "rb") : nullptr) {
		std::string arg;
		for (int c; (c = fgetc(f)) != EOF;) {
			if (c) {
				arg += (char)c;
				continue;
			}
			on = on || IsAutomationSwitch(arg.c_str(), arg.size());
			arg.clear();
		}
		fclose(f);
	}
	for (const WCHAR *p = extra; p && *p;) {
		while (*p == ' ' || *p == '\t')
			p++;
		const WCHAR *start = p;
		while (*p && *p != ' ' && *p != '\t')
			p++;
		on = on || (p > start && IsAutomationSwitch(start, (size_t)(p - start)));
	}
	return on;
}

bool DXUTGetAutomation() { return DXUT_State().automation; }
void DXUTSetAutomation(bool on) { DXUT_State().automation = on; }

HRESULT DXUTInit(bool bParseCommandLine, bool bShowMsgBoxOnError, const WCHAR *strExtraCommandLine,
                 bool bThreadSafeDXUT)
{
	DXUTState &st = DXUT_State();
	if (AutomationOnCommandLine(bParseCommandLine, strExtraCommandLine))
		st.automation = true;
	// The thread-safe flag is kept for callers that ask; everything here runs on the main thread.
	st.threadSafe = bThreadSafeDXUT;
	st.initCalled = true;
	st.showMsgBoxOnError = bShowMsgBoxOnError;
	if (!WIN_SdlStartVideo())
		return E_FAIL;
	DXUTGetGlobalTimer()->Reset();
	st.inited = true;
	return S_OK;
}

void DXUTSetWindowStyle(DWORD style)
{
	DXUT_State().windowStyle = style;
}

DWORD DXUTGetWindowStyle()
{
	return DXUT_State().windowStyle;
}

void DXUTSetCloseRequestHandler(void (*onClose)())
{
	DXUT_State().onClose = onClose;
}

HRESULT DXUTCreateWindow(const WCHAR *strWindowTitle, HINSTANCE hInstance, void *, void *hMenu, int x, int y)
{
	DXUTState &st = DXUT_State();
	if (DXUT_RefusedInsideCallback("DXUTCreateWindow"))
		return E_FAIL;
	if (!st.inited) {
		HRESULT hr = DXUTInit(true, true, nullptr, false);
		if (FAILED(hr))
			return hr;
	}
	if (st.hWnd)
		return S_OK;

	WNDCLASSEXW wc = {};
	wc.cbSize = sizeof wc;
	wc.style = CS_DBLCLKS;
	wc.lpfnWndProc = DXUTStaticWndProc;
	wc.hInstance = hInstance;
	wc.lpszClassName = kWindowClass;
	WNDCLASSEXW existing;
	if (!GetClassInfoExW(hInstance, kWindowClass, &existing) && !RegisterClassExW(&wc)) {
		S_ConsolePrintfE("DXUTCreateWindow: RegisterClass failed\n");
		return E_FAIL;
	}

	// The client area is 640 x 480; the window is sized for it with the script-set style.
	RECT rc = {0, 0, 640, 480};
	AdjustWindowRect(&rc, st.windowStyle, hMenu ? TRUE : FALSE);
	st.title = strWindowTitle ? strWindowTitle : u"";
	HWND h = CreateWindowExW(0, kWindowClass, st.title.c_str(), st.windowStyle, x, y, rc.right - rc.left,
	                         rc.bottom - rc.top, nullptr, hMenu, hInstance, nullptr);
	if (!h)
		return E_FAIL;
	st.hWnd = h;
	GetClientRect(h, &st.windowClientRectAtModeChange);
	return S_OK;
}

bool DXUT_RefusedInsideCallback(const char *what)
{
	if (!DXUT_State().insideDeviceCallback)
		return false;
	S_ConsolePrintfE("%s: refused inside a device callback (the device and its objects are in use)\n", what);
	return true;
}

HRESULT DXUT_PrepareD3D9()
{
	DXUTState &st = DXUT_State();
	if (!WIN_SdlStartVideo())
		return DXUTERR_NODIRECT3D;
	if (!st.d3d) {
		st.d3d = Direct3DCreate9(D3D_SDK_VERSION);
		if (!st.d3d)
			return DXUTERR_NODIRECT3D;
	}
	if (!st.enumeration)
		st.enumeration = new CD3D9Enumeration;
	if (!st.enumeration->HasEnumerated())
		st.enumeration->Enumerate(st.d3d, st.isAcceptable, st.isAcceptableCtx);
	return S_OK;
}

CD3D9Enumeration *DXUTGetD3D9Enumeration(bool bForceEnumerate)
{
	DXUTState &st = DXUT_State();
	if (FAILED(DXUT_PrepareD3D9()))
		return st.enumeration;
	if (bForceEnumerate)
		st.enumeration->Enumerate(st.d3d, st.isAcceptable, st.isAcceptableCtx);
	return st.enumeration;
}

// The back-buffer description and caps of the current device.
static void UpdateBackBufferDesc()
{
	DXUTState &st = DXUT_State();
	IDirect3DSurface9 *bb = nullptr;
	if (SUCCEEDED(st.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) && bb) {
		bb->GetDesc(&st.bbDesc);
		bb->Release();
	} else {
		const D3DPRESENT_PARAMETERS &pp = st.settings.d3d9.pp;
		st.bbDesc = D3DSURFACE_DESC{};
		st.bbDesc.Width = pp.BackBufferWidth;
		st.bbDesc.Height = pp.BackBufferHeight;
		st.bbDesc.Format = pp.BackBufferFormat;
		st.bbDesc.MultiSampleType = pp.MultiSampleType;
		st.bbDesc.MultiSampleQuality = pp.MultiSampleQuality;
	}
	st.device->GetDeviceCaps(&st.caps);
}

static HRESULT CallResetCallback()
{
	DXUTState &st = DXUT_State();
	HRESULT hr = S_OK;
	DXUT_SetupCursor(); // the new mode's cursor clip
	if (st.reset) {
		DXUTInsideCallback inside;
		hr = st.reset(st.device, &st.bbDesc, st.resetCtx);
	}
	if (FAILED(hr)) {
		DXUT_ERR("DeviceReset callback", hr);
		// What the reset callback made before failing is released by the lost callback.
		if (st.lost) {
			DXUTInsideCallback inside;
			st.lost(st.lostCtx);
		}
		return DXUTERR_RESETTINGDEVICEOBJECTS;
	}
	st.deviceObjectsReset = true;
	return S_OK;
}

static void CallLostCallback()
{
	DXUTState &st = DXUT_State();
	if (!st.deviceObjectsReset)
		return;
	st.deviceObjectsReset = false;
	if (st.lost) {
		DXUTInsideCallback inside;
		st.lost(st.lostCtx);
	}
}

// Lost, destroyed, release: the device and everything made on it goes.
static void Cleanup3DEnvironment(bool bReleaseSettings)
{
	DXUTState &st = DXUT_State();
	if (!st.device)
		return;
	CallLostCallback();
	if (st.deviceObjectsCreated) {
		st.deviceObjectsCreated = false;
		if (st.destroyed) {
			DXUTInsideCallback inside;
			st.destroyed(st.destroyedCtx);
		}
	}
	ULONG refs = st.device->Release();
	if (refs > 0) {
		// Resources still held keep the device, and the device its GL context and window.
		S_ConsolePrintfE("DXUT: the device still has %u references after release\n", (unsigned)refs);
		st.deviceOutlived = true;
	}
	st.device = nullptr;
	st.deviceCreated = false;
	st.deviceLost = false;
	st.needReset = false;
	if (bReleaseSettings)
		st.settings = DXUTDeviceSettings{};
	st.bbDesc = D3DSURFACE_DESC{};
}

HRESULT DXUT_Reset3DEnvironment()
{
	DXUTState &st = DXUT_State();
	if (!st.device)
		return E_FAIL;
	CallLostCallback();
	D3DPRESENT_PARAMETERS pp = st.settings.d3d9.pp;
	HRESULT hr = st.device->Reset(&pp);
	if (FAILED(hr)) {
		if (hr != D3DERR_DEVICELOST)
			DXUT_ERR("Reset", hr);
		return hr == D3DERR_DEVICELOST ? hr : DXUTERR_RESETTINGDEVICE;
	}
	UpdateBackBufferDesc();
	return CallResetCallback();
}

static HRESULT Create3DEnvironment()
{
	DXUTState &st = DXUT_State();
	DXUTD3D9DeviceSettings &s = st.settings.d3d9;
	D3DPRESENT_PARAMETERS pp = s.pp;
	IDirect3DDevice9 *dev = nullptr;
	HRESULT hr = st.d3d->CreateDevice(s.AdapterOrdinal, s.DeviceType, st.hWnd, s.BehaviorFlags, &pp, &dev);
	if (FAILED(hr) || !dev) {
		DXUT_ERR("CreateDevice", hr);
		return DXUTERR_CREATINGDEVICE;
	}
	st.device = dev;
	st.deviceCreated = true;
	st.deviceLost = false;
	UpdateBackBufferDesc();

	if (st.created) {
		{
			DXUTInsideCallback inside;
			hr = st.created(st.device, &st.bbDesc, st.createdCtx);
		}
		if (FAILED(hr)) {
			DXUT_ERR("DeviceCreated callback", hr);
			// The created callback may have made part of its objects: the destroyed callback
			// releases them before the device goes.
			st.deviceObjectsCreated = true;
			Cleanup3DEnvironment(false);
			return DXUTERR_CREATINGDEVICEOBJECTS;
		}
	}
	st.deviceObjectsCreated = true;
	return CallResetCallback();
}

// Sizes the window for the settings. Full screen itself (display mode, the window covering the
// screen) is the device's business: its CreateDevice/Reset switch the SDL window.
// True when the back buffer's size lies within the adapter's texture limits (any size when the
// adapter gives no caps).
static bool BackBufferFits(const DXUTD3D9DeviceSettings &s)
{
	DXUTState &st = DXUT_State();
	D3DCAPS9 caps = {};
	if (!st.d3d || FAILED(st.d3d->GetDeviceCaps(s.AdapterOrdinal, s.DeviceType, &caps)))
		return true;
	return s.pp.BackBufferWidth <= caps.MaxTextureWidth && s.pp.BackBufferHeight <= caps.MaxTextureHeight;
}

static void AdjustWindowForSettings(const DXUTDeviceSettings &s, bool wasWindowed)
{
	DXUTState &st = DXUT_State();
	if (!st.hWnd)
		return;
	const D3DPRESENT_PARAMETERS &pp = s.d3d9.pp;
	if (pp.Windowed) {
		RECT cr;
		GetClientRect(st.hWnd, &cr);
		if ((UINT)cr.right != pp.BackBufferWidth || (UINT)cr.bottom != pp.BackBufferHeight) {
			RECT wr = {0, 0, (LONG)pp.BackBufferWidth, (LONG)pp.BackBufferHeight};
			AdjustWindowRect(&wr, st.windowStyle, GetMenu(st.hWnd) ? TRUE : FALSE);
			const int64_t w = (int64_t)wr.right - wr.left, h = (int64_t)wr.bottom - wr.top;
			SetWindowPos(st.hWnd, nullptr, 0, 0, (int)std::min<int64_t>(w, INT32_MAX), (int)std::min<int64_t>(h, INT32_MAX),
			             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
		}
	} else {
		if (wasWindowed)
			GetClientRect(st.hWnd, &st.windowClientRectAtModeChange);
		st.fullscreenClientRectAtModeChange = RECT{0, 0, (LONG)pp.BackBufferWidth, (LONG)pp.BackBufferHeight};
	}
}

HRESULT DXUT_ChangeDevice(DXUTDeviceSettings *pNew, bool bForceRecreate, bool)
{
	DXUTState &st = DXUT_State();
	if (!pNew)
		return E_INVALIDARG;
	if (DXUT_RefusedInsideCallback("DXUTChangeDevice"))
		return E_FAIL;
	DXUTDeviceSettings s = *pNew;
	s.ver = DXUT_D3D9_DEVICE;
	if (st.modifySettings) {
		bool go;
		{
			DXUTInsideCallback inside;
			go = st.modifySettings(&s, st.modifySettingsCtx);
		}
		if (!go)
			return E_ABORT;
	}
	s.d3d9.pp.hDeviceWindow = st.hWnd;
	// A back buffer the adapter cannot hold is refused before anything is torn down: the device
	// and the window stay as they were.
	if (!BackBufferFits(s.d3d9)) {
		DXUT_ERR("DXUTChangeDevice: back buffer beyond the adapter's limits", D3DERR_INVALIDCALL);
		return D3DERR_INVALIDCALL;
	}

	bool hadDevice = st.device != nullptr;
	DXUTDeviceSettings old = st.settings;
	bool wasWindowed = hadDevice ? old.d3d9.pp.Windowed != 0 : true;

	DXUTPause(true, true);
	// The window is resized here on purpose: its WM_SIZE must not start a second change.
	st.ignoreSizeChange = true;
	AdjustWindowForSettings(s, wasWindowed);
	st.ignoreSizeChange = false;
	st.settings = s;

	HRESULT hr;
	bool canReset = hadDevice && !bForceRecreate && old.d3d9.AdapterOrdinal == s.d3d9.AdapterOrdinal &&
	                old.d3d9.DeviceType == s.d3d9.DeviceType &&
	                old.d3d9.BehaviorFlags == s.d3d9.BehaviorFlags;
	if (canReset) {
		hr = DXUT_Reset3DEnvironment();
		if (hr == D3DERR_DEVICELOST) {
			// Reset again by the frame step once the device can be reset.
			st.deviceLost = true;
			hr = S_OK;
		} else if (hr == DXUTERR_RESETTINGDEVICE) {
			Cleanup3DEnvironment(false);
			hr = Create3DEnvironment();
		}
	} else {
		if (hadDevice)
			Cleanup3DEnvironment(false);
		hr = Create3DEnvironment();
	}
	if (SUCCEEDED(hr) && IsWindow(st.hWnd) && !IsWindowVisible(st.hWnd))
		ShowWindow(st.hWnd, SW_SHOW);
	DXUT_UpdateStaticFrameStats();
	DXUTPause(false, false);
	return hr;
}

HRESULT DXUTCreateDevice(UINT AdapterOrdinal, bool bWindowed, int nSuggestedWidth, int nSuggestedHeight,
                         LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE isAcceptable,
                         LPDXUTCALLBACKMODIFYDEVICESETTINGS modifySettings, void *pUserContext)
{
	DXUTState &st = DXUT_State();
	if (DXUT_RefusedInsideCallback("DXUTCreateDevice"))
		return E_FAIL;
	st.deviceCreateCalled = true;
	st.isAcceptable = isAcceptable;
	st.isAcceptableCtx = pUserContext;
	st.modifySettings = modifySettings;
	st.modifySettingsCtx = pUserContext;
	if (!st.hWnd) {
		HRESULT hr = DXUTCreateWindow();
		if (FAILED(hr))
			return hr;
	}
	HRESULT hr = DXUT_PrepareD3D9();
	if (FAILED(hr))
		return hr;
	// The acceptability callback may differ from the last enumeration's.
	st.enumeration->Enumerate(st.d3d, st.isAcceptable, st.isAcceptableCtx);

	DXUTDeviceSettings in = {};
	in.d3d9.AdapterOrdinal = AdapterOrdinal;
	in.d3d9.pp.Windowed = bWindowed;
	in.d3d9.pp.BackBufferWidth = (UINT)(nSuggestedWidth > 0 ? nSuggestedWidth : 0);
	in.d3d9.pp.BackBufferHeight = (UINT)(nSuggestedHeight > 0 ? nSuggestedHeight : 0);
	DXUTMatchOptions o = {};
	o.eAdapterOrdinal = DXUTMT_PRESERVE_INPUT;
	o.eWindowed = DXUTMT_PRESERVE_INPUT;
	o.eResolution = DXUTMT_CLOSEST_TO_INPUT;
	if (in.d3d9.pp.BackBufferWidth == 0 || in.d3d9.pp.BackBufferHeight == 0) {
		if (bWindowed) {
			RECT cr;
			GetClientRect(st.hWnd, &cr);
			in.d3d9.pp.BackBufferWidth = (UINT)cr.right;
			in.d3d9.pp.BackBufferHeight = (UINT)cr.bottom;
		} else {
			o.eResolution = DXUTMT_IGNORE_INPUT;
		}
	}
	DXUTDeviceSettings valid;
	hr = DXUTFindValidDeviceSettings(&valid, &in, &o);
	if (FAILED(hr)) {
		DXUT_ERR("DXUTFindValidDeviceSettings", hr);
		return hr;
	}
	return DXUT_ChangeDevice(&valid, false, true);
}

HRESULT DXUTCreateDeviceFromSettings(DXUTDeviceSettings *pDeviceSettings, bool bPreserveInput,
                                     bool bClipWindowToSingleAdapter)
{
	DXUTState &st = DXUT_State();
	if (!pDeviceSettings)
		return E_INVALIDARG;
	if (DXUT_RefusedInsideCallback("DXUTCreateDeviceFromSettings"))
		return E_FAIL;
	st.deviceCreateCalled = true;
	if (!st.hWnd) {
		HRESULT hr = DXUTCreateWindow();
		if (FAILED(hr))
			return hr;
	}
	HRESULT hr = DXUT_PrepareD3D9();
	if (FAILED(hr))
		return hr;
	DXUTDeviceSettings s = *pDeviceSettings;
	if (!bPreserveInput) {
		DXUTMatchOptions o;
		DXUT_MATCH_TYPE *f = &o.eAPIVersion;
		for (size_t i = 0; i < sizeof o / sizeof *f; i++)
			f[i] = DXUTMT_CLOSEST_TO_INPUT;
		hr = DXUTFindValidDeviceSettings(&s, &s, &o);
		if (FAILED(hr))
			return hr;
	}
	return DXUT_ChangeDevice(&s, false, bClipWindowToSingleAdapter);
}

HRESULT DXUTMainLoopStart()
{
	DXUTState &st = DXUT_State();
	auto fail = [&](HRESULT hr) {
		if (st.exitCode == 0)
			st.exitCode = 1;
		return hr;
	};
	if (st.insideDeviceCallback || st.insideMainLoop)
		return fail(E_FAIL);
	st.insideMainLoop = true;
	if (!st.device) {
		if (st.deviceCreateCalled)
			return fail(E_FAIL);
		HRESULT hr = DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 640, 480, nullptr, nullptr, nullptr);
		if (FAILED(hr))
			return fail(hr);
	}
	if (!st.inited || !st.hWnd || !st.device)
		return fail(E_FAIL);
	return S_OK;
}

HRESULT DXUTMainLoopEnd(void *)
{
	DXUT_State().insideMainLoop = false;
	return S_OK;
}

void DXUTRender3DEnvironment()
{
	DXUTState &st = DXUT_State();
	if (!st.device)
		return;
	if (st.deviceLost || DXUTIsRenderingPaused() || !DXUTIsActive())
		Sleep(50); // yield while nothing can be drawn

	// A frame step run from inside a device callback (a script's reset handler may step a frame)
	// leaves a lost device to the outermost step: resetting it here would free the objects the
	// running callback is making.
	if (st.deviceLost && !DXUTIsRenderingPaused() && !st.insideDeviceCallback) {
		HRESULT hr = st.device->TestCooperativeLevel();
		if (FAILED(hr) || st.needReset) {
			if (hr == D3DERR_DEVICELOST)
				return; // not yet: try again next frame
			hr = DXUT_Reset3DEnvironment();
			if (FAILED(hr)) {
				if (hr == D3DERR_DEVICELOST)
					return;
				// The device cannot be reset: make it again from the same settings.
				S_ConsolePrintfE("DXUT: the lost device could not be reset; making it again\n");
				DXUTDeviceSettings s = st.settings;
				hr = DXUT_ChangeDevice(&s, true, false);
				if (FAILED(hr)) {
					DXUT_ERR("recreating the lost device", hr);
					return;
				}
			}
		}
		st.deviceLost = false;
		st.needReset = false;
	}

	double time, absTime;
	float elapsed;
	DXUTGetGlobalTimer()->GetTimeValues(&time, &absTime, &elapsed);
	if (st.constantFrameTime) {
		elapsed = st.timePerFrame;
		time = st.time + elapsed;
	}
	st.time = time;
	st.absoluteTime = absTime;
	st.elapsedTime = elapsed;
	DXUT_UpdateFrameStats();

	if (st.frameMove) {
		DXUTInsideCallback inside;
		st.frameMove(time, elapsed, st.frameMoveCtx);
	}
	if (!DXUTIsRenderingPaused() && st.frameRender && st.deviceObjectsReset) {
		DXUTInsideCallback inside;
		st.frameRender(st.device, time, elapsed, st.frameRenderCtx);
	}
	for (int i = 0; i < 256; i++)
		st.lastKeys[i] = st.keys[i];
	if (st.sizeChangeDeferred && !st.insideDeviceCallback) {
		st.sizeChangeDeferred = false;
		DXUT_CheckForWindowSizeChange();
	}
	st.frame++;
	if (st.quitAfterFrame > 0 && st.frame >= st.quitAfterFrame && st.hWnd)
		PostMessageW(st.hWnd, WM_CLOSE, 0, 0);
}

void DXUTPresentFrame()
{
	DXUTState &st = DXUT_State();
	if (!st.device || DXUTIsRenderingPaused())
		return;
	if (st.loseDeviceEvery > 0 && ++st.presents % st.loseDeviceEvery == 0)
		D3D9_ForceDeviceLost(st.device);
	HRESULT hr = st.device->Present(nullptr, nullptr, nullptr, nullptr);
	if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
		st.deviceLost = true;
}

void DXUTDestroyMainWindow()
{
	DXUTState &st = DXUT_State();
	if (st.hWnd && IsWindow(st.hWnd)) {
		if (void *menu = GetMenu(st.hWnd))
			DestroyMenu(menu);
		// GAP: a Direct3D device outlives its window; the GL context does not outlive its SDL
		// window. While a device exists the SDL window is only hidden here and destroyed by
		// DXUTShutdown after the device is released (kept while a released device outlives it).
		if (st.device || st.deviceOutlived) {
			st.orphanSdl = WIN_SdlWindow(st.hWnd);
			st.hWnd->keepSdlOnDestroy = true;
		}
		DestroyWindow(st.hWnd);
	}
	UnregisterClassW(kWindowClass, nullptr);
	st.hWnd = nullptr;
}

void DXUTShutdown(int nExitCode)
{
	DXUTState &st = DXUT_State();
	if (st.exitCode == 0)
		st.exitCode = nExitCode;
	Cleanup3DEnvironment(true);
	if (st.hWnd)
		DXUTDestroyMainWindow();
	// A device that outlived the framework's release draws into this window until its last
	// resource goes: the window stays (hidden) for it.
	if (!st.deviceOutlived)
		WIN_DestroySdlWindow(st.orphanSdl);
	st.orphanSdl = nullptr;
	delete st.enumeration;
	st.enumeration = nullptr;
	if (st.d3d) {
		st.d3d->Release();
		st.d3d = nullptr;
	}
	st.insideMainLoop = false;
	st.inited = false;
}

int DXUTGetExitCode()
{
	return DXUT_State().exitCode;
}

void DXUTResetForTest()
{
	DXUTState &st = DXUT_State();
	st.lost = nullptr;
	st.destroyed = nullptr;
	st.deviceObjectsReset = false;
	st.deviceObjectsCreated = false;
	DXUTShutdown(0);
	st = DXUTState{};
}
