// LUA_keycache.h: LUA_CKeyCache, what a binding made of a table key, remembered by the key.
// Script host. Lua interns its strings, so the keys of a table a script builds in a loop are the
// same few pointers call after call: a key met again costs one multiply and one short compare
// instead of the binding's full match (case-insensitive names, substring rules). The text is
// compared too, so a key whose memory was reused for another string is matched afresh.
// Keys longer than LUA_KEYCACHE_TEXT - 1 bytes are matched every time. One cache per binding;
// main thread only. LUA_ForEachKey walks a table's string keys through a cache.
#pragma once

#include "base/T_ptrmap.h"
#include "lua/LUA_args.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

enum
{
	LUA_KEYCACHE_SLOTS = 128,
	LUA_KEYCACHE_TEXT = 24
};

template <class Info> class LUA_CKeyCache
{
  public:
	// What `match(key)` gives for `key`, from the cache when the same key was matched before.
	template <class Match> Info Get(const char *key, Match match)
	{
		slot_s &s = m_slots[TCPtrSlots::HomeAmong(key, 64 - 7)];
		if (s.key == key) {
			// Keys are a few letters: a plain walk beats calling strlen and memcmp.
			const char *a = key, *b = s.text;
			while (*a == *b) {
				if (!*a)
					return s.info;
				a++, b++;
			}
		}
		const size_t len = strlen(key);
		if (len >= LUA_KEYCACHE_TEXT)
			return match(key);
		s.info = match(key);
		s.key = key;
		memcpy(s.text, key, len + 1);
		return s.info;
	}

  private:
	static_assert(LUA_KEYCACHE_SLOTS == 1 << 7, "the slot is the home slot among 2^7");
	struct slot_s
	{
		const char *key = nullptr;
		char text[LUA_KEYCACHE_TEXT] = {};
		Info info{};
	};
	slot_s m_slots[LUA_KEYCACHE_SLOTS];
};

// LUA_ForEachOption's walk with `cache` for the names: fn(info, v) with `info` what match(key)
// gives for each string key (from `cache` when met before) and the value at stack index v.
template <class Info, class Match, class Fn>
void LUA_ForEachKey(lua_State *L, int idx, LUA_CKeyCache<Info> &cache, Match match, Fn fn)
{
	LUA_ForEachOption(L, idx, nullptr, 0, [&](int, const char *key, int v) { fn(cache.Get(key, match), v); });
}
