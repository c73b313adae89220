// LuaF_text.cpp: text conversion for the shell's script libraries.
// Application shell. Conversion buffers are sized from the converter, never from unit counts.
#include "app/LuaF_text.h"
#include "lua/LUA_args.h"
#include "platform/win32/win_codepage.h"

#include <cstring>

void LUAF_ArgWide(lua_State *L, int idx, char16_t *out, int cap)
{
	size_t len = 0;
	const char *text = LUA_ArgLString(L, idx, &len, "");
	out[0] = 0;
	if (cap <= 1 || len == 0)
		return;
	const int need = MultiByteToWideChar(CP_ACP, 0, text, (int)len, nullptr, 0);
	if (need <= 0)
		return;
	if (need < cap) {
		const int n = MultiByteToWideChar(CP_ACP, 0, text, (int)len, out, cap - 1);
		out[n > 0 ? n : 0] = 0;
		return;
	}
	// Too long: convert whole into a scratch buffer, keep what fits.
	char16_t *tmp = new char16_t[(size_t)need + 1];
	const int n = MultiByteToWideChar(CP_ACP, 0, text, (int)len, tmp, need);
	const int keep = n < cap - 1 ? (n > 0 ? n : 0) : cap - 1;
	memcpy(out, tmp, (size_t)keep * 2);
	out[keep] = 0;
	delete[] tmp;
}

void LUAF_ArgWideBytes(lua_State *L, int idx, char16_t *out, int cap)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, idx, &len, "");
	size_t units = len / 2;
	if (units > (size_t)cap - 1)
		units = (size_t)cap - 1;
	memcpy(out, bytes, units * 2);
	out[units] = 0;
}

void LUAF_PushWideBytes(lua_State *L, const char16_t *text)
{
	size_t n = 0;
	while (text && text[n])
		n++;
	lua_pushlstring(L, text ? (const char *)text : "", n * 2);
}

void LUAF_PushAnsi(lua_State *L, const char16_t *text, int maxUnits)
{
	int n = 0;
	while (text && text[n] && n < maxUnits)
		n++;
	if (n == 0) {
		lua_pushstring(L, "");
		return;
	}
	const int need = WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, nullptr, nullptr);
	if (need <= 0) {
		lua_pushstring(L, "");
		return;
	}
	// A Lua buffer: released by Lua even if the push raises.
	char *buf = (char *)lua_newuserdata(L, (size_t)need);
	const int got = WideCharToMultiByte(CP_ACP, 0, text, n, buf, need, nullptr, nullptr);
	lua_pushlstring(L, buf, got > 0 ? (size_t)got : 0);
	lua_remove(L, -2);
}

const char *S_StrReplaceFirst(const char *text, const char *pattern, const char *replacement)
{
	static char result[520];
	if (!text || !pattern || !pattern[0] || !replacement)
		return text;
	const char *at = strstr(text, pattern);
	if (!at)
		return text;
	const size_t cap = sizeof(result) - 1;
	size_t n = 0;
	auto append = [&](const char *s, size_t len) {
		const size_t take = len < cap - n ? len : cap - n;
		memcpy(result + n, s, take);
		n += take;
	};
	append(text, (size_t)(at - text));
	append(replacement, strlen(replacement));
	const char *rest = at + strlen(pattern);
	append(rest, strlen(rest));
	result[n] = 0;
	return result;
}
