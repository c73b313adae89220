// testwindow.cpp: a window for input tests and pushed keys (see testwindow.h).
#include "testwindow.h"

#include "platform/win32/win_sdl.h"

namespace fire_test {

namespace {

LRESULT DefaultProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return DefWindowProcW(h, m, w, l);
}

} // namespace

// Only the className pointer is kept, and the destructor uses it again, so the string must outlive
// this object. A string literal does.
TestWindow::TestWindow(const char16_t *className, WNDPROC proc) : m_class(className)
{
	if (!WIN_SdlStartVideo())
		return;
	WIN_MsgResetForTest();
	WNDCLASSEXW wc = {};
	wc.cbSize = sizeof wc;
	wc.lpfnWndProc = proc ? proc : DefaultProc;
	wc.lpszClassName = className;
	RegisterClassExW(&wc);
	m_hwnd = CreateWindowExW(0, className, u"test", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

TestWindow::~TestWindow()
{
	Destroy();
	// A window class can be unregistered only once its windows are gone, so Destroy runs first.
	UnregisterClassW(m_class, nullptr);
	WIN_MsgResetForTest();
}

// Nulling the handle lets a test destroy the window early and the destructor call this again.
void TestWindow::Destroy()
{
	if (m_hwnd)
		DestroyWindow(m_hwnd);
	m_hwnd = nullptr;
}

void PushKey(HWND hwnd, SDL_Scancode sc, bool down, Uint8 repeat)
{
	SDL_Event e = {};
	e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	e.key.windowID = SDL_GetWindowID(WIN_SdlWindow(hwnd));
	e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
	e.key.repeat = repeat;
	e.key.keysym.scancode = sc;
	e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
	// SDL copies the event into its queue, so the local may go out of scope.
	SDL_PushEvent(&e);
}

} // namespace fire_test
