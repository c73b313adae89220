// win_window.cpp: window classes and windows over SDL windows (see win_window.h).
// The Win32 state lives in HWND__; SDL holds the real window. Handles of destroyed windows stay
// allocated (flagged destroyed) so a stale handle in a queued message is never a dangling one.
#include "platform/win32/win_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/win32/win_sdl.h"
#include "platform/win32/win_text.h"
#include "sys/dbg_console.h"

// Window arithmetic on script-given numbers saturates at the ends of the int range instead of
// overflowing.
static int SatInt(int64_t v)
{
	// Callers widen to int64_t before they add, so the sum itself can't wrap: x = 2147483647 plus
	// a frame of 4 arrives as 2147483651 and leaves as 2147483647.
	return (int)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

namespace {

struct ClassRec
{
	std::u16string name;
	UINT style = 0;
	WNDPROC proc = nullptr;
	WORD atom = 0;
};

// Maps each SDL window to its one handle, both for windows made by CreateWindowExW and for wrapped
// ones. The function-local static is built on first use, so it doesn't depend on the order of
// static initialisation.
std::map<SDL_Window *, HWND__ *> &HandleTable()
{
	static std::map<SDL_Window *, HWND__ *> table;
	return table;
}

// FindClass hands out pointers into this vector, so registering or unregistering a class can
// invalidate them.
std::vector<ClassRec> &Classes()
{
	static std::vector<ClassRec> v;
	return v;
}

// Holds the windows of CreateWindowExW in creation order until DestroyWindow takes them out.
// Wrapped SDL windows appear only in HandleTable.
std::vector<HWND__ *> &LiveWindows()
{
	static std::vector<HWND__ *> v;
	return v;
}

HWND__ desktopWindow;
HWND foreground = nullptr;
HWND focus = nullptr;
WORD nextAtom = 0xC000;

ClassRec *FindClass(LPCWSTR name)
{
	if (!name)
		return nullptr;
	for (ClassRec &c : Classes())
		if (WIN_EqualNoCase(c.name, name))
			return &c;
	return nullptr;
}

// Only handles this layer made are looked into: a stale or made-up handle answers false.
bool Live(HWND h)
{
	if (!h)
		return false;
	// Both searches compare pointer values first and read h->destroyed only after a match. That
	// lets callers pass freed handles or values like HWND_TOPMOST without h being dereferenced.
	auto &v = LiveWindows();
	if (std::find(v.begin(), v.end(), h) != v.end())
		return !h->destroyed;
	for (auto &kv : HandleTable())
		if (kv.second == h)
			return !h->destroyed;
	return false;
}

// Frame thickness the style adds on each side (our fixed metrics, see GetSystemMetrics).
void FrameOf(DWORD style, RECT *f)
{
	int side = 0, top = 0;
	if (style & WS_THICKFRAME)
		side = GetSystemMetrics(SM_CXSIZEFRAME);
	else if (style & WS_DLGFRAME)
		side = GetSystemMetrics(SM_CXFIXEDFRAME);
	else if (style & WS_BORDER)
		side = GetSystemMetrics(SM_CXBORDER);
	// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain border
	// alone gets no title bar height.
	if ((style & WS_CAPTION) == WS_CAPTION)
		top = GetSystemMetrics(SM_CYCAPTION);
	f->left = side;
	f->right = side;
	// WS_OVERLAPPEDWINDOW gives 4 on the left, right and bottom, and 4 + 23 = 27 on top.
	f->top = side + top;
	f->bottom = side;
}

} // namespace

SDL_Window *WIN_SdlWindow(HWND hwnd)
{
	return hwnd ? hwnd->sdl : nullptr;
}

HWND WIN_HwndFromSdl(SDL_Window *window)
{
	if (!window)
		return nullptr;
	// The reference into the map lets one lookup serve both cases: a new entry starts null and is
	// filled in below, while a known window, including one made by CreateWindowExW, gives back its
	// existing handle.
	HWND__ *&slot = HandleTable()[window];
	if (!slot) {
		slot = new HWND__;
		slot->sdl = window;
	}
	return slot;
}

void WIN_ForgetSdlWindow(SDL_Window *window)
{
	auto it = HandleTable().find(window);
	if (it == HandleTable().end())
		return;
	// Only wrappers are freed here, so pointers to them must not be used afterwards. A handle from
	// CreateWindowExW loses its table entry but keeps its memory.
	if (!it->second->ownsSdl)
		delete it->second;
	HandleTable().erase(it);
}

void WIN_DestroySdlWindow(SDL_Window *window)
{
	if (window)
		SDL_DestroyWindow(window);
}

bool WIN_DesktopMode(int display, int *w, int *h)
{
	SDL_DisplayMode m;
	if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(display, &m) == 0) {
		*w = m.w;
		*h = m.h;
		return true;
	}
	*w = *h = 0;
	return false;
}

