// inp_raw.cpp: raw keyboards and mice (see inp_raw.h).
#include "input/inp_raw.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_msg.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps one record per physical keyboard and mouse, filled from WM_INPUT messages and read by
// device index. APP_RawInputInit looks up the system's entries, lists and sorts the devices,
// builds the two tables and registers for the messages. After that APP_OnWmInput hands a message
// to APP_RawInputRead, which fetches the record and passes it to the keyboard or mouse reader;
// these find the table entry by device handle. The query functions read the same tables through
// the shared state. Device indexes hold only until the tables are freed or built again.
typedef UINT (*GetListFn)(RAWINPUTDEVICELIST *, UINT *, UINT);
typedef UINT (*GetInfoAFn)(HANDLE, UINT, LPVOID, UINT *);
typedef BOOL (*RegisterFn)(const RAWINPUTDEVICE *, UINT, UINT);
typedef UINT (*GetDataFn)(HRAWINPUT, UINT, LPVOID, UINT *, UINT);

// State shared by all functions here. The counts bound the loops over the two tables, so tables
// and counts have to change together, as APP_RawInputFree does.
struct RawState
{
	GetListFn getList = nullptr;
	GetInfoAFn getInfoA = nullptr;
	RegisterFn registerDevices = nullptr;
	GetDataFn getData = nullptr;
	uint32_t nKeyboards = 0, nMice = 0;
	APP_rawKeyboard_s *keyboards = nullptr;
	APP_rawMouse_s *mice = nullptr;
	uint32_t bufferCapacity = 0;
	uint8_t *buffer = nullptr;
	bool initialised = false;
	int includeRdpMice = 0, includeRdpKeyboards = 0;
	// Device lines are printed until one init succeeds; later inits print only the totals.
	bool details = true;
} raw;

// A listed device while init filters and sorts. Only the handle outlives init, copied into the
// device's table entry.
struct Kept
{
	HANDLE handle;
	DWORD type;
	uint32_t listIndex;
	// From APP_RawSortKey; a larger key comes earlier and so gets a lower device index.
	uint32_t key;
	std::string name; // the device's name, whatever its length
	RID_DEVICE_INFO info;
};

