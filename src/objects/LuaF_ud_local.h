// LuaF_ud_local.h: what the two halves of the _UD script library share (LuaF_ud.cpp,
// LuaF_ud_geom.cpp): the block argument reader and small push helpers.
#pragma once

#include "objects/ud_blocks.h"

#include <lua.hpp>

#include <cstdint>

// The block at `idx` of at least `need` bytes, or null (logged with "_UD.<entry>" and `what`).
void *UD_Arg(lua_State *L, int idx, uint32_t need, const char *entry, const char *what);

#define UD_MATRIX(i) (D3DXMATRIX *)UD_Arg(L, i, sizeof(D3DXMATRIX), __func__ + 8, "matrix")
#define UD_VEC3(i) (D3DXVECTOR3 *)UD_Arg(L, i, sizeof(D3DXVECTOR3), __func__ + 8, "vector")
#define UD_COLOR(i) (D3DXCOLOR *)UD_Arg(L, i, sizeof(D3DXCOLOR), __func__ + 8, "colour")
#define UD_MATERIAL(i) (D3DMATERIAL9 *)UD_Arg(L, i, sizeof(D3DMATERIAL9), __func__ + 8, "material")
#define UD_LIGHT(i) (D3DLIGHT9 *)UD_Arg(L, i, sizeof(D3DLIGHT9), __func__ + 8, "light")
#define UD_BOUNDING(i) (float *)UD_Arg(L, i, UD_BOUND_FLOATS * 4, __func__ + 8, "bounding block")

// Pushes a block (a null light userdata when it is null) and returns 1.
int UD_Push(lua_State *L, void *block);

template <class T> T *UD_New(lua_State *L)
{
	return (T *)UD_Alloc(L, sizeof(T));
}

// Reads the numbers of a positional table in order, descending into nested tables (a colour may
// be given as four numbers or as a table of four). At most `max` numbers; the count read.
int UD_FlattenNumbers(lua_State *L, int idx, float *out, int max, int depth = 0);

// The vector, matrix, material and light entries (LuaF_ud_geom.cpp), registered into _UD by its
// opener.
extern const luaL_Reg UD_geomFunctions[];
