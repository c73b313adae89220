// LuaF_text.h: a text helper of the shell's script libraries (the text readers and pushers are
// the binding kit's, in lua/LUA_args.h). Application shell.
#pragma once

#include "lua/LUA_args.h"

// When `pattern` occurs in `text` (case-sensitive, non-empty pattern), a copy with its first
// occurrence replaced by `replacement`, built in a static buffer of 520 bytes (cut to 519);
// otherwise `text` itself. The result stays valid until the next call. Main thread only.
const char *S_StrReplaceFirst(const char *text, const char *pattern, const char *replacement);
