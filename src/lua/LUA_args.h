// LUA_args.h: the binding kit: argument readers, named options and text conversion for native
// script functions, none of which ever raises a Lua error.
// Script host; depends on the win32 layer's code pages only.
// Usage contract for a binding (luaF_<Lib>_<Name>): read every argument into plain values
// first (these readers, LUA_CTableReader for tables, LUA_Handles() for light userdata), call the
// engine, push the results last. Each reader returns `def` (or an empty text) when the argument
// is absent or of the wrong type; the caller decides whether that deserves a log line
// (S_LOG_ERR). Numbers count as numbers also when given as numeric strings (lua_isnumber), as
// the Lua API does. Script texts are 8-bit (ANSI code page) or UTF-16 held as a string's raw
// bytes ("W" entries).
#pragma once

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

// `idx` as an index from the bottom of the stack (pseudo-indices as they are), so that it still
// names the same value after pushes.
inline int LUA_AbsIndex(lua_State *L, int idx)
{
	return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
}

// The number at `idx`, or `def`.
inline double LUA_ArgNumber(lua_State *L, int idx, double def)
{
	return lua_isnumber(L, idx) ? lua_tonumber(L, idx) : def;
}

// A double truncated towards zero and clamped into the int range; NaN gives 0. Plain casts of
// out-of-range doubles are undefined behaviour, and scripts may pass anything.
inline int LUA_NumberToInt(double d)
{
	if (std::isnan(d))
		return 0;
	if (d >= 2147483647.0)
		return 2147483647;
	if (d <= -2147483648.0)
		return (-2147483647 - 1);
	return (int)d;
}

// As LUA_NumberToInt, into the unsigned 32-bit range by the integer's low 32 bits (a negative
// number wraps, as a C cast through a 64-bit integer would).
inline uint32_t LUA_NumberToUInt(double d)
{
	if (std::isnan(d))
		return 0;
	if (d >= 18446744073709551615.0 || d <= -9223372036854775808.0)
		return 0;
	if (d >= 9223372036854775808.0)
		return (uint32_t)(uint64_t)d;
	return (uint32_t)(int64_t)d;
}

// A script number as a 32-bit float, by one rule for every library: NaN stays NaN; anything
// beyond the float range (the infinities too) is held to -FLT_MAX or FLT_MAX. A plain cast of an
// out-of-range double is undefined behaviour.
inline float LUA_NumberToFloat(double d)
{
	if (d > FLT_MAX)
		return FLT_MAX;
	if (d < -FLT_MAX)
		return -FLT_MAX;
	return (float)d;
}

// The number at `idx` as a float (LUA_NumberToFloat), or `def`.
inline float LUA_ArgFloat(lua_State *L, int idx, float def)
{
	return lua_isnumber(L, idx) ? LUA_NumberToFloat(lua_tonumber(L, idx)) : def;
}

// The number at `idx` as a DWORD (render-state and texture-stage values, colours, masks, flags),
// or `def`: truncated towards zero, then its low 32 bits, so numbers from -2^31 to 2^32-1 wrap to
// their 32 bits (0xFFCC2211 stays 0xFFCC2211, -1 is 0xFFFFFFFF). NaN gives 0.
inline uint32_t LUA_ArgDword(lua_State *L, int idx, uint32_t def)
{
	return lua_isnumber(L, idx) ? LUA_NumberToUInt(lua_tonumber(L, idx)) : def;
}

// The number at `idx` truncated towards zero (clamped to int), or `def`.
inline int LUA_ArgInt(lua_State *L, int idx, int def)
{
	return lua_isnumber(L, idx) ? LUA_NumberToInt(lua_tonumber(L, idx)) : def;
}

