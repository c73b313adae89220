// win_text.cpp: UTF-16/UTF-8 conversion for window titles and text input (see win_text.h).
#include "platform/win32/win_text.h"

static void PutUtf8(std::string &out, char32_t c)
{
	if (c < 0x80) {
		out += (char)c;
	} else if (c < 0x800) {
		out += (char)(0xC0 | (c >> 6));
		out += (char)(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		out += (char)(0xE0 | (c >> 12));
		out += (char)(0x80 | ((c >> 6) & 0x3F));
		out += (char)(0x80 | (c & 0x3F));
	} else {
		out += (char)(0xF0 | (c >> 18));
		out += (char)(0x80 | ((c >> 12) & 0x3F));
		out += (char)(0x80 | ((c >> 6) & 0x3F));
		out += (char)(0x80 | (c & 0x3F));
	}
}

std::string WIN_Utf16ToUtf8(const std::u16string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		char32_t c = s[i];
		if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
			c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
			i++;
		} else if (c >= 0xD800 && c <= 0xDFFF) {
			c = 0xFFFD;
		}
		PutUtf8(out, c);
	}
	return out;
}

std::u16string WIN_Utf8ToUtf16(const char *s)
{
	std::u16string out;
	if (!s)
		return out;
	const unsigned char *p = (const unsigned char *)s;
	while (*p) {
		char32_t c;
		int extra;
		if (*p < 0x80) {
			c = *p;
			extra = 0;
		} else if ((*p & 0xE0) == 0xC0) {
			c = *p & 0x1F;
			extra = 1;
		} else if ((*p & 0xF0) == 0xE0) {
			c = *p & 0x0F;
			extra = 2;
		} else if ((*p & 0xF8) == 0xF0) {
			c = *p & 0x07;
			extra = 3;
		} else {
			out += u'\xFFFD';
			p++;
			continue;
		}
		p++;
		bool bad = false;
		for (int i = 0; i < extra; i++) {
			if ((*p & 0xC0) != 0x80) {
				bad = true;
				break;
			}
			c = (c << 6) | (*p & 0x3F);
			p++;
		}
		if (bad || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
			out += u'\xFFFD';
			continue;
		}
		if (c >= 0x10000) {
			c -= 0x10000;
			out += (char16_t)(0xD800 + (c >> 10));
			out += (char16_t)(0xDC00 + (c & 0x3FF));
		} else {
			out += (char16_t)c;
		}
	}
	return out;
}

bool WIN_EqualNoCase(const std::u16string &a, const char16_t *b)
{
	size_t i = 0;
	for (; i < a.size(); i++) {
		if (!b[i])
			return false;
		char16_t x = a[i], y = b[i];
		if (x >= 'A' && x <= 'Z')
			x += 32;
		if (y >= 'A' && y <= 'Z')
			y += 32;
		if (x != y)
			return false;
	}
	return b[i] == 0;
}
