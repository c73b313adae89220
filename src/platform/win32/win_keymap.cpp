// win_keymap.cpp: the SDL-to-Windows key table (see win_keymap.h).
#include "platform/win32/win_keymap.h"

#include "platform/win32/win_msg.h"

namespace {

// One key outside the keypad digits, letters and number row. The scancode is the search key; the
// rest is copied into WIN_KeyInfo, except that a virtual key already found from the symbol wins
// over vk.
struct Row
{
	SDL_Scancode sc;
	BYTE vk;
	BYTE scan;
	// Separates keys that share a make code: 0x1C is Return without it and keypad Enter with it,
	// 0x1D left and right Ctrl.
	bool ext;
	// Set only in the Ctrl, Shift and Alt rows, where vk is the code common to both sides.
	// TranslateKey tracks the pressed side through it, so releasing one Shift while the other is
	// held keeps VK_SHIFT down.
	BYTE side;
};

// Keys found by position. Values are Windows' (virtual keys) and the PC set-1 make codes.
const Row kRows[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false, 0},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false, 0},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false, 0},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false, 0},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false, 0},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false, 0},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false, 0},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false, 0},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false, 0},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false, 0},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false, 0},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false, 0},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false, 0},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false, 0},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false, 0},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false, 0},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false, 0},
    {SDL_SCANCODE_F2, VK_F2, 0x3C, false, 0},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false, 0},
    {SDL_SCANCODE_F4, VK_F4, 0x3E, false, 0},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false, 0},
    {SDL_SCANCODE_F6, VK_F6, 0x40, false, 0},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false, 0},
    {SDL_SCANCODE_F8, VK_F8, 0x42, false, 0},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false, 0},
    {SDL_SCANCODE_F10, VK_F10, 0x44, false, 0},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false, 0},
    {SDL_SCANCODE_F12, VK_F12, 0x58, false, 0},
    {SDL_SCANCODE_F13, VK_F13, 0x64, false, 0},
    {SDL_SCANCODE_F14, VK_F13 + 1, 0x65, false, 0},
    {SDL_SCANCODE_F15, VK_F13 + 2, 0x66, false, 0},
    {SDL_SCANCODE_F16, VK_F13 + 3, 0x67, false, 0},
    {SDL_SCANCODE_F17, VK_F13 + 4, 0x68, false, 0},
    {SDL_SCANCODE_F18, VK_F13 + 5, 0x69, false, 0},
    {SDL_SCANCODE_F19, VK_F13 + 6, 0x6A, false, 0},
    {SDL_SCANCODE_F20, VK_F13 + 7, 0x6B, false, 0},
    {SDL_SCANCODE_F21, VK_F13 + 8, 0x6C, false, 0},
    {SDL_SCANCODE_F22, VK_F13 + 9, 0x6D, false, 0},
    {SDL_SCANCODE_F23, VK_F13 + 10, 0x6E, false, 0},
    {SDL_SCANCODE_F24, VK_F13 + 11, 0x76, false, 0},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true, 0},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false, 0},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false, 0},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true, 0},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true, 0},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true, 0},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true, 0},
    {SDL_SCANCODE_END, VK_END, 0x4F, true, 0},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true, 0},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true, 0},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true, 0},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true, 0},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true, 0},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true, 0},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false, 0},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false, 0},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false, 0},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true, 0},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true, 0},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false, VK_LCONTROL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false, VK_LSHIFT},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false, VK_LMENU},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true, 0},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true, VK_RCONTROL},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false, VK_RSHIFT},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true, VK_RMENU},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true, 0},
};

// Keypad digits: number with Num Lock on, navigation key (not extended) with it off.
struct PadRow
{
	SDL_Scancode sc;
	BYTE num;
	// The same virtual keys as the navigation block, apart from VK_CLEAR on the 5; the missing
	// extended flag is what tells the two apart.
	BYTE nav;
	BYTE scan;
};
const PadRow kPad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT, 0x52},      {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN, 0x50},        {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT, 0x51},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT, 0x4B},        {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT, 0x4D},       {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP, 0x48},          {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR, 0x49},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53},
};

