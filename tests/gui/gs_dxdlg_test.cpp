// gs_dxdlg_test.cpp: the dialog container and _Gfx.Dlg on an engine Lua state in this process,
// with the framework's real window and device on the headless driver and the shell's device and
// message callbacks: key rules and queries, the shared text buffer, log lines, SDL mouse events
// through the frame's message step into controls and script handlers, handlers that remove their
// own dialog, reset handlers, the slide, the animated cursor read back from the frame, the loading
// screen and the device-settings dialog.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/app_main.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testclock.h"
#include "common/testcommon.h"
#include "common/testwindow.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "gui/DXUTsettingsdlg.h"
#include "gui/gs_dxdlg.h"
#include "input/inp_main.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUTenum.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_window.h"
#include "settings/s_parseLang.h"
#include "settings/sys_hdwset.h"
#include "sys/s_filesearch.h"

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

// Lua helpers: W(s) is s as UTF-16 bytes; N(...) the number of results.
const char *const kHelpers = "function W(s) return (string.gsub(s, '.', '%0\\0')) end\n"
                             "function N(...) return select('#', ...) end\n";

class DlgTest : public ::testing::Test
{
  protected:
	virtual int Width() const { return 320; }
	virtual int Height() const { return 240; }

	void SetUp() override
	{
		setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
		g_app = APP_state_s{};
		g_frame = SYS_frame_s{};
		APP_InstallCallbacks();
		ASSERT_TRUE(LUA_Open(0));
		L = LUA_GetState();
		luaL_openlibs(L);
		for (const char *lib : {"App", "Sys", "UD", "Gfx", "Io", "Single"})
			LUA_OpenEngineLibrary(L, lib);
		lua = std::make_unique<fire_test::LuaHarness>(L);
		lua->Run(kHelpers);
		ASSERT_EQ("1", lua->Run("_App.DXUTInit(1, 1, 0) _App.DXUTCreateWindow('dlg test', 0, 0, 0x00CA0000)"
		                        "return _App.DXUTCreateDevice(1, " +
		                        std::to_string(Width()) + ", " + std::to_string(Height()) + ")"));
		lua->Run(
		    "_App.DXUTMainLoopStart()"
		    "_Gfx.LayerInsert({{name = 'begin'}}) _Gfx.OrderListAdd('main')"
		    "_Gfx.OrderInsert({{name = 'begin'}}) _Gfx.TargetAdd({order = 'main'})"
		    "_Gfx.TargetAdd({type = 'present'}) _Gfx.LayerSetActive('begin')"
		    "_Gfx.AddSceneBegin(0) _Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0) _Gfx.AddSceneEnd(0)");
		DXUTSetConstantFrameTime(true, 0.05f);
	}
	void TearDown() override
	{
		if (g_dlgContainer.SettingsDialog())
			g_dlgContainer.OnGUIEvent(EVENT_BUTTON_CLICKED, DXUTSETTINGSDLG_CANCEL, nullptr);
		g_dlgContainer.DestroyAll();
		g_dlgContainer.cursorShown = false;
		lua.reset();
		G_renderLayers.LayerClearAll();
		G_render.orderList.OrderListClear();
		G_render.TargetClear();
		DXUTShutdown(0);
		DXUTResetForTest();
		WIN_MsgResetForTest();
		LUA_CloseAll();
		g_app = APP_state_s{};
		g_frame = SYS_frame_s{};
		g_bAdvancedVideo[0] = 0, g_bAdvancedVideo[1] = 1;
		ClearUIText();
	}

	std::string Run(const std::string &chunk) { return lua->Run(chunk); }
	void Frame(int n = 1)
	{
		for (int i = 0; i < n; i++)
			Run("_FrameMove_Update(1, 1, 1)");
	}
	// The pointer over client point (x, y), then the left button pushed as SDL events.
	void MoveTo(int x, int y)
	{
		mx = x, my = y;
		POINT p = {x, y};
		ClientToScreen(g_app.hWndFocus, &p);
		SetCursorPos(p.x, p.y);
	}
	void Button(bool down)
	{
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.windowID = SDL_GetWindowID(WIN_SdlWindow(DXUTGetHWND()));
		e.button.button = SDL_BUTTON_LEFT;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.clicks = 1;
		e.button.x = mx, e.button.y = my;
		SDL_PushEvent(&e);
	}
	void Click(int x, int y)
	{
		MoveTo(x, y);
		Frame();
		Button(true);
		Frame();
		Button(false);
		Frame();
	}
	// The back buffer's pixel as 0xRRGGBB.
	DWORD Pixel(int x, int y)
	{
		IDirect3DSurface9 *bb = nullptr;
		DXUTGetD3D9Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
		D3DLOCKED_RECT lr = {};
		DWORD v = 0xDEADBEEF;
		if (bb && SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
			v = ((const DWORD *)((const uint8_t *)lr.pBits + y * lr.Pitch))[x] & 0xFFFFFF;
			bb->UnlockRect();
		}
		if (bb)
			bb->Release();
		return v;
	}

	fire_test::TempDir dir;
	int mx = 0, my = 0; // the pointer's client position
	lua_State *L = nullptr;
	std::unique_ptr<fire_test::LuaHarness> lua;
};

