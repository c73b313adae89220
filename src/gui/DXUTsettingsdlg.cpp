// DXUTsettingsdlg.cpp: the device-settings dialog (see DXUTsettingsdlg.h). Every handler works
// on g_dlgDeviceSettings and the framework's current enumeration; a missing enumeration object
// stops the chain with a failure and the controls keep what they had.
#include "gui/DXUTsettingsdlg.h"

#include "gui/gs_dxdlg.h"
#include "platform/dxut/DXUTenum.h"
#include "platform/dxut/DXUTmisc.h"
#include "settings/s_parseLang.h"
#include "settings/sys_hdwset.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Builds the device-settings dialog and keeps its controls in step with one global working copy. A
// typical change handler reads its combo's selected data into that copy, refills the dependent
// combos from the enumeration, tries to reselect the former value and calls the next handler. The
// chain runs from API version through adapter, device type and window mode to adapter format, then
// branches into resolution and refresh rate, and into back-buffer format with its dependents.
// Order matters because lookups use values that earlier steps stored. Init must precede drawing
// and messages, and Refresh loads the settings to edit.
DXUTDeviceSettings g_dlgDeviceSettings;

// Returns a reference, so a handler that assigns through it changes the working copy itself.
static D3DPRESENT_PARAMETERS &PP()
{
	return g_dlgDeviceSettings.d3d9.pp;
}

// Combo items carry a pointer-sized payload. The dialog stores plain numbers in it and casts them
// back on reading, so these pointers must never be dereferenced.
static void *Data(uintptr_t v)
{
	return (void *)v;
}

// "%d" of a number into a wide buffer (no wide printf on this platform).
static void WideNumber(WCHAR *out, long long v)
{
	// A 64-bit value needs at most 20 characters and a terminator, so 32 bytes cannot truncate it.
	// The output has no length parameter, so the caller must provide as much room.
	char b[32];
	snprintf(b, sizeof b, "%lld", v);
	int i = 0;
	for (; b[i]; i++)
		out[i] = (WCHAR)b[i];
	out[i] = 0;
}

// Widens byte by byte up to the terminator and checks no output size: the caller's buffer must
// hold the text plus one WCHAR.
static void WideCopy(WCHAR *out, const char *text)
{
	int i = 0;
	// The unsigned char step stops bytes above 0x7F from being sign-extended where char is signed:
	// 0xE9 becomes 0x00E9, not 0xFFE9.
	for (; text[i]; i++)
		out[i] = (WCHAR)(unsigned char)text[i];
	out[i] = 0;
}

CD3DSettingsDlg::CD3DSettingsDlg() = default;

CD3DSettingsDlg::~CD3DSettingsDlg()
{
	SAFE_RELEASE(m_pStateBlock);
}

//---------------------------------------------------------------- layout

void CD3DSettingsDlg::Init(CDXUTDialogResourceManager *pManager)
{
	m_Dialog.Init(pManager, false);
	// OnRender and MsgProc use this pointer without a null check, so it has to be set here before
	// either runs.
	m_pActiveDialog = &m_Dialog;
	CreateControls();
}

