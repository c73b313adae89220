// gui_main.cpp: the dialog container's and the dialog resource manager's calls from the application shell
// (the container's are empty until it lands).
#include "gui/gui_main.h"
#include "gui/DXUTgui.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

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