TEST_F(DlgTest, KeyRulesTextBufferAndQueries)
{
	// Before any dialog: the families refuse, the id rule comes first.
	Run("_Gfx.Dlg({kind = 141, ID = 5})");
	EXPECT_NE(lua->Log().find("no active dialog!!!!"), std::string::npos);
	Run("_Gfx.Dlg({kind = 102})");
	EXPECT_NE(lua->Log().find("ID:-1233219 NOT INITIATED!!! dlg kind 102"), std::string::npos);

	Run("_Gfx.Dlg({kind = 1, name = 'menu'})");
	G_CDxDlg *menu = g_dlgContainer.Find("MENU");
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(g_dlgContainer.IsActive("menu"));
	EXPECT_EQ("1|0", Run("return _Gfx.Dlg({kind = 17, name = 'menu'}), _Gfx.Dlg({kind = 17, name = 'x'})"));

	// A static without a text key shows the buffer as the last call left it ("not init" first).
	Run("_Gfx.Dlg({kind = 101, ID = 1, x = 5, y = 6, width = 50, height = 20})");
	EXPECT_EQ("not init", Run("return _Gfx.Dlg({kind = 116, ID = 1})"));
	Run("_Gfx.Dlg({kind = 102, ID = 2, Text = W('Play'), pos = {x = 10, y = 20, w = 80, height = 30, "
	    "w12_proc = 9}})");
	EXPECT_EQ("Play|10|20", Run("return _Gfx.Dlg({kind = 116, ID = 2}), _Gfx.Dlg({kind = 126, ID = 2})"));
	CDXUTControl *play = menu->GetControl(2);
	ASSERT_NE(play, nullptr);
	EXPECT_EQ(80, play->m_width);
	EXPECT_EQ(30, play->m_height);
	// "TextFormat" is a format, not text; "myfont" and "filename" are text.
	Run("_Gfx.Dlg({kind = 118, ID = 2, Element = 0, index = 0, TextFormat = 37})");
	EXPECT_EQ(37u, play->GetElement(0)->dwTextFormat);
	Run("_Gfx.Dlg({kind = 101, ID = 3, x = 0, y = 0, width = 1, height = 1})");
	EXPECT_EQ("Play", Run("return _Gfx.Dlg({kind = 116, ID = 3})"));
	Run("_Gfx.Dlg({kind = 117, ID = 3, myfont = W('Quit')})");
	EXPECT_EQ("Quit", Run("return _Gfx.Dlg({kind = 116, ID = 3})"));

	// Colour tables: "cAll" sets the all-corners flag and is still read as a colour; channels
	// are clamped; a table without alpha is transparent.
	Run("_Gfx.Dlg({kind = 15, cAll = {r = 1, a = 1}})");
	EXPECT_EQ(0xFFFF0000u, menu->m_colorTopLeft);
	EXPECT_EQ(0xFFFF0000u, menu->m_colorBottomRight);
	Run("_Gfx.Dlg({kind = 15, cTopLeft = {r = 1}, cBottomRight = {red = 1.2, green = -3, alpha = 0.5}, "
	    "cTopRight = {b = 0 / 0, g = 1e300}})");
	EXPECT_EQ(0x00FF0000u, menu->m_colorTopLeft);
	EXPECT_EQ(0x7FFF0000u, menu->m_colorBottomRight);
	EXPECT_EQ(0x0000FF00u, menu->m_colorTopRight);
	// "rect" by first letters, into (x, y, x + w, y + h).
	Run("_Gfx.Dlg({kind = 343, ID = 2, Element = 0, texture_id = 9, rect = {x = 1, yy = 2, width = 10, h = "
	    "20}})");
	EXPECT_EQ(9u, play->GetElement(0)->iAppTexture);
	const RECT r = play->GetElement(0)->rcTexture;
	EXPECT_EQ("1 2 11 22", std::to_string(r.left) + " " + std::to_string(r.top) + " " +
	                           std::to_string(r.right) + " " + std::to_string(r.bottom));

	// The edit box: 4094 characters at most, an odd byte length drops its last byte, raw bytes.
	Run("_Gfx.Dlg({kind = 107, ID = 4, Text = W(string.rep('a', 5000)), x = 0, y = 40, width = 200, height = "
	    "30})");
	EXPECT_EQ("4094", Run("return _Gfx.Dlg({kind = 183, ID = 4})"));
	Run("_Gfx.Dlg({kind = 181, ID = 4, Text = W('xy') .. 'z'})");
	EXPECT_EQ("2|xy|true", Run("return _Gfx.Dlg({kind = 183, ID = 4}), _Gfx.Dlg({kind = 182, ID = 4}), "
	                           "_Gfx.Dlg({kind = 200, ID = 4}) == W('xy')"));

	// Slider queries: one and two results.
	Run("_Gfx.Dlg({kind = 106, ID = 6, x = 0, y = 80, width = 100, height = 20, min = 2, max = 9, value = "
	    "4})");
	EXPECT_EQ("4|2|9|2|9", Run("return _Gfx.Dlg({kind = 113, ID = 6}), _Gfx.Dlg({kind = 330, ID = 6}), "
	                           "_Gfx.Dlg({kind = 331, ID = 6}), _Gfx.Dlg({kind = 332, ID = 6})"));

	// Combo box: unknown id, no selection, a text not among the items.
	Run("_Gfx.Dlg({kind = 154, ID = 5})");
	EXPECT_NE(lua->Log().find("combo box id not found 5"), std::string::npos);
	Run("_Gfx.Dlg({kind = 105, ID = 5, x = 0, y = 110, width = 100, height = 20})");
	EXPECT_EQ("0|-1", Run("return N(_Gfx.Dlg({kind = 158, ID = 5})), _Gfx.Dlg({kind = 157, ID = 5})"));
	Run("_Gfx.Dlg({kind = 141, ID = 5, Text = W('easy')}) _Gfx.Dlg({kind = 141, ID = 5, Text = W('hard')})");
	Run("_Gfx.Dlg({kind = 150, ID = 5, Text = W('insane')})");
	EXPECT_NE(lua->Log().find("err->kind:150....ID:5"), std::string::npos);
	EXPECT_EQ("2|easy|1|1", Run("return _Gfx.Dlg({kind = 154, ID = 5}), _Gfx.Dlg({kind = 158, ID = 5}), "
	                            "_Gfx.Dlg({kind = 145, ID = 5, Text = W('hard')}), "
	                            "_Gfx.Dlg({kind = 144, ID = 5, Text = W('hard'), Start = 1})"));

	// List box: adds, selection queries.
	Run("_Gfx.Dlg({kind = 109, ID = 8, x = 120, y = 0, width = 100, height = 100})\n"
	    "for i = 1, 3 do _Gfx.Dlg({kind = 216, ID = 8, Text = W('item' .. i)}) end\n"
	    "_Gfx.Dlg({kind = 225, ID = 8, index = 1})");
	EXPECT_EQ("3|1", Run("return _Gfx.Dlg({kind = 212, ID = 8}), _Gfx.Dlg({kind = 223, ID = 8})"));

	// Kinds 2 and 3: unknown names do nothing; a removed active dialog leaves none active.
	Run("_Gfx.Dlg({kind = 2, name = 'nothing'})");
	EXPECT_EQ(1, g_dlgContainer.Count());
	Run("_Gfx.Dlg({kind = 2, name = 'menu'})");
	EXPECT_EQ(0, g_dlgContainer.Count());
	EXPECT_EQ(nullptr, g_dlgContainer.GetActive());
}

