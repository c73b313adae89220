// LuaF_text.h: text arguments and results of the shell's script libraries (_App registry
// entries, _Sys language entries, _Io).
// Application shell. Script texts are 8-bit (ANSI code page) or UTF-16 held as the string's raw
// bytes. Every reader treats a missing or non-string argument as an empty text. No allocation
// that outlives a call: results go through caller buffers, so nothing with a destructor is live
// across a Lua call that can raise.
#pragma once

#include <lua.hpp>

#include <cstddef>

// The 8-bit text at idx converted to UTF-16 into `out`, cut to cap - 1 units (always
// terminated).
void LUAF_ArgWide(lua_State *L, int idx, char16_t *out, int cap);
// The UTF-16 text held as bytes at idx (byte count / 2 units), cut to cap - 1 units.
void LUAF_ArgWideBytes(lua_State *L, int idx, char16_t *out, int cap);
// Pushes `text` as UTF-16 bytes without the terminator (null: "").
void LUAF_PushWideBytes(lua_State *L, const char16_t *text);
// Pushes `text` converted to 8-bit, at most maxUnits units of it (null: "").
void LUAF_PushAnsi(lua_State *L, const char16_t *text, int maxUnits);

// When `pattern` occurs in `text` (case-sensitive, non-empty pattern), a copy with its first
// occurrence replaced by `replacement`, built in a static buffer of 520 bytes (cut to 519);
// otherwise `text` itself. The result stays valid until the next call. Main thread only.
const char *S_StrReplaceFirst(const char *text, const char *pattern, const char *replacement);