HWND WIN_HwndFromSdlId(uint32_t windowId)
{
	SDL_Window *w = SDL_GetWindowFromID(windowId);
	if (!w)
		return nullptr;
	// Uses find rather than operator[] so that an event for an unknown SDL window doesn't add an
	// entry to the table.
	auto it = HandleTable().find(w);
	if (it == HandleTable().end() || it->second->destroyed)
		return nullptr;
	return it->second;
}

int WIN_WindowCount()
{
	return (int)LiveWindows().size();
}

WORD RegisterClassExW(const WNDCLASSEXW *wc)
{
	if (!wc || !wc->lpszClassName || !wc->lpszClassName[0] || FindClass(wc->lpszClassName))
		return 0;
	ClassRec c;
	c.name = wc->lpszClassName;
	c.style = wc->style;
	c.proc = wc->lpfnWndProc;
	// Atoms count up from 0xC000 and aren't handed back by UnregisterClassW: the first class gets
	// 0xC000, the second 0xC001.
	c.atom = nextAtom++;
	Classes().push_back(c);
	return c.atom;
}

WORD RegisterClassW(const WNDCLASSW *wc)
{
	return RegisterClassExW(wc);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
	ClassRec *c = FindClass(className);
	if (!c)
		return FALSE;
	for (HWND h : LiveWindows())
		if (WIN_EqualNoCase(h->className, className))
			return FALSE;
	// Turns the pointer from FindClass into an index for erase; the third class gives 2. Later
	// classes move down, so pointers to them are stale after this.
	Classes().erase(Classes().begin() + (c - Classes().data()));
	return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW *wc)
{
	ClassRec *c = FindClass(className);
	if (!c || !wc)
		return FALSE;
	*wc = WNDCLASSEXW{};
	wc->cbSize = sizeof(WNDCLASSEXW);
	wc->style = c->style;
	wc->lpfnWndProc = c->proc;
	// This points into the class record itself, so the caller must copy the name if it is needed
	// after classes are registered or unregistered.
	wc->lpszClassName = c->name.c_str();
	return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, void *, HINSTANCE, void *)
{
	ClassRec *c = FindClass(className);
	if (!c) {
		S_ConsolePrintfE("CreateWindowExW: class not registered\n");
		return nullptr;
	}
	if (!WIN_SdlStartVideo())
		return nullptr;
	RECT f;
	FrameOf(style, &f);
	// The caller gives an outer size and SDL wants the client size. With WS_OVERLAPPEDWINDOW, 800
	// x 600 becomes 800 - 4 - 4 = 792 by 600 - 27 - 4 = 569. Each CW_USEDEFAULT dimension is taken
	// as a client size of 640 or 480, with no frame removed.
	int cw = width == CW_USEDEFAULT ? 640 : SatInt((int64_t)width - f.left - f.right);
	int ch = height == CW_USEDEFAULT ? 480 : SatInt((int64_t)height - f.top - f.bottom);
	// A request smaller than its frame would come out zero or negative, so the client area is held
	// to at least 1 x 1.
	cw = std::max(cw, 1);
	ch = std::max(ch, 1);
	int cx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : SatInt((int64_t)x + f.left);
	// The test is on x for both axes: when x is CW_USEDEFAULT, y is ignored and SDL chooses the
	// whole position.
	int cy = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : SatInt((int64_t)y + f.top);
	Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
	if (style & WS_THICKFRAME)
		flags |= SDL_WINDOW_RESIZABLE;
	// Borderless applies when neither a caption bit nor the sizing frame is set, and also to every
	// WS_POPUP window, even one with a caption.
	if (!(style & (WS_CAPTION | WS_THICKFRAME)) || (style & WS_POPUP))
		flags |= SDL_WINDOW_BORDERLESS;
	std::string title8 = WIN_Utf16ToUtf8(windowName ? windowName : u"");
	SDL_Window *sw = SDL_CreateWindow(title8.c_str(), cx, cy, cw, ch, flags);
	if (!sw) {
		S_ConsolePrintfE("CreateWindowExW: SDL_CreateWindow failed: %s\n", SDL_GetError());
		return nullptr;
	}
	HWND__ *h = new HWND__;
	h->sdl = sw;
	// The class data is copied into the window, so later messages don't depend on the record in
	// Classes, which the procedure could move by registering another class.
	h->className = c->name;
	h->title = windowName ? windowName : u"";
	h->wndProc = c->proc;
	// Visibility isn't stored in the style; GetWindowLongPtrW adds WS_VISIBLE from SDL's current
	// state.
	h->style = style & ~WS_VISIBLE;
	h->exStyle = exStyle;
	h->classStyle = c->style;
	h->ownsSdl = true;
	// Records the size SDL really gave, which may differ from the request, as the baseline
	// SendSizeIfChanged compares with.
	SDL_GetWindowSize(sw, &h->clientW, &h->clientH);
	HandleTable()[sw] = h;
	LiveWindows().push_back(h);
	// Both tables are filled before WM_CREATE so that the procedure can already use the handle
	// with the other window functions. A refusal goes through DestroyWindow, so the procedure also
	// receives WM_DESTROY.
	if (h->wndProc && h->wndProc(h, WM_CREATE, 0, 0) == -1) {
		DestroyWindow(h);
		return nullptr;
	}
	if (style & WS_VISIBLE)
		ShowWindow(h, SW_SHOW);
	return h;
}

