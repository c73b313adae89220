// win_keymap.h: SDL keys to Windows virtual-key codes and PC scan codes.
// Platform layer (win32), private to the message layer. Letters, digits and punctuation follow
// the key's symbol under the current layout, other keys their position (US layout).
#pragma once

#include <SDL.h>

#include "platform/win32/win_types.h"

struct WIN_KeyInfo
{
	BYTE vk;       // 0 when the key has no virtual-key code
	BYTE scan;     // set-1 make code
	bool extended; // the E0-prefixed keys (right Ctrl/Alt, arrows, navigation block, ...)
	BYTE sideVk;   // VK_LSHIFT/VK_RSHIFT/... for modifier keys, 0 otherwise
};

WIN_KeyInfo WIN_KeyFromSdl(const SDL_Keysym &key);
