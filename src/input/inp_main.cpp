// inp_main.cpp: the input object and the shell's calls into it (see inp_main.h).
#include "input/inp_main.h"

#include "input/inp_di.h"
#include "input/inp_raw.h"
#include "platform/win32/win_msg.h"
#include "settings/app_registry.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cstring>

// Merges keyboard, mouse, raw input and DirectInput into one table of float slots per player.
// Window callbacks collect mouse motion, buttons and key-down marks; once a frame Update reads the
// sources and counts how long each of the first eight slots has been held. Between
// APP_InputStepsBegin and APP_InputStepsEnd, Update latches readings and holds back new keys
// instead, and the next normal update takes them in. Start chooses the sources, while the lost and
// reset calls drop and rebuild DirectInput.
APP_CInputUser g_input;

namespace {

// Held now, or went down since the last reading (a tap shorter than the time between two
// readings counts once, rather than never). Mouse buttons go by their key codes (VK_LBUTTON...).
bool Held(bool now, uint32_t vk)
{
	return now || g_input.keyWentDown[vk];
}

bool KeyHeld(uint32_t vk)
{
	// The range test comes first because both tables are indexed by vk.
	return vk < 256 && Held(g_frame.keyDown[vk] == KEY_DOWN_MARK, vk);
}

// Held looks at both tables, so clearing just one could leave a key reading as down.
void ClearKeyTable()
{
	std::memset(g_frame.keyDown, 0, sizeof g_frame.keyDown);
	std::memset(g_input.keyWentDown, 0, sizeof g_input.keyWentDown);
}

} // namespace

// Any setting outside 1 to 3 ends up as layout 0 in BuildActionFormat.
uint32_t APP_CInputUser::ActionLayout()
{
	return (uint32_t)g_appKeyboardSetting;
}

// Fills one player's slots from the key table: 0 to 3 are left, right, up and down, and 10 and 11
// the signed axes. Left is tested after right and up after down, so with both held the later one
// sets the axis while both direction slots are filled.
void APP_CInputUser::MapKeyboard(float (*out)[APP_INPUT_SLOTS], uint32_t p, float v)
{
	float *s = out[p];
	if (KeyHeld(VK_RIGHT))
		s[1] = v, s[11] = v;
	if (KeyHeld(VK_DOWN))
		s[3] = v, s[10] = -v;
	if (KeyHeld(VK_LEFT))
		s[0] = v, s[11] = -v;
	if (KeyHeld(VK_UP))
		s[2] = v, s[10] = v;
	if (KeyHeld(VK_RETURN) || KeyHeld(VK_SPACE) || KeyHeld(VK_NUMPAD0) || KeyHeld('Z'))
		s[4] = v;
	if (KeyHeld('X'))
		s[5] = v;
	if (KeyHeld('C'))
		s[6] = v;
	if (KeyHeld(VK_ESCAPE))
		s[7] = 1.0f;
	// Enter also counts as slot 4 of the first player, whichever player is being mapped. Players
	// are read in rising order, so the first player's row is already complete by then.
	if (KeyHeld(VK_RETURN))
		out[0][4] = 1.0f;
}

void APP_CInputUser::Update()
{
	if (bSteps) {
		Latch();
		return;
	}
	// Key presses held back during the fixed steps come first: they arrived before these.
	if (nHeldKeys) {
		// With 30 held keys and 5 new ones, 32 are kept, the last 3 are dropped and the count is
		// 31, the full-queue form that Latch expects.
		uint32_t merged[32];
		uint32_t m = 0;
		for (uint32_t i = 0; i < nHeldKeys && m < 32; i++)
			merged[m++] = heldKeys[i];
		for (uint32_t i = 0; i < g_frame.nKeyQueue && m < 32; i++)
			merged[m++] = g_frame.keyQueue[i];
		std::memset(g_frame.keyQueue, 0, sizeof g_frame.keyQueue);
		std::memcpy(g_frame.keyQueue, merged, m * sizeof(uint32_t));
		g_frame.nKeyQueue = m < 31 ? m : 31;
		nHeldKeys = 0;
	}
	// Has to follow the merge, because ReadDevices looks for Escape in the first queue entry.
	Read(state);
	for (uint32_t p = 0; p < APP_INPUT_PLAYERS; p++)
		for (int k = 0; k < APP_INPUT_SLOTS; k++) {
			// A latched value fills in just where the fresh reading is zero, then is cleared, so a
			// tap during the steps is delivered once.
			if (state[p][k] == 0.0f)
				state[p][k] = latched[p][k];
			latched[p][k] = 0.0f;
		}
	const uint32_t n = nPlayers < APP_INPUT_PLAYERS ? nPlayers : APP_INPUT_PLAYERS;
	// Held for three frames a slot counts 1, 2, 3, then returns to 0 on release.
	// FirstPressedAction relies on the exact 1.
	for (uint32_t p = 0; p < n; p++)
		for (int k = 0; k < 8; k++)
			pressed[p][k] = state[p][k] == 0.0f ? 0.0f : pressed[p][k] + 1.0f;
}

