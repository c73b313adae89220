// DXUTwnd.cpp: the main window procedure: keyboard and mouse consolidation into their
// callbacks, the message callback, size and activation handling. In this system WM_CLOSE only
// raises the application's exit request, only the Pause key acts, and Escape and Alt+Enter do
// nothing.
#include "platform/dxut/DXUT.h"

#include "platform/dxut/DXUT_local.h"
#include "platform/win32/win_cursor.h"

void DXUT_CheckForWindowSizeChange()
{
	DXUTState &st = DXUT_State();
	if (!st.device || st.ignoreSizeChange || !st.settings.d3d9.pp.Windowed || !st.hWnd)
		return;
	RECT cr;
	GetClientRect(st.hWnd, &cr);
	UINT w = (UINT)cr.right, h = (UINT)cr.bottom;
	if (w == 0 || h == 0)
		return;
	if (w == st.settings.d3d9.pp.BackBufferWidth && h == st.settings.d3d9.pp.BackBufferHeight)
		return;
	// The window's own size change met inside a device callback (a frame step's message pump
	// runs in one) waits for the end of the frame step, where the device can change.
	if (st.insideDeviceCallback) {
		st.sizeChangeDeferred = true;
		return;
	}
	DXUTDeviceSettings s = st.settings;
	s.d3d9.pp.BackBufferWidth = w;
	s.d3d9.pp.BackBufferHeight = h;
	DXUT_ChangeDevice(&s, false, false);
}

static void HandleMouse(DXUTState &st, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	if (!st.mouse || uMsg < WM_MOUSEFIRST || uMsg > WM_MOUSELAST)
		return;
	if (uMsg == WM_MOUSEMOVE && !st.mouseMove)
		return;
	int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
	int wheel = 0;
	if (uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL) {
		// Wheel messages come in screen coordinates.
		POINT p = {x, y};
		ScreenToClient(hWnd, &p);
		x = p.x;
		y = p.y;
		if (uMsg == WM_MOUSEWHEEL)
			wheel = GET_WHEEL_DELTA_WPARAM(wParam);
	}
	WORD keys = LOWORD(wParam);
	st.mouse((keys & MK_LBUTTON) != 0, (keys & MK_RBUTTON) != 0, (keys & MK_MBUTTON) != 0,
	         (keys & MK_XBUTTON1) != 0, (keys & MK_XBUTTON2) != 0, wheel, x, y, st.mouseCtx);
}