// Keys are matched once and then remembered: the rules must come out the same on every call,
// for tables built in a loop (the same key strings each time), for whole keys in any case, for
// substring rules that are case-sensitive, and for keys too long to remember.
TEST_F(DlgTest, KeyRulesHoldOnEveryCall)
{
	Run("_Gfx.Dlg({kind = 1, name = 'keys'})\n"
	    "_Gfx.Dlg({kind = 101, ID = 1, x = 0, y = 0, width = 50, height = 20, Text = W('start')})");
	// "text" contains no "Text" (a case-sensitive substring): skipped, the buffer keeps "A".
	EXPECT_EQ("A|A|A", Run("local out = {}\n"
	                       "for i = 1, 300 do\n"
	                       "  _Gfx.Dlg({KIND = 117, id = 1, Text = W('A')})\n"
	                       "  _Gfx.Dlg({Kind = 117, Id = 1, text = W('B')})\n"
	                       "  if i % 100 == 0 then out[#out + 1] = _Gfx.Dlg({kind = 116, ID = 1}) end\n"
	                       "end\n"
	                       "return out[1], out[2], out[3]"));
	// A long key holding "Text" is text; a long key holding "pos" is a position table.
	Run("_Gfx.Dlg({kind = 117, ID = 1, ['a_key_much_longer_than_the_cache_Text'] = W('long')})");
	EXPECT_EQ("long", Run("return _Gfx.Dlg({kind = 116, ID = 1})"));
	Run("for i = 1, 3 do _Gfx.Dlg({kind = 111, ID = 1, ['another_very_long_key_with_pos_in_it'] = {x = i, y = 7}}) "
	    "end");
	EXPECT_EQ("3|7", Run("return _Gfx.Dlg({kind = 126, ID = 1})"));
	// "cAll" inside a longer key sets the all-corners flag and the key is still read on.
	Run("for i = 1, 2 do _Gfx.Dlg({kind = 15, cAll = {g = 1, a = 1}, xcAllx = 1}) end");
	G_CDxDlg *keys = g_dlgContainer.Find("keys");
	ASSERT_NE(keys, nullptr);
	EXPECT_EQ(0xFF00FF00u, keys->m_colorTopLeft);
	EXPECT_EQ(0xFF00FF00u, keys->m_colorBottomRight);
	Run("_Gfx.Dlg({kind = 15, xcAllx = 1, cTopLeft = {b = 1, a = 1}})");
	EXPECT_EQ(0u, keys->m_colorTopLeft); // flag on: all four from cAll, 0 when the call has none
}