// Lays out columns in twelfths of the back-buffer width, while the y positions are fixed pixels.
// At a width of 1280, u is 106: labels start at 106 and are 318 wide, combos start at 424 and are
// 530 wide. Without a back buffer the width is taken as 640.
void CD3DSettingsDlg::CreateControls()
{
	const D3DSURFACE_DESC *bb = DXUTGetD3D9BackBufferSurfaceDesc();
	const int W = bb ? (int)bb->Width : 640;
	const int u = W / 12;
	const int lx = u, lw = 3 * u, cx = 4 * u, cw = 5 * u;
	const bool adv0 = g_bAdvancedVideo[0] != 0, adv1 = g_bAdvancedVideo[1] != 0;

	m_Dialog.EnableKeyboardInput(true);
	CDXUTElement e;
	// The static default is changed before the labels are added so that they come out
	// right-aligned. The title is added under the same default and therefore gets its own font and
	// alignment afterwards.
	if (CDXUTElement *def = m_Dialog.GetDefaultElement(DXUT_CONTROL_STATIC, 0)) {
		e = *def;
		e.dwTextFormat = DT_RIGHT | DT_VCENTER;
		m_Dialog.SetDefaultElement(DXUT_CONTROL_STATIC, 0, &e);
	}

	CDXUTStatic *title = nullptr;
	m_Dialog.AddStatic(-1, GetUIText(15), 25, 0, 590, 50, false, &title);
	if (title && title->GetElement(0)) {
		title->GetElement(0)->iFont = 1;
		title->GetElement(0)->dwTextFormat = DT_BOTTOM | DT_LEFT;
	}

	// One table row makes a label and its combo. A negative text index selects the literal "API
	// Version" instead of a UI text entry, and shown controls visibility only.
	struct Row
	{
		int y, labelId, text, comboId;
		bool shown;
	};
	// Labels without an id get -1, which no command addresses.
	const Row rows[] = {
	    {132, DXUTSETTINGSDLG_RESOLUTION_LABEL, 17, DXUTSETTINGSDLG_RESOLUTION, true},
	    {157, DXUTSETTINGSDLG_ADAPTER_FORMAT_LABEL, 16, DXUTSETTINGSDLG_ADAPTER_FORMAT, true},
	    {182, DXUTSETTINGSDLG_MULTISAMPLE_TYPE_LABEL, 18, DXUTSETTINGSDLG_MULTISAMPLE_TYPE, true},
	    {207, DXUTSETTINGSDLG_PRESENT_INTERVAL_LABEL, 20, DXUTSETTINGSDLG_PRESENT_INTERVAL, true},
	    {232, -1, 22, DXUTSETTINGSDLG_ADAPTER, true},
	    {257, DXUTSETTINGSDLG_REFRESH_RATE_LABEL, 21, DXUTSETTINGSDLG_REFRESH_RATE, true},
	    {294, -1, 23, DXUTSETTINGSDLG_DEVICE_TYPE, adv0},
	    {319, DXUTSETTINGSDLG_DEPTH_STENCIL_LABEL, 24, DXUTSETTINGSDLG_DEPTH_STENCIL, adv0},
	    {344, DXUTSETTINGSDLG_VERTEX_PROCESSING_LABEL, 25, DXUTSETTINGSDLG_VERTEX_PROCESSING, adv0},
	    {369, DXUTSETTINGSDLG_BACK_BUFFER_FORMAT_LABEL, 26, DXUTSETTINGSDLG_BACK_BUFFER_FORMAT, adv0},
	    {394, DXUTSETTINGSDLG_MULTISAMPLE_QUALITY_LABEL, 19, DXUTSETTINGSDLG_MULTISAMPLE_QUALITY, adv0},
	    {419, -1, -2, DXUTSETTINGSDLG_API_VERSION, adv0},
	};
	for (const Row &r : rows) {
		CDXUTStatic *label = nullptr;
		m_Dialog.AddStatic(r.labelId, r.text >= 0 ? GetUIText(r.text) : u"API Version", lx, r.y, lw, 23,
		                   false, &label);
		CDXUTComboBox *combo = nullptr;
		// The resolution combo is half as wide as the others to leave room for the aspect-ratio
		// check box on the same row. With u at 106 it is 265 wide, and the box starts at 265 + 424
		// + 5 = 694.
		const int width = r.comboId == DXUTSETTINGSDLG_RESOLUTION ? 5 * u / 2 : cw;
		m_Dialog.AddComboBox(r.comboId, cx, r.y, width, 23, 0, false, &combo);
		if (combo && r.comboId == DXUTSETTINGSDLG_RESOLUTION)
			combo->SetDropHeight(256);
		if (combo && r.comboId == DXUTSETTINGSDLG_ADAPTER_FORMAT)
			combo->SetDropHeight(80);
		if (r.comboId == DXUTSETTINGSDLG_RESOLUTION)
			m_Dialog.AddCheckBox(DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL, u"Show All Aspect Ratios",
			                     5 * u / 2 + cx + 5, r.y, lw, 23, false);
		// Advanced rows are hidden rather than left out, because the handlers still fill these
		// combos and read their selections. Without the device type combo, for instance, the chain
		// would read type 0.
		if (!r.shown) {
			if (label)
				label->SetVisible(false);
			if (combo)
				combo->SetVisible(false);
		}
	}

	// The buttons are centred on three quarters and one quarter of the width, each 0.3 of it wide.
	// At 1280 that puts OK at about 768 and Cancel at about 128, both about 384 wide.
	const float w1 = 0.6f * (float)W;
	m_Dialog.AddButton(DXUTSETTINGSDLG_OK, GetUIText(27), (int)(0.75f * (float)W - 0.25f * w1), 456,
	                   (int)(0.5f * w1), 32);
	m_Dialog.AddButton(DXUTSETTINGSDLG_CANCEL, GetUIText(28), (int)(0.25f * (float)W - 0.25f * w1), 456,
	                   (int)(0.5f * w1), 30);

	CDXUTRadioButton *rw = nullptr, *rf = nullptr;
	CDXUTCheckBox *clip = nullptr;
	// Both radio buttons use group 256, which makes windowed and full screen exclusive. The check
	// box between them is indented by 20 pixels as a sub-option of windowed mode.
	m_Dialog.AddRadioButton(DXUTSETTINGSDLG_WINDOWED, 256, GetUIText(29), cx, 55, 300, 16, false, 0, false,
	                        &rw);
	m_Dialog.AddCheckBox(DXUTSETTINGSDLG_DEVICECLIP, GetUIText(30), cx + 20, 75, 550, 16, false, 0, false,
	                     &clip);
	m_Dialog.AddRadioButton(DXUTSETTINGSDLG_FULLSCREEN, 256, GetUIText(31), cx, 95, 300, 16, false, 0, false,
	                        &rf);
	if (!adv1) {
		for (CDXUTControl *c : {(CDXUTControl *)rw, (CDXUTControl *)clip, (CDXUTControl *)rf})
			if (c)
				c->SetVisible(false);
	}
}

//---------------------------------------------------------------- device steps

HRESULT CD3DSettingsDlg::OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice)
{
	if (!pd3dDevice)
		return E_INVALIDARG;
	m_Dialog.SetCallback(&G_CDxDlgContainer::StaticOnGUIEvent, nullptr);
	return S_OK;
}

// Fits the dialog to the new back buffer and records a fresh state block. Without a device it
// returns E_FAIL, with the location, any known size and the colours already set.
HRESULT CD3DSettingsDlg::OnD3D9ResetDevice()
{
	const D3DSURFACE_DESC *bb = DXUTGetD3D9BackBufferSurfaceDesc();
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	m_Dialog.SetLocation(0, 0);
	if (bb)
		m_Dialog.SetSize((int)bb->Width, (int)bb->Height);
	m_Dialog.SetBackgroundColors(0xFF3A2637, 0xFF363734, 0xFF363734, 0xFF32373B);
	// The old block goes first, since EndStateBlock overwrites the pointer and the earlier
	// reference would be lost.
	SAFE_RELEASE(m_pStateBlock);
	if (!dev)
		return E_FAIL;
	// Between Begin and End the device records calls instead of applying them, so the block covers
	// just the fill mode. The value set here only marks which state OnRender's Capture will save.
	dev->BeginStateBlock();
	dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	return dev->EndStateBlock(&m_pStateBlock);
}

// Direct3D 9 refuses to reset a device while state blocks exist, so the block is dropped here and
// recorded again in OnD3D9ResetDevice.
void CD3DSettingsDlg::OnD3D9LostDevice()
{
	SAFE_RELEASE(m_pStateBlock);
}

void CD3DSettingsDlg::OnD3D9DestroyDevice()
{
	SAFE_RELEASE(m_pStateBlock);
}

HRESULT CD3DSettingsDlg::OnRender(float fElapsedTime)
{
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	if (!dev)
		return E_FAIL;
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00003F3F, 1.0f, 0);
	HRESULT hr = dev->BeginScene();
	if (FAILED(hr))
		return hr;
	// Capture refreshes the block with the caller's current fill mode, so that Apply can put it
	// back after drawing. If the game draws in wireframe, the dialog is still solid and wireframe
	// returns afterwards. Without a block, the solid mode stays set.
	if (m_pStateBlock)
		m_pStateBlock->Capture();
	dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	m_pActiveDialog->OnRender(fElapsedTime);
	if (m_pStateBlock)
		m_pStateBlock->Apply();
	dev->EndScene();
	return S_OK;
}