BOOL DestroyWindow(HWND hWnd)
{
	if (!Live(hWnd) || !hWnd->ownsSdl)
		return FALSE;
	// WM_DESTROY goes out while the handle is still live and its SDL window exists, so the
	// procedure can still query it.
	if (hWnd->wndProc)
		hWnd->wndProc(hWnd, WM_DESTROY, 0, 0);
	hWnd->destroyed = true;
	hWnd->wndProc = nullptr;
	auto &v = LiveWindows();
	v.erase(std::remove(v.begin(), v.end(), hWnd), v.end());
	if (foreground == hWnd)
		foreground = nullptr;
	if (focus == hWnd)
		focus = nullptr;
	if (hWnd->sdl) {
		// The table entry goes before the SDL window does, because SDL may later reuse the address
		// for a new window, which must not find this old handle.
		HandleTable().erase(hWnd->sdl);
		if (hWnd->keepSdlOnDestroy)
			SDL_HideWindow(hWnd->sdl);
		else
			SDL_DestroyWindow(hWnd->sdl);
		// With the pointer cleared, WIN_SdlWindow answers null for a stale handle instead of a
		// destroyed SDL window.
		hWnd->sdl = nullptr;
	}
	return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
	return hWnd == &desktopWindow || Live(hWnd);
}

BOOL IsWindowVisible(HWND hWnd)
{
	if (!Live(hWnd) || !hWnd->sdl)
		return FALSE;
	return (SDL_GetWindowFlags(hWnd->sdl) & SDL_WINDOW_SHOWN) != 0;
}

BOOL IsIconic(HWND hWnd)
{
	return Live(hWnd) && hWnd->minimized;
}

BOOL IsZoomed(HWND hWnd)
{
	return Live(hWnd) && hWnd->maximized;
}

// Reports a client-size or state change the way Windows does: WM_SIZE sent at once.
static void SendSizeIfChanged(HWND h, bool minimized, bool maximized)
{
	int w = 0, hh = 0;
	SDL_GetWindowSize(h->sdl, &w, &hh);
	// A change of state is reported even at the same size, so restoring a minimised window sends
	// WM_SIZE although its recorded client size never changed. While it stays minimised, size
	// differences are ignored.
	bool stateChanged = minimized != h->minimized || maximized != h->maximized;
	if (!stateChanged && (minimized || (w == h->clientW && hh == h->clientH)))
		return;
	// The record is updated before the message goes out, so a handler that asks IsIconic or
	// resizes the window again sees the new state, and a repeat report of the same state sends
	// nothing.
	h->minimized = minimized;
	h->maximized = maximized;
	if (!minimized) {
		h->clientW = w;
		h->clientH = hh;
	}
	WPARAM kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
	LPARAM lp = minimized ? 0 : MAKELPARAM(w, hh);
	SendMessageW(h, WM_SIZE, kind, lp);
}

