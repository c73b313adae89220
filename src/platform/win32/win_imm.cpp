// win_imm.cpp: the one input-method context and its composition string.
#include "platform/win32/win_imm.h"

#include <cstring>
#include <string>

namespace {
std::u16string composition;
// Only its address is used, as the one handle value the calls below accept.
int contextTag;
} // namespace

HIMC ImmGetContext(HWND) { return (HIMC)&contextTag; }

BOOL ImmReleaseContext(HWND, HIMC hIMC) { return hIMC == (HIMC)&contextTag; }

LONG ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen)
{
	if (hIMC != (HIMC)&contextTag || dwIndex != GCS_COMPSTR)
		return IMM_ERROR_NODATA;
	const DWORD bytes = (DWORD)(composition.size() * sizeof(char16_t));
	// A null buffer counts as a size query too.
	if (dwBufLen == 0 || !lpBuf)
		return (LONG)bytes;
	// A short buffer receives whole UTF-16 units: with 6 bytes held and room for 5, 4 are copied.
	const DWORD n = dwBufLen < bytes ? dwBufLen - dwBufLen % sizeof(char16_t) : bytes;
	std::memcpy(lpBuf, composition.data(), n);
	return (LONG)n;
}

void WIN_ImeSetComposition(const char16_t *text, int length)
{
	// Null text or a length of zero or less clears the string, which ends composing.
	composition.assign(text ? text : u"", text && length > 0 ? (size_t)length : 0);
}

bool WIN_ImeComposing() { return !composition.empty(); }
