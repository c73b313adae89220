// app_frame.cpp: the frame step behind _FrameMove_Update, the message and input step, and the
// window framework's callbacks that tie the device and the window to the subsystems.
// Application shell. Every call into a script here is protected; a failing script is logged
// and the engine goes on.
#include "app/app_main.h"

#include "app/app_hdw.h"
#include "gfx/g_render.h"
#include "app/LuaF_sys.h"
#include "gfx/res_mngr.h"
#include "gui/gui_main.h"
#include "input/inp_main.h"
#include "lua/LUA_state.h"
#include "platform/d3dx/d3dx9font.h"
#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/dxut/DXUTtext.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_instance.h"
#include "snd/snd_app.h"
#include "snd/snd_main.h"
#include "sys/dbg_console.h"
#include "sys/s_random.h"

#include <chrono>

uint8_t g_bShowCursor = 1; // _Sys.ShowCursor changes it
static bool s_cursorShown = true; // the system cursor starts shown

// The left button's presses and releases since the last message step, in order, each with the
// client position it happened at. The dialogs are given the button as edges of its state once a
// step; a press and its release within one step would leave no edge, and the click would be
// lost. A step with more changes than this holds drops the rest (the button's state at the end
// of the step still reaches the dialogs).
struct APP_buttonChange_s
{
	bool down;
	uint16_t x, y;
};
static APP_buttonChange_s s_buttonChanges[32];
static unsigned s_nButtonChanges = 0;

// The dialog message of a button edge (1 press, 2 release) at (x, y); other answers send nothing.
static void SendButtonEdge(int edge, uint32_t x, uint32_t y)
{
	if (edge == 1 || edge == 2)
		GUI_DlgMsgProc(nullptr, edge == 1 ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, (LPARAM)((y << 16) + x));
}

// uc_exit_from_app = 1 in the current state. A raw set: a script's metatable on the globals
// must not run (and raise) here.
static void PublishExit()
{
	lua_State *L = LUA_GetState();
	if (!L)
		return;
	lua_pushstring(L, "uc_exit_from_app");
	lua_pushnumber(L, 1);
	lua_rawset(L, LUA_GLOBALSINDEX);
}

bool APP_PumpMessage()
{
	MSG msg;
	if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
		return false;
	TranslateMessage(&msg);
	DispatchMessageW(&msg);
	return true;
}

void APP_ProcessMessagesAndInput(int clearKeyQueue)
{
	if (clearKeyQueue) {
		for (uint32_t &k : g_frame.keyQueue)
			k = 0;
		g_frame.nKeyQueue = 0;
	}
	APP_RawMouseFrameReset();
	for (int i = 0; i < 10; i++) {
		if (!APP_PumpMessage())
			break;
	}
	// GAP: the console's typed commands arrive on standard input, not as window messages.
	S_ConsolePoll();
	// GAP: a second instance asks through its title claim, not through FindWindow. The pump runs
	// every frame and between fixed object steps; the request is looked for (a file system
	// call) at most every 200 ms, far below what a person waiting for the window notices.
	static std::chrono::steady_clock::time_point nextForwardCheck;
	const auto now = std::chrono::steady_clock::now();
	if (g_frame.hWndMain && now >= nextForwardCheck) {
		nextForwardCheck = now + std::chrono::milliseconds(200);
		if (WIN_InstanceTakeForwardRequest()) {
			ShowWindow(g_frame.hWndMain, SW_RESTORE);
			SetForegroundWindow(g_frame.hWndMain);
		}
	}
	APP_InputUpdate();

	POINT pt = {0, 0};
	GetCursorPos(&pt);
	ScreenToClient(g_app.hWndFocus, &pt);
	const LONG w = g_app.pBackBufferDesc ? (LONG)g_app.pBackBufferDesc->Width : 0;
	const LONG h = g_app.pBackBufferDesc ? (LONG)g_app.pBackBufferDesc->Height : 0;
	const bool outside = pt.x > w || pt.y > h;
	const bool show = (outside && s_cursorShown) || g_bShowCursor == 1;
	// The display counter is only moved on a change: calling ShowCursor every frame would run
	// it far negative, and a later show would not bring the cursor back.
	if (show != s_cursorShown) {
		ShowCursor(show ? TRUE : FALSE);
		s_cursorShown = show;
	}

	const uint32_t x = (uint16_t)pt.x, y = (uint16_t)pt.y;
	GUI_DlgSetCursorPos((float)x, (float)y);
	if (x != g_app.nLastMouseX || y != g_app.nLastMouseY) {
		g_app.nLastMouseX = x;
		g_app.nLastMouseY = y;
		GUI_DlgMsgProc(nullptr, WM_MOUSEMOVE, 0, (LPARAM)((y << 16) + x));
	}

	// Each press and release of this step first, where it happened, then the state now.
	const bool players = APP_InputPlayerButtonDown();
	for (unsigned i = 0; i < s_nButtonChanges; i++) {
		const APP_buttonChange_s &c = s_buttonChanges[i];
		SendButtonEdge(GUI_DlgGetMouseButtonEvents(c.down || players, 0), c.x, c.y);
	}
	s_nButtonChanges = 0;
	const int edge = GUI_DlgGetMouseButtonEvents(APP_InputLeftButtonDown() || players, 0);
	float fx = 0.0f, fy = 0.0f;
	GUI_DlgGetCursorPos(&fx, &fy);
	SendButtonEdge(edge, (uint16_t)(int)fx, (uint16_t)(int)fy);
}

