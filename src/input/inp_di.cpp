// inp_di.cpp: the action format, the device manager and the per-frame read (see inp_di.h).
#include "input/inp_di.h"

#include "platform/win32/win_com.h"
#include "platform/win32/win_window.h"
#include "settings/app_registry.h"
#include "settings/s_parseLang.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Turns DirectInput action mapping into axis values and held counts per player. BuildActionFormat
// fills one action format from a fixed table and creates the manager; ChangeNumPlayers then calls
// the manager's Create, lowering the player count when devices are short. Create enumerates
// matching devices, gives free ones to players, applies the action maps and saves the pairing in
// the registry. UpdatePlayerInput later drains a device's buffered events into its state block and
// derives the player record from it. The manager keeps a pointer to the input object's format, so
// that object must outlive it.
APP_CDiInput g_diInput;

namespace {

// One row becomes one DIACTIONW. Rows may share a value: the four "Fire" rows carry 7, so they end
// in the same case of the reader.
struct ActionRow
{
	// Given to DirectInput as uAppData and returned with each event; it has to match the cases 1
	// to 9 in UpdatePlayerInput.
	UINT_PTR value;
	const char16_t *name;
	int uiText;
	// For "Move left", layout 3 takes 0x8100041E while layouts 0 to 2 take 0x810004CB.
	DWORD semantic[4]; // per layout
	DWORD flags;
};

// The row number is the action index used by APP_DiActionName and by the actions array. A new row
// needs a larger APP_DI_ACTIONS, which also sets the counts in the format.
const ActionRow kActions[APP_DI_ACTIONS] = {
    {1, u"Move left-right", 70, {0x21008201, 0x21008201, 0x21008201, 0x21008201}, 0},
    {2, u"Move up-down", 71, {0x21010202, 0x21010202, 0x21010202, 0x21010202}, 0},
    {7, u"Fire", 72, {0x21000403, 0x21000403, 0x21000403, 0x21000403}, 0},
    {8, u"Change", 73, {0x21000404, 0x21000404, 0x21000404, 0x21000404}, 0},
    {9, u"Menu", 74, {0x210004FD, 0x210004FD, 0x210004FD, 0x210004FD}, 0},
    {3, u"Move left", 75, {0x810004CB, 0x810004CB, 0x810004CB, 0x8100041E}, 0},
    {4, u"Move right", 76, {0x810004CD, 0x810004CD, 0x810004CD, 0x81000420}, 0},
    {5, u"Move up", 77, {0x810004C8, 0x8100042D, 0x810004C8, 0x81000411}, 0},
    {6, u"Move down", 78, {0x810004D0, 0x8100042C, 0x81000410, 0x8100041F}, 0},
    {7, u"Fire", 79, {0x8100042C, 0x810004D0, 0x810004D0, 0x81000425}, 0},
    {8, u"Change", 80, {0x8100042D, 0x810004C8, 0x81000411, 0x81000426}, 0},
    {7, u"Fire", 79, {0x8100041C, 0x8100041C, 0x8100041C, 0x8100041C}, DIA_APPFIXED},
    {9, u"Quit", 81, {0x81000401, 0x81000401, 0x81000401, 0x81000401}, DIA_APPFIXED},
    {1, u"Move left-right", 82, {0x82000300, 0x82000300, 0x82000300, 0x82000300}, 0},
    {2, u"Move up-down", 83, {0x82000304, 0x82000304, 0x82000304, 0x82000304}, 0},
    {7, u"Fire", 84, {0x8200040C, 0x8200040C, 0x8200040C, 0x8200040C}, 0},
    {8, u"Change", 85, {0x8200040D, 0x8200040D, 0x8200040D, 0x8200040D}, 0},
};

const char16_t *const kPlayerNames[APP_DI_MAX_PLAYERS] = {u" - 1 - ", u" - 2 - ", u" - 3 - ", u" - 4 - "};

// Owns the characters that APP_DiActionName returns; with layout 0 the format's action names point
// into these strings.
std::u16string actionNames[APP_DI_ACTIONS];
// The format's rgoAction points here, and BuildActionMap writes its mapping into these entries, so
// the array must be writable and stay alive as long as the format is used.
DIACTIONW actions[APP_DI_ACTIONS];

// Bounds ChangeNumPlayers: each retry either lowers the player count or turns on the reset of
// stored owners, so a handful of tries always suffices.
const int kMaxCreateTries = 8;

// Copies at most cap - 1 characters and ends with a NUL, so cap must be at least 1. With cap 4,
// "abcdef" becomes "abc"; a null source gives an empty string.
void CopyName(char16_t *dst, size_t cap, const char16_t *src)
{
	size_t i = 0;
	for (; src && src[i] && i + 1 < cap; i++)
		dst[i] = src[i];
	dst[i] = 0;
}

} // namespace