TEST_F(DlgTest, CreateUnderAHeldNameAndResourceManagerRefusal)
{
	Run("_Gfx.Dlg({kind = 1, name = 'a'})");
	G_CDxDlg *a = g_dlgContainer.GetActive();
	Run("_Gfx.Dlg({kind = 1, name = 'A'})");
	EXPECT_NE(lua->Log().find("exists already"), std::string::npos);
	EXPECT_EQ(1, g_dlgContainer.Count());
	EXPECT_EQ(nullptr, g_dlgContainer.GetActive());
	EXPECT_EQ(a, g_dlgContainer.Find("a"));
	// Kind 12 is refused while a dialog exists (the dialogs hold the manager). Without one it
	// destroys the manager with its fonts and textures; the next use makes a new, working one.
	Run("_Gfx.Dlg({kind = 12})");
	EXPECT_NE(lua->Log().find("kind 12"), std::string::npos);
	Run("_Gfx.Dlg({kind = 5, name = 'a'}) _Gfx.Dlg({kind = 9, index = 1, Text = W('Serif'), height = 31, weight = 700})");
	const int fonts = GetDialogResourceManager()->GetFontCount();
	ASSERT_GE(fonts, 2);
	Run("_Gfx.Dlg({kind = 3}) _Gfx.Dlg({kind = 12})");
	EXPECT_LT(GetDialogResourceManager()->GetFontCount(), fonts) << "the entries went with the old manager";
	Run("_Gfx.Dlg({kind = 1, name = 'b'})"
	    "_Gfx.Dlg({kind = 102, ID = 1, Text = W('ok'), x = 0, y = 0, width = 50, height = 20})");
	EXPECT_NE(GetDialogResourceManager()->m_pSprite, nullptr);
	Frame();
}

TEST_F(DlgTest, EventsThroughTheMessageStep)
{
	Run("events = {}\n"
	    "function OnGui(code, id, ctl) events[#events + 1] = code .. ':' .. id .. ':' .. type(ctl) return 0 "
	    "end\n"
	    "function OnB(code, id) events[#events + 1] = 'B' .. code .. ':' .. id return 0 end\n"
	    "function NoNumber() return 'x' end\n"
	    "_Gfx.Dlg({kind = 1, name = 'a'}) _Gfx.Dlg({kind = 6, name = 'OnGui'})"
	    "_Gfx.Dlg({kind = 102, ID = 7, Text = W('Play'), x = 10, y = 10, width = 100, height = 30})");
	Frame();
	MoveTo(40, 20);
	Frame();
	Button(true);
	Frame();
	Button(false);
	Frame();
	EXPECT_EQ("1|257:7:userdata", Run("return #events, events[1]"));

	// A second dialog made active: the first dialog's click reaches the active one's handler.
	Run("_Gfx.Dlg({kind = 1, name = 'b'}) _Gfx.Dlg({kind = 6, name = 'OnB'})"
	    "_Gfx.Dlg({kind = 103, ID = 8, Text = W('Music'), x = 10, y = 100, width = 100, height = 20})");
	Click(40, 20);
	EXPECT_EQ("2|B257:7", Run("return #events, events[2]"));
	Click(20, 110);
	EXPECT_EQ("3|B1025:8|1", Run("return #events, events[3], _Gfx.Dlg({kind = 121, ID = 8})"));

	// A flag-0 dialog gets no messages.
	Run("_Gfx.Dlg({kind = 4, name = 'a', visible = 0})");
	Click(40, 20);
	EXPECT_EQ("3", Run("return #events"));
	Run("_Gfx.Dlg({kind = 4, name = 'a', visible = 1})");

	// A missing handler and a result that is not a number are logged; the GUI goes on.
	Run("_Gfx.Dlg({kind = 6, name = 'Missing'})");
	MoveTo(40, 20);
	Frame();
	Button(true);
	Frame();
	Button(false);
	fire_test::LogSink sink;
	Frame();
	EXPECT_TRUE(sink.Has("Missing not defined in configuration file")) << sink.Text();
	EXPECT_TRUE(sink.Has("gs_dxdlg")) << sink.Text();
	sink.Clear();
	Run("_Gfx.Dlg({kind = 6, name = 'NoNumber'})");
	Click(40, 20);
	EXPECT_TRUE(sink.Has("function NoNumber must return a number")) << sink.Text();
}

TEST_F(DlgTest, KeysReachTheFocusedEditBoxAndOverlapsGoByIndexOrder)
{
	Run("events = {}\n"
	    "function OnGui(code, id) events[#events + 1] = code .. ':' .. id return 0 end\n"
	    "_Gfx.Dlg({kind = 1, name = 'alpha'})"
	    "_Gfx.Dlg({kind = 102, ID = 1, Text = W('over'), x = 0, y = 150, width = 100, height = 30})"
	    "_Gfx.Dlg({kind = 1, name = 'zeta'}) _Gfx.Dlg({kind = 6, name = 'OnGui'})"
	    "_Gfx.Dlg({kind = 102, ID = 2, Text = W('under'), x = 0, y = 150, width = 100, height = 30})"
	    "_Gfx.Dlg({kind = 107, ID = 3, Text = W(''), x = 10, y = 10, width = 200, height = 34})");
	Frame();
	// "alpha" comes first in the map's index order: it gets the click first and keeps it; the
	// event goes to the active dialog's handler.
	Click(50, 165);
	EXPECT_EQ("1|257:1", Run("return #events, events[1]"));
	// A click focuses the edit box; typed text and Enter come through the window messages.
	Click(50, 25);
	SDL_Event t = {};
	t.type = SDL_TEXTINPUT;
	t.text.windowID = SDL_GetWindowID(WIN_SdlWindow(DXUTGetHWND()));
	strcpy(t.text.text, "hi");
	SDL_PushEvent(&t);
	Frame();
	fire_test::PushKey(DXUTGetHWND(), SDL_SCANCODE_RETURN, true);
	Frame();
	fire_test::PushKey(DXUTGetHWND(), SDL_SCANCODE_RETURN, false);
	Frame();
	EXPECT_EQ("hi", Run("return _Gfx.Dlg({kind = 182, ID = 3})"));
	EXPECT_EQ("1538:3|1537:3", Run("return events[#events - 1], events[#events]"));
}