bool APP_FrameStep(unsigned flags)
{
	if (g_app.bExitRequest) {
		PublishExit();
		APP_PumpMessage();
	} else {
		if (flags & APP_STEP_MESSAGES)
			APP_ProcessMessagesAndInput(1);
		if (!g_app.bExitRequest) {
			g_app.fSoundAccum += g_frame.fFrameTime;
			if ((flags & APP_STEP_SOUND) && g_app.fSoundAccum > 0.001f) {
				SND_AppFrameMove(g_app.fSoundAccum);
				g_app.fSoundAccum = 0.0f;
			}
			if (flags & APP_STEP_RENDER)
				DXUTRender3DEnvironment();
		}
	}
	if (g_app.bExitRequest) {
		PublishExit();
		APP_PumpMessage();
	}
	SYS_RandTableFill(8);
	return false;
}

void luacall_ucOnResetDevice()
{
	lua_State *L = LUA_GetState();
	if (!L)
		return;
	const int top = lua_gettop(L);
	if (LUA_GetGlobal(L, "ucOnResetDevice") == LUA_TFUNCTION) {
		lua_pushstring(L, "ucOnResetDevice");
		LUA_ProtectedCall(L, 1, 0, "ucOnResetDevice");
	}
	lua_settop(L, top);
}

bool APP_IsD3D9DeviceAcceptable(D3DCAPS9 *pCaps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                bool bWindowed, void *pUserContext)
{
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	if (!d3d || !pCaps)
		return false;
	return SUCCEEDED(d3d->CheckDeviceFormat(pCaps->AdapterOrdinal, pCaps->DeviceType, adapterFormat,
	                                        D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE,
	                                        backBufferFormat));
}

bool APP_ModifyDeviceSettings(DXUTDeviceSettings *pDeviceSettings, void *pUserContext)
{
	return true;
}

static void CopyDevice(IDirect3DDevice9 *pd3dDevice, const D3DSURFACE_DESC *desc)
{
	g_frame.hWndMain = DXUTGetHWND();
	g_app.hWndFocus = DXUTGetHWNDFocus();
	g_frame.pd3dDevice = pd3dDevice;
	g_app.pBackBufferDesc = desc;
	if (pd3dDevice)
		pd3dDevice->GetDeviceCaps(&g_app.d3dCaps);
}

HRESULT APP_OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice, const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                               void *pUserContext)
{
	CopyDevice(pd3dDevice, pBackBufferSurfaceDesc);
	HDR_OnCreateDevice();
	GUI_DlgResOnCreateDevice();
	SAFE_RELEASE(g_app.pFontSystem);
	HRESULT hr = D3DXCreateFontW(pd3dDevice, 10, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
	                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, u"System", &g_app.pFontSystem);
	if (FAILED(hr))
		return hr;
	GUI_DlgOnCreateDevice();
	G_ParticlePoolInit(g_sysParticleInit[0], g_sysParticleInit[1]);
	SND_AppCreateDevice(g_frame.hWndMain);
	return S_OK;
}

HRESULT APP_OnD3D9ResetDevice(IDirect3DDevice9 *pd3dDevice, const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                              void *pUserContext)
{
	CopyDevice(pd3dDevice, pBackBufferSurfaceDesc);
	SYS_DetectGfxCaps();
	GUI_DlgResOnResetDevice();
	if (SYS_GfxQuality() >= 2 && SYS_HdrAvailable()) {
		S_ConsolePrintfI("Create HDR\n");
		HDR_CreateResources();
	}
	RES_OnResetDevice();
	HRESULT hr = g_app.pFontSystem ? g_app.pFontSystem->OnResetDevice() : D3DERR_INVALIDCALL;
	if (FAILED(hr))
		return hr;
	SAFE_RELEASE(g_app.pSprite);
	hr = D3DXCreateSprite(pd3dDevice, &g_app.pSprite);
	if (FAILED(hr))
		return hr;
	GUI_DlgOnResetDevice();
	APP_InputOnResetDevice();
	luacall_ucOnResetDevice();
	return S_OK;
}

