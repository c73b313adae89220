// inp_raw.h: raw keyboards and mice, each physical device with its own record.
// Subsystem: input. Built on the platform's raw input (platform/dinput/rawinput.h), whose entries
// are looked up in "user32.dll" at run time. Devices are ordered built-in first (ACPI names),
// then HID, then others, keyboards before mice of a class; scripts address them by these
// indexes. Main thread only.
#pragma once

#include "platform/dinput/rawinput.h"

#include <cstdint>

#define APP_RAW_MAX_DEVICES 128

struct APP_rawKeyboard_s
{
	HANDLE hDevice;
	uint32_t keys[256]; // key-down records since the key went down (auto-repeat counts), 0 after up
};

struct APP_rawMouse_s
{
	HANDLE hDevice;
	int32_t x, y;       // motion since the last reset, or the last absolute position
	uint8_t bAbsolute;  // set once the device reports absolute motion; never cleared
	uint8_t buttons[3]; // left, right, middle
};

// Lists, orders and registers the devices. Returns mice + keyboards kept (0 on failure, logged),
// with the counts through the out arguments. Remote-desktop devices are kept only when asked.
uint32_t APP_RawInputInit(int includeRdpMice, int includeRdpKeyboards, uint32_t *mice, uint32_t *keyboards);
// Reads one WM_INPUT record into its device's record; 1 when read, 0 on failure (logged).
int APP_RawInputRead(HRAWINPUT hRawInput);
// 1 for WM_INPUT (after reading lParam), else 0.
int APP_OnWmInput(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void APP_RawReadKeyboard(const RAWINPUT *raw);
void APP_RawReadMouse(const RAWINPUT *raw);
// The counter of `key` on keyboard `kb`; 0 for a keyboard at or above the count or a key
// outside 0..255.
uint32_t APP_RawKeyState(uint32_t kb, int key);
// The flag of button 0..2 of mouse `m`; 0 for anything else.
int APP_RawMouseButton(uint32_t m, uint32_t button);
// Mouse m's x; a relative mouse's x is then reset, so each reading gives the motion since the
// last one. 0 for a mouse at or above the count.
int32_t APP_RawMouseWheel(uint32_t m);
// Zeroes x and y of every relative mouse (an absolute one keeps its position).
void APP_RawMouseFrameReset();
void APP_RawKeysClear();
// Frees the tables; both counts 0.
void APP_RawInputFree();
// Registers mice and keyboards for WM_INPUT; 1 on success.
int APP_RegisterRawDevices();
uint32_t APP_RawKeyboardCount();
uint32_t APP_RawMouseCount();

bool APP_IsRdpMouseName(const char *name);
bool APP_IsRdpKeyboardName(const char *name);
bool APP_IsAcpiDeviceName(const char *name);
bool APP_IsHidDeviceName(const char *name);
// The sort order for the device list: larger key first; equal keys compare equal (0).
int APP_CompareDescending(uint32_t a, uint32_t b);
// The sort key of a device: 200000 remote desktop, 400000 HID, 500000 ACPI, 300000 others;
// keyboards 32 more.
uint32_t APP_RawSortKey(const char *name, bool keyboard);
