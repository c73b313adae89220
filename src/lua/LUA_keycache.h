// LUA_keycache.h: LUA_CKeyCache, what a binding made of a table key, remembered by the key.
// Script host. Lua interns its strings, so the keys of a table a script builds in a loop are the
// same few pointers call after call: a key met again costs one multiply and a few word compares
// instead of the binding's full match (case-insensitive names, substring rules). The text is
// compared too, so a key whose memory was reused for another string is matched afresh.
// Keys longer than LUA_KEYCACHE_TEXT - 1 bytes are matched every time. One cache per binding;
// main thread only. LUA_ForEachKey walks a table's string keys through a cache.
// A key read from a Lua stack is also pinned: the cache keeps it alive in a table of the state's
// registry (one entry a slot), so while that state is open no other string can have its address
// and a key met again is known by its pointer alone. A userdata in that table is collected when
// the state closes and moves LUA_keyCacheEpoch on, which retires every pinned slot at once.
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

// Moves on (from 1) whenever a state that holds pinned keys closes; slot epoch 0 is unpinned.
extern uint32_t LUA_keyCacheEpoch;
// Keeps the string at `idx` alive as entry `slot` of the pins of `owner` (a cache) in L's
// registry, in place of the key that slot held there before. Raises only on a memory error.
void LUA_KeyCachePin(lua_State *L, const void *owner, int slot, int idx);

template <class Info> class LUA_CKeyCache
{
  public:
	// What `match(key)` gives for `key`, from the cache when the same key was matched before.
	template <class Match> Info Get(const char *key, Match match) { return Get(key, strlen(key), match); }
	// The same for a key of `len` bytes (its terminator at key[len]), as lua_tolstring gives it.
	template <class Match> Info Get(const char *key, size_t len, Match match)
	{
		slot_s &s = m_slots[TCPtrSlots::HomeAmong(key, 64 - 7)];
		if (len >= LUA_KEYCACHE_TEXT)
			return match(key);
		words_s w;
		Words(key, len, w);
		if (s.key == key && s.len == len && s.words.a == w.a && s.words.b == w.b && s.words.c == w.c)
			return s.info;
		s.info = match(key);
		s.key = key;
		s.len = (uint8_t)len;
		s.words = w;
		s.epoch = 0;
		return s.info;
	}
	// The same for the string key at stack index `idx` of L (key, len from lua_tolstring): a key
	// pinned by an earlier call is known by its pointer without reading its bytes.
	template <class Match> Info Get(lua_State *L, int idx, const char *key, size_t len, Match match)
	{
		const size_t i = TCPtrSlots::HomeAmong(key, 64 - 7);
		slot_s &s = m_slots[i];
		if (s.key == key && s.epoch == LUA_keyCacheEpoch)
			return s.info;
		const Info info = Get(key, len, match);
		if (len < LUA_KEYCACHE_TEXT) {
			LUA_KeyCachePin(L, this, (int)i, idx);
			s.epoch = LUA_keyCacheEpoch;
		}
		return info;
	}

  private:
	static_assert(LUA_KEYCACHE_SLOTS == 1 << 7, "the slot is the home slot among 2^7");
	// Every byte of a key shorter than LUA_KEYCACHE_TEXT, in three words read with loads that
	// stay inside its `len` bytes (overlapping where the key is short): equal words and equal
	// lengths mean equal texts, and no byte past the string is read. Keys are a few letters, so
	// this beats a byte loop and a call to memcmp.
	struct words_s
	{
		uint64_t a = 0, b = 0, c = 0;
	};
	static uint64_t Load(const char *p, size_t n)
	{
		if (n == 8) {
			uint64_t v;
			memcpy(&v, p, 8);
			return v;
		}
		uint32_t v;
		memcpy(&v, p, 4);
		return v;
	}
	static void Words(const char *k, size_t len, words_s &w)
	{
		if (len >= 8) {
			w.a = Load(k, 8);
			w.b = Load(k + len - 8, 8);
			w.c = len > 16 ? Load(k + 8, 8) : 0;
		} else if (len >= 4) {
			w.a = Load(k, 4);
			w.b = Load(k + len - 4, 4);
			w.c = 0;
		} else {
			const unsigned char *u = (const unsigned char *)k;
			w.a = len ? u[0] | (uint64_t)u[len / 2] << 8 | (uint64_t)u[len - 1] << 16 : 0;
			w.b = w.c = 0;
		}
	}
	struct slot_s
	{
		const char *key = nullptr;
		words_s words;
		uint8_t len = 0;
		uint32_t epoch = 0; // LUA_keyCacheEpoch when pinned, else 0
		Info info{};
	};
	slot_s m_slots[LUA_KEYCACHE_SLOTS];
};

// LUA_ForEachOption's walk with `cache` for the names: fn(info, v) with `info` what match(key)
// gives for each string key (from `cache` when met before) and the value at stack index v (its
// key, pinned, at v - 1).
template <class Info, class Match, class Fn>
void LUA_ForEachKey(lua_State *L, int idx, LUA_CKeyCache<Info> &cache, Match match, Fn fn)
{
	LUA_ForEachStringKey(L, idx, [&](const char *key, size_t len, int v) { fn(cache.Get(L, v - 1, key, len, match), v); });
}
