// app_main.cpp: the entry point, the command-line switches, the boot and the shutdown order.
// Application shell. Start-up and shutdown call every subsystem at one place each; the
// subsystems that are not built yet answer through empty functions in their own folders.
#include "app/app_main.h"
#include "app/LuaF_libraries.h"

#include "app/app_hdw.h"
#include "app/app_shell.h"
#include "base/T_memalloc.h"
#include "gfx/g_render.h"
#include "gfx/res_mngr.h"
#include "gui/gui_main.h"
#include "input/inp_main.h"
#include "lua/LUA_state.h"
#include "net/net_main.h"
#include "net/net_server.h"
#include "objects/go_group.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_file.h"
#include "settings/sys_hdwset.h"
#include "snd/snd_app.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_random.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

// The HTTP worker reads the engine time from its own thread: it gets a copy that the frame step
// publishes, never g_app itself.
static std::atomic<double> s_netEngineTime{0.0};

// Relaxed order is enough because the number stands alone: no other data is handed over with it. A
// reader may get the previous frame's time, but never half of a new one.
void APP_PublishEngineTime()
{
	s_netEngineTime.store(g_frame.fGlobalTime, std::memory_order_relaxed);
}

static double APP_NetEngineTime()
{
	return s_netEngineTime.load(std::memory_order_relaxed);
}

APP_state_s g_app;
APP_options_s g_options;
uint8_t g_bServerTCP = 0;

static const char s_delimiters[] = " ,\t\n";

// strtok_r writes zeros into `buf`, so the tokens last only as long as that buffer. "_START_ a,b"
// gives three tokens, "_START_", "a" and "b"; a name holding a space or comma therefore cannot be
// passed whole.
int APP_CommandLineSplit(const char *line, size_t cut, char *buf, const char **tokens, int maxTokens)
{
	buf[0] = 0;
	if (line) {
		strncpy(buf, line, cut);
		// strncpy leaves no terminator when the line has `cut` or more characters.
		buf[cut] = 0;
	}
	int n = 0;
	char *save = nullptr;
	for (char *tok = strtok_r(buf, s_delimiters, &save); tok && n < maxTokens;
	     tok = strtok_r(nullptr, s_delimiters, &save))
		tokens[n++] = tok;
	return n;
}

void APP_ParseCommandLine(HINSTANCE hInstance, const char *cmdLine)
{
	// Wipes earlier settings too, so nothing may fill g_options before this call. The empty
	// szStartScript it leaves is how APP_Boot knows that no script was named.
	memset(&g_options, 0, sizeof(g_options));
	SYS_RandTableFill(2048);

	g_options.bNonBlockingPump = 1;
	g_app.bExitRequest = 0;
	g_options.hInstance = hInstance;
	// Only the pointer is kept: the caller's string has to outlive every use of it.
	g_options.pCmdLine = cmdLine;

	const time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	SYSTEMTIME &st = g_options.stStart;
	// struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
	st.wYear = (WORD)(local.tm_year + 1900);
	st.wMonth = (WORD)(local.tm_mon + 1);
	st.wDayOfWeek = (WORD)local.tm_wday;
	st.wDay = (WORD)local.tm_mday;
	st.wHour = (WORD)local.tm_hour;
	st.wMinute = (WORD)local.tm_min;
	st.wSecond = (WORD)local.tm_sec;
	st.wMilliseconds = 0;
	// 5 March, 14:07:09 gives "03-05_14-07-09_".
	snprintf(g_options.szStartTime, sizeof(g_options.szStartTime), "%02d-%02d_%02d-%02d-%02d_", st.wMonth,
	         st.wDay, st.wHour, st.wMinute, st.wSecond);
	MultiByteToWideChar(CP_ACP, 0, g_options.szStartTime, -1, g_options.wszStartTime, 32);

	g_bServerTCP = 0;
	// Entry 1 is on by default, so in effect the switch below turns on entry 0.
	g_bAdvancedVideo[0] = 0;
	g_bAdvancedVideo[1] = 1;
	g_options.bOnceAgain = 0;

	if (!cmdLine)
		return;
	char line[520];
	const char *tokens[260];
	// 260 pointers cover the worst case: 519 characters hold at most 260 one-letter tokens with
	// 259 separators between them.
	const int n = APP_CommandLineSplit(cmdLine, sizeof(line) - 1, line, tokens, 260);
	for (int i = 0; i < n; i++) {
		const char *tok = tokens[i];
		if (strcasecmp(tok, "_START_") == 0) {
			// The next token is taken as the name whatever it is: "_START_ _DEBUG_" asks for
			// "_DEBUG_.lua" and leaves bDebug at 0.
			if (i + 1 >= n)
				break;
			const char *name = tokens[++i];
			// The name and a ".lua" to append fit in 63 characters: longer names are cut.
			const bool hasExt = strstr(name, ".lua") != nullptr;
			// 59 characters, 4 for ".lua" and the terminator fill the 64-byte field exactly.
			// snprintf counts the terminator in its size, hence room + 1.
			const size_t room = hasExt ? 63 : 59;
			snprintf(g_options.szStartScript, room + 1, "%s", name);
			if (!hasExt)
				strcat(g_options.szStartScript, ".lua");
		} else if (strcasecmp(tok, "_ONCEAGAIN_") == 0) {
			g_options.bOnceAgain = 1;
		} else if (strcasecmp(tok, "_ADVENCEDVIDEO_") == 0) {
			g_bAdvancedVideo[0] = g_bAdvancedVideo[1] = 1;
		} else if (strcasecmp(tok, "_DEBUG_") == 0) {
			g_options.bDebug = 1;
		}
	}
}

