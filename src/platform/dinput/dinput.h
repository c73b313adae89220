// dinput.h: DirectInput 8 with action mapping, as the input subsystem calls it.
// Platform layer (dinput). Devices, in enumeration order: each SDL joystick (a gamepad when SDL
// maps it as a game controller, else a joystick), then the system keyboard and the system mouse.
// Joystick data comes from SDL's joystick and controller events, keyboard and mouse data from the
// SDL key and mouse events the message layer hands to its listeners; all of it reaches a device
// only while it is acquired. Only what the engine calls exists. Main thread only.
#pragma once

// The COM base (IUnknown) is the device header's.
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_types.h"

#define DIRECTINPUT_VERSION 0x0800

// Result codes.
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_ACQUIRED ((HRESULT)0x800700AA)
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
#define DIERR_UNPLUGGED ((HRESULT)0x80040209)
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_NOINTERFACE E_NOINTERFACE

// Device types (low byte) and subtypes (second byte).
#define DI8DEVTYPE_DEVICE 0x11
#define DI8DEVTYPE_MOUSE 0x12
#define DI8DEVTYPE_KEYBOARD 0x13
#define DI8DEVTYPE_JOYSTICK 0x14
#define DI8DEVTYPE_GAMEPAD 0x15
#define DI8DEVTYPE_DEVICECTRL 0x19
#define DI8DEVTYPEMOUSE_TRADITIONAL 2
#define DI8DEVTYPEKEYBOARD_PCENH 4
#define DI8DEVTYPEJOYSTICK_STANDARD 2
#define DI8DEVTYPEGAMEPAD_STANDARD 2
#define GET_DIDEVICE_TYPE(t) ((BYTE)(t))
#define GET_DIDEVICE_SUBTYPE(t) ((BYTE)((t) >> 8))

// Cooperative levels.
#define DISCL_EXCLUSIVE 0x01
#define DISCL_NONEXCLUSIVE 0x02
#define DISCL_FOREGROUND 0x04
#define DISCL_BACKGROUND 0x08
#define DISCL_NOWINKEY 0x10

// Enumeration.
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1
#define DIEDBS_MAPPEDPRI1 0x01
#define DIEDBS_MAPPEDPRI2 0x02
#define DIEDBS_RECENTDEVICE 0x10
#define DIEDBS_NEWDEVICE 0x20
#define DIEDBSFL_ATTACHEDONLY 0x0000

// Action maps.
#define DIA_FORCEFEEDBACK 0x01
#define DIA_APPMAPPED 0x02
#define DIA_APPNOMAP 0x04
#define DIA_NORANGE 0x08
#define DIA_APPFIXED 0x10
#define DIAH_UNMAPPED 0x00
#define DIAH_USERCONFIG 0x01
#define DIAH_APPREQUESTED 0x02
#define DIAH_HWAPP 0x04
#define DIAH_HWDEFAULT 0x08
#define DIAH_DEFAULT 0x20
#define DIDBAM_DEFAULT 0x00
#define DIDBAM_PRESERVE 0x01
#define DIDBAM_INITIALIZE 0x04
#define DIDBAM_HWDEFAULTS 0x08
#define DIDSAM_DEFAULT 0x00
#define DIDSAM_NOUSER 0x01
#define DIDSAM_FORCESAVE 0x02
#define DICD_DEFAULT 0x00
#define DICD_EDIT 0x01

// Object ids: type bits and instance number.
#define DIDFT_RELAXIS 0x01
#define DIDFT_ABSAXIS 0x02
#define DIDFT_AXIS 0x03
#define DIDFT_PSHBUTTON 0x04
#define DIDFT_BUTTON 0x0C
#define DIDFT_MAKEINSTANCE(n) ((DWORD)(n) << 8)
#define DIDFT_GETINSTANCE(id) ((WORD)((id) >> 8))

// Semantics: genre in the top byte, control type bits 0x600 (0x200 axis, 0x400 button), the
// relative bit 0x100, priority 2 bit 0x4000, the control index in the low byte.
#define DISEM_GENRE(s) ((DWORD)(s) >> 24)
#define DISEM_TYPE_AXIS 0x200
#define DISEM_TYPE_BUTTON 0x400
#define DISEM_TYPE_MASK 0x600
#define DISEM_PRI2 0x4000
#define DIVIRTUAL_ARCADE_SIDE2SIDE 0x21000000
#define DIKEYBOARD_GENRE 0x81
#define DIMOUSE_GENRE 0x82

