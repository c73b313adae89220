// LuaF_single.cpp: the global script functions of the "Single" opener: _AskEngine,
// _DoFileSearch, _FrameMove_Update, _Test, _Calc and the text-form converters TOW, TOWDIG,
// WTOU8, U8TOW, TOS.
// Application shell. UTF-16 text travels as byte strings of little-endian units; conversions
// are the binding kit's (lua/LUA_args.h). Never raises a Lua error.
#include "app/app_main.h"
#include "base/T_memalloc.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_crt.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

static int luaF_AskEngine(lua_State *L)
{
	const int type = lua_type(L, 1);
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return 0;
	const char *key = lua_tostring(L, 1);
	if (strcasecmp(key, "_DEBUG_") == 0)
		lua_pushnumber(L, g_options.bDebug ? 1 : 0);
	else if (strcasecmp(key, "_ADVENCEDVIDEO_") == 0)
		lua_pushnumber(L, g_bAdvancedVideo[0] ? 1 : 0);
	else
		lua_pushnumber(L, -1);
	return 1;
}

// A failed run never closes the calling state: its script is still running.
static int luaF_DoFileSearch(lua_State *L)
{
	const int keepRunning = (lua_gettop(L) == 2 && lua_isnumber(L, 2) && lua_tonumber(L, 2) == 1) ? 1 : 0;
	const char *name = LUA_ArgString(L, 1, nullptr);
	int r = 0;
	if (name)
		r = LUA_DoFile(L, name, keepRunning);
	lua_pushnumber(L, r);
	return 1;
}

static int luaF_FrameMove_Update(lua_State *L)
{
	unsigned flags = 0;
	for (int i = 0; i < 3; i++) {
		if (LUA_NumberToInt(lua_tonumber(L, i + 1)) != 0)
			flags |= 1u << i;
	}
	lua_pushnumber(L, APP_FrameStep(flags) ? 1 : 0);
	return 1;
}

// Sort benchmark: sorts 49 random numbers with several algorithms and logs the time per
// element of each.
enum
{
	SORT_COUNT = 49,
	SORT_CUTOFF = 50
};
static int32_t s_sortArray[SORT_COUNT];
static int s_sortCount = 0;

// (rand() * 32767 + rand()) computed unsigned, so the pivot offset is never negative.
static int RandomBelow(int n)
{
	const uint32_t r = (uint32_t)crt_rand() * 32767u + (uint32_t)crt_rand();
	return (int)(r % (uint32_t)n);
}

static void InsertionSort(int32_t *a, int n)
{
	for (int i = 1; i < n; i++) {
		const int32_t v = a[i];
		int j = i - 1;
		while (j >= 0 && a[j] > v) {
			a[j + 1] = a[j];
			j--;
		}
		a[j + 1] = v;
	}
}

static void QuickOneSided(int32_t *a, int lo, int hi)
{
	while (lo < hi) {
		const int32_t pivot = a[lo];
		int m = lo;
		for (int j = lo + 1; j <= hi; j++)
			if (a[j] < pivot)
				std::swap(a[++m], a[j]);
		std::swap(a[lo], a[m]);
		QuickOneSided(a, lo, m - 1);
		lo = m + 1;
	}
}

// Two-sided partition around a[lo]; the pivot's final index.
static int PartitionTwoSided(int32_t *a, int lo, int hi)
{
	const int32_t pivot = a[lo];
	int i = lo, j = hi + 1;
	for (;;) {
		do
			i++;
		while (i <= hi && a[i] < pivot);
		do
			j--;
		while (a[j] > pivot);
		if (i > j)
			break;
		std::swap(a[i], a[j]);
	}
	std::swap(a[lo], a[j]);
	return j;
}

static void QuickTwoSided(int32_t *a, int lo, int hi)
{
	while (lo < hi) {
		const int j = PartitionTwoSided(a, lo, hi);
		QuickTwoSided(a, lo, j - 1);
		lo = j + 1;
	}
}

static void QuickRandom(int32_t *a, int lo, int hi)
{
	while (hi - lo >= SORT_CUTOFF) {
		std::swap(a[lo], a[lo + RandomBelow(hi - lo + 1)]);
		const int j = PartitionTwoSided(a, lo, hi);
		QuickRandom(a, lo, j - 1);
		lo = j + 1;
	}
}

static void Select(int32_t *a, int lo, int hi, int m)
{
	while (lo < hi) {
		std::swap(a[lo], a[lo + RandomBelow(hi - lo + 1)]);
		const int j = PartitionTwoSided(a, lo, hi);
		if (j == m)
			return;
		if (j > m)
			hi = j - 1;
		else
			lo = j + 1;
	}
}

// Heap sort with 1-based positions over the 0-based array: position p is a[p - 1].
static void SiftDown(int32_t *a, int start, int n)
{
	const int32_t v = a[start - 1];
	int hole = start;
	for (int child = 2 * hole; child <= n; child = 2 * hole) {
		if (child < n && a[child] > a[child - 1])
			child++;
		a[hole - 1] = a[child - 1];
		hole = child;
	}
	while (hole > start && !(a[hole / 2 - 1] > v)) {
		a[hole - 1] = a[hole / 2 - 1];
		hole /= 2;
	}
	a[hole - 1] = v;
}

