// ud_blocks.cpp: script user-data blocks and the named-pointer registry.
#include "objects/ud_blocks.h"

#include "base/T_memalloc.h"
#include "gfx/g_material.h"
#include "gfx/gs_renderLayer.h"
#include "objects/go_group.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>

UD_CLud Lud;

// Live blocks and handle objects are known by their records in the handle set (kind, and a
// block's size); only their number is kept here.
static int s_blocks;

// The handle set's let-go step: a block of `size` bytes, whichever library made it (a _UD block, a
// loaded file, a converted image, a reply), is going, and whatever may point at it lets go.
static void UD_LetGo(const void *block, size_t size)
{
	if (size >= sizeof(D3DMATERIAL9))
		G_MaterialsForgetColours(block); // a material's colours may be this block
	G_CEffectRef::ForgetBlock(block); // so may a material's effect parameter
	RQ_ForgetBlock(block); // so may a queued item's matrix, light, text or a target's words
	if (size >= UD_BOUND_FLOATS * sizeof(float))
		g_goGroup.ForgetBlock(block); // so may an object's world bound
	Lud.RemoveBlock(block);
}

// Set before any script runs (static initialisation runs on the main thread).
static const bool s_letGoSet = (LUA_Handles().SetLetGo(UD_LetGo), true);

// Every recorded block of a state passes here just before it is freed (its state closing, or a
// free by another library): a block still in the handle set is let go of as it leaves it.
// UD_Free takes its block out of the set first.
static void UD_OnStateMemFree(void *block)
{
	int kind = 0;
	size_t size = 0;
	if (LUA_Handles().Take(block, &kind, &size) && kind == LUA_HANDLE_UD_BLOCK)
		s_blocks--;
}

// The state whose blocks these are: L's main state, or L for a state the engine did not open.
static lua_State *UD_Owner(lua_State *L)
{
	lua_State *owner = LUA_MainState(L);
	return owner ? owner : L;
}

void *UD_Alloc(lua_State *L, uint32_t size, bool heap)
{
	if (size == 0)
		return nullptr;
	LUA_StateMemSetFreeHook(UD_OnStateMemFree);
	lua_State *owner = UD_Owner(L);
	void *p = nullptr;
	if (heap) {
		p = new (std::nothrow) char[size];
		if (p)
			LUA_StateMemAdd(p, owner, LUA_MEM_HEAP);
	} else {
		p = LUA_StateMemAlloc((int)size, owner);
	}
	if (!p) {
		S_LOG_ERR("_UD: no memory for a block of %u bytes\n", size);
		return nullptr;
	}
	memset(p, 0, size);
	s_blocks++;
	LUA_Handles().AddBlock(p, LUA_HANDLE_UD_BLOCK, size);
	return p;
}

void *UD_AllocHandle(lua_State *L, uint32_t size, int kind)
{
	LUA_StateMemSetFreeHook(UD_OnStateMemFree);
	void *p = size ? LUA_StateMemAlloc((int)size, UD_Owner(L)) : nullptr;
	if (!p) {
		S_LOG_ERR("_UD: no memory for an object of %u bytes\n", size);
		return nullptr;
	}
	memset(p, 0, size);
	LUA_Handles().Add(p, kind);
	return p;
}

bool UD_Free(void *block)
{
	// One look-up in the handle set both checks the block and drops it.
	if (!block)
		return false;
	LUA_StateMemPrefetch(block); // loads while the handle set is searched
	if (!LUA_Handles().Release(block, LUA_HANDLE_UD_BLOCK)) // the holders let go
		return false;
	s_blocks--;
	LUA_StateMemFree(block); // the record and the memory
	return true;
}

uint32_t UD_Size(const void *block)
{
	// Any block handed to scripts counts with its recorded size, whichever library made it (a
	// loaded file, a converted image, a reply): scripts read them all through _UD.
	size_t size = 0;
	return LUA_Handles().BlockSize(block, &size) ? (uint32_t)size : 0;
}

int UD_Count()
{
	return s_blocks;
}

void UD_CLud::Insert(const char *name, void *block)
{
	void **slot = m_map.Get(TCString(name));
	if (slot)
		*slot = block;
	else
		m_map.Add(TCString(name), block, 16);
}

void *UD_CLud::Get(const char *name) const
{
	void *const *slot = m_map.Get(TCString(name));
	return slot ? *slot : nullptr;
}

bool UD_CLud::Remove(const char *name)
{
	return m_map.Remove(TCString(name));
}

int UD_CLud::RemoveBlock(const void *block)
{
	int removed = 0;
	for (int i = m_map.Count() - 1; i >= 0; i--) {
		if (i >= m_map.Count())
			continue;
		auto *e = m_map.GetEntry(i);
		if (*e->value != block)
			continue;
		const TCString key = e->key;
		m_map.Remove(key);
		removed++;
		i = m_map.Count(); // removal re-sorts the index: walk again from the end
	}
	return removed;
}

void UD_CLud::Clear()
{
	m_map.RemoveAll();
}
