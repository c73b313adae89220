// win_codepage.h: conversions between UTF-16 and 8-bit code pages, as Win32 names them.
// Platform layer (win32). The ANSI code page (CP_ACP) is the process locale's encoding
// (nl_langinfo(CODESET), UTF-8 on modern systems), converted through iconv.
#pragma once

#include "platform/win32/win_types.h"

#define CP_ACP 0
#define CP_UTF8 65001

// Win32 semantics: srcLen -1 means the source is NUL-terminated and the NUL is converted
// too (and counted). dstLen 0 asks for the size needed and writes nothing. The result is
// the number of units (bytes for 8-bit) written or needed; 0 on failure (including a
// destination too small, which writes nothing). Characters the target lacks become '?'
// (8-bit) or U+FFFD (UTF-16), and so do invalid sequences and unpaired surrogates. `flags` and
// `defaultChar` are accepted and ignored; `usedDefault`, when given, is set to TRUE when a '?'
// was put in, FALSE otherwise. An unknown code page fails (0). Code pages: CP_ACP, CP_UTF8 and
// whatever iconv knows as "CPnnnn". Thread-safe.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char *src, int srcLen, char16_t *dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t *src, int srcLen, char *dst, int dstLen,
                        const char *defaultChar, BOOL *usedDefault);

// The name of the ANSI code page's encoding as iconv knows it ("UTF-8", "ISO-8859-1", ...).
// The first call (or first conversion) runs setlocale(LC_CTYPE, "") once; LC_NUMERIC is left
// alone. The plain "C" locale (ASCII) counts as UTF-8.
const char *WIN_AnsiCodeSetName();
