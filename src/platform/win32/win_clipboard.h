// win_clipboard.h: the clipboard (Unicode text only), movable global memory blocks and the
// user-interface settings the GUI reads (caret blink time, wheel-scroll lines).
// Platform layer (win32), over SDL's clipboard. GAP: SDL holds UTF-8; CF_UNICODETEXT blocks are
// converted from and to UTF-16 at SetClipboardData / GetClipboardData. Main thread only.
#pragma once

#include "platform/win32/win_types.h"

typedef void *HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define CF_TEXT 1
#define CF_UNICODETEXT 13

#define SPI_GETWHEELSCROLLLINES 0x0068

// A block of `bytes` (zeroed with GMEM_ZEROINIT); null when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void *GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
// Null on success (as Windows answers), the block when it was not one of ours.
HGLOBAL GlobalFree(HGLOBAL h);
size_t GlobalSize(HGLOBAL h);

// The clipboard must be opened before it is emptied, set or read; only one opener at a time.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// CF_UNICODETEXT only: the block (UTF-16, terminated) passes to the clipboard, which frees it.
// Null for other formats or when the clipboard is not open.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// A block owned by the clipboard holding the text as UTF-16 (valid until the clipboard closes);
// null when the clipboard holds no text or is not open.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);

// Caret blink period in milliseconds (530).
UINT GetCaretBlinkTime();
// SPI_GETWHEELSCROLLLINES writes 3 into *(UINT *)pvParam; other actions fail (FALSE).
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, void *pvParam, UINT fWinIni);
