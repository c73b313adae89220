// win_imm.h: the input-method context: the composition string of the text being composed.
// Platform layer (win32). GAP: SDL reports composition as text-editing events; the message layer
// turns them into WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR) and
// WM_IME_ENDCOMPOSITION and records the string read here. One context for all windows. Main
// thread only.
#pragma once

#include "platform/win32/win_types.h"

typedef void *HIMC;

#define GCS_COMPSTR 0x0008
#define IMM_ERROR_NODATA (-1)

// The context: one for every window (null included, as there is only one).
HIMC ImmGetContext(HWND hWnd);
BOOL ImmReleaseContext(HWND hWnd, HIMC hIMC);
// GCS_COMPSTR: the composition string as UTF-16 without a terminator; with bufLen 0 the size in
// bytes it needs, else the bytes copied (at most bufLen). IMM_ERROR_NODATA for other indexes.
LONG ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);

// The message layer: the composition now (empty when none); true while composing.
void WIN_ImeSetComposition(const char16_t *text, int length);
bool WIN_ImeComposing();