// Forwards the message and returns 0 in every case, so the caller cannot tell from the result
// whether the dialog used it.
LRESULT CD3DSettingsDlg::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	m_pActiveDialog->MsgProc(hWnd, uMsg, wParam, lParam);
	return 0;
}

//---------------------------------------------------------------- combo helpers

CDXUTComboBox *CD3DSettingsDlg::Emptied(int id)
{
	CDXUTComboBox *c = Combo(id);
	if (c)
		c->RemoveAllItems();
	return c;
}

// A missing combo gives null, which handlers read as the number 0. That cannot be told apart from
// an item whose data really is 0, such as adapter 0.
void *CD3DSettingsDlg::Selected(int id)
{
	CDXUTComboBox *c = Combo(id);
	return c ? c->GetSelectedData() : nullptr;
}

// Skips null text and text already listed. The fill loops rely on this: many enumeration entries
// share one format, yet it appears once. When two values have the same text, the first one's data
// stays.
void CD3DSettingsDlg::AddItem(int id, const WCHAR *text, void *data)
{
	CDXUTComboBox *c = Combo(id);
	if (c && text && !c->ContainsItem(text))
		c->AddItem(text, data);
}

static const WCHAR *AdapterFormatName(D3DFORMAT f)
{
	// The position in this array selects the UI text, starting at entry 55: X8R8G8B8 is at index 3
	// and uses entry 58. Reordering it would mislabel formats, and the loop bound of 10 must match
	// its length.
	static const D3DFORMAT formats[] = {
	    D3DFMT_UNKNOWN,  D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8,    D3DFMT_X8R8G8B8,    D3DFMT_R5G6B5,
	    D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A2B10G10R10, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16};
	for (int i = 0; i < 10; i++)
		if (formats[i] == f) {
			const WCHAR *t = GetUIText(55 + i);
			// An empty text is returned as null, so AddItem leaves that format out instead of
			// showing a blank row.
			return t && *t ? t : nullptr;
		}
	return nullptr;
}

void CD3DSettingsDlg::AddAdapterFormat(D3DFORMAT f)
{
	AddItem(DXUTSETTINGSDLG_ADAPTER_FORMAT, AdapterFormatName(f), Data((uintptr_t)f));
}

// Packs the size into one number, height in the upper 16 bits and width in the lower: 1920 by 1080
// becomes 0x04380780. Code that selects a resolution must build the same value, and
// OnResolutionChanged unpacks it. Either side must stay below 65536.
void CD3DSettingsDlg::AddResolution(UINT w, UINT h)
{
	char b[64];
	snprintf(b, sizeof b, "%u by %u", w, h);
	WCHAR t[64];
	WideCopy(t, b);
	AddItem(DXUTSETTINGSDLG_RESOLUTION, t, Data(((uintptr_t)h << 16) | (w & 0xFFFF)));
}

// Rate 0 is Direct3D's request for the default rate, so it gets a name instead of "0 Hz".
void CD3DSettingsDlg::AddRefreshRate(UINT rate)
{
	WCHAR t[64];
	if (rate == 0) {
		WideCopy(t, "Default Rate");
	} else {
		char b[32];
		snprintf(b, sizeof b, "%u Hz", rate);
		WideCopy(t, b);
	}
	AddItem(DXUTSETTINGSDLG_REFRESH_RATE, t, Data(rate));
}

void CD3DSettingsDlg::AddBackBufferFormat(D3DFORMAT f)
{
	AddItem(DXUTSETTINGSDLG_BACK_BUFFER_FORMAT, DXUTD3DFormatToString(f, true), Data((uintptr_t)f));
}

void CD3DSettingsDlg::AddDepthStencil(D3DFORMAT f)
{
	AddItem(DXUTSETTINGSDLG_DEPTH_STENCIL, DXUTD3DFormatToString(f, true), Data((uintptr_t)f));
}

void CD3DSettingsDlg::AddMultisampleType(D3DMULTISAMPLE_TYPE t)
{
	// Types 0 to 16 use UI text entries 34 to 50, so four samples use entry 38. Anything else uses
	// entry 51; the unsigned cast sends negative values there too.
	const int entry = (unsigned)t <= 16 ? 34 + (int)t : 51;
	const WCHAR *text = GetUIText(entry);
	AddItem(DXUTSETTINGSDLG_MULTISAMPLE_TYPE, text && *text ? text : nullptr, Data((uintptr_t)t));
}

void CD3DSettingsDlg::AddMultisampleQuality(DWORD q)
{
	WCHAR t[32];
	WideNumber(t, q);
	AddItem(DXUTSETTINGSDLG_MULTISAMPLE_QUALITY, t, Data(q));
}

void CD3DSettingsDlg::AddNamed(int id, const char *name, uintptr_t data)
{
	// Room for 15 characters and the terminator. WideCopy does not check, so a longer name needs a
	// larger buffer.
	WCHAR t[16];
	WideCopy(t, name);
	AddItem(id, t, Data(data));
}

// Compares the whole value, so the caller passes a single flag. A combination such as pure plus
// hardware would be listed as "Unknown".
void CD3DSettingsDlg::AddVertexProcessing(DWORD flag)
{
	AddNamed(DXUTSETTINGSDLG_VERTEX_PROCESSING,
	         flag == D3DCREATE_PUREDEVICE                  ? "Pure"
	         : flag == D3DCREATE_SOFTWARE_VERTEXPROCESSING ? "Software"
	         : flag == D3DCREATE_HARDWARE_VERTEXPROCESSING ? "Hardware"
	         : flag == D3DCREATE_MIXED_VERTEXPROCESSING    ? "Mixed"
	                                                       : "Unknown",
	         flag);
}

void CD3DSettingsDlg::AddDeviceType(D3DDEVTYPE type)
{
	AddNamed(DXUTSETTINGSDLG_DEVICE_TYPE,
	         type == D3DDEVTYPE_HAL   ? "HAL"
	         : type == D3DDEVTYPE_REF ? "REF"
	         : type == D3DDEVTYPE_SW  ? "SOFTWARE"
	                                  : "Unknown",
	         (uintptr_t)type);
}

