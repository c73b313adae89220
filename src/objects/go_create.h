// go_create.h: game objects made, cloned or changed from a script's description table (the
// object table of _GO.Create), and the placement tables that set an object's base matrix.
// Game objects. Reads tables through LUA_CTableReader; calls ucObjCreate through a protected
// call. Main thread only.
#pragma once

#include "objects/go_object.h"
#include "platform/d3dx/d3dx9math.h"

#include <lua.hpp>

class LUA_CTableReader;

// A placement table: 'm' matrix, 'p', 'r' (degrees), 's' by first character.
struct GO_place_s
{
	const D3DXMATRIX *m = nullptr;
	bool hasP = false;
	D3DXVECTOR3 p = D3DXVECTOR3(0, 0, 0), r = D3DXVECTOR3(0, 0, 0), s = D3DXVECTOR3(1, 1, 1);

	// scaling(s) x rotation(r in degrees) x translation(p), the world-matrix rule of objects.
	D3DXMATRIX Matrix() const;
};

// Reads the placement table that is the reader's current value: an entry whose key begins with
// 'm' is a matrix (a live block of a script, else logged and none); 'p', 'r', 's' are {x, y, z}
// tables by their keys' first characters.
void GO_ReadPlace(LUA_CTableReader &r, GO_place_s *pl);
// The base matrix = scaling(s) x R x translation(p), R turning the local z axis onto p's
// direction (the placement of _GO.Set index 64).
void GO_SetDirectionPlacement(CGameObject *o, const GO_place_s &pl);

// Makes objects from the description table at `idx` of L. `mode`: 0 or 'R' a new object, 'A' a
// clone of `given` changed by the table, 'P' a new object that takes `given`'s placement, 'C'
// `given` itself changed (returned unchanged, logged, when it is not active). `pos` (may be
// null) is added to a new object's base translation. Group creation ("group_at_once") makes one
// object per shown mesh of the group and returns null; failures are logged and return null.
// Calls the global ucObjCreate for objects with a table number (not in mode 'C').
CGameObject *GO_CreateFromTable(lua_State *L, int idx, char mode, CGameObject *given, const D3DXVECTOR3 *pos);
