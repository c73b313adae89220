// DXUTsettingsdlg.h: the device-settings dialog: adapter, window or full screen, resolution,
// refresh rate, formats, multisampling, vertex processing and presentation interval, edited on
// the working copy g_dlgDeviceSettings over the framework's enumeration.
// Subsystem: GUI. Labels come from the UI text table; the dialog container opens, feeds and
// closes it. Main thread only.
#pragma once

#include "gui/DXUTgui.h"
#include "platform/dxut/DXUT.h"

#include <cstdint>

// Control ids of the settings dialog.
enum
{
	DXUTSETTINGSDLG_OK = 1,
	DXUTSETTINGSDLG_CANCEL = 2,
	DXUTSETTINGSDLG_ADAPTER = 3,
	DXUTSETTINGSDLG_DEVICE_TYPE = 4,
	DXUTSETTINGSDLG_WINDOWED = 5,
	DXUTSETTINGSDLG_FULLSCREEN = 6,
	DXUTSETTINGSDLG_ADAPTER_FORMAT = 7,
	DXUTSETTINGSDLG_ADAPTER_FORMAT_LABEL = 8,
	DXUTSETTINGSDLG_RESOLUTION = 9,
	DXUTSETTINGSDLG_RESOLUTION_LABEL = 10,
	DXUTSETTINGSDLG_REFRESH_RATE = 11,
	DXUTSETTINGSDLG_REFRESH_RATE_LABEL = 12,
	DXUTSETTINGSDLG_BACK_BUFFER_FORMAT = 13,
	DXUTSETTINGSDLG_BACK_BUFFER_FORMAT_LABEL = 14,
	DXUTSETTINGSDLG_DEPTH_STENCIL = 15,
	DXUTSETTINGSDLG_DEPTH_STENCIL_LABEL = 16,
	DXUTSETTINGSDLG_MULTISAMPLE_TYPE = 17,
	DXUTSETTINGSDLG_MULTISAMPLE_TYPE_LABEL = 18,
	DXUTSETTINGSDLG_MULTISAMPLE_QUALITY = 19,
	DXUTSETTINGSDLG_MULTISAMPLE_QUALITY_LABEL = 20,
	DXUTSETTINGSDLG_VERTEX_PROCESSING = 21,
	DXUTSETTINGSDLG_VERTEX_PROCESSING_LABEL = 22,
	DXUTSETTINGSDLG_PRESENT_INTERVAL = 23,
	DXUTSETTINGSDLG_PRESENT_INTERVAL_LABEL = 24,
	DXUTSETTINGSDLG_DEVICECLIP = 25,
	DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL = 26,
	DXUTSETTINGSDLG_API_VERSION = 27,
};

// The working copy the dialog edits; outlives the dialog.
extern DXUTDeviceSettings g_dlgDeviceSettings;

class CD3DSettingsDlg
{
  public:
	CD3DSettingsDlg();
	~CD3DSettingsDlg();
	CD3DSettingsDlg(const CD3DSettingsDlg &) = delete;
	CD3DSettingsDlg &operator=(const CD3DSettingsDlg &) = delete;

	// Initialises the main dialog on the manager (not registered) and creates the controls from
	// the back-buffer width of this moment.
	void Init(CDXUTDialogResourceManager *pManager);
	// E_INVALIDARG for a null device; the main dialog's events go to the container.
	HRESULT OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice);
	HRESULT OnD3D9ResetDevice();
	void OnD3D9LostDevice();
	void OnD3D9DestroyDevice();
	// Copies the settings (when given) into the working copy and fills every combo from it.
	HRESULT Refresh(DXUTDeviceSettings *pSettings = nullptr);
	HRESULT OnRender(float fElapsedTime);
	LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
	// Every GUI event of the main dialog; the container acts on OK and Cancel after it.
	void OnEvent(UINT nEvent, int nControlID, CDXUTControl *pControl);

	CDXUTDialog *GetDialogControl() { return &m_Dialog; }
	DXUTDeviceSettings GetDeviceSettings() const { return g_dlgDeviceSettings; }

	// Change handlers (each runs the ones after it in the chain).
	HRESULT OnAPIVersionChanged(bool bRefresh = false);
	HRESULT OnAdapterChanged();
	HRESULT OnDeviceTypeChanged();
	HRESULT OnWindowedFullScreenChanged();
	HRESULT OnAdapterFormatChanged();
	HRESULT OnResolutionChanged();
	HRESULT OnRefreshRateChanged();
	HRESULT OnBackBufferFormatChanged();
	HRESULT OnDepthStencilBufferFormatChanged();
	HRESULT OnMultisampleTypeChanged();
	HRESULT OnMultisampleQualityChanged();
	HRESULT OnVertexProcessingChanged();
	HRESULT OnPresentIntervalChanged();
	HRESULT OnDeviceClipChanged();

	IDirect3DStateBlock9 *m_pStateBlock = nullptr;
	CDXUTDialog *m_pActiveDialog = nullptr;
	CDXUTDialog m_Dialog;

  private:
	void CreateControls();
	CDXUTComboBox *Combo(int id) { return (CDXUTComboBox *)m_Dialog.GetControl(id, DXUT_CONTROL_COMBOBOX); }
	CDXUTComboBox *Emptied(int id); // the combo, its items removed (null when missing)
	void *Selected(int id);
	void AddItem(int id, const WCHAR *text, void *data);
	void AddNamed(int id, const char *name, uintptr_t data); // an ASCII name
	void AddAdapterFormat(D3DFORMAT f);
	void AddResolution(UINT w, UINT h);
	void AddRefreshRate(UINT rate);
	void AddBackBufferFormat(D3DFORMAT f);
	void AddDepthStencil(D3DFORMAT f);
	void AddMultisampleType(D3DMULTISAMPLE_TYPE t);
	void AddMultisampleQuality(DWORD q);
	void AddVertexProcessing(DWORD flag);
	void AddDeviceType(D3DDEVTYPE t);
	void SetWindowed(bool windowed);
	void FillAdapters();
	CD3D9EnumDeviceSettingsCombo *CurrentCombo();
};
