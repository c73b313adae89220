// di_main.cpp: DirectInput8Create, the DirectInput object, the device list and the semantic map.
// Platform layer (dinput). SDL's joystick subsystem is started here once; its events and the
// keyboard and mouse events reach the devices through the message layer's listener.
#include "platform/dinput/di_local.h"

#include "platform/d3dx/d3dx9unknown.h"

#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_text.h"
#include "platform/win32/win_window.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <cstring>

const GUID IID_IDirectInputDevice8W = {0x54D41081, 0xDC15, 0x4833, {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};
const GUID IID_IDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

bool layerStarted = false;

void Listener(const SDL_Event *e)
{
	if (e)
		DI_RouteEvent(*e);
}

void CopyName(WCHAR *dst, const char *utf8)
{
	const std::u16string w = WIN_Utf8ToUtf16(utf8 ? utf8 : "");
	const size_t n = std::min(w.size(), (size_t)MAX_PATH - 1);
	std::copy(w.begin(), w.begin() + n, dst);
	dst[n] = 0;
}

// The system keyboard or mouse.
DI_DeviceInfo SystemDevice(DI_Kind kind, const GUID &guid, DWORD devType, const char *name, WORD usage)
{
	DI_DeviceInfo d{};
	d.kind = kind;
	d.sdlIndex = -1;
	d.inst.dwSize = sizeof d.inst;
	d.inst.guidInstance = d.inst.guidProduct = guid;
	d.inst.dwDevType = devType;
	CopyName(d.inst.tszInstanceName, name);
	CopyName(d.inst.tszProductName, name);
	d.inst.wUsagePage = 1;
	d.inst.wUsage = usage;
	return d;
}

class CDirectInput8 final : public D3DX_CUnknown<IDirectInput8W, IID_IDirectInput8W>
{
  public:
	HRESULT EnumDevicesBySemantics(LPCWSTR user, LPDIACTIONFORMATW f, LPDIENUMDEVICESBYSEMANTICSCBW cb, LPVOID ref,
	                               DWORD flags) override
	{
		if (!f || !cb || f->dwSize != sizeof(DIACTIONFORMATW) || f->dwActionSize != sizeof(DIACTIONW))
			return DIERR_INVALIDPARAM;
		// Events already queued belong to the devices as they were before this listing.
		DI_DrainJoystickEvents();
		const std::vector<DI_DeviceInfo> list = DI_ListDevices();
		for (size_t i = 0; i < list.size(); i++) {
			DWORD mapped = 0;
			IDirectInputDevice8W *dev = DI_CreateDevice(list[i], f, &mapped);
			const BOOL more = cb(&list[i].inst, dev, mapped, (DWORD)(list.size() - i - 1), ref);
			dev->Release();
			if (more == DIENUM_STOP)
				break;
		}
		return DI_OK;
	}

	HRESULT ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK cb, DICONFIGUREDEVICESPARAMSW *params, DWORD flags,
	                         LPVOID ref) override
	{
		if (!params || params->dwSize != sizeof(DICONFIGUREDEVICESPARAMSW))
			return DIERR_INVALIDPARAM;
		// GAP: Windows shows its own device-configuration dialog; Linux has none.
		S_ConsolePrintfI("DirectInput: no device configuration dialog on this system\n");
		return DIERR_UNSUPPORTED;
	}

};

} // namespace

bool DI_StartLayer()
{
	if (layerStarted)
		return true;
	// GAP: SDL drops joystick changes while none of its windows has focus, and an offscreen
	// window never has it; the layer applies DirectInput's foreground rule itself.
	SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
	if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
		S_ConsolePrintfE("DirectInput: SDL joysticks cannot start (%s)\n", SDL_GetError());
		return false;
	}
	SDL_JoystickEventState(SDL_ENABLE);
	SDL_GameControllerEventState(SDL_ENABLE);
	WIN_AddSdlEventListener(Listener);
	layerStarted = true;
	return true;
}