static void Select(CDXUTComboBox *c, uintptr_t data)
{
	if (c)
		c->SetSelectedByData((void *)data);
}

// Writes both buttons, so the pair shows one mode whichever was checked before.
// OnWindowedFullScreenChanged later reads the mode back from the windowed button, not from the
// settings.
void CD3DSettingsDlg::SetWindowed(bool windowed)
{
	if (auto *w = (CDXUTRadioButton *)m_Dialog.GetControl(DXUTSETTINGSDLG_WINDOWED, DXUT_CONTROL_RADIOBUTTON))
		w->SetCheckedInternal(windowed, true, false);
	if (auto *f =
	        (CDXUTRadioButton *)m_Dialog.GetControl(DXUTSETTINGSDLG_FULLSCREEN, DXUT_CONTROL_RADIOBUTTON))
		f->SetCheckedInternal(!windowed, true, false);
}

static bool RadioChecked(CDXUTDialog &d, int id)
{
	auto *r = (CDXUTRadioButton *)d.GetControl(id, DXUT_CONTROL_RADIOBUTTON);
	return r && r->GetChecked();
}

void CD3DSettingsDlg::FillAdapters()
{
	CDXUTComboBox *c = Combo(DXUTSETTINGSDLG_ADAPTER);
	if (!c)
		return;
	c->RemoveAllItems();
	CGrowableArray<CD3D9EnumAdapterInfo *> *list = DXUTGetD3D9Enumeration()->GetAdapterInfoList();
	// The item data is the adapter ordinal, not the list index, because later lookups go by
	// ordinal.
	for (int i = 0; i < list->GetSize(); i++)
		AddItem(DXUTSETTINGSDLG_ADAPTER, list->GetAt(i)->szUniqueDescription,
		        Data(list->GetAt(i)->AdapterOrdinal));
	Select(c, g_dlgDeviceSettings.d3d9.AdapterOrdinal);
}

// Looks up the enumerated combination by adapter, device type, adapter format, back-buffer format
// and window mode. Those five must already be in the working copy; a null result means the
// enumeration has no such combination.
CD3D9EnumDeviceSettingsCombo *CD3DSettingsDlg::CurrentCombo()
{
	const DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	return DXUTGetD3D9Enumeration()->GetDeviceSettingsCombo(s.AdapterOrdinal, s.DeviceType, s.AdapterFormat,
	                                                        s.pp.BackBufferFormat, s.pp.Windowed);
}

//---------------------------------------------------------------- refresh

HRESULT CD3DSettingsDlg::Refresh(DXUTDeviceSettings *pSettings)
{
	if (pSettings)
		g_dlgDeviceSettings = *pSettings;
	CD3D9Enumeration *en = DXUTGetD3D9Enumeration();
	CDXUTComboBox *api = Combo(DXUTSETTINGSDLG_API_VERSION);
	if (api) {
		api->RemoveAllItems();
		if (DXUTDoesAppSupportD3D9() && en->GetAdapterInfoList()->GetSize() > 0)
			AddItem(DXUTSETTINGSDLG_API_VERSION, u"Direct3D 9", Data(0));
	}
	// The API combo acts as a gate: if it is missing or has no entry, nothing else is filled and
	// the call still succeeds.
	if (!api || api->GetNumItems() == 0)
		return S_OK;

	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	// OnAPIVersionChanged reads the version back from this combo, so it has to be selected before
	// that call.
	Select(api, (uintptr_t)g_dlgDeviceSettings.ver);
	// Seeds the lists with the current values without emptying them; AddItem drops repeats on
	// later calls. The chain replaces these lists as it reaches them, so if it stops early the
	// remaining ones still offer the current value.
	AddDeviceType(s.DeviceType);
	AddAdapterFormat(s.AdapterFormat);
	AddResolution(s.pp.BackBufferWidth, s.pp.BackBufferHeight);
	AddRefreshRate(s.pp.FullScreen_RefreshRateInHz);
	AddBackBufferFormat(s.pp.BackBufferFormat);
	AddDepthStencil(s.pp.AutoDepthStencilFormat);
	AddMultisampleType(s.pp.MultiSampleType);
	AddMultisampleQuality(s.pp.MultiSampleQuality);
	SetWindowed(s.pp.Windowed != 0);
	if (auto *clip = (CDXUTCheckBox *)m_Dialog.GetControl(DXUTSETTINGSDLG_DEVICECLIP, DXUT_CONTROL_CHECKBOX))
		clip->SetCheckedInternal((s.pp.Flags & D3DPRESENTFLAG_DEVICECLIP) != 0, false);
	// Pure is tested first because pure devices also carry the hardware flag. With both set,
	// testing hardware first would list "Hardware".
	for (DWORD f : {(DWORD)D3DCREATE_PUREDEVICE, (DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING,
	                (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING, (DWORD)D3DCREATE_MIXED_VERTEXPROCESSING})
		if (s.BehaviorFlags & f) {
			AddVertexProcessing(f);
			break;
		}

	// Settings that match no enumerated combination are refused here, before the chain can replace
	// any of them with list selections.
	if (!CurrentCombo())
		return E_INVALIDARG;
	if (en->GetAdapterInfoList()->GetSize() == 0)
		return DXUTERR_NOCOMPATIBLEDEVICES;
	FillAdapters();
	// Passing true keeps the settings just loaded; false would discard them and search for new
	// defaults.
	OnAPIVersionChanged(true);
	CDXUTDialog::s_fTimeRefresh = (double)(float)DXUTGetTime();
	return S_OK;
}

//---------------------------------------------------------------- handler chain

HRESULT CD3DSettingsDlg::OnAPIVersionChanged(bool bRefresh)
{
	g_dlgDeviceSettings.ver = (DXUTDeviceVersion)(uintptr_t)Selected(DXUTSETTINGSDLG_API_VERSION);
	// A user's change of version starts over: the whole working copy is cleared except the
	// Direct3D 10 create flags, and valid settings are searched for again.
	if (!bRefresh) {
		const UINT createFlags = g_dlgDeviceSettings.d3d10.CreateFlags;
		memset(&g_dlgDeviceSettings, 0, sizeof g_dlgDeviceSettings);
		g_dlgDeviceSettings.d3d10.CreateFlags = createFlags;
		g_dlgDeviceSettings.ver = DXUT_D3D9_DEVICE;
		DXUTMatchOptions o;
		// Zero means "ignore input" for the match options, so the search is free in everything
		// except the API version, which is preserved on the next line.
		memset(&o, 0, sizeof o);
		o.eAPIVersion = DXUTMT_PRESERVE_INPUT;
		HRESULT hr = DXUTFindValidDeviceSettings(&g_dlgDeviceSettings, &g_dlgDeviceSettings, &o);
		if (FAILED(hr))
			return hr;
	}
	FillAdapters();
	return OnAdapterChanged();
}

// Stores the chosen adapter and relists its device types. The former type is selected again before
// OnDeviceTypeChanged reads the combo, so it can survive a change of adapter.
HRESULT CD3DSettingsDlg::OnAdapterChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	s.AdapterOrdinal = (UINT)(uintptr_t)Selected(DXUTSETTINGSDLG_ADAPTER);
	CD3D9EnumAdapterInfo *ai = DXUTGetD3D9Enumeration()->GetAdapterInfo(s.AdapterOrdinal);
	if (!ai)
		return E_FAIL;
	CDXUTComboBox *types = Emptied(DXUTSETTINGSDLG_DEVICE_TYPE);
	for (int i = 0; i < ai->deviceInfoList.GetSize(); i++)
		AddDeviceType(ai->deviceInfoList[i]->DeviceType);
	Select(types, (uintptr_t)s.DeviceType);
	return OnDeviceTypeChanged();
}

HRESULT CD3DSettingsDlg::OnDeviceTypeChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	s.DeviceType = (D3DDEVTYPE)(uintptr_t)Selected(DXUTSETTINGSDLG_DEVICE_TYPE);
	CD3D9EnumDeviceInfo *di = DXUTGetD3D9Enumeration()->GetDeviceInfo(s.AdapterOrdinal, s.DeviceType);
	if (!di)
		return E_FAIL;
	// A mode's radio button is enabled if at least one combination of this device supports it.
	bool hasWindowed = false, hasFull = false;
	for (int i = 0; i < di->deviceSettingsComboList.GetSize(); i++) {
		if (di->deviceSettingsComboList[i]->Windowed)
			hasWindowed = true;
		else
			hasFull = true;
	}
	m_Dialog.SetControlEnabled(DXUTSETTINGSDLG_WINDOWED, hasWindowed);
	m_Dialog.SetControlEnabled(DXUTSETTINGSDLG_FULLSCREEN, hasFull);
	// Windowed is kept only if the device supports it; otherwise the full-screen button is checked
	// before the next handler reads the pair.
	SetWindowed(s.pp.Windowed && hasWindowed);
	return OnWindowedFullScreenChanged();
}

