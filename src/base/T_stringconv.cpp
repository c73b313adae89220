// T_stringconv.cpp: the TCString/TCStringW constructors that convert between UTF-16 and the
// ANSI code page (platform/win32 code-page functions with CP_ACP, no flags, no default report).
#include "base/T_string.h"

#include "base/T_memalloc.h"
#include "platform/win32/win_codepage.h"

// An 8-bit buffer for `units` UTF-16 units (-1: up to the NUL), sized by the converter: one
// UTF-16 unit may need up to three bytes, so sizing by the unit count would cut the text.
static char *ToAnsi(const char16_t *text, int units)
{
	int need = units ? WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
	if (units < 0 && need > 0)
		need--; // the count included the NUL
	if (need < 0)
		need = 0;
	char *buf = (char *)g_memString.Malloc(need + 1);
	if (!buf)
		return nullptr;
	int got = 0;
	if (need > 0) {
		got = WideCharToMultiByte(CP_ACP, 0, text, units < 0 ? -1 : units, buf, need + 1, nullptr, nullptr);
		if (units < 0 && got > 0)
			got--;
		if (got < 0 || got > need)
			got = 0;
	}
	buf[got] = 0;
	return buf;
}

TCString::TCString(const char16_t *text)
{
	if (text)
		m_text = ToAnsi(text, -1);
}

TCString::TCString(const char16_t *text, int n)
{
	if (text)
		m_text = ToAnsi(text, n < 0 ? 0 : n);
}

TCStringW::TCStringW(const char *text)
{
	if (!text)
		return;
	int need = *text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) - 1 : 0;
	if (need < 0)
		need = 0;
	m_text = (char16_t *)g_memString.Malloc((need + 1) * 2);
	if (!m_text)
		return;
	int got = 0;
	if (need > 0) {
		got = MultiByteToWideChar(CP_ACP, 0, text, -1, m_text, need + 1) - 1;
		if (got < 0 || got > need)
			got = 0;
	}
	m_text[got] = 0;
}
