// LuaF_inp.cpp: the _Inp script library (input).
// Reads arguments, calls the input object, pushes results; never raises a Lua error. Player
// numbers are 0..3 and slots 0..11 for the Map_ entries; anything outside reads 0 (-1 for
// Map_AnyPressed) and changes nothing.
#include "input/inp_di.h"
#include "input/inp_main.h"
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cstring>

// The start setting of SetActiveDevice: 0 standard, 1 DirectInput, 2 raw input.
static int s_startDevice = 0;

// The keys of the settings tables, matched without regard to case.
enum { KEY_REPEAT_LONG, KEY_REPEAT_SHORT, KEY_DEV_SENSITIVITY, KEY_NUM, KEY_SENS, KEY_START_DEVICE, KEY_PLAYER };
// Shared by three table readers; a key that is listed here but means nothing to the current reader
// is skipped by it.
static const LUA_option_s s_keys[] = {{"key_repeat_long", KEY_REPEAT_LONG},
                                      {"key_repeat_short", KEY_REPEAT_SHORT},
                                      {"dev_sensitivity", KEY_DEV_SENSITIVITY},
                                      {"num", KEY_NUM},
                                      {"sens", KEY_SENS},
                                      {"start_device", KEY_START_DEVICE},
                                      {"player", KEY_PLAYER},
                                      {nullptr, 0}};

static int KeyOf(const char *key)
{
	// -1 stands for an unknown key and equals no KEY_ value, since those start at 0.
	return LUA_FindOption(key, s_keys, -1);
}

// Tested before pressed and state are indexed, because both numbers come straight from the script.
static bool ValidPlayerSlot(int player, int slot)
{
	return player >= 0 && player < APP_INPUT_PLAYERS && slot >= 0 && slot < APP_INPUT_SLOTS;
}

static void SetField(lua_State *L, const char *key, double value)
{
	lua_pushnumber(L, value);
	// After the push the table lies one below the top, hence -2. The call pops the value, so the
	// table is on top again for the next field.
	lua_setfield(L, -2, key);
}

static int luaF_Inp_CheckDevices(lua_State *L)
{
	// Comes first so that the counts below reflect the devices found.
	g_input.CreateDirectInput();
	lua_newtable(L);
	SetField(L, "di_devices", g_input.nDiPlayers);
	SetField(L, "rawi_devices", g_input.nRawDevices);
	SetField(L, "rawi_mouse", g_input.nRawMice);
	SetField(L, "rawi_keyboard", g_input.nRawKeyboards);
	SetField(L, "start_device", s_startDevice);
	// The result goes into a global and not back to the caller; this also pops the table.
	lua_setglobal(L, "uc_inp_init");
	return 0;
}

static int luaF_Inp_Start(lua_State *L)
{
	const int d = s_startDevice;
	g_input.ClearState();
	int raw = 0, di = 0, standard = 0;
	// At most one of the three is chosen. Setting 1 without DirectInput falls back to raw input if
	// that works; setting 2 without raw input chooses none, and Start is then called with three
	// false values.
	if (d == 0)
		standard = 1;
	else if (d == 1 && g_input.bDiOk)
		di = 1;
	else if (g_input.bRawOk && (d == 2 || !g_input.bDiOk))
		raw = 1;
	S_ConsolePrintf("Idev:%d,raw:%d,di:%d,std:%d\n", d, raw, di, standard);
	g_input.Start(raw != 0, di != 0, standard != 0);
	return 0;
}

static int luaF_Inp_IsKeyDownNow(lua_State *L)
{
	const int vk = LUA_ArgInt(L, 1, -1);
	int down = 0;
	// Entries below the count, and the last entry once later keys of the frame overwrite it.
	const uint32_t n = g_frame.nKeyQueue < 31 ? g_frame.nKeyQueue : 32;
	// Testing vk here keeps a missing argument, -1, from being compared as a large unsigned
	// number.
	for (uint32_t i = 0; vk >= 0 && i < n; i++)
		if (g_frame.keyQueue[i] == (uint32_t)vk)
			down = 1;
	lua_pushnumber(L, down);
	return 1;
}

static int luaF_Inp_IsKeyDown(lua_State *L)
{
	const int vk = LUA_ArgInt(L, 1, -1);
	// The range is checked before the cast to BYTE, which would otherwise turn 321 into 65 and
	// report a different key.
	lua_pushnumber(L, (vk >= 0 && vk <= 255 && DXUTIsKeyDown((BYTE)vk)) ? 1 : 0);
	return 1;
}

static int luaF_Inp_Map_AnyPressed(lua_State *L)
{
	const int player = LUA_ArgInt(L, 1, 0);
	lua_pushnumber(L, player >= 0 && player < APP_INPUT_PLAYERS ? g_input.FirstPressedAction((uint32_t)player) : -1);
	return 1;
}