bool Prefix(const char *name, const char *prefix)
{
	// A null name matches no prefix. The comparison is case-sensitive.
	return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool APP_IsRdpMouseName(const char *name)
{
	return Prefix(name, "\\??\\Root#RDP_MOU#0000#");
}

bool APP_IsRdpKeyboardName(const char *name)
{
	return Prefix(name, "\\??\\Root#RDP_KBD#0000#");
}

bool APP_IsAcpiDeviceName(const char *name)
{
	return Prefix(name, "\\??\\ACPI#");
}

bool APP_IsHidDeviceName(const char *name)
{
	return Prefix(name, "\\??\\HID#");
}

int APP_CompareDescending(uint32_t a, uint32_t b)
{
	// Compares instead of subtracting, as an unsigned difference would wrap. For 500032 and 400032
	// the result is -1, so the ACPI keyboard goes first.
	return a > b ? -1 : a < b ? 1 : 0;
}

uint32_t APP_RawSortKey(const char *name, bool keyboard)
{
	uint32_t key = 300000;
	if (APP_IsRdpMouseName(name) || APP_IsRdpKeyboardName(name))
		key = 200000;
	else if (APP_IsHidDeviceName(name))
		key = 400000;
	else if (APP_IsAcpiDeviceName(name))
		key = 500000;
	// The 32 is far below the 100000 between classes, so it only orders devices within a class: a
	// HID keyboard (400032) precedes a HID mouse (400000) but follows an ACPI mouse (500000).
	return key + (keyboard ? 32 : 0);
}

// May be called repeatedly, since freeing null does nothing. The looked-up entries stay, so
// registration still works afterwards.
void APP_RawInputFree()
{
	std::free(raw.mice);
	std::free(raw.keyboards);
	std::free(raw.buffer);
	raw.mice = nullptr;
	raw.keyboards = nullptr;
	raw.buffer = nullptr;
	// The capacity must fall to 0 with the buffer: APP_RawInputRead then allocates a new one
	// instead of writing through null.
	raw.bufferCapacity = 0;
	raw.nMice = raw.nKeyboards = 0;
}

int APP_RegisterRawDevices()
{
	// Usage page 1 with usage 2 is the mouse and with usage 6 the keyboard. The null window makes
	// the messages follow the keyboard focus.
	RAWINPUTDEVICE rid[2] = {{1, 2, 0, nullptr}, {1, 6, 0, nullptr}};
	if (!raw.registerDevices || !raw.registerDevices(rid, 2, sizeof(RAWINPUTDEVICE))) {
		S_ConsolePrintf("ERROR register raw devices %d, 0x%x\n", (int)GetLastError(), (unsigned)GetLastError());
		return 0;
	}
	return 1;
}

uint32_t APP_RawInputInit(int includeRdpMice, int includeRdpKeyboards, uint32_t *outMice, uint32_t *outKeyboards)
{
	HMODULE user32 = LoadLibraryA("user32.dll");
	raw.getList = (GetListFn)GetProcAddress(user32, "GetRawInputDeviceList");
	raw.getInfoA = (GetInfoAFn)GetProcAddress(user32, "GetRawInputDeviceInfoA");
	raw.registerDevices = (RegisterFn)GetProcAddress(user32, "RegisterRawInputDevices");
	raw.getData = (GetDataFn)GetProcAddress(user32, "GetRawInputData");
	if (!raw.getList || !raw.getInfoA || !raw.registerDevices || !raw.getData)
		return 0;

	// The old tables go before the listing starts, so a failure from here on leaves no devices and
	// both counts 0.
	APP_RawInputFree();
	raw.includeRdpMice = includeRdpMice;
	raw.includeRdpKeyboards = includeRdpKeyboards;
	UINT count = 0;
	// With a null list the call only stores the number of devices, and returns 0 on success.
	if (raw.getList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) {
		S_ConsolePrintf("ERROR: Unable to count raw input devices.\n");
		return 0;
	}
	std::vector<RAWINPUTDEVICELIST> list(count);
	if (count && raw.getList(list.data(), &count, sizeof(RAWINPUTDEVICELIST)) == (UINT)-1) {
		S_ConsolePrintf("ERROR: Unable to get raw input device list.\n");
		return 0;
	}
	list.resize(count);

	// At most APP_RAW_MAX_DEVICES devices are kept: the local list has no more room.
	std::vector<Kept> kept;
	// The limit counts accepted devices, not listed ones, and applies before the sort: with more
	// than 128 the first 128 in the system's order are kept, whatever their keys.
	for (uint32_t i = 0; i < list.size() && kept.size() < APP_RAW_MAX_DEVICES; i++) {
		Kept k{};
		k.handle = list[i].hDevice;
		k.type = list[i].dwType;
		k.listIndex = i;
		UINT size = 0;
		if (raw.getInfoA(k.handle, RIDI_DEVICENAME, nullptr, &size) != 0) {
			S_ConsolePrintf("ERROR: Unable to get size of raw input device name.\n");
			return 0;
		}
		// The extra zeroed byte guarantees a terminator whatever the call writes within size.
		char *name = (char *)std::calloc((size_t)size + 1, 1);
		if (!name) {
			S_ConsolePrintf("ERROR: Unable to allocate memory for device name.\n");
			return 0;
		}
		if (raw.getInfoA(k.handle, RIDI_DEVICENAME, name, &size) == (UINT)-1) {
			std::free(name);
			S_ConsolePrintf("ERROR: Unable to get raw input device name.\n");
			return 0;
		}
		k.name = name;
		std::free(name);
		k.info.cbSize = sizeof k.info;
		UINT infoSize = sizeof k.info;
		// The details are used only in the console lines below, not for filtering or sorting.
		GetRawInputDeviceInfoW(k.handle, RIDI_DEVICEINFO, &k.info, &infoSize);
		if (k.type == RIM_TYPEKEYBOARD) {
			if (APP_IsRdpKeyboardName(k.name.c_str()) && !includeRdpKeyboards)
				continue;
		} else if (k.type == RIM_TYPEMOUSE) {
			if (APP_IsRdpMouseName(k.name.c_str()) && !includeRdpMice)
				continue;
		} else {
			// Raw input also lists devices that are neither keyboard nor mouse; they get no
			// record.
			continue;
		}
		k.key = APP_RawSortKey(k.name.c_str(), k.type == RIM_TYPEKEYBOARD);
		kept.push_back(k);
	}
	// A stable sort: devices of one key stay in the system's order.
	std::stable_sort(kept.begin(), kept.end(),
	                 [](const Kept &a, const Kept &b) { return APP_CompareDescending(a.key, b.key) < 0; });

	uint32_t nKb = 0, nMice = 0;
	for (const Kept &k : kept)
		(k.type == RIM_TYPEKEYBOARD ? nKb : nMice)++;
	raw.buffer = (uint8_t *)std::malloc(8192);
	raw.bufferCapacity = raw.buffer ? 2048 : 0;
	// At least one element is requested, so a null result means a failed allocation and not an
	// empty class of devices.
	raw.keyboards = (APP_rawKeyboard_s *)std::calloc(nKb ? nKb : 1, sizeof(APP_rawKeyboard_s));
	raw.mice = (APP_rawMouse_s *)std::calloc(nMice ? nMice : 1, sizeof(APP_rawMouse_s));
	if (!raw.buffer || !raw.keyboards || !raw.mice) {
		S_ConsolePrintf("ERROR: Unable to allocate memory for raw input mice.\n");
		APP_RawInputFree();
		return 0;
	}
	// Keyboards and mice are numbered separately in sorted order. With keys 500032, 400032 and
	// 400000 the first two become keyboards 0 and 1 and the last becomes mouse 0.
	uint32_t kb = 0, ms = 0;
	for (uint32_t pos = 0; pos < kept.size(); pos++) {
		const Kept &k = kept[pos];
		const int cls = APP_IsAcpiDeviceName(k.name.c_str()) ? 1 : 0;
		if (k.type == RIM_TYPEKEYBOARD) {
			raw.keyboards[kb++].hDevice = k.handle;
			if (raw.details) {
				S_ConsolePrintf("idx:%d;RI:%2d:so:%2d:dev:%2d:acpi:%2d:%s====", (int)pos, (int)k.listIndex, (int)k.key,
				                (int)k.type, cls, k.name.c_str());
				S_ConsolePrintf("KBmod:%d;", (int)k.info.keyboard.dwKeyboardMode);
				S_ConsolePrintf("fkeys:%d;", (int)k.info.keyboard.dwNumberOfFunctionKeys);
				S_ConsolePrintf("indi:%d;", (int)k.info.keyboard.dwNumberOfIndicators);
				S_ConsolePrintf("total:%d;", (int)k.info.keyboard.dwNumberOfKeysTotal);
				S_ConsolePrintf("type:%d;", (int)k.info.keyboard.dwType);
				S_ConsolePrintf("Subtype:%d;\n", (int)k.info.keyboard.dwSubType);
			}
		} else {
			raw.mice[ms++].hDevice = k.handle;
			if (raw.details)
				S_ConsolePrintf("idx:%d;RI:%2d:so:%2d:dev:%2d:acpi:%2d:%s\n", (int)pos, (int)k.listIndex, (int)k.key,
				                (int)k.type, cls, k.name.c_str());
		}
	}
	raw.nKeyboards = nKb;
	raw.nMice = nMice;
	// Registration comes last, when the handles and counts are in place for the first messages. On
	// failure the free also resets the counts set just above.
	if (!APP_RegisterRawDevices()) {
		S_ConsolePrintf("ERROR: Unable to register raw input (2).\n");
		APP_RawInputFree();
		return 0;
	}
	if (outMice)
		*outMice = nMice;
	if (outKeyboards)
		*outKeyboards = nKb;
	raw.initialised = true;
	S_ConsolePrintf("raw keyboards:%d mouse%d\n", (int)nKb, (int)nMice);
	raw.details = false;
	// Also 0 when the init succeeded but kept no device.
	return nMice + nKb;
}

int APP_RawInputRead(HRAWINPUT h)
{
	if (!raw.getData)
		return 0;
	UINT size = 0;
	// The first call, without a buffer, only asks for the record's size.
	if (raw.getData(h, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) {
		S_ConsolePrintf("ERROR: Unable to add to get size of raw input header.\n");
		return 0;
	}
	// The buffer only grows. It is freed and not reallocated, as the old record is no longer
	// needed. After a failed allocation the capacity is 0, so the next record tries again.
	if (size > raw.bufferCapacity) {
		std::free(raw.buffer);
		raw.buffer = (uint8_t *)std::malloc(size);
		raw.bufferCapacity = raw.buffer ? size : 0;
		if (!raw.buffer) {
			S_ConsolePrintf("ERROR: Unable to allocate memory for raw input header.\n");
			return 0;
		}
	}
	// The call returns the bytes copied, so any other number than the size asked for, including
	// the error value, rejects the record.
	if (raw.getData(h, RID_INPUT, raw.buffer, &size, sizeof(RAWINPUTHEADER)) != size) {
		S_ConsolePrintf("ERROR: Unable to add to get raw input header.\n");
		return 0;
	}
	const RAWINPUT *ri = (const RAWINPUT *)raw.buffer;
	if (ri->header.dwType == RIM_TYPEKEYBOARD)
		APP_RawReadKeyboard(ri);
	else if (ri->header.dwType == RIM_TYPEMOUSE)
		APP_RawReadMouse(ri);
	return 1;
}

int APP_OnWmInput(HWND, UINT msg, WPARAM, LPARAM lParam)
{
	if (msg != WM_INPUT)
		return 0;
	// The message counts as handled even if reading the record failed; the result is not passed
	// on.
	APP_RawInputRead((HRAWINPUT)lParam);
	return 1;
}

void APP_RawReadKeyboard(const RAWINPUT *ri)
{
	const RAWKEYBOARD &k = ri->data.keyboard;
	for (uint32_t i = 0; i < raw.nKeyboards; i++) {
		// Records from devices without an entry, such as filtered ones, are ignored. Codes from
		// 255 up are dropped, which also keeps the index inside the 256 counters.
		if (raw.keyboards[i].hDevice != ri->header.hDevice || k.VKey >= 255)
			continue;
		if (k.Message == WM_KEYDOWN)
			raw.keyboards[i].keys[k.VKey]++;
		else
			raw.keyboards[i].keys[k.VKey] = 0;
	}
}

void APP_RawReadMouse(const RAWINPUT *ri)
{
	const RAWMOUSE &m = ri->data.mouse;
	for (uint32_t i = 0; i < raw.nMice; i++) {
		APP_rawMouse_s &r = raw.mice[i];
		if (r.hDevice != ri->header.hDevice)
			continue;
		// The mode is the one set by earlier records; this record's own flag is looked at below.
		if (r.bAbsolute) {
			r.x = m.lLastX;
			r.y = m.lLastY;
		} else {
			r.x += m.lLastX;
			r.y += m.lLastY;
		}
		if (m.usFlags & MOUSE_MOVE_ABSOLUTE) {
			// The first absolute record is taken as a position too, not as motion.
			if (!r.bAbsolute) {
				r.x = m.lLastX;
				r.y = m.lLastY;
			}
			r.bAbsolute = 1;
		}
		const USHORT f = m.usButtonFlags;
		for (int b = 0; b < 3; b++) {
			// Each button has two neighbouring bits, down then up: 1 and 2 for left, 4 and 8 for
			// right, 16 and 32 for middle. The up test comes second, so a record with both bits
			// leaves the button released.
			const USHORT down = (USHORT)(1 << (2 * b)), up = (USHORT)(2 << (2 * b));
			if (f & down)
				r.buttons[b] = 1;
			if (f & up)
				r.buttons[b] = 0;
		}
	}
}

uint32_t APP_RawKeyState(uint32_t kb, int key)
{
	if (kb >= raw.nKeyboards || !raw.keyboards || key < 0 || key > 255)
		return 0;
	return raw.keyboards[kb].keys[key];
}

int APP_RawMouseButton(uint32_t m, uint32_t button)
{
	if (m >= raw.nMice || !raw.mice || button >= 3)
		return 0;
	return raw.mice[m].buttons[button];
}

int32_t APP_RawMouseWheel(uint32_t m)
{
	if (m >= raw.nMice || !raw.mice)
		return 0;
	const int32_t x = raw.mice[m].x;
	// Only x is reset here; y keeps adding up until APP_RawMouseFrameReset. Motions of 3 and 4
	// read as 7 once, then as 0.
	if (!raw.mice[m].bAbsolute)
		raw.mice[m].x = 0;
	return x;
}

void APP_RawMouseFrameReset()
{
	for (uint32_t i = 0; raw.mice && i < raw.nMice; i++)
		if (!raw.mice[i].bAbsolute)
			raw.mice[i].x = raw.mice[i].y = 0;
}

// Only the counters go, the devices stay. A key still held counts from 1 again at its next
// key-down record.
void APP_RawKeysClear()
{
	for (uint32_t i = 0; raw.keyboards && i < raw.nKeyboards; i++)
		std::memset(raw.keyboards[i].keys, 0, sizeof raw.keyboards[i].keys);
}

uint32_t APP_RawKeyboardCount()
{
	return raw.nKeyboards;
}

uint32_t APP_RawMouseCount()
{
	return raw.nMice;
}
