// LuaF_inp_test.cpp: _Inp on a Lua state in this process with the framework's real window:
// keys pushed as SDL events go through the message queue, the window procedure and the
// keyboard callback into the key table and the players' slots; a virtual pad drives player 1
// through DirectInput. Bad arguments give the failure values and never reach past the arrays.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/app_main.h"
#include "common/testcommon.h"
#include "common/testwindow.h"
#include "common/virtual_pad.h"
#include "input/inp_di.h"
#include "input/inp_main.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_libs.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_com.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"
#include "settings/app_registry.h"
#include "sys/dbg_console.h"

using fire_test::VirtualPad;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

class InpLua : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
		logPath = dir.Path() + "/inp.log";
		const std::u16string wlog(logPath.begin(), logPath.end());
		S_ConsoleCreate(2, nullptr, nullptr, wlog.c_str(), 0, 0, 0, 0);
		g_options.bOnceAgain = 1;
		g_app = APP_state_s{};
		g_frame = SYS_frame_s{};
		g_input = APP_CInputUser{};
		const char16_t key[] = u"Software\\FireTest\\Inp";
		std::copy(key, key + sizeof key / 2, g_appRegInputKey);
		ASSERT_TRUE(fire_test::StartJoysticks());
		L = luaL_newstate();
		luaL_openlibs(L);
		luaopen_App(L);
		luaopen_Inp(L);
		lua_settop(L, 0);
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		DXUTSetCallbackMsgProc(APP_MsgProc);
		DXUTSetCallbackKeyboard(APP_KeyboardProc);
		DXUTSetCallbackMouse(APP_OnMouse, true);
		Run("_App.DXUTCreateWindow('inp test', 0, 0, 0)");
		g_frame.hWndMain = g_app.hWndFocus = DXUTGetHWND();
		ASSERT_NE(nullptr, g_frame.hWndMain);
		Frame();
	}
	void TearDown() override
	{
		g_input.OnLostDevice();
		g_input.Start(false, false, true);
		g_input = APP_CInputUser{};
		lua_close(L);
		DXUTResetForTest();
		WIN_MsgResetForTest();
		S_ConsoleClose();
		g_app = APP_state_s{};
		g_frame = SYS_frame_s{};
	}
	void Run(const std::string &chunk)
	{
		ASSERT_EQ(0, luaL_dostring(L, chunk.c_str())) << lua_tostring(L, -1);
		lua_settop(L, 0);
	}
	std::string Eval(const std::string &expr)
	{
		EXPECT_EQ(0, luaL_dostring(L, ("return tostring(" + expr + ")").c_str())) << lua_tostring(L, -1);
		size_t n = 0;
		const char *s = lua_tolstring(L, -1, &n);
		std::string r = s ? std::string(s, n) : "<none>";
		lua_settop(L, 0);
		return r;
	}
	void Key(SDL_Scancode sc, bool down) { fire_test::PushKey(g_frame.hWndMain, sc, down); }
	// One message step of the frame, as _FrameMove_Update runs it.
	void Frame() { APP_ProcessMessagesAndInput(1); }
	std::string Log()
	{
		S_ConsoleClose();
		const std::string log = fire_test::ReadFile(logPath);
		const std::u16string wlog(logPath.begin(), logPath.end());
		S_ConsoleCreate(2, nullptr, nullptr, wlog.c_str(), 0, 0, 0, 0);
		return log;
	}

	fire_test::TempDir dir;
	std::string logPath;
	lua_State *L = nullptr;
};