// The result stays valid until the same action is asked for again, since the assignment may move
// the string's buffer. An index outside the table gives an empty name.
const char16_t *APP_DiActionName(uint32_t action)
{
	if (action >= APP_DI_ACTIONS)
		return u"";
	const char16_t *ui = GetUIText(kActions[action].uiText);
	actionNames[action] = ui && ui[0] ? ui : kActions[action].name;
	return actionNames[action].c_str();
}

// ---- device manager ----

APP_CDiDeviceManager::APP_CDiDeviceManager(const char16_t *keyName)
{
	// SUCCEEDED also accepts S_FALSE (COM already initialised on this thread), which needs a
	// matching CoUninitialize just as S_OK does.
	m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
	std::u16string name = keyName ? keyName : u"";
	m_keyName = new char16_t[name.size() + 1];
	CopyName(m_keyName, name.size() + 1, name.c_str());
	// The key is put back to null on failure because ReadOwner and DeleteOwnershipKeys test it to
	// skip the registry.
	if (RegCreateKeyExW(HKEY_CURRENT_USER, m_keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, 0x2001F, nullptr, &m_key,
	                    nullptr) != ERROR_SUCCESS)
		m_key = nullptr;
}

APP_CDiDeviceManager::~APP_CDiDeviceManager()
{
	// The DirectInput objects have to be released while COM is still initialised, so this comes
	// before CoUninitialize.
	Cleanup();
	if (m_comInitialised)
		CoUninitialize();
	if (m_key)
		RegCloseKey(m_key);
	delete[] m_keyName;
}

// Hands out the live array, not a copy: the pointer goes stale at the next enumeration or Cleanup.
HRESULT APP_CDiDeviceManager::GetDevices(APP_diDeviceRecord_s **devices, uint32_t *count)
{
	if (!devices || !count)
		return E_INVALIDARG;
	*devices = m_devices;
	*count = m_nDevices;
	return S_OK;
}

// Finds a player, not a device: it returns the first player record with this name, or null when
// the name is null or unknown.
APP_diPlayerRecord_s *APP_CDiDeviceManager::FindDeviceByName(const char16_t *name)
{
	for (uint32_t i = 0; name && i < m_nPlayers; i++)
		if (lstrcmpW(m_players[i].name, name) == 0)
			return &m_players[i];
	return nullptr;
}

void APP_CDiDeviceManager::UnacquireDevices()
{
	for (uint32_t i = 0; i < m_nDevices; i++)
		m_devices[i].pdidDevice->Unacquire();
}

// Drops the reference that EnumDevicesCallback took on each device. Callers that may hold acquired
// devices call UnacquireDevices first, as Enumerate does.
void APP_CDiDeviceManager::ReleaseDevices()
{
	for (uint32_t i = 0; i < m_nDevices; i++) {
		m_devices[i].pdidDevice->Release();
		std::free(m_devices[i].pState); // normally freed by the input object already
	}
	delete[] m_devices;
	m_devices = nullptr;
	m_nDevices = m_capacity = 0;
}

// Returns the manager to its state before Create but keeps the registry key and COM, so Create can
// run again. Devices go first, since their records point into the player array and their
// interfaces came from m_pDI.
void APP_CDiDeviceManager::Cleanup()
{
	ReleaseDevices();
	delete[] m_players;
	m_players = nullptr;
	m_nPlayers = 0;
	if (m_pDI) {
		m_pDI->Release();
		m_pDI = nullptr;
	}
}

