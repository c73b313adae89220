// LuaF_gfx_local.h: what the two halves of the _Gfx script library share.
#pragma once

#include <lua.hpp>

// The builders (LuaF_gfx_add.cpp), registered into _Gfx by its opener.
extern const luaL_Reg GFX_addFunctions[];
// The dialog command (LuaF_gfxdlg.cpp).
int luaF_Gfx_Dlg(lua_State *L);

// The light userdata at `idx` as a block of at least `floats` floats: a _UD block too small for
// that is refused (logged, null); other pointers are taken as they are.
const float *GFX_FloatBlock(lua_State *L, int idx, int floats, const char *entry);
