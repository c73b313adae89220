// win_msg_test.cpp: SDL events pushed on the headless driver come out of the message queue as
// the window messages Windows delivers: codes, wParam and lParam packing, characters, double
// clicks, wheel steps; plus the queue's own rules and the window rectangles.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/win_cursor.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"

namespace {

// Set during static initialisation, before main runs a test, because SDL reads the driver name
// when video starts. The last argument of setenv overwrites a value already in the environment, so
// a developer's desktop setting does not open real windows. The comma expression only gives the
// constant a value to hold; the call is what counts.
const int forceHeadless = (setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);

// Shared by the tests here: Record appends, and the tests clear it between steps so that counts
// and indexes refer only to what was just done. Sent messages land here as well as queued ones.
std::vector<MSG> seen;

// Logs before the default processing runs, so a message that DefWindowProcW sends in turn is
// recorded after the one that caused it. Time and point are stored as zero, so tests can check
// only the window, code, wParam and lParam.
LRESULT Record(HWND h, UINT m, WPARAM w, LPARAM l)
{
	MSG msg = {h, m, w, l, 0, {0, 0}};
	seen.push_back(msg);
	return DefWindowProcW(h, m, w, l);
}

// Key and Button only put events in SDL's queue. Nothing reaches Record until Drain pulls the
// resulting messages through PeekMessageW and dispatches them, so a test pushes its events,
// drains, and then examines the record with Only.
class WinMsg : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(WIN_SdlStartVideo());
		WIN_MsgResetForTest();
		WNDCLASSEXW wc = {};
		wc.cbSize = sizeof wc;
		// Windows sends double-click messages only to classes with this style; without it the
		// second press would arrive as a plain WM_LBUTTONDOWN and the double-click test would
		// fail.
		wc.style = CS_DBLCLKS;
		wc.lpfnWndProc = Record;
		wc.lpszClassName = u"MsgTestClass";
		RegisterClassExW(&wc);
		hwnd = CreateWindowExW(0, u"MsgTestClass", u"msg test", WS_CAPTION | WS_SYSMENU, 10, 20, 200, 150,
		                       nullptr, nullptr, nullptr, nullptr);
		ASSERT_NE(nullptr, hwnd);
		// SDL events name their window by this id and not by the HWND; Key and Button copy it into
		// each event so that the event belongs to the test window.
		id = SDL_GetWindowID(WIN_SdlWindow(hwnd));
		// Creating the window may itself produce messages. They are dispatched and then dropped,
		// so a test starts with an empty record.
		Drain();
		seen.clear();
	}
	void TearDown() override
	{
		// The window goes before its class, since Windows refuses to unregister a class that still
		// has a window. Unregistering lets the next SetUp register the same name again.
		DestroyWindow(hwnd);
		UnregisterClassW(u"MsgTestClass", nullptr);
		WIN_MsgResetForTest();
	}
	// Takes and dispatches everything (messages only: WM_QUIT stays out of the way here).
	void Drain()
	{
		MSG m;
		// TranslateMessage posts character messages behind the key message, so they are picked up
		// by later turns of this same loop, and one Drain delivers both the key and its character.
		while (PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE)) {
			TranslateMessage(&m);
			DispatchMessageW(&m);
		}
	}
	// The event is built by hand and pushing it does not change SDL's own keyboard state. The
	// modifiers held at that moment must therefore be passed in mod, in agreement with the keys
	// pushed before.
	void Key(SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod = 0, Uint8 repeat = 0)
	{
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = id;
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.repeat = repeat;
		e.key.keysym.scancode = sc;
		e.key.keysym.sym = sym;
		e.key.keysym.mod = mod;
		SDL_PushEvent(&e);
	}
	// The event's click count stays zero, so a double click expected by a test has to be worked
	// out from the positions and times of the presses.
	void Button(Uint8 b, bool down, int x, int y)
	{
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.windowID = id;
		e.button.button = b;
		e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button.x = x;
		e.button.y = y;
		SDL_PushEvent(&e);
	}
	// Both bounds are inclusive and compare message numbers, so a range also takes in unrelated
	// codes that lie between them; equal bounds select one message. The result is a copy in order
	// of arrival and stays valid after seen is cleared.
	std::vector<MSG> Only(UINT lo, UINT hi)
	{
		std::vector<MSG> out;
		for (const MSG &m : seen)
			if (m.message >= lo && m.message <= hi)
				out.push_back(m);
		return out;
	}
	HWND hwnd = nullptr;
	Uint32 id = 0;
};

// One row of the key table: the event to push, then what the key-down message must hold. The msg
// field is the down code, from which the up code follows as msg + 1, and extended is bit 24 of
// lParam.
struct KeyCase
{
	const char *name;
	SDL_Scancode sc;
	SDL_Keycode sym;
	Uint16 mod;
	UINT msg;
	WPARAM vk;
	DWORD scan;
	bool extended;
};

