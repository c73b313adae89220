// ri_main.cpp: raw input over Linux event devices (see rawinput.h).
// Platform layer (dinput). Devices are listed by the seam (RI_DeviceScan), classified by their
// capability bits, named as the engine expects ("\??\ACPI#…" for built-in, "\??\HID#VID_…" for
// USB, Bluetooth and I2C, "\??\Root#…" for the rest) and read at every pump into RAWINPUT
// records posted as WM_INPUT.
#include "platform/dinput/rawinput.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"
#include "sys/dbg_console.h"

#include <linux/input.h>

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The fd inside ev stays open until Forget closes it, so an entry must not be dropped from devices
// any other way.
struct Device
{
	RI_EvdevDevice ev;
	// Assigned by Scan and new after each rescan, so a handle kept from an earlier scan no longer
	// resolves in Find.
	HANDLE handle;
	DWORD type; // RIM_TYPEKEYBOARD or RIM_TYPEMOUSE
	std::string winName;
	bool absolute = false;
	// The mouse report being gathered until SYN_REPORT.
	LONG dx = 0, dy = 0, ax = 0, ay = 0;
	// buttonFlags gathers the edges of several buttons in one report. wheel keeps a signed step in
	// an unsigned field: one notch back is -120, stored as 0xFF88.
	USHORT buttonFlags = 0, wheel = 0;
	// Kept apart from the values, since 0 is a real absolute position and relative steps can add
	// up to 0.
	bool moved = false, absMoved = false;
};

// A posted report waiting to be fetched. WM_INPUT carries the serial rather than a pointer, so a
// stale message finds no record instead of reading freed memory.
struct Stored
{
	uintptr_t serial;
	RAWINPUT ri;
};

std::vector<Device> devices;
// Neither counter is reset by Forget, so a WM_INPUT queued before a rescan cannot match a newer
// record. Starting at 1 keeps the first handle and serial non-zero.
uintptr_t nextHandle = 1;
uintptr_t nextSerial = 1;
// Oldest first. Fetching leaves a record in place, so a caller can ask for its size and then read
// it with the same handle.
std::deque<Stored> records;
bool scanned = false;
bool loggedNone = false;
bool registered[2] = {false, false}; // mouse, keyboard
// Same slots as registered. Null means that Post picks the window anew for each report.
HWND targets[2] = {nullptr, nullptr};
// The listener is added once and stays after both classes are removed; RI_Pump then returns early.
bool listening = false;
RI_DeviceScan scanFn = nullptr;

// Bits beyond the end read as 0, so the empty vector of a failed ReadBits means "no capabilities".
// Bit 30 is bit 6 of byte 3.
bool Bit(const std::vector<uint8_t> &bits, unsigned n)
{
	return n / 8 < bits.size() && (bits[n / 8] >> (n % 8)) & 1;
}

unsigned Count(const std::vector<uint8_t> &bits, unsigned from, unsigned to)
{
	unsigned c = 0;
	for (unsigned i = from; i <= to; i++)
		c += Bit(bits, i);
	return c;
}

// Rounds up to whole bytes: 16 bits need 2, 17 need 3.
std::vector<uint8_t> ReadBits(int fd, int ev, size_t count)
{
	std::vector<uint8_t> bits((count + 7) / 8);
	if (ioctl(fd, EVIOCGBIT(ev, bits.size()), bits.data()) < 0)
		bits.clear();
	return bits;
}

