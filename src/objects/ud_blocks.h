// ud_blocks.h: the script user-data blocks (colours, floats, matrices, vectors, materials,
// lights, bounding blocks) and the named-pointer registry `Lud`.
// Game objects and graphics script libraries. Every block is recorded against the Lua state
// that made it (LUA_state_mem_s) and freed with it; the registry only points to blocks. Each
// block's size is kept here so that indexed reads and writes can be checked. Main thread only.
#pragma once

#include "base/T_map.h"
#include "base/T_string.h"

#include <lua.hpp>

#include <cstdint>

// Layout of a bounding block: 37 floats (a game object's bounding data).
enum
{
	UD_BOUND_CENTER = 0, // vObjectCenter x, y, z
	UD_BOUND_RADIUS = 3, // fObjectRadius
	UD_BOUND_MIN = 4,    // vBBoxMin x, y, z
	UD_BOUND_MAX = 7,    // vBBoxMax x, y, z
	UD_BOUND_SIZE = 10,  // vBBoxSize x, y, z
	UD_BOUND_FLOATS = 37
};

// A new zero-filled block of `size` bytes recorded for the state of L (its main state when L is
// a thread): from the work pool (record kind 0), or with `heap` from the general heap (kind 1).
// Null, with nothing recorded, for size 0 or when no memory is left (logged).
void *UD_Alloc(lua_State *L, uint32_t size, bool heap = false);
// A zero-filled object of `size` bytes for the state of L that scripts hold as a handle of
// `kind` (LUA_HANDLE_*), not as a block: no _UD entry reads or writes it. Recorded in the handle
// set until it is freed with its state. Null when no memory is left (logged).
void *UD_AllocHandle(lua_State *L, uint32_t size, int kind);
// Frees a block made by UD_Alloc and drops its record and its `Lud` entries. False (logged by
// the caller) for a pointer that is not a live block.
bool UD_Free(void *block);
// The size in bytes of a live block handed to scripts by any library (LUA_Handles().AddBlock:
// _UD blocks, loaded files, converted images, replies), 0 for any other pointer.
uint32_t UD_Size(const void *block);
// Live blocks made by UD_Alloc (for tests and leak checks).
int UD_Count();

// The named-pointer registry: name (case-insensitive) -> block. Names stay until removed;
// freeing a block removes every name that holds it.
class UD_CLud
{
  public:
	// Adds or replaces `name`.
	void Insert(const char *name, void *block);
	// The block stored under `name`, null when none.
	void *Get(const char *name) const;
	// Removes `name`; false (the map logs) when absent.
	bool Remove(const char *name);
	// Removes every name that holds `block`; the number removed.
	int RemoveBlock(const void *block);
	void Clear();
	int Count() const { return m_map.Count(); }

  private:
	TCMap<TCString, void *> m_map;
};

extern UD_CLud Lud;