// The number at `idx` truncated towards zero and held to lo..hi, or `def` (not held).
inline int LUA_ArgIntIn(lua_State *L, int idx, int lo, int hi, int def)
{
	// lua_tonumber gives 0 for what is not a number: only a 0 needs the second look (one API
	// call for the integer keys a dialog command reads by the dozen).
	const lua_Number d = lua_tonumber(L, idx);
	if (d == 0 && !lua_isnumber(L, idx))
		return def;
	const int v = LUA_NumberToInt(d);
	return v < lo ? lo : v > hi ? hi : v;
}

// True for a non-zero number or the boolean true; `def` for anything else.
inline bool LUA_ArgBool(lua_State *L, int idx, bool def)
{
	if (lua_type(L, idx) == LUA_TBOOLEAN)
		return lua_toboolean(L, idx) != 0;
	if (lua_isnumber(L, idx))
		return lua_tonumber(L, idx) != 0.0;
	return def;
}

// The string at `idx`, or `def`. Valid only while the value stays on the stack. A number is not
// converted (that would change the stack slot under the caller).
inline const char *LUA_ArgString(lua_State *L, int idx, const char *def)
{
	return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : def;
}

// The string at `idx` with its length in bytes (it may hold NULs, as UTF-16 text does), or `def`
// with *len = 0. Valid while the value stays on the stack.
inline const char *LUA_ArgLString(lua_State *L, int idx, size_t *len, const char *def)
{
	if (lua_type(L, idx) == LUA_TSTRING)
		return lua_tolstring(L, idx, len);
	*len = 0;
	return def;
}

// Light userdata at `idx`, else nullptr.
inline void *LUA_ArgPtr(lua_State *L, int idx)
{
	return lua_islightuserdata(L, idx) ? lua_touserdata(L, idx) : nullptr;
}

// Items 1..n of the list at `idx` as floats (LUA_NumberToFloat; 0 for a missing item or one
// that is not a number). False, with zeros, when the value is not a table.
bool LUA_ArgFloats(lua_State *L, int idx, float *out, int n);

// Pushes the number `d` and returns 1: the tail of an entry whose one result is a number
// (return LUA_ReturnNumber(L, id);).
inline int LUA_ReturnNumber(lua_State *L, double d)
{
	lua_pushnumber(L, d);
	return 1;
}

// Pushes the n floats at `v` as numbers and returns n (a vector's x, y [, z]).
inline int LUA_ReturnFloats(lua_State *L, const float *v, int n)
{
	for (int i = 0; i < n; i++)
		lua_pushnumber(L, v[i]);
	return n;
}

// The n arguments from `idx` on as floats into out[0..n-1] (LUA_ArgFloat each, `def` for a
// missing one): a vector given as x, y, z arguments.
inline void LUA_ArgFloatRun(lua_State *L, int idx, float *out, int n, float def)
{
	for (int i = 0; i < n; i++)
		out[i] = LUA_ArgFloat(L, idx + i, def);
}

// Colours from scripts, one rule for every library: each component is held to 0..1 (a value
// past 1 is full intensity, a negative one and NaN are 0), then taken to 8 bits by truncation
// (0.5 gives 127). A colour table's missing components are 0, so a table without alpha is fully
// transparent.
inline uint32_t LUA_ColourByte(double v)
{
	if (!(v > 0.0)) // NaN too
		return 0;
	if (v >= 1.0)
		return 255;
	return (uint32_t)(v * 255.0);
}

// How a colour table names its components.
enum LUA_colour_form_e
{
	LUA_COLOUR_KEYS, // string keys told apart by their first character, r g b a, any case
	LUA_COLOUR_LIST  // four numbers in order: r, g, b, a
};

// The colour table at `idx` as an ARGB word (A << 24 | R << 16 | G << 8 | B) by the rule above;
// `def` when the value is not a table. Non-number components count as 0.
uint32_t LUA_ArgColour(lua_State *L, int idx, LUA_colour_form_e form, uint32_t def);

