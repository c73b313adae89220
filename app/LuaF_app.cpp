// LuaF_app.cpp: the _App library: window framework, window and device, the main loop's start and
// end, the log console, the command line and the start time.
// Application shell. Reads arguments, calls the framework or the console, pushes results; never
// raises a Lua error. Numbers are truncated towards zero; missing arguments read as 0 or "".
#include "app/LuaF_shell_tables.h"
#include "app/LuaF_text.h"
#include "app/app_hdw.h"
#include "app/app_main.h"
#include "gfx/g_gif.h"
#include "input/inp_main.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_libs.h"
#include "net/net_server.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_instance.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

static void APP_ConsoleCommand(const char *line)
{
	luacall_ExecuteStringCurrent(line);
}

static int luaF_App_DXUTInit(lua_State *L)
{
	const bool parse = LUA_ArgInt(L, 1, 0) != 0;
	const bool msgBox = LUA_ArgInt(L, 2, 0) != 0;
	const bool threadSafe = LUA_ArgInt(L, 3, 0) != 0;
	DXUTInit(parse, msgBox, nullptr, threadSafe);
	return 0;
}

static int luaF_App_DXUTCreateWindow(lua_State *L)
{
	char16_t title[MAX_PATH];
	LUA_ArgWide(L, 1, title, MAX_PATH);
	const int x = LUA_ArgInt(L, 2, 0);
	const int y = LUA_ArgInt(L, 3, 0);
	const double styleNumber = LUA_ArgNumber(L, 4, 0.0);
	// GAP: another process's window cannot be found by its title here: the title is claimed
	// instead, and the holder is asked to restore and raise its window.
	if (!g_options.bOnceAgain && !WIN_InstanceClaim(title)) {
		S_ConsolePrintfI(u"%s is already running: this instance ends\n", title);
		exit(0);
	}
	APP_InputInitRawInput();
	const int64_t style64 =
	    std::isfinite(styleNumber) && std::fabs(styleNumber) < 9.2e18 ? (int64_t)styleNumber : 0;
	DXUTSetWindowStyle((DWORD)(uint64_t)style64);
	DXUTCreateWindow(title, nullptr, nullptr, nullptr, x, y);
	return 0;
}

static int luaF_App_DXUTCreateDevice(lua_State *L)
{
	const bool windowed = LUA_ArgInt(L, 1, 0) != 0;
	const double w = LUA_ArgNumber(L, 2, 0), h = LUA_ArgNumber(L, 3, 0);
	// A size the adapter cannot hold is refused before the framework touches the device or the
	// window (it checks the adapter's own limits); here the numbers must be finite ints.
	if (!std::isfinite(w) || !std::isfinite(h) || std::fabs(w) > 2147483647.0 || std::fabs(h) > 2147483647.0) {
		S_LOG_ERR("_App.DXUTCreateDevice: size %g x %g refused\n", w, h);
		lua_pushnumber(L, -1);
		return 1;
	}
	const int width = LUA_NumberToInt(w);
	const int height = LUA_NumberToInt(h);
	const HRESULT hr =
	    DXUTCreateDevice(0, windowed, width, height, APP_IsD3D9DeviceAcceptable, APP_ModifyDeviceSettings);
	const int r = SUCCEEDED(hr) && SYS_ProbeQualityLevels() > 0 ? 1 : -1;
	lua_pushnumber(L, r);
	return 1;
}

static int luaF_App_DXUTMainLoopStart(lua_State *L)
{
	DXUTMainLoopStart();
	return 0;
}

static int luaF_App_DXUTMainLoopEnd(lua_State *L)
{
	DXUTMainLoopEnd(nullptr);
	return 0;
}

static int luaF_App_DXUTSetCursorSettings(lua_State *L)
{
	const bool show = LUA_ArgInt(L, 1, 0) != 0;
	const bool clip = LUA_ArgInt(L, 2, 0) != 0;
	DXUTSetCursorSettings(show, clip);
	SetCursor(nullptr);
	return 0;
}

