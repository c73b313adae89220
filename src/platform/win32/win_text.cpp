// win_text.cpp: the UTF-8 <-> UTF-16 coder (see win_text.h).
#include "platform/win32/win_text.h"

// Converts text between UTF-8 and UTF-16 one code point at a time. Each string converter loops
// over a decoder that moves the caller's index on by at least one unit per call, which is what
// ends the loop, and encodes each result again. No state is kept between calls.
void WIN_AppendUtf8(std::string &out, char32_t c)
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

char32_t WIN_NextUtf16(const char16_t *s, size_t n, size_t &i, bool keepLone)
{
	char32_t c = s[i++];
	// The bound is tested before s[i] is read, so a high surrogate that ends the text counts as
	// unpaired.
	if (c >= 0xD800 && c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
		return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
	if (c >= 0xD800 && c <= 0xDFFF && !keepLone)
		return 0xFFFD;
	return c;
}

char32_t WIN_NextUtf8(const char *s, size_t n, size_t &i)
{
	const unsigned char lead = (unsigned char)s[i++];
	char32_t c;
	int extra;
	if (lead < 0x80)
		return lead;
	if ((lead & 0xE0) == 0xC0) {
		c = lead & 0x1F;
		extra = 1;
	} else if ((lead & 0xF0) == 0xE0) {
		c = lead & 0x0F;
		extra = 2;
	} else if ((lead & 0xF8) == 0xF0) {
		c = lead & 0x07;
		extra = 3;
	} else {
		return 0xFFFD;
	}
	// A byte is tested before it is consumed, so one that breaks the sequence is left for the next
	// call: C3 41 gives U+FFFD, then "A".
	for (int k = 0; k < extra; k++) {
		if (i >= n || ((unsigned char)s[i] & 0xC0) != 0x80)
			return 0xFFFD;
		c = (c << 6) | ((unsigned char)s[i++] & 0x3F);
	}
	if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
		return 0xFFFD;
	return c;
}

std::string WIN_Utf16ToUtf8(const char16_t *s, size_t n, bool keepLone)
{
	std::string out;
	for (size_t i = 0; s && i < n;)
		WIN_AppendUtf8(out, WIN_NextUtf16(s, n, i, keepLone));
	return out;
}

std::string WIN_Utf16ToUtf8(const std::u16string &s)
{
	return WIN_Utf16ToUtf8(s.data(), s.size());
}

std::u16string WIN_Utf8ToUtf16(const char *s, size_t n)
{
	std::u16string out;
	for (size_t i = 0; s && i < n;) {
		char32_t c = WIN_NextUtf8(s, n, i);
		if (c >= 0x10000) {
			// U+1F600 leaves 0xF600 here: the upper bits (0x3D) give D83D, the low ten (0x200)
			// give DE00.
			c -= 0x10000;
			out += (char16_t)(0xD800 + (c >> 10));
			out += (char16_t)(0xDC00 + (c & 0x3FF));
		} else {
			out += (char16_t)c;
		}
	}
	return out;
}

std::u16string WIN_Utf8ToUtf16(const char *s)
{
	return s ? WIN_Utf8ToUtf16(s, std::char_traits<char>::length(s)) : std::u16string();
}

bool WIN_EqualNoCase(const std::u16string &a, const char16_t *b)
{
	// `b` must not be null; it ends at its NUL, and both texts must end together to be equal.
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
