// LuaF_text.h: a text helper of the shell's script libraries, and the former names of the
// binding kit's text readers (now LUA_ArgWide & co. in lua/LUA_args.h), kept for older callers.
// Application shell.
#pragma once

#include "lua/LUA_args.h"

inline void LUAF_ArgWide(lua_State *L, int idx, char16_t *out, int cap)
{
	LUA_ArgWide(L, idx, out, cap);
}
inline void LUAF_ArgWideBytes(lua_State *L, int idx, char16_t *out, int cap)
{
	LUA_ArgWideBytes(L, idx, out, cap);
}
inline void LUAF_PushWideBytes(lua_State *L, const char16_t *text)
{
	LUA_PushWideBytes(L, text);
}
inline void LUAF_PushAnsi(lua_State *L, const char16_t *text, int maxUnits)
{
	LUA_PushAnsi(L, text, maxUnits);
}

// When `pattern` occurs in `text` (case-sensitive, non-empty pattern), a copy with its first
// occurrence replaced by `replacement`, built in a static buffer of 520 bytes (cut to 519);
// otherwise `text` itself. The result stays valid until the next call. Main thread only.
const char *S_StrReplaceFirst(const char *text, const char *pattern, const char *replacement);
