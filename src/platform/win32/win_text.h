// win_text.h: small UTF-16 helpers of the window layer (titles, class names).
// Platform layer (win32). Independent of the process locale.
#pragma once

#include <string>

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string WIN_Utf16ToUtf8(const std::u16string &s);
// UTF-8 to UTF-16 (surrogate pairs above U+FFFF); invalid bytes become U+FFFD.
std::u16string WIN_Utf8ToUtf16(const char *s);
// Equal without regard to ASCII case (Windows class names).
bool WIN_EqualNoCase(const std::u16string &a, const char16_t *b);