// The default scan: every /dev/input/event* this process may open read-only.
std::vector<RI_EvdevDevice> ScanDevInput(std::string *whyNone)
{
	std::vector<RI_EvdevDevice> out;
	DIR *dir = opendir("/dev/input");
	if (!dir) {
		*whyNone = std::string("/dev/input cannot be read: ") + strerror(errno);
		return out;
	}
	// These tell an empty directory from one whose nodes all refused to open, which an empty
	// result alone cannot show.
	int seen = 0, lastErr = 0;
	while (dirent *e = readdir(dir)) {
		if (std::strncmp(e->d_name, "event", 5))
			continue;
		seen++;
		const std::string path = std::string("/dev/input/") + e->d_name;
		// RI_Pump reads until nothing is left, so without O_NONBLOCK it would hang on an idle
		// device.
		const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0) {
			lastErr = errno;
			continue;
		}
		RI_EvdevDevice d;
		d.fd = fd;
		d.node = e->d_name;
		// The zeroed array and the length of one less keep the name terminated when it is cut, and
		// empty when the ioctl fails.
		char name[256] = "";
		ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
		d.name = name;
		input_id id{};
		if (ioctl(fd, EVIOCGID, &id) == 0) {
			d.bus = id.bustype;
			d.vendor = id.vendor;
			d.product = id.product;
		}
		d.keyBits = ReadBits(fd, EV_KEY, KEY_CNT);
		d.relBits = ReadBits(fd, EV_REL, REL_CNT);
		d.absBits = ReadBits(fd, EV_ABS, ABS_CNT);
		d.ledBits = ReadBits(fd, EV_LED, LED_CNT);
		for (int a = 0; a < 2; a++) {
			input_absinfo ai{};
			if (ioctl(fd, EVIOCGABS(a == 0 ? ABS_X : ABS_Y), &ai) == 0) {
				d.absMin[a] = ai.minimum;
				d.absMax[a] = ai.maximum;
			}
		}
		out.push_back(std::move(d));
	}
	closedir(dir);
	if (out.empty())
		*whyNone = seen ? std::string("no event device can be opened: ") + strerror(lastErr)
		                : std::string("/dev/input has no event devices");
	return out;
}

// Power buttons and mice have key bits too; asking for three letters keeps them out.
bool IsKeyboard(const RI_EvdevDevice &d)
{
	return Bit(d.keyBits, KEY_A) && Bit(d.keyBits, KEY_Q) && Bit(d.keyBits, KEY_Z);
}

// Needs the left button and a full pair of axes. A device with both pairs counts as relative;
// *absolute is left alone when there is no left button.
bool IsMouse(const RI_EvdevDevice &d, bool *absolute)
{
	if (!Bit(d.keyBits, BTN_LEFT))
		return false;
	*absolute = !(Bit(d.relBits, REL_X) && Bit(d.relBits, REL_Y));
	return !*absolute || (Bit(d.absBits, ABS_X) && Bit(d.absBits, ABS_Y));
}

// '#' and the backslash separate the parts of a device name, so they must not occur inside one.
// "Mouse #2" becomes "Mouse__2".
std::string Clean(const std::string &s)
{
	std::string out;
	for (char c : s)
		out += (c == ' ' || c == '#' || c == '\\') ? '_' : c;
	return out.empty() ? "device" : out;
}

// The node name ends every form, so two identical devices still differ. Vendor 0x1A2 and product 3
// give VID_01A2&PID_0003.
std::string WindowsName(const RI_EvdevDevice &d)
{
	char buf[512];
	if (d.bus == BUS_I8042 || d.bus == BUS_HOST)
		snprintf(buf, sizeof buf, "\\??\\ACPI#%s#%s", Clean(d.name).c_str(), d.node.c_str());
	else if (d.bus == BUS_USB || d.bus == BUS_BLUETOOTH || d.bus == BUS_I2C)
		snprintf(buf, sizeof buf, "\\??\\HID#VID_%04X&PID_%04X#%s#%s", d.vendor, d.product, Clean(d.name).c_str(),
		         d.node.c_str());
	else
		snprintf(buf, sizeof buf, "\\??\\Root#%s#%s", Clean(d.name).c_str(), d.node.c_str());
	return buf;
}

// Unread records go as well, since their hDevice would name a handle that no longer exists.
void Forget()
{
	for (Device &d : devices)
		if (d.ev.fd >= 0)
			close(d.ev.fd);
	devices.clear();
	records.clear();
}

// Takes over every fd the scan function returns: each one is either kept in devices or closed
// here.
void Scan()
{
	Forget();
	std::string why;
	std::vector<RI_EvdevDevice> found = (scanFn ? scanFn : ScanDevInput)(&why);
	for (RI_EvdevDevice &ev : found) {
		Device d;
		bool absolute = false;
		// The keyboard test comes first, so a device with both letters and a left button is a
		// keyboard, and OnEvent drops its motion.
		if (IsKeyboard(ev))
			d.type = RIM_TYPEKEYBOARD;
		else if (IsMouse(ev, &absolute))
			d.type = RIM_TYPEMOUSE;
		else {
			close(ev.fd);
			continue;
		}
		d.absolute = absolute;
		// ev is moved from here on, so the name below must be built from d.ev.
		d.ev = std::move(ev);
		d.handle = (HANDLE)(nextHandle++ << 4);
		d.winName = WindowsName(d.ev);
		devices.push_back(std::move(d));
	}
	if (devices.empty() && !loggedNone) {
		if (why.empty())
			why = "no event device is a keyboard or a mouse";
		S_ConsolePrintfI("raw input: no devices (%s)\n", why.c_str());
		loggedNone = true;
	}
	// Set even when nothing was found, so registering again does not repeat the scan; a list call
	// with a null buffer still does.
	scanned = true;
}

