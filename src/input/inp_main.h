// inp_main.h: the input object: up to four players with twelve action slots each, fed by the
// keyboard and mouse (window messages), DirectInput devices or raw keyboards and mice.
// Subsystem: input. The key table and key queue live in the frame record (g_frame), filled by
// the shell's keyboard callback; the DirectInput action layout is the shell's keyboard setting
// (_App.SetNewKeyboard). Slots: 0 left, 1 right, 2 up, 3 down, 4 fire, 5 second button, 6 third
// button, 7 escape, 8 and 9 unused, 10 vertical axis (+ up), 11 horizontal axis (+ right). Main
// thread only.
#pragma once

#include "platform/win32/win_types.h"

#include <cstdint>

#define APP_INPUT_PLAYERS 4
#define APP_INPUT_SLOTS 12

// One player's devices: system 0 standard, 1 DirectInput, 2 raw; device index; raw type (0
// keyboard, otherwise mouse); virtual keys left, right, up, down, fire 1..3, escape, F1, F2.
struct APP_playerDevice_s
{
	uint32_t system, device, rawType;
	uint32_t kl, kr, ku, kd, kf1, kf2, kf3, esc, f1, f2;
	uint32_t unused[2];
};

class APP_CInputUser
{
  public:
	float state[APP_INPUT_PLAYERS][APP_INPUT_SLOTS] = {};   // current values, rebuilt by every update
	float pressed[APP_INPUT_PLAYERS][APP_INPUT_SLOTS] = {}; // updates in a row a slot 0..7 was non-zero
	APP_playerDevice_s playerDevice[APP_INPUT_PLAYERS] = {};
	uint32_t bDiCreated = 0;
	uint32_t nPlayers = 4;
	uint32_t nMaxPlayers = 4;
	uint8_t bLeft = 0, bRight = 0, bMiddle = 0;
	// The standard mouse's motion in pixels since the last frame update (dy positive upwards, as
	// slot 10), from the window's mouse-move messages.
	int32_t mouseDx = 0, mouseDy = 0;
	int32_t mouseLastX = 0, mouseLastY = 0;
	uint8_t bMouseSeen = 0;
	// Between fixed object steps (APP_InputStepsBegin .. End) an update latches instead of
	// advancing: slot values seen then, and key presses that arrived then, wait for the next frame
	// update, which shows them once (a slot that reads 0 by then takes its latched value for that
	// update, so its hold counter reads 1; the keys go back to the front of the key queue).
	uint8_t bSteps = 0;
	uint32_t stepsQueueMark = 0;
	float latched[APP_INPUT_PLAYERS][APP_INPUT_SLOTS] = {};
	uint32_t heldKeys[32] = {};
	uint32_t nHeldKeys = 0;
	// Keys (and mouse buttons, by their key codes) that went down since the last reading of the
	// devices: the standard keyboard and mouse read them as held once, so a press and its release
	// within one message step still count.
	uint8_t keyWentDown[256] = {};
	uint8_t bStandardOn = 1;
	uint8_t bRawOn = 0;
	uint8_t bRawOk = 0;
	uint32_t nRawDevices = 0, nRawMice = 0, nRawKeyboards = 0;
	uint8_t bDiOn = 0;
	uint8_t bDiOk = 0;
	uint32_t nDiPlayers = 0;
	uint8_t bMenu = 0;
	float keyRepeatLong = 25.0f, keyRepeatShort = 15.0f; // stored for scripts, not read here
	float sensitivity[APP_INPUT_PLAYERS] = {0.5f, 0.5f, 0.5f, 0.5f};

	// Once per frame after the messages (between fixed steps: latches, see bSteps).
	void Update();
	// The slot values from the devices into `out` (consumes the mouse motion and the keys that
	// went down).
	void Read(float out[APP_INPUT_PLAYERS][APP_INPUT_SLOTS]);
	void ReadDevices(float out[APP_INPUT_PLAYERS][APP_INPUT_SLOTS]);
	void Latch();
	void MapKeyboard(float (*out)[APP_INPUT_SLOTS], uint32_t player, float v);
	// The first slot whose hold counter is exactly 1, else -1; -1 for a player outside 0..3.
	int FirstPressedAction(uint32_t player) const;
	void OnMouse(bool left, bool right, bool middle);
	void OnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
	void ClearState();
	void InitRawInput();
	void CreateDirectInput();
	HRESULT CreateInputObjects(uint32_t *created, HWND hWnd, uint32_t layout);
	void Start(bool raw, bool directInput, bool standard);
	void OnResetDevice();
	void OnLostDevice();
	// Type, subtype and UTF-16 names of DirectInput device `index`; false when there is none.
	bool GetDeviceInfo(int index, uint32_t *type, uint32_t *subType, const char16_t **instanceName,
	                   const char16_t **productName) const;
	void UpdateDiPlayer(float (*out)[APP_INPUT_SLOTS], uint32_t player);
	// The DirectInput action layout: the shell's keyboard setting.
	static uint32_t ActionLayout();
};

extern APP_CInputUser g_input;

uint32_t APP_GetDiDeviceCount();

// The shell's calls.
// Updates the players' action slots from the devices (once per message step).
void APP_InputUpdate();
// A key went down (the keyboard callback): held for the next reading even if it is up by then.
void APP_InputKeyDown(uint32_t vk);
// Around the fixed object steps of a frame, whose message steps must not advance the hold
// counters or eat key presses before the script's next frame sees them.
void APP_InputStepsBegin();
void APP_InputStepsEnd();
// Sees every window message first (keyboard and raw input).
void APP_InputOnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The mouse buttons as the framework reports them.
void APP_InputOnMouse(bool left, bool right, bool middle, bool side1, bool side2);
// Creates the input devices (device reset).
void APP_InputOnResetDevice();
// Releases the input devices (device lost, shutdown).
void APP_InputOnLostDevice();
// Registers for raw mouse and keyboard input (before the window is made).
void APP_InputInitRawInput();
// The input object's left-button flag.
bool APP_InputLeftButtonDown();
// True when any of the first three action values of any current player is at least 1.0.
bool APP_InputPlayerButtonDown();
// Zeroes the per-frame raw-mouse deltas.
void APP_RawMouseFrameReset();