// Applies the mode shown by the radio buttons. Windowed output follows the desktop, so format,
// resolution and rate are disabled and taken from the display; full screen enables them and lists
// the device's formats. The clip option is enabled just for windowed mode.
HRESULT CD3DSettingsDlg::OnWindowedFullScreenChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	const bool windowed = RadioChecked(m_Dialog, DXUTSETTINGSDLG_WINDOWED);
	for (int id :
	     {DXUTSETTINGSDLG_ADAPTER_FORMAT_LABEL, DXUTSETTINGSDLG_ADAPTER_FORMAT,
	      DXUTSETTINGSDLG_RESOLUTION_LABEL, DXUTSETTINGSDLG_RESOLUTION, DXUTSETTINGSDLG_REFRESH_RATE_LABEL,
	      DXUTSETTINGSDLG_REFRESH_RATE, DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL})
		m_Dialog.SetControlEnabled(id, !windowed);
	m_Dialog.SetControlEnabled(DXUTSETTINGSDLG_DEVICECLIP, windowed);
	s.pp.Windowed = windowed ? TRUE : FALSE;
	if (windowed) {
		IDirect3D9 *d3d = DXUTGetD3D9Object();
		D3DDISPLAYMODE mode = {};
		HRESULT hr = d3d ? d3d->GetAdapterDisplayMode(s.AdapterOrdinal, &mode) : E_FAIL;
		if (FAILED(hr))
			return hr;
		const RECT fs = DXUTGetFullsceenClientRectAtModeChange();
		// A saved full-screen client rectangle takes precedence over the desktop mode. Its right
		// and bottom serve directly as width and height, and zero in either one selects the
		// desktop size.
		if (fs.right != 0 && fs.bottom != 0) {
			s.pp.BackBufferWidth = (UINT)fs.right;
			s.pp.BackBufferHeight = (UINT)fs.bottom;
		} else {
			s.pp.BackBufferWidth = mode.Width;
			s.pp.BackBufferHeight = mode.Height;
		}
		s.AdapterFormat = mode.Format;
		s.pp.FullScreen_RefreshRateInHz = mode.RefreshRate;
	}
	if (auto *clip = (CDXUTCheckBox *)m_Dialog.GetControl(DXUTSETTINGSDLG_DEVICECLIP, DXUT_CONTROL_CHECKBOX))
		clip->SetCheckedInternal((s.pp.Flags & D3DPRESENTFLAG_DEVICECLIP) != 0, false);

	// Windowed mode offers one format, that of the desktop. Full screen walks the device's
	// combinations and relies on AddItem to drop the repeats.
	CDXUTComboBox *af = Emptied(DXUTSETTINGSDLG_ADAPTER_FORMAT);
	if (windowed) {
		AddAdapterFormat(s.AdapterFormat);
	} else {
		CD3D9EnumDeviceInfo *di = DXUTGetD3D9Enumeration()->GetDeviceInfo(s.AdapterOrdinal, s.DeviceType);
		if (!di)
			return E_FAIL;
		for (int i = 0; i < di->deviceSettingsComboList.GetSize(); i++)
			AddAdapterFormat(di->deviceSettingsComboList[i]->AdapterFormat);
	}
	Select(af, (uintptr_t)s.AdapterFormat);
	HRESULT hr = OnAdapterFormatChanged();
	if (FAILED(hr))
		return hr;
	// In windowed mode the mode lists just built are replaced by a single size and rate from the
	// working copy. The rate comes last, because OnResolutionChanged empties and refills that
	// combo itself.
	if (windowed) {
		Emptied(DXUTSETTINGSDLG_RESOLUTION);
		AddResolution(s.pp.BackBufferWidth, s.pp.BackBufferHeight);
		Select(Combo(DXUTSETTINGSDLG_RESOLUTION),
		       ((uintptr_t)s.pp.BackBufferHeight << 16) | (s.pp.BackBufferWidth & 0xFFFF));
		hr = OnResolutionChanged();
		if (FAILED(hr))
			return hr;
		Emptied(DXUTSETTINGSDLG_REFRESH_RATE);
		AddRefreshRate(s.pp.FullScreen_RefreshRateInHz);
		Select(Combo(DXUTSETTINGSDLG_REFRESH_RATE), s.pp.FullScreen_RefreshRateInHz);
		hr = OnRefreshRateChanged();
	}
	return hr;
}

