// LUA_handles.cpp: the live handles handed to scripts.
// Script host.
#include "lua/LUA_handles.h"

bool LUA_CHandleSet::Add(const void *p, int kind)
{
	if (!p)
		return false;
	std::lock_guard<std::mutex> guard(m_lock);
	m_live[p] = entry_s{kind, false, 0};
	return true;
}

bool LUA_CHandleSet::AddBlock(const void *p, int kind, size_t bytes)
{
	if (!p)
		return false;
	std::lock_guard<std::mutex> guard(m_lock);
	m_live[p] = entry_s{kind, true, bytes};
	return true;
}

bool LUA_CHandleSet::Has(const void *p, int kind) const
{
	std::lock_guard<std::mutex> guard(m_lock);
	auto it = m_live.find(p);
	return it != m_live.end() && it->second.kind == kind;
}

bool LUA_CHandleSet::Bytes(const void *p, size_t n) const
{
	size_t bytes = 0;
	return BlockSize(p, &bytes) && n <= bytes;
}

bool LUA_CHandleSet::BlockSize(const void *p, size_t *bytes) const
{
	std::lock_guard<std::mutex> guard(m_lock);
	auto it = m_live.find(p);
	if (it == m_live.end() || !it->second.block)
		return false;
	*bytes = it->second.bytes;
	return true;
}

bool LUA_CHandleSet::Drop(const void *p, int kind)
{
	std::lock_guard<std::mutex> guard(m_lock);
	auto it = m_live.find(p);
	if (it == m_live.end() || it->second.kind != kind)
		return false;
	m_live.erase(it);
	return true;
}

int LUA_CHandleSet::Count() const
{
	std::lock_guard<std::mutex> guard(m_lock);
	return (int)m_live.size();
}

LUA_CHandleSet &LUA_Handles()
{
	// Never destroyed: handles may be dropped from static destructors of other libraries.
	static LUA_CHandleSet *set = new LUA_CHandleSet;
	return *set;
}
