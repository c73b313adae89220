// win_com.cpp: COM start-up, GUID text, wide-string comparison, window enabling (see win_com.h).
#include "platform/win32/win_com.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers a few Win32 calls from state held in this process: a count of COM starts, a list of
// disabled windows and an object whose address serves as the program's module handle. Disabling a
// window only adds it to the list, which both window functions search. None of this state is
// locked.
int comCount = 0;
std::vector<HWND> disabled;
struct ProgramModule
{
	int dummy;
} programModule;

} // namespace

HRESULT CoInitialize(LPVOID)
{
	return comCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
	if (comCount > 0)
		comCount--;
}

int StringFromGUID2(REFGUID g, LPWSTR out, int cchMax)
{
	if (!out || cchMax < 39)
		return 0;
	// Two braces, four dashes and 32 hex digits make 38 characters; the terminator is the 39th,
	// and the loop copies it too.
	char buf[40];
	snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
	         g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
	for (int i = 0; i < 39; i++)
		out[i] = (WCHAR)buf[i];
	return 39;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
	if (!a || !b)
		return a ? 1 : b ? -1 : 0;
	while (*a && *a == *b)
		a++, b++;
	// Also right when one string ends first: its 0 sorts below any unit, so "ab" comes before
	// "abc".
	return (int)*a - (int)*b;
}

BOOL EnableWindow(HWND hWnd, BOOL enable)
{
	const auto it = std::find(disabled.begin(), disabled.end(), hWnd);
	const BOOL wasDisabled = it != disabled.end();
	// A handle that is no longer a window leaves the list as it was.
	if (!IsWindow(hWnd))
		return wasDisabled;
	if (enable && wasDisabled)
		disabled.erase(it);
	else if (!enable && !wasDisabled)
		disabled.push_back(hWnd);
	return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
	return IsWindow(hWnd) && std::find(disabled.begin(), disabled.end(), hWnd) == disabled.end();
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
	if (!name)
		return (HMODULE)&programModule;
	SetLastError(126);
	return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
	if (!name)
		return (HMODULE)&programModule;
	SetLastError(126);
	return nullptr;
}