// Runs two branches in order: the display modes of this format with their rates, then the
// back-buffer formats with all that depends on them. A failure in the first skips the second.
HRESULT CD3DSettingsDlg::OnAdapterFormatChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	s.AdapterFormat = (D3DFORMAT)(uintptr_t)Selected(DXUTSETTINGSDLG_ADAPTER_FORMAT);
	CD3D9Enumeration *en = DXUTGetD3D9Enumeration();
	CD3D9EnumAdapterInfo *ai = en->GetAdapterInfo(s.AdapterOrdinal);
	CD3D9EnumDeviceInfo *di = en->GetDeviceInfo(s.AdapterOrdinal, s.DeviceType);
	if (!ai || !di)
		return E_FAIL;

	CDXUTComboBox *res = Emptied(DXUTSETTINGSDLG_RESOLUTION);
	auto *all =
	    (CDXUTCheckBox *)m_Dialog.GetControl(DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL, DXUT_CONTROL_CHECKBOX);
	const bool showAll = all && all->GetChecked();
	UINT dw = 0, dh = 0;
	DXUTGetDesktopResolution(s.AdapterOrdinal, &dw, &dh);
	const float desktopAspect = dh ? (float)dw / (float)dh : 0.0f;
	for (int i = 0; i < ai->displayModeList.GetSize(); i++) {
		const D3DDISPLAYMODE &m = ai->displayModeList[i];
		if (m.Format != s.AdapterFormat)
			continue;
		// Unless all ratios are wanted, a mode must be within 0.1 of the desktop's aspect ratio.
		// On a 1920 by 1080 desktop (1.78), 1280 by 720 stays, while 1680 by 1050 (1.60) and 1600
		// by 1200 (1.33) go.
		if (!showAll && m.Height) {
			const float aspect = (float)m.Width / (float)m.Height;
			if (!(fabsf(desktopAspect - aspect) < 0.1f))
				continue;
		}
		// Drops modes whose longer side is under 800, landscape or portrait: 640 by 480 and 480 by
		// 640 go, 800 by 600 stays. Square modes pass, as neither comparison holds for them.
		if ((m.Width < 800 && m.Width > m.Height) || (m.Height < 800 && m.Height > m.Width))
			continue;
		AddResolution(m.Width, m.Height);
	}
	Select(res, ((uintptr_t)s.pp.BackBufferHeight << 16) | (s.pp.BackBufferWidth & 0xFFFF));
	HRESULT hr = OnResolutionChanged();
	if (FAILED(hr))
		return hr;

	CDXUTComboBox *bbf = Emptied(DXUTSETTINGSDLG_BACK_BUFFER_FORMAT);
	const bool windowed = RadioChecked(m_Dialog, DXUTSETTINGSDLG_WINDOWED);
	// Records whether the enumeration has any combination for this window mode and adapter format;
	// the step after the chain depends on it.
	bool matched = false;
	for (int i = 0; i < di->deviceSettingsComboList.GetSize(); i++) {
		CD3D9EnumDeviceSettingsCombo *c = di->deviceSettingsComboList[i];
		if ((c->Windowed != 0) == windowed && c->AdapterFormat == s.AdapterFormat) {
			AddBackBufferFormat(c->BackBufferFormat);
			matched = true;
		}
	}
	Select(bbf, (uintptr_t)s.pp.BackBufferFormat);
	hr = OnBackBufferFormatChanged();
	if (FAILED(hr))
		return hr;
	// With no match, windowed mode is disabled and, if it was active, the dialog switches to full
	// screen and runs the mode handler again. The nested call stores Windowed as FALSE, so it
	// cannot recurse a second time.
	if (!matched) {
		m_Dialog.SetControlEnabled(DXUTSETTINGSDLG_WINDOWED, false);
		if (s.pp.Windowed) {
			SetWindowed(false);
			hr = OnWindowedFullScreenChanged();
		}
	}
	return hr;
}

HRESULT CD3DSettingsDlg::OnResolutionChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	const uintptr_t d = (uintptr_t)Selected(DXUTSETTINGSDLG_RESOLUTION);
	// Reverses AddResolution's packing: 0x04380780 gives width 0x0780, 1920, and height 0x0438,
	// 1080.
	s.pp.BackBufferWidth = (UINT)(d & 0xFFFF);
	s.pp.BackBufferHeight = (UINT)((d >> 16) & 0xFFFF);
	CD3D9EnumAdapterInfo *ai = DXUTGetD3D9Enumeration()->GetAdapterInfo(s.AdapterOrdinal);
	if (!ai)
		return E_FAIL;
	// The rate in use is noted before the list is rebuilt from modes with exactly this format and
	// size, then selected again if the new list has it.
	const UINT previous = s.pp.FullScreen_RefreshRateInHz;
	CDXUTComboBox *rr = Emptied(DXUTSETTINGSDLG_REFRESH_RATE);
	for (int i = 0; i < ai->displayModeList.GetSize(); i++) {
		const D3DDISPLAYMODE &m = ai->displayModeList[i];
		if (m.Format == s.AdapterFormat && m.Width == s.pp.BackBufferWidth &&
		    m.Height == s.pp.BackBufferHeight)
			AddRefreshRate(m.RefreshRate);
	}
	Select(rr, previous);
	return OnRefreshRateChanged();
}