TEST_F(DlgTest, HandlerRemovingItsOwnDialog)
{
	Run("calls = 0\n"
	    "function Bye(code, id) calls = calls + 1 _Gfx.Dlg({kind = 2, name = 'a'}) return 0 end\n"
	    "function ByeAll(code, id) calls = calls + 1 _Gfx.Dlg({kind = 3}) return 0 end\n"
	    "_Gfx.Dlg({kind = 1, name = 'a'}) _Gfx.Dlg({kind = 6, name = 'Bye'})"
	    "_Gfx.Dlg({kind = 102, ID = 7, Text = W('x'), x = 10, y = 10, width = 100, height = 30})");
	Frame();
	Click(40, 20);
	EXPECT_EQ("1", Run("return calls"));
	EXPECT_EQ(0, g_dlgContainer.Count());
	// A list box whose selection event destroys everything while its handling is on the stack.
	Run("_Gfx.Dlg({kind = 1, name = 'b'}) _Gfx.Dlg({kind = 6, name = 'ByeAll'})"
	    "_Gfx.Dlg({kind = 109, ID = 3, x = 0, y = 0, width = 200, height = 200})"
	    "for i = 1, 5 do _Gfx.Dlg({kind = 216, ID = 3, Text = W('item' .. i)}) end");
	Frame();
	Click(50, 12);
	Frame(2);
	EXPECT_EQ(0, g_dlgContainer.Count());
	EXPECT_EQ("2", Run("return calls"));
}

TEST_F(DlgTest, ResetHandlersRunForHiddenDialogs)
{
	Run("resets = 0 function OnReset() resets = resets + 1 end\n"
	    "_Gfx.Dlg({kind = 1, name = 'hidden', visible = 0}) _Gfx.Dlg({kind = 7, name = 'OnReset'})"
	    "_Gfx.Dlg({kind = 1, name = 'shown'}) _Gfx.Dlg({kind = 7, name = 'Absent'})");
	fire_test::LogSink sink;
	DXUTDeviceSettings s = DXUTGetDeviceSettings();
	s.d3d9.pp.BackBufferWidth = 300;
	ASSERT_EQ(S_OK, DXUTCreateDeviceFromSettings(&s, true));
	EXPECT_EQ("1", Run("return resets"));
	EXPECT_TRUE(sink.Has("luacall_OnResetDevice Absent not defined in configuration file")) << sink.Text();
}

TEST_F(DlgTest, SlideOverFrames)
{
	Run("_Gfx.Dlg({kind = 1, name = 'a'}) _Gfx.Dlg({kind = 10, width = 320, height = 240})"
	    "_Gfx.Dlg({kind = 102, ID = 1, Text = W('x'), x = 100, y = 100, width = 60, height = 30})"
	    "_Gfx.Dlg({kind = 337, ID = 1, ColorARGB = {1, 1, 1, 1}})");
	Frame();
	Run("_Gfx.Dlg({kind = 177, ID = 1, x = 7, y = 2, speed = 2})");
	const std::string start = Run("return _Gfx.Dlg({kind = 126, ID = 1})");
	EXPECT_NE("100|100", start);
	Frame(4); // 0.2 s of 0.5 s
	const std::string mid = Run("return _Gfx.Dlg({kind = 126, ID = 1})");
	EXPECT_NE(start, mid);
	EXPECT_NE("100|100", mid);
	Frame(8);
	EXPECT_EQ("100|100", Run("return _Gfx.Dlg({kind = 126, ID = 1})"));
	EXPECT_NE(0u, Pixel(130, 115)); // the button is drawn where it came to rest
	EXPECT_EQ(0u, Pixel(5, 5));
}

TEST_F(DlgTest, AnimatedCursorFrames)
{
	// Seven one-colour frames made by ImageMagick, found through the search path.
	const char *colours[7] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#00FFFF", "#FF00FF", "#FFFFFF"};
	for (int i = 0; i < 7; i++) {
		const std::string cmd = std::string("convert -size 16x16 xc:'") + colours[i] + "' " + dir.Path() +
		                        "/dlg_cursor" + std::to_string(i) + ".png";
		ASSERT_EQ(0, system(cmd.c_str()));
	}
	ASSERT_TRUE(g_fileSearch.AddPath(fire_test::WinPath(dir.Path()).c_str()));
	fire_test::LogSink sink;
	Run("_Gfx.CursorShow(1) _Gfx.CursorSetPos(100, 50)");
	Frame();
	EXPECT_TRUE(sink.Has("No texture for  _Gfx.cursor")) << sink.Text();
	Run("for i = 0, 6 do _Sys.Res_SetTexture({name = 'dlg_cursor' .. i, file = 'dlg_cursor' .. i}) end "
	    "_Sys.Res_Load()");
	const DWORD want[7] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
	for (int f = 0; f < 7; f++) {
		g_frame.fGlobalTime = (float)f / 7.0f + 0.02f;
		Run("_Gfx.CursorSetPos(100, 50)"); // the message step copies the pointer each frame
		Run("_FrameMove_Update(0, 0, 1)");
		EXPECT_EQ(want[f], Pixel(130, 80)) << "frame " << f;
		EXPECT_EQ(0u, Pixel(90, 40)) << "frame " << f;
	}
	std::u16string p = fire_test::WinPath(dir.Path());
	g_fileSearch.RemovePath(&p[0]);
}