void APP_OnD3D9LostDevice(void *pUserContext)
{
	GUI_DlgResOnLostDevice();
	HDR_ReleaseResources();
	if (g_app.pFontSystem)
		g_app.pFontSystem->OnLostDevice();
	SAFE_RELEASE(g_app.pSprite);
	RES_OnLostDevice();
	GUI_DlgOnLostDevice();
	APP_InputOnLostDevice();
}

void APP_OnD3D9DestroyDevice(void *pUserContext)
{
	GUI_DlgResOnDestroyDevice();
	GUI_DlgOnDestroyDevice();
	HDR_ReleaseResources();
	SAFE_RELEASE(g_app.pFontSystem);
	SAFE_RELEASE(g_app.pSprite); // normally gone with the lost device already; it holds the device
	RES_OnDestroyDevice();
	SND_AppDestroyDevice();
	G_ParticlePoolClear();
}

void APP_OnFrameMove(double fTime, float fElapsedTime, void *pUserContext)
{
	if (fElapsedTime == 0.0f)
		return;
	const float dt = fElapsedTime > 0.1f ? 0.1f : fElapsedTime;
	g_frame.nFrame++;
	g_frame.fFrameTime = dt;
	g_frame.fGlobalTime += dt;
	APP_PublishEngineTime();
}

void APP_OnD3D9FrameRender(IDirect3DDevice9 *pd3dDevice, double fTime, float fElapsedTime, void *pUserContext)
{
	G_RenderFrame();
}

LRESULT APP_MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool *pbNoFurtherProcessing,
                    void *pUserContext)
{
	APP_InputOnMsgProc(hWnd, uMsg, wParam, lParam);
	switch (uMsg) {
	case WM_MOUSEMOVE:
	case WM_LBUTTONDOWN:
		g_frame.keyDown[0] = 1;
		return 0;
	case WM_LBUTTONUP:
		g_frame.keyDown[0] = 0;
		return 0;
	default:
		break;
	}
	// The dialogs get the mouse from the message step, not from these messages.
	if (uMsg >= 0x203 && uMsg <= 0x20D)
		return 1;
	GUI_DlgMsgProc(hWnd, uMsg, wParam, lParam);
	return 0;
}

void APP_KeyboardProc(UINT nChar, bool bKeyDown, bool bAltDown, void *pUserContext)
{
	if (bKeyDown) {
		g_frame.keyQueue[g_frame.nKeyQueue] = nChar;
		if (g_frame.nKeyQueue < 31)
			g_frame.nKeyQueue++;
		if (nChar < 256)
			g_frame.keyDown[nChar] = KEY_DOWN_MARK;
		APP_InputKeyDown(nChar);
	} else if (nChar < 256) {
		g_frame.keyDown[nChar] = 0;
	}
}

void APP_OnMouse(bool bLeftButtonDown, bool bRightButtonDown, bool bMiddleButtonDown, bool bSideButton1Down,
                 bool bSideButton2Down, int nMouseWheelDelta, int xPos, int yPos, void *pUserContext)
{
	if (bLeftButtonDown != APP_InputLeftButtonDown() && s_nButtonChanges < 32)
		s_buttonChanges[s_nButtonChanges++] = {bLeftButtonDown, (uint16_t)xPos, (uint16_t)yPos};
	APP_InputOnMouse(bLeftButtonDown, bRightButtonDown, bMiddleButtonDown, bSideButton1Down,
	                 bSideButton2Down);
}

void APP_RenderStats(int show)
{
	if (show <= 0)
		return;
	IDirect3DDevice9 *dev = g_frame.pd3dDevice;
	if (!dev || !g_app.pBackBufferDesc || !g_app.pFontSystem)
		return; // no device yet, or the font failed: nothing to draw with
	dev->BeginScene();
	D3DVIEWPORT9 vp = {0, 0, g_app.pBackBufferDesc->Width, g_app.pBackBufferDesc->Height, 0.0f, 1.0f};
	dev->SetViewport(&vp);
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	CDXUTTextHelper txt(g_app.pFontSystem, g_app.pSprite, 14);
	txt.Begin();
	g_app.fStatsShade += 0.001f;
	if (g_app.fStatsShade > 0.5f)
		g_app.fStatsShade = 0.0f;
	const float c = 0.5f + g_app.fStatsShade;
	txt.SetForegroundColor(D3DXCOLOR(c, c, c, 1.0f));
	txt.SetInsertionPos(0, 0);
	txt.DrawTextLine(DXUTGetFrameStats(true));
	txt.End();
	dev->EndScene();
}
