// rawinput.h: raw input (each physical keyboard and mouse on its own) and the run-time lookup of
// its functions in "user32.dll".
// Platform layer (dinput). GAP: SDL gives keys without their device and merges all mice, so raw
// input reads the Linux event devices (/dev/input/event*) this process may open read-only; they
// are never grabbed. With no readable device (permissions, a container, Xvfb) the device list is
// empty and that is logged once with the reason. Records are made only while one of our windows
// has keyboard focus (a headless window counts as focused) and arrive as WM_INPUT messages among
// the others, read at every pump of the message layer. Main thread only.
#pragma once

#include "platform/win32/win_types.h"

#include <string>
#include <vector>

struct HRAWINPUT__;
typedef HRAWINPUT__ *HRAWINPUT;

#define RIM_TYPEMOUSE 0
#define RIM_TYPEKEYBOARD 1
#define RIM_TYPEHID 2
#define RIM_INPUT 0
#define RID_INPUT 0x10000003
#define RID_HEADER 0x10000005
#define RIDI_DEVICENAME 0x20000007
#define RIDI_DEVICEINFO 0x2000000b
#define RIDEV_REMOVE 0x00000001

#define RI_KEY_MAKE 0
#define RI_KEY_BREAK 1
#define RI_KEY_E0 2
#define MOUSE_MOVE_RELATIVE 0
#define MOUSE_MOVE_ABSOLUTE 1
#define RI_MOUSE_LEFT_BUTTON_DOWN 0x0001
#define RI_MOUSE_LEFT_BUTTON_UP 0x0002
#define RI_MOUSE_RIGHT_BUTTON_DOWN 0x0004
#define RI_MOUSE_RIGHT_BUTTON_UP 0x0008
#define RI_MOUSE_MIDDLE_BUTTON_DOWN 0x0010
#define RI_MOUSE_MIDDLE_BUTTON_UP 0x0020
#define RI_MOUSE_WHEEL 0x0400

#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122
#endif

struct RAWINPUTDEVICELIST
{
	HANDLE hDevice;
	DWORD dwType;
};
struct RAWINPUTDEVICE
{
	USHORT usUsagePage;
	USHORT usUsage;
	DWORD dwFlags;
	HWND hwndTarget; // null: the window with the keyboard focus
};
struct RAWINPUTHEADER
{
	DWORD dwType;
	DWORD dwSize;
	HANDLE hDevice;
	WPARAM wParam;
};
struct RAWMOUSE
{
	USHORT usFlags;
	union
	{
		ULONG ulButtons;
		struct
		{
			USHORT usButtonFlags;
			USHORT usButtonData;
		};
	};
	ULONG ulRawButtons;
	LONG lLastX; // motion, or 0..65535 with MOUSE_MOVE_ABSOLUTE
	LONG lLastY;
	ULONG ulExtraInformation;
};
struct RAWKEYBOARD
{
	USHORT MakeCode;
	USHORT Flags;
	USHORT Reserved;
	USHORT VKey;
	UINT Message; // WM_KEYDOWN (auto-repeat included) or WM_KEYUP
	ULONG ExtraInformation;
};
struct RAWINPUT
{
	RAWINPUTHEADER header;
	union
	{
		RAWMOUSE mouse;
		RAWKEYBOARD keyboard;
	} data;
};
struct RID_DEVICE_INFO_MOUSE
{
	DWORD dwId;
	DWORD dwNumberOfButtons;
	DWORD dwSampleRate;
	BOOL fHasHorizontalWheel;
};
struct RID_DEVICE_INFO_KEYBOARD
{
	DWORD dwType;
	DWORD dwSubType;
	DWORD dwKeyboardMode;
	DWORD dwNumberOfFunctionKeys;
	DWORD dwNumberOfIndicators;
	DWORD dwNumberOfKeysTotal;
};
struct RID_DEVICE_INFO_HID
{
	DWORD dwVendorId;
	DWORD dwProductId;
	DWORD dwVersionNumber;
	USHORT usUsagePage;
	USHORT usUsage;
};
struct RID_DEVICE_INFO
{
	DWORD cbSize;
	DWORD dwType;
	union
	{
		RID_DEVICE_INFO_MOUSE mouse;
		RID_DEVICE_INFO_KEYBOARD keyboard;
		RID_DEVICE_INFO_HID hid;
	};
};

// GAP: the record sizes are those of this 64-bit build; a size argument other than sizeof of the
// record is refused ((UINT)-1 or FALSE, ERROR_INVALID_PARAMETER).
// Lists the devices (scanning them again when pRawInputDeviceList is null): with a null list
// *puiNumDevices gets the count and 0 is returned; a list too small gives (UINT)-1 and
// ERROR_INSUFFICIENT_BUFFER; otherwise the number written.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST *pRawInputDeviceList, UINT *puiNumDevices, UINT cbSize);
// RIDI_DEVICENAME (characters with the terminator) or RIDI_DEVICEINFO (bytes; cbSize set by the
// caller). With pData null *pcbSize gets the size and 0 is returned; (UINT)-1 for a buffer too
// small (*pcbSize set) or an unknown handle.
UINT GetRawInputDeviceInfoA(HANDLE hDevice, UINT uiCommand, LPVOID pData, UINT *pcbSize);
UINT GetRawInputDeviceInfoW(HANDLE hDevice, UINT uiCommand, LPVOID pData, UINT *pcbSize);
// Usage page 1, usage 2 (mouse) or 6 (keyboard); RIDEV_REMOVE stops one.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE *pRawInputDevices, UINT uiNumDevices, UINT cbSize);
// RID_INPUT or RID_HEADER of a WM_INPUT's lParam; as GetRawInputDeviceInfoA for sizes. The last
// 1024 records stay readable.
UINT GetRawInputData(HRAWINPUT hRawInput, UINT uiCommand, LPVOID pData, UINT *pcbSize, UINT cbSizeHeader);

// Run-time lookup: "user32.dll" (any case) is the only module; its entries are the raw-input
// functions above. Null and ERROR_MOD_NOT_FOUND (126) / ERROR_PROC_NOT_FOUND (127) otherwise.
typedef void (*FARPROC)();
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hModule);

// The seam: one event device as the layer sees it. The layer owns `fd` (a non-blocking source of
// struct input_event records) and closes it when the devices are scanned again.
struct RI_EvdevDevice
{
	int fd = -1;
	std::string node; // "event3"
	std::string name; // the device's own name
	uint16_t bus = 0, vendor = 0, product = 0;
	std::vector<uint8_t> keyBits, relBits, absBits, ledBits; // EVIOCGBIT bitmaps, LSB first
	int absMin[2] = {0, 0}, absMax[2] = {0, 0};              // ABS_X, ABS_Y
};
// Lists the devices; fills *whyNone when there are none. The default reads /dev/input.
typedef std::vector<RI_EvdevDevice> (*RI_DeviceScan)(std::string *whyNone);
// Replaces the scan (tests); null restores the default. Forgets the current devices.
void RI_SetDeviceScan(RI_DeviceScan scan);
// Reads every device now and posts WM_INPUT for what it made (the message layer calls it at
// every pump once raw input is registered; tests may call it directly).
void RI_Pump();