TEST_F(DlgTest, LoadingScreenCallsTheScript)
{
	Run("info, clears = 0, 0\n"
	    "function ucLoadingScreenInfo(n) info = info + 1 return 0 end\n"
	    "function ucLoadingScreenInfoClear(n) clears = clears + 1 return 0 end");
	fire_test::TestClock clock; // updates within 0.1 s of a shown one show nothing
	G_LoadingScreenEnable(true);
	EXPECT_EQ("0|1", Run("return info, clears"));
	clock.Advance(0.11);
	G_LoadingScreenUpdate(1, 2);
	G_LoadingScreenUpdate(2, 2);
	EXPECT_EQ("1|1", Run("return info, clears"));
	// Another device recorded: the clear waits and runs first at the next shown update.
	IDirect3DDevice9 *recorded = g_frame.pd3dDevice;
	g_frame.pd3dDevice = (IDirect3DDevice9 *)&recorded;
	clock.Advance(0.11);
	G_LoadingScreenUpdate(1, 1);
	g_frame.pd3dDevice = recorded;
	EXPECT_EQ("1|1", Run("return info, clears"));
	clock.Advance(0.11);
	G_LoadingScreenUpdate(1, 1);
	EXPECT_EQ("2|2", Run("return info, clears"));
	// Switched off from the script: nothing is called while the recorded device is current.
	Run("_Gfx.LoadingScreenInfoState(0)");
	clock.Advance(0.11);
	G_LoadingScreenUpdate(1, 1);
	EXPECT_EQ("2|2", Run("return info, clears"));
	Run("_Gfx.LoadingScreenInfoState(1)");
}

TEST(DlgContainer, MouseEdgesAndWindowSizes)
{
	G_CDxDlgContainer c;
	struct
	{
		bool b1, b2;
		int want;
	} steps[] = {{false, false, 0}, {true, true, 1},   {true, true, 4},  {true, true, 0},
	             {false, false, 2}, {false, false, 8}, {false, false, 0}};
	for (const auto &s : steps)
		EXPECT_EQ(s.want, c.GetMouseButtonEvents(s.b1, s.b2));

	struct
	{
		int w, h;
		UINT bw, bh;
	} sizes[] = {{1920, 1080, 1720, 963}, {1080, 1920, 1017, 1820}, {1000, 1000, 504, 900}};
	for (const auto &s : sizes) {
		UINT w = 0, h = 0;
		G_WindowSizeForDesktop(s.w, s.h, &w, &h);
		EXPECT_EQ(s.bw, w) << s.w << "x" << s.h;
		EXPECT_EQ(s.bh, h) << s.w << "x" << s.h;
	}
}

TEST_F(DlgTest, RandomCommandsNeverRaise)
{
	Run("math.randomseed(7)\n"
	    "local keys = {'kind', 'ID', 'name', 'Text', 'x', 'y', 'width', 'height', 'index', 'Element', 'min', "
	    "'max', 'value', 'visible', 'Checked', 'Data', 'rect', 'pos', 'cAll', 'Color', 'STATE_FOCUS', "
	    "'ColorARGB', 'TextFormat', 'ControlType', 'speed', 'Style', 'fnt_num', 'texture_id', 'Start', "
	    "'PreviousSelected', 'ButtonGroup', 'Border', 'Margin', 'Spacing', 'Hotkey', 'font', 'junk'}\n"
	    "local function value()\n"
	    "  local r = math.random(8)\n"
	    "  if r == 1 then return math.random(-3, 8) elseif r == 2 then return math.random() * 1e10 - 5e9\n"
	    "  elseif r == 3 then return W('t' .. math.random(100)) elseif r == 4 then return 'odd'\n"
	    "  elseif r == 5 then return {x = math.random(-10, 300), r = math.random(), a = 2, 1, 2}\n"
	    "  elseif r == 6 then return true elseif r == 7 then return 0 / 0 end\n"
	    "  return _UD.CreateNULL()\n"
	    "end\n"
	    "local names = {'a', 'b', '__d3dsettings', ''}\n"
	    "for i = 1, 4000 do\n"
	    "  local t = {kind = math.random(0, 400), ID = math.random(0, 12), name = names[math.random(4)]}\n"
	    "  if t.kind == 13 then t.kind = 1 end\n"
	    "  for k = 1, math.random(0, 6) do t[keys[math.random(#keys)]] = value() end\n"
	    "  if t.kind == 13 or type(t.kind) ~= 'number' then t.kind = 102 end\n"
	    "  _Gfx.Dlg(t)\n"
	    "  if i % 500 == 0 then _FrameMove_Update(1, 1, 1) end\n"
	    "end\n"
	    "_Gfx.Dlg() _Gfx.Dlg(5) _Gfx.Dlg('x', {kind = 1, name = 'last'})");
	EXPECT_NE(nullptr, g_dlgContainer.Find("last"));
}