void WIN_WindowNoteState(HWND h, int kind)
{
	if (!Live(h) || !h->sdl)
		return;
	// SIZE_RESTORED also stands for a plain size change, so the last branch keeps the maximised
	// flag; resizing a maximised window is then still reported as SIZE_MAXIMIZED.
	if (kind == SIZE_MINIMIZED)
		SendSizeIfChanged(h, true, false);
	else if (kind == SIZE_MAXIMIZED)
		SendSizeIfChanged(h, false, true);
	else
		SendSizeIfChanged(h, false, h->minimized ? false : h->maximized);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
	if (!Live(hWnd) || !hWnd->sdl)
		return FALSE;
	BOOL was = IsWindowVisible(hWnd);
	switch (nCmdShow) {
	case SW_HIDE:
		SDL_HideWindow(hWnd->sdl);
		break;
	case SW_MINIMIZE:
	case SW_SHOWMINIMIZED:
	case SW_SHOWMINNOACTIVE:
		SDL_ShowWindow(hWnd->sdl);
		SDL_MinimizeWindow(hWnd->sdl);
		// Sends WM_SIZE before ShowWindow returns. When SDL's own event later reaches
		// WIN_WindowNoteState, the recorded state already matches, so it isn't reported twice.
		SendSizeIfChanged(hWnd, true, false);
		break;
	case SW_SHOWMAXIMIZED:
		SDL_ShowWindow(hWnd->sdl);
		SDL_MaximizeWindow(hWnd->sdl);
		SendSizeIfChanged(hWnd, false, true);
		break;
	case SW_RESTORE:
		SDL_ShowWindow(hWnd->sdl);
		SDL_RestoreWindow(hWnd->sdl);
		SendSizeIfChanged(hWnd, false, false);
		break;
	default:
		SDL_ShowWindow(hWnd->sdl);
		break;
	}
	return was;
}

BOOL UpdateWindow(HWND hWnd)
{
	// Nothing is painted here; the answer only tells whether the handle is valid.
	return IsWindow(hWnd);
}

static void DesktopSize(int *w, int *h)
{
	SDL_DisplayMode m;
	// Unlike WIN_DesktopMode, this starts the video subsystem if needed, so asking for screen
	// metrics can initialise SDL video.
	if (WIN_SdlStartVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0) {
		*w = m.w;
		*h = m.h;
	} else {
		*w = 0;
		*h = 0;
	}
}

BOOL GetClientRect(HWND hWnd, RECT *r)
{
	if (!r)
		return FALSE;
	// The desktop handle is in neither table, so it must be handled before the Live test, which
	// would reject it.
	if (hWnd == &desktopWindow) {
		int w, h;
		DesktopSize(&w, &h);
		*r = RECT{0, 0, w, h};
		return TRUE;
	}
	if (!Live(hWnd) || !hWnd->sdl)
		return FALSE;
	int w = 0, h = 0;
	// GAP: a minimised Windows window has a 0 x 0 client area; SDL keeps the size.
	if (!hWnd->minimized)
		SDL_GetWindowSize(hWnd->sdl, &w, &h);
	*r = RECT{0, 0, w, h};
	return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT *r)
{
	if (!r)
		return FALSE;
	if (hWnd == &desktopWindow)
		return GetClientRect(hWnd, r);
	if (!Live(hWnd) || !hWnd->sdl)
		return FALSE;
	int x = 0, y = 0, w = 0, h = 0;
	SDL_GetWindowPosition(hWnd->sdl, &x, &y);
	SDL_GetWindowSize(hWnd->sdl, &w, &h);
	RECT f;
	// SDL reports the client origin and size, and the frame is added around them. A 792 x 569
	// client at (100, 100) with WS_OVERLAPPEDWINDOW gives (96, 73, 896, 673), which is 800 x 600
	// again.
	FrameOf(hWnd->style, &f);
	*r = RECT{SatInt((int64_t)x - f.left), SatInt((int64_t)y - f.top), SatInt((int64_t)x + w + f.right),
	          SatInt((int64_t)y + h + f.bottom)};
	return TRUE;
}

BOOL AdjustWindowRect(RECT *r, DWORD style, BOOL bMenu)
{
	return AdjustWindowRectEx(r, style, bMenu, 0);
}