// The result points into the vector and is good only until the next Scan or Forget.
Device *Find(HANDLE h)
{
	for (Device &d : devices)
		if (d.handle == h)
			return &d;
	return nullptr;
}

// Virtual keys by US key position, with the set-1 make code and the E0 flag.
struct KeyRow
{
	uint16_t code;
	uint8_t vk, make;
	bool e0;
};
// Navigation and keypad keys share make codes and differ by e0: Home and keypad 7 are both 0x47.
// The two Ctrl keys share a VK and differ by e0, the two Shift keys by make code. Keypad digits
// give VK_NUMPADn whatever the state of Num Lock.
const KeyRow kKeys[] = {
    {KEY_ESC, VK_ESCAPE, 0x01, false}, {KEY_MINUS, VK_OEM_MINUS, 0x0C, false}, {KEY_EQUAL, VK_OEM_PLUS, 0x0D, false},
    {KEY_BACKSPACE, VK_BACK, 0x0E, false}, {KEY_TAB, VK_TAB, 0x0F, false}, {KEY_LEFTBRACE, VK_OEM_4, 0x1A, false},
    {KEY_RIGHTBRACE, VK_OEM_6, 0x1B, false}, {KEY_ENTER, VK_RETURN, 0x1C, false},
    {KEY_LEFTCTRL, VK_CONTROL, 0x1D, false}, {KEY_SEMICOLON, VK_OEM_1, 0x27, false},
    {KEY_APOSTROPHE, VK_OEM_7, 0x28, false}, {KEY_GRAVE, VK_OEM_3, 0x29, false},
    {KEY_LEFTSHIFT, VK_SHIFT, 0x2A, false}, {KEY_BACKSLASH, VK_OEM_5, 0x2B, false},
    {KEY_COMMA, VK_OEM_COMMA, 0x33, false}, {KEY_DOT, VK_OEM_PERIOD, 0x34, false}, {KEY_SLASH, VK_OEM_2, 0x35, false},
    {KEY_RIGHTSHIFT, VK_SHIFT, 0x36, false}, {KEY_KPASTERISK, VK_MULTIPLY, 0x37, false},
    {KEY_LEFTALT, VK_MENU, 0x38, false}, {KEY_SPACE, VK_SPACE, 0x39, false}, {KEY_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {KEY_NUMLOCK, VK_NUMLOCK, 0x45, false}, {KEY_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {KEY_KP7, VK_NUMPAD7, 0x47, false}, {KEY_KP8, VK_NUMPAD8, 0x48, false}, {KEY_KP9, VK_NUMPAD9, 0x49, false},
    {KEY_KPMINUS, VK_SUBTRACT, 0x4A, false}, {KEY_KP4, VK_NUMPAD4, 0x4B, false}, {KEY_KP5, VK_NUMPAD5, 0x4C, false},
    {KEY_KP6, VK_NUMPAD6, 0x4D, false}, {KEY_KPPLUS, VK_ADD, 0x4E, false}, {KEY_KP1, VK_NUMPAD1, 0x4F, false},
    {KEY_KP2, VK_NUMPAD2, 0x50, false}, {KEY_KP3, VK_NUMPAD3, 0x51, false}, {KEY_KP0, VK_NUMPAD0, 0x52, false},
    {KEY_KPDOT, VK_DECIMAL, 0x53, false}, {KEY_102ND, VK_OEM_102, 0x56, false}, {KEY_F11, VK_F11, 0x57, false},
    {KEY_F12, VK_F12, 0x58, false}, {KEY_KPENTER, VK_RETURN, 0x1C, true}, {KEY_RIGHTCTRL, VK_CONTROL, 0x1D, true},
    {KEY_KPSLASH, VK_DIVIDE, 0x35, true}, {KEY_SYSRQ, VK_SNAPSHOT, 0x37, true}, {KEY_RIGHTALT, VK_MENU, 0x38, true},
    {KEY_HOME, VK_HOME, 0x47, true}, {KEY_UP, VK_UP, 0x48, true}, {KEY_PAGEUP, VK_PRIOR, 0x49, true},
    {KEY_LEFT, VK_LEFT, 0x4B, true}, {KEY_RIGHT, VK_RIGHT, 0x4D, true}, {KEY_END, VK_END, 0x4F, true},
    {KEY_DOWN, VK_DOWN, 0x50, true}, {KEY_PAGEDOWN, VK_NEXT, 0x51, true}, {KEY_INSERT, VK_INSERT, 0x52, true},
    {KEY_DELETE, VK_DELETE, 0x53, true}, {KEY_PAUSE, VK_PAUSE, 0x45, false}, {KEY_LEFTMETA, VK_LWIN, 0x5B, true},
    {KEY_RIGHTMETA, VK_RWIN, 0x5C, true}, {KEY_COMPOSE, VK_APPS, 0x5D, true},
};

// Tries the contiguous code ranges first, then the table. On false, vk and make are left unset.
bool KeyToVk(unsigned code, uint8_t *vk, uint8_t *make, bool *e0)
{
	// Indexed by code - KEY_Q. The zeros hold the places of the non-letter keys between the rows,
	// which then fall through to kKeys. KEY_A is 30 and KEY_Q 16, so index 14 gives 'A'.
	static const char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
	*e0 = false;
	// In this block evdev codes equal set-1 make codes. KEY_0 comes after KEY_9, hence its own
	// case; KEY_3 is 4, so '1' + 4 - 2 gives '3'.
	if (code >= KEY_1 && code <= KEY_0) {
		*vk = code == KEY_0 ? '0' : (uint8_t)('1' + code - KEY_1);
		*make = (uint8_t)code;
		return true;
	}
	if (code >= KEY_Q && code <= KEY_M && kLetters[code - KEY_Q]) {
		*vk = (uint8_t)kLetters[code - KEY_Q];
		*make = (uint8_t)code;
		return true;
	}
	if (code >= KEY_F1 && code <= KEY_F10) {
		*vk = (uint8_t)(VK_F1 + code - KEY_F1);
		*make = (uint8_t)code;
		return true;
	}
	// These evdev codes are not set-1 codes, so make is 0 and only the virtual key identifies the
	// key.
	if (code >= KEY_F13 && code <= KEY_F24) {
		*vk = (uint8_t)(VK_F13 + code - KEY_F13);
		*make = 0;
		return true;
	}
	for (const KeyRow &r : kKeys)
		if (r.code == code) {
			*vk = r.vk;
			*make = r.make;
			*e0 = r.e0;
			return true;
		}
	return false;
}

// target counts only when headless; otherwise any window returned by GetFocus is enough.
bool Focused(HWND target)
{
	// GAP: an offscreen window never gets keyboard focus; headless, a live window counts.
	if (WIN_SdlHeadless())
		return (target && IsWindow(target)) || GetForegroundWindow() || GetFocus();
	return GetFocus() != nullptr;
}

// Fills the header, stores the record and posts its serial. Reports of an unregistered class, or
// without focus, are dropped and not kept for later.
void Post(Device &d, RAWINPUT &ri)
{
	const int slot = d.type == RIM_TYPEMOUSE ? 0 : 1;
	if (!registered[slot])
		return;
	HWND to = targets[slot] ? targets[slot] : GetFocus() ? GetFocus() : GetForegroundWindow();
	if (!Focused(to))
		return;
	ri.header.dwType = d.type;
	// Covers only the union member in use; GetRawInputData copies exactly this many bytes.
	ri.header.dwSize = sizeof(RAWINPUTHEADER) + (d.type == RIM_TYPEMOUSE ? sizeof(RAWMOUSE) : sizeof(RAWKEYBOARD));
	ri.header.hDevice = d.handle;
	ri.header.wParam = RIM_INPUT;
	const uintptr_t serial = nextSerial++;
	records.push_back({serial, ri});
	// Bounds the queue when nobody fetches. The message of a dropped record then fails with
	// ERROR_INVALID_HANDLE.
	while (records.size() > 1024)
		records.pop_front();
	PostMessageW(to, WM_INPUT, RIM_INPUT, (LPARAM)serial);
}

// Maps the axis range to 0..65535, the span Windows uses for absolute motion. With a range of 100
// to 300, 150 gives 50 * 65535 / 200 = 16383, and 400 is clamped and gives 65535. An empty range
// gives 0.
LONG ScaleAbs(const Device &d, int axis, int v)
{
	const int lo = d.ev.absMin[axis], hi = d.ev.absMax[axis];
	if (hi <= lo)
		return 0;
	// 64 bits wide because the product overflows an int once c - lo reaches 32769.
	const long long c = std::clamp(v, lo, hi);
	return (LONG)((c - lo) * 65535 / (hi - lo));
}

// A key event is posted at once. Mouse events only change the Device until SYN_REPORT, so motion
// and clicks of one kernel report become one record.
void OnEvent(Device &d, const input_event &e)
{
	if (d.type == RIM_TYPEKEYBOARD) {
		uint8_t vk, make;
		bool e0;
		if (e.type != EV_KEY || e.value < 0 || e.value > 2 || !KeyToVk(e.code, &vk, &make, &e0))
			return;
		RAWINPUT ri{};
		ri.data.keyboard.MakeCode = make;
		ri.data.keyboard.Flags = (USHORT)((e.value ? RI_KEY_MAKE : RI_KEY_BREAK) | (e0 ? RI_KEY_E0 : 0));
		ri.data.keyboard.VKey = vk;
		ri.data.keyboard.Message = e.value ? WM_KEYDOWN : WM_KEYUP; // 2 is auto-repeat: a key-down
		Post(d, ri);
		return;
	}
	if (e.type == EV_REL) {
		if (e.code == REL_X)
			d.dx += e.value, d.moved = true;
		else if (e.code == REL_Y)
			d.dy += e.value, d.moved = true;
		else if (e.code == REL_WHEEL)
			d.wheel = (USHORT)(short)(e.value * 120), d.buttonFlags |= RI_MOUSE_WHEEL;
	} else if (e.type == EV_ABS && d.absolute) {
		if (e.code == ABS_X)
			d.ax = ScaleAbs(d, 0, e.value), d.absMoved = true;
		else if (e.code == ABS_Y)
			d.ay = ScaleAbs(d, 1, e.value), d.absMoved = true;
	} else if (e.type == EV_KEY && e.value != 2) {
		const bool down = e.value != 0;
		if (e.code == BTN_LEFT)
			d.buttonFlags |= down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
		else if (e.code == BTN_RIGHT)
			d.buttonFlags |= down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
		else if (e.code == BTN_MIDDLE)
			d.buttonFlags |= down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
	} else if (e.type == EV_SYN && e.code == SYN_REPORT) {
		// Nothing tracked here has changed, as in a report that holds only a side button.
		if (!d.moved && !d.absMoved && !d.buttonFlags)
			return;
		RAWINPUT ri{};
		if (d.absolute) {
			ri.data.mouse.usFlags = MOUSE_MOVE_ABSOLUTE;
			ri.data.mouse.lLastX = d.ax;
			ri.data.mouse.lLastY = d.ay;
		} else {
			ri.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
			ri.data.mouse.lLastX = d.dx;
			ri.data.mouse.lLastY = d.dy;
		}
		ri.data.mouse.usButtonFlags = d.buttonFlags;
		ri.data.mouse.usButtonData = d.wheel;
		// Clears what belongs to one report. ax and ay stay, because evdev sends an axis only when
		// it changes: a report with X alone must repeat the last Y.
		d.dx = d.dy = 0;
		d.buttonFlags = d.wheel = 0;
		d.moved = d.absMoved = false;
		Post(d, ri);
	}
}

// Only a call with a null event pumps; real SDL events are ignored.
void Listener(const SDL_Event *e)
{
	if (!e)
		RI_Pump();
}

// 0 already means a successful size query, so errors need this separate value.
UINT Fail(DWORD err)
{
	SetLastError(err);
	return (UINT)-1;
}

// Called twice by convention: a null data stores the needed size and returns 0, then a call with a
// buffer fills it and returns the amount.
UINT DeviceInfo(HANDLE h, UINT cmd, LPVOID data, UINT *size, bool wide)
{
	if (!size)
		return Fail(ERROR_INVALID_PARAMETER);
	Device *d = Find(h);
	if (!d)
		return Fail(ERROR_INVALID_HANDLE);
	if (cmd == RIDI_DEVICENAME) {
		// Includes the terminator, so "abc" needs 4. The wide form counts characters too, not
		// bytes.
		const UINT need = (UINT)d->winName.size() + 1; // characters
		if (!data) {
			*size = need;
			return 0;
		}
		if (*size < need) {
			*size = need;
			return Fail(ERROR_INSUFFICIENT_BUFFER);
		}
		// The unsigned step stops sign extension: byte 0xC3 becomes 0x00C3, not 0xFFC3.
		if (wide)
			for (UINT i = 0; i < need; i++)
				((WCHAR *)data)[i] = (WCHAR)(unsigned char)d->winName.c_str()[i];
		else
			std::memcpy(data, d->winName.c_str(), need);
		return need;
	}
	if (cmd == RIDI_DEVICEINFO) {
		const UINT need = sizeof(RID_DEVICE_INFO);
		if (!data) {
			*size = need;
			return 0;
		}
		RID_DEVICE_INFO *info = (RID_DEVICE_INFO *)data;
		// The caller must set cbSize beforehand; it has to be read before the memset wipes it.
		if (*size < need || info->cbSize != need) {
			*size = need;
			return Fail(ERROR_INSUFFICIENT_BUFFER);
		}
		std::memset(info, 0, need);
		info->cbSize = need;
		info->dwType = d->type;
		const RI_EvdevDevice &ev = d->ev;
		if (d->type == RIM_TYPEKEYBOARD) {
			info->keyboard.dwType = 4; // enhanced 101/102-key
			info->keyboard.dwSubType = 0;
			info->keyboard.dwKeyboardMode = 1;
			// The function keys lie in three separate runs of codes; a single range would also
			// count the keys between them.
			info->keyboard.dwNumberOfFunctionKeys =
			    Count(ev.keyBits, KEY_F1, KEY_F10) + Count(ev.keyBits, KEY_F11, KEY_F12) + Count(ev.keyBits, KEY_F13, KEY_F24);
			info->keyboard.dwNumberOfIndicators = Count(ev.ledBits, 0, LED_MAX);
			info->keyboard.dwNumberOfKeysTotal = Count(ev.keyBits, 1, BTN_MISC - 1);
		} else {
			info->mouse.dwId = d->absolute ? 1 : 0;
			info->mouse.dwNumberOfButtons = Count(ev.keyBits, BTN_LEFT, BTN_TASK);
			info->mouse.fHasHorizontalWheel = Bit(ev.relBits, REL_HWHEEL);
		}
		return need;
	}
	return Fail(ERROR_INVALID_PARAMETER);
}

// Only the address matters: it is the module handle that GetProcAddress and FreeLibrary compare
// with.
struct Module
{
	int dummy;
} user32;

} // namespace

// Closes the current devices at once but does not scan. Registrations survive, yet no input
// arrives until a list or register call scans again. Null selects ScanDevInput.
void RI_SetDeviceScan(RI_DeviceScan scan)
{
	Forget();
	scanFn = scan;
	scanned = false;
	loggedNone = false;
}

// Empties one device after the other, so reports of different devices are not merged by time.
void RI_Pump()
{
	if (!registered[0] && !registered[1])
		return;
	input_event ev[64];
	for (Device &d : devices) {
		for (;;) {
			const ssize_t n = read(d.ev.fd, ev, sizeof ev);
			// The signed cast matters: read returns -1 when the queue is empty, which as an
			// unsigned value would pass for a large count.
			if (n < (ssize_t)sizeof(input_event))
				break;
			for (ssize_t i = 0; i < n / (ssize_t)sizeof(input_event); i++)
				OnEvent(d, ev[i]);
		}
	}
}

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST *list, UINT *num, UINT cbSize)
{
	if (!num || cbSize != sizeof(RAWINPUTDEVICELIST))
		return Fail(ERROR_INVALID_PARAMETER);
	// A size query always rescans and so renews the handles. The call with a buffer reuses that
	// scan, so its count matches the size just given.
	if (!list || !scanned)
		Scan();
	const UINT count = (UINT)devices.size();
	if (!list) {
		*num = count;
		return 0;
	}
	if (*num < count) {
		*num = count;
		return Fail(ERROR_INSUFFICIENT_BUFFER);
	}
	for (UINT i = 0; i < count; i++)
		list[i] = {devices[i].handle, devices[i].type};
	return count;
}

