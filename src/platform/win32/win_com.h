// win_com.h: COM start-up, GUID text, wide-string comparison, window enabling and module handles.
// Platform layer (win32). COM has nothing to start on Linux: CoInitialize only counts. Main thread.
#pragma once

#include "platform/win32/win_types.h"

#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)

// S_OK for the first call, S_FALSE for the later ones (each wants its CoUninitialize).
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex) with its terminator: 39
// characters; 0 when cchMax is below 39 or lpsz is null.
int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);
// Compares two UTF-16 strings unit by unit: <0, 0, >0. Null sorts before any string.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Enables or disables a window (disabled windows are only recorded: nothing here reads them but
// IsWindowEnabled). Answers TRUE when the window was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
// The program's module for a null name; null (ERROR_MOD_NOT_FOUND) for any other.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
