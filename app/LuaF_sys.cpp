// LuaF_sys.cpp: the _Sys script library (system services): time and command line, cursor and
// window, memory information, particle start sizes, shell requests and sound start settings,
// and the opener that adds the resource, media and language entries.
// Application shell. Reads arguments, calls the engine, pushes results; never raises a Lua error.
#include "app/LuaF_sys.h"
#include "app/LuaF_shell_tables.h"
#include "app/LuaF_text.h"
#include "app/app_main.h"
#include "app/app_shell.h"
#include "base/T_memalloc.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_libs.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"
#include "settings/sys_hdwset.h"
#include "snd/snd_main.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

int g_sysParticleInit[2] = {45, 1000};

static int luaF_Sys_GetFrameTime(lua_State *L)
{
	lua_pushnumber(L, g_frame.fFrameTime);
	return 1;
}

static int luaF_Sys_GetGlobalTime(lua_State *L)
{
	lua_pushnumber(L, g_frame.fGlobalTime);
	return 1;
}

// GetCurrentTimeString() -> "%02d-%02d_%02d-%02d-%02d_" (month, day, hour, minute, second).
static int luaF_Sys_GetCurrentTimeString(lua_State *L)
{
	const time_t now = time(nullptr);
	struct tm t;
	localtime_r(&now, &t);
	char text[64];
	snprintf(text, sizeof text, "%02d-%02d_%02d-%02d-%02d_", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
	         t.tm_sec);
	lua_pushstring(L, text);
	return 1;
}

// GetCommandLine() -> the process command line as UTF-16 bytes.
// GAP: the command line is rebuilt from the process's arguments, joined by spaces.
static int luaF_Sys_GetCommandLine(lua_State *L)
{
	char line[4096] = {};
	size_t len = 0;
	const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		ssize_t n = read(fd, line, sizeof line - 1);
		close(fd);
		len = n > 0 ? (size_t)n : 0;
	}
	while (len && line[len - 1] == 0)
		len--;
	for (size_t i = 0; i < len; i++)
		if (line[i] == 0)
			line[i] = ' ';
	line[len] = 0;
	const TCStringW wide(line);
	LUA_PushWideBytes(L, wide.Str());
	return 1;
}

// ShowCursor(on): the script's cursor setting, and the display counter moved accordingly.
static int luaF_Sys_ShowCursor(lua_State *L)
{
	const bool on = LUA_ArgBool(L, 1, false);
	g_bShowCursor = on ? 1 : 0;
	ShowCursor(on ? TRUE : FALSE);
	return 0;
}

static int luaF_Sys_SetCursorPos(lua_State *L)
{
	SetCursorPos(LUA_ArgInt(L, 1, 0), LUA_ArgInt(L, 2, 0));
	return 0;
}

// ClipCursor(on): windowed and on: the cursor kept inside the main window; otherwise released
// and moved to (300, 300).
static int luaF_Sys_ClipCursor(lua_State *L)
{
	const bool on = LUA_ArgBool(L, 1, false);
	RECT r;
	HWND focus = DXUTGetHWNDFocus();
	if (on && DXUTIsWindowed() && focus && GetWindowRect(focus, &r)) {
		ClipCursor(&r);
	} else {
		ClipCursor(nullptr);
		SetCursorPos(300, 300);
	}
	return 0;
}

static int luaF_Sys_GetDesktopSize(lua_State *L)
{
	RECT r;
	HWND desktop = GetDesktopWindow();
	if (!desktop || !GetWindowRect(desktop, &r))
		r.right = r.bottom = 1;
	lua_pushnumber(L, r.right);
	lua_pushnumber(L, r.bottom);
	return 2;
}

// WindowMaxiRestore(mode, x, y, width, height): mode 0 maximised, 1 restored; others nothing.
static int luaF_Sys_WindowMaxiRestore(lua_State *L)
{
	const int mode = LUA_ArgInt(L, 1, -1);
	if (mode != 0 && mode != 1)
		return 0;
	HWND wnd = DXUTGetHWND();
	SetWindowPos(wnd, HWND_NOTOPMOST, LUA_ArgInt(L, 2, 0), LUA_ArgInt(L, 3, 0), LUA_ArgInt(L, 4, 0),
	             LUA_ArgInt(L, 5, 0), 0);
	const WPARAM kind = mode == 0 ? SIZE_MAXIMIZED : SIZE_RESTORED;
	SendMessageW(wnd, WM_SIZE, kind, (LPARAM)kind);
	return 0;
}