UINT GetRawInputDeviceInfoA(HANDLE h, UINT cmd, LPVOID data, UINT *size)
{
	return DeviceInfo(h, cmd, data, size, false);
}

UINT GetRawInputDeviceInfoW(HANDLE h, UINT cmd, LPVOID data, UINT *size)
{
	return DeviceInfo(h, cmd, data, size, true);
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE *rid, UINT n, UINT cbSize)
{
	if (!rid || !n || cbSize != sizeof(RAWINPUTDEVICE)) {
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	// All entries are checked before one is applied, so a bad entry leaves the earlier
	// registration untouched. On page 1, usage 2 is the mouse and 6 the keyboard.
	for (UINT i = 0; i < n; i++)
		if (rid[i].usUsagePage != 1 || (rid[i].usUsage != 2 && rid[i].usUsage != 6) ||
		    (rid[i].hwndTarget && !IsWindow(rid[i].hwndTarget))) {
			SetLastError(ERROR_INVALID_PARAMETER);
			return FALSE;
		}
	for (UINT i = 0; i < n; i++) {
		const int slot = rid[i].usUsage == 2 ? 0 : 1;
		// Classes not named in the call keep their state; of two entries for one class the later
		// wins.
		registered[slot] = !(rid[i].dwFlags & RIDEV_REMOVE);
		targets[slot] = registered[slot] ? rid[i].hwndTarget : nullptr;
	}
	if (!scanned)
		Scan();
	if (!listening) {
		WIN_AddSdlEventListener(Listener);
		listening = true;
	}
	return TRUE;
}

UINT GetRawInputData(HRAWINPUT h, UINT cmd, LPVOID data, UINT *size, UINT cbSizeHeader)
{
	if (!size || cbSizeHeader != sizeof(RAWINPUTHEADER) || (cmd != RID_INPUT && cmd != RID_HEADER))
		return Fail(ERROR_INVALID_PARAMETER);
	const uintptr_t serial = (uintptr_t)h;
	const auto it = std::find_if(records.begin(), records.end(), [&](const Stored &s) { return s.serial == serial; });
	if (it == records.end())
		return Fail(ERROR_INVALID_HANDLE);
	// A header request can copy from the start of the record because the header is its first
	// member.
	const UINT need = cmd == RID_INPUT ? it->ri.header.dwSize : (UINT)sizeof(RAWINPUTHEADER);
	if (!data) {
		*size = need;
		return 0;
	}
	if (*size < need)
		return Fail(ERROR_INSUFFICIENT_BUFFER);
	std::memcpy(data, &it->ri, need);
	return need;
}

HMODULE LoadLibraryA(LPCSTR name)
{
	if (name && !strcasecmp(name, "user32.dll"))
		return (HMODULE)&user32;
	SetLastError(126);
	return nullptr;
}

// Names are matched with case, unlike the library name in LoadLibraryA.
FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
	struct Entry
	{
		const char *name;
		FARPROC fn;
	};
	static const Entry entries[] = {
	    {"GetRawInputDeviceList", (FARPROC)&GetRawInputDeviceList},
	    {"GetRawInputDeviceInfoA", (FARPROC)&GetRawInputDeviceInfoA},
	    {"GetRawInputDeviceInfoW", (FARPROC)&GetRawInputDeviceInfoW},
	    {"RegisterRawInputDevices", (FARPROC)&RegisterRawInputDevices},
	    {"GetRawInputData", (FARPROC)&GetRawInputData},
	};
	if (module == (HMODULE)&user32 && name)
		for (const Entry &e : entries)
			if (!std::strcmp(e.name, name))
				return e.fn;
	SetLastError(127);
	return nullptr;
}

// Nothing is counted or unloaded, so the handle keeps working afterwards.
BOOL FreeLibrary(HMODULE module)
{
	return module == (HMODULE)&user32;
}
