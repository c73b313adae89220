// LUA_args.cpp: named options and text conversion of the binding kit.
// Script host. Scratch buffers are Lua userdata popped after use: a push that raises a memory
// error leaves nothing allocated behind.
#include "lua/LUA_args.h"
#include "lua/LUA_handles.h"
#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <strings.h>

// Checks and converts script arguments for the bindings, and pushes text back in other encodings.
// Pointer arguments are tested against the table of live blocks and handles before use: the Arg
// forms accept an absent pointer, the Need forms log it and return null. Tables become floats,
// letter slots or packed colours, and option names are looked up in arrays ending with a null
// name. The push functions convert through a scratch userdata on the Lua stack and leave one
// string there; those returning bool push nothing on failure.
bool LUA_IsBlock(const void *p, size_t bytes, const char *where)
{
	if (!p)
		return true;
	size_t have = 0;
	if (!LUA_Handles().BlockSize(p, &have)) {
		S_LOG_ERR("%s: %p is not a live block\n", where, p);
		return false;
	}
	if (have < bytes) {
		S_LOG_ERR("%s: a block of %zu bytes where %zu belong\n", where, have, bytes);
		return false;
	}
	return true;
}

bool LUA_IsHandle(const void *p, int kind, const char *where)
{
	// Null passes here, so a caller that needs a handle must test for it separately, as
	// NeedChecked does.
	if (!p || LUA_Handles().Has(p, kind))
		return true;
	S_LOG_ERR("%s: %p is not a live handle of its kind\n", where, p);
	return false;
}

bool LUA_ArgBlockText(lua_State *L, int idx, const char *where, const char **out)
{
	const void *p = LUA_ArgPtr(L, idx);
	*out = nullptr;
	if (!p)
		return true;
	size_t have = 0;
	// The zero byte is searched only within the block's own size, so a returned text always ends
	// inside its block. Four bytes "abcd" without a zero are refused.
	if (!LUA_Handles().BlockSize(p, &have) || !memchr(p, 0, have)) {
		S_LOG_ERR("%s: %p is not a live block holding a text\n", where, p);
		return false;
	}
	*out = (const char *)p;
	return true;
}

namespace {

// The pointer argument at `idx` when `live` accepts it (an absent one too: null and true).
template <class Live> bool ArgChecked(lua_State *L, int idx, void **out, Live live)
{
	void *p = LUA_ArgPtr(L, idx);
	// The check runs on null too; both checks used here accept it, so an absent pointer gives true
	// with a null result.
	const bool ok = live(p);
	*out = ok ? p : nullptr;
	return ok;
}

// As ArgChecked, an absent pointer logged and null too.
template <class Live> void *NeedChecked(lua_State *L, int idx, const char *where, const char *what, Live live)
{
	void *p = nullptr;
	// A refused pointer was already logged by the check, so only an absent one is logged below.
	if (!ArgChecked(L, idx, &p, live))
		return nullptr;
	if (!p)
		S_LOG_ERR("%s: argument %d is not a %s\n", where, idx, what);
	return p;
}

} // namespace

// False means a pointer was given and refused; true with null in out means none was given.
bool LUA_ArgBlock(lua_State *L, int idx, size_t bytes, const char *where, void **out)
{
	return ArgChecked(L, idx, out, [&](const void *p) { return LUA_IsBlock(p, bytes, where); });
}

void *LUA_NeedBlock(lua_State *L, int idx, size_t bytes, const char *where, const char *what)
{
	return NeedChecked(L, idx, where, what, [&](const void *p) { return LUA_IsBlock(p, bytes, where); });
}

bool LUA_ArgHandle(lua_State *L, int idx, int kind, const char *where, void **out)
{
	return ArgChecked(L, idx, out, [&](const void *p) { return LUA_IsHandle(p, kind, where); });
}

void *LUA_NeedHandle(lua_State *L, int idx, int kind, const char *where, const char *what)
{
	return NeedChecked(L, idx, where, what, [&](const void *p) { return LUA_IsHandle(p, kind, where); });
}

// Writes all n floats in any case: zeros when the argument is no table, which the result tells
// apart from a table of zeros.
bool LUA_ArgFloats(lua_State *L, int idx, float *out, int n)
{
	const bool table = lua_type(L, idx) == LUA_TTABLE;
	// The index is made absolute first, because a relative one such as -1 would name the pushed
	// element inside the loop.
	const int t = LUA_AbsIndex(L, idx);
	for (int i = 0; i < n; i++) {
		out[i] = 0.0f;
		if (!table)
			continue;
		lua_rawgeti(L, t, i + 1);
		out[i] = LUA_ArgFloat(L, -1, 0);
		lua_pop(L, 1);
	}
	return table;
}