// WindowFullScreenRestore(mode, a, b, width, height): 1 windowed at width x height; 0 full
// screen at a x b when the settings validate (1), else 0; other modes give back their last
// argument. Both start from the current device's settings, so the depth-stencil buffer, the
// formats and the adapter stay as they are (an empty record lost the depth buffer).
static int luaF_Sys_WindowFullScreenRestore(lua_State *L)
{
	const int mode = LUA_ArgInt(L, 1, -1);
	DXUTDeviceSettings s = DXUTGetDeviceSettings();
	if (mode == 1) {
		s.d3d9.pp.Windowed = TRUE;
		s.d3d9.pp.BackBufferWidth = (UINT)LUA_ArgInt(L, 4, 0);
		s.d3d9.pp.BackBufferHeight = (UINT)LUA_ArgInt(L, 5, 0);
		DXUTCreateDeviceFromSettings(&s, false, true);
		lua_pushnumber(L, 1);
		return 1;
	}
	if (mode == 0) {
		s.d3d9.pp.Windowed = FALSE;
		s.d3d9.pp.BackBufferWidth = (UINT)LUA_ArgInt(L, 2, 0);
		s.d3d9.pp.BackBufferHeight = (UINT)LUA_ArgInt(L, 3, 0);
		s.d3d9.pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
		const bool valid = SYS_ValidateDeviceSettings(&s);
		if (valid)
			DXUTCreateDeviceFromSettings(&s, false, true);
		lua_pushnumber(L, valid ? 1 : 0);
		return 1;
	}
	const int top = lua_gettop(L);
	if (top == 0)
		return 0;
	lua_pushvalue(L, top);
	return 1;
}

// ShowOpenDialog() -> 1, the chosen file (UTF-16; empty when cancelled).
static int luaF_Sys_ShowOpenDialog(lua_State *L)
{
	char16_t dir[MAX_PATH];
	memcpy(dir, g_dirCurrent, sizeof dir);
	char16_t file[516] = {};
	static const char16_t filter[] = u"Img\0*.bmp;*.jpg;*.tga;*.png;*.jpeg;\0";
	if (!SYS_FileOpenDialog(file, 516, filter))
		file[0] = 0;
	SYS_DirSetCurrent(dir);
	lua_pushnumber(L, 1);
	LUA_PushWideBytes(L, file);
	return 2;
}

static int luaF_Sys_NoEffect(lua_State *L)
{
	return 0;
}

// MemInfoStatus() -> texture memory of the device in bytes (0 without one), free memory in MB.
static int luaF_Sys_MemInfoStatus(lua_State *L)
{
	IDirect3DDevice9 *device = DXUTGetD3D9Device();
	lua_pushnumber(L, device ? device->GetAvailableTextureMem() : 0);
	lua_pushnumber(L, SYS_GetAvailPhysMemory());
	return 2;
}

static int luaF_Sys_InfoMemAllocClear(lua_State *L)
{
	g_memGeneral.StatReset(&g_memGeneral.m_stats[1]);
	return 0;
}

static int luaF_Sys_InfoMemAllocShow(lua_State *L)
{
	g_memGeneral.DbgInfo(&g_memGeneral.m_stats[1], 0);
	return 0;
}

// SetInitParticleSize(a, b): the particle pool's start sizes for the next device creation.
static int luaF_Sys_SetInitParticleSize(lua_State *L)
{
	g_sysParticleInit[0] = LUA_ArgInt(L, 1, g_sysParticleInit[0]);
	g_sysParticleInit[1] = LUA_ArgInt(L, 2, g_sysParticleInit[1]);
	return 0;
}

// ShellExecute(text (UTF-16)) -> 0: the request runs at exit.
static int luaF_Sys_ShellExecute(lua_State *L)
{
	char16_t text[APP_SHELL_REQUEST_MAX];
	LUA_ArgWideBytes(L, 1, text, APP_SHELL_REQUEST_MAX);
	APP_SetShellRequest(text);
	lua_pushnumber(L, 0);
	return 1;
}

// ShellExecuteNow(text (UTF-16)) -> 0: the request runs now and is cleared.
static int luaF_Sys_ShellExecuteNow(lua_State *L)
{
	char16_t text[APP_SHELL_REQUEST_MAX];
	LUA_ArgWideBytes(L, 1, text, APP_SHELL_REQUEST_MAX);
	APP_SetShellRequest(text);
	S_ConsolePrintfE(u"webstart [[%s]]\n", g_shellRequest);
	APP_RunShellRequest();
	APP_SetShellRequest(nullptr);
	lua_pushnumber(L, 0);
	return 1;
}

