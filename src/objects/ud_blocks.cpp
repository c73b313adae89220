// ud_blocks.cpp: script user-data blocks and the named-pointer registry.
#include "objects/ud_blocks.h"

#include "base/T_memalloc.h"
#include "gfx/g_material.h"
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>
#include <unordered_map>

UD_CLud Lud;

// Live blocks and their sizes. A block leaves this table when the state-memory layer frees it
// (Destroy or its state closing), through the free hook below.
static std::unordered_map<const void *, uint32_t> s_sizes;

// Objects held by scripts as handles (UD_AllocHandle) and their kinds.
static std::unordered_map<const void *, int> s_handleKinds;

static void UD_OnStateMemFree(void *block)
{
	auto kind = s_handleKinds.find(block);
	if (kind != s_handleKinds.end()) {
		LUA_Handles().Drop(block, kind->second);
		s_handleKinds.erase(kind);
	}
	auto it = s_sizes.find(block);
	if (it != s_sizes.end()) {
		if (it->second >= sizeof(D3DMATERIAL9))
			G_MaterialsForgetColours(block); // a material's colours may be this block
		RQ_ForgetBlock(block); // so may a queued item's matrix, light, text or a target's words
		s_sizes.erase(it);
		LUA_Handles().Drop(block, LUA_HANDLE_UD_BLOCK);
		Lud.RemoveBlock(block);
	}
}

void *UD_Alloc(lua_State *L, uint32_t size, bool heap)
{
	if (size == 0)
		return nullptr;
	LUA_StateMemSetFreeHook(UD_OnStateMemFree);
	lua_State *owner = LUA_MainState(L);
	if (!owner)
		owner = L;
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
	s_sizes[p] = size;
	LUA_Handles().AddBlock(p, LUA_HANDLE_UD_BLOCK, size);
	return p;
}

void *UD_AllocHandle(lua_State *L, uint32_t size, int kind)
{
	LUA_StateMemSetFreeHook(UD_OnStateMemFree);
	lua_State *owner = LUA_MainState(L);
	void *p = size ? LUA_StateMemAlloc((int)size, owner ? owner : L) : nullptr;
	if (!p) {
		S_LOG_ERR("_UD: no memory for an object of %u bytes\n", size);
		return nullptr;
	}
	memset(p, 0, size);
	s_handleKinds[p] = kind;
	LUA_Handles().Add(p, kind);
	return p;
}

bool UD_Free(void *block)
{
	if (!block || s_sizes.find(block) == s_sizes.end())
		return false;
	LUA_StateMemFree(block); // the hook drops the size and the names
	return true;
}

uint32_t UD_Size(const void *block)
{
	auto it = s_sizes.find(block);
	return it == s_sizes.end() ? 0 : it->second;
}

int UD_Count()
{
	return (int)s_sizes.size();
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
