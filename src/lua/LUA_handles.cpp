// LUA_handles.cpp: the live handles handed to scripts.
// Script host.
#include "lua/LUA_handles.h"

// Pointers are recorded with a kind and, for blocks, a byte size; lookups answer from that record
// without reading the memory behind the pointer. One mutex guards the records. Release and Take
// remove a record and then report a block to the installed callback, while Drop removes it without
// a report.
bool LUA_CHandleSet::Add(const void *p, int kind)
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_live.Set(p, entry_s{kind, false, 0}, true);
}

bool LUA_CHandleSet::AddBlock(const void *p, int kind, size_t bytes)
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_live.Set(p, entry_s{kind, true, bytes}, true);
}

bool LUA_CHandleSet::Has(const void *p, int kind) const
{
	std::lock_guard<std::mutex> guard(m_lock);
	const entry_s *e = m_live.Find(p);
	return e && e->kind == kind;
}

bool LUA_CHandleSet::Bytes(const void *p, size_t n) const
{
	size_t bytes = 0;
	// BlockSize takes the lock, so it must not be held here. A 64-byte block passes for n = 64 and
	// fails for 65; a plain handle fails even for 0.
	return BlockSize(p, &bytes) && n <= bytes;
}

bool LUA_CHandleSet::BlockSize(const void *p, size_t *bytes) const
{
	std::lock_guard<std::mutex> guard(m_lock);
	const entry_s *e = m_live.Find(p);
	if (!e || !e->block)
		return false;
	*bytes = e->bytes;
	return true;
}

bool LUA_CHandleSet::Find(const void *p, int *kind, size_t *bytes) const
{
	std::lock_guard<std::mutex> guard(m_lock);
	const entry_s *e = m_live.Find(p);
	if (!e)
		return false;
	*kind = e->kind;
	*bytes = e->block ? e->bytes : 0;
	return true;
}

bool LUA_CHandleSet::Drop(const void *p, int kind, size_t *bytes)
{
	std::lock_guard<std::mutex> guard(m_lock);
	const entry_s *e = m_live.Find(p);
	if (!e || e->kind != kind)
		return false;
	// `e` refers to the stored entry, so its size is read before Erase.
	if (bytes)
		*bytes = e->block ? e->bytes : 0;
	m_live.Erase(p);
	return true;
}

bool LUA_CHandleSet::Release(const void *p, int kind, size_t *bytes)
{
	entry_s e;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		const entry_s *found = m_live.Find(p);
		if (!found || found->kind != kind)
			return false;
		// Copied because the entry is gone by the time LetGo needs it.
		e = *found;
		m_live.Erase(p);
	}
	if (bytes)
		*bytes = e.block ? e.bytes : 0;
	// Called after the guard's scope ends: LetGo locks the same non-recursive mutex.
	LetGo(p, e);
	return true;
}

bool LUA_CHandleSet::Take(const void *p, int *kind, size_t *bytes)
{
	entry_s e;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		// Removes the entry whatever its kind and hands back its contents in one step.
		if (!m_live.Erase(p, &e))
			return false;
	}
	*kind = e.kind;
	*bytes = e.block ? e.bytes : 0;
	LetGo(p, e);
	return true;
}

void LUA_CHandleSet::SetLetGo(void (*letGo)(const void *block, size_t bytes))
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_letGo = letGo;
	// The installing thread becomes the only one on which the callback runs; blocks removed on
	// another thread go unreported.
	m_letGoThread = std::this_thread::get_id();
}

void LUA_CHandleSet::LetGo(const void *p, const entry_s &e) const
{
	void (*letGo)(const void *, size_t) = nullptr;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (e.block && std::this_thread::get_id() == m_letGoThread)
			letGo = m_letGo;
	}
	// Outside the lock: the holders may look blocks up while they let go.
	if (letGo)
		letGo(p, e.bytes);
}

int LUA_CHandleSet::Count() const
{
	std::lock_guard<std::mutex> guard(m_lock);
	return (int)m_live.Count();
}

LUA_CHandleSet &LUA_Handles()
{
	// Never destroyed: handles may be dropped from static destructors of other libraries.
	static LUA_CHandleSet *set = new LUA_CHandleSet;
	return *set;
}
