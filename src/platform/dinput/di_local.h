// di_local.h: the DirectInput layer's device object and its event routing (private).
// Platform layer (dinput). A device object stands for one SDL joystick or game controller, the
// system keyboard or the system mouse; the layer keeps every live one in a list and hands each
// SDL event to the devices it concerns.
#pragma once

#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <deque>
#include <string>
#include <vector>

enum DI_Kind
{
	DI_KIND_PAD,      // an SDL game controller
	DI_KIND_JOYSTICK, // an SDL joystick without a controller mapping
	DI_KIND_KEYBOARD,
	DI_KIND_MOUSE
};

// Object offsets: joystick axes 4 × axis, buttons 48 + button (the joystick state record's
// layout); keyboard keys at their DIK code; mouse X 0, Y 4, wheel 8, buttons 12 + button.
#define DI_JOY_BUTTON0 48
#define DI_MOUSE_WHEEL 8
#define DI_MOUSE_BUTTON0 12

// What one present device is, before a device object opens it.
struct DI_DeviceInfo
{
	DI_Kind kind;
	int sdlIndex; // joystick index for SDL_JoystickOpen / SDL_GameControllerOpen, -1 otherwise
	DIDEVICEINSTANCEW inst;
};

// The devices present now, in enumeration order.
std::vector<DI_DeviceInfo> DI_ListDevices();

// Maps one semantic onto a device of this kind; objId and dwOfs of the control, false when the
// semantic is not for this device. numAxes / numButtons bound a joystick's controls.
bool DI_MapSemantic(DI_Kind kind, int numAxes, int numButtons, DWORD semantic, DWORD *objId);

// A new device object (one reference) for a listed device; *mapped gets the DIEDBS_* flags of
// what `format` maps on it.
IDirectInputDevice8W *DI_CreateDevice(const DI_DeviceInfo &info, const DIACTIONFORMATW *format, DWORD *mapped);
// Hands one SDL event to every live device.
void DI_RouteEvent(const SDL_Event &e);

// Starts SDL's joystick support once and joins the message layer's listeners.
bool DI_StartLayer();
// Takes the joystick and controller events waiting in SDL's queue and routes them.
void DI_DrainJoystickEvents();
// True when a device with this cooperative level may be acquired now.
bool DI_Focused(HWND hwnd, DWORD coopFlags);