BOOL AdjustWindowRectEx(RECT *r, DWORD style, BOOL bMenu, DWORD)
{
	if (!r)
		return FALSE;
	RECT f;
	FrameOf(style, &f);
	r->left = SatInt((int64_t)r->left - f.left);
	// A menu adds a fixed 20 rows above the client area; the extended style has no effect on the
	// result.
	r->top = SatInt((int64_t)r->top - f.top - (bMenu ? 20 : 0));
	r->right = SatInt((int64_t)r->right + f.right);
	r->bottom = SatInt((int64_t)r->bottom + f.bottom);
	return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT *pt)
{
	if (!pt || !Live(hWnd) || !hWnd->sdl)
		return FALSE;
	int x = 0, y = 0;
	SDL_GetWindowPosition(hWnd->sdl, &x, &y);
	pt->x += x;
	pt->y += y;
	return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT *pt)
{
	if (!pt || !Live(hWnd) || !hWnd->sdl)
		return FALSE;
	int x = 0, y = 0;
	SDL_GetWindowPosition(hWnd->sdl, &x, &y);
	pt->x -= x;
	pt->y -= y;
	return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
	if (!Live(hWnd) || !hWnd->sdl)
		return FALSE;
	RECT f;
	FrameOf(hWnd->style, &f);
	if (!(flags & SWP_NOMOVE))
		SDL_SetWindowPosition(hWnd->sdl, SatInt((int64_t)x + f.left), SatInt((int64_t)y + f.top));
	if (!(flags & SWP_NOSIZE)) {
		int w = std::max(1, SatInt((int64_t)cx - f.left - f.right));
		int h = std::max(1, SatInt((int64_t)cy - f.top - f.bottom));
		SDL_SetWindowSize(hWnd->sdl, w, h);
	}
	// Only the two topmost values change the stacking; any other insertAfter is ignored. It is
	// compared but never dereferenced, since these values aren't real pointers.
	if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
		SDL_SetWindowAlwaysOnTop(hWnd->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
	if (flags & SWP_SHOWWINDOW)
		SDL_ShowWindow(hWnd->sdl);
	if (flags & SWP_HIDEWINDOW)
		SDL_HideWindow(hWnd->sdl);
	// Skipped while minimised, because passing false for the minimised state would report the
	// window as restored.
	if (!(flags & SWP_NOSIZE) && !hWnd->minimized)
		SendSizeIfChanged(hWnd, false, hWnd->maximized);
	return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL)
{
	return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text)
{
	if (!Live(hWnd))
		return FALSE;
	hWnd->title = text ? text : u"";
	if (hWnd->sdl)
		SDL_SetWindowTitle(hWnd->sdl, WIN_Utf16ToUtf8(hWnd->title).c_str());
	return TRUE;
}

int GetWindowTextW(HWND hWnd, LPWSTR buf, int maxCount)
{
	if (!buf || maxCount <= 0)
		return 0;
	buf[0] = 0;
	if (!Live(hWnd))
		return 0;
	// One unit is kept for the terminator: a title of 10 units with maxCount 5 copies 4 and
	// returns 4.
	int n = std::min((int)hWnd->title.size(), maxCount - 1);
	std::copy(hWnd->title.begin(), hWnd->title.begin() + n, buf);
	buf[n] = 0;
	return n;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int index)
{
	if (!Live(hWnd))
		return 0;
	switch (index) {
	case GWL_STYLE:
		return (LONG_PTR)(hWnd->style | (IsWindowVisible(hWnd) ? WS_VISIBLE : 0) |
		                  (hWnd->minimized ? WS_MINIMIZE : 0) | (hWnd->maximized ? WS_MAXIMIZE : 0));
	case GWL_EXSTYLE:
		return (LONG_PTR)hWnd->exStyle;
	case GWLP_USERDATA:
		return hWnd->userData;
	case GWLP_WNDPROC:
		return (LONG_PTR)hWnd->wndProc;
	}
	return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value)
{
	if (!Live(hWnd))
		return 0;
	LONG_PTR old = GetWindowLongPtrW(hWnd, index);
	switch (index) {
	case GWL_STYLE:
		// The three state bits are dropped because GetWindowLongPtrW computes them afresh. Writing
		// back a value read from there therefore doesn't freeze an old state, and setting
		// WS_VISIBLE here doesn't show the window.
		hWnd->style = (DWORD)value & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
		if (hWnd->sdl) {
			SDL_SetWindowResizable(hWnd->sdl, (hWnd->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
			SDL_SetWindowBordered(hWnd->sdl,
			                      (hWnd->style & (WS_CAPTION | WS_THICKFRAME)) ? SDL_TRUE : SDL_FALSE);
		}
		break;
	case GWL_EXSTYLE:
		hWnd->exStyle = (DWORD)value;
		break;
	case GWLP_USERDATA:
		hWnd->userData = value;
		break;
	case GWLP_WNDPROC:
		hWnd->wndProc = (WNDPROC)value;
		break;
	}
	return old;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
	// A null argument matches everything, so two nulls give the oldest live window. Titles compare
	// exactly, class names without regard to case.
	for (HWND h : LiveWindows()) {
		if (className && !WIN_EqualNoCase(h->className, className))
			continue;
		if (windowName && h->title != windowName)
			continue;
		return h;
	}
	return nullptr;
}

BOOL SetForegroundWindow(HWND hWnd)
{
	if (!Live(hWnd))
		return FALSE;
	if (hWnd->sdl)
		SDL_RaiseWindow(hWnd->sdl);
	foreground = hWnd;
	return TRUE;
}

HWND GetForegroundWindow()
{
	// Checked again on each read because WIN_ForgetSdlWindow can free a wrapped handle without
	// clearing this variable.
	return Live(foreground) ? foreground : nullptr;
}

HWND GetFocus()
{
	return Live(focus) ? focus : nullptr;
}

HWND SetFocus(HWND hWnd)
{
	HWND old = GetFocus();
	// A null handle clears the focus, but a stale one leaves it unchanged and answers null. No
	// focus messages are sent.
	if (hWnd && !Live(hWnd))
		return nullptr;
	focus = hWnd;
	return old;
}

HWND GetActiveWindow()
{
	return GetForegroundWindow();
}

HWND GetDesktopWindow()
{
	return &desktopWindow;
}

int GetSystemMetrics(int index)
{
	int w = 0, h = 0;
	switch (index) {
	case SM_CXSCREEN:
	case SM_CXVIRTUALSCREEN:
		DesktopSize(&w, &h);
		return w;
	case SM_CYSCREEN:
	case SM_CYVIRTUALSCREEN:
		DesktopSize(&w, &h);
		return h;
	case SM_CYCAPTION:
		// FrameOf builds on these fixed metrics, so changing one shifts the client size of every
		// framed window and the results of AdjustWindowRectEx. An index not listed here gives 0.
		return 23;
	case SM_CXBORDER:
	case SM_CYBORDER:
		return 1;
	case SM_CXFIXEDFRAME:
	case SM_CYFIXEDFRAME:
		return 3;
	case SM_CXSIZEFRAME:
	case SM_CYSIZEFRAME:
		return 4;
	case SM_CXDOUBLECLK:
	case SM_CYDOUBLECLK:
		return 4;
	case SM_CXMINTRACK:
		return 136;
	case SM_CYMINTRACK:
		return 39;
	case SM_CMOUSEBUTTONS:
		return 5;
	case SM_CMONITORS:
		return WIN_SdlStartVideo() ? std::max(1, SDL_GetNumVideoDisplays()) : 0;
	}
	return 0;
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD)
{
	int index = 0;
	// Falls back to display 0 when the handle isn't live or SDL answers with a negative error; the
	// flags argument is ignored.
	if (Live(hWnd) && hWnd->sdl)
		index = std::max(0, SDL_GetWindowDisplayIndex(hWnd->sdl));
	// Monitor handles are display indexes plus one (never null).
	return (HMONITOR)(uintptr_t)(index + 1);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO *info)
{
	if (!info || !monitor || !WIN_SdlStartVideo())
		return FALSE;
	// Undoes the plus one of MonitorFromWindow. A handle beyond the last display fails in
	// SDL_GetDisplayBounds and gives FALSE.
	int index = (int)(uintptr_t)monitor - 1;
	SDL_Rect b, u;
	if (SDL_GetDisplayBounds(index, &b) != 0)
		return FALSE;
	if (SDL_GetDisplayUsableBounds(index, &u) != 0)
		u = b;
	info->rcMonitor = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
	info->rcWork = RECT{u.x, u.y, u.x + u.w, u.y + u.h};
	info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
	return TRUE;
}

void *GetMenu(HWND)
{
	return nullptr;
}

BOOL DestroyMenu(void *hMenu)
{
	return hMenu ? TRUE : FALSE;
}