// Reads the devices during the fixed steps without touching state or pressed, so these keep the
// values of the last frame update.
void APP_CInputUser::Latch()
{
	// Keys that arrived since the steps began leave the queue until the next frame update.
	// (A full queue keeps its last key in entry 31 with the count at 31.)
	const uint32_t end = g_frame.nKeyQueue == 31 && g_frame.keyQueue[31] ? 32 : g_frame.nKeyQueue;
	for (uint32_t i = stepsQueueMark; i < end; i++) {
		// Keys beyond 32 are dropped, yet their queue entries are still cleared.
		if (nHeldKeys < 32)
			heldKeys[nHeldKeys++] = g_frame.keyQueue[i];
		g_frame.keyQueue[i] = 0;
	}
	g_frame.nKeyQueue = stepsQueueMark;
	// The mouse motion keeps adding up for the frame update.
	const int32_t dx = mouseDx, dy = mouseDy;
	float now[APP_INPUT_PLAYERS][APP_INPUT_SLOTS];
	Read(now);
	mouseDx = dx;
	mouseDy = dy;
	// The first non-zero reading of a slot is kept; later steps don't overwrite it.
	for (uint32_t p = 0; p < APP_INPUT_PLAYERS; p++)
		for (int k = 0; k < APP_INPUT_SLOTS; k++)
			if (latched[p][k] == 0.0f)
				latched[p][k] = now[p][k];
}

// The went-down marks are cleared after the whole pass, so a tap is seen for each player read in
// it, not just the first.
void APP_CInputUser::Read(float out[APP_INPUT_PLAYERS][APP_INPUT_SLOTS])
{
	ReadDevices(out);
	std::memset(keyWentDown, 0, sizeof keyWentDown);
}

