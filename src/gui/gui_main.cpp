// gui_main.cpp: the dialog container's and the dialog resource manager's calls from the application shell
// (empty until the subsystem lands).
#include "gui/gui_main.h"

void GUI_DlgResOnCreateDevice() {}

void GUI_DlgResOnResetDevice() {}

void GUI_DlgResOnLostDevice() {}

void GUI_DlgResOnDestroyDevice() {}

void GUI_DlgOnCreateDevice() {}

void GUI_DlgOnResetDevice() {}

void GUI_DlgOnLostDevice() {}

void GUI_DlgOnDestroyDevice() {}

LRESULT GUI_DlgMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	return 0;
}

void GUI_DlgSetCursorPos(float x, float y) {}

void GUI_DlgGetCursorPos(float *x, float *y)
{
	*x = 0.0f;
	*y = 0.0f;
}

int GUI_DlgGetMouseButtonEvents(bool down, int button)
{
	return 0;
}

void GUI_DlgDestroyAll() {}
