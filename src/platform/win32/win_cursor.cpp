// win_cursor.cpp: the cursor over SDL's mouse (see win_cursor.h).
// A cursor handle is the id of a system cursor (IDC_*); the SDL cursors are made on first use.
#include "platform/win32/win_cursor.h"

#include <SDL.h>

#include <map>

#include "platform/win32/win_window.h"

namespace {

int displayCount = 0;
bool clipped = false;
RECT clipRect = {0, 0, 0, 0};
POINT screenPos = {0, 0};
HCURSOR current = (HCURSOR)IDC_ARROW;
HWND capture = nullptr;

bool VideoUp()
{
	return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The cursor image shows while the counter is not negative and a shape is set.
void Apply()
{
	if (!VideoUp())
		return;
	SDL_ShowCursor(displayCount >= 0 && current ? SDL_ENABLE : SDL_DISABLE);
}

SDL_SystemCursor SystemCursorOf(uintptr_t id)
{
	switch (id) {
	case 32513:
		return SDL_SYSTEM_CURSOR_IBEAM;
	case 32514:
		return SDL_SYSTEM_CURSOR_WAIT;
	case 32515:
		return SDL_SYSTEM_CURSOR_CROSSHAIR;
	case 32649:
		return SDL_SYSTEM_CURSOR_HAND;
	}
	return SDL_SYSTEM_CURSOR_ARROW;
}

// The SDL window whose screen area holds the point, or null.
SDL_Window *WindowAt(int x, int y, int *cx, int *cy)
{
	SDL_Window *w = SDL_GetMouseFocus();
	if (!w)
		w = SDL_GetKeyboardFocus();
	if (!w)
		return nullptr;
	int wx, wy;
	SDL_GetWindowPosition(w, &wx, &wy);
	*cx = x - wx;
	*cy = y - wy;
	return w;
}

void Clamp(POINT &p)
{
	if (!clipped)
		return;
	if (p.x < clipRect.left)
		p.x = clipRect.left;
	if (p.y < clipRect.top)
		p.y = clipRect.top;
	if (p.x > clipRect.right - 1)
		p.x = clipRect.right - 1;
	if (p.y > clipRect.bottom - 1)
		p.y = clipRect.bottom - 1;
}

} // namespace

int ShowCursor(BOOL bShow)
{
	displayCount += bShow ? 1 : -1;
	Apply();
	return displayCount;
}

BOOL GetCursorPos(POINT *pt)
{
	if (!pt)
		return FALSE;
	*pt = screenPos;
	if (VideoUp()) {
		// A real desktop knows the pointer; the headless driver only knows what we were told.
		// GAP: on X11 SDL's global pointer state is refreshed only by device motion and stays
		// stale after a warp (SetCursorPos, a remote desktop), so the pointer is taken from the
		// window holding the mouse focus: its position plus SDL's mouse state in it.
		SDL_Window *focus = SDL_GetMouseFocus();
		if (focus && SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen")) {
			int wx = 0, wy = 0, mx = 0, my = 0;
			SDL_GetWindowPosition(focus, &wx, &wy);
			SDL_GetMouseState(&mx, &my);
			pt->x = wx + mx;
			pt->y = wy + my;
		}
	}
	return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
	POINT p = {x, y};
	Clamp(p);
	screenPos = p;
	int cx, cy;
	if (VideoUp()) {
		if (SDL_Window *w = WindowAt(p.x, p.y, &cx, &cy))
			SDL_WarpMouseInWindow(w, cx, cy);
		else
			SDL_WarpMouseGlobal(p.x, p.y);
	}
	return TRUE;
}

BOOL ClipCursor(const RECT *r)
{
	if (!r) {
		clipped = false;
		if (VideoUp())
			if (SDL_Window *w = SDL_GetMouseFocus())
				SDL_SetWindowMouseRect(w, nullptr);
		return TRUE;
	}
	clipped = true;
	clipRect = *r;
	Clamp(screenPos);
	int cx, cy;
	if (VideoUp()) {
		if (SDL_Window *w = WindowAt(r->left, r->top, &cx, &cy)) {
			SDL_Rect sr = {cx, cy, r->right - r->left, r->bottom - r->top};
			SDL_SetWindowMouseRect(w, &sr);
		}
	}
	return TRUE;
}

BOOL GetClipCursor(RECT *r)
{
	if (!r)
		return FALSE;
	if (clipped) {
		*r = clipRect;
	} else {
		int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
		*r = RECT{0, 0, w, h};
	}
	return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR name)
{
	uintptr_t id = (uintptr_t)name;
	if (hInstance || (id != 32512 && id != 32513 && id != 32514 && id != 32515 && id != 32649))
		return nullptr;
	return (HCURSOR)name;
}

HCURSOR SetCursor(HCURSOR cursor)
{
	HCURSOR old = current;
	current = cursor;
	if (cursor && VideoUp()) {
		static std::map<uintptr_t, SDL_Cursor *> made;
		SDL_Cursor *&c = made[(uintptr_t)cursor];
		if (!c)
			c = SDL_CreateSystemCursor(SystemCursorOf((uintptr_t)cursor));
		if (c)
			SDL_SetCursor(c);
	}
	Apply();
	return old;
}

HCURSOR GetCursor()
{
	return current;
}

HWND SetCapture(HWND hWnd)
{
	HWND old = capture;
	capture = hWnd;
	if (VideoUp())
		SDL_CaptureMouse(hWnd ? SDL_TRUE : SDL_FALSE);
	return old;
}

BOOL ReleaseCapture()
{
	capture = nullptr;
	if (VideoUp())
		SDL_CaptureMouse(SDL_FALSE);
	return TRUE;
}

HWND GetCapture()
{
	return capture;
}

void WIN_CursorResetForTest()
{
	displayCount = 0;
	clipped = false;
	capture = nullptr;
	current = (HCURSOR)IDC_ARROW;
	screenPos = POINT{0, 0};
	Apply();
}

void WIN_CursorNoteScreenPos(int x, int y)
{
	screenPos = POINT{x, y};
}