static int luaF_App_GetScreenSize(lua_State *L)
{
	const D3DSURFACE_DESC *desc = DXUTGetD3D9BackBufferSurfaceDesc();
	lua_pushnumber(L, desc ? desc->Width : 0);
	lua_pushnumber(L, desc ? desc->Height : 0);
	return 2;
}

static int luaF_App_ConsoleInit(lua_State *L)
{
	char16_t title[MAX_PATH], logFile[MAX_PATH];
	LUA_ArgWide(L, 1, title, MAX_PATH);
	LUA_ArgWideBytes(L, 2, logFile, MAX_PATH);
	const int x = LUA_ArgInt(L, 3, 0);
	const int y = LUA_ArgInt(L, 4, 0);
	const int w = LUA_ArgInt(L, 5, 0);
	const int h = LUA_ArgInt(L, 6, 0);
	const unsigned flags = (unsigned)LUA_ArgInt(L, 7, 0);
	S_ConsoleCreate(flags, g_frame.hWndMain, title, logFile[0] ? logFile : nullptr, x, y, w, h);
	S_ConsoleShow();
	S_ConsoleSetCommandFunc(APP_ConsoleCommand);
	return 0;
}

static int luaF_App_ConsoleShow(lua_State *L)
{
	S_ConsoleShow();
	return 0;
}

static int luaF_App_ConsoleHide(lua_State *L)
{
	S_ConsoleHide();
	return 0;
}

static int luaF_App_ConsoleActive(lua_State *L)
{
	S_ConsoleSetForeground();
	return 0;
}

static int luaF_App_ActiveMainWindow(lua_State *L)
{
	SetForegroundWindow(g_frame.hWndMain);
	return 0;
}

static int luaF_App_ServerStart(lua_State *L)
{
	const uint16_t asked = (uint16_t)LUA_ArgInt(L, 1, 0);
	if (g_bServerTCP) {
		uint16_t port = asked;
		if (server_start(&port))
			S_ConsolePrintfI("server: dzialam na porcie %d\n", port);
		else {
			// The port is left in network order by a failed start, and a listener that did
			// not open is not reported as working.
			g_bServerTCP = 0;
			S_ConsolePrintfE("server: port %d not opened\n", asked);
		}
	}
	return 0;
}

static int luaF_App_Command(lua_State *L)
{
	enum
	{
		CMD_NONE = -1,
		CMD_CONSOLE_SHOW,
		CMD_CONSOLE_HIDE
	};
	static const LUA_option_s commands[] = {
	    {"consoleshow", CMD_CONSOLE_SHOW}, {"consolehide", CMD_CONSOLE_HIDE}, {nullptr, 0}};
	const char *text = LUA_ArgString(L, 1, "");
	switch (LUA_FindOptionIn(text, commands, CMD_NONE)) { // a command may stand among other words
	case CMD_CONSOLE_SHOW:
		S_ConsoleShow();
		SetForegroundWindow(g_frame.hWndMain);
		break;
	case CMD_CONSOLE_HIDE: S_ConsoleHide(); break;
	default: S_ConsolePrintfE("_App.Command - Lvl: nie znaleziono komendy: %s \n", text); return 0;
	}
	lua_pushvalue(L, 1);
	return 1;
}

// The command line's tokens (from its first 1023 characters) in `buf`; their number.
static int CommandLineTokens(char (&buf)[1024], const char *(&tokens)[512])
{
	return APP_CommandLineSplit(g_options.pCmdLine, sizeof(buf) - 1, buf, tokens, 512);
}

static int luaF_App_CommandLineGet(lua_State *L)
{
	const int want = LUA_ArgInt(L, 1, 0);
	char buf[1024];
	const char *tokens[512];
	const int n = CommandLineTokens(buf, tokens);
	if (want >= 1 && want <= n)
		lua_pushstring(L, tokens[want - 1]);
	else
		lua_pushnil(L);
	return 1;
}

