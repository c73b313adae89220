// win_wformat.h: printf-style formatting with the Windows C runtime's rules, for UTF-16 and 8-bit.
// Platform layer (win32). Depends on win_codepage for the cross-width string conversions.
// GAP: Linux swprintf takes 32-bit wchar_t and reads a wide format's %s as a narrow string; the
// engine's formats follow the Windows rule, so both widths go through this one formatter.
#pragma once

#include <cstdarg>
#include <cstddef>

// Conversions: %d %i %u %x %X %o %c %s %f %F %e %E %g %G %a %A %p %% (and %C %S). Flags "-+ #0",
// width and precision (numbers or `*`; a negative `*` width means '-', a negative precision none).
// Size modifiers follow Windows (LLP64): hh 8 bits, h 16, l 32, ll / I64 / j 64, I32 32, I / z / t
// pointer-sized; L and l on floating conversions are plain double.
// Strings: in a UTF-16 format %s and %ls take a const char16_t*, %S and %hs a const char* (ANSI
// code page, converted). In an 8-bit format %s and %hs take a const char*, %S and %ls a
// const char16_t* (converted to the ANSI code page). %c / %C / %hc / %lc likewise for one character.
// A null string prints "(null)". %p prints the pointer as 16 upper-case hex digits. %n is refused
// (prints nothing, writes nothing). An unknown conversion is copied as it stands.
//
// Writes at most `count` units including the terminating NUL (always terminated when count > 0;
// `buf` may be null when count is 0). Returns the length the whole output needs, without the NUL,
// like vsnprintf; output longer than count - 1 is cut. Thread-safe, no allocation for plain text.
int WIN_vsnwprintf(char16_t *buf, size_t count, const char16_t *fmt, va_list args);
int WIN_snwprintf(char16_t *buf, size_t count, const char16_t *fmt, ...);
int WIN_vsnprintf(char *buf, size_t count, const char *fmt, va_list args);
int WIN_snprintf(char *buf, size_t count, const char *fmt, ...);