void LUA_ArgByFirstChar(lua_State *L, int idx, const char *letters, double *out)
{
	LUA_ForEachStringKey(L, idx, [&](const char *key, size_t, int v) {
		// An empty key is skipped because strchr would match the terminator of letters and give a
		// slot past the last. With letters "xyz" a key "yaw" sets out[1]; slots without a key keep
		// their old value.
		const char *at = key[0] ? strchr(letters, key[0]) : nullptr;
		if (at)
			out[at - letters] = LUA_ArgNumber(L, v, 0);
	});
}

uint32_t LUA_ArgColour(lua_State *L, int idx, LUA_colour_form_e form, uint32_t def)
{
	// The default serves only for a missing table. In a table, an absent channel counts as 0,
	// alpha included.
	if (lua_type(L, idx) != LUA_TTABLE)
		return def;
	uint32_t ch[4] = {0, 0, 0, 0}; // r g b a
	if (form == LUA_COLOUR_LIST) {
		const int t = LUA_AbsIndex(L, idx);
		for (int i = 0; i < 4; i++) {
			lua_rawgeti(L, t, i + 1);
			ch[i] = LUA_ColourByte(LUA_ArgNumber(L, -1, 0));
			lua_pop(L, 1);
		}
	} else {
		LUA_ForEachStringKey(L, idx, [&](const char *key, size_t, int v) {
			static const char order[] = "rgba";
			// Setting bit 0x20 turns a capital into its small letter, so "Red", "r" and "R" all
			// set the first channel.
			const char *at = key[0] ? strchr(order, key[0] | 0x20) : nullptr;
			if (at)
				ch[at - order] = LUA_ColourByte(LUA_ArgNumber(L, v, 0));
		});
	}
	// Packed as alpha, red, green, blue from the top byte down: r 255, g 128, b 0, a 255 gives
	// 0xFFFF8000.
	return ch[3] << 24 | ch[0] << 16 | ch[1] << 8 | ch[2];
}

int LUA_FindOption(const char *name, const LUA_option_s *names, int def)
{
	if (!name || !names)
		return def;
	for (const LUA_option_s *o = names; o->name; o++)
		if (strcasecmp(o->name, name) == 0)
			return o->value;
	return def;
}

int LUA_FindOptionIn(const char *text, const LUA_option_s *names, int def)
{
	if (!text || !names)
		return def;
	// Array order decides, not the position in the text, and case matters. A name contained in a
	// longer one hides it when listed first: with "add" before "additive", the text "additive"
	// gives the value of "add".
	for (const LUA_option_s *o = names; o->name; o++)
		if (strstr(text, o->name))
			return o->value;
	return def;
}

// Unlike LUA_FindOptionIn this goes through the whole array and combines the values of all names
// found; null text or names give 0.
int LUA_OptionFlagsIn(const char *text, const LUA_option_s *names)
{
	int flags = 0;
	for (const LUA_option_s *o = names; text && o && o->name; o++)
		if (strstr(text, o->name))
			flags |= o->value;
	return flags;
}

int LUA_ArgOption(lua_State *L, int idx, const LUA_option_s *names, int def)
{
	const int t = lua_type(L, idx);
	// The type is tested exactly, so the string "2" is looked up as a name and not as a number.
	if (t == LUA_TSTRING)
		return LUA_FindOption(lua_tostring(L, idx), names, def);
	if (t != LUA_TNUMBER || !names)
		return def;
	const double d = lua_tonumber(L, idx);
	// A number counts only if it equals a listed value. Comparing as double makes 1.5 match
	// nothing instead of being cut to 1.
	for (const LUA_option_s *o = names; o->name; o++)
		if ((double)o->value == d)
			return o->value;
	return def;
}

void LUA_ArgWide(lua_State *L, int idx, char16_t *out, int cap)
{
	size_t len = 0;
	const char *text = LUA_ArgLString(L, idx, &len, "");
	// Ends the text before any early return, so out always holds a valid string; cap must be at
	// least 1.
	out[0] = 0;
	if (cap <= 1 || len == 0)
		return;
	const int need = MultiByteToWideChar(CP_ACP, 0, text, (int)len, nullptr, 0);
	if (need <= 0)
		return;
	// Strictly less, to leave room for the terminator: with cap 16, 15 units convert directly and
	// 16 take the scratch path. The converter writes no terminator itself, as it is given an
	// explicit length.
	if (need < cap) {
		const int n = MultiByteToWideChar(CP_ACP, 0, text, (int)len, out, cap - 1);
		out[n > 0 ? n : 0] = 0;
		return;
	}
	// Too long: convert whole into a scratch buffer, keep what fits.
	char16_t *tmp = new char16_t[(size_t)need + 1];
	const int n = MultiByteToWideChar(CP_ACP, 0, text, (int)len, tmp, need);
	// With cap 8 and 20 units converted, 7 are kept and the terminator takes the eighth place.
	const int keep = n < cap - 1 ? (n > 0 ? n : 0) : cap - 1;
	memcpy(out, tmp, (size_t)keep * 2);
	out[keep] = 0;
	delete[] tmp;
}