HRESULT APP_CDiDeviceManager::Create(HWND hWnd, const char16_t *const *names, uint32_t players,
                                     DIACTIONFORMATW *format, APP_DiAddDeviceCallback cb, void *context,
                                     bool resetOwnership, bool defaults)
{
	// Tested before Cleanup, so a call with bad arguments leaves the current devices as they were.
	if (!names || players == 0)
		return E_INVALIDARG;
	Cleanup();
	m_hWnd = hWnd;
	m_pFormat = format;
	m_addCallback = cb;
	m_context = context;
	// The trailing parentheses zero the records, so the players start without a device.
	m_players = new APP_diPlayerRecord_s[players]();
	m_nPlayers = players;
	for (uint32_t i = 0; i < players; i++) {
		m_players[i].index = i;
		CopyName(m_players[i].name, 260, names[i]);
	}
	HRESULT hr = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
	                                (void **)&m_pDI, nullptr);
	if (FAILED(hr))
		return hr;
	hr = BuildDeviceList(format, true, resetOwnership, defaults);
	// Folds positive success codes into S_OK.
	return FAILED(hr) ? hr : S_OK;
}

void APP_CDiDeviceManager::ReadOwner(const DIDEVICEINSTANCEW &inst, char16_t *out, size_t cap)
{
	out[0] = 0;
	if (!m_key)
		return;
	// A GUID in braces is 38 characters plus the NUL, so 40 is enough.
	char16_t guid[40];
	StringFromGUID2(inst.guidInstance, guid, 40);
	// One character is kept back because registry strings need not be stored with a NUL; the
	// terminator is written below.
	DWORD type = 0, size = (DWORD)((cap - 1) * sizeof(char16_t));
	if (RegQueryValueExW(m_key, guid, nullptr, &type, (BYTE *)out, &size) != ERROR_SUCCESS || type != REG_SZ) {
		out[0] = 0;
		return;
	}
	// The size comes back in bytes. " - 1 - " is stored as 16 bytes, so index 8 is cleared, just
	// after the stored NUL; a value filling 518 bytes of a 260-character buffer is ended at index
	// 259.
	out[std::min<size_t>(size / sizeof(char16_t), cap - 1)] = 0;
}

BOOL APP_CDiDeviceManager::EnumDevicesCallback(LPCDIDEVICEINSTANCEW inst, LPDIRECTINPUTDEVICE8W dev, DWORD flags,
                                               DWORD remaining, LPVOID ref)
{
	APP_CDiDeviceManager *self = (APP_CDiDeviceManager *)ref;
	// Skips device controls and devices for which the format has no priority 1 mapping. Returning
	// DIENUM_CONTINUE rather than stopping lets the later devices be looked at.
	if (GET_DIDEVICE_TYPE(inst->dwDevType) == DI8DEVTYPE_DEVICECTRL || !(flags & DIEDBS_MAPPEDPRI1))
		return DIENUM_CONTINUE;
	// Grows by five records: the sixth device moves the list from 5 to 10. The plain copy moves
	// the interface pointers along with their references, so neither AddRef nor Release is needed
	// here.
	if (self->m_nDevices == self->m_capacity) {
		APP_diDeviceRecord_s *grown = new APP_diDeviceRecord_s[self->m_capacity + 5]();
		for (uint32_t i = 0; i < self->m_nDevices; i++)
			grown[i] = self->m_devices[i];
		delete[] self->m_devices;
		self->m_devices = grown;
		self->m_capacity += 5;
	}
	char16_t owner[260];
	if (self->m_resetOwnership)
		owner[0] = 0; // a reset ignores what was stored
	else
		self->ReadOwner(*inst, owner, 260);
	APP_diDeviceRecord_s &rec = self->m_devices[self->m_nDevices++];
	rec = APP_diDeviceRecord_s{};
	rec.didi = *inst;
	rec.pdidDevice = dev;
	// The record keeps the interface after the callback returns, so it needs its own reference;
	// ReleaseDevices gives it back.
	dev->AddRef();
	rec.bMapsPri1 = 1;
	rec.bMapsPri2 = (flags & DIEDBS_MAPPEDPRI2) ? 1 : 0;
	APP_diPlayerRecord_s *player = owner[0] ? self->FindDeviceByName(owner) : nullptr;
	// A player takes at most one stored device: a second one stays free for another player.
	if (player && !player->ownsDevice) {
		rec.pPlayer = player;
		player->ownsDevice = 1;
	}
	return DIENUM_CONTINUE;
}