TEST_F(InpLua, StandardKeyboardSlotsCountersAndKeys)
{
	// Before any start the keyboard drives the players with 0.5 × 1.2.
	Key(SDL_SCANCODE_RIGHT, true);
	Frame();
	EXPECT_EQ("0.60000002384186", Eval("_Inp.Map_State(0, 1)"));
	EXPECT_EQ("0.60000002384186", Eval("_Inp.Map_State(3, 11)"));
	Key(SDL_SCANCODE_RIGHT, false);
	Frame();

	Run("_Inp.SetActiveDevice({start_device = 0, di_devices = 7}); _Inp.Start()");
	EXPECT_EQ("2", Eval("_Inp.GetMaxPlayers()"));
	Run("_Inp.SetPlayers(0)");
	EXPECT_EQ(1u, g_input.nPlayers);
	Run("_Inp.SetPlayers(9)");
	EXPECT_EQ(2u, g_input.nPlayers);

	// Right held for three frames: slots 1 and 11 read 0.6; slot 1 counts 1, 2, 3; 11 stays 0.
	Key(SDL_SCANCODE_RIGHT, true);
	for (int frame = 1; frame <= 3; frame++) {
		Frame();
		SCOPED_TRACE(frame);
		EXPECT_EQ("0.60000002384186", Eval("_Inp.Map_State(0, 1)"));
		EXPECT_EQ("0.60000002384186", Eval("_Inp.Map_State(0, 11)"));
		EXPECT_EQ(std::to_string(frame), Eval("_Inp.Map_Pressed(0, 1)"));
		EXPECT_EQ("0", Eval("_Inp.Map_Pressed(0, 11)"));
		EXPECT_EQ(frame == 1 ? "1" : "-1", Eval("_Inp.Map_AnyPressed(0)"));
		EXPECT_EQ(std::to_string(frame), Eval("_Inp.Map_PressedAll(2, 1)"));
	}
	Key(SDL_SCANCODE_RIGHT, false);
	Frame();
	EXPECT_EQ("0", Eval("_Inp.Map_Pressed(0, 1)"));

	// Enter: player 1 reads 0.6, player 0 reads 1.0 whichever player is mapped.
	Run("_Inp.SetRawDevice({player = 1, system = 0, device = 1})"); // player 0: the mouse
	Key(SDL_SCANCODE_RETURN, true);
	Frame();
	EXPECT_EQ("0.60000002384186", Eval("_Inp.Map_State(1, 4)"));
	EXPECT_EQ("1", Eval("_Inp.Map_State(0, 4)"));
	Key(SDL_SCANCODE_RETURN, false);
	Run("_Inp.SetRawDevice({player = 1})");

	// A sensitivity of 2.5 × 0.4 makes a held key read 1.2.
	Run("_Inp.Dev_Sensitivity({dev_sensitivity = {num = 1, sens = 2.5}, key_repeat_long = 9})");
	EXPECT_FLOAT_EQ(9.0f, g_input.keyRepeatLong);
	Key(SDL_SCANCODE_X, true);
	Frame();
	EXPECT_EQ("1.2000000476837", Eval("_Inp.Map_State(0, 5)"));
	Key(SDL_SCANCODE_X, false);

	// Escape: IsKeyDownNow only in the frame of the press, IsKeyDown while held; slot 7 is 1.0.
	Key(SDL_SCANCODE_ESCAPE, true);
	Frame();
	EXPECT_EQ("1", Eval("_Inp.IsKeyDownNow(27)"));
	EXPECT_EQ("1", Eval("_Inp.IsKeyDown(27)"));
	EXPECT_EQ("1", Eval("_Inp.Map_State(0, 7)"));
	Frame();
	EXPECT_EQ("0", Eval("_Inp.IsKeyDownNow(27)"));
	EXPECT_EQ("1", Eval("_Inp.IsKeyDown(27)"));
	Key(SDL_SCANCODE_ESCAPE, false);
	Frame();
	EXPECT_EQ("0", Eval("_Inp.IsKeyDown(27)"));
	// Menu mode adds the mouse buttons to every player.
	Run("_Inp.MenuOn()");
	g_input.OnMouse(true, false, false);
	Frame();
	EXPECT_EQ("1", Eval("_Inp.LMB()"));
	EXPECT_EQ("1", Eval("_Inp.Map_State(0, 4)"));
	Run("_Inp.MenuOff()");
}

