// inp_raw_test.cpp: raw keyboards and mice through the event-device seam: pipes carry real
// struct input_event records into the platform layer, WM_INPUT comes out of the message queue
// and the input subsystem's records count keys and gather motion.
#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/luatest.h"
#include "common/testcommon.h"
#include "common/testwindow.h"
#include "input/inp_main.h"
#include "input/inp_raw.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"
#include "sys/dbg_console.h"

namespace {

// Fake keyboards, mice and tablets are pipes: Scan makes one for each entry of fakeDevices, hands
// the read ends to the platform layer and keeps the write ends in writers. A test fills
// fakeDevices, calls Init, writes event records with Send and then calls Pump, which dispatches
// WM_INPUT to Proc and so on to the counters the test reads. Before the scan there is no pipe to
// write to, and before Pump the records are not yet counted. The last test puts a kernel-made
// device in the place of the pipes.
const int forceHeadless = (setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);

enum Kind
{
	KEYBOARD,
	MOUSE,
	TABLET
};

struct FakeDevice
{
	Kind kind;
	uint16_t bus;
	// Only the pointer is held, so the string must still exist when Scan runs.
	const char *name;
};

std::vector<FakeDevice> fakeDevices;
std::vector<int> writers; // write ends, in the order of fakeDevices
std::string whyNone;

// Bit n lies in byte n / 8 at position n % 8, and the array grows just far enough to hold it.
// BTN_LEFT is 0x110 = 272: bit 0 of byte 34, so an empty array becomes 35 bytes long.
void SetBit(std::vector<uint8_t> &bits, unsigned n)
{
	if (bits.size() <= n / 8)
		bits.resize(n / 8 + 1);
	bits[n / 8] |= (uint8_t)(1 << (n % 8));
}

// Stands in for the search for event devices. Each call closes the former write ends and makes new
// pipes, so writers[i] belongs to fakeDevices[i] of the latest scan. The read ends leave with the
// result and are not closed here.
std::vector<RI_EvdevDevice> Scan(std::string *why)
{
	for (int w : writers)
		close(w);
	writers.clear();
	std::vector<RI_EvdevDevice> out;
	int n = 0;
	for (const FakeDevice &s : fakeDevices) {
		int p[2];
		// Non-blocking ends let a reader empty a pipe without waiting for more. If a pipe cannot
		// be made, the devices built so far are returned.
		if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0)
			break;
		RI_EvdevDevice d;
		d.fd = p[0];
		writers.push_back(p[1]);
		d.node = "event" + std::to_string(n++);
		d.name = s.name;
		d.bus = s.bus;
		d.vendor = 0x046D;
		d.product = 0xC31C;
		if (s.kind == KEYBOARD) {
			// These are the codes 1 to 68: letters, digits and F1 to F10, but not F11 and F12,
			// which come later. The ten function keys expected below agree with this.
			for (unsigned k = KEY_ESC; k <= KEY_F10; k++)
				SetBit(d.keyBits, k);
			SetBit(d.keyBits, KEY_UP);
			SetBit(d.keyBits, KEY_LEFT);
			// LED codes 0 to 2 are Num Lock, Caps Lock and Scroll Lock, the three indicators
			// expected below.
			for (unsigned l = 0; l < 3; l++)
				SetBit(d.ledBits, l);
		} else {
			SetBit(d.keyBits, BTN_LEFT);
			SetBit(d.keyBits, BTN_RIGHT);
			SetBit(d.keyBits, BTN_MIDDLE);
			// Both kinds have the same three buttons; only relative or absolute axes tell a mouse
			// from a tablet.
			if (s.kind == MOUSE) {
				SetBit(d.relBits, REL_X);
				SetBit(d.relBits, REL_Y);
			} else {
				SetBit(d.absBits, ABS_X);
				SetBit(d.absBits, ABS_Y);
				d.absMax[0] = d.absMax[1] = 1000;
			}
		}
		out.push_back(std::move(d));
	}
	if (out.empty())
		*why = whyNone;
	return out;
}

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
	if (APP_OnWmInput(h, m, w, l))
		return 0;
	return DefWindowProcW(h, m, w, l);
}

