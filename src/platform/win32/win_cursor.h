// win_cursor.h: the mouse cursor: visibility counter, position, clipping, shape and capture.
// Platform layer (win32), over SDL's mouse. Positions are screen coordinates (the window's
// position plus the client position; see win_window.h). Main thread only.
#pragma once

#include "platform/win32/win_types.h"

typedef void *HCURSOR;

// Predefined cursor ids for LoadCursorW(nullptr, id).
#define IDC_ARROW ((LPCWSTR)(uintptr_t)32512)
#define IDC_IBEAM ((LPCWSTR)(uintptr_t)32513)
#define IDC_WAIT ((LPCWSTR)(uintptr_t)32514)
#define IDC_CROSS ((LPCWSTR)(uintptr_t)32515)
#define IDC_HAND ((LPCWSTR)(uintptr_t)32649)

// Display counter: +1 for TRUE, -1 for FALSE; the cursor shows while the counter is >= 0.
// Answers the new counter (starts at 0).
int ShowCursor(BOOL bShow);
// Cursor position in screen coordinates. Under a headless driver the position is the one last
// set or seen in a mouse event.
BOOL GetCursorPos(POINT *pt);
// Moves the cursor (warps it inside the window under the pointer when there is one).
BOOL SetCursorPos(int x, int y);
// Keeps the cursor inside r (screen coordinates); null releases it. Confines the SDL window
// that contains r (SDL_SetWindowMouseRect) when it can.
BOOL ClipCursor(const RECT *r);
BOOL GetClipCursor(RECT *r);
// System cursors only (IDC_*); other names give null.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR name);
// Sets the shape; null hides the cursor image without changing the counter. Answers the old one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Mouse capture: recorded (SDL_CaptureMouse where supported); answers the previous capture.
struct HWND__;
HWND__ *SetCapture(HWND__ *hWnd);
BOOL ReleaseCapture();
HWND__ *GetCapture();

// Tests: counter back to 0, no clip, no capture, arrow cursor.
void WIN_CursorResetForTest();
// Records a position seen in a mouse event (the message layer calls it).
void WIN_CursorNoteScreenPos(int x, int y);
