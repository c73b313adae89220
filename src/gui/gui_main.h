// gui_main.h: the dialog container's and the dialog resource manager's calls from the application shell.
// Subsystem: GUI. The container's calls forward to g_dlgContainer (gs_dxdlg.h).
#pragma once

#include "platform/win32/win_types.h"

// Dialog resource manager: device created.
void GUI_DlgResOnCreateDevice();
// Dialog resource manager: device reset.
void GUI_DlgResOnResetDevice();
// Dialog resource manager: device lost.
void GUI_DlgResOnLostDevice();
// Dialog resource manager: device destroyed.
void GUI_DlgResOnDestroyDevice();
// Dialog container: device created.
void GUI_DlgOnCreateDevice();
// Dialog container: device reset.
void GUI_DlgOnResetDevice();
// Dialog container: device lost.
void GUI_DlgOnLostDevice();
// Dialog container: device destroyed.
void GUI_DlgOnDestroyDevice();
// Hands a window message to the dialog container; 0 when it did not take it.
LRESULT GUI_DlgMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The dialog cursor's position in client coordinates.
void GUI_DlgSetCursorPos(float x, float y);
// The dialog cursor's position as set last.
void GUI_DlgGetCursorPos(float *x, float *y);
// Turns the button state into an edge: 1 pressed now, 2 released now, 0 no change.
int GUI_DlgGetMouseButtonEvents(bool down, int button);
// Destroys every dialog (shutdown).
void GUI_DlgDestroyAll();