TEST_F(InpLua, DirectInputStartsPadDrivesPlayerOneAndDeviceInfo)
{
	VirtualPad pad(true, "Pad \xd0\x96");
	Run("_Inp.CheckDevices()");
	EXPECT_EQ("3", Eval("uc_inp_init.di_devices"));
	EXPECT_EQ(std::to_string(g_input.nRawKeyboards), Eval("uc_inp_init.rawi_keyboard"));
	EXPECT_EQ("0", Eval("uc_inp_init.start_device"));

	// Type, subtype and the name as UTF-16 bytes.
	EXPECT_EQ("5", Eval("select('#', _Inp.GetDxSingleDeviceInfo(0))"));
	EXPECT_EQ("21 2", Eval("table.concat({select(2, _Inp.GetDxSingleDeviceInfo(0))}, ' ', 1, 2)"));
	EXPECT_EQ(std::string("P\0a\0d\0 \0\x16\x04", 10), Eval("select(4, _Inp.GetDxSingleDeviceInfo(0))"));
	EXPECT_EQ("19", Eval("select(2, _Inp.GetDxSingleDeviceInfo(1))"));
	for (const char *bad : {"-1", "3", "nil", "'x'"}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ("1", Eval(std::string("select('#', _Inp.GetDxSingleDeviceInfo(") + bad + "))"));
		EXPECT_EQ("0", Eval(std::string("_Inp.GetDxSingleDeviceInfo(") + bad + ")"));
	}

	// With start_device 2, no raw devices and DirectInput ok nothing starts.
	Run("_Inp.SetActiveDevice({start_device = 2}); _Inp.Start()");
	if (g_input.bRawOk == 0) {
		EXPECT_NE(std::string::npos, Log().find("Idev:2,raw:0,di:0,std:0\n"));
	}

	Run("_Inp.SetActiveDevice({start_device = 1}); _Inp.Start()");
	EXPECT_EQ("3", Eval("_Inp.GetMaxPlayers()"));
	Run("_Inp.SetRawDevice({player = 1, system = 1, device = 0}); _Inp.SetPlayers(1)");
	Frame(); // the first read acquires the pad
	pad.Button(SDL_CONTROLLER_BUTTON_A, true);
	pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
	Frame();
	EXPECT_EQ("1", Eval("_Inp.Map_State(0, 4)"));
	EXPECT_EQ("1", Eval("_Inp.Map_Pressed(0, 4)"));
	EXPECT_EQ("4", Eval("_Inp.Map_AnyPressed(0)"));
	EXPECT_EQ("50", Eval("_Inp.Map_State(0, 11)")); // 100 × 0.5
	Frame();
	EXPECT_EQ("2", Eval("_Inp.Map_State(0, 4)")); // DirectInput slots carry the hold count
	pad.Button(SDL_CONTROLLER_BUTTON_A, false);
	Frame();
	EXPECT_EQ("0", Eval("_Inp.Map_State(0, 4)"));

	// The configuration dialog does not exist here; ownership stays as it was.
	const GUID padGuid = g_diInput.pManager->Device(0)->didi.guidInstance;
	Run("_Inp.DI_Dialog()");
	ASSERT_NE(nullptr, g_diInput.pManager);
	EXPECT_EQ(padGuid, g_diInput.pManager->Device(0)->didi.guidInstance);
	ASSERT_NE(nullptr, g_diInput.pManager->Device(0)->pPlayer);
	EXPECT_EQ(0u, g_diInput.pManager->Device(0)->pPlayer->index);
	EXPECT_TRUE(IsWindowEnabled(g_frame.hWndMain));
	Frame(); // the rebuilt devices are acquired again
	pad.Button(SDL_CONTROLLER_BUTTON_A, true);
	Frame();
	EXPECT_EQ("1", Eval("_Inp.Map_State(0, 4)"));

	Run("_Inp.DestroyDev()");
	EXPECT_EQ(nullptr, g_diInput.pManager);
	Frame();
	EXPECT_EQ("0", Eval("_Inp.Map_State(0, 4)"));
	EXPECT_EQ("0", Eval("_Inp.GetDxSingleDeviceInfo(0)"));
}

// The sample game's input part: presses are logged and player 1's escape ends the main loop,
// from the keyboard and, with "di" on the command line, from a pad's Start.
TEST_F(InpLua, SampleGameInputQuitsOnPlayerOnesEscape)
{
	lua_register(L, "_LibraryRegister", LUA_LibraryRegister);
	Run("_LibraryRegister('Single'); LOG = {}; function Cmn_Log(s) LOG[#LOG + 1] = s end");
	const std::string demo = fire_test::ReadFile(std::string(FIRE_SOURCE_DIR) + "/game/inp_demo.lua");
	ASSERT_FALSE(demo.empty());
	const struct
	{
		const char *cmdLine;
		const char *kind;
	} cases[] = {{"headless", "input: kind 0, 1 player(s)\n"}, {"headless di", "input: kind 1, 3 player(s)\n"}};
	VirtualPad pad(true, "Pad");
	for (const auto &c : cases) {
		SCOPED_TRACE(c.cmdLine);
		g_options.pCmdLine = c.cmdLine;
		Run("LOG = {}; uc_exit_from_app = 0");
		Run(demo);
		Run("InpDemo()");
		EXPECT_EQ(c.kind, Eval("LOG[2]"));
		const bool di = std::string(c.cmdLine).find("di") != std::string::npos;
		Run("_FrameMove_Update(1, 0, 0)"); // the first read acquires the devices
		if (di)
			pad.Button(SDL_CONTROLLER_BUTTON_START, true);
		else
			Key(SDL_SCANCODE_ESCAPE, true);
		Run("_FrameMove_Update(1, 0, 0)");
		EXPECT_EQ("1", Eval("uc_exit_from_app"));
		EXPECT_EQ("input: player 1 pressed action 7\n", Eval("LOG[3]"));
		EXPECT_EQ("input: player 1 escape: quitting\n", Eval("LOG[4]"));
		if (di)
			pad.Button(SDL_CONTROLLER_BUTTON_START, false);
		else
			Key(SDL_SCANCODE_ESCAPE, false);
		Run("_FrameMove_Update(1, 0, 0)");
		Run("_FrameMove_Update = nil; _LibraryRegister('Single')"); // the next run wraps the engine's own
	}
	g_options.pCmdLine = nullptr;
}

