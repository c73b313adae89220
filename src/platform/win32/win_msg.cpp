// win_msg.cpp: the message queue and the translation of SDL events into window messages
// (see win_msg.h). Key, mouse and window events become the messages Windows would deliver for
// them, in the order SDL delivers the events.
#include "platform/win32/win_msg.h"
#include "platform/win32/win_imm.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

#include "platform/win32/win_cursor.h"
#include "platform/win32/win_keymap.h"
#include "platform/win32/win_text.h"
#include "platform/win32/win_window.h"

namespace {

std::deque<MSG> queue;
bool quitPosted = false;
int quitCode = 0;
DWORD lastMessageTime = 0;

BYTE keyState[256]; // 0x80 down, 0x01 toggled
UINT doubleClickTime = 500;
LPARAM lastKeyDownLParam = 0; // WM_CHAR carries the lParam of the key that made it
bool lastKeyDownSys = false;  // the last key press was a system key (Alt held)
SDL_Keycode lastKeyDownSym = 0;

// The last button press, for double clicks.
struct LastClick
{
	HWND hwnd = nullptr;
	UINT button = 0; // 1 left, 2 right, 3 middle, 4 x1, 5 x2
	DWORD time = 0;
	int x = 0, y = 0;
	bool valid = false;
} lastClick;

POINT lastClient = {0, 0};
std::vector<WIN_SdlEventListener> listeners;

bool Down(int vk)
{
	return (keyState[vk & 0xFF] & 0x80) != 0;
}

void SetKey(int vk, bool down)
{
	vk &= 0xFF;
	if (down) {
		if (!(keyState[vk] & 0x80))
			keyState[vk] ^= 0x01; // toggles on each new press, as Windows counts it
		keyState[vk] |= 0x80;
	} else {
		keyState[vk] &= (BYTE)~0x80;
	}
}

// The combined modifier keys follow their left and right keys.
void UpdateCombined()
{
	auto comb = [](int both, int l, int r) {
		bool d = Down(l) || Down(r);
		if (d != Down(both))
			SetKey(both, d);
	};
	comb(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
	comb(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
	comb(VK_MENU, VK_LMENU, VK_RMENU);
}

WPARAM MouseKeys()
{
	WPARAM w = 0;
	if (Down(VK_LBUTTON))
		w |= MK_LBUTTON;
	if (Down(VK_RBUTTON))
		w |= MK_RBUTTON;
	if (Down(VK_SHIFT))
		w |= MK_SHIFT;
	if (Down(VK_CONTROL))
		w |= MK_CONTROL;
	if (Down(VK_MBUTTON))
		w |= MK_MBUTTON;
	if (Down(VK_XBUTTON1))
		w |= MK_XBUTTON1;
	if (Down(VK_XBUTTON2))
		w |= MK_XBUTTON2;
	return w;
}

void Post(HWND h, UINT msg, WPARAM w, LPARAM l, DWORD time)
{
	MSG m;
	m.hwnd = h;
	m.message = msg;
	m.wParam = w;
	m.lParam = l;
	m.time = time;
	GetCursorPos(&m.pt);
	queue.push_back(m);
}

// The window an event belongs to: its window id, else the keyboard or mouse focus.
HWND Target(Uint32 windowId)
{
	HWND h = windowId ? WIN_HwndFromSdlId(windowId) : nullptr;
	if (!h && !windowId) {
		SDL_Window *w = SDL_GetKeyboardFocus();
		if (!w)
			w = SDL_GetMouseFocus();
		if (w)
			h = WIN_HwndFromSdlId(SDL_GetWindowID(w));
		if (!h)
			h = GetFocus();
	}
	return h;
}

void TranslateKey(const SDL_KeyboardEvent &e)
{
	HWND h = Target(e.windowID);
	WIN_KeyInfo k = WIN_KeyFromSdl(e.keysym);
	if (!k.vk)
		return;
	bool down = e.state == SDL_PRESSED;
	bool wasDown = Down(k.sideVk ? k.sideVk : k.vk) || e.repeat;
	if (k.sideVk)
		SetKey(k.sideVk, down);
	SetKey(k.vk, down);
	UpdateCombined();
	if (!h)
		return;

	// The context bit tells whether Alt is down after this key's change (so not on Alt's own
	// release); a key is a system key while Alt is held or when it is Alt itself.
	bool altHeld = Down(VK_MENU);
	bool alt = altHeld || k.vk == VK_MENU;
	// GAP: Windows makes AltGr a Ctrl+Alt pair; SDL reports it as the mode key.
	bool ctrl = Down(VK_CONTROL) || (e.keysym.mod & KMOD_MODE) || e.keysym.sym == SDLK_MODE;
	// Alt combinations and F10 are system keys unless Ctrl is held too (AltGr).
	bool sys = !ctrl && (alt || k.vk == VK_F10);
	LPARAM lp = 1 | ((LPARAM)k.scan << 16) | (k.extended ? (1 << 24) : 0);
	if (sys && altHeld)
		lp |= 1 << 29;
	if (down) {
		if (wasDown)
			lp |= 1 << 30;
		lastKeyDownLParam = lp;
		lastKeyDownSys = sys;
		lastKeyDownSym = e.keysym.sym;
		Post(h, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, k.vk, lp, e.timestamp);
	} else {
		lp |= (LPARAM)1 << 30;
		lp |= (LPARAM)1 << 31;
		// lParam stays a 32-bit key-flags word, as on Windows.
		lp = (LPARAM)(DWORD)lp;
		Post(h, sys ? WM_SYSKEYUP : WM_KEYUP, k.vk, lp, e.timestamp);
	}
}

// GAP: SDL's text-editing events become the input-method messages; the string is kept for
// ImmGetCompositionStringW. An empty text ends the composition.
void TranslateEditing(const SDL_TextEditingEvent &e)
{
	HWND h = Target(e.windowID);
	if (!h)
		return;
	const bool was = WIN_ImeComposing();
	const std::u16string units = WIN_Utf8ToUtf16(e.text);
	WIN_ImeSetComposition(units.c_str(), (int)units.size());
	if (!units.empty()) {
		if (!was)
			Post(h, WM_IME_STARTCOMPOSITION, 0, 0, e.timestamp);
		Post(h, WM_IME_COMPOSITION, 0, GCS_COMPSTR, e.timestamp);
	} else if (was) {
		Post(h, WM_IME_ENDCOMPOSITION, 0, 0, e.timestamp);
	}
}

void TranslateText(const SDL_TextInputEvent &e)
{
	HWND h = Target(e.windowID);
	if (!h)
		return;
	// GAP: Windows makes WM_CHAR from the key in TranslateMessage; SDL delivers the text after
	// the key event, so it is queued right behind the key's message. Characters above U+FFFF
	// come as two WM_CHAR messages (the surrogate pair), as Windows sends them. SDL also sends
	// the key's own character for an Alt combination, which on Windows types nothing
	// (TranslateMessage makes its WM_SYSCHAR); a different character is AltGr's (X11 reports
	// AltGr as the right Alt key) and is typed.
	std::u16string units = WIN_Utf8ToUtf16(e.text);
	if (lastKeyDownSys && Down(VK_MENU) && units.size() == 1 && units[0] < 0x80 &&
	    (SDL_Keycode)std::tolower(units[0]) == lastKeyDownSym)
		return;
	for (char16_t u : units)
		Post(h, WM_CHAR, u, lastKeyDownLParam, e.timestamp);
}

UINT ButtonIndex(Uint8 b)
{
	switch (b) {
	case SDL_BUTTON_LEFT:
		return 1;
	case SDL_BUTTON_RIGHT:
		return 2;
	case SDL_BUTTON_MIDDLE:
		return 3;
	case SDL_BUTTON_X1:
		return 4;
	case SDL_BUTTON_X2:
		return 5;
	}
	return 0;
}

void NoteClientPos(HWND h, int x, int y)
{
	lastClient = POINT{x, y};
	POINT p = {x, y};
	ClientToScreen(h, &p);
	WIN_CursorNoteScreenPos(p.x, p.y);
}

void TranslateButton(const SDL_MouseButtonEvent &e)
{
	if (e.which == SDL_TOUCH_MOUSEID)
		return;
	UINT b = ButtonIndex(e.button);
	if (!b)
		return;
	static const int vks[6] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
	static const UINT downMsg[6] = {
	    0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONDOWN};
	static const UINT upMsg[6] = {0, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_XBUTTONUP, WM_XBUTTONUP};
	bool down = e.state == SDL_PRESSED;
	SetKey(vks[b], down);
	HWND h = Target(e.windowID);
	if (!h)
		return;
	NoteClientPos(h, e.x, e.y);
	UINT msg = down ? downMsg[b] : upMsg[b];
	if (down) {
		int halfW = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfH = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
		bool dbl = (h->classStyle & CS_DBLCLKS) && lastClick.valid && lastClick.hwnd == h &&
		           lastClick.button == b && e.timestamp - lastClick.time <= doubleClickTime &&
		           std::abs(e.x - lastClick.x) <= halfW && std::abs(e.y - lastClick.y) <= halfH;
		if (dbl) {
			msg += 2;                // *BUTTONDOWN + 2 is *BUTTONDBLCLK for every button
			lastClick.valid = false; // a third press starts over
		} else {
			lastClick.valid = true;
			lastClick.hwnd = h;
			lastClick.button = b;
			lastClick.time = e.timestamp;
			lastClick.x = e.x;
			lastClick.y = e.y;
		}
	}
	WPARAM w = MouseKeys();
	if (b >= 4)
		w = MAKEWPARAM(w, b == 4 ? XBUTTON1 : XBUTTON2);
	Post(h, msg, w, MAKELPARAM(e.x, e.y), e.timestamp);
}

void TranslateMotion(const SDL_MouseMotionEvent &e)
{
	if (e.which == SDL_TOUCH_MOUSEID)
		return;
	HWND h = Target(e.windowID);
	if (!h)
		return;
	NoteClientPos(h, e.x, e.y);
	Post(h, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(e.x, e.y), e.timestamp);
}

void TranslateWheel(const SDL_MouseWheelEvent &e)
{
	if (e.which == SDL_TOUCH_MOUSEID)
		return;
	HWND h = Target(e.windowID);
	if (!h)
		return;
	int dy = e.y, dx = e.x;
	if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
		dy = -dy;
		dx = -dx;
	}
	// Wheel messages carry screen coordinates.
	POINT p = lastClient;
	ClientToScreen(h, &p);
	// The delta is a signed 16-bit word: a turn larger than it holds comes as several messages.
	const int most = 32767 / WHEEL_DELTA;
	auto post = [&](UINT msg, int steps) {
		while (steps) {
			int n = steps > most ? most : steps < -most ? -most : steps;
			Post(h, msg, MAKEWPARAM(MouseKeys(), n * WHEEL_DELTA), MAKELPARAM(p.x, p.y), e.timestamp);
			steps -= n;
		}
	};
	post(WM_MOUSEWHEEL, dy);
	post(WM_MOUSEHWHEEL, dx);
}

bool PaintQueued(HWND h)
{
	for (const MSG &m : queue)
		if (m.hwnd == h && m.message == WM_PAINT)
			return true;
	return false;
}

void TranslateWindow(const SDL_WindowEvent &e)
{
	HWND h = Target(e.windowID);
	if (!h)
		return;
	switch (e.event) {
	case SDL_WINDOWEVENT_CLOSE:
		Post(h, WM_CLOSE, 0, 0, e.timestamp);
		break;
	case SDL_WINDOWEVENT_SIZE_CHANGED:
	case SDL_WINDOWEVENT_RESIZED:
		// Sent at once (inside the peek), as Windows sends WM_SIZE during its message retrieval.
		WIN_WindowNoteState(h, SIZE_RESTORED);
		break;
	case SDL_WINDOWEVENT_MINIMIZED:
		WIN_WindowNoteState(h, SIZE_MINIMIZED);
		break;
	case SDL_WINDOWEVENT_MAXIMIZED:
		WIN_WindowNoteState(h, SIZE_MAXIMIZED);
		break;
	case SDL_WINDOWEVENT_RESTORED:
		WIN_WindowNoteState(h, SIZE_RESTORED);
		break;
	case SDL_WINDOWEVENT_FOCUS_GAINED:
		SetFocus(h);
		Post(h, WM_ACTIVATEAPP, TRUE, 0, e.timestamp);
		Post(h, WM_ACTIVATE, WA_ACTIVE, 0, e.timestamp);
		Post(h, WM_SETFOCUS, 0, 0, e.timestamp);
		break;
	case SDL_WINDOWEVENT_FOCUS_LOST:
		if (GetFocus() == h)
			SetFocus(nullptr);
		Post(h, WM_ACTIVATE, WA_INACTIVE, 0, e.timestamp);
		Post(h, WM_ACTIVATEAPP, FALSE, 0, e.timestamp);
		Post(h, WM_KILLFOCUS, 0, 0, e.timestamp);
		break;
	case SDL_WINDOWEVENT_EXPOSED:
		if (!PaintQueued(h))
			Post(h, WM_PAINT, 0, 0, e.timestamp);
		break;
	case SDL_WINDOWEVENT_MOVED:
		Post(h, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2), e.timestamp);
		break;
	case SDL_WINDOWEVENT_SHOWN:
		Post(h, WM_SHOWWINDOW, TRUE, 0, e.timestamp);
		break;
	case SDL_WINDOWEVENT_HIDDEN:
		Post(h, WM_SHOWWINDOW, FALSE, 0, e.timestamp);
		break;
	}
}

void Translate(const SDL_Event &e)
{
	switch (e.type) {
	case SDL_KEYDOWN:
	case SDL_KEYUP:
		TranslateKey(e.key);
		break;
	case SDL_TEXTINPUT:
		TranslateText(e.text);
		break;
	case SDL_TEXTEDITING:
		TranslateEditing(e.edit);
		break;
	case SDL_MOUSEMOTION:
		TranslateMotion(e.motion);
		break;
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		TranslateButton(e.button);
		break;
	case SDL_MOUSEWHEEL:
		TranslateWheel(e.wheel);
		break;
	case SDL_WINDOWEVENT:
		TranslateWindow(e.window);
		break;
	}
}

bool Matches(const MSG &m, HWND hWnd, UINT first, UINT last)
{
	if (hWnd == (HWND)(intptr_t)-1) {
		if (m.hwnd)
			return false;
	} else if (hWnd && m.hwnd != hWnd) {
		return false;
	}
	if (first == 0 && last == 0)
		return true;
	return m.message >= first && m.message <= last;
}

} // namespace

