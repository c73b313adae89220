// win_window.h: what a window handle is on this platform: an SDL window and its Win32 state.
// Platform layer (win32). The device layer reaches the SDL window through WIN_SdlWindow.
#pragma once

#include "platform/win32/win_types.h"

struct SDL_Window;

struct HWND__
{
	SDL_Window *sdl = nullptr;   // null for a window that was never shown on screen
};

// The SDL window behind a handle, or null.
SDL_Window *WIN_SdlWindow(HWND hwnd);
// The handle that wraps an SDL window, made on first request; null for null.
// The handle lives until WIN_ForgetSdlWindow.
HWND WIN_HwndFromSdl(SDL_Window *window);
void WIN_ForgetSdlWindow(SDL_Window *window);