// Properties: small integers in place of GUID pointers.
typedef const GUID *REFGUID_PROP;
#define MAKEDIPROP(n) ((const GUID *)(uintptr_t)(n))
#define DIPROP_BUFFERSIZE MAKEDIPROP(1)
#define DIPROP_AXISMODE MAKEDIPROP(2)
#define DIPROP_RANGE MAKEDIPROP(4)
#define DIPROP_DEADZONE MAKEDIPROP(5)
#define DIPROP_USERNAME MAKEDIPROP(25)
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2
#define DIPROPAXISMODE_ABS 0
#define DIPROPAXISMODE_REL 1

struct DIDEVICEINSTANCEW
{
	DWORD dwSize;
	GUID guidInstance; // stable across runs (see DirectInput8Create)
	GUID guidProduct;
	DWORD dwDevType;
	WCHAR tszInstanceName[MAX_PATH];
	WCHAR tszProductName[MAX_PATH];
	GUID guidFFDriver;
	WORD wUsagePage;
	WORD wUsage;
};
typedef const DIDEVICEINSTANCEW *LPCDIDEVICEINSTANCEW;

struct DIACTIONW
{
	UINT_PTR uAppData;
	DWORD dwSemantic;
	DWORD dwFlags;
	LPCWSTR lptszActionName;
	GUID guidInstance; // the device the action is mapped to (BuildActionMap)
	DWORD dwObjID;     // the control on it
	DWORD dwHow;       // DIAH_*
};
typedef DIACTIONW *LPDIACTIONW;

struct DIACTIONFORMATW
{
	DWORD dwSize; // sizeof(DIACTIONFORMATW)
	DWORD dwActionSize; // sizeof(DIACTIONW)
	DWORD dwDataSize;
	DWORD dwNumActions;
	LPDIACTIONW rgoAction;
	GUID guidActionMap;
	DWORD dwGenre;
	DWORD dwBufferSize; // buffered events each device keeps
	LONG lAxisMin, lAxisMax;
	HINSTANCE hInstString;
	FILETIME ftTimeStamp;
	DWORD dwCRC;
	WCHAR tszActionMap[MAX_PATH];
};
typedef DIACTIONFORMATW *LPDIACTIONFORMATW;

struct DIDEVICEOBJECTDATA
{
	DWORD dwOfs; // the object's instance number
	DWORD dwData; // axis position, 0x80/0 for buttons, motion for relative axes
	DWORD dwTimeStamp;
	DWORD dwSequence;
	UINT_PTR uAppData; // the mapped action's value
};
typedef DIDEVICEOBJECTDATA *LPDIDEVICEOBJECTDATA;

struct DIPROPHEADER
{
	DWORD dwSize;
	DWORD dwHeaderSize;
	DWORD dwObj;
	DWORD dwHow;
};
struct DIPROPDWORD
{
	DIPROPHEADER diph;
	DWORD dwData;
};
struct DIPROPRANGE
{
	DIPROPHEADER diph;
	LONG lMin, lMax;
};
struct DIPROPSTRING
{
	DIPROPHEADER diph;
	WCHAR wsz[MAX_PATH];
};

struct DICOLORSET
{
	DWORD dwSize;
	DWORD cTextFore, cTextHighlight, cCalloutLine, cCalloutHighlight, cBorder, cControlFill, cHighlightFill,
	    cAreaFill;
};
struct DICONFIGUREDEVICESPARAMSW
{
	DWORD dwSize;
	DWORD dwcUsers;
	LPWSTR lptszUserNames;
	DWORD dwcFormats;
	LPDIACTIONFORMATW lprgFormats;
	HWND hwnd;
	DICOLORSET dics;
	IUnknown *lpUnkDDSTarget;
};