class RawInput : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		hwnd = window.Handle();
		ASSERT_NE(nullptr, hwnd);
		// Records are made only while one of our windows has the focus, so this comes before any
		// Send.
		SetForegroundWindow(hwnd);
		RI_SetDeviceScan(Scan);
	}
	void TearDown() override
	{
		APP_RawInputFree();
		RI_SetDeviceScan(nullptr);
		for (int w : writers)
			close(w);
		writers.clear();
		// The list is global and would carry its devices over into the next test.
		fakeDevices.clear();
	}
	// Returns the number of devices kept, keyboards and mice together; the two separate counts are
	// dropped.
	uint32_t Init()
	{
		uint32_t mice = 0, kbs = 0;
		return APP_RawInputInit(0, 0, &mice, &kbs);
	}
	static void Send(size_t device, std::vector<input_event> evs)
	{
		// The write must go through whole, since a record cut short would garble those after it.
		// at() throws when the device has no pipe, as before a scan.
		ASSERT_EQ((ssize_t)(evs.size() * sizeof(input_event)),
		          write(writers.at(device), evs.data(), evs.size() * sizeof(input_event)));
	}
	static input_event Ev(uint16_t type, uint16_t code, int32_t value)
	{
		input_event e = {};
		e.type = type;
		e.code = code;
		e.value = value;
		return e;
	}
	void Pump()
	{
		MSG m;
		// Loops until the queue is empty, because one Send can lead to several messages.
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageW(&m);
	}
	fire_test::TestWindow window{u"RawTest", Proc};
	HWND hwnd = nullptr;
};

// A sort key is a part for the name plus 32 for a keyboard or 0 for a mouse. ACPI names give
// 500000, HID 400000, RDP 200000 and others 300000, so an ACPI keyboard has 500032 and an ACPI
// mouse 500000. APP_CompareDescending puts the larger key first.
TEST(RawInputNames, PrefixTestsAndSortKeys)
{
	struct Row
	{
		const char *name;
		bool rdpMouse, rdpKeyboard, acpi, hid;
		uint32_t keyboardKey;
	} rows[] = {
	    {"\\??\\Root#RDP_MOU#0000#{x}", true, false, false, false, 200032},
	    {"\\??\\Root#RDP_KBD#0000#{x}", false, true, false, false, 200032},
	    {"\\??\\Root#RDP_KBD#0000", false, false, false, false, 300032}, // shorter than the prefix
	    {"\\??\\ACPI#PNP0303#event0", false, false, true, false, 500032},
	    {"\\??\\HID#VID_046D&PID_C31C#kb#event4", false, false, false, true, 400032},
	    {"\\??\\Root#uinput#event9", false, false, false, false, 300032},
	    {"\\??\\acpi#lower", false, false, false, false, 300032}, // byte by byte, case counts
	    {"", false, false, false, false, 300032},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.name);
		EXPECT_EQ(r.rdpMouse, APP_IsRdpMouseName(r.name));
		EXPECT_EQ(r.rdpKeyboard, APP_IsRdpKeyboardName(r.name));
		EXPECT_EQ(r.acpi, APP_IsAcpiDeviceName(r.name));
		EXPECT_EQ(r.hid, APP_IsHidDeviceName(r.name));
		EXPECT_EQ(r.keyboardKey, APP_RawSortKey(r.name, true));
		EXPECT_EQ(r.keyboardKey - 32, APP_RawSortKey(r.name, false));
	}
	EXPECT_EQ(0, APP_CompareDescending(7, 7));
	EXPECT_LT(APP_CompareDescending(9, 7), 0);
	EXPECT_GT(APP_CompareDescending(7, 9), 0);
	EXPECT_FALSE(APP_IsAcpiDeviceName(nullptr));
}

