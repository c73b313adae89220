// win_window.h: what a window handle is on this platform: an SDL window and its Win32 state
// (class, styles, title, procedure, client size), plus the window functions the engine calls.
// Platform layer (win32). The device layer reaches the SDL window through WIN_SdlWindow.
// Windows made here are SDL GL windows, hidden until shown. Main thread only.
// GAP: SDL's window size is the client size; the frame around it belongs to the desktop's
// window manager. Window rectangles add a fixed Windows-style frame computed from the style
// (AdjustWindowRectEx), so sizes round-trip the way the engine expects.
#pragma once

#include <string>

#include "platform/win32/win_msg.h"
#include "platform/win32/win_types.h"

struct SDL_Window;
typedef intptr_t LONG_PTR;

struct HWND__
{
	SDL_Window *sdl = nullptr; // null for a window that was never shown on screen
	// Win32 state of windows made by CreateWindowExW (defaults for wrapped SDL windows).
	std::u16string className;
	std::u16string title;
	WNDPROC wndProc = nullptr;
	DWORD style = 0;
	DWORD exStyle = 0;
	UINT classStyle = 0;
	LONG_PTR userData = 0;
	bool ownsSdl = false;          // made by CreateWindowExW: DestroyWindow destroys the SDL window
	bool destroyed = false;        // DestroyWindow ran; the handle stays valid memory until forgotten
	bool keepSdlOnDestroy = false; // DestroyWindow only hides the SDL window (its owner ends it)
	bool minimized = false;
	bool maximized = false;
	int clientW = 0, clientH = 0; // last client size reported through WM_SIZE
};

// The SDL window behind a handle, or null.
SDL_Window *WIN_SdlWindow(HWND hwnd);
// The handle that wraps an SDL window, made on first request; null for null.
// The handle lives until WIN_ForgetSdlWindow.
HWND WIN_HwndFromSdl(SDL_Window *window);
void WIN_ForgetSdlWindow(SDL_Window *window);
// Destroys an SDL window kept past its handle (keepSdlOnDestroy); null is ignored.
void WIN_DestroySdlWindow(SDL_Window *window);
// The desktop size of display `display` while the video subsystem runs (it is not started
// here); false with 0 x 0 otherwise.
bool WIN_DesktopMode(int display, int *w, int *h);
// The handle of a live window with this SDL window id, or null.
HWND WIN_HwndFromSdlId(uint32_t windowId);

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                                  \
	(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_WINDOWEDGE 0x00000100L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags and special insert-after handles.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)(intptr_t)0)
#define HWND_BOTTOM ((HWND)(intptr_t)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

// GetWindowLongPtr indexes.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWLP_WNDPROC (-4)

// GetSystemMetrics indexes (frame sizes are the fixed values this layer uses).
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME 32
#define SM_CYSIZEFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CMOUSEBUTTONS 43
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CMONITORS 80
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

struct WNDCLASSEXW
{
	UINT cbSize;
	UINT style;
	WNDPROC lpfnWndProc;
	int cbClsExtra;
	int cbWndExtra;
	HINSTANCE hInstance;
	void *hIcon;
	void *hCursor;
	void *hbrBackground;
	LPCWSTR lpszMenuName;
	LPCWSTR lpszClassName;
	void *hIconSm;
};
typedef WNDCLASSEXW WNDCLASSW; // the fields the engine uses are the same

struct MINMAXINFO
{
	POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct MONITORINFO
{
	DWORD cbSize;
	RECT rcMonitor;
	RECT rcWork;
	DWORD dwFlags;
};
#define MONITORINFOF_PRIMARY 1
#define MONITOR_DEFAULTTONULL 0
#define MONITOR_DEFAULTTOPRIMARY 1
#define MONITOR_DEFAULTTONEAREST 2

// Classes: registered by name (case-insensitive). RegisterClassExW answers a non-zero atom, 0 when
// the name is taken or missing. UnregisterClassW: FALSE when unknown or a live window uses it.
WORD RegisterClassExW(const WNDCLASSEXW *wc);
WORD RegisterClassW(const WNDCLASSW *wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE hInstance);
BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSEXW *wc);

// Makes an SDL GL window (hidden unless WS_VISIBLE) whose client size is the given outer size
// less the style's frame. Sends WM_CREATE (a -1 answer destroys the window and gives null).
// Null, with a log line, when the class is unknown or SDL cannot make the window.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, void *menu, HINSTANCE instance, void *param);
// Sends WM_DESTROY, destroys the SDL window. FALSE for an unknown or already destroyed window.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
// SW_* commands; answers whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);

BOOL GetClientRect(HWND hWnd, RECT *r); // (0, 0, client width, client height)
BOOL GetWindowRect(HWND hWnd, RECT *r); // screen rectangle with the frame
BOOL AdjustWindowRect(RECT *r, DWORD style, BOOL bMenu);
BOOL AdjustWindowRectEx(RECT *r, DWORD style, BOOL bMenu, DWORD exStyle);
BOOL ClientToScreen(HWND hWnd, POINT *pt);
BOOL ScreenToClient(HWND hWnd, POINT *pt);
// Moves/resizes (outer size). A new client size sends WM_SIZE now.
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
int GetWindowTextW(HWND hWnd, LPWSTR buf, int maxCount); // units copied, without the 0
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value); // answers the old value
inline LONG GetWindowLongW(HWND h, int i)
{
	return (LONG)GetWindowLongPtrW(h, i);
}
inline LONG SetWindowLongW(HWND h, int i, LONG v)
{
	return (LONG)SetWindowLongPtrW(h, i, v);
}
// First live window whose title equals windowName exactly (and whose class matches when given).
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();
HWND GetFocus();
HWND SetFocus(HWND hWnd);
HWND GetActiveWindow();

// The desktop: a pseudo window whose rectangle is SDL's desktop display mode of display 0.
HWND GetDesktopWindow();
int GetSystemMetrics(int index);
HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO *info);

// Menus: this platform has none; GetMenu answers null, DestroyMenu FALSE for null.
void *GetMenu(HWND hWnd);
BOOL DestroyMenu(void *hMenu);

// Number of live windows made by CreateWindowExW.
int WIN_WindowCount();
// The message layer reports a state SDL announced (SIZE_RESTORED/MINIMIZED/MAXIMIZED, or a new
// client size with SIZE_RESTORED); WM_SIZE is sent when the window's recorded state differs.
void WIN_WindowNoteState(HWND hWnd, int sizeKind);