// Pointer arguments, the same in every library. A script can pass any light userdata back, so a
// pointer is taken only when the handle set (lua/LUA_handles.h) knows it.
// Block arguments (matrices, vectors, colours, lights, float tables, texts): a live block of any
// library (a _UD block, a loaded file, an object's base matrix) of at least `bytes` bytes.
// LUA_ArgBlock: an absent pointer (not light userdata, or null) gives *out = null and true; a
// pointer that is not such a block is logged ("<where>: ...") and gives false (the entry returns
// its failure value). LUA_NeedBlock: the block, or null (logged, an absent one too) when the
// argument is not one; `what` names it in the log line ("matrix").
bool LUA_ArgBlock(lua_State *L, int idx, size_t bytes, const char *where, void **out);
void *LUA_NeedBlock(lua_State *L, int idx, size_t bytes, const char *where, const char *what);
// Handle arguments (materials, particle descriptions, textures, listings): a live handle of
// `kind` (LUA_HANDLE_*). The same two forms as for blocks.
bool LUA_ArgHandle(lua_State *L, int idx, int kind, const char *where, void **out);
void *LUA_NeedHandle(lua_State *L, int idx, int kind, const char *where, const char *what);
// A block or handle that came out of a table (LUA_CTableReader::GetUserData): null stays null
// and true; anything else must be live, else logged and false.
bool LUA_IsBlock(const void *p, size_t bytes, const char *where);
// A block holding a zero-ended text (its zero inside the block), as LUA_ArgBlock.
bool LUA_ArgBlockText(lua_State *L, int idx, const char *where, const char **out);
bool LUA_IsHandle(const void *p, int kind, const char *where);

// Named options: an engine enum next to its script names, ended by {nullptr, 0}.
//   static const LUA_option_s blendNames[] = {{"add", BLEND_ADD}, {"alpha", BLEND_ALPHA}, {nullptr, 0}};
struct LUA_option_s
{
	const char *name;
	int value;
};

// The value of `name` in `names` (compared without regard to case), or `def` (also for null).
int LUA_FindOption(const char *name, const LUA_option_s *names, int def);
// The option at `idx`: a string is looked up by name; a number (not a numeric string) is taken
// when it equals one of the values; anything else gives `def`.
int LUA_ArgOption(lua_State *L, int idx, const LUA_option_s *names, int def);

// Texts and keys that scripts compose of words ("desc", "present", "use3d cfreq", a key
// "map_diffuse") are told apart by the names they contain: case-sensitive substring tests, in
// the order of `names`.
// The value of the first name in `names` that `text` contains, or `def` (also for null text).
int LUA_FindOptionIn(const char *text, const LUA_option_s *names, int def);
// The values of every name in `names` that `text` contains, OR-ed together (0 for null text).
int LUA_OptionFlagsIn(const char *text, const LUA_option_s *names);

// The walk under LUA_ForEachOption, for a caller that knows where its table is: fn(key, len, v)
// for each string key of the table at the absolute index `t` (len its length in bytes, as
// lua_tolstring gives it), with the value at stack index v; `top` is lua_gettop(L). The table
// must be one (lua_type). fn must leave the stack as it found it.
template <class Fn> void LUA_WalkStringKeys(lua_State *L, int t, int top, Fn fn)
{
	const int v = top + 2; // the value, above the key, for every entry
	lua_pushnil(L);
	while (lua_next(L, t)) {
		if (lua_type(L, -2) == LUA_TSTRING) {
			size_t len = 0;
			const char *key = lua_tolstring(L, -2, &len);
			fn(key, len, v);
		}
		lua_pop(L, 1);
	}
}

// LUA_WalkStringKeys over the table at `idx` (any index); nothing for a value that is not a table.
template <class Fn> void LUA_ForEachStringKey(lua_State *L, int idx, Fn fn)
{
	if (lua_type(L, idx) != LUA_TTABLE)
		return;
	const int top = lua_gettop(L);
	LUA_WalkStringKeys(L, LUA_AbsIndex(L, idx), top, fn);
}