static int luaF_Inp_Map_Pressed(lua_State *L)
{
	const int player = LUA_ArgInt(L, 1, 0);
	const int slot = LUA_ArgInt(L, 2, 0);
	lua_pushnumber(L, ValidPlayerSlot(player, slot) ? g_input.pressed[player][slot] : 0.0f);
	return 1;
}

static int luaF_Inp_Map_PressedAll(lua_State *L)
{
	// The first argument is how many players to scan, not a player number. The lowest player with
	// a non-zero value wins: for n = 2, values 0 and 0.5 give 0.5. A count of zero or less gives
	// 0.
	int n = LUA_ArgInt(L, 1, 0);
	const int slot = LUA_ArgInt(L, 2, 0);
	if (n > APP_INPUT_PLAYERS)
		n = APP_INPUT_PLAYERS;
	float value = 0.0f;
	for (int p = 0; p < n && ValidPlayerSlot(p, slot); p++)
		if (g_input.pressed[p][slot] != 0.0f) {
			value = g_input.pressed[p][slot];
			break;
		}
	lua_pushnumber(L, value);
	return 1;
}

static int luaF_Inp_Map_State(lua_State *L)
{
	const int player = LUA_ArgInt(L, 1, 0);
	const int slot = LUA_ArgInt(L, 2, 0);
	lua_pushnumber(L, ValidPlayerSlot(player, slot) ? g_input.state[player][slot] : 0.0f);
	return 1;
}

static int luaF_Inp_Dev_Sensitivity(lua_State *L)
{
	// Takes a table such as {key_repeat_long = 0.5, dev_sensitivity = {num = 1, sens = 2}}.
	// Settings whose keys are absent keep their values.
	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		const int key = KeyOf(r.keyName);
		if (key == KEY_REPEAT_LONG)
			g_input.keyRepeatLong = LUA_NumberToFloat(r.GetNumber());
		else if (key == KEY_REPEAT_SHORT)
			g_input.keyRepeatShort = LUA_NumberToFloat(r.GetNumber());
		else if (key == KEY_DEV_SENSITIVITY) {
			// Declared inside the branch so that each dev_sensitivity table starts from zero. The
			// result is stored only after the inner table is finished, as num and sens may come in
			// either order.
			int num = 0;
			double sens = 0.0; // a missing number reads 0
			r.EnterValue();
			while (r.Next(1) > 0) {
				const int field = KeyOf(r.keyName);
				if (field == KEY_NUM)
					num = LUA_NumberToInt(r.GetNumber());
				else if (field == KEY_SENS)
					sens = r.GetNumber();
				else
					r.SkipValue();
			}
			r.LeaveTable(1);
			// Players count from 1 in the table and from 0 in the array: num = 1 with sens = 2
			// stores 2 * 0.4 = 0.8 in sensitivity[0]. Other numbers are dropped.
			if (num >= 1 && num <= APP_INPUT_PLAYERS)
				g_input.sensitivity[num - 1] = LUA_NumberToFloat(sens * 0.4);
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
	return 0;
}

static int luaF_Inp_MenuOn(lua_State *L)
{
	g_input.bMenu = 1;
	return 0;
}

static int luaF_Inp_MenuOff(lua_State *L)
{
	g_input.bMenu = 0;
	return 0;
}

static int luaF_Inp_SetPlayers(lua_State *L)
{
	int n = LUA_ArgInt(L, 1, 0);
	// The lower limit is applied last, so the result is at least 1 even if the maximum is 0.
	if (n > (int)g_input.nMaxPlayers)
		n = (int)g_input.nMaxPlayers;
	if (n < 1)
		n = 1;
	g_input.nPlayers = (uint32_t)n;
	// Cleared for all players, so one who is no longer counted leaves no held input behind.
	memset(g_input.state, 0, sizeof g_input.state);
	memset(g_input.pressed, 0, sizeof g_input.pressed);
	return 0;
}

static int luaF_Inp_GetMaxPlayers(lua_State *L)
{
	lua_pushnumber(L, g_input.nMaxPlayers);
	return 1;
}

static int luaF_Inp_DI_Dialog(lua_State *L)
{
	if (g_frame.hWndMain)
		APP_DiConfigure();
	return 0;
}

static int luaF_Inp_SetActiveDevice(lua_State *L)
{
	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		// Only remembers the number; the choice takes effect at the next Start. The value is not
		// checked here.
		if (KeyOf(r.keyName) == KEY_START_DEVICE)
			s_startDevice = LUA_NumberToInt(r.GetNumber());
		else
			r.SkipValue(); // "di_devices", "rawi_*" and the rest are not settable
	}
	r.LeaveTable(1);
	return 0;
}