TEST_F(WinMsg, KeysBecomeKeyMessagesWithWindowsCodes)
{
	// Several keys share a virtual key and scan code and differ only in the extended flag: the
	// left arrow and keypad 4 without num lock both give VK_LEFT with 0x4B, but only the arrow is
	// extended. The keypad digit rows appear with and without KMOD_NUM because num lock changes
	// the virtual key while the scan code stays.
	const KeyCase cases[] = {
	    {"letter", SDL_SCANCODE_A, SDLK_a, 0, WM_KEYDOWN, 'A', 0x1E, false},
	    {"digit", SDL_SCANCODE_7, SDLK_7, 0, WM_KEYDOWN, '7', 0x08, false},
	    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, WM_KEYDOWN, VK_RETURN, 0x1C, false},
	    {"keypad enter is extended", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, WM_KEYDOWN, VK_RETURN, 0x1C,
	     true},
	    {"left arrow is extended", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, WM_KEYDOWN, VK_LEFT, 0x4B, true},
	    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, WM_KEYDOWN, VK_ESCAPE, 0x01, false},
	    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, WM_KEYDOWN, VK_F1, 0x3B, false},
	    {"F10 is a system key", SDL_SCANCODE_F10, SDLK_F10, 0, WM_SYSKEYDOWN, VK_F10, 0x44, false},
	    {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, WM_KEYDOWN, VK_CONTROL, 0x1D, true},
	    {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, WM_KEYDOWN, VK_SHIFT, 0x2A, false},
	    {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, WM_KEYDOWN, VK_OEM_1, 0x27, false},
	    {"keypad 4 with num lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD4, 0x4B,
	     false},
	    {"keypad 4 without num lock", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, WM_KEYDOWN, VK_LEFT, 0x4B, false},
	    {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, WM_KEYDOWN, VK_PAUSE, 0x45, false},
	    {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, WM_KEYDOWN, VK_DELETE, 0x53, true},
	    {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, WM_KEYDOWN, VK_INSERT, 0x52, true},
	    {"home", SDL_SCANCODE_HOME, SDLK_HOME, 0, WM_KEYDOWN, VK_HOME, 0x47, true},
	    {"end", SDL_SCANCODE_END, SDLK_END, 0, WM_KEYDOWN, VK_END, 0x4F, true},
	    {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, WM_KEYDOWN, VK_PRIOR, 0x49, true},
	    {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, WM_KEYDOWN, VK_NEXT, 0x51, true},
	    {"digit 0", SDL_SCANCODE_0, SDLK_0, 0, WM_KEYDOWN, '0', 0x0B, false},
	    {"letter Z", SDL_SCANCODE_Z, SDLK_z, 0, WM_KEYDOWN, 'Z', 0x2C, false},
	    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, WM_KEYDOWN, VK_F12, 0x58, false},
	    {"F13", SDL_SCANCODE_F13, SDLK_F13, 0, WM_KEYDOWN, VK_F13, 0x64, false},
	    {"F23", SDL_SCANCODE_F23, SDLK_F23, 0, WM_KEYDOWN, VK_F13 + 10, 0x6E, false},
	    {"F24", SDL_SCANCODE_F24, SDLK_F24, 0, WM_KEYDOWN, VK_F13 + 11, 0x76, false},
	    {"keypad 0 with num lock", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD0, 0x52,
	     false},
	    {"keypad 0 without num lock", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, WM_KEYDOWN, VK_INSERT, 0x52, false},
	    {"keypad 5 without num lock", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, WM_KEYDOWN, VK_CLEAR, 0x4C, false},
	    {"keypad point with num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, WM_KEYDOWN,
	     VK_DECIMAL, 0x53, false},
	    {"keypad point without num lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, WM_KEYDOWN, VK_DELETE,
	     0x53, false},
	    {"keypad divide is extended", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NUM, WM_KEYDOWN, VK_DIVIDE,
	     0x35, true},
	    {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, WM_KEYDOWN, VK_ADD, 0x4E, false},
	    {"num lock is extended", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, WM_KEYDOWN, VK_NUMLOCK,
	     0x45, true},
	    {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, WM_KEYDOWN, VK_SHIFT, 0x36, false},
	    {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, WM_KEYDOWN, VK_CONTROL, 0x1D, false},
	    {"right alt is a system key", SDL_SCANCODE_RALT, SDLK_RALT, 0, WM_SYSKEYDOWN, VK_MENU, 0x38, true},
	    {"left windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, 0, WM_KEYDOWN, VK_LWIN, 0x5B, true},
	    {"menu key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, WM_KEYDOWN, VK_APPS, 0x5D, true},
	    {"print screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, WM_KEYDOWN, VK_SNAPSHOT, 0x37, true},
	    {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, WM_KEYDOWN, VK_CAPITAL, 0x3A, false},
	    {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, 0, WM_KEYDOWN, VK_OEM_MINUS, 0x0C, false},
	    {"equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, WM_KEYDOWN, VK_OEM_PLUS, 0x0D, false},
	    {"left bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0, WM_KEYDOWN, VK_OEM_4, 0x1A, false},
	    {"right bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0, WM_KEYDOWN, VK_OEM_6, 0x1B, false},
	    {"backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0, WM_KEYDOWN, VK_OEM_5, 0x2B, false},
	    {"apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, WM_KEYDOWN, VK_OEM_7, 0x28, false},
	    {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, WM_KEYDOWN, VK_OEM_3, 0x29, false},
	    {"comma", SDL_SCANCODE_COMMA, SDLK_COMMA, 0, WM_KEYDOWN, VK_OEM_COMMA, 0x33, false},
	    {"period", SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, WM_KEYDOWN, VK_OEM_PERIOD, 0x34, false},
	    {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, 0, WM_KEYDOWN, VK_OEM_2, 0x35, false},
	    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, WM_KEYDOWN, VK_TAB, 0x0F, false},
	    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, WM_KEYDOWN, VK_SPACE, 0x39, false},
	};
	for (const KeyCase &c : cases) {
		SCOPED_TRACE(c.name);
		seen.clear();
		Key(c.sc, c.sym, true, c.mod);
		Key(c.sc, c.sym, false, c.mod);
		Drain();
		// WM_CHAR (0x102) lies inside the range 0x100 to 0x105, so a key such as Enter can add a
		// character message here. The loop below removes it, to leave exactly one down and one up.
		std::vector<MSG> keys = Only(WM_KEYDOWN, WM_SYSKEYUP);
		std::vector<MSG> downUp;
		for (const MSG &m : keys)
			if (m.message != WM_CHAR && m.message != WM_SYSCHAR)
				downUp.push_back(m);
		ASSERT_EQ(2u, downUp.size());
		EXPECT_EQ(c.msg, downUp[0].message);
		EXPECT_EQ(c.msg + 1, downUp[1].message); // *KEYUP follows *KEYDOWN
		EXPECT_EQ(c.vk, downUp[0].wParam);
		// For keypad Enter the checked fields make 0x011C0001: count 1 in the low word, scan code
		// 0x1C in bits 16 to 23, and the extended flag in bit 24. Its release also sets bits 30
		// and 31, giving 0xC11C0001.
		DWORD lp = (DWORD)downUp[0].lParam;
		EXPECT_EQ(1u, lp & 0xFFFF);                   // repeat count
		EXPECT_EQ(c.scan, (lp >> 16) & 0xFF);         // scan code
		EXPECT_EQ(c.extended, ((lp >> 24) & 1) != 0); // extended key
		EXPECT_EQ(0u, (lp >> 30) & 3);                // was up, is going down
		DWORD up = (DWORD)downUp[1].lParam;
		EXPECT_EQ(3u, (up >> 30) & 3); // was down, is going up
		EXPECT_EQ(0, GetAsyncKeyState((int)c.vk) & 0x8000);
	}
}

TEST_F(WinMsg, AutoRepeatAltAndKeyState)
{
	Key(SDL_SCANCODE_B, SDLK_b, true);
	Key(SDL_SCANCODE_B, SDLK_b, true, 0, 1);
	Drain();
	ASSERT_EQ(2u, Only(WM_KEYDOWN, WM_KEYDOWN).size());
	EXPECT_EQ(0u, ((DWORD)Only(WM_KEYDOWN, WM_KEYDOWN)[0].lParam >> 30) & 1);
	EXPECT_EQ(1u, ((DWORD)Only(WM_KEYDOWN, WM_KEYDOWN)[1].lParam >> 30) & 1); // repeat: previously down
	EXPECT_NE(0, GetAsyncKeyState('B') & 0x8000);
	EXPECT_NE(0, GetKeyState('B') & 0x8000);

	seen.clear();
	Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
	Key(SDL_SCANCODE_X, SDLK_x, true, KMOD_LALT);
	Drain();
	// The range runs from 0x104 to 0x106. Alt alone makes no character, so the three messages are
	// Alt down, X down, and then the WM_SYSCHAR that translating X puts behind it.
	std::vector<MSG> sys = Only(WM_SYSKEYDOWN, WM_SYSCHAR);
	ASSERT_EQ(3u, sys.size());
	EXPECT_EQ((UINT)WM_SYSKEYDOWN, sys[0].message);
	EXPECT_EQ((WPARAM)VK_MENU, sys[0].wParam);
	EXPECT_EQ((UINT)WM_SYSKEYDOWN, sys[1].message);
	EXPECT_EQ((WPARAM)'X', sys[1].wParam);
	EXPECT_EQ(1u, ((DWORD)sys[1].lParam >> 29) & 1); // context code: Alt held
	EXPECT_EQ((UINT)WM_SYSCHAR, sys[2].message);
	EXPECT_EQ((WPARAM)'x', sys[2].wParam);
	// VK_MENU answers for either Alt key, while the two sided codes must tell which one is held.
	EXPECT_NE(0, GetAsyncKeyState(VK_MENU) & 0x8000);
	EXPECT_NE(0, GetAsyncKeyState(VK_LMENU) & 0x8000);
	EXPECT_EQ(0, GetAsyncKeyState(VK_RMENU) & 0x8000);
}

TEST_F(WinMsg, TextBecomesUtf16CharMessages)
{
	SDL_Event t = {};
	t.type = SDL_TEXTINPUT;
	t.text.windowID = id;
	// Seven bytes of UTF-8 become four WM_CHAR messages, because each UTF-16 unit travels alone:
	// U+1F600 arrives as 0xD83D followed by 0xDE00.
	strcpy(t.text.text, "a\xC3\xA9\xF0\x9F\x98\x80"); // "a", U+00E9, U+1F600
	SDL_PushEvent(&t);
	// No text event accompanies these keys, so their characters must come from the key presses:
	// Backspace gives 0x08, and Ctrl with C gives 0x03, C being the third letter.
	Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
	Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
	Key(SDL_SCANCODE_C, SDLK_c, true, KMOD_LCTRL);
	Drain();
	std::vector<MSG> chars = Only(WM_CHAR, WM_CHAR);
	std::vector<WPARAM> got;
	for (const MSG &m : chars)
		got.push_back(m.wParam);
	EXPECT_EQ((std::vector<WPARAM>{u'a', 0xE9, 0xD83D, 0xDE00, 0x08, 0x03}), got);
}

// SDL also delivers text for Alt+key; Windows gives such keys only WM_SYSCHAR. AltGr (SDL's
// mode key, or X11's right Alt giving another character) types: its characters stay WM_CHAR.
TEST_F(WinMsg, AltKeysTypeNothingButAltGrTypes)
{
	// A row names the modifier, the key pressed under it, and the text SDL would deliver for the
	// pair. The rest is the expected outcome: the kind of key-down message, then the WM_CHAR and
	// WM_SYSCHAR values, where an empty list means none may arrive.
	struct Case
	{
		const char *name;
		SDL_Scancode modSc;
		SDL_Keycode modSym;
		Uint16 mod;
		SDL_Scancode sc;
		SDL_Keycode sym;
		const char *text;
		UINT keyMsg;
		std::vector<WPARAM> chars, sysChars;
	};
	// The two right Alt rows differ in how the key is reported. As SDLK_MODE it leaves Q an
	// ordinary key; as SDLK_RALT it makes Q a system key with its own WM_SYSCHAR, yet the text @
	// still types because it is not the key's plain character. Text x from Alt with X is that
	// plain character, and is dropped.
	const Case cases[] = {
	    {"left alt + x",
	     SDL_SCANCODE_LALT,
	     SDLK_LALT,
	     KMOD_LALT,
	     SDL_SCANCODE_X,
	     SDLK_x,
	     "x",
	     WM_SYSKEYDOWN,
	     {},
	     {u'x'}},
	    {"left alt + semicolon",
	     SDL_SCANCODE_LALT,
	     SDLK_LALT,
	     KMOD_LALT,
	     SDL_SCANCODE_SEMICOLON,
	     SDLK_SEMICOLON,
	     ";",
	     WM_SYSKEYDOWN,
	     {},
	     {}},
	    {"altgr + q",
	     SDL_SCANCODE_RALT,
	     SDLK_MODE,
	     KMOD_MODE,
	     SDL_SCANCODE_Q,
	     SDLK_q,
	     "@",
	     WM_KEYDOWN,
	     {u'@'},
	     {}},
	    {"right alt + q giving @ (AltGr as X11 reports it)",
	     SDL_SCANCODE_RALT,
	     SDLK_RALT,
	     KMOD_RALT,
	     SDL_SCANCODE_Q,
	     SDLK_q,
	     "@",
	     WM_SYSKEYDOWN,
	     {u'@'},
	     {u'q'}},
	    {"shift + a",
	     SDL_SCANCODE_LSHIFT,
	     SDLK_LSHIFT,
	     KMOD_LSHIFT,
	     SDL_SCANCODE_A,
	     SDLK_a,
	     "A",
	     WM_KEYDOWN,
	     {u'A'},
	     {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		seen.clear();
		Key(c.modSc, c.modSym, true, c.mod);
		Key(c.sc, c.sym, true, c.mod);
		SDL_Event t = {};
		t.type = SDL_TEXTINPUT;
		t.text.windowID = id;
		strcpy(t.text.text, c.text);
		SDL_PushEvent(&t);
		Key(c.sc, c.sym, false, c.mod);
		// The modifier is released last and with no modifiers left, so the next row starts with
		// nothing held; the check of VK_MENU at the end of the loop depends on this.
		Key(c.modSc, c.modSym, false, 0);
		Drain();
		std::vector<MSG> downs = Only(WM_KEYDOWN, WM_KEYDOWN), sysDowns = Only(WM_SYSKEYDOWN, WM_SYSKEYDOWN);
		bool found = false;
		// The modifier's own press may be of the same kind as the one looked for, as Shift is in
		// the last row, so it is passed over; otherwise it could satisfy the check without the key
		// itself.
		for (const MSG &m : c.keyMsg == WM_KEYDOWN ? downs : sysDowns)
			found = found || (m.wParam != (WPARAM)VK_MENU && m.wParam != (WPARAM)VK_SHIFT);
		EXPECT_TRUE(found);
		std::vector<WPARAM> chars, sysChars;
		for (const MSG &m : Only(WM_CHAR, WM_CHAR))
			chars.push_back(m.wParam);
		for (const MSG &m : Only(WM_SYSCHAR, WM_SYSCHAR))
			sysChars.push_back(m.wParam);
		EXPECT_EQ(c.chars, chars);
		EXPECT_EQ(c.sysChars, sysChars);
		EXPECT_EQ(0, GetAsyncKeyState(VK_MENU) & 0x8000);
	}
}

// Left and right modifiers are kept apart; the combined key is down while either is, and mouse
// messages carry the held keys and buttons.
TEST_F(WinMsg, ModifierSidesAndMouseKeyFlags)
{
	// The motion event's own button state is left at zero, so the MK_XBUTTON1 expected in the move
	// message has to come from the button press pushed earlier.
	auto move = [&](int x, int y) {
		SDL_Event mv = {};
		mv.type = SDL_MOUSEMOTION;
		mv.motion.windowID = id;
		mv.motion.x = x;
		mv.motion.y = y;
		SDL_PushEvent(&mv);
	};
	// Left Shift is released while right Shift is still down. The combined VK_SHIFT must stay
	// down, which fails if a release of either side simply clears it.
	Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
	Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true, KMOD_LSHIFT);
	Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_RSHIFT);
	Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true, KMOD_RSHIFT);
	Button(SDL_BUTTON_X1, true, 7, 8);
	move(-5, 300); // held button: the cursor may leave the client area
	Drain();
	EXPECT_NE(0, GetKeyState(VK_SHIFT) & 0x8000);
	EXPECT_EQ(0, GetKeyState(VK_LSHIFT) & 0x8000);
	EXPECT_NE(0, GetKeyState(VK_RSHIFT) & 0x8000);
	EXPECT_NE(0, GetKeyState(VK_RCONTROL) & 0x8000);
	EXPECT_EQ(0, GetKeyState(VK_LCONTROL) & 0x8000);
	std::vector<MSG> x = Only(WM_XBUTTONDOWN, WM_XBUTTONDOWN);
	ASSERT_EQ(1u, x.size());
	// The low word holds the keys and buttons down, including the button just pressed; the high
	// word tells which of the two X buttons the message is about.
	EXPECT_EQ((WORD)(MK_SHIFT | MK_CONTROL | MK_XBUTTON1), LOWORD(x[0].wParam));
	EXPECT_EQ((WORD)XBUTTON1, HIWORD(x[0].wParam));
	std::vector<MSG> mv = Only(WM_MOUSEMOVE, WM_MOUSEMOVE);
	ASSERT_EQ(1u, mv.size());
	EXPECT_EQ((WPARAM)(MK_SHIFT | MK_CONTROL | MK_XBUTTON1), mv[0].wParam);
	// Coordinates are signed 16-bit halves of lParam. -5 is stored as 0xFFFB, which LOWORD would
	// read as 65531, so the signed macros are needed.
	EXPECT_EQ(-5, GET_X_LPARAM(mv[0].lParam));
	EXPECT_EQ(300, GET_Y_LPARAM(mv[0].lParam));

	seen.clear();
	Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, KMOD_RCTRL);
	Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, false);
	Button(SDL_BUTTON_X1, false, 7, 8);
	move(9, 9);
	Drain();
	EXPECT_EQ(0, GetKeyState(VK_SHIFT) & 0x8000);
	EXPECT_EQ(0, GetKeyState(VK_CONTROL) & 0x8000);
	ASSERT_EQ(1u, Only(WM_XBUTTONUP, WM_XBUTTONUP).size());
	EXPECT_EQ((WORD)0, LOWORD(Only(WM_XBUTTONUP, WM_XBUTTONUP)[0].wParam));
	EXPECT_EQ((WPARAM)0, Only(WM_MOUSEMOVE, WM_MOUSEMOVE)[0].wParam);
	std::vector<MSG> ups = Only(WM_KEYUP, WM_KEYUP);
	ASSERT_EQ(2u, ups.size());
	EXPECT_EQ((WPARAM)VK_SHIFT, ups[0].wParam);
	// wParam is the combined code for both sides, so the side has to be read from lParam: scan
	// code 0x36 means right Shift, and for Control the extended bit marks the right one.
	EXPECT_EQ(0x36u, ((DWORD)ups[0].lParam >> 16) & 0xFF);
	EXPECT_EQ((WPARAM)VK_CONTROL, ups[1].wParam);
	EXPECT_EQ(1u, ((DWORD)ups[1].lParam >> 24) & 1);
}

// Horizontal and vertical wheel steps of WHEEL_DELTA, with the direction SDL reports.
TEST_F(WinMsg, WheelStepsBothAxesAndFlippedDirection)
{
	struct Case
	{
		const char *name;
		int x, y;
		Uint32 direction;
		int vertical, horizontal; // 0: no message
	};
	// Each step is worth 120, and a flipped direction reverses the sign on both axes. In the last
	// row -300 steps make -36000, below the -32768 that the signed high word of wParam can hold,
	// so the turn has to be split and only the sum is compared.
	const Case cases[] = {
	    {"one step up", 0, 1, SDL_MOUSEWHEEL_NORMAL, 120, 0},
	    {"three steps down", 0, -3, SDL_MOUSEWHEEL_NORMAL, -360, 0},
	    {"right", 2, 0, SDL_MOUSEWHEEL_NORMAL, 0, 240},
	    {"left and up", -1, 1, SDL_MOUSEWHEEL_NORMAL, 120, -120},
	    {"flipped", 1, 1, SDL_MOUSEWHEEL_FLIPPED, -120, -120},
	    {"a turn past 16 bits comes in parts", 0, -300, SDL_MOUSEWHEEL_NORMAL, -36000, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		seen.clear();
		SDL_Event w = {};
		w.type = SDL_MOUSEWHEEL;
		w.wheel.windowID = id;
		w.wheel.x = c.x;
		w.wheel.y = c.y;
		w.wheel.direction = c.direction;
		SDL_PushEvent(&w);
		Drain();
		std::vector<MSG> v = Only(WM_MOUSEWHEEL, WM_MOUSEWHEEL), h = Only(WM_MOUSEHWHEEL, WM_MOUSEHWHEEL);
		EXPECT_EQ(c.vertical == 0, v.empty());
		EXPECT_EQ(c.horizontal == 0, h.empty());
		int sumV = 0, sumH = 0;
		for (const MSG &m : v) {
			sumV += GET_WHEEL_DELTA_WPARAM(m.wParam);
			// Catches a wrapped value: -36000 cut to 16 bits would read as 29536, a turn the other
			// way.
			EXPECT_EQ(c.vertical < 0, GET_WHEEL_DELTA_WPARAM(m.wParam) < 0); // each part turns the same way
		}
		for (const MSG &m : h)
			sumH += GET_WHEEL_DELTA_WPARAM(m.wParam);
		EXPECT_EQ(c.vertical, sumV);
		EXPECT_EQ(c.horizontal, sumH);
		if (std::abs(c.vertical) <= 32767) {
			EXPECT_LE(v.size(), 1u);
		}
	}
}

TEST_F(WinMsg, MouseButtonsDoubleClicksWheelAndMove)
{
	SDL_Event mv = {};
	mv.type = SDL_MOUSEMOTION;
	mv.motion.windowID = id;
	mv.motion.x = 30;
	mv.motion.y = 40;
	SDL_PushEvent(&mv);
	Button(SDL_BUTTON_LEFT, true, 30, 40);
	Button(SDL_BUTTON_LEFT, false, 30, 40);
	Button(SDL_BUTTON_LEFT, true, 31, 41); // within the double-click box and time
	Button(SDL_BUTTON_LEFT, false, 31, 41);
	Button(SDL_BUTTON_LEFT, true, 31, 41); // a third press starts over
	Button(SDL_BUTTON_LEFT, false, 31, 41);
	// The right, middle and X2 buttons are not released, so their flags add up and all three
	// appear in the X2 press, message 10. The second right press lies 45 and 54 pixels from the
	// first and stays a plain press.
	Button(SDL_BUTTON_RIGHT, true, 5, 6);
	Button(SDL_BUTTON_RIGHT, true, 50, 60); // too far: no double click
	Button(SDL_BUTTON_MIDDLE, true, 1, 2);
	Button(SDL_BUTTON_X2, true, 3, 4);
	SDL_Event w = {};
	w.type = SDL_MOUSEWHEEL;
	w.wheel.windowID = id;
	w.wheel.y = -2;
	SDL_PushEvent(&w);
	Drain();

	std::vector<MSG> ms = Only(WM_MOUSEFIRST, WM_MOUSELAST);
	std::vector<UINT> codes;
	for (const MSG &m : ms)
		codes.push_back(m.message);
	EXPECT_EQ((std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
	                             WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN,
	                             WM_XBUTTONDOWN, WM_MOUSEWHEEL}),
	          codes);
	ASSERT_EQ(12u, ms.size());
	EXPECT_EQ(MAKELPARAM(30, 40), ms[0].lParam);
	EXPECT_EQ((WPARAM)MK_LBUTTON, ms[1].wParam); // the pressed button is in its own down message
	EXPECT_EQ((WPARAM)0, ms[2].wParam);          // and not in its up message
	EXPECT_EQ(MAKELPARAM(31, 41), ms[3].lParam);
	EXPECT_EQ((WPARAM)(MK_RBUTTON | MK_MBUTTON | MK_XBUTTON2), LOWORD(ms[10].wParam));
	EXPECT_EQ((WORD)XBUTTON2, HIWORD(ms[10].wParam));
	EXPECT_EQ(-240, GET_WHEEL_DELTA_WPARAM(ms[11].wParam)); // two steps of WHEEL_DELTA, down
	// The wheel event is pushed without a position, so the expected point is that of the last
	// button press, (3, 4), converted from client to screen coordinates.
	POINT screen = {3, 4};
	ClientToScreen(hwnd, &screen);
	EXPECT_EQ(MAKELPARAM(screen.x, screen.y), ms[11].lParam); // wheel: screen coordinates

	// Past the double-click time a second press is a plain press.
	seen.clear();
	SetDoubleClickTime(1);
	Button(SDL_BUTTON_LEFT, true, 30, 40);
	Drain();
	// The first press is drained before the wait, so at least 5 ms separate the two presses
	// against a limit of 1 ms, whether the time is taken when an event is pushed or when it is
	// handled.
	SDL_Delay(5);
	Button(SDL_BUTTON_LEFT, false, 30, 40);
	Button(SDL_BUTTON_LEFT, true, 30, 40);
	Drain();
	EXPECT_EQ(0u, Only(WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK).size());
	EXPECT_EQ(2u, Only(WM_LBUTTONDOWN, WM_LBUTTONDOWN).size());
}

TEST_F(WinMsg, FocusEventsActivateAndUnreadKindsAreDiscarded)
{
	SDL_Event e = {};
	e.type = SDL_WINDOWEVENT;
	e.window.windowID = id;
	e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
	SDL_PushEvent(&e);
	e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
	SDL_PushEvent(&e);
	// Kinds nothing here reads, and kinds other layers read.
	SDL_Event other = {};
	// The first four kinds must be gone from SDL's queue after draining. The joystick and user
	// events must still be there, since taking them would hide them from whoever else reads the
	// queue.
	for (Uint32 type : {(Uint32)SDL_QUIT, (Uint32)SDL_FINGERMOTION, (Uint32)SDL_CLIPBOARDUPDATE,
	                    (Uint32)SDL_DISPLAYEVENT, (Uint32)SDL_JOYAXISMOTION, (Uint32)SDL_USEREVENT}) {
		other.type = type;
		SDL_PushEvent(&other);
	}
	Drain();
	std::vector<UINT> got;
	for (const MSG &m : seen)
		if (m.message == WM_ACTIVATEAPP || m.message == WM_ACTIVATE || m.message == WM_SETFOCUS ||
		    m.message == WM_KILLFOCUS)
			got.push_back(m.message);
	// Losing focus gives the first three messages and gaining it the last three. The order
	// matters: the window is deactivated before it loses the keyboard focus, and activated before
	// it gets it back.
	EXPECT_EQ((std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_ACTIVATE,
	                             WM_SETFOCUS}),
	          got);
	EXPECT_EQ(hwnd, GetFocus());
	// With no buffer and a peek action, SDL_PeepEvents only counts the matching events and leaves
	// them queued.
	auto queued = [](Uint32 type) { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type); };
	EXPECT_EQ(0, queued(SDL_QUIT));
	EXPECT_EQ(0, queued(SDL_FINGERMOTION));
	EXPECT_EQ(0, queued(SDL_CLIPBOARDUPDATE));
	EXPECT_EQ(0, queued(SDL_DISPLAYEVENT));
	EXPECT_EQ(1, queued(SDL_JOYAXISMOTION));
	EXPECT_EQ(1, queued(SDL_USEREVENT));
}

