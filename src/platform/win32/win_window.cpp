// win_window.cpp: window handles over SDL windows.
#include "platform/win32/win_window.h"

#include <map>

static std::map<SDL_Window *, HWND__ *> &HandleTable()
{
	static std::map<SDL_Window *, HWND__ *> table;
	return table;
}

SDL_Window *WIN_SdlWindow(HWND hwnd)
{
	return hwnd ? hwnd->sdl : nullptr;
}

HWND WIN_HwndFromSdl(SDL_Window *window)
{
	if (!window)
		return nullptr;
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
	delete it->second;
	HandleTable().erase(it);
}
