// LuaF_shell_tables.h: entry tables the shell adds to the _App and _Sys libraries.
// Application shell. Null-terminated; register them into the library's table beside its own
// entries (for example with luaL_openlib on the same name, or by walking the array).
#pragma once

#include <lua.hpp>

extern const luaL_Reg g_appShellFunctions[]; // RegSetAppSubKey .. SetNewKeyboard (LuaF_app_shell.cpp)
extern const luaL_Reg g_sysLangFunctions[];  // SetLang, GetLang, LoadHdwSet (LuaF_sys_lang.cpp)