// Pairs unowned devices, in enumeration order, with the first player still lacking one. With two
// players and three devices, where the first device is stored for player 2, the second device goes
// to player 1 and the third stays free.
void APP_CDiDeviceManager::AssignFreeDevices()
{
	for (uint32_t d = 0; d < m_nDevices; d++) {
		if (m_devices[d].pPlayer)
			continue;
		for (uint32_t p = 0; p < m_nPlayers; p++)
			if (!m_players[p].ownsDevice) {
				m_devices[d].pPlayer = &m_players[p];
				m_players[p].ownsDevice = 1;
				break;
			}
	}
}

HRESULT APP_CDiDeviceManager::VerifyAssignment()
{
	bool all = true;
	for (uint32_t p = 0; p < m_nPlayers; p++)
		all = all && m_players[p].ownsDevice;
	// Spare devices are no error: it is enough that each player owns one.
	if (all)
		return S_OK;
	// Tested ahead of the other codes because ChangeNumPlayers answers this one by lowering the
	// player count.
	if (m_nDevices < m_nPlayers)
		return APP_DIERR_FEWDEVICES;
	bool allOwned = true;
	for (uint32_t d = 0; d < m_nDevices; d++)
		allOwned = allOwned && m_devices[d].pPlayer;
	if (m_nDevices == 0 || allOwned)
		return APP_DIERR_ALLTAKEN;
	return APP_DIERR_VERIFY;
}