TEST_F(WinMsg, QueueRules)
{
	MSG m;
	EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
	// Posted before the two user messages on purpose: quitting must wait until the posted messages
	// are taken, so the first peek below has to show WM_USER + 1 and not WM_QUIT.
	PostQuitMessage(3);
	PostMessageW(hwnd, WM_USER + 1, 7, 8);
	PostMessageW(hwnd, WM_USER + 2, 0, 0);
	// PM_NOREMOVE leaves it; a range filter skips to the matching message.
	ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
	EXPECT_EQ((UINT)WM_USER + 1, m.message);
	// Takes the second message ahead of the first; the unfiltered GetMessageW after it shows that
	// the skipped one kept its place and its parameters.
	ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
	EXPECT_EQ((UINT)WM_USER + 2, m.message);
	ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
	EXPECT_EQ((UINT)WM_USER + 1, m.message);
	EXPECT_EQ((WPARAM)7, m.wParam);
	EXPECT_EQ((LPARAM)8, m.lParam);
	// WM_QUIT comes last, once, with the exit code.
	EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
	EXPECT_EQ((UINT)WM_QUIT, m.message);
	EXPECT_EQ((WPARAM)3, m.wParam);
	EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
	// Sending calls the procedure at once; posting to a dead window fails.
	seen.clear();
	SendMessageW(hwnd, WM_USER + 5, 1, 2);
	ASSERT_EQ(1u, seen.size());
	EXPECT_EQ((UINT)WM_USER + 5, seen[0].message);
	// The address of a vector stands in for a handle that was not obtained from CreateWindowExW.
	EXPECT_FALSE(PostMessageW((HWND)&seen, WM_USER, 0, 0));
}

