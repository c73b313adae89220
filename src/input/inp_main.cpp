// inp_main.cpp: the input object's calls from the application shell (empty until the subsystem lands).
#include "input/inp_main.h"

void APP_InputUpdate() {}

void APP_InputOnMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {}

void APP_InputOnMouse(bool left, bool right, bool middle, bool side1, bool side2) {}

void APP_InputOnResetDevice() {}

void APP_InputOnLostDevice() {}

void APP_InputInitRawInput() {}

bool APP_InputLeftButtonDown()
{
	return false;
}

bool APP_InputPlayerButtonDown()
{
	return false;
}

void APP_RawMouseFrameReset() {}
