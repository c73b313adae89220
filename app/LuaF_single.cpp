// LuaF_single.cpp: the global script functions of the "Single" opener: _AskEngine,
// _DoFileSearch, _FrameMove_Update, _Test, _Calc and the text-form converters TOW, TOWDIG,
// WTOU8, U8TOW, TOS.
// Application shell. UTF-16 text travels as byte strings of little-endian units; conversions
// are the binding kit's (lua/LUA_args.h). Never raises a Lua error.
#include "app/app_main.h"
#include "app/app_sortbench.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_state.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/win_codepage.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

#include <cmath>
#include <cstring>

// Gives scripts global functions that query engine switches, run a file, step a frame, do small
// vector sums and convert text between code pages and UTF-16 bytes. luaopen_Single binds them as
// Lua globals, so a script finds them only once it has run. Each function reads its arguments from
// the Lua stack, pushes its results and returns how many it pushed, where 0 means the script
// receives no value.
static int luaF_AskEngine(lua_State *L)
{
	const int type = lua_type(L, 1);
	// Other types give no value at all, which a script can tell from the -1 pushed for an unknown
	// name.
	if (type != LUA_TSTRING && type != LUA_TNUMBER)
		return 0;
	enum
	{
		ASK_NONE = -1,
		ASK_DEBUG,
		ASK_ADVANCED_VIDEO
	};
	static const LUA_option_s switches[] = {
	    {"_DEBUG_", ASK_DEBUG}, {"_ADVENCEDVIDEO_", ASK_ADVANCED_VIDEO}, {nullptr, 0}};
	// A number is asked for by its text, as a name.
	switch (LUA_FindOption(lua_tostring(L, 1), switches, ASK_NONE)) {
	case ASK_DEBUG: lua_pushnumber(L, g_options.bDebug ? 1 : 0); break;
	case ASK_ADVANCED_VIDEO: lua_pushnumber(L, g_bAdvancedVideo[0] ? 1 : 0); break;
	default: lua_pushnumber(L, -1);
	}
	return 1;
}

// A failed run never closes the calling state: its script is still running.
static int luaF_DoFileSearch(lua_State *L)
{
	// Needs exactly two arguments: (name, 1) sets it, while (name, 1, x) leaves it 0. lua_isnumber
	// also accepts the string "1".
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
	// Argument i + 1 sets bit i, so (1, 0, 1) gives flags 5. A missing argument reads as 0 and
	// leaves its bit clear.
	for (int i = 0; i < 3; i++) {
		if (LUA_NumberToInt(lua_tonumber(L, i + 1)) != 0)
			flags |= 1u << i;
	}
	lua_pushnumber(L, APP_FrameStep(flags) ? 1 : 0);
	return 1;
}

// _Test(): the sort benchmark, logged.
static int luaF_Test(lua_State *L)
{
	APP_SortBenchmark();
	return 0;
}

// Modes 1 and 2 return a 2D or 3D length, so (1, 3, 4) gives 5; modes 3 and 4 return the
// normalised components in float precision, so (3, 3, 4) gives about 0.6, 0.8. The number of
// results depends on the mode, and an unknown mode returns none.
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
		D3DXVECTOR2 v(LUA_NumberToFloat(a), LUA_NumberToFloat(b));
		D3DXVec2Normalize(&v, &v);
		lua_pushnumber(L, v.x);
		lua_pushnumber(L, v.y);
		return 2;
	}
	case 4: {
		D3DXVECTOR3 v(LUA_NumberToFloat(a), LUA_NumberToFloat(b), LUA_NumberToFloat(c));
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
	// Cuts the text at its first zero byte: five bytes "ab\0cd" convert as two. The bound keeps
	// the scan inside the Lua string.
	len = strnlen(text, len);
	if (!LUA_PushWide(L, CP_ACP, text, len))
		lua_pushlstring(L, "", 0);
	return 1;
}

static int luaF_TOWDIG(lua_State *L)
{
	const uint32_t v = (uint32_t)LUA_NumberToInt(lua_tonumber(L, 1));
	// Low byte first, making one UTF-16 unit: 0x20AC becomes AC 20. Bits above the low 16 are
	// dropped.
	const char bytes[2] = {(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
	lua_pushlstring(L, bytes, 2);
	return 1;
}

// A failed conversion returns no value, unlike TOW and TOS, which fall back to an empty string.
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
	// The full length is passed, so embedded zero bytes are not cut off here as they are in TOW.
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