static int luaF_App_CommandLineCheck(lua_State *L)
{
	const char *word = LUA_ArgString(L, 1, "");
	char buf[1024];
	const char *tokens[512];
	const int n = CommandLineTokens(buf, tokens);
	int at = 0;
	for (int i = 0; i < n && !at; i++)
		if (strcasecmp(tokens[i], word) == 0)
			at = i + 1;
	lua_pushnumber(L, at);
	return 1;
}

static int luaF_App_CommandLineSize(lua_State *L)
{
	char buf[1024];
	const char *tokens[512];
	lua_pushnumber(L, CommandLineTokens(buf, tokens));
	return 1;
}

static int luaF_App_GetStartTime(lua_State *L)
{
	lua_pushstring(L, g_options.szStartTime);
	return 1;
}

// GifConvert(source name, target name): a GIF found on disk through the search list is converted
// to a BMP at its own path with the source name replaced by the target name. 1 when the BMP was
// written, 0 otherwise (not found on disk, not converted).
static int luaF_App_GifConvert(lua_State *L)
{
	const char *sourceA = LUA_ArgString(L, 1, "");
	const char *targetA = LUA_ArgString(L, 2, "");
	char16_t source[MAX_PATH];
	LUA_ArgWide(L, 1, source, MAX_PATH);
	void *where = nullptr;
	unsigned size = 0;
	if (!source[0] || g_fileSearch.Find(source, &where, &size) != SYS_CFileSearch::FOUND_DISK) {
		S_LOG_ERR("GifConvert: %s not found on disk\n", sourceA);
		lua_pushnumber(L, 0);
		return 1;
	}
	char found[MAX_PATH * 3];
	const int n = WideCharToMultiByte(CP_ACP, 0, (const char16_t *)where, -1, found, (int)sizeof(found),
	                                  nullptr, nullptr);
	if (n <= 0)
		found[0] = 0;
	const int r = found[0] ? GIF_ConvertToBmp(found, S_StrReplaceFirst(found, sourceA, targetA)) : GIF_CONVERT_NO_SOURCE;
	lua_pushnumber(L, r == GIF_CONVERT_OK ? 1 : 0);
	return 1;
}

static const luaL_Reg s_appFunctions[] = {{"DXUTInit", luaF_App_DXUTInit},
                                          {"DXUTCreateWindow", luaF_App_DXUTCreateWindow},
                                          {"DXUTCreateDevice", luaF_App_DXUTCreateDevice},
                                          {"DXUTMainLoopStart", luaF_App_DXUTMainLoopStart},
                                          {"DXUTMainLoopEnd", luaF_App_DXUTMainLoopEnd},
                                          {"DXUTSetCursorSettings", luaF_App_DXUTSetCursorSettings},
                                          {"GetScreenSize", luaF_App_GetScreenSize},
                                          {"ConsoleInit", luaF_App_ConsoleInit},
                                          {"ConsoleShow", luaF_App_ConsoleShow},
                                          {"ConsoleHide", luaF_App_ConsoleHide},
                                          {"ConsoleActive", luaF_App_ConsoleActive},
                                          {"ActiveMainWindow", luaF_App_ActiveMainWindow},
                                          {"ServerStart", luaF_App_ServerStart},
                                          {"Command", luaF_App_Command},
                                          {"CommandLineGet", luaF_App_CommandLineGet},
                                          {"CommandLineCheck", luaF_App_CommandLineCheck},
                                          {"CommandLineSize", luaF_App_CommandLineSize},
                                          {"GetStartTime", luaF_App_GetStartTime},
                                          {"GifConvert", luaF_App_GifConvert},
                                          {nullptr, nullptr}};

int luaopen_App(lua_State *L)
{
	luaL_openlib(L, "_App", s_appFunctions, 0);
	luaL_openlib(L, "_App", g_appShellFunctions, 0);
	lua_pop(L, 2);
	return 0;
}
