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

// The commands of the script's dialog command (_Gfx.Dlg), by its `kind` number. Dialogs and the
// container: 1 to 17 and 90; controls added to the target dialog: 101 to 109; any control found
// by id: 110 to 126, 170 to 177, 333 to 344; sliders: 113 to 115, 330 to 332; combo boxes: 141 to
// 158; edit boxes: 181 to 200; list boxes: 211 to 228. Kinds not named do nothing.
enum G_dlg_command_e
{
	DLG_CREATE = 1,
	DLG_REMOVE = 2,
	DLG_DESTROY_ALL = 3,
	DLG_SET_FLAG = 4,
	DLG_SET_ACTIVE = 5,
	DLG_SET_EVENT_HANDLER = 6,
	DLG_SET_RESET_HANDLER = 7,
	DLG_SET_DEFAULT_ELEMENT = 8,
	DLG_SET_FONT = 9,
	DLG_SET_SIZE = 10,
	DLG_SET_LOCATION = 11,
	DLG_DESTROY_RESOURCES = 12,
	DLG_CREATE_DEVICE_FROM_SETTINGS = 13,
	DLG_SET_TEXTURE = 14,
	DLG_SET_BACKGROUND_COLORS = 15,
	DLG_SET_LANGUAGE_FONT = 16,
	DLG_IS_ACTIVE = 17,
	DLG_RESOURCES_READY = 90,

	DLG_ADD_STATIC = 101,
	DLG_ADD_BUTTON = 102,
	DLG_ADD_CHECK_BOX = 103,
	DLG_ADD_RADIO_BUTTON = 104,
	DLG_ADD_COMBO_BOX = 105,
	DLG_ADD_SLIDER = 106,
	DLG_ADD_EDIT_BOX = 107,
	DLG_ADD_IME_EDIT_BOX = 108,
	DLG_ADD_LIST_BOX = 109,

	DLG_CONTROL_SET_SIZE = 110,
	DLG_CONTROL_SET_LOCATION = 111,
	DLG_CONTROL_SET_LOCATION_SIZE = 112,
	DLG_SLIDER_GET_VALUE = 113,
	DLG_SLIDER_SET_VALUE = 114,
	DLG_SLIDER_SET_RANGE = 115,
	DLG_CONTROL_GET_TEXT = 116,
	DLG_CONTROL_SET_TEXT = 117,
	DLG_CONTROL_SET_ELEMENT_FONT = 118,
	DLG_CONTROL_SET_CHECKED = 120,
	DLG_CONTROL_GET_CHECKED = 121,
	DLG_CONTROL_SET_ENABLED = 122,
	DLG_CONTROL_GET_ENABLED = 123,
	DLG_CONTROL_SET_VISIBLE = 124,
	DLG_CONTROL_GET_VISIBLE = 125,
	DLG_CONTROL_GET_LOCATION = 126,
	DLG_CONTROL_SET_X = 170,
	DLG_CONTROL_SET_Y = 171,
	DLG_CONTROL_SLIDE = 177,

	DLG_COMBO_ADD_ITEM = 141,
	DLG_COMBO_REMOVE_ALL_ITEMS = 142,
	DLG_COMBO_REMOVE_ITEM = 143,
	DLG_COMBO_CONTAINS_ITEM = 144,
	DLG_COMBO_FIND_ITEM = 145,
	DLG_COMBO_GET_ITEM_DATA = 146,
	DLG_COMBO_SET_DROP_HEIGHT = 147,
	DLG_COMBO_SET_SCROLL_BAR_WIDTH = 148,
	DLG_COMBO_SET_SELECTED_BY_INDEX = 149,
	DLG_COMBO_SET_SELECTED_BY_TEXT = 150,
	DLG_COMBO_SET_SELECTED_BY_DATA = 151,
	DLG_COMBO_GET_SELECTED_DATA = 152,
	DLG_COMBO_GET_SELECTED_ITEM = 153,
	DLG_COMBO_GET_NUM_ITEMS = 154,
	DLG_COMBO_GET_ITEM = 155,
	DLG_COMBO_GET_ITEM_DATA_BY_TEXT = 156,
	DLG_COMBO_GET_SELECTED_INDEX = 157,
	DLG_COMBO_GET_SELECTED_TEXT = 158,

