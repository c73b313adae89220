// inp_main.h: the input object's calls from the application shell.
// Subsystem: input. Not built yet: these are empty until the subsystem lands; the shell calls
// them at the places they will act.
#pragma once

#include "platform/win32/win_types.h"

// Updates the players' action slots from the devices (once per message step).
void APP_InputUpdate();
// Sees every window message first (keyboard and raw input).
void APP_InputOnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The mouse buttons as the framework reports them.
void APP_InputOnMouse(bool left, bool right, bool middle, bool side1, bool side2);
// Creates the input devices (device reset).
void APP_InputOnResetDevice();
// Releases the input devices (device lost, shutdown).
void APP_InputOnLostDevice();
// Registers for raw mouse and keyboard input (before the window is made).
void APP_InputInitRawInput();
// The input object's left-button flag.
bool APP_InputLeftButtonDown();
// True when any of the first three action values of any current player is at least 1.0.
bool APP_InputPlayerButtonDown();
// Zeroes the per-frame raw-mouse deltas.
void APP_RawMouseFrameReset();
