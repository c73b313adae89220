// gui_main.cpp: the dialog container's and the dialog resource manager's calls from the application shell.
#include "gui/gui_main.h"
#include "gui/DXUTgui.h"
#include "gui/gs_dxdlg.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

// Gives the application shell plain functions over the shared dialog resource manager and
// g_dlgContainer, with separate device calls for each. Create and reset failures of the manager
// are logged here and not returned, so the shell carries on.
void GUI_DlgResOnCreateDevice()
{
	HRESULT hr = GetDialogResourceManager()->OnD3D9CreateDevice(DXUTGetD3D9Device());
	if (FAILED(hr))
		S_LOG_ERR("dialog resources: device objects failed (0x%08x)\n", (unsigned)hr);
}

void GUI_DlgResOnResetDevice()
{
	HRESULT hr = GetDialogResourceManager()->OnD3D9ResetDevice();
	if (FAILED(hr))
		S_LOG_ERR("dialog resources: reset failed (0x%08x)\n", (unsigned)hr);
}

void GUI_DlgResOnLostDevice() { GetDialogResourceManager()->OnD3D9LostDevice(); }

void GUI_DlgResOnDestroyDevice() { GetDialogResourceManager()->OnD3D9DestroyDevice(); }

void GUI_DlgOnCreateDevice() { g_dlgContainer.OnCreateDevice(DXUTGetD3D9Device()); }

void GUI_DlgOnResetDevice() { g_dlgContainer.OnResetDevice(); }

void GUI_DlgOnLostDevice() { g_dlgContainer.OnLostDevice(); }

void GUI_DlgOnDestroyDevice() { g_dlgContainer.OnDestroyDevice(); }

LRESULT GUI_DlgMsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	// Must start false: the container leaves it alone when it asks no dialog or the settings
	// dialog is open.
	bool handled = false;
	g_dlgContainer.MsgProc(hWnd, uMsg, wParam, lParam, &handled);
	return handled ? 1 : 0;
}

void GUI_DlgSetCursorPos(float x, float y)
{
	// Only stored; the next cursor draw reads it.
	g_dlgContainer.cursorX = x;
	g_dlgContainer.cursorY = y;
}

void GUI_DlgGetCursorPos(float *x, float *y)
{
	*x = g_dlgContainer.cursorX;
	*y = g_dlgContainer.cursorY;
}

// Other buttons return 0 without touching a latch, so polling them cannot disturb the left
// button's edge.
int GUI_DlgGetMouseButtonEvents(bool down, int button)
{
	// The shell follows the left button only; the second button's edges have no caller.
	return button == 0 ? g_dlgContainer.GetMouseButtonEvents(down, false) : 0;
}

void GUI_DlgDestroyAll() { g_dlgContainer.DestroyAll(); }
