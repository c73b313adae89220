// LuaF_sys_lang.cpp: the language and hardware-settings entries of the _Sys library.
// Application shell. Exported as one table that the _Sys opener adds to its own; never raises
// a Lua error.
#include "app/LuaF_shell_tables.h"
#include "lua/LUA_args.h"
#include "settings/s_parseLang.h"
#include "settings/sys_hdwset.h"

// SetLang(file name, 8-bit) -> 1, lang_name, lang_ext, lang_iso (UTF-16 bytes). The names are
// those of the last file read when this one was not found.
static int luaF_Sys_SetLang(lua_State *L)
{
	char16_t name[MAX_PATH];
	LUA_ArgWide(L, 1, name, MAX_PATH);
	S_LoadLanguage(name, L);
	lua_pushnumber(L, 1);
	LUA_PushWideBytes(L, g_langName);
	LUA_PushWideBytes(L, g_langExt);
	LUA_PushWideBytes(L, g_langIso);
	return 4;
}

// GetLang() -> primary language id, sublanguage id.
static int luaF_Sys_GetLang(lua_State *L)
{
	int primary = 0, sub = 0;
	S_KeyboardLanguage(&primary, &sub);
	lua_pushnumber(L, primary);
	lua_pushnumber(L, sub);
	return 2;
}

// LoadHdwSet(): "hdw4.set" from the user folder; the defaults with noConfig 1 when it fails.
static int luaF_Sys_LoadHdwSet(lua_State *L)
{
	SYS_HdwSetLoadOrDefaults();
	return 0;
}

extern const luaL_Reg g_sysLangFunctions[] = {{"SetLang", luaF_Sys_SetLang},
                                              {"GetLang", luaF_Sys_GetLang},
                                              {"LoadHdwSet", luaF_Sys_LoadHdwSet},
                                              {nullptr, nullptr}};
