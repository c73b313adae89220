// LuaF_app_test.cpp: _App on a plain Lua state in this process: command-line tokens, the
// window title a script gives (UTF-8, long), and the device with its screen size (SDL
// offscreen, a real GL context).
#include "app/app_main.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "lua/LUA_libs.h"
#include "net/net_server.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

std::string Repeat(const std::string &s, int n)
{
	std::string r;
	while (n-- > 0)
		r += s;
	return r;
}

class AppLua : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		m_saved = g_options;
		lua.Open("App");
	}
	void TearDown() override { g_options = m_saved; }
	std::string Eval(const std::string &expr) { return lua.Run("return tostring(" + expr + ")"); }
	APP_options_s m_saved;
	LuaHarness lua;
	lua_State *L = lua.L;
};

// Tokens split at space, comma, tab and newline; empty tokens do not count.
TEST_F(AppLua, CommandLineTokens)
{
	const struct
	{
		const char *line, *size, *second, *checkB;
	} cases[] = {{"a\tB\nc", "3", "B", "2"},
	             {" ,, a ,b,, ", "2", "b", "2"},
	             {"", "0", "nil", "0"},
	             {"only", "1", "nil", "0"}};
	for (const auto &c : cases) {
		g_options.pCmdLine = c.line;
		EXPECT_EQ(c.size, Eval("_App.CommandLineSize()")) << c.line;
		EXPECT_EQ(c.second, Eval("_App.CommandLineGet(2)")) << c.line;
		EXPECT_EQ(c.checkB, Eval("_App.CommandLineCheck('b')")) << c.line;
		EXPECT_EQ("nil", Eval("_App.CommandLineGet(-1)")) << c.line;
	}
	g_options.pCmdLine = nullptr;
	EXPECT_EQ("0", Eval("_App.CommandLineSize()"));
}

// The window gets the script's title converted from UTF-8, cut to 259 units only when longer;
// the device the script asks for gives the screen size.
TEST_F(AppLua, WindowTitleAndDevice)
{
	g_options.bOnceAgain = 1; // no single-instance claim in the test process
	const struct
	{
		std::string title;
		std::u16string want;
	} cases[] = {{"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85",
	              U16("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85")},
	             {std::string(259, 'T'), std::u16string(259, u'T')},
	             {std::string(300, 'T'), std::u16string(259, u'T')},
	             {Repeat("\xc5\xbc", 200) + std::string(100, 'T'),
	              std::u16string(200, u'\u017c') + std::u16string(59, u'T')}};
	for (const auto &c : cases) {
		ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
		lua_pushlstring(L, c.title.data(), c.title.size());
		lua_setglobal(L, "title");
		ASSERT_EQ(0, luaL_dostring(L, "_App.DXUTCreateWindow(title, 0, 0, 0)"));
		EXPECT_EQ(c.want, std::u16string(DXUTGetWindowTitle())) << c.title;
		if (&c == cases) {
			EXPECT_EQ("1", Eval("_App.DXUTCreateDevice(1, 320, 240)"));
			EXPECT_EQ("320 240", Eval("table.concat({_App.GetScreenSize()}, ' ')"));
		}
		DXUTResetForTest();
	}
}

// A size no adapter holds (huge, infinite, not a number) is refused with -1 and a log line
// before the device or the window is touched: the device keeps its size and still draws.
TEST_F(AppLua, RefusedDeviceSizeKeepsTheDevice)
{
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	lua.Run("_App.DXUTCreateWindow('sizes', 0, 0, 0)");
	ASSERT_EQ("1", Eval("_App.DXUTCreateDevice(1, 320, 240)"));
	const char *sizes[] = {"2^31, 240", "240, 2^31", "1/0, 240", "-1/0, 240", "0/0, 0/0", "2^53, 2^53",
	                       "1e6, 1e6", "100000, 240"};
	for (const char *size : sizes) {
		EXPECT_EQ("-1", lua.Run(std::string("return _App.DXUTCreateDevice(1, ") + size + ")")) << size;
		EXPECT_NE(std::string::npos, lua.Log().find("eRR:")) << size << ": refused without a log line";
		EXPECT_EQ("320 240", Eval("table.concat({_App.GetScreenSize()}, ' ')")) << size;
	}
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	ASSERT_NE(nullptr, dev);
	ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF20C040, 1.0f, 0));
	IDirect3DSurface9 *bb = nullptr;
	ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb));
	D3DSURFACE_DESC desc;
	bb->GetDesc(&desc);
	EXPECT_EQ(320u, desc.Width);
	D3DLOCKED_RECT lr;
	ASSERT_EQ(D3D_OK, bb->LockRect(&lr, nullptr, D3DLOCK_READONLY));
	const DWORD px = *(const DWORD *)((const uint8_t *)lr.pBits + 120 * lr.Pitch + 160 * 4);
	bb->UnlockRect();
	bb->Release();
	EXPECT_EQ(0x20C040u, px & 0xFFFFFF);
	DXUTResetForTest();
}

// The listener opens only while the flag is set; the port the system chose is logged. A
// listener that cannot open clears the flag and is logged as a failure with the port asked for.
TEST_F(AppLua, ServerStartFollowsTheFlag)
{
	TempDir tmp;
	const std::u16string log = U16(tmp.Path() + "/log.txt");
	S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"t", log.c_str(), 0, 0, 0, 0);
	const uint8_t saved = g_bServerTCP;
	g_bServerTCP = 0;
	ASSERT_EQ(0, luaL_dostring(L, "_App.ServerStart(0)"));
	EXPECT_FALSE(server_running());
	g_bServerTCP = 1;
	ASSERT_EQ(0, luaL_dostring(L, "_App.ServerStart(0)"));
	EXPECT_TRUE(server_running());
	EXPECT_EQ(1, g_bServerTCP);
	ASSERT_EQ(0, luaL_dostring(L, "_App.ServerStart(4660)")); // one listener exists already
	EXPECT_EQ(0, g_bServerTCP);
	server_stop();
	g_bServerTCP = saved;
	S_ConsoleClose();
	const std::string text = ReadFile(tmp.Path() + "/log.txt");
	const size_t at = text.find("server: dzialam na porcie ");
	ASSERT_NE(std::string::npos, at) << text;
	EXPECT_NE(0, atoi(text.c_str() + at + 26)) << text;
	EXPECT_EQ(std::string::npos, text.find("dzialam", at + 20)) << "a failure is no success: " << text;
	EXPECT_NE(std::string::npos, text.find("server: port 4660 not opened\n")) << text;
}

} // namespace