TEST_F(WinMsg, RectanglesSizesAndCursor)
{
	// The caption style's frame: 3 on each side plus a 23-pixel caption, as AdjustWindowRect says.
	RECT adj = {0, 0, 100, 100};
	AdjustWindowRect(&adj, WS_CAPTION | WS_SYSMENU, FALSE);
	EXPECT_EQ(-3, adj.left);
	EXPECT_EQ(-26, adj.top);
	EXPECT_EQ(103, adj.right);
	EXPECT_EQ(103, adj.bottom);
	RECT cr, wr;
	ASSERT_TRUE(GetClientRect(hwnd, &cr));
	// The created size is the outer one, so the client area is what the frame leaves: 200 - 6 =
	// 194 wide, and 150 - 29 = 121 high, the 29 being 26 above and 3 below.
	EXPECT_EQ(200 - 6, cr.right);
	EXPECT_EQ(150 - 29, cr.bottom);
	ASSERT_TRUE(GetWindowRect(hwnd, &wr));
	EXPECT_EQ(200, wr.right - wr.left);
	EXPECT_EQ(150, wr.bottom - wr.top);

	seen.clear();
	// An outer size of 306 by 229 leaves a client area of 300 by 200, which is what WM_SIZE
	// carries. Nothing is drained before the check, so the message must reach the procedure during
	// the call itself.
	ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 306, 229, SWP_NOMOVE | SWP_NOZORDER));
	std::vector<MSG> sizes = Only(WM_SIZE, WM_SIZE);
	ASSERT_EQ(1u, sizes.size());
	EXPECT_EQ((WPARAM)SIZE_RESTORED, sizes[0].wParam);
	EXPECT_EQ(MAKELPARAM(300, 200), sizes[0].lParam);
	Drain(); // SDL's own resize event repeats nothing
	EXPECT_EQ(1u, Only(WM_SIZE, WM_SIZE).size());

	ShowWindow(hwnd, SW_MINIMIZE);
	EXPECT_TRUE(IsIconic(hwnd));
	EXPECT_EQ((WPARAM)SIZE_MINIMIZED, Only(WM_SIZE, WM_SIZE).back().wParam);
	ShowWindow(hwnd, SW_RESTORE);
	EXPECT_FALSE(IsIconic(hwnd));

	EXPECT_TRUE(SetWindowTextW(hwnd, u"renamed"));
	char16_t buf[16];
	// The returned length leaves out the terminating NUL.
	EXPECT_EQ(7, GetWindowTextW(hwnd, buf, 16));
	EXPECT_EQ(hwnd, FindWindowW(nullptr, u"renamed"));
	EXPECT_STREQ("renamed", SDL_GetWindowTitle(WIN_SdlWindow(hwnd)));

	SDL_DisplayMode dm;
	ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &dm));
	EXPECT_EQ(dm.w, GetSystemMetrics(SM_CXSCREEN));
	EXPECT_EQ(dm.h, GetSystemMetrics(SM_CYSCREEN));
	RECT desk;
	ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
	EXPECT_EQ(dm.w, desk.right);

	// ShowCursor returns a running display count and not a yes or no, so two hides need two shows
	// to get back to 0.
	EXPECT_EQ(-1, ShowCursor(FALSE));
	EXPECT_EQ(-2, ShowCursor(FALSE));
	EXPECT_EQ(-1, ShowCursor(TRUE));
	EXPECT_EQ(0, ShowCursor(TRUE));
	RECT clip = {10, 10, 20, 20};
	ClipCursor(&clip);
	SetCursorPos(100, 5);
	POINT p;
	GetCursorPos(&p);
	// The right and bottom edges of the rectangle are exclusive: x = 100 is held at 19 and not 20,
	// while y = 5 is raised to the top edge, 10.
	EXPECT_EQ(19, p.x); // held inside the clip rectangle
	EXPECT_EQ(10, p.y);
	ClipCursor(nullptr);
	WIN_CursorResetForTest();

	// The window's close goes through the procedure; DefWindowProc destroys it.
	DestroyWindow(hwnd);
	EXPECT_FALSE(IsWindow(hwnd));
	// WM_DESTROY is sent during DestroyWindow, so it is recorded without a drain and must be the
	// last message the procedure saw.
	EXPECT_EQ((UINT)WM_DESTROY, seen.back().message);
}

} // namespace
