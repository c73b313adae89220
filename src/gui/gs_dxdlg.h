// gs_dxdlg.h: the dialog container that keeps the script's dialogs by name, draws them and the
// animated cursor in the GUI pass, hands them window messages and calls the script's handlers;
// the device-settings dialog under the name "__d3dsettings"; the loading screen.
// Subsystem: GUI. Uses the GUI toolkit (DXUTgui.h), the framework (dxut), the texture manager and
// the current Lua state. Main thread only.
#pragma once

#include "base/T_map.h"
#include "base/T_string.h"
#include "gui/DXUTgui.h"
#include "platform/dxut/DXUT.h"

#include <vector>

class CD3DSettingsDlg;

// A script dialog: the dialog and the names of its reset and event handlers (a name shorter
// than 2 characters counts as absent).
class G_CDxDlg : public CDXUTDialog
{
  public:
	TCString onResetDevice;
	TCString onGUIEvent;
};

struct dxdlg_s
{
	uint8_t flag = 0;           // non-zero: drawn and offered messages
	G_CDxDlg *dialog = nullptr; // owned
};

class G_CDxDlgContainer
{
  public:
	G_CDxDlgContainer();
	~G_CDxDlgContainer();

	// "__d3dsettings" (case-sensitive) opens the settings dialog, or refreshes it when open.
	// Another name: a new dialog becomes the active one. A name the container holds builds
	// nothing, logs an error and leaves no dialog active.
	void Create(const char *name, uint8_t flag);
	// Removes and destroys a named dialog (unknown: nothing). A dialog whose own message, event
	// or draw is on the stack is destroyed when that walk returns.
	void Remove(const char *name);
	// Destroys every named dialog (not the settings dialog).
	void DestroyAll();
	void SetFlag(const char *name, uint8_t flag);
	void SetActive(const char *name);
	bool IsActive(const char *name) const;
	G_CDxDlg *GetActive() const { return m_active; }
	G_CDxDlg *Find(const char *name) const;
	int Count() const { return m_dialogs.Count(); }

	// The GUI pass: the settings dialog alone, or the flagged dialogs and the cursor.
	void Render(float fElapsedTime);
	// Always 0; *pHandled gets the answers of the dialogs asked.
	LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool *pHandled);
	void OnCreateDevice(IDirect3DDevice9 *pd3dDevice);
	void OnResetDevice();
	void OnLostDevice();
	void OnDestroyDevice();

	static void StaticOnGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl, void *pUserContext);
	void OnGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl);
	void ForwardGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl);

	// 1 button 1 pressed, 2 released, 4 button 2 pressed, 8 released, 0 no edge (one per call).
	int GetMouseButtonEvents(bool button1Down, bool button2Down);

	// The settings dialog while open, else null.
	CD3DSettingsDlg *SettingsDialog() const { return m_settings; }
	// The dialog the dialog command works on: the settings dialog's main dialog while it is
	// open, else the active dialog.
	CDXUTDialog *TargetDialog() const { return m_settings ? SettingsTarget() : m_active; }
	// True while any dialog (named or settings) exists.
	bool HasDialogs() const { return m_dialogs.Count() > 0 || m_settings != nullptr; }

	bool cursorShown = false;
	float cursorX = 0.0f, cursorY = 0.0f;

  private:
	CDXUTDialog *SettingsTarget() const; // the settings dialog's main dialog
	struct Busy; // walk guard: destruction waits until the outermost walk returns
	void DestroyDialog(G_CDxDlg *dlg);
	void CloseSettings();
	void FlushDoomed();
	bool Holds(const G_CDxDlg *dlg) const;
	uint8_t FlagOf(const G_CDxDlg *dlg) const;
	std::vector<G_CDxDlg *> Flagged() const;
	void RenderCursor();

	TCMap<TCString, dxdlg_s> m_dialogs;
	G_CDxDlg *m_active = nullptr;
	uint32_t m_latch[2] = {0, 0};
	CD3DSettingsDlg *m_settings = nullptr;
	int m_busy = 0;
	std::vector<G_CDxDlg *> m_doomed;
	std::vector<CD3DSettingsDlg *> m_doomedSettings;
};

extern G_CDxDlgContainer g_dlgContainer;

// The application's device settings: the framework's record the settings dialog set (OK), else
// the current device settings (hardware settings).
DXUTDeviceSettings *G_GetDeviceSettings();
// Points the application's settings at the hardware settings (true) or drops the pointer.
void G_SetDeviceSettingsPointer(bool set);
// The render object's frame end: the cursor's stage-0 texture cache is cleared.
void GUI_InvalidateStage0Cache();
// Re-creates the device from the application's settings; a windowed request gets a 16:9 (or
// 9:16) window with a margin from the desktop size.
HRESULT G_CreateDeviceFromSettings();
// The back-buffer size G_CreateDeviceFromSettings gives a window on a desktop of w x h.
void G_WindowSizeForDesktop(int w, int h, UINT *width, UINT *height);

// Loading screen.
void G_LoadingScreenEnable(bool on);
void G_LoadingScreenClear();
// Once per resource record loaded; done and total are counted by the loader.
void G_LoadingScreenUpdate(int done, int total);

// Script calls (protected). The event handler gets (code, id, control) and must return a
// number; the reset handler gets nothing.
void luacall_OnResetDevice(const char *name);
void luacall_OnGUIEvent(const char *name, UINT nEvent, int nControlID, CDXUTControl *pControl);