void WIN_PumpSdlEvents()
{
	if (!SDL_WasInit(SDL_INIT_VIDEO))
		return;
	SDL_PumpEvents();
	// By index: a listener that adds another (raw input's registration) may grow the list.
	for (size_t l = 0; l < listeners.size(); l++)
		listeners[l](nullptr);
	// Only the event kinds this layer turns into messages are taken; audio and other events
	// stay in SDL's queue for their own layers.
	SDL_Event ev[32];
	for (;;) {
		int n = SDL_PeepEvents(ev, 32, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_MOUSEWHEEL);
		if (n <= 0)
			break;
		for (int i = 0; i < n; i++) {
			for (size_t l = 0; l < listeners.size(); l++)
				listeners[l](&ev[i]);
			Translate(ev[i]);
		}
	}
	while (!listeners.empty()) {
		int n = SDL_PeepEvents(ev, 32, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
		if (n <= 0)
			break;
		for (int i = 0; i < n; i++)
			for (size_t l = 0; l < listeners.size(); l++)
				listeners[l](&ev[i]);
	}
	// Kinds no layer here reads would pile up in SDL's bounded queue until it refuses new
	// events, keys and clicks included: the quit event (the window's close already came as
	// WM_CLOSE), application, locale and display events, touch and gestures, clipboard, drops
	// and renderer resets go.
	SDL_FlushEvents(SDL_QUIT, SDL_WINDOWEVENT - 1);
	SDL_FlushEvent(SDL_SYSWMEVENT);
	SDL_FlushEvents(SDL_FINGERDOWN, SDL_MULTIGESTURE);
	SDL_FlushEvent(SDL_CLIPBOARDUPDATE);
	SDL_FlushEvents(SDL_DROPFILE, SDL_DROPCOMPLETE);
	SDL_FlushEvents(SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET);
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT first, UINT last, UINT remove)
{
	if (!lpMsg)
		return FALSE;
	WIN_PumpSdlEvents();
	for (auto it = queue.begin(); it != queue.end(); ++it) {
		if (!Matches(*it, hWnd, first, last))
			continue;
		*lpMsg = *it;
		if (remove & PM_REMOVE)
			queue.erase(it);
		lastMessageTime = lpMsg->time;
		return TRUE;
	}
	if (quitPosted && (hWnd == nullptr || hWnd == (HWND)(intptr_t)-1) &&
	    ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
		*lpMsg = MSG{};
		lpMsg->message = WM_QUIT;
		lpMsg->wParam = (WPARAM)(intptr_t)quitCode;
		lpMsg->time = SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO) ? SDL_GetTicks() : 0;
		if (remove & PM_REMOVE)
			quitPosted = false;
		return TRUE;
	}
	return FALSE;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT first, UINT last)
{
	if (!lpMsg)
		return -1;
	for (;;) {
		if (PeekMessageW(lpMsg, hWnd, first, last, PM_REMOVE))
			return lpMsg->message == WM_QUIT ? FALSE : TRUE;
		if (SDL_WasInit(SDL_INIT_VIDEO))
			SDL_WaitEventTimeout(nullptr, 50);
		else
			SDL_Delay(10);
	}
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
	if (hWnd && !IsWindow(hWnd))
		return FALSE;
	Post(hWnd, Msg, wParam, lParam, SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetTicks() : 0);
	return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
	if (!IsWindow(hWnd) || !hWnd->wndProc)
		return 0;
	return hWnd->wndProc(hWnd, Msg, wParam, lParam);
}

