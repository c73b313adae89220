// win_text.h: the one UTF-8 <-> UTF-16 coder of the platform layer (file names, registry keys,
// window titles, text input, font text) and small UTF-16 helpers.
// Platform layer (win32). Independent of the process locale (code-page conversion is
// win_codepage's).
#pragma once

#include <cstddef>
#include <string>

// Appends the code point `c` as UTF-8 (1 to 4 bytes; surrogate values are encoded as they are).
void WIN_AppendUtf8(std::string &out, char32_t c);
// Decodes the code point at s[i] (i < n) and advances i: a surrogate pair gives one code
// point; an unpaired surrogate gives U+FFFD, or itself with `keepLone`.
char32_t WIN_NextUtf16(const char16_t *s, size_t n, size_t &i, bool keepLone = false);
// Decodes the UTF-8 sequence at s[i] (i < n) and advances i. A malformed or cut sequence gives
// one U+FFFD and advances past its lead byte and the continuation bytes that fit; encoded
// surrogates and values above U+10FFFF give U+FFFD.
char32_t WIN_NextUtf8(const char *s, size_t n, size_t &i);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD (kept as they are with `keepLone`).
std::string WIN_Utf16ToUtf8(const char16_t *s, size_t n, bool keepLone = false);
std::string WIN_Utf16ToUtf8(const std::u16string &s);
// UTF-8 to UTF-16 (surrogate pairs above U+FFFF); invalid bytes become U+FFFD as
// WIN_NextUtf8 says. Null: empty.
std::u16string WIN_Utf8ToUtf16(const char *s, size_t n);
std::u16string WIN_Utf8ToUtf16(const char *s);
// Equal without regard to ASCII case (Windows class names).
bool WIN_EqualNoCase(const std::u16string &a, const char16_t *b);