void APP_CInputUser::ReadDevices(float out[APP_INPUT_PLAYERS][APP_INPUT_SLOTS])
{
	float (*state)[APP_INPUT_SLOTS] = out;
	std::memset(out, 0, sizeof(float) * APP_INPUT_PLAYERS * APP_INPUT_SLOTS);
	const uint32_t n = nPlayers < APP_INPUT_PLAYERS ? nPlayers : APP_INPUT_PLAYERS;
	// Raw devices have no slot 7 of their own, so they take Escape from the front of the key
	// queue.
	const float escape = g_frame.keyQueue[0] == VK_ESCAPE ? 1.0f : 0.0f;
	for (uint32_t p = 0; p < n; p++) {
		const APP_playerDevice_s &dev = playerDevice[p];
		float *s = state[p];
		if (dev.system == 1) {
			// The manager is null between a lost and a reset device while bDiOn stays set, so both
			// are tested.
			if (bDiOn && g_diInput.pManager) {
				g_diInput.UpdatePlayerInput(p, dev.device);
				UpdateDiPlayer(state, p);
			}
		} else if (dev.system == 2 && bRawOn) {
			if (dev.rawType == 0) {
				const uint32_t kbCount = APP_RawKeyboardCount();
				for (uint32_t k = 0; k < kbCount; k++) {
					// With one player every raw keyboard drives it; otherwise only its own.
					if (k != dev.device && n != 1)
						continue;
					// Opposite keys are subtracted, so equal states cancel to 0; several keyboards
					// driving one player add up.
					s[11] += (float)APP_RawKeyState(k, (int)dev.kr) - (float)APP_RawKeyState(k, (int)dev.kl);
					s[10] += (float)APP_RawKeyState(k, (int)dev.ku) - (float)APP_RawKeyState(k, (int)dev.kd);
					s[4] += (float)APP_RawKeyState(k, (int)dev.kf1);
					s[5] += (float)APP_RawKeyState(k, (int)dev.kf2);
					s[6] += (float)APP_RawKeyState(k, (int)dev.kf3);
				}
				s[0] = s[1] = s[2] = s[3] = 0.0f;
				s[7] = escape;
			} else {
				s[11] = (float)APP_RawMouseWheel(dev.device);
				s[0] = s[1] = s[2] = s[3] = 0.0f;
				s[4] = (float)APP_RawMouseButton(dev.device, 0);
				s[5] = (float)APP_RawMouseButton(dev.device, 1);
				s[6] = (float)APP_RawMouseButton(dev.device, 2);
				s[7] = escape;
			}
		}
		// Standard input serves players assigned to it, any player while bMenu is set, and acts as
		// the fallback when neither DirectInput nor raw input is on.
		if ((dev.system == 0 && bStandardOn) || bMenu || (bStandardOn && !bDiOn && !bRawOn)) {
			// A sensitivity of 1.0 gives 1.2 for a held key or for one pixel of mouse motion.
			const float v = sensitivity[p] * 1.2f;
			const bool left = Held(bLeft, VK_LBUTTON), right = Held(bRight, VK_RBUTTON),
			           middle = Held(bMiddle, VK_MBUTTON);
			if (dev.device == 1) {
				if (left)
					s[4] = 1.0f;
				if (right)
					s[5] = 1.0f;
				if (middle)
					s[6] = 1.0f;
				s[11] = (float)mouseDx * v;
				s[10] = (float)mouseDy * v;
			} else {
				MapKeyboard(state, p, v);
			}
			if (bMenu) {
				s[4] += left ? 1.0f : 0.0f;
				s[5] += right ? 1.0f : 0.0f;
				s[6] += middle ? 1.0f : 0.0f;
				s[11] += (float)mouseDx * v;
				s[10] += (float)mouseDy * v;
			}
			mouseDx = mouseDy = 0;
		}
	}
}

// Directions and axes are scaled by the sensitivity. Slots 4, 5 and 7 take the plain counts, so
// fire held for three reads gives 3.0. Slot 6 is not written here.
void APP_CInputUser::UpdateDiPlayer(float (*state)[APP_INPUT_SLOTS], uint32_t p)
{
	if (p >= APP_INPUT_PLAYERS)
		return;
	const float s = sensitivity[p];
	const APP_diPlayer_s &d = g_diInput.player[p];
	state[p][10] = d.vertical * s;
	state[p][11] = d.horizontal * s;
	state[p][0] = (float)d.leftCount * s;
	state[p][1] = (float)d.rightCount * s;
	state[p][2] = (float)d.upCount * s;
	state[p][3] = (float)d.downCount * s;
	state[p][4] = (float)d.fireCount;
	state[p][5] = (float)d.changeCount;
	state[p][7] = (float)d.menuCount;
}

// Returns the lowest slot that went down in this frame, or -1; a slot held longer has already
// counted past 1.
int APP_CInputUser::FirstPressedAction(uint32_t p) const
{
	if (p >= APP_INPUT_PLAYERS)
		return -1;
	for (int k = 0; k < APP_INPUT_SLOTS; k++)
		if (pressed[p][k] == 1.0f)
			return k;
	return -1;
}

// Marks a button just on the change from up to down, so it must compare with the old flags before
// storing the new ones.
void APP_CInputUser::OnMouse(bool left, bool right, bool middle)
{
	if (left && !bLeft)
		APP_InputKeyDown(VK_LBUTTON);
	if (right && !bRight)
		APP_InputKeyDown(VK_RBUTTON);
	if (middle && !bMiddle)
		APP_InputKeyDown(VK_MBUTTON);
	bLeft = left;
	bRight = right;
	bMiddle = middle;
}