	DLG_EDIT_SET_TEXT = 181,
	DLG_EDIT_GET_TEXT = 182,
	DLG_EDIT_GET_TEXT_LENGTH = 183,
	DLG_EDIT_CLEAR_TEXT = 184,
	DLG_EDIT_SET_TEXT_COLOR = 185,
	DLG_EDIT_SET_SELECTED_TEXT_COLOR = 186,
	DLG_EDIT_SET_SELECTED_BACK_COLOR = 187,
	DLG_EDIT_SET_CARET_COLOR = 188,
	DLG_EDIT_SET_BORDER_WIDTH = 189,
	DLG_EDIT_SET_SPACING = 190,
	DLG_EDIT_GET_TEXT_WIDE = 200,

	DLG_LIST_GET_STYLE = 211,
	DLG_LIST_GET_SIZE = 212,
	DLG_LIST_SET_STYLE = 213,
	DLG_LIST_SET_SCROLL_BAR_WIDTH = 214,
	DLG_LIST_SET_BORDER = 215,
	DLG_LIST_ADD_ITEM = 216,
	DLG_LIST_INSERT_ITEM = 217,
	DLG_LIST_REMOVE_ITEM = 218,
	DLG_LIST_REMOVE_ALL_ITEMS = 221,
	DLG_LIST_GET_ITEM = 222,
	DLG_LIST_GET_SELECTED_INDEX = 223,
	DLG_LIST_GET_SELECTED_ITEM = 224,
	DLG_LIST_SELECT_ITEM = 225,

	DLG_SLIDER_GET_MIN = 330,
	DLG_SLIDER_GET_MAX = 331,
	DLG_SLIDER_GET_RANGE = 332,
	DLG_CONTROL_GET_MOUSE_OVER = 333,
	DLG_CONTROL_SET_ALL_CURRENT_COLORS = 337,
	DLG_CONTROL_SET_ALL_TEXTURE_COLORS = 338,
	DLG_CONTROL_SET_ALL_FONT_COLORS = 339,
	DLG_CONTROL_SET_TEXTURE_COLORS = 340,
	DLG_CONTROL_SET_FONT_COLORS = 341,
	DLG_CONTROL_SET_ELEMENT_TEXT_FORMAT = 342,
	DLG_CONTROL_SET_TEXTURE_AND_RECT = 343,
	DLG_CONTROL_SET_ALL_TEXTURE_AND_RECT = 344,

	// The families' ranges (a kind inside a range without a name does nothing).
	DLG_ADD_FIRST = DLG_ADD_STATIC,
	DLG_ADD_LAST = DLG_ADD_LIST_BOX,
	DLG_CONTROL_FIRST = DLG_CONTROL_SET_SIZE,
	DLG_CONTROL_LAST = DLG_CONTROL_GET_LOCATION,
	DLG_CONTROL_MOVE_FIRST = DLG_CONTROL_SET_X,
	DLG_CONTROL_MOVE_LAST = DLG_CONTROL_SLIDE,
	DLG_COMBO_FIRST = DLG_COMBO_ADD_ITEM,
	DLG_COMBO_LAST = DLG_COMBO_GET_SELECTED_TEXT,
	DLG_EDIT_FIRST = DLG_EDIT_SET_TEXT,
	DLG_EDIT_LAST = DLG_EDIT_GET_TEXT_WIDE,
	DLG_LIST_FIRST = DLG_LIST_GET_STYLE,
	DLG_LIST_LAST = 228,
	DLG_EXTRA_FIRST = DLG_SLIDER_GET_MIN, // the slider queries, then control commands
	DLG_EXTRA_LAST = DLG_CONTROL_SET_ALL_TEXTURE_AND_RECT
};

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
	// The GUI resource manager with its device objects made (created and reset) while a device
	// exists; nothing when they are made already or there is no device.
	void ResourcesReady();
	// Destroys the GUI resource manager (fonts, textures, sprite); a later use makes a new one.
	// Refused (false, logged) while any dialog exists, since its controls point into it.
	bool DestroyResources();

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