// An early return here skips the script but not the teardown, which APP_WinMain runs in either
// case.
void APP_Boot()
{
	char16_t cwd[MAX_PATH];
	// For a buffer that is too small the call returns the size it needs, so a result of MAX_PATH
	// or more means that cwd was not filled.
	const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
	if (n == 0 || n >= MAX_PATH)
		cwd[0] = 0;

	char16_t path[MAX_PATH];
	if (SYS_StrCatW(path, MAX_PATH, cwd, u"\\common\\"))
		g_fileSearch.AddPath(path);
	if (SYS_StrCatW(path, MAX_PATH, cwd, u"\\fire.mf") && SYS_FileIsPresent(path))
		g_fileSearch.AddMultiFile(path);

	char16_t start[MAX_PATH];
	bool chosen = false;
	// The parser leaves either "" or at least the four characters of ".lua".
	if (strlen(g_options.szStartScript) > 1) {
		char16_t wname[64];
		MultiByteToWideChar(CP_ACP, 0, g_options.szStartScript, -1, wname, 64);
		chosen = SYS_StrCatW(start, MAX_PATH, cwd, u"\\", wname) && SYS_FileIsPresent(start);
		// A named script that is not found gives way to "_fire.lua" as a relative name, without
		// cwd in front.
		if (!chosen)
			SYS_StrCatW(start, MAX_PATH, u"_fire.lua", u"");
	} else {
		SYS_StrCatW(start, MAX_PATH, cwd, u"\\_fire.lua");
	}

	APP_InstallLibraries();
	if (!LUA_Open(g_options.bDebug))
		return;
	lua_State *L = LUA_GetState();
	char start8[MAX_PATH * 4];
	// The count includes the terminator, so a successful conversion returns at least 1 and 0 means
	// failure.
	if (WideCharToMultiByte(CP_ACP, 0, start, -1, start8, (int)sizeof(start8), nullptr, nullptr) <= 0)
		return;
	LUA_DoFile(L, start8, 0);
	LUA_CallMain(L);
}

void APP_Shutdown()
{
	APP_InputOnLostDevice();
	SYS_HdwSetSave();
	SND_AppStopAll();
	RES_Destroy();
	VID_DeleteAllDecoders();
	SND_AppDestroyDevice();
	if (g_bServerTCP)
		server_stop();
	GO_GroupClear();
	GUI_DlgDestroyAll();
	// Each call takes one message at most, so up to four are handled before the framework shuts
	// down.
	for (int i = 0; i < 4; i++)
		APP_PumpMessage();
	DXUTShutdown(0);
	NET_Shutdown();
	GO_GroupDestroyAll();
	G_RenderDestroy();
	S_ConsolePrintfI("End...\n");
	// APP_WinMain may have cleared this flag before posting WM_CLOSE, so it is raised again.
	g_app.bExitRequest = 1;
	// The pools go after the subsystems above, whose teardown could still touch pool memory.
	g_memString.ReleaseAll();
	g_memWork.ReleaseAll();
	g_memGeneral.ReleaseAll();
	S_ConsoleClose();
}

// Destroys nothing itself: the boot script has to see the request and return from main() before
// the teardown starts.
void APP_OnCloseRequest()
{
	g_app.bExitRequest = 1;
	g_app.bClosePending = 1;
}

void APP_InstallCallbacks()
{
	DXUTSetCallbackD3D9DeviceCreated(APP_OnD3D9CreateDevice);
	DXUTSetCallbackD3D9DeviceReset(APP_OnD3D9ResetDevice);
	DXUTSetCallbackD3D9DeviceLost(APP_OnD3D9LostDevice);
	DXUTSetCallbackD3D9DeviceDestroyed(APP_OnD3D9DestroyDevice);
	DXUTSetCallbackD3D9FrameRender(APP_OnD3D9FrameRender);
	DXUTSetCallbackMsgProc(APP_MsgProc);
	DXUTSetCallbackKeyboard(APP_KeyboardProc);
	// `true` asks for mouse moves as well as buttons and wheel.
	DXUTSetCallbackMouse(APP_OnMouse, true);
	DXUTSetCallbackFrameMove(APP_OnFrameMove);
	DXUTSetCloseRequestHandler(APP_OnCloseRequest);
}

int APP_WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char *cmdLine, int nShowCmd)
{
	// GAP: InitCommonControls has nothing to do here; there are no common controls.
	APP_InstallCallbacks();

	NET_Init();
	// The network layer gets the function, not a value; it reads 0 until a first time is
	// published.
	NET_SetClock(APP_NetEngineTime);
	SYS_DirInitMain();

	// Must come before APP_Boot, which reads the script name and the debug flag.
	APP_ParseCommandLine(hInstance, cmdLine);
	APP_Boot();

	DXUTDestroyMainWindow();
	LUA_CloseAll();

	APP_PumpMessage();
	// Skipped only when an exit was requested without a window close. PostMessageW merely queues,
	// so the pumps have to follow it.
	if (!g_app.bExitRequest || g_app.bClosePending) {
		PostMessageW(g_frame.hWndMain, WM_CLOSE, 0, 0);
		g_app.bExitRequest = 0;
	}
	APP_PumpMessage();
	APP_PumpMessage();
	APP_Shutdown();
	APP_RunShellRequest();
	return DXUTGetExitCode();
}
