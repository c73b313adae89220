// inp_di.h: DirectInput devices for up to four players through action mapping.
// Subsystem: input. One action format of 17 actions in one of four key layouts; the device
// manager enumerates the devices by it, keeps which player owns which device in the registry
// (HKEY_CURRENT_USER\<key name>, one value per device named by its instance GUID holding the
// owner's name), assigns free devices, and sets each device's action map. Each frame one device
// per player is read into a player record. Main thread only.
#pragma once

#include "platform/dinput/dinput.h"
#include "platform/win32/win_registry.h"

#include <cstdint>

#define APP_DI_ACTIONS 17
#define APP_DI_MAX_PLAYERS 4
// The manager's own results.
#define APP_DIERR_VERIFY ((HRESULT)0x800403E5)      // some player owns no device, some device no player
#define APP_DIERR_ALLTAKEN ((HRESULT)0x800403E6)    // no devices, or every device has an owner
#define APP_DIERR_FEWDEVICES ((HRESULT)0x800403E7)  // more players than devices

// What one read of a player's device gives (21 values).
struct APP_diPlayer_s
{
	float vertical; // up-down axis, or +4.0 / -4.0 while "Move up" / "Move down" is held
	uint32_t upCount, downCount;
	float horizontal; // left-right axis, or +4.0 / -4.0 while "Move right" / "Move left" is held
	uint32_t leftCount, rightCount;
	uint32_t fireCount;
	uint32_t unfed1;
	uint32_t changeCount;
	uint32_t unfed9[9];
	uint32_t menuCount; // "Menu" or "Quit"
	uint32_t unused[2];
};

// One device's state between reads (19 words).
struct APP_diDeviceState_s
{
	float upDownAxis; // negated
	uint32_t upDown, downDown;
	float leftRightAxis;
	uint32_t leftDown, rightDown, fireDown, changeDown, unused, menuDown;
	uint32_t unused9[9];
};

struct APP_diPlayerRecord_s
{
	uint32_t index;
	char16_t name[260];
	uint32_t ownsDevice;
};

struct APP_diDeviceRecord_s
{
	IDirectInputDevice8W *pdidDevice;
	APP_diPlayerRecord_s *pPlayer; // owner, null when none
	uint32_t bRelativeAxis;
	uint32_t bMapsPri1;
	uint32_t bMapsPri2;
	APP_diDeviceState_s *pState; // null until the device is set up for its owner
	DIDEVICEINSTANCEW didi;
};

typedef HRESULT (*APP_DiAddDeviceCallback)(APP_diPlayerRecord_s *player, APP_diDeviceRecord_s *device,
                                            const DIDEVICEINSTANCEW *inst, void *context);

class APP_CDiDeviceManager
{
  public:
	// Opens (creating) HKEY_CURRENT_USER\<keyName>; a failure leaves the key null (reads give
	// empty names, writes do nothing).
	explicit APP_CDiDeviceManager(const char16_t *keyName);
	~APP_CDiDeviceManager();
	APP_CDiDeviceManager(const APP_CDiDeviceManager &) = delete;
	APP_CDiDeviceManager &operator=(const APP_CDiDeviceManager &) = delete;

	// E_INVALIDARG without names or with 0 players; otherwise the players, DirectInput and the
	// device list. Only negative codes are returned. With resetOwnership the stored owners are
	// ignored.
	HRESULT Create(HWND hWnd, const char16_t *const *names, uint32_t players, DIACTIONFORMATW *format,
	               APP_DiAddDeviceCallback cb, void *context, bool resetOwnership, bool defaults);
	HRESULT BuildDeviceList(DIACTIONFORMATW *format, bool reenumerate, bool resetOwnership, bool defaults);
	// GAP: no dialog exists on Linux; the platform answers DIERR_UNSUPPORTED and that is returned.
	HRESULT ConfigureDevices(HWND hWnd, LPDICONFIGUREDEVICESCALLBACK cb, DWORD flags, void *ref);
	HRESULT GetDevices(APP_diDeviceRecord_s **devices, uint32_t *count);
	APP_diPlayerRecord_s *FindDeviceByName(const char16_t *name);
	void UnacquireDevices();
	void ReleaseDevices();
	void Cleanup();
	void AssignFreeDevices();
	HRESULT VerifyAssignment();
	HRESULT AddDevice(bool defaults);
	void DeleteOwnershipKeys();
	uint32_t DeviceCount() const { return m_nDevices; }
	uint32_t PlayerCount() const { return m_nPlayers; }
	APP_diDeviceRecord_s *Device(uint32_t i) { return i < m_nDevices ? &m_devices[i] : nullptr; }

  private:
	static BOOL EnumDevicesCallback(LPCDIDEVICEINSTANCEW inst, LPDIRECTINPUTDEVICE8W dev, DWORD flags,
	                                DWORD remaining, LPVOID ref);
	void ReadOwner(const DIDEVICEINSTANCEW &inst, char16_t *out, size_t cap);
	// Releases the devices and lists them again by the format, owners from the store (none with
	// resetOwnership); no player owns a device yet.
	HRESULT Enumerate(bool resetOwnership);

	bool m_comInitialised = false;
	HWND m_hWnd = nullptr;
	IDirectInput8W *m_pDI = nullptr;
	DIACTIONFORMATW *m_pFormat = nullptr;
	APP_diPlayerRecord_s *m_players = nullptr;
	uint32_t m_nPlayers = 0;
	APP_diDeviceRecord_s *m_devices = nullptr;
	uint32_t m_nDevices = 0, m_capacity = 0;
	APP_DiAddDeviceCallback m_addCallback = nullptr;
	void *m_context = nullptr;
	char16_t *m_keyName = nullptr;
	HKEY m_key = nullptr;
	DWORD m_coopFlags = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY;
	bool m_resetOwnership = false; // while building with reset ownership: stored owners ignored
};

class APP_CDiInput
{
  public:
	HWND hWnd = nullptr;
	APP_CDiDeviceManager *pManager = nullptr;
	DIACTIONFORMATW format{};
	uint32_t players = 0;
	APP_diPlayer_s player[APP_DI_MAX_PLAYERS]{};

	// Fills the format for a layout (1, 2, 3; anything else is 0), creates the manager on the
	// ownership key and builds the device list. Only a negative code is returned.
	HRESULT BuildActionFormat(uint32_t layout);
	// Creates the device list for `players` players, lowering the count to the devices found and
	// ignoring stored owners when every device is taken. Always ends: the tries are bounded.
	HRESULT ChangeNumPlayers(uint32_t players, bool resetOwnership, bool defaults);
	// Reads device `device` into player record `p`; nothing for an unknown device or one that
	// has no state (unowned, or its set-up failed).
	void UpdatePlayerInput(uint32_t p, uint32_t device);
	// The configuration dialog; when it fails the devices are built again (ownership kept).
	void ConfigInput();
	void ResetDeviceStates();
	void CleanupDeviceStates();
	void Cleanup();
};

extern APP_CDiInput g_diInput;

// The action names of table 0 (from the UI texts 70..85 when non-empty).
const char16_t *APP_DiActionName(uint32_t action);
void APP_DiUpdateCB(HWND hWnd, uint32_t player, uint32_t device);
void APP_DiConfigure();
HRESULT APP_InputAddDeviceCB(APP_diPlayerRecord_s *player, APP_diDeviceRecord_s *device,
                             const DIDEVICEINSTANCEW *inst, void *context);