// Letter make codes A..Z and digit make codes 0..9 (US positions).
const BYTE kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                              0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Indexed by the digit itself, so 0 comes first here although SDL numbers the row 1 to 9 and then
// 0.
const BYTE kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// Punctuation by the character the layout gives the key. Zero means no match and leaves the choice
// to the position tables, so a '<' on the extra key beside left Shift gets VK_OEM_102 from kRows.
BYTE OemFromSymbol(SDL_Keycode sym)
{
	switch (sym) {
	case ';':
		return VK_OEM_1;
	case '=':
		return VK_OEM_PLUS;
	case ',':
		return VK_OEM_COMMA;
	case '-':
		return VK_OEM_MINUS;
	case '.':
		return VK_OEM_PERIOD;
	case '/':
		return VK_OEM_2;
	case '`':
		return VK_OEM_3;
	case '[':
		return VK_OEM_4;
	case '\\':
		return VK_OEM_5;
	case ']':
		return VK_OEM_6;
	case '\'':
		return VK_OEM_7;
	}
	return 0;
}

} // namespace

// Works in stages: make code from the position, virtual key from the symbol, then the tables fill
// in what is still missing. The order matters, since a later stage must not replace a layout's
// letter with the US one.
WIN_KeyInfo WIN_KeyFromSdl(const SDL_Keysym &key)
{
	WIN_KeyInfo k = {0, 0, false, 0};
	SDL_Scancode sc = key.scancode;

	// The make code ignores the layout: an 'a' typed at SDL_SCANCODE_Q gives vk 'A' with scan
	// 0x10. For the number row, adding 1 and taking the remainder by 10 turns SDL's last position
	// into index 0.
	if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
		k.scan = kLetterScan[sc - SDL_SCANCODE_A];
	else if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
		k.scan = kDigitScan[(sc - SDL_SCANCODE_1 + 1) % 10];

	// The layout decides letters, digits and punctuation, as Windows' layouts do.
	SDL_Keycode sym = key.sym;
	// SDL symbols are lowercase while virtual keys for letters are the uppercase codes. Keypad
	// digits are held back from the digit test, because Num Lock has to choose their key.
	if (sym >= 'a' && sym <= 'z')
		k.vk = (BYTE)('A' + (sym - 'a'));
	else if (sym >= '0' && sym <= '9' && !(sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0))
		k.vk = (BYTE)sym;
	else if (BYTE oem = OemFromSymbol(sym))
		k.vk = oem;
	// Complete only for keys in a letter or digit position. A ';' has its virtual key by now but
	// scan 0, so it goes on to kRows for 0x27.
	if (k.vk && k.scan)
		return k;

	for (const PadRow &p : kPad) {
		if (p.sc == sc) {
			// Overwrites a key found from the symbol, so a keypad '.' becomes VK_DECIMAL or
			// VK_DELETE, not VK_OEM_PERIOD. Num Lock is read from the event's own modifiers, not
			// from the message layer's key table.
			k.vk = (key.mod & KMOD_NUM) ? p.num : p.nav;
			k.scan = p.scan;
			return k;
		}
	}
	for (const Row &r : kRows) {
		if (r.sc == sc) {
			// An 'm' in the US semicolon position keeps vk 'M' and takes only the scan 0x27 and
			// the flags from the row.
			if (!k.vk)
				k.vk = r.vk;
			k.scan = r.scan;
			k.extended = r.ext;
			k.sideVk = r.side;
			return k;
		}
	}
	// A letter or digit position whose symbol is something else (another layout's letter).
	if (!k.vk && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
		k.vk = (BYTE)('A' + (sc - SDL_SCANCODE_A));
	else if (!k.vk && sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
		k.vk = (BYTE)('0' + (sc - SDL_SCANCODE_1 + 1) % 10);
	// A number-row key whose symbol is '&' at SDL_SCANCODE_1 ends here as '1' with scan 0x02. A
	// key nothing matched still has vk 0, and TranslateKey drops it without a message.
	return k;
}