// The string already holds UTF-16 bytes, so they are copied without conversion. An odd last byte
// is dropped: 7 bytes give 3 units. cap must be at least 1.
void LUA_ArgWideBytes(lua_State *L, int idx, char16_t *out, int cap)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, idx, &len, "");
	size_t units = len / 2;
	if (units > (size_t)cap - 1)
		units = (size_t)cap - 1;
	memcpy(out, bytes, units * 2);
	out[units] = 0;
}

void LUA_PushWideBytes(lua_State *L, const char16_t *text)
{
	size_t n = 0;
	while (text && text[n])
		n++;
	// The length is in bytes, two per unit, and the text's own terminator is not counted.
	lua_pushlstring(L, text ? (const char *)text : "", n * 2);
}

void LUA_PushAnsi(lua_State *L, const char16_t *text, int maxUnits)
{
	int n = 0;
	while (text && text[n] && n < maxUnits)
		n++;
	// A failed conversion has pushed nothing, so the empty string keeps the result at exactly one
	// value.
	if (!LUA_PushNarrow(L, CP_ACP, text, n, false))
		lua_pushstring(L, "");
}

bool LUA_PushWide(lua_State *L, unsigned codePage, const char *text, size_t len)
{
	// Handled apart because the converter treats a length of 0 as an error.
	if (len == 0) {
		lua_pushlstring(L, "", 0);
		return true;
	}
	const int units = MultiByteToWideChar(codePage, 0, text, (int)len, nullptr, 0);
	if (units <= 0)
		return false;
	// The scratch stays on the stack until the string is made, so the collector cannot free it
	// during the push.
	char16_t *buf = (char16_t *)lua_newuserdata(L, 2 * (size_t)units);
	const int got = MultiByteToWideChar(codePage, 0, text, (int)len, buf, units);
	if (got <= 0) {
		lua_pop(L, 1);
		return false;
	}
	int n = 0;
	// The result ends at the first zero unit, even if the input went on after it.
	while (n < got && buf[n])
		n++;
	lua_pushlstring(L, (const char *)buf, 2 * (size_t)n);
	// The string is on top, so the scratch lies just below it at -2.
	lua_remove(L, -2);
	return true;
}

bool LUA_PushNarrow(lua_State *L, unsigned codePage, const char16_t *text, int units, bool cutAtZero)
{
	if (!text || units <= 0) {
		lua_pushlstring(L, "", 0);
		return true;
	}
	const int need = WideCharToMultiByte(codePage, 0, text, units, nullptr, 0, nullptr, nullptr);
	if (need <= 0)
		return false;
	char *buf = (char *)lua_newuserdata(L, (size_t)need);
	const int got = WideCharToMultiByte(codePage, 0, text, units, buf, need, nullptr, nullptr);
	if (got <= 0) {
		lua_pop(L, 1);
		return false;
	}
	size_t n = (size_t)got;
	// The converted bytes have no terminator of their own, so the search is limited to n.
	if (cutAtZero)
		n = strnlen(buf, n);
	lua_pushlstring(L, buf, n);
	lua_remove(L, -2);
	return true;
}

bool LUA_PushNarrowBytes(lua_State *L, unsigned codePage, const char *bytes, size_t byteLen, bool cutAtZero)
{
	size_t n = bytes ? byteLen / 2 : 0;
	if (n == 0) {
		lua_pushlstring(L, "", 0);
		return true;
	}
	if (n > 0x3FFFFFFF) // the converters count in int
		n = 0x3FFFFFFF;
	// The string's bytes need not be aligned for char16_t: copy them into an aligned scratch.
	char16_t *w = (char16_t *)lua_newuserdata(L, 2 * n);
	memcpy(w, bytes, 2 * n);
	int units = 0;
	while ((size_t)units < n && w[units])
		units++;
	const bool ok = LUA_PushNarrow(L, codePage, w, units, cutAtZero);
	// On success the string lies above the scratch, which is then at -2. On failure nothing was
	// pushed and the scratch itself is on top.
	lua_remove(L, ok ? -2 : -1);
	return ok;
}