struct IDirectInputDevice8W : public IUnknown
{
	// Fills the instance record (dwSize must be sizeof(DIDEVICEINSTANCEW)).
	virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEW *pdidi) = 0;
	// One of exclusive / non-exclusive and one of foreground / background, for a live window;
	// DIERR_INVALIDPARAM otherwise. Foreground devices read only while the window has focus.
	virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwFlags) = 0;
	// DIPROP_DEADZONE (device-wide or one axis, 0..10000), DIPROP_BUFFERSIZE; DIERR_ACQUIRED
	// while acquired; DIERR_UNSUPPORTED for others.
	virtual HRESULT SetProperty(REFGUID_PROP rguidProp, const DIPROPHEADER *pdiph) = 0;
	// DIPROP_AXISMODE, DIPROP_DEADZONE, DIPROP_BUFFERSIZE, DIPROP_RANGE, DIPROP_USERNAME.
	virtual HRESULT GetProperty(REFGUID_PROP rguidProp, DIPROPHEADER *pdiph) = 0;
	// DIERR_OTHERAPPHASPRIO while none of our windows has keyboard focus (a headless window
	// counts as focused), DIERR_UNPLUGGED for a detached pad, S_FALSE when already acquired.
	virtual HRESULT Acquire() = 0;
	virtual HRESULT Unacquire() = 0;
	// DIERR_NOTACQUIRED or DIERR_INPUTLOST when the device cannot be read.
	virtual HRESULT Poll() = 0;
	// Takes up to *pdwInOut buffered events, oldest first, and sets *pdwInOut to the number
	// taken (with rgdod null they are dropped uncopied). dwFlags must be 0: peeking is not
	// supported. DI_BUFFEROVERFLOW once after older events were lost to a full buffer.
	virtual HRESULT GetDeviceData(DWORD cbObjectData, LPDIDEVICEOBJECTDATA rgdod, DWORD *pdwInOut,
	                              DWORD dwFlags) = 0;
	// Maps the format's actions onto this device's controls by their semantics: each action this
	// device can serve gets its guidInstance, dwObjID and dwHow; the others are marked
	// DIAH_UNMAPPED. DI_NOEFFECT when nothing maps.
	virtual HRESULT BuildActionMap(LPDIACTIONFORMATW lpdiaf, LPCWSTR lpszUserName, DWORD dwFlags) = 0;
	// Takes the actions mapped to this device as its data format; DIERR_ACQUIRED while acquired.
	// A user name sets DIPROP_USERNAME, DIDSAM_NOUSER clears it.
	virtual HRESULT SetActionMap(LPDIACTIONFORMATW lpdiaf, LPCWSTR lpszUserName, DWORD dwFlags) = 0;
};
typedef IDirectInputDevice8W *LPDIRECTINPUTDEVICE8W;

typedef BOOL (*LPDIENUMDEVICESBYSEMANTICSCBW)(LPCDIDEVICEINSTANCEW lpddi, LPDIRECTINPUTDEVICE8W lpdid,
                                              DWORD dwFlags, DWORD dwRemaining, LPVOID pvRef);
typedef BOOL (*LPDICONFIGUREDEVICESCALLBACK)(IUnknown *lpDDSTarget, LPVOID pvRef);

struct IDirectInput8W : public IUnknown
{
	// Calls back once per present device (order above) with a new device object (the callback
	// AddRefs it to keep it) and the DIEDBS_* flags of what the format maps on it.
	virtual HRESULT EnumDevicesBySemantics(LPCWSTR ptszUserName, LPDIACTIONFORMATW lpdiActionFormat,
	                                       LPDIENUMDEVICESBYSEMANTICSCBW lpCallback, LPVOID pvRef,
	                                       DWORD dwFlags) = 0;
	// GAP: there is no configuration dialog on Linux: DIERR_UNSUPPORTED, with a log line
	// (DIERR_INVALIDPARAM for parameters of another size).
	virtual HRESULT ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK lpdiCallback,
	                                 DICONFIGUREDEVICESPARAMSW *lpdiCDParams, DWORD dwFlags, LPVOID pvRefData) = 0;
};
typedef IDirectInput8W *LPDIRECTINPUT8W;

extern const GUID IID_IDirectInput8W;
extern const GUID IID_IDirectInputDevice8W;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// Creates the DirectInput object (riidltf IID_IDirectInput8W, dwVersion 0x0800). Starts SDL's
// joystick and game-controller support (joystick events also while unfocused: the layer applies
// the foreground rule itself) and listens to the message layer's SDL events.
// DIERR_NOTINITIALIZED when SDL cannot start them.
HRESULT DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID *ppvOut, IUnknown *punkOuter);