void DI_DrainJoystickEvents()
{
	if (!layerStarted)
		return;
	// Only what SDL already queued: its pump (the message layer's) updates the joysticks.
	SDL_Event ev[32];
	for (;;) {
		const int n = SDL_PeepEvents(ev, 32, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
		if (n <= 0)
			break;
		for (int i = 0; i < n; i++)
			DI_RouteEvent(ev[i]);
	}
}

bool DI_Focused(HWND hwnd, DWORD coopFlags)
{
	if (coopFlags & DISCL_BACKGROUND)
		return true;
	// GAP: an offscreen window never gets keyboard focus; headless, our window counts as focused.
	if (WIN_SdlHeadless())
		return hwnd && IsWindow(hwnd);
	return GetFocus() != nullptr;
}

std::vector<DI_DeviceInfo> DI_ListDevices()
{
	std::vector<DI_DeviceInfo> out;
	const int n = SDL_NumJoysticks();
	std::vector<SDL_JoystickGUID> seen;
	for (int i = 0; i < n; i++) {
		DI_DeviceInfo d{};
		d.sdlIndex = i;
		d.kind = SDL_IsGameController(i) ? DI_KIND_PAD : DI_KIND_JOYSTICK;
		DIDEVICEINSTANCEW &inst = d.inst;
		inst.dwSize = sizeof inst;
		const SDL_JoystickGUID sg = SDL_JoystickGetDeviceGUID(i);
		// The instance GUID is SDL's GUID plus the ordinal among present devices with that GUID,
		// so a pad keeps its GUID (and its player) across runs and re-plugging.
		int ordinal = 0;
		for (const SDL_JoystickGUID &g : seen)
			ordinal += !std::memcmp(g.data, sg.data, sizeof sg.data);
		seen.push_back(sg);
		static_assert(sizeof(GUID) == sizeof(sg.data), "GUID and SDL GUID sizes");
		std::memcpy(&inst.guidProduct, sg.data, sizeof(GUID));
		inst.guidInstance = inst.guidProduct;
		inst.guidInstance.Data4[7] ^= (uint8_t)(0x80 | ordinal);
		inst.dwDevType = d.kind == DI_KIND_PAD ? (DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8))
		                                       : (DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8));
		const char *name = d.kind == DI_KIND_PAD ? SDL_GameControllerNameForIndex(i) : nullptr;
		if (!name)
			name = SDL_JoystickNameForIndex(i);
		CopyName(inst.tszInstanceName, name ? name : "Joystick");
		CopyName(inst.tszProductName, name ? name : "Joystick");
		inst.wUsagePage = 1;
		inst.wUsage = d.kind == DI_KIND_PAD ? 5 : 4;
		out.push_back(d);
	}
	out.push_back(SystemDevice(DI_KIND_KEYBOARD, GUID_SysKeyboard,
	                           DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8), "Keyboard", 6));
	out.push_back(SystemDevice(DI_KIND_MOUSE, GUID_SysMouse, DI8DEVTYPE_MOUSE | (DI8DEVTYPEMOUSE_TRADITIONAL << 8),
	                           "Mouse", 2));
	return out;
}

bool DI_MapSemantic(DI_Kind kind, int numAxes, int numButtons, DWORD sem, DWORD *objId)
{
	const DWORD genre = DISEM_GENRE(sem);
	const DWORD type = sem & DISEM_TYPE_MASK;
	const DWORD index = sem & 0xFF;
	if (genre == DIKEYBOARD_GENRE) {
		// A keyboard semantic names its key by DIK code.
		if (kind != DI_KIND_KEYBOARD || type != DISEM_TYPE_BUTTON || index == 0)
			return false;
		*objId = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(index);
		return true;
	}
	if (genre == DIMOUSE_GENRE) {
		// A mouse semantic names its control by offset: X 0, Y 4, wheel 8, buttons 12...
		if (kind != DI_KIND_MOUSE)
			return false;
		if (type == DISEM_TYPE_BUTTON && index >= DI_MOUSE_BUTTON0 && index < DI_MOUSE_BUTTON0 + 8) {
			*objId = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(index);
			return true;
		}
		if ((type & DISEM_TYPE_AXIS) && type != DISEM_TYPE_MASK && index <= DI_MOUSE_WHEEL && index % 4 == 0) {
			*objId = DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(index);
			return true;
		}
		return false;
	}
	if (genre != DISEM_GENRE(DIVIRTUAL_ARCADE_SIDE2SIDE) || (kind != DI_KIND_PAD && kind != DI_KIND_JOYSTICK))
		return false;
	if (type == DISEM_TYPE_AXIS) {
		// Lateral (1) is X, move (2) is Y.
		const int axis = index == 1 ? 0 : index == 2 ? 1 : -1;
		if (axis < 0 || axis >= numAxes)
			return false;
		*objId = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(4 * axis);
		return true;
	}
	if (type == DISEM_TYPE_BUTTON) {
		// Attack (3), special (4) and menu (0xFD): A, B and Start on a controller, buttons 0,
		// 1 and 2 on a joystick.
		int button = -1;
		if (index == 3)
			button = kind == DI_KIND_PAD ? SDL_CONTROLLER_BUTTON_A : 0;
		else if (index == 4)
			button = kind == DI_KIND_PAD ? SDL_CONTROLLER_BUTTON_B : 1;
		else if (index == 0xFD)
			button = kind == DI_KIND_PAD ? SDL_CONTROLLER_BUTTON_START : 2;
		if (button < 0 || button >= numButtons)
			return false;
		*objId = DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(DI_JOY_BUTTON0 + button);
		return true;
	}
	return false;
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID *out, IUnknown *outer)
{
	if (!out)
		return DIERR_INVALIDPARAM;
	*out = nullptr;
	if (outer || version != DIRECTINPUT_VERSION)
		return DIERR_INVALIDPARAM;
	if (riid != IID_IDirectInput8W)
		return DIERR_NOINTERFACE;
	if (!DI_StartLayer())
		return DIERR_NOTINITIALIZED;
	*out = static_cast<IDirectInput8W *>(new CDirectInput8());
	return DI_OK;
}