HRESULT CD3DSettingsDlg::OnRefreshRateChanged()
{
	PP().FullScreen_RefreshRateInHz = (UINT)(uintptr_t)Selected(DXUTSETTINGSDLG_REFRESH_RATE);
	return S_OK;
}

// Finds the combination for the current window mode, adapter format and back-buffer format, then
// rebuilds depth-stencil, multisampling, vertex processing and present interval from it. If none
// matches, those lists stay as they are and the result is S_OK.
HRESULT CD3DSettingsDlg::OnBackBufferFormatChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	s.pp.BackBufferFormat = (D3DFORMAT)(uintptr_t)Selected(DXUTSETTINGSDLG_BACK_BUFFER_FORMAT);
	CD3D9Enumeration *en = DXUTGetD3D9Enumeration();
	CD3D9EnumDeviceInfo *di = en->GetDeviceInfo(s.AdapterOrdinal, s.DeviceType);
	if (!di)
		return E_FAIL;
	bool sw = false, hw = false, pure = false, mixed = false;
	// These flags say which kinds the enumeration permits. Below, hardware, pure and mixed must
	// also be supported by the device's caps, while software needs no cap.
	en->GetPossibleVertexProcessingList(&sw, &hw, &pure, &mixed);
	for (int i = 0; i < di->deviceSettingsComboList.GetSize(); i++) {
		CD3D9EnumDeviceSettingsCombo *c = di->deviceSettingsComboList[i];
		if ((c->Windowed != 0) != (s.pp.Windowed == 1) || c->AdapterFormat != s.AdapterFormat ||
		    c->BackBufferFormat != s.pp.BackBufferFormat)
			continue;
		CDXUTComboBox *ds = Emptied(DXUTSETTINGSDLG_DEPTH_STENCIL);
		m_Dialog.SetControlEnabled(DXUTSETTINGSDLG_DEPTH_STENCIL, s.pp.EnableAutoDepthStencil == 1);
		if (s.pp.EnableAutoDepthStencil == 1) {
			for (int k = 0; k < c->depthStencilFormatList.GetSize(); k++)
				AddDepthStencil(c->depthStencilFormatList[k]);
			Select(ds, (uintptr_t)s.pp.AutoDepthStencilFormat);
		} else {
			// The placeholder carries 0, the unknown format. OnDepthStencilBufferFormatChanged
			// does not store it while automatic depth-stencil is off.
			AddItem(DXUTSETTINGSDLG_DEPTH_STENCIL, u"(not used)", Data(0));
		}
		HRESULT hr = OnDepthStencilBufferFormatChanged();
		if (FAILED(hr))
			return hr;

		CDXUTComboBox *vp = Emptied(DXUTSETTINGSDLG_VERTEX_PROCESSING);
		const DWORD caps = di->Caps.DevCaps;
		if (sw)
			AddVertexProcessing(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
		if (hw && (caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
			AddVertexProcessing(D3DCREATE_HARDWARE_VERTEXPROCESSING);
		if (pure && (caps & D3DDEVCAPS_PUREDEVICE))
			AddVertexProcessing(D3DCREATE_PUREDEVICE);
		if (mixed && (caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
			AddVertexProcessing(D3DCREATE_MIXED_VERTEXPROCESSING);
		// Pure comes before hardware for the same reason as in Refresh: a pure device has both
		// flags, and the first hit is selected.
		for (DWORD f : {(DWORD)D3DCREATE_PUREDEVICE, (DWORD)D3DCREATE_SOFTWARE_VERTEXPROCESSING,
		                (DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING, (DWORD)D3DCREATE_MIXED_VERTEXPROCESSING})
			if (s.BehaviorFlags & f) {
				Select(vp, f);
				break;
			}
		hr = OnVertexProcessingChanged();
		if (FAILED(hr))
			return hr;

		CDXUTComboBox *pi = Emptied(DXUTSETTINGSDLG_PRESENT_INTERVAL);
		// The default interval has the value 0, so an empty selection also reads as "On".
		AddItem(DXUTSETTINGSDLG_PRESENT_INTERVAL, u"On", Data(D3DPRESENT_INTERVAL_DEFAULT));
		AddItem(DXUTSETTINGSDLG_PRESENT_INTERVAL, u"Off", Data(D3DPRESENT_INTERVAL_IMMEDIATE));
		Select(pi, s.pp.PresentationInterval);
		hr = OnPresentIntervalChanged();
		if (FAILED(hr))
			return hr;
	}
	return S_OK;
}

// Rebuilds the multisample types for the chosen depth format. Types listed as conflicting with
// that format are left out, so the user cannot pick a pair the enumeration rules out.
HRESULT CD3DSettingsDlg::OnDepthStencilBufferFormatChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	const D3DFORMAT selected = (D3DFORMAT)(uintptr_t)Selected(DXUTSETTINGSDLG_DEPTH_STENCIL);
	if (s.pp.EnableAutoDepthStencil)
		s.pp.AutoDepthStencilFormat = selected;
	CD3D9EnumDeviceSettingsCombo *c = CurrentCombo();
	if (!c)
		return E_FAIL;
	CDXUTComboBox *ms = Emptied(DXUTSETTINGSDLG_MULTISAMPLE_TYPE);
	for (int i = 0; i < c->multiSampleTypeList.GetSize(); i++) {
		const D3DMULTISAMPLE_TYPE t = c->multiSampleTypeList[i];
		bool conflict = false;
		for (int k = 0; k < c->DSMSConflictList.GetSize(); k++)
			if (c->DSMSConflictList[k].DSFormat == selected && c->DSMSConflictList[k].MSType == t)
				conflict = true;
		if (!conflict)
			AddMultisampleType(t);
	}
	Select(ms, (uintptr_t)s.pp.MultiSampleType);
	return OnMultisampleTypeChanged();
}

HRESULT CD3DSettingsDlg::OnMultisampleTypeChanged()
{
	DXUTD3D9DeviceSettings &s = g_dlgDeviceSettings.d3d9;
	s.pp.MultiSampleType = (D3DMULTISAMPLE_TYPE)(uintptr_t)Selected(DXUTSETTINGSDLG_MULTISAMPLE_TYPE);
	CD3D9EnumDeviceSettingsCombo *c = CurrentCombo();
	if (!c)
		return E_FAIL;
	DWORD q = 0;
	// Types and quality counts are parallel lists, so one index serves both and the loop stops at
	// the shorter. A type that is not found leaves the count at 0.
	for (int i = 0; i < c->multiSampleTypeList.GetSize() && i < c->multiSampleQualityList.GetSize(); i++)
		if (c->multiSampleTypeList[i] == s.pp.MultiSampleType)
			q = c->multiSampleQualityList[i];
	CDXUTComboBox *mq = Emptied(DXUTSETTINGSDLG_MULTISAMPLE_QUALITY);
	// The number is a count of levels and valid levels start at 0: a count of 4 lists 0, 1, 2 and
	// 3.
	for (DWORD i = 0; i < q; i++)
		AddMultisampleQuality(i);
	Select(mq, s.pp.MultiSampleQuality);
	return OnMultisampleQualityChanged();
}

HRESULT CD3DSettingsDlg::OnMultisampleQualityChanged()
{
	PP().MultiSampleQuality = (DWORD)(uintptr_t)Selected(DXUTSETTINGSDLG_MULTISAMPLE_QUALITY);
	return S_OK;
}

HRESULT CD3DSettingsDlg::OnVertexProcessingChanged()
{
	DWORD &flags = g_dlgDeviceSettings.d3d9.BehaviorFlags;
	const DWORD kind = (DWORD)(uintptr_t)Selected(DXUTSETTINGSDLG_VERTEX_PROCESSING);
	// The mask 0xF0 clears the four vertex-processing bits (pure 0x10, software 0x20, hardware
	// 0x40, mixed 0x80) and keeps the other creation flags. Going from 0x44 to software gives
	// 0x24.
	flags = (flags & ~0xF0u) | kind;
	// Direct3D 9 accepts a pure device only together with hardware vertex processing, so that bit
	// is added: 0x44 changed to pure gives 0x54.
	if (kind == D3DCREATE_PUREDEVICE)
		flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
	return S_OK;
}

HRESULT CD3DSettingsDlg::OnPresentIntervalChanged()
{
	PP().PresentationInterval = (UINT)(uintptr_t)Selected(DXUTSETTINGSDLG_PRESENT_INTERVAL);
	return S_OK;
}

// Changes just the clip bit and leaves the other present flags alone. A missing check box counts
// as unchecked.
HRESULT CD3DSettingsDlg::OnDeviceClipChanged()
{
	auto *clip = (CDXUTCheckBox *)m_Dialog.GetControl(DXUTSETTINGSDLG_DEVICECLIP, DXUT_CONTROL_CHECKBOX);
	if (clip && clip->GetChecked())
		PP().Flags |= D3DPRESENTFLAG_DEVICECLIP;
	else
		PP().Flags &= ~(DWORD)D3DPRESENTFLAG_DEVICECLIP;
	return S_OK;
}

// Dispatches on the control id alone; the event type and the control pointer are ignored, and so
// are the handlers' results. Cancel has no case, so edits stay in the working copy until something
// replaces them.
void CD3DSettingsDlg::OnEvent(UINT, int nControlID, CDXUTControl *)
{
	switch (nControlID) {
	case DXUTSETTINGSDLG_ADAPTER:
		OnAdapterChanged();
		break;
	case DXUTSETTINGSDLG_DEVICE_TYPE:
		OnDeviceTypeChanged();
		break;
	case DXUTSETTINGSDLG_WINDOWED:
	case DXUTSETTINGSDLG_FULLSCREEN:
		OnWindowedFullScreenChanged();
		break;
	case DXUTSETTINGSDLG_ADAPTER_FORMAT:
		OnAdapterFormatChanged();
		break;
	case DXUTSETTINGSDLG_RESOLUTION:
		OnResolutionChanged();
		break;
	case DXUTSETTINGSDLG_REFRESH_RATE:
		OnRefreshRateChanged();
		break;
	case DXUTSETTINGSDLG_BACK_BUFFER_FORMAT:
		OnBackBufferFormatChanged();
		break;
	case DXUTSETTINGSDLG_DEPTH_STENCIL:
		OnDepthStencilBufferFormatChanged();
		break;
	case DXUTSETTINGSDLG_MULTISAMPLE_TYPE:
		OnMultisampleTypeChanged();
		break;
	case DXUTSETTINGSDLG_MULTISAMPLE_QUALITY:
		OnMultisampleQualityChanged();
		break;
	case DXUTSETTINGSDLG_VERTEX_PROCESSING:
		OnVertexProcessingChanged();
		break;
	case DXUTSETTINGSDLG_PRESENT_INTERVAL:
		OnPresentIntervalChanged();
		break;
	case DXUTSETTINGSDLG_DEVICECLIP:
		OnDeviceClipChanged();
		break;
	// The aspect filter is applied while the resolution list is built, so toggling the box reruns
	// the handler that builds it.
	case DXUTSETTINGSDLG_RESOLUTION_SHOW_ALL:
		OnAdapterFormatChanged();
		break;
	case DXUTSETTINGSDLG_API_VERSION:
		OnAPIVersionChanged(false);
		break;
	// Final adjustments before the container takes the settings; pp refers to the working copy, so
	// they are made in place.
	case DXUTSETTINGSDLG_OK: {
		D3DPRESENT_PARAMETERS &pp = PP();
		if (pp.Windowed) {
			// Direct3D 9 requires a refresh rate of 0 in windowed mode, so the desktop rate shown
			// in the dialog is dropped.
			pp.FullScreen_RefreshRateInHz = 0;
			// The back buffer takes the window's client size. When currently full screen, the
			// rectangle saved at the mode change is used instead: 100, 50, 1380, 770 gives 1280 by
			// 720.
			RECT r = DXUTIsWindowed() ? DXUTGetWindowClientRect() : DXUTGetWindowClientRectAtModeChange();
			pp.BackBufferWidth = (UINT)(r.right - r.left);
			pp.BackBufferHeight = (UINT)(r.bottom - r.top);
		}
		// Direct3D 9 does not allow a lockable back buffer with multisampling, so device creation
		// would fail if the flag stayed.
		if (pp.MultiSampleType != D3DMULTISAMPLE_NONE)
			pp.Flags &= ~(DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
		break;
	}
	default:
		break;
	}
}