// Sets up the owned devices first, then marks the rest as having no user. A failed cooperative
// level ends the work and is returned; a failed action map is not an error, but leaves that device
// without a state block, so UpdatePlayerInput passes over it.
HRESULT APP_CDiDeviceManager::AddDevice(bool defaults)
{
	DIACTIONFORMATW *f = m_pFormat;
	DWORD fixed[APP_DI_ACTIONS] = {};
	const DWORD n = std::min<DWORD>(f->dwNumActions, APP_DI_ACTIONS);
	// Remembers which actions are fixed by the application, to restore the bit after the mapping
	// calls have worked on the shared format.
	if (defaults)
		for (DWORD i = 0; i < n; i++)
			fixed[i] = f->rgoAction[i].dwFlags & DIA_APPFIXED;
	HRESULT hr = S_OK;
	for (uint32_t d = 0; d < m_nDevices; d++) {
		APP_diDeviceRecord_s &rec = m_devices[d];
		if (!rec.pPlayer)
			continue;
		hr = rec.pdidDevice->SetCooperativeLevel(m_hWnd, m_coopFlags);
		// Second try without DISCL_NOWINKEY, in case the device refuses that flag.
		if (FAILED(hr))
			hr = rec.pdidDevice->SetCooperativeLevel(m_hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
		if (FAILED(hr))
			break;
		const char16_t *user = rec.pPlayer->name;
		// BuildActionMap fills the shared format for this one device and SetActionMap applies it,
		// so the pair must finish before the next device is started.
		if (SUCCEEDED(rec.pdidDevice->BuildActionMap(f, user, defaults ? DIDBAM_HWDEFAULTS : DIDBAM_DEFAULT)) &&
		    SUCCEEDED(rec.pdidDevice->SetActionMap(f, user, defaults ? DIDSAM_FORCESAVE : DIDSAM_DEFAULT))) {
			if (m_addCallback)
				m_addCallback(rec.pPlayer, &rec, &rec.didi, m_context);
			DIPROPDWORD mode = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
			// A relative axis reports motion, not position; the flag makes UpdatePlayerInput zero
			// the axes before each read.
			if (SUCCEEDED(rec.pdidDevice->GetProperty(DIPROP_AXISMODE, &mode.diph)) &&
			    mode.dwData == DIPROPAXISMODE_REL)
				rec.bRelativeAxis = 1;
		}
	}
	if (SUCCEEDED(hr))
		for (uint32_t d = 0; d < m_nDevices; d++) {
			APP_diDeviceRecord_s &rec = m_devices[d];
			if (rec.pPlayer)
				continue;
			// DIDSAM_NOUSER clears any user assigned to the device. A failure here stops the loop
			// but does not change the result.
			if (FAILED(rec.pdidDevice->BuildActionMap(f, nullptr, DIDBAM_DEFAULT)) ||
			    FAILED(rec.pdidDevice->SetActionMap(f, nullptr, DIDSAM_NOUSER)))
				break;
		}
	for (DWORD i = 0; defaults && i < n; i++)
		f->rgoAction[i].dwFlags |= fixed[i];
	return hr;
}

// Despite its name this saves the pairing: an owned device gets its owner's name written, and just
// the unowned ones lose their value. ReadOwner reads the same values at the next enumeration.
void APP_CDiDeviceManager::DeleteOwnershipKeys()
{
	if (!m_key)
		return;
	for (uint32_t d = 0; d < m_nDevices; d++) {
		char16_t guid[40];
		StringFromGUID2(m_devices[d].didi.guidInstance, guid, 40);
		if (m_devices[d].pPlayer) {
			const char16_t *name = m_devices[d].pPlayer->name;
			size_t len = 0;
			while (name[len])
				len++;
			// The size is in bytes and includes the NUL: " - 1 - " has 7 characters, so (7 + 1) *
			// 2 = 16.
			RegSetValueExW(m_key, guid, 0, REG_SZ, (const BYTE *)name, (DWORD)((len + 1) * sizeof(char16_t)));
		} else {
			RegDeleteValueW(m_key, guid);
		}
	}
}

HRESULT APP_CDiDeviceManager::Enumerate(bool resetOwnership)
{
	// The device records are about to be dropped, so the players' ownership marks have to go with
	// them; the callback sets them again from the stored names.
	for (uint32_t p = 0; p < m_nPlayers; p++)
		m_players[p].ownsDevice = 0;
	UnacquireDevices();
	ReleaseDevices();
	m_devices = new APP_diDeviceRecord_s[5]();
	m_capacity = 5;
	// The callback receives just the manager pointer, so the option travels in this member and is
	// switched off again after the enumeration.
	m_resetOwnership = resetOwnership;
	const HRESULT hr =
	    m_pDI->EnumDevicesBySemantics(nullptr, m_pFormat, EnumDevicesCallback, this, DIEDBSFL_ATTACHEDONLY);
	m_resetOwnership = false;
	return hr;
}

// With reenumerate it lists, pairs and sets up the devices from scratch. Without it the devices,
// owners and state blocks are kept, and the new format is applied to the owned devices, stopping
// at the first failure.
HRESULT APP_CDiDeviceManager::BuildDeviceList(DIACTIONFORMATW *format, bool reenumerate, bool resetOwnership,
                                              bool defaults)
{
	if (!m_pDI || !format)
		return E_FAIL;
	m_pFormat = format;
	if (!reenumerate) {
		// An action map can't be set while a device is acquired.
		UnacquireDevices();
		for (uint32_t d = 0; d < m_nDevices; d++) {
			APP_diDeviceRecord_s &rec = m_devices[d];
			if (!rec.pPlayer)
				continue;
			HRESULT hr = rec.pdidDevice->BuildActionMap(format, rec.pPlayer->name, DIDBAM_DEFAULT);
			if (SUCCEEDED(hr))
				hr = rec.pdidDevice->SetActionMap(format, rec.pPlayer->name, DIDSAM_DEFAULT);
			if (FAILED(hr))
				return hr;
		}
		return S_OK;
	}
	HRESULT hr = Enumerate(resetOwnership);
	if (FAILED(hr))
		return hr;
	AssignFreeDevices();
	hr = VerifyAssignment();
	if (FAILED(hr))
		return hr;
	hr = AddDevice(defaults);
	if (FAILED(hr))
		return hr;
	// Saved last, so a pairing that could not be set up does not replace the stored one.
	DeleteOwnershipKeys();
	return S_OK;
}

HRESULT APP_CDiDeviceManager::ConfigureDevices(HWND hWnd, LPDICONFIGUREDEVICESCALLBACK cb, DWORD flags, void *ref)
{
	if (!m_pDI || !m_pFormat)
		return E_FAIL;
	// The user names: every player's name ended by a NUL, then an empty name.
	std::u16string names;
	// Two players give " - 1 - ", NUL, " - 2 - ", NUL, NUL.
	for (uint32_t p = 0; p < m_nPlayers; p++) {
		names += m_players[p].name;
		names += u'\0';
	}
	names += u'\0';
	DICONFIGUREDEVICESPARAMSW params{};
	params.dwSize = sizeof params;
	params.dwcUsers = m_nPlayers;
	params.lptszUserNames = &names[0];
	params.dwcFormats = 1;
	params.lprgFormats = m_pFormat;
	params.hwnd = hWnd;
	params.dics = {sizeof(DICOLORSET), 0xFFFFFFFF, 0xFF3CBFF1, 0x80FFFFFF, 0xFF3CBFF1,
	               0x808C988C, 0x80710000, 0x80000000, 0x80000000};
	params.lpUnkDDSTarget = (IUnknown *)ref;
	// Editing starts from a fresh list with no stored owners applied.
	if (flags & DICD_EDIT)
		Enumerate(true);
	UnacquireDevices();
	HRESULT hr = m_pDI->ConfigureDevices(cb, &params, flags, ref);
	if (FAILED(hr))
		return hr;
	if (flags & DICD_EDIT) {
		// The old pairing is dropped because the user may have moved devices; the owners are read
		// back from each device's user name property.
		for (uint32_t p = 0; p < m_nPlayers; p++)
			m_players[p].ownsDevice = 0;
		for (uint32_t d = 0; d < m_nDevices; d++)
			m_devices[d].pPlayer = nullptr;
		UnacquireDevices();
		for (uint32_t d = 0; d < m_nDevices; d++) {
			DIPROPSTRING user = {{sizeof(DIPROPSTRING), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, {0}};
			if (FAILED(m_devices[d].pdidDevice->GetProperty(DIPROP_USERNAME, &user.diph)) || !user.wsz[0])
				continue;
			APP_diPlayerRecord_s *p = FindDeviceByName(user.wsz);
			if (p && !p->ownsDevice) {
				m_devices[d].pPlayer = p;
				p->ownsDevice = 1;
			}
		}
		// Saved before the check, so if a player is left without a device, the rebuild in
		// ConfigInput starts from the user's choices and fills the gap with a free device.
		DeleteOwnershipKeys();
		hr = VerifyAssignment();
		if (FAILED(hr))
			return hr;
		hr = AddDevice(false);
	}
	return hr;
}

// ---- the input object's DirectInput side ----

HRESULT APP_InputAddDeviceCB(APP_diPlayerRecord_s *, APP_diDeviceRecord_s *device, const DIDEVICEINSTANCEW *inst,
                             void *)
{
	const BYTE type = GET_DIDEVICE_TYPE(inst->dwDevType);
	if (type != DI8DEVTYPE_KEYBOARD && type != DI8DEVTYPE_MOUSE) {
		// DirectInput counts the dead zone in ten-thousandths of the range, so 500 is 5 percent.
		DIPROPDWORD dz = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 500};
		device->pdidDevice->SetProperty(DIPROP_DEADZONE, &dz.diph);
	}
	// The zeroed block means keys up and axes centred. Freeing first lets the callback run twice
	// for one record; on failure the pointer is null and the device is not read.
	std::free(device->pState);
	device->pState = (APP_diDeviceState_s *)std::calloc(1, sizeof(APP_diDeviceState_s));
	return device->pState ? S_OK : E_OUTOFMEMORY;
}

HRESULT APP_CDiInput::BuildActionFormat(uint32_t layout)
{
	// Layout 2 gives column 2, while 0 or 7 gives column 0.
	const int table = layout >= 1 && layout <= 3 ? (int)layout : 0;
	for (int i = 0; i < APP_DI_ACTIONS; i++) {
		actions[i] = DIACTIONW{};
		actions[i].uAppData = kActions[i].value;
		actions[i].dwSemantic = kActions[i].semantic[table];
		actions[i].dwFlags = kActions[i].flags;
		actions[i].lptszActionName = table == 0 ? APP_DiActionName(i) : kActions[i].name;
	}
	format = DIACTIONFORMATW{};
	format.dwSize = sizeof(DIACTIONFORMATW);
	format.dwActionSize = sizeof(DIACTIONW);
	// DirectInput wants four bytes of data per action: 17 * 4 = 68.
	format.dwDataSize = APP_DI_ACTIONS * 4;
	format.dwNumActions = APP_DI_ACTIONS;
	format.rgoAction = actions;
	format.guidActionMap = g_appActionMapGuid;
	format.dwGenre = DIVIRTUAL_ARCADE_SIDE2SIDE;
	format.dwBufferSize = 16;
	format.lAxisMin = -100;
	format.lAxisMax = 100;
	CopyName(format.tszActionMap, MAX_PATH, u"MultiMapper Sample");
	// The old manager goes before the new one is made, which releases its devices and closes its
	// key.
	delete pManager;
	pManager = new APP_CDiDeviceManager(g_appRegInputKey);
	// Uses the player count and window already stored in this object, so both must be set before
	// this call.
	const HRESULT hr = ChangeNumPlayers(players, false, false);
	return FAILED(hr) ? hr : S_OK;
}

// Calls Create with new terms until it gives a result that can't be answered by changing them.
// With 4 players and 2 devices, the first try reports too few devices and the second runs with 2.
// With no device the count falls to 0, and Create's E_INVALIDARG ends the loop.
HRESULT APP_CDiInput::ChangeNumPlayers(uint32_t n, bool resetOwnership, bool defaults)
{
	if (!pManager)
		return E_FAIL;
	players = std::min<uint32_t>(n, APP_DI_MAX_PLAYERS);
	HRESULT hr = E_FAIL;
	for (int tries = 0; tries < kMaxCreateTries; tries++) {
		hr = pManager->Create(hWnd, kPlayerNames, players, &format, APP_InputAddDeviceCB, this, resetOwnership,
		                      defaults);
		if (hr == APP_DIERR_ALLTAKEN) {
			pManager->Cleanup();
			if (resetOwnership)
				return hr; // nothing stored is left to ignore
			resetOwnership = true;
		} else if (hr == APP_DIERR_FEWDEVICES) {
			// Read before Cleanup, which sets the device count to 0.
			players = pManager->DeviceCount();
			pManager->Cleanup();
		} else {
			return hr;
		}
	}
	return hr;
}

void APP_CDiInput::UpdatePlayerInput(uint32_t p, uint32_t d)
{
	if (!pManager || p >= APP_DI_MAX_PLAYERS)
		return;
	APP_diDeviceRecord_s *rec = pManager->Device(d);
	if (!rec || !rec->pState)
		return;
	APP_diDeviceState_s &st = *rec->pState;
	// A relative axis sends no event when it rests, so without this the last motion would go on.
	if (rec->bRelativeAxis)
		st.upDownAxis = st.leftRightAxis = 0.0f;
	// Acquiring on each read takes the device back after it was lost, for example when the window
	// left the foreground. If it fails, GetDeviceData fails too and the player record keeps its
	// last values.
	rec->pdidDevice->Acquire();
	rec->pdidDevice->Poll();
	DIDEVICEOBJECTDATA data[13];
	// In: room for 13 events; out: the number delivered. The device buffers 16, and what does not
	// fit here waits for the next read.
	DWORD n = 13;
	if (FAILED(rec->pdidDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &n, 0)))
		return;
	for (DWORD i = 0; i < n; i++) {
		const bool down = data[i].dwData == 0x80;
		switch (data[i].uAppData) {
		case 1:
			st.leftRightAxis = (float)(LONG)data[i].dwData;
			break;
		case 2:
			// Negated so that up is positive, matching the +4.0 of "Move up".
			st.upDownAxis = -(float)(LONG)data[i].dwData;
			break;
		case 3:
			st.leftDown = down;
			break;
		case 4:
			st.rightDown = down;
			break;
		case 5:
			st.upDown = down;
			break;
		case 6:
			st.downDown = down;
			break;
		case 7:
			st.fireDown = down;
			break;
		case 8:
			st.changeDown = down;
			break;
		case 9:
			st.menuDown = down;
			break;
		default:
			break;
		}
	}
	APP_diPlayer_s &pl = player[p];
	// Looks idle, but turns a negative zero, which the negation above can produce, into plain 0.
	pl.horizontal = st.leftRightAxis != 0.0f ? st.leftRightAxis : 0.0f;
	pl.vertical = st.upDownAxis != 0.0f ? st.upDownAxis : 0.0f;
	// Keys override the axis. Up is tested before down, and right before left, so the first of
	// each pair wins when both are held.
	if (st.upDown) {
		pl.upCount++;
		pl.vertical = 4.0f;
	} else {
		pl.upCount = 0;
		if (st.downDown) {
			pl.downCount++;
			pl.vertical = -4.0f;
		} else {
			pl.downCount = 0;
		}
	}
	if (st.rightDown) {
		pl.rightCount++;
		pl.horizontal = 4.0f;
	} else {
		pl.rightCount = 0;
		if (st.leftDown) {
			pl.leftCount++;
			pl.horizontal = -4.0f;
		} else {
			pl.leftCount = 0;
		}
	}
	// Counts reads while held: 1 on the first, then 2, 3 and so on, and 0 at the first read after
	// release.
	pl.fireCount = st.fireDown ? pl.fireCount + 1 : 0;
	pl.changeCount = st.changeDown ? pl.changeCount + 1 : 0;
	pl.menuCount = st.menuDown ? pl.menuCount + 1 : 0;
}

