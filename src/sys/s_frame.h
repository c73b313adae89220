// s_frame.h: the frame record: the frame clock, the main window, the recorded device and the
// keyboard state the subsystems read.
// Foundation library. The application shell owns what is in it and writes it: the clock at every
// frame move, the window and device at every device creation and reset, the keys as window
// messages arrive. Subsystems read it (the loading screen also records the device it clears
// with). Main thread only.
#pragma once

#include "platform/win32/win_types.h"

#include <cstdint>

#define KEY_DOWN_MARK 0xBAC1u

struct IDirect3DDevice9;

struct SYS_frame_s
{
	float fFrameTime;  // seconds, at most 0.1
	float fGlobalTime; // sum of the frame times
	uint32_t nFrame;
	HWND hWndMain;                // copied at every device creation and reset
	IDirect3DDevice9 *pd3dDevice; // the device recorded at creation and reset; null before
	uint32_t keyDown[256];        // KEY_DOWN_MARK while held; [0] the left-button flag (1/0)
	uint32_t keyQueue[32];        // keys pressed since the queue was cleared
	uint32_t nKeyQueue;           // 0..31
};

// Zero until the shell writes it.
extern SYS_frame_s g_frame;