void PostQuitMessage(int nExitCode)
{
	quitPosted = true;
	quitCode = nExitCode;
}

BOOL TranslateMessage(const MSG *m)
{
	if (!m)
		return FALSE;
	if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP)
		return TRUE;
	if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)
		return FALSE;
	UINT vk = (UINT)m->wParam;
	char16_t c = 0;
	bool ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
	if (m->message == WM_SYSKEYDOWN) {
		// Alt+letter or digit: the menu-accelerator character.
		if (vk >= 'A' && vk <= 'Z')
			c = (char16_t)(Down(VK_SHIFT) ? vk : vk + 32);
		else if (vk >= '0' && vk <= '9')
			c = (char16_t)vk;
	} else {
		switch (vk) {
		case VK_BACK:
			c = 0x08;
			break;
		case VK_TAB:
			c = 0x09;
			break;
		case VK_RETURN:
			c = ctrl ? 0x0A : 0x0D;
			break;
		case VK_ESCAPE:
			c = 0x1B;
			break;
		default:
			if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
				c = (char16_t)(vk - 'A' + 1);
		}
	}
	if (c) {
		MSG ch = *m;
		ch.message = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
		ch.wParam = c;
		queue.push_front(ch);
	}
	return TRUE;
}

LRESULT DispatchMessageW(const MSG *m)
{
	if (!m || !m->hwnd)
		return 0;
	return SendMessageW(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
	switch (Msg) {
	case WM_CLOSE:
		DestroyWindow(hWnd);
		return 0;
	case WM_SYSKEYDOWN:
		if (wParam == VK_F4 && (lParam & (1 << 29)))
			PostMessageW(hWnd, WM_CLOSE, 0, 0);
		return 0;
	case WM_NCHITTEST:
		return HTCLIENT;
	}
	return 0;
}

SHORT GetKeyState(int nVirtKey)
{
	BYTE s = keyState[nVirtKey & 0xFF];
	return (SHORT)(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vKey)
{
	WIN_PumpSdlEvents();
	return (SHORT)(Down(vKey) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE *lpKeyState)
{
	if (!lpKeyState)
		return FALSE;
	std::memcpy(lpKeyState, keyState, 256);
	return TRUE;
}

UINT GetDoubleClickTime()
{
	return doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms)
{
	doubleClickTime = ms ? ms : 500;
	return TRUE;
}

DWORD GetMessageTime()
{
	return lastMessageTime;
}

DWORD GetTickCount()
{
	return SDL_GetTicks();
}

void Sleep(DWORD ms)
{
	SDL_Delay(ms);
}

long long WIN_PerfCounter()
{
	return (long long)SDL_GetPerformanceCounter();
}

long long WIN_PerfFrequency()
{
	return (long long)SDL_GetPerformanceFrequency();
}

void WIN_AddSdlEventListener(WIN_SdlEventListener listener)
{
	if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
		listeners.push_back(listener);
}

void WIN_RemoveSdlEventListener(WIN_SdlEventListener listener)
{
	listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void WIN_MsgResetForTest()
{
	WIN_ImeSetComposition(nullptr, 0);
	if (SDL_WasInit(SDL_INIT_VIDEO)) {
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
	}
	queue.clear();
	quitPosted = false;
	quitCode = 0;
	std::memset(keyState, 0, sizeof keyState);
	lastClick = LastClick{};
	lastKeyDownLParam = 0;
	lastKeyDownSys = false;
	lastKeyDownSym = 0;
	doubleClickTime = 500;
}