LRESULT CALLBACK DXUTStaticWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	DXUTState &st = DXUT_State();

	if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN || uMsg == WM_KEYUP || uMsg == WM_SYSKEYUP) {
		bool down = uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN;
		DWORD flags = HIWORD(lParam);
		bool alt = (flags & KF_ALTDOWN) != 0;
		st.keys[wParam & 0xFF] = down;
		if (st.keyboard)
			st.keyboard((UINT)wParam, down, alt, st.keyboardCtx);
	}
	HandleMouse(st, hWnd, uMsg, wParam, lParam);

	if (st.msgProc) {
		bool noFurther = false;
		LRESULT r = st.msgProc(hWnd, uMsg, wParam, lParam, &noFurther, st.msgProcCtx);
		if (noFurther)
			return r;
	}

	switch (uMsg) {
	case WM_PAINT:
		// While rendering is paused the window is still drawn, without presenting.
		if (DXUTIsRenderingPaused() && st.device && st.deviceObjectsReset && st.frameRender) {
			DXUTInsideCallback inside;
			st.frameRender(st.device, st.time, st.elapsedTime, st.frameRenderCtx);
		}
		break;

	case WM_SIZE:
		if (wParam == SIZE_MINIMIZED) {
			if (!st.minimized) {
				DXUTPause(true, true);
				st.minimized = true;
			}
			st.maximized = false;
			// GAP: a full-screen Direct3D device is lost when its window is minimised; the GL
			// context is not, so the framework marks the loss itself and resets on return.
			if (st.device && !st.settings.d3d9.pp.Windowed) {
				st.deviceLost = true;
				st.needReset = true;
			}
		} else {
			if (st.minimized) {
				DXUTPause(false, false);
				st.minimized = false;
				DXUT_CheckForWindowSizeChange();
			} else if (wParam == SIZE_MAXIMIZED) {
				st.maximized = true;
				DXUT_CheckForWindowSizeChange();
			} else if (st.maximized) {
				st.maximized = false;
				DXUT_CheckForWindowSizeChange();
			} else if (!st.inSizeMove) {
				DXUT_CheckForWindowSizeChange();
			}
		}
		break;

	case WM_GETMINMAXINFO:
		if (lParam) {
			MINMAXINFO *mm = (MINMAXINFO *)lParam;
			mm->ptMinTrackSize.x = 200;
			mm->ptMinTrackSize.y = 200;
		}
		break;

	case WM_ENTERSIZEMOVE:
		DXUTPause(true, true);
		st.inSizeMove = true;
		break;

	case WM_EXITSIZEMOVE:
		DXUTPause(false, false);
		st.inSizeMove = false;
		DXUT_CheckForWindowSizeChange();
		break;

	case WM_SETCURSOR:
		if (st.active && st.device && !st.settings.d3d9.pp.Windowed && !st.showCursorWhenFullScreen) {
			SetCursor(nullptr);
			return TRUE;
		}
		break;

	case WM_ACTIVATEAPP:
		if (wParam && !st.active) {
			st.active = true;
			if (st.minimizedWhileFullscreen) {
				DXUTPause(false, false);
				st.minimizedWhileFullscreen = false;
				// GAP: a Direct3D full-screen device comes back through a reset, which clips the
				// cursor again; the GL device is never lost by switching away, so the clip is
				// restored here.
				DXUT_SetupCursor();
			}
		} else if (!wParam && st.active) {
			st.active = false;
			if (st.device && !st.settings.d3d9.pp.Windowed) {
				ClipCursor(nullptr);
				DXUTPause(true, true);
				st.minimizedWhileFullscreen = true;
			}
		}
		break;

	case WM_ENTERMENULOOP:
		DXUTPause(true, true);
		break;
	case WM_EXITMENULOOP:
		DXUTPause(false, false);
		break;

	case WM_NCHITTEST:
		// No sizing or moving of a full-screen window.
		if (st.device && !st.settings.d3d9.pp.Windowed)
			return HTCLIENT;
		break;

	case WM_SYSCOMMAND:
		switch (wParam & 0xFFF0) {
		case SC_MOVE:
		case SC_SIZE:
		case SC_MAXIMIZE:
		case SC_KEYMENU:
			if (st.device && !st.settings.d3d9.pp.Windowed)
				return 0;
			break;
		case SC_MONITORPOWER:
		case SC_SCREENSAVE:
			if (st.device && !st.settings.d3d9.pp.Windowed)
				return 0;
			break;
		}
		break;

	case WM_SYSKEYDOWN:
		// F10 would open the window menu; Alt+Enter does not switch to full screen here.
		if (wParam == VK_F10 || wParam == VK_RETURN)
			return 0;
		break;

	case WM_KEYUP:
		if (wParam == VK_F10)
			return 0;
		break;

	case WM_KEYDOWN:
		// Only the Pause key acts; Escape does not close the window.
		if (wParam == VK_PAUSE && st.handlePause) {
			if (DXUTIsTimePaused())
				DXUTPause(false, false);
			else
				DXUTPause(true, false);
		}
		return 0;

	case WM_CLOSE:
		// The window stays: the application decides when to stop.
		if (st.onClose)
			st.onClose();
		return 0;

	case WM_POWERBROADCAST:
		switch (wParam) {
		case PBT_APMQUERYSUSPEND:
			return TRUE;
		case PBT_APMRESUMESUSPEND:
			// The clock ran on while suspended: restart the timer and the statistics interval.
			DXUTGetGlobalTimer()->Reset();
			st.lastStatsUpdateTime = 0;
			return TRUE;
		}
		break;

	case WM_DESTROY:
		PostQuitMessage(0);
		break;
	}
	return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
