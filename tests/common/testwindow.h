// testwindow.h: a window of the engine's window layer for input tests, on SDL's headless video
// driver (started here), and SDL key events pushed for it.
#pragma once

#include <SDL.h>

#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"

namespace fire_test {

class TestWindow
{
  public:
	// Starts SDL video, registers `className` with `proc` (DefWindowProcW when null) and makes
	// the window; Handle() is null when that failed.
	explicit TestWindow(const char16_t *className, WNDPROC proc = nullptr);
	~TestWindow();
	TestWindow(const TestWindow &) = delete;
	TestWindow &operator=(const TestWindow &) = delete;

	HWND Handle() const { return m_hwnd; }
	void Destroy();

  private:
	const char16_t *m_class;
	HWND m_hwnd = nullptr;
};

// Pushes an SDL key event for `hwnd` (the key's symbol from its position); it becomes a message
// at the next pump of the message layer.
void PushKey(HWND hwnd, SDL_Scancode sc, bool down, Uint8 repeat = 0);

} // namespace fire_test