void APP_CDiInput::ConfigInput()
{
	if (!pManager)
		return;
	EnableWindow(hWnd, FALSE);
	// The edit below releases the devices and lists them anew; the state blocks come back through
	// the add-device callback.
	CleanupDeviceStates();
	if (FAILED(pManager->ConfigureDevices(hWnd, nullptr, DICD_EDIT, nullptr)))
		ChangeNumPlayers(players, false, false);
	EnableWindow(hWnd, TRUE);
	// The devices use the foreground cooperative level, so they can't be acquired until this
	// window is in front again.
	SetForegroundWindow(hWnd);
}

void APP_CDiInput::ResetDeviceStates()
{
	for (uint32_t d = 0; pManager && d < pManager->DeviceCount(); d++)
		if (APP_diDeviceRecord_s *rec = pManager->Device(d); rec->pState)
			std::memset(rec->pState, 0, sizeof *rec->pState);
}

// Devices stay listed and owned, but UpdatePlayerInput ignores them until the add-device callback
// gives them a new block.
void APP_CDiInput::CleanupDeviceStates()
{
	if (!pManager)
		return;
	pManager->UnacquireDevices();
	for (uint32_t d = 0; d < pManager->DeviceCount(); d++) {
		APP_diDeviceRecord_s *rec = pManager->Device(d);
		std::free(rec->pState);
		rec->pState = nullptr;
	}
}

void APP_CDiInput::Cleanup()
{
	CleanupDeviceStates();
	delete pManager;
	// The null pointer is the sign by which the input object knows that DirectInput has to be
	// built again.
	pManager = nullptr;
}

void APP_DiUpdateCB(HWND, uint32_t player, uint32_t device)
{
	g_diInput.UpdatePlayerInput(player, device);
}

void APP_DiConfigure()
{
	g_diInput.ConfigInput();
}