// The bus decides the form of the name and with it the order: i8042 gives ACPI, USB and Bluetooth
// give HID, and 0x06 gives Root. Spaces in the kernel's name turn into underscores. The system's
// list stays in scan order; only the subsystem's indexes are sorted.
TEST_F(RawInput, BuiltInFirstThenHidKeyboardsBeforeMiceAndNamesByBus)
{
	fakeDevices = {{MOUSE, BUS_USB, "USB Mouse"},
	         {KEYBOARD, BUS_USB, "USB Keyboard"},
	         {KEYBOARD, 0x06, "Virtual Keyboard"},
	         {KEYBOARD, BUS_I8042, "AT Translated Set 2 keyboard"},
	         {MOUSE, BUS_I8042, "PS/2 Mouse"},
	         {KEYBOARD, BUS_BLUETOOTH, "BT Keyboard"}};
	UINT n = 0;
	// A null list asks only for the count.
	ASSERT_EQ(0u, GetRawInputDeviceList(nullptr, &n, sizeof(RAWINPUTDEVICELIST)));
	ASSERT_EQ(6u, n);
	RAWINPUTDEVICELIST list[6];
	ASSERT_EQ(6u, GetRawInputDeviceList(list, &n, sizeof(RAWINPUTDEVICELIST)));
	EXPECT_EQ((UINT)-1, GetRawInputDeviceList(list, &n, 8)); // a 32-bit record size is refused
	const char *expectPrefix[] = {"\\??\\HID#VID_046D&PID_C31C#USB_Mouse#", "\\??\\HID#VID_046D&PID_C31C#USB_Keyboard#",
	                              "\\??\\Root#Virtual_Keyboard#", "\\??\\ACPI#AT_Translated_Set_2_keyboard#",
	                              "\\??\\ACPI#PS/2_Mouse#", "\\??\\HID#VID_046D&PID_C31C#BT_Keyboard#"};
	for (int i = 0; i < 6; i++) {
		char name[256];
		UINT size = sizeof name;
		ASSERT_NE((UINT)-1, GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &size));
		EXPECT_EQ(0, strncmp(name, expectPrefix[i], strlen(expectPrefix[i]))) << name;
	}
	RID_DEVICE_INFO info = {};
	info.cbSize = sizeof info;
	UINT size = sizeof info;
	ASSERT_EQ(sizeof info, GetRawInputDeviceInfoW(list[1].hDevice, RIDI_DEVICEINFO, &info, &size));
	EXPECT_EQ((DWORD)RIM_TYPEKEYBOARD, info.dwType);
	EXPECT_EQ(10u, info.keyboard.dwNumberOfFunctionKeys);
	EXPECT_EQ(3u, info.keyboard.dwNumberOfIndicators);

	ASSERT_EQ(6u, Init());
	EXPECT_EQ(4u, APP_RawKeyboardCount());
	EXPECT_EQ(2u, APP_RawMouseCount());
	// A key on each keyboard shows which index it got: ACPI, then HID in the system's order,
	// then the rest.
	const size_t kbDevice[] = {3, 1, 5, 2};
	// KEY_A, KEY_S, KEY_D and KEY_F are neighbouring codes, so each keyboard sends a letter of its
	// own. Entry 3 sends A, which must show on index 0 alone; entry 5 sends D, which must show on
	// index 2.
	for (size_t i = 0; i < 4; i++)
		Send(kbDevice[i], {Ev(EV_KEY, KEY_A + (uint16_t)i, 1), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	const int keys[] = {'A', 'S', 'D', 'F'};
	for (uint32_t kb = 0; kb < 4; kb++)
		for (int k = 0; k < 4; k++)
			EXPECT_EQ(kb == (uint32_t)k ? 1u : 0u, APP_RawKeyState(kb, keys[k])) << kb << " " << k;
	// Entry 4 is the PS/2 mouse. Its ACPI name sorts it before the USB mouse, though that one is
	// listed first, so it has index 0. Mouse 2 is past the count and reads 0.
	Send(4, {Ev(EV_KEY, BTN_LEFT, 1), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	EXPECT_EQ(1, APP_RawMouseButton(0, 0));
	EXPECT_EQ(0, APP_RawMouseButton(1, 0));
	EXPECT_EQ(0, APP_RawMouseButton(0, 3));
	EXPECT_EQ(0, APP_RawMouseButton(2, 0));
}

// The kernel gives names of up to 255 characters; the system's form of such a name is longer
// than that and the device is still kept and sorted by its bus.
TEST_F(RawInput, DevicesWithTheLongestKernelNamesAreKept)
{
	static const std::string longName(255, 'k');
	fakeDevices = {{KEYBOARD, BUS_USB, longName.c_str()}, {KEYBOARD, BUS_I8042, longName.c_str()}};
	fire_test::LogSink log;
	ASSERT_EQ(2u, Init()) << log.Text();
	EXPECT_FALSE(log.Has("ERROR")) << log.Text();
	EXPECT_EQ(2u, APP_RawKeyboardCount());
	// The built-in one came first: its key shows on index 0.
	Send(1, {Ev(EV_KEY, KEY_A, 1), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	EXPECT_EQ(1u, APP_RawKeyState(0, 'A'));
	EXPECT_EQ(0u, APP_RawKeyState(1, 'A'));
}

// At most 128 devices are kept, the first ones of the system's list; equal sort keys keep
// that order.
TEST_F(RawInput, AtMost128DevicesAreKeptInTheSystemsOrder)
{
	static std::vector<std::string> names;
	names.clear();
	for (int i = 0; i < 130; i++)
		names.push_back("kb" + std::to_string(i));
	// The pointers are taken in a second loop, when names no longer grows. Growth moves the
	// strings, and a short string may keep its characters inside itself, so earlier pointers would
	// dangle.
	for (const std::string &n : names)
		fakeDevices.push_back({KEYBOARD, BUS_USB, n.c_str()});
	ASSERT_EQ(128u, Init());
	EXPECT_EQ(128u, APP_RawKeyboardCount());
	// Entries 128 and 129 are past the limit, so of these four presses only two are counted, which
	// is the sum checked below.
	for (size_t device : {0, 127, 128, 129})
		Send(device, {Ev(EV_KEY, KEY_A, 1), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	EXPECT_EQ(1u, APP_RawKeyState(0, 'A'));
	EXPECT_EQ(1u, APP_RawKeyState(127, 'A'));
	uint32_t down = 0;
	for (uint32_t kb = 0; kb < 128; kb++)
		down += APP_RawKeyState(kb, 'A');
	EXPECT_EQ(2u, down);
}

// Value 1 is a press, 2 an auto-repeat and 0 a release. A press and two repeats count 1, 2, 3; a
// release sets the count to 0, and a second release leaves it there instead of wrapping below
// zero.
TEST_F(RawInput, KeyCountersWithRepeatsAndReleases)
{
	fakeDevices = {{KEYBOARD, BUS_USB, "kb"}};
	ASSERT_EQ(1u, Init());
	struct Step
	{
		int32_t value;
		uint32_t count;
	} steps[] = {{1, 1}, {2, 2}, {2, 3}, {0, 0}, {0, 0}, {1, 1}};
	for (const Step &s : steps) {
		Send(0, {Ev(EV_KEY, KEY_LEFT, s.value), Ev(EV_SYN, SYN_REPORT, 0)});
		Pump();
		EXPECT_EQ(s.count, APP_RawKeyState(0, VK_LEFT)) << "value " << s.value;
	}
	// Keys outside 0..255 and keyboards past the count read 0.
	EXPECT_EQ(0u, APP_RawKeyState(0, 256));
	EXPECT_EQ(0u, APP_RawKeyState(0, -1));
	EXPECT_EQ(0u, APP_RawKeyState(1, VK_LEFT));
	// A record for virtual key 255 is ignored.
	RAWINPUT ri = {};
	ri.header.dwType = RIM_TYPEKEYBOARD;
	ri.header.hDevice = nullptr;
	UINT n = 1;
	RAWINPUTDEVICELIST dev;
	// The hand-made record needs the handle of a listed device, which ties it to keyboard 0.
	ASSERT_EQ(1u, GetRawInputDeviceList(&dev, &n, sizeof dev));
	ri.header.hDevice = dev.hDevice;
	ri.data.keyboard.VKey = 255;
	ri.data.keyboard.Message = WM_KEYDOWN;
	APP_RawReadKeyboard(&ri);
	EXPECT_EQ(0u, APP_RawKeyState(0, 255));
	// The same record with key 254 is counted, so it was the key, not the handle or the message,
	// that got the first one ignored.
	ri.data.keyboard.VKey = 254;
	APP_RawReadKeyboard(&ri);
	EXPECT_EQ(1u, APP_RawKeyState(0, 254));
	APP_RawKeysClear();
	EXPECT_EQ(0u, APP_RawKeyState(0, VK_LEFT));
}

// Relative X adds up over reports until it is read: 5 + 7 = 12, then 0. Y does not enter the
// value. Absolute X is a position, so reading does not use it up; 500 of 1000 on the scale
// 0..65535 is 32767.5, which reads as 32767.
TEST_F(RawInput, RelativeMotionReadOnceAbsoluteKeepsItsPosition)
{
	fakeDevices = {{MOUSE, BUS_USB, "mouse"}, {TABLET, BUS_USB, "tablet"}};
	ASSERT_EQ(2u, Init());
	Send(0, {Ev(EV_REL, REL_X, 5), Ev(EV_REL, REL_Y, -2), Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_REL, REL_X, 7),
	         Ev(EV_SYN, SYN_REPORT, 0)});
	Send(1, {Ev(EV_ABS, ABS_X, 500), Ev(EV_ABS, ABS_Y, 1000), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	EXPECT_EQ(12, APP_RawMouseWheel(0));
	EXPECT_EQ(0, APP_RawMouseWheel(0));
	EXPECT_EQ(32767, APP_RawMouseWheel(1));
	EXPECT_EQ(32767, APP_RawMouseWheel(1));
	Send(0, {Ev(EV_REL, REL_X, 3), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	// Drops the 3 that nobody has read, but not the tablet's position.
	APP_RawMouseFrameReset();
	EXPECT_EQ(0, APP_RawMouseWheel(0));
	EXPECT_EQ(32767, APP_RawMouseWheel(1));
	EXPECT_EQ(0, APP_RawMouseWheel(2));
}

TEST_F(RawInput, NoDevicesIsLoggedOnceAndFocusGatesRecords)
{
	fire_test::TempDir dir;
	const std::string path = dir.Path() + "/log.txt";
	const std::u16string wpath(path.begin(), path.end());
	S_ConsoleCreate(2, nullptr, nullptr, wpath.c_str(), 0, 0, 0, 0);
	// Scan passes this on as the reason when it finds nothing, and the log line shows it in
	// brackets.
	whyNone = "no event device can be opened: Permission denied";
	EXPECT_EQ(0u, Init());
	EXPECT_EQ(0u, Init());
	S_ConsoleClose();
	const std::string log = fire_test::ReadFile(path);
	const std::string line = "raw input: no devices (no event device can be opened: Permission denied)\n";
	ASSERT_NE(std::string::npos, log.find(line)) << log;
	// The first and the last match are the same one, so two calls of Init logged the line once.
	EXPECT_EQ(log.find(line), log.rfind(line));
	EXPECT_NE(std::string::npos, log.find("raw keyboards:0 mouse0\n"));

	// Records are made only while one of our windows is there to have the focus.
	fakeDevices = {{KEYBOARD, BUS_USB, "kb"}};
	RI_SetDeviceScan(Scan);
	ASSERT_EQ(1u, Init());
	// With the window gone nothing of ours can have the focus, so the key press sent next must not
	// be counted.
	window.Destroy();
	hwnd = nullptr;
	Send(0, {Ev(EV_KEY, KEY_UP, 1)});
	Pump();
	EXPECT_EQ(0u, APP_RawKeyState(0, VK_UP));
}

TEST_F(RawInput, RawKeyboardsAndMiceDrivePlayers)
{
	fakeDevices = {{KEYBOARD, BUS_USB, "kb 0"}, {KEYBOARD, BUS_USB, "kb 1"}, {MOUSE, BUS_USB, "mouse"}};
	APP_CInputUser &in = g_input;
	in = APP_CInputUser{};
	in.Start(true, false, false);
	ASSERT_EQ(1, in.bRawOn);
	EXPECT_EQ(4u, in.nMaxPlayers);
	// System 2 is raw input, the second value is the index within its kind, and the third picks
	// keyboard (0) or mouse (1). So the third player has mouse 0 while the first two have
	// keyboards 0 and 1.
	for (uint32_t p = 0; p < 2; p++)
		in.playerDevice[p] = {2, p, 0, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_RETURN, 'X', 'C', VK_ESCAPE, 0, 0, {0, 0}};
	in.playerDevice[2] = {2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}};

	// One player: either keyboard moves it; auto-repeat makes the count grow.
	in.nPlayers = 1;
	// This is keyboard 1, though player 0 is set to keyboard 0: a lone player is served by both.
	// One press and two repeats make the 3 that slot 11 reads.
	Send(1, {Ev(EV_KEY, KEY_RIGHT, 1), Ev(EV_KEY, KEY_RIGHT, 2), Ev(EV_KEY, KEY_RIGHT, 2)});
	Pump();
	in.Update();
	EXPECT_EQ(3.0f, in.state[0][11]);
	EXPECT_EQ(0.0f, in.state[0][1]); // slots 0..3 stay 0 for raw keyboards
	// Two players: each keyboard its own.
	in.nPlayers = 3;
	Send(0, {Ev(EV_KEY, KEY_UP, 1), Ev(EV_KEY, KEY_ENTER, 1)});
	Send(2, {Ev(EV_REL, REL_X, -4), Ev(EV_KEY, BTN_RIGHT, 1), Ev(EV_SYN, SYN_REPORT, 0)});
	Pump();
	in.Update();
	EXPECT_EQ(1.0f, in.state[0][10]);
	EXPECT_EQ(1.0f, in.state[0][4]);
	EXPECT_EQ(0.0f, in.state[0][11]);
	// No release was sent, so keyboard 1 still holds its count of 3. With more than one player it
	// counts for player 1 alone, and player 0 reads 0 in the same slot.
	EXPECT_EQ(3.0f, in.state[1][11]);
	EXPECT_EQ(0.0f, in.state[1][10]);
	EXPECT_EQ(-4.0f, in.state[2][11]);
	EXPECT_EQ(1.0f, in.state[2][5]);
	EXPECT_EQ(1.0f, in.pressed[0][4]);
	// No new event arrives here: pressed counts the updates during which a slot stays on, not the
	// key repeats.
	in.Update();
	EXPECT_EQ(2.0f, in.pressed[0][4]);
	EXPECT_EQ(0.0f, in.state[2][11]); // the motion was read once
	// Enter was never released, so its key count must be cleared too, or the next Update would
	// turn slot 4 on again.
	in.ClearState();
	in.Update();
	EXPECT_EQ(0.0f, in.state[0][4]);
	in = APP_CInputUser{};
}

TEST_F(RawInput, UinputKeyboardThroughDevInput)
{
	const int ui = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (ui < 0)
		GTEST_SKIP() << "/dev/uinput cannot be opened for writing here (" << strerror(errno)
		             << "): no real event device can be made";
	// Event types and keys must be declared before UI_DEV_CREATE; the kernel drops events that a
	// device did not declare.
	ioctl(ui, UI_SET_EVBIT, EV_KEY);
	for (int k = KEY_ESC; k <= KEY_F10; k++)
		ioctl(ui, UI_SET_KEYBIT, k);
	uinput_setup setup = {};
	setup.id.bustype = BUS_USB;
	setup.id.vendor = 0xF1E0;
	setup.id.product = 0x0001;
	strcpy(setup.name, "fire uinput test keyboard");
	ASSERT_EQ(0, ioctl(ui, UI_DEV_SETUP, &setup));
	ASSERT_EQ(0, ioctl(ui, UI_DEV_CREATE));
	usleep(200000); // the event node appears
	// Null brings back the search for real event devices, which should find the new keyboard.
	RI_SetDeviceScan(nullptr);
	uint32_t mice = 0, kbs = 0;
	APP_RawInputInit(0, 0, &mice, &kbs);
	UINT n = 0;
	GetRawInputDeviceList(nullptr, &n, sizeof(RAWINPUTDEVICELIST));
	std::vector<RAWINPUTDEVICELIST> list(n);
	GetRawInputDeviceList(list.data(), &n, sizeof(RAWINPUTDEVICELIST));
	bool listed = false;
	for (const RAWINPUTDEVICELIST &d : list) {
		char name[256];
		UINT size = sizeof name;
		// The host may have devices of its own, so this one is known by its vendor and product,
		// written as four hex digits each.
		if (GetRawInputDeviceInfoA(d.hDevice, RIDI_DEVICENAME, name, &size) != (UINT)-1 &&
		    strstr(name, "VID_F1E0&PID_0001"))
			listed = true;
	}
	if (!listed) {
		// GTEST_SKIP leaves the test at once, so the device is removed first.
		ioctl(ui, UI_DEV_DESTROY);
		close(ui);
		GTEST_SKIP() << "the uinput device's event node cannot be read here";
	}
	input_event evs[] = {Ev(EV_KEY, KEY_W, 1), Ev(EV_SYN, SYN_REPORT, 0)};
	ASSERT_EQ((ssize_t)sizeof evs, write(ui, evs, sizeof evs));
	usleep(50000);
	Pump();
	uint32_t sum = 0;
	// The index of the new keyboard is not known, so W is added up over all keyboards; one press
	// gives 1.
	for (uint32_t k = 0; k < kbs; k++)
		sum += APP_RawKeyState(k, 'W');
	EXPECT_EQ(1u, sum);
	ioctl(ui, UI_DEV_DESTROY);
	close(ui);
}

} // namespace