// Walks the string keys of the table at `idx` (other keys are passed over): fn(option, key, v)
// with `option` the key's value in `names` (without regard to case; `def` for keys not listed or
// null names) and the value at stack index v. fn must leave the stack as it found it. Nothing for
// a value that is not a table.
//   LUA_ForEachOption(L, 1, keys, -1, [&](int k, const char *key, int v) { switch (k) { ... } });
template <class Fn> void LUA_ForEachOption(lua_State *L, int idx, const LUA_option_s *names, int def, Fn fn)
{
	LUA_ForEachStringKey(L, idx, [&](const char *key, size_t, int v) {
		fn(names ? LUA_FindOption(key, names, def) : def, key, v);
	});
}

// Walks the values of the table at `idx` that are tables themselves (lists of entry tables):
// fn(v) with the entry at stack index v. fn must leave the stack as it found it.
template <class Fn> void LUA_ForEachTable(lua_State *L, int idx, Fn fn)
{
	if (lua_type(L, idx) != LUA_TTABLE)
		return;
	const int t = LUA_AbsIndex(L, idx);
	lua_pushnil(L);
	while (lua_next(L, t)) {
		if (lua_type(L, -1) == LUA_TTABLE)
			fn(lua_gettop(L));
		lua_pop(L, 1);
	}
}

// The character of `key` at `i` (0 past its end or for null): for tables whose keys are told
// apart by single characters at fixed positions.
inline char LUA_KeyChar(const char *key, size_t i)
{
	if (!key)
		return 0;
	for (size_t n = 0; n < i; n++)
		if (!key[n])
			return 0;
	return key[i];
}

// The numbers of the table at `idx` whose string keys are told apart by their first character:
// out[i] = the number of a key beginning with letters[i] (compared as it is; a value that is not a
// number reads 0). Slots no key names keep their values; nothing for a value that is not a table.
//   double r[4] = {0, 0, 0, 0}; LUA_ArgByFirstChar(L, v, "xywh", r);   // {x = 1, width = 2}
void LUA_ArgByFirstChar(lua_State *L, int idx, const char *letters, double *out);

// Text arguments and results. Conversion buffers are sized by the converter; scratch space is a
// Lua userdata, so nothing leaks when a push raises a memory error.
// The 8-bit text at idx converted to UTF-16 into `out`, cut to cap - 1 units (always
// terminated; empty for a missing or non-string argument).
void LUA_ArgWide(lua_State *L, int idx, char16_t *out, int cap);
// The UTF-16 text held as bytes at idx (byte count / 2 units), cut to cap - 1 units.
void LUA_ArgWideBytes(lua_State *L, int idx, char16_t *out, int cap);
// Pushes `text` as UTF-16 bytes without the terminator (null: "").
void LUA_PushWideBytes(lua_State *L, const char16_t *text);
// Pushes `text` converted to 8-bit, at most maxUnits units of it ("" for null, empty or a failed
// conversion).
void LUA_PushAnsi(lua_State *L, const char16_t *text, int maxUnits);
// Converts `len` bytes of text in `codePage` (CP_ACP, CP_UTF8) and pushes the UTF-16 units up to
// the first zero unit as bytes. False, with nothing pushed, when the conversion fails; an empty
// text pushes "".
bool LUA_PushWide(lua_State *L, unsigned codePage, const char *text, size_t len);
// Converts the UTF-16 units held as `byteLen` bytes (up to the first zero unit; an odd last byte
// is ignored) to `codePage` and pushes the text, cut at its first zero byte when `cutAtZero`.
// False, with nothing pushed, when the conversion fails; an empty text pushes "".
bool LUA_PushNarrowBytes(lua_State *L, unsigned codePage, const char *bytes, size_t byteLen, bool cutAtZero);
// As LUA_PushNarrowBytes, from `units` UTF-16 units.
bool LUA_PushNarrow(lua_State *L, unsigned codePage, const char16_t *text, int units, bool cutAtZero);