void APP_CInputUser::OnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	if (uMsg == WM_MOUSEMOVE) {
		// The casts keep the sign, as positions left of or above the window are negative: 0xFFFB
		// becomes -5.
		const int32_t x = (int16_t)(lParam & 0xffff), y = (int16_t)((lParam >> 16) & 0xffff);
		// The first message just sets the starting point. After (400, 300), a move to (410, 295)
		// adds 10 to mouseDx and 5 to mouseDy.
		if (bMouseSeen) {
			mouseDx += x - mouseLastX;
			mouseDy += mouseLastY - y; // window rows grow downwards; slot 10 is + up
		}
		mouseLastX = x;
		mouseLastY = y;
		bMouseSeen = 1;
	}
	if (bRawOn)
		APP_OnWmInput(hWnd, uMsg, wParam, lParam);
}

// The last mouse position is kept, so the next move is measured from there.
void APP_CInputUser::ClearState()
{
	bLeft = bRight = bMiddle = 0;
	mouseDx = mouseDy = 0;
	APP_RawKeysClear();
}

// Records what was found but does not switch raw input on; Start does that by setting bRawOn.
void APP_CInputUser::InitRawInput()
{
	uint32_t mice = 0, keyboards = 0;
	nRawDevices = APP_RawInputInit(0, 0, &mice, &keyboards);
	nRawMice = mice;
	nRawKeyboards = keyboards;
	bRawOk = nRawDevices != 0;
}

HRESULT APP_CInputUser::CreateInputObjects(uint32_t *created, HWND hWnd, uint32_t layout)
{
	g_diInput.hWnd = hWnd;
	// Asks for the maximum; ChangeNumPlayers lowers it to the devices found.
	g_diInput.players = APP_DI_MAX_PLAYERS;
	const HRESULT hr = g_diInput.BuildActionFormat(layout);
	if (SUCCEEDED(hr)) {
		*created = 1;
		S_ConsolePrintf("DIRECT INPUT OK players:%d\n", (int)g_diInput.players);
	} else {
		S_LOG_ERR_AT(275, "APP_CInputUser::CreateInputObjects", "Input_dx", "DI CREATE INPUT FAILED %d\n", (int)hr);
		*created = 0;
		// Also sets the manager to null, so a later OnResetDevice can try again.
		g_diInput.Cleanup();
	}
	return hr;
}

// Without a main window only raw input is set up. bDiCreated stays set after a success and is what
// allows OnResetDevice to rebuild DirectInput later.
void APP_CInputUser::CreateDirectInput()
{
	InitRawInput();
	nDiPlayers = 0;
	if (!g_frame.hWndMain)
		return;
	uint32_t created = 0;
	CreateInputObjects(&created, g_frame.hWndMain, 0);
	if (created) {
		bDiOk = 1;
		nDiPlayers = g_diInput.players;
		bDiCreated = 1;
		S_ConsolePrintf("DirectInput created %d:devices\n", (int)nDiPlayers);
	} else {
		S_ConsolePrintfE("DirectInput not created!!!\n");
	}
}

// Stops DirectInput and raw input before starting the requested ones. They can be combined, and
// the last one started decides nMaxPlayers: standard with DirectInput gives nDiPlayers, not 2.
void APP_CInputUser::Start(bool raw, bool directInput, bool standard)
{
	nPlayers = 1;
	ClearKeyTable();
	// Dropping the manager makes OnResetDevice below build a new one, so a changed keyboard layout
	// takes effect.
	if (bDiOn) {
		g_diInput.Cleanup();
		bDiOn = 0;
	}
	if (bRawOn) {
		APP_RawInputFree();
		bRawOn = 0;
	}
	if (raw) {
		nMaxPlayers = 4;
		S_ConsolePrintf("iNpUT START -RAW- players:%d\n", 4);
		InitRawInput();
		bRawOn = nRawDevices != 0;
	}
	if (standard) {
		nMaxPlayers = 2;
		bStandardOn = 1;
		S_ConsolePrintf("iNpUT START -STD- players:%d\n", 2);
	} else {
		bStandardOn = 0;
	}
	if (directInput) {
		// Must be set before OnResetDevice, which builds DirectInput just when this flag is on.
		// nDiPlayers is read afterwards because that call can change it.
		bDiOn = 1;
		OnResetDevice();
		nMaxPlayers = nDiPlayers;
		S_ConsolePrintf("iNpUT START -DI- players:%d\n", (int)nDiPlayers);
	}
}