class SettingsDlgTest : public DlgTest
{
  protected:
	int Width() const override { return 1280; }
	int Height() const override { return 720; }
	void SetUp() override
	{
		DlgTest::SetUp();
		g_hdwDeviceSettings = DXUTGetDeviceSettings(); // the settings in use, as the shell keeps them
		// Labels, multisample and format names as a language file gives them (distinct texts:
		// a combo refuses a second item of the same text).
		for (int i = 15; i <= 64; i++) {
			const std::string t = "text" + std::to_string(i);
			SetUIText(i, std::u16string(t.begin(), t.end()).c_str());
		}
	}
	CDXUTControl *Control(int id)
	{
		return g_dlgContainer.SettingsDialog()->GetDialogControl()->GetControl(id);
	}
};

TEST_F(SettingsDlgTest, LayoutAndAdvancedRows)
{
	Run("_Gfx.Dlg({kind = 1, name = 'menu'}) _Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	ASSERT_NE(nullptr, g_dlgContainer.SettingsDialog());
	struct
	{
		int id, x, w;
	} boxes[] = {{DXUTSETTINGSDLG_RESOLUTION_LABEL, 106, 318},
	             {DXUTSETTINGSDLG_ADAPTER_FORMAT, 424, 530},
	             {DXUTSETTINGSDLG_RESOLUTION, 424, 265},
	             {DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL, 694, 318},
	             {DXUTSETTINGSDLG_OK, 768, 384},
	             {DXUTSETTINGSDLG_CANCEL, 128, 384}};
	for (const auto &b : boxes) {
		CDXUTControl *c = Control(b.id);
		ASSERT_NE(nullptr, c) << b.id;
		EXPECT_EQ(b.x, c->m_x) << b.id;
		EXPECT_EQ(b.w, c->m_width) << b.id;
	}
	EXPECT_EQ(32, Control(DXUTSETTINGSDLG_OK)->m_height);
	EXPECT_EQ(30, Control(DXUTSETTINGSDLG_CANCEL)->m_height);
	// The first advanced flag is off: the advanced rows exist hidden; the radio buttons show.
	for (int id :
	     {DXUTSETTINGSDLG_DEVICE_TYPE, DXUTSETTINGSDLG_DEPTH_STENCIL_LABEL, DXUTSETTINGSDLG_DEPTH_STENCIL,
	      DXUTSETTINGSDLG_VERTEX_PROCESSING, DXUTSETTINGSDLG_BACK_BUFFER_FORMAT,
	      DXUTSETTINGSDLG_MULTISAMPLE_QUALITY, DXUTSETTINGSDLG_API_VERSION})
		EXPECT_FALSE(Control(id)->GetVisible()) << id;
	for (int id : {DXUTSETTINGSDLG_RESOLUTION, DXUTSETTINGSDLG_ADAPTER, DXUTSETTINGSDLG_REFRESH_RATE,
	               DXUTSETTINGSDLG_WINDOWED, DXUTSETTINGSDLG_DEVICECLIP, DXUTSETTINGSDLG_FULLSCREEN})
		EXPECT_TRUE(Control(id)->GetVisible()) << id;
	// The dialog command addresses the settings dialog while it is open; opening it again
	// refreshes it.
	EXPECT_EQ("768|456", Run("return _Gfx.Dlg({kind = 126, ID = 1})"));
	CD3DSettingsDlg *open = g_dlgContainer.SettingsDialog();
	Run("_Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	EXPECT_EQ(open, g_dlgContainer.SettingsDialog());
	// No script handler sees its events; the cursor is not drawn over it.
	Run("seen = 0 function H() seen = seen + 1 return 0 end _Gfx.Dlg({kind = 5, name = 'menu'})"
	    "_Gfx.Dlg({kind = 6, name = 'H'}) _Gfx.CursorShow(1)");
	fire_test::LogSink sink;
	Click(300, 150);
	EXPECT_EQ("0", Run("return seen"));
	EXPECT_FALSE(sink.Has("No texture for")) << sink.Text();
	g_dlgContainer.OnGUIEvent(EVENT_BUTTON_CLICKED, DXUTSETTINGSDLG_CANCEL, nullptr);

	g_bAdvancedVideo[1] = 0;
	Run("_Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	for (int id : {DXUTSETTINGSDLG_WINDOWED, DXUTSETTINGSDLG_DEVICECLIP, DXUTSETTINGSDLG_FULLSCREEN})
		EXPECT_FALSE(Control(id)->GetVisible()) << id;
	g_bAdvancedVideo[0] = 1;
	g_dlgContainer.OnGUIEvent(EVENT_BUTTON_CLICKED, DXUTSETTINGSDLG_CANCEL, nullptr);
	Run("_Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	EXPECT_TRUE(Control(DXUTSETTINGSDLG_DEVICE_TYPE)->GetVisible());
	EXPECT_TRUE(Control(DXUTSETTINGSDLG_API_VERSION)->GetVisible());
}

TEST_F(SettingsDlgTest, ResolutionFilterWindowedToggleOkAndCancel)
{
	Run("_Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	CD3DSettingsDlg *s = g_dlgContainer.SettingsDialog();
	ASSERT_NE(nullptr, s);
	// Display modes of the desktop format: 640x480 is never offered; the aspect filter follows
	// the desktop unless "Show All Aspect Ratios" is checked.
	CD3D9EnumAdapterInfo *ai =
	    DXUTGetD3D9Enumeration()->GetAdapterInfo(g_dlgDeviceSettings.d3d9.AdapterOrdinal);
	ASSERT_NE(nullptr, ai);
	UINT dw = 0, dh = 0;
	DXUTGetDesktopResolution(g_dlgDeviceSettings.d3d9.AdapterOrdinal, &dw, &dh);
	const D3DFORMAT fmt = ai->displayModeList.GetSize() ? ai->displayModeList[0].Format : D3DFMT_X8R8G8B8;
	const UINT modes[4][2] = {{640, 480}, {1280, 720}, {1280, 1024}, {1920, 1080}};
	for (const auto &m : modes)
		ai->displayModeList.Add(D3DDISPLAYMODE{m[0], m[1], 60, fmt});
	auto *full = (CDXUTRadioButton *)Control(DXUTSETTINGSDLG_FULLSCREEN);
	full->SetCheckedInternal(true, true, false);
	s->OnEvent(EVENT_RADIOBUTTON_CHANGED, DXUTSETTINGSDLG_FULLSCREEN, full);
	auto *res = (CDXUTComboBox *)Control(DXUTSETTINGSDLG_RESOLUTION);
	auto has = [&](const char *text) {
		std::u16string t(text, text + strlen(text));
		return res->ContainsItem(t.c_str());
	};
	const float desktop = (float)dw / (float)dh;
	EXPECT_FALSE(has("640 by 480"));
	EXPECT_EQ(fabsf(desktop - 1280.0f / 720.0f) < 0.1f, has("1280 by 720"));
	EXPECT_EQ(fabsf(desktop - 1.25f) < 0.1f, has("1280 by 1024"));
	auto *all = (CDXUTCheckBox *)Control(DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL);
	all->SetCheckedInternal(true, false);
	s->OnEvent(EVENT_CHECKBOX_CHANGED, DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL, all);
	EXPECT_TRUE(has("1280 by 720"));
	EXPECT_TRUE(has("1280 by 1024"));
	EXPECT_FALSE(has("640 by 480"));

	// Windowed: the resolution and refresh rows are disabled, one adapter format is left.
	auto *win = (CDXUTRadioButton *)Control(DXUTSETTINGSDLG_WINDOWED);
	win->SetCheckedInternal(true, true, false);
	s->OnEvent(EVENT_RADIOBUTTON_CHANGED, DXUTSETTINGSDLG_WINDOWED, win);
	EXPECT_FALSE(Control(DXUTSETTINGSDLG_RESOLUTION)->GetEnabled());
	EXPECT_FALSE(Control(DXUTSETTINGSDLG_REFRESH_RATE)->GetEnabled());
	EXPECT_TRUE(Control(DXUTSETTINGSDLG_DEVICECLIP)->GetEnabled());
	EXPECT_LE(((CDXUTComboBox *)Control(DXUTSETTINGSDLG_ADAPTER_FORMAT))->GetNumItems(), 1u);
	EXPECT_EQ(TRUE, g_dlgDeviceSettings.d3d9.pp.Windowed);

	// OK in a window with multisampling: rate 0, the client size, no lockable back buffer.
	g_dlgDeviceSettings.d3d9.pp.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;
	g_dlgDeviceSettings.d3d9.pp.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
	g_dlgDeviceSettings.d3d9.pp.FullScreen_RefreshRateInHz = 60;
	g_dlgContainer.OnGUIEvent(EVENT_BUTTON_CLICKED, DXUTSETTINGSDLG_OK, nullptr);
	EXPECT_EQ(nullptr, g_dlgContainer.SettingsDialog());
	const RECT client = DXUTGetWindowClientRect();
	EXPECT_EQ(0u, g_hdwDeviceSettings.d3d9.pp.FullScreen_RefreshRateInHz);
	EXPECT_EQ((UINT)(client.right - client.left), g_hdwDeviceSettings.d3d9.pp.BackBufferWidth);
	EXPECT_EQ((UINT)(client.bottom - client.top), g_hdwDeviceSettings.d3d9.pp.BackBufferHeight);
	EXPECT_EQ(0u, g_hdwDeviceSettings.d3d9.pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
	EXPECT_EQ(D3DMULTISAMPLE_2_SAMPLES, g_hdwDeviceSettings.d3d9.pp.MultiSampleType);

	// Cancel: the working copy is dropped; the application answers the current settings.
	Run("_Gfx.Dlg({kind = 1, name = '__d3dsettings'})");
	g_dlgDeviceSettings.d3d9.pp.BackBufferWidth = 77;
	g_dlgContainer.OnGUIEvent(EVENT_BUTTON_CLICKED, DXUTSETTINGSDLG_CANCEL, nullptr);
	EXPECT_EQ(nullptr, g_dlgContainer.SettingsDialog());
	EXPECT_EQ(&g_hdwDeviceSettings, G_GetDeviceSettings());
	EXPECT_NE(77u, G_GetDeviceSettings()->d3d9.pp.BackBufferWidth);
}

} // namespace