static void HeapSort(int32_t *a, int n)
{
	for (int k = n / 2; k >= 1; k--)
		SiftDown(a, k, n);
	for (int k = n; k >= 2; k--) {
		std::swap(a[0], a[k - 1]);
		SiftDown(a, 1, k - 1);
	}
}

static int CompareInt(const void *x, const void *y)
{
	const int32_t a = *(const int32_t *)x, b = *(const int32_t *)y;
	return a < b ? -1 : (a > b ? 1 : 0); // a - b could overflow
}

static int luaF_Test(lua_State *L)
{
	CDXUTTimer timer;
	timer.Reset();
	timer.Start();
	for (int pass = 1; pass <= 16; pass++) {
		s_sortCount = SORT_COUNT;
		for (int i = 0; i < s_sortCount; i++)
			s_sortArray[i] = (int32_t)((uint32_t)crt_rand() * 32767u + (uint32_t)crt_rand());
		const int m = s_sortCount / 2;
		int32_t *a = s_sortArray;
		const int n = s_sortCount;
		timer.GetElapsedTime();
		switch (pass) {
		case 1:
			qsort(a, n, sizeof(int32_t), CompareInt);
			break;
		case 2:
			std::sort(a, a + n);
			break;
		case 5:
			InsertionSort(a, n);
			break;
		case 6:
			QuickOneSided(a, 0, n - 1);
			break;
		case 8:
			QuickTwoSided(a, 0, n - 1);
			break;
		case 9:
			QuickRandom(a, 0, n - 1);
			InsertionSort(a, n);
			break;
		case 10:
			Select(a, 0, n - 1, m);
			break;
		case 14:
			HeapSort(a, n);
			break;
		default:
			continue;
		}
		const double t = timer.GetElapsedTime();
		if (pass == 10) {
			for (int i = 0; i < n; i++)
				if ((i < m && a[i] > a[m]) || (i > m && a[i] < a[m]))
					S_ConsolePrintfI("  SELECT BUG i=%d\n", i);
		} else {
			for (int i = 0; i + 1 < n; i++)
				if (a[i] > a[i + 1])
					S_ConsolePrintfI("  SORT BUG i=%d\n", i);
		}
		S_ConsolePrintfI("%d\t%d\t%d\t%f\t%g\n", pass, n, 1, t, 1e9 * t / (n * 1000.0));
	}
	return 0;
}

static int luaF_Calc(lua_State *L)
{
	const int mode = LUA_NumberToInt(lua_tonumber(L, 1));
	const double a = lua_tonumber(L, 2), b = lua_tonumber(L, 3), c = lua_tonumber(L, 4);
	switch (mode) {
	case 1:
		lua_pushnumber(L, std::sqrt(a * a + b * b));
		return 1;
	case 2:
		lua_pushnumber(L, std::sqrt(a * a + b * b + c * c));
		return 1;
	case 3: {
		D3DXVECTOR2 v((float)a, (float)b);
		D3DXVec2Normalize(&v, &v);
		lua_pushnumber(L, v.x);
		lua_pushnumber(L, v.y);
		return 2;
	}
	case 4: {
		D3DXVECTOR3 v((float)a, (float)b, (float)c);
		D3DXVec3Normalize(&v, &v);
		lua_pushnumber(L, v.x);
		lua_pushnumber(L, v.y);
		lua_pushnumber(L, v.z);
		return 3;
	}
	default:
		return 0;
	}
}

static int luaF_TOW(lua_State *L)
{
	size_t len = 0;
	const char *text = LUA_ArgLString(L, 1, &len, "");
	len = strnlen(text, len);
	if (!LUA_PushWide(L, CP_ACP, text, len))
		lua_pushlstring(L, "", 0);
	return 1;
}

static int luaF_TOWDIG(lua_State *L)
{
	const uint32_t v = (uint32_t)LUA_NumberToInt(lua_tonumber(L, 1));
	const char bytes[2] = {(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
	lua_pushlstring(L, bytes, 2);
	return 1;
}

static int luaF_WTOU8(lua_State *L)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, 1, &len, nullptr);
	return LUA_PushNarrowBytes(L, CP_UTF8, bytes, len, false) ? 1 : 0;
}

static int luaF_U8TOW(lua_State *L)
{
	size_t len = 0;
	const char *text = LUA_ArgLString(L, 1, &len, "");
	return LUA_PushWide(L, CP_UTF8, text, len) ? 1 : 0;
}

static int luaF_TOS(lua_State *L)
{
	size_t len = 0;
	const char *bytes = LUA_ArgLString(L, 1, &len, nullptr);
	if (!LUA_PushNarrowBytes(L, CP_ACP, bytes, len, true))
		lua_pushlstring(L, "", 0);
	return 1;
}

int luaopen_Single(lua_State *L)
{
	lua_register(L, "_AskEngine", luaF_AskEngine);
	lua_register(L, "_DoFileSearch", luaF_DoFileSearch);
	lua_register(L, "_FrameMove_Update", luaF_FrameMove_Update);
	lua_register(L, "_Test", luaF_Test);
	lua_register(L, "_Calc", luaF_Calc);
	lua_register(L, "TOW", luaF_TOW);
	lua_register(L, "TOWDIG", luaF_TOWDIG);
	lua_register(L, "WTOU8", luaF_WTOU8);
	lua_register(L, "U8TOW", luaF_U8TOW);
	lua_register(L, "TOS", luaF_TOS);
	return 0;
}