TEST_F(InpLua, BadArgumentsGiveTheFailureValues)
{
	const struct
	{
		const char *call, *want;
	} cases[] = {
	    {"_Inp.Map_State()", "0"},
	    {"_Inp.Map_State('x', {})", "0"},
	    {"_Inp.Map_State(4, 0)", "0"},
	    {"_Inp.Map_State(-1, 0)", "0"},
	    {"_Inp.Map_State(0, 12)", "0"},
	    {"_Inp.Map_State(0, -1)", "0"},
	    {"_Inp.Map_State(1e300, 1e300)", "0"},
	    {"_Inp.Map_Pressed(0, 99)", "0"},
	    {"_Inp.Map_Pressed(99, 0)", "0"},
	    {"_Inp.Map_PressedAll(1000, 4)", "0"},
	    {"_Inp.Map_PressedAll(2, 12)", "0"},
	    {"_Inp.Map_PressedAll(-3, 4)", "0"},
	    {"_Inp.Map_AnyPressed(4)", "-1"},
	    {"_Inp.Map_AnyPressed(-1)", "-1"},
	    {"_Inp.IsKeyDown(256)", "0"},
	    {"_Inp.IsKeyDown(-5)", "0"},
	    {"_Inp.IsKeyDown()", "0"},
	    {"_Inp.IsKeyDownNow()", "0"},
	    {"_Inp.IsKeyDownNow(0)", "0"},
	    {"_Inp.GetMaxPlayers(1, 2, 3)", "4"},
	    {"_Inp.LMB('x')", "0"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		EXPECT_EQ(c.want, Eval(c.call));
	}
	const APP_playerDevice_s before = g_input.playerDevice[0];
	const float shortRepeat = g_input.keyRepeatShort;
	for (const char *call :
	     {"_Inp.SetRawDevice()", "_Inp.SetRawDevice('x')", "_Inp.SetRawDevice({player = 5, system = 2})",
	      "_Inp.SetRawDevice({player = 0, system = 2})", "_Inp.SetRawDevice({player = -1, kl = {}})",
	      "_Inp.Dev_Sensitivity({dev_sensitivity = {num = 0, sens = 9}})",
	      "_Inp.Dev_Sensitivity({dev_sensitivity = {num = 5, sens = 9}})", "_Inp.Dev_Sensitivity({dev_sensitivity = 3})",
	      "_Inp.Dev_Sensitivity(7)", "_Inp.SetActiveDevice()", "_Inp.SetActiveDevice({start_device = 'x'})",
	      "_Inp.SetPlayers('a')", "_Inp.SetPlayers()", "_Inp.MenuOff(1)"}) {
		SCOPED_TRACE(call);
		Run(call);
	}
	EXPECT_EQ(0, memcmp(&before, &g_input.playerDevice[0], sizeof before));
	EXPECT_EQ(shortRepeat, g_input.keyRepeatShort);
	for (float s : g_input.sensitivity)
		EXPECT_EQ(0.5f, s);
	EXPECT_EQ(1u, g_input.nPlayers);
	// Missing keys of SetRawDevice read 0.
	Run("_Inp.SetRawDevice({player = 2, system = 2, device = 3, kl = 37})");
	EXPECT_EQ(2u, g_input.playerDevice[1].system);
	EXPECT_EQ(3u, g_input.playerDevice[1].device);
	EXPECT_EQ(37u, g_input.playerDevice[1].kl);
	EXPECT_EQ(0u, g_input.playerDevice[1].kr);
	EXPECT_EQ(0u, g_input.playerDevice[1].rawType);
}

} // namespace