static int luaF_Inp_SetRawDevice(lua_State *L)
{
	// Keys missing from the table read 0.
	int player = 0;
	// Starts at zero and later replaces the player's whole record, so a key left out of the table
	// also clears its earlier value.
	APP_playerDevice_s rec = {};
	// Each option number is the index of its member in fields: "kf1" is 7 and fields[7] is kf1.
	// The two lists have to change together.
	static const LUA_option_s names[] = {{"system", 0}, {"device", 1}, {"raw_typ", 2}, {"kl", 3}, {"kr", 4},
	                                     {"ku", 5},     {"kd", 6},     {"kf1", 7},     {"kf2", 8}, {"kf3", 9},
	                                     {"esc", 10},   {"F1", 11},    {"F2", 12},     {nullptr, 0}};
	static uint32_t APP_playerDevice_s::*const fields[] = {
	    &APP_playerDevice_s::system, &APP_playerDevice_s::device, &APP_playerDevice_s::rawType,
	    &APP_playerDevice_s::kl,     &APP_playerDevice_s::kr,     &APP_playerDevice_s::ku,
	    &APP_playerDevice_s::kd,     &APP_playerDevice_s::kf1,    &APP_playerDevice_s::kf2,
	    &APP_playerDevice_s::kf3,    &APP_playerDevice_s::esc,    &APP_playerDevice_s::f1,
	    &APP_playerDevice_s::f2};
	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	while (r.Next(1) > 0) {
		const char *key = r.keyName;
		// Handled apart because the player number chooses the record and is not a member of it.
		if (KeyOf(key) == KEY_PLAYER) {
			player = LUA_NumberToInt(r.GetNumber());
			continue;
		}
		const int f = LUA_FindOption(key, names, -1);
		if (f >= 0)
			rec.*(fields[f]) = LUA_NumberToUInt(r.GetNumber());
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
	// The record is stored after the whole table is read, since "player" may come last. Without a
	// valid player number, 1 or more, nothing changes.
	if (player >= 1 && player <= APP_INPUT_PLAYERS)
		g_input.playerDevice[player - 1] = rec;
	return 0;
}

static int luaF_Inp_DestroyDev(lua_State *L)
{
	g_input.OnLostDevice();
	return 0;
}

static int luaF_Inp_GetDxSingleDeviceInfo(lua_State *L)
{
	const int index = LUA_ArgInt(L, 1, -1);
	uint32_t type = 0, subType = 0;
	const char16_t *instanceName = nullptr, *productName = nullptr;
	// The script tells the cases apart by the first result: failure returns a single 0, success
	// returns 1 followed by four more values.
	if (!g_input.GetDeviceInfo(index, &type, &subType, &instanceName, &productName)) {
		lua_pushnumber(L, 0);
		return 1;
	}
	size_t ni = 0, np = 0;
	// Counts 16-bit units up to the terminator; strlen would stop at the zero byte inside a Latin
	// letter.
	while (instanceName[ni])
		ni++;
	while (productName[np])
		np++;
	lua_pushnumber(L, 1);
	lua_pushnumber(L, type);
	lua_pushnumber(L, subType);
	// The script gets the raw 16-bit text, two bytes per unit, so a name of 3 units becomes a
	// string of 6 bytes. The explicit length is needed because those bytes may include zeros.
	lua_pushlstring(L, (const char *)instanceName, ni * 2);
	lua_pushlstring(L, (const char *)productName, np * 2);
	return 5;
}

static int luaF_Inp_LMB(lua_State *L)
{
	lua_pushnumber(L, APP_InputLeftButtonDown() ? 1 : 0);
	return 1;
}

// The names scripts call under _Inp; the null pair ends the list.
static const luaL_Reg s_functions[] = {{"CheckDevices", luaF_Inp_CheckDevices},
                                       {"Start", luaF_Inp_Start},
                                       {"IsKeyDownNow", luaF_Inp_IsKeyDownNow},
                                       {"IsKeyDown", luaF_Inp_IsKeyDown},
                                       {"Map_AnyPressed", luaF_Inp_Map_AnyPressed},
                                       {"Map_Pressed", luaF_Inp_Map_Pressed},
                                       {"Map_PressedAll", luaF_Inp_Map_PressedAll},
                                       {"Map_State", luaF_Inp_Map_State},
                                       {"Dev_Sensitivity", luaF_Inp_Dev_Sensitivity},
                                       {"MenuOn", luaF_Inp_MenuOn},
                                       {"MenuOff", luaF_Inp_MenuOff},
                                       {"SetPlayers", luaF_Inp_SetPlayers},
                                       {"GetMaxPlayers", luaF_Inp_GetMaxPlayers},
                                       {"DI_Dialog", luaF_Inp_DI_Dialog},
                                       {"SetActiveDevice", luaF_Inp_SetActiveDevice},
                                       {"SetRawDevice", luaF_Inp_SetRawDevice},
                                       {"DestroyDev", luaF_Inp_DestroyDev},
                                       {"GetDxSingleDeviceInfo", luaF_Inp_GetDxSingleDeviceInfo},
                                       {"LMB", luaF_Inp_LMB},
                                       {nullptr, nullptr}};

int luaopen_Inp(lua_State *L)
{
	// Registers the table as the global _Inp with no upvalues. Returning 0 hands nothing to the
	// caller, so scripts reach the library through the global.
	luaL_openlib(L, "_Inp", s_functions, 0);
	return 0;
}
