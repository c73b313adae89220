// app_main.h: the process: start-up switches, boot, the frame step scripts drive, the window
// framework's callbacks and the fixed shutdown order.
// Application shell. The engine runs no loop of its own: the boot script's main() loops by
// calling _FrameMove_Update (APP_FrameStep) and learns of a closed window through the script
// global uc_exit_from_app. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_types.h"
#include "sys/s_frame.h"

#include <cstdint>

// Frame-step flags of APP_FrameStep.
enum
{
	APP_STEP_MESSAGES = 1,
	APP_STEP_SOUND = 2,
	APP_STEP_RENDER = 4
};

struct ID3DXFont;
struct ID3DXSprite;

// The shell's own state; the frame clock, window, device and keys it writes are in g_frame.
struct APP_state_s
{
	HWND hWndFocus;
	const D3DSURFACE_DESC *pBackBufferDesc;
	D3DCAPS9 d3dCaps;
	ID3DXFont *pFontSystem; // null while not created
	ID3DXSprite *pSprite;
	uint8_t bExitRequest;  // the window was closed, or shutdown has begun
	uint8_t bClosePending; // set with the exit request by the window's close
	float fSoundAccum;     // frame time since the last sound step
	uint32_t nLastMouseX, nLastMouseY;
	float fStatsShade; // 0..0.5
};

struct APP_options_s
{
	uint8_t bDebug;         // "_DEBUG_"
	char szStartScript[64]; // after "_START_", ".lua" appended when missing; "" when not given
	HINSTANCE hInstance;
	uint8_t bOnceAgain;       // "_ONCEAGAIN_"
	uint8_t bNonBlockingPump; // 1 from start to exit
	const char *pCmdLine;     // the command line handed to the entry point
	SYSTEMTIME stStart;       // local time at start
	char szStartTime[32];     // "%02d-%02d_%02d-%02d-%02d_" month, day, hour, minute, second
	char16_t wszStartTime[32];
};

extern APP_state_s g_app;
extern APP_options_s g_options;
extern uint8_t g_bServerTCP;        // the TCP-listener flag, 0 at start
extern uint8_t g_bShowCursor;       // the script's cursor setting: 1 keeps the system cursor shown

// The entry point: callbacks, start-up, boot, teardown, shutdown. Returns the framework's exit
// code. `cmdLine` is the command line without the program name (may be null).
int APP_WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char *cmdLine, int nShowCmd);
// Installs the shell's nine framework callbacks and the close-request handler (APP_WinMain does
// it first; tests that drive the framework in-process do the same).
void APP_InstallCallbacks();
// Zeroes g_options and reads the switches "_START_", "_ONCEAGAIN_", "_ADVENCEDVIDEO_", "_DEBUG_"
// (case-insensitive) from tokens split at space, comma, tab and newline. The line is cut at 519
// characters and the start-script name at 63.
void APP_ParseCommandLine(HINSTANCE hInstance, const char *cmdLine);
// The command line's tokens: the first `cut` characters of `line` (null: none) copied into `buf`
// (cut + 1 bytes) and split there at space, comma, tab and newline; empty tokens do not count.
// Up to maxTokens pointers into buf go to `tokens`; returns their number.
int APP_CommandLineSplit(const char *line, size_t cut, char *buf, const char **tokens, int maxTokens);
// Mounts "\common\" and "\fire.mf" of the current directory, opens the first Lua state, runs the
// boot script and its main(). Returns when main() returns, or at once when no state opens.
void APP_Boot();
// One frame step; flags are APP_STEP_*. Returns false always. After an exit request no step
// runs: uc_exit_from_app is set to 1 in the current state and one message is pumped.
bool APP_FrameStep(unsigned flags);
// Clears the key queue when asked, pumps up to 10 messages without waiting, updates input,
// the system cursor and the mouse of the dialogs.
void APP_ProcessMessagesAndInput(int clearKeyQueue);
// Takes and dispatches one message; true when there was one.
bool APP_PumpMessage();
// The fixed shutdown order, ending with "End...\n", the pools' release and the console's close.
void APP_Shutdown();
// The main window's WM_CLOSE: raises the exit request (and bClosePending).
void APP_OnCloseRequest();
// Draws the framework's frame statistics line when show > 0.
void APP_RenderStats(int show);
// Calls the script's ucOnResetDevice("ucOnResetDevice") when it is a function (protected).
void luacall_ucOnResetDevice();

// Framework callbacks.
bool APP_IsD3D9DeviceAcceptable(D3DCAPS9 *pCaps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                bool bWindowed, void *pUserContext);
struct DXUTDeviceSettings;
bool APP_ModifyDeviceSettings(DXUTDeviceSettings *pDeviceSettings, void *pUserContext);
HRESULT APP_OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice, const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                               void *pUserContext);
HRESULT APP_OnD3D9ResetDevice(IDirect3DDevice9 *pd3dDevice, const D3DSURFACE_DESC *pBackBufferSurfaceDesc,
                              void *pUserContext);
void APP_OnD3D9LostDevice(void *pUserContext);
void APP_OnD3D9DestroyDevice(void *pUserContext);
void APP_OnFrameMove(double fTime, float fElapsedTime, void *pUserContext);
// Hands the engine time to the threads that read it (the HTTP worker); called by the frame move.
void APP_PublishEngineTime();
void APP_OnD3D9FrameRender(IDirect3DDevice9 *pd3dDevice, double fTime, float fElapsedTime,
                           void *pUserContext);
LRESULT APP_MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool *pbNoFurtherProcessing,
                    void *pUserContext);
void APP_KeyboardProc(UINT nChar, bool bKeyDown, bool bAltDown, void *pUserContext);
void APP_OnMouse(bool bLeftButtonDown, bool bRightButtonDown, bool bMiddleButtonDown, bool bSideButton1Down,
                 bool bSideButton2Down, int nMouseWheelDelta, int xPos, int yPos, void *pUserContext);