// Clears keys on each call, as a release may have been missed. DirectInput is rebuilt only if it
// was created once before, is switched on and has no manager now.
void APP_CInputUser::OnResetDevice()
{
	ClearKeyTable();
	APP_RawKeysClear();
	if (!bDiCreated)
		return;
	S_ConsolePrintf("INPUT Reset device\n");
	if (bDiOn && !g_diInput.pManager) {
		uint32_t created = 0;
		CreateInputObjects(&created, g_frame.hWndMain, ActionLayout());
		bDiOk = created ? 1 : 0;
		nDiPlayers = created ? g_diInput.players : 0;
		S_ConsolePrintf(created ? "- DI OK" : "- DI ERROR!");
	}
	S_ConsolePrintf("\n");
}

// Leaves bDiOn set, so OnResetDevice knows that DirectInput has to come back.
void APP_CInputUser::OnLostDevice()
{
	ClearKeyTable();
	APP_RawKeysClear();
	S_ConsolePrintf("INPUT Lost device");
	if (g_diInput.pManager) {
		g_diInput.Cleanup();
		S_ConsolePrintf("- DI OK");
	}
	S_ConsolePrintf("\n");
}

// The two names point into the device record and last until the device list is rebuilt or freed.
// On false the outputs are not written.
bool APP_CInputUser::GetDeviceInfo(int index, uint32_t *type, uint32_t *subType, const char16_t **instanceName,
                                   const char16_t **productName) const
{
	if (!g_diInput.pManager || index < 0 || (uint32_t)index >= g_diInput.pManager->DeviceCount())
		return false;
	const DIDEVICEINSTANCEW &inst = g_diInput.pManager->Device((uint32_t)index)->didi;
	*type = GET_DIDEVICE_TYPE(inst.dwDevType);
	*subType = GET_DIDEVICE_SUBTYPE(inst.dwDevType);
	*instanceName = inst.tszInstanceName;
	*productName = inst.tszProductName;
	return true;
}

// Gives the number of players, not of devices: a spare device without an owner is not counted.
uint32_t APP_GetDiDeviceCount()
{
	return g_diInput.players;
}

// The mark lasts until the next Read, so a key released before that is still noticed.
void APP_InputKeyDown(uint32_t vk)
{
	if (vk < 256)
		g_input.keyWentDown[vk] = 1;
}

void APP_InputUpdate()
{
	g_input.Update();
}

void APP_InputStepsBegin()
{
	g_input.bSteps = 1;
	// Keys queued before this point stay visible during the steps; Latch moves those after it
	// aside for the next frame update.
	g_input.stepsQueueMark = g_frame.nKeyQueue;
}

void APP_InputStepsEnd()
{
	g_input.bSteps = 0;
}

void APP_InputOnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	g_input.OnMsgProc(hWnd, uMsg, wParam, lParam);
}

void APP_InputOnMouse(bool left, bool right, bool middle, bool, bool)
{
	g_input.OnMouse(left, right, middle);
}

void APP_InputOnResetDevice()
{
	g_input.OnResetDevice();
}

void APP_InputOnLostDevice()
{
	g_input.OnLostDevice();
}

void APP_InputInitRawInput()
{
	g_input.InitRawInput();
}

bool APP_InputLeftButtonDown()
{
	return g_input.bLeft != 0;
}

bool APP_InputPlayerButtonDown()
{
	// The clamp keeps the row index inside the table if nPlayers is larger, as in Update and
	// ReadDevices.
	const uint32_t n = g_input.nPlayers < APP_INPUT_PLAYERS ? g_input.nPlayers : APP_INPUT_PLAYERS;
	for (uint32_t p = 0; p < n; p++)
		for (int k = 0; k < 3; k++)
			if (g_input.state[p][k] >= 1.0f)
				return true;
	return false;
}