// GetSndInit(): fills uc_snd_init with the sound start settings and the output devices.
static int luaF_Sys_GetSndInit(lua_State *L)
{
	lua_newtable(L);
	LUA_SetFieldFloat(L, "fx_vol", g_hdwSet.fxVol);
	LUA_SetFieldFloat(L, "fx", g_hdwSet.fx);
	LUA_SetFieldFloat(L, "music_vol", g_hdwSet.musicVol);
	LUA_SetFieldFloat(L, "music", g_hdwSet.music);
	LUA_SetFieldInt(L, "device", (int32_t)g_hdwSet.soundDevice);
	const int n = (int)g_snd.DeviceCount();
	for (int i = 0; i < n; i++) {
		char key[16];
		snprintf(key, sizeof key, "dev%d", i);
		LUA_PushWideBytes(L, g_snd.DeviceDescription((unsigned)i));
		lua_setfield(L, -2, key);
	}
	lua_setglobal(L, "uc_snd_init");
	return 0;
}

// The sound keys of the table at `idx` into the hardware-settings record.
static void ReadSndInit(lua_State *L, int idx)
{
	enum
	{
		SK_NONE = -1,
		SK_FX_VOL,
		SK_FX,
		SK_MUSIC_VOL,
		SK_MUSIC,
		SK_DEVICE
	};
	static const LUA_option_s keys[] = {{"fx_vol", SK_FX_VOL}, {"fx", SK_FX},         {"music_vol", SK_MUSIC_VOL},
	                                    {"music", SK_MUSIC},   {"device", SK_DEVICE}, {nullptr, 0}};
	LUA_ForEachOption(L, idx, keys, SK_NONE, [L](int k, const char *, int at) {
		if (!lua_isnumber(L, at))
			return;
		const double v = lua_tonumber(L, at);
		switch (k) {
		case SK_FX_VOL: g_hdwSet.fxVol = LUA_NumberToFloat(v); break;
		case SK_FX: g_hdwSet.fx = LUA_NumberToFloat(v); break;
		case SK_MUSIC_VOL: g_hdwSet.musicVol = LUA_NumberToFloat(v); break;
		case SK_MUSIC: g_hdwSet.music = LUA_NumberToFloat(v); break;
		case SK_DEVICE: g_hdwSet.soundDevice = (uint32_t)LUA_NumberToInt(v); break;
		}
	});
}

static int luaF_Sys_SetSndInit(lua_State *L)
{
	ReadSndInit(L, 1);
	return 0;
}

// CreateSndDevice(table): the settings, then the sound device and the master volumes.
static int luaF_Sys_CreateSndDevice(lua_State *L)
{
	ReadSndInit(L, 1);
	g_snd.CreateDevice(g_frame.hWndMain, (int)g_hdwSet.soundDevice);
	g_snd.SetGlobalVolume(g_hdwSet.fxVol, g_hdwSet.musicVol);
	return 0;
}

extern const luaL_Reg g_sysFunctions[] = {{"GetFrameTime", luaF_Sys_GetFrameTime},
                                          {"GetGlobalTime", luaF_Sys_GetGlobalTime},
                                          {"GetCurrentTimeString", luaF_Sys_GetCurrentTimeString},
                                          {"GetCommandLine", luaF_Sys_GetCommandLine},
                                          {"ShowCursor", luaF_Sys_ShowCursor},
                                          {"SetCursorPos", luaF_Sys_SetCursorPos},
                                          {"ClipCursor", luaF_Sys_ClipCursor},
                                          {"GetDesktopSize", luaF_Sys_GetDesktopSize},
                                          {"WindowMaxiRestore", luaF_Sys_WindowMaxiRestore},
                                          {"WindowFullScreenRestore", luaF_Sys_WindowFullScreenRestore},
                                          {"ShowOpenDialog", luaF_Sys_ShowOpenDialog},
                                          {"LoadingScreenInfo", luaF_Sys_NoEffect},
                                          {"MemInfoStatus", luaF_Sys_MemInfoStatus},
                                          {"MemoryManger", luaF_Sys_NoEffect},
                                          {"InfoMemAllocClear", luaF_Sys_InfoMemAllocClear},
                                          {"InfoMemAllocShow", luaF_Sys_InfoMemAllocShow},
                                          {"SetInitParticleSize", luaF_Sys_SetInitParticleSize},
                                          {"ShellExecute", luaF_Sys_ShellExecute},
                                          {"ShellExecuteNow", luaF_Sys_ShellExecuteNow},
                                          {"GetSndInit", luaF_Sys_GetSndInit},
                                          {"SetSndInit", luaF_Sys_SetSndInit},
                                          {"CreateSndDevice", luaF_Sys_CreateSndDevice},
                                          {nullptr, nullptr}};

int luaopen_Sys(lua_State *L)
{
	luaL_openlib(L, "_Sys", g_sysFunctions, 0);
	luaL_openlib(L, "_Sys", g_sysResFunctions, 0);
	luaL_openlib(L, "_Sys", g_sysMediaFunctions, 0);
	luaL_openlib(L, "_Sys", g_sysLangFunctions, 0);
	lua_pop(L, 4);
	return 0;
}
