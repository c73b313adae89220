// gs_dxdlg.cpp: the dialog container, the animated GUI cursor, the device settings of the
// application and the loading screen (see gs_dxdlg.h).
#include "gui/gs_dxdlg.h"

#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_render.h"
#include "gfx/res_mngr.h"
#include "gui/DXUTsettingsdlg.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_window.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Keeps the script's dialogs in a map by name and passes frames, window messages and device resets
// from the shell to them; control events go the other way, to Lua functions looked up by name.
// While the settings dialog is open it takes the drawing, messages and control events in their
// place. Each of those walks holds a Busy guard, so a handler may remove dialogs, even the one it
// was called from. The remaining functions hold the settings record the device is created from and
// drive the loading screen, which calls script functions and then runs a framework frame.
G_CDxDlgContainer g_dlgContainer;

static const char *const kSettingsName = "__d3dsettings";

static bool HasName(const TCString &s)
{
	return s.Str() && strlen(s.Str()) >= 2;
}

//---------------------------------------------------------------- walks

// Dialogs removed while a walk (messages, draw, events, reset handlers) is on the stack are
// only taken out of the map; they are freed when the outermost walk returns, so no control
// code still running on the stack touches freed memory.
struct G_CDxDlgContainer::Busy
{
	// Walks nest: a message can raise a control event inside it, so the count goes 1, 2, 1, 0 and
	// only the step to 0 frees anything.
	explicit Busy(G_CDxDlgContainer &c) : c(c) { c.m_busy++; }
	~Busy()
	{
		if (--c.m_busy == 0)
			c.FlushDoomed();
	}
	G_CDxDlgContainer &c;
};

G_CDxDlgContainer::G_CDxDlgContainer() = default;

G_CDxDlgContainer::~G_CDxDlgContainer()
{
	// Static teardown: the dialogs were destroyed at shutdown; what is left is only freed.
	m_busy = 0;
	// With the count at zero, DestroyAll deletes the dialogs at once; FlushDoomed then frees what
	// an earlier walk had left queued.
	DestroyAll();
	FlushDoomed();
	delete m_settings;
	m_settings = nullptr;
}

void G_CDxDlgContainer::FlushDoomed()
{
	// Each list is swapped into a local before deleting, so a destructor that queues another
	// dialog appends to the emptied member and not to the vector being iterated. The outer loop
	// runs again until both lists stay empty.
	while (!m_doomed.empty() || !m_doomedSettings.empty()) {
		std::vector<G_CDxDlg *> d;
		d.swap(m_doomed);
		for (G_CDxDlg *p : d)
			delete p;
		std::vector<CD3DSettingsDlg *> s;
		s.swap(m_doomedSettings);
		for (CD3DSettingsDlg *p : s) {
			// The settings dialog has device callbacks of its own, so it gets lost and then
			// destroy before the delete.
			p->OnD3D9LostDevice();
			p->OnD3D9DestroyDevice();
			delete p;
		}
	}
}

// Expects the dialog to be out of the map already, as Remove and DestroyAll arrange. The active
// pointer is dropped even when the delete is deferred, so no later event or script command reaches
// a dialog that is waiting to be freed.
void G_CDxDlgContainer::DestroyDialog(G_CDxDlg *dlg)
{
	if (!dlg)
		return;
	if (m_active == dlg)
		m_active = nullptr;
	if (m_busy > 0)
		m_doomed.push_back(dlg);
	else
		delete dlg;
}

void G_CDxDlgContainer::CloseSettings()
{
	// The member is cleared first, so drawing and messages return to the script dialogs at once
	// although the object may live until the walk ends. The object goes through the queue even
	// when no walk is running, which keeps its device teardown in FlushDoomed alone.
	CD3DSettingsDlg *s = m_settings;
	m_settings = nullptr;
	if (!s)
		return;
	m_doomedSettings.push_back(s);
	if (m_busy == 0)
		FlushDoomed();
}

// Compares addresses and never dereferences dlg, so a removed dialog may be asked about. During a
// walk a new dialog cannot take a removed one's address, because Busy holds back the delete.
bool G_CDxDlgContainer::Holds(const G_CDxDlg *dlg) const
{
	for (int i = 0; i < m_dialogs.Count(); i++)
		if (m_dialogs.m_index.m_data[i].value->dialog == dlg)
			return true;
	return false;
}

// A dialog that is not in the map gives 0, the same answer as a hidden one.
uint8_t G_CDxDlgContainer::FlagOf(const G_CDxDlg *dlg) const
{
	for (int i = 0; i < m_dialogs.Count(); i++)
		if (m_dialogs.m_index.m_data[i].value->dialog == dlg)
			return m_dialogs.m_index.m_data[i].value->flag;
	return 0;
}

// Returns a copy, because handlers may add or remove map entries while the caller iterates. A
// dialog created or shown during a walk is therefore first visited by the next one.
std::vector<G_CDxDlg *> G_CDxDlgContainer::Flagged() const
{
	std::vector<G_CDxDlg *> out;
	for (int i = 0; i < m_dialogs.Count(); i++) {
		const dxdlg_s *e = m_dialogs.m_index.m_data[i].value;
		if (e->dialog && e->flag)
			out.push_back(e->dialog);
	}
	return out;
}

//---------------------------------------------------------------- names

G_CDxDlg *G_CDxDlgContainer::Find(const char *name) const
{
	dxdlg_s *e = name ? m_dialogs.Get(TCString(name)) : nullptr;
	return e ? e->dialog : nullptr;
}

// The settings branch ignores the flag and leaves m_active alone, so the previous active dialog is
// the target again after closing. The failure paths for script dialogs clear m_active, so the
// script's following commands do not add controls to the dialog that was active before.
void G_CDxDlgContainer::Create(const char *name, uint8_t flag)
{
	if (!name)
		name = "";
	if (strcmp(name, kSettingsName) == 0) {
		DXUTDeviceSettings *settings = G_GetDeviceSettings();
		if (m_settings) {
			m_settings->Refresh(settings);
			return;
		}
		CD3DSettingsDlg *s = new (std::nothrow) CD3DSettingsDlg();
		if (!s) {
			S_LOG_ERR("settings dialog: out of memory\n");
			return;
		}
		m_settings = s;
		s->Init(GetDialogResourceManager());
		// A device that exists by now was created before this dialog, so the create and reset
		// callbacks it missed are replayed in that order.
		if (IDirect3DDevice9 *dev = DXUTGetD3D9Device()) {
			s->OnD3D9CreateDevice(dev);
			s->OnD3D9ResetDevice();
		}
		s->Refresh(settings);
		return;
	}
	if (m_dialogs.Get(TCString(name))) {
		S_LOG_ERR("dialog %s exists already\n", name);
		m_active = nullptr;
		return;
	}
	G_CDxDlg *dlg = new (std::nothrow) G_CDxDlg();
	if (!dlg) {
		m_active = nullptr;
		return;
	}
	dlg->Init(GetDialogResourceManager(), true);
	dxdlg_s entry;
	entry.flag = flag;
	entry.dialog = dlg;
	// On failure the dialog never entered the map and never became active, so a plain delete is
	// enough.
	if (!m_dialogs.Add(TCString(name), entry, 16)) {
		delete dlg;
		m_active = nullptr;
		return;
	}
	// The user context stays null because the static callback goes straight to g_dlgContainer.
	dlg->SetCallback(&G_CDxDlgContainer::StaticOnGUIEvent, nullptr);
	m_active = dlg;
}

void G_CDxDlgContainer::Remove(const char *name)
{
	G_CDxDlg *dlg = Find(name);
	if (!dlg)
		return;
	// Leaves the map before destruction, so that Holds turns false and a running walk skips the
	// dialog even while its delete is deferred.
	m_dialogs.Remove(TCString(name));
	DestroyDialog(dlg);
}

void G_CDxDlgContainer::DestroyAll()
{
	// The pointers are gathered first, since RemoveAll drops the entries that hold them.
	std::vector<G_CDxDlg *> all;
	for (int i = 0; i < m_dialogs.Count(); i++)
		all.push_back(m_dialogs.m_index.m_data[i].value->dialog);
	m_dialogs.RemoveAll();
	m_active = nullptr;
	for (G_CDxDlg *d : all)
		DestroyDialog(d);
}

void G_CDxDlgContainer::SetFlag(const char *name, uint8_t flag)
{
	// Hiding works within a running walk as well, because Render and MsgProc read the flag again
	// before each dialog.
	dxdlg_s *e = name ? m_dialogs.Get(TCString(name)) : nullptr;
	if (e)
		e->flag = flag;
}

void G_CDxDlgContainer::SetActive(const char *name)
{
	// An unknown name leaves no dialog active. The flag plays no part, so a hidden dialog can be
	// active.
	m_active = Find(name);
}

bool G_CDxDlgContainer::IsActive(const char *name) const
{
	G_CDxDlg *d = Find(name);
	// The null test keeps an unknown name from matching when no dialog is active.
	return d && d == m_active;
}

// Needs an open settings dialog; TargetDialog tests for one before calling.
CDXUTDialog *G_CDxDlgContainer::SettingsTarget() const { return m_settings->GetDialogControl(); }

//---------------------------------------------------------------- drawing

static IDirect3DBaseTexture9 *s_stage0Texture; // the one-entry cache the render object clears

void GUI_InvalidateStage0Cache()
{
	// Once other drawing has bound its own texture to stage 0, a stale entry would make
	// RenderCursor skip SetTexture and draw the cursor with the wrong image.
	s_stage0Texture = nullptr;
}

void G_CDxDlgContainer::Render(float fElapsedTime)
{
	Busy busy(*this);
	// The scene calls and the cursor below belong to the script dialogs only.
	if (m_settings) {
		m_settings->OnRender(fElapsedTime);
		return;
	}
	// A failed BeginScene returns here, so EndScene runs only for a scene that was begun.
	IDirect3DDevice9 *dev = G_Device();
	if (!dev || FAILED(dev->BeginScene()))
		return;
	for (G_CDxDlg *d : Flagged()) {
		// A dialog an earlier draw's handler removed or hid is skipped.
		if (Holds(d) && FlagOf(d))
			d->OnRender(fElapsedTime);
	}
	// Drawn last, so the cursor lies over the dialogs.
	if (cursorShown)
		RenderCursor();
	dev->EndScene();
}

void G_CDxDlgContainer::RenderCursor()
{
	// The fraction of the current second picks one of seven frames, 0 to 6: at 12.5 s, 0.5 * 7 =
	// 3.5 truncates to 3 and gives "dlg_cursor3". The animation repeats every second.
	const int frame = (int)(fmod((double)g_frame.fGlobalTime, 1.0) * 7.0);
	char name[32];
	snprintf(name, sizeof name, "dlg_cursor%d", frame);
	G_CTexture *tex = g_texManager.GetObj(name, false);
	IDirect3DTexture9 *t = tex ? tex->GetTexture() : nullptr;
	// Tested before any device state is touched, so a missing texture leaves the device as it was.
	if (!t) {
		S_ConsolePrintfE("No texture for  _Gfx.cursor\n");
		return;
	}
	IDirect3DDevice9 *dev = G_Device();
	G_render.SetScreenCamera();
	dev->SetRenderState(D3DRS_LIGHTING, FALSE);
	dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
	// With both shaders off the fixed-function pipeline applies, and the stage states below take
	// colour and alpha straight from the texture.
	dev->SetPixelShader(nullptr);
	dev->SetVertexShader(nullptr);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
	dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	if (s_stage0Texture != t) {
		dev->SetTexture(0, t);
		s_stage0Texture = t;
	}
	int w = 0, h = 0;
	G_BackBufferSize(&w, &h);
	D3DXMATRIX world;
	D3DXMatrixScaling(&world, 64.0f, 64.0f, 1.0f);
	// Scales to 64 by 64 pixels and moves by half of that, 32. Client y grows downward and the
	// camera's upward, hence the subtraction from the height: with h = 720 and the cursor at (200,
	// 100) the translation is (232, 588).
	world._41 = cursorX + 32.0f;
	world._42 = (float)h - (cursorY + 32.0f);
	world._43 = 0.0f;
	g_resManager.m_unitPlane.Render(&world);
	// Only the addressing modes are set back, to WRAP. Depth test, blending and the other states
	// stay as set above, so later drawing has to choose its own.
	dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
	dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

//---------------------------------------------------------------- messages and device

LRESULT G_CDxDlgContainer::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool *pHandled)
{
	Busy busy(*this);
	// The settings dialog takes the message alone and *pHandled is not written, so the caller's
	// initial value stands.
	if (m_settings) {
		m_settings->MsgProc(hWnd, uMsg, wParam, lParam);
		return 0;
	}
	for (G_CDxDlg *d : Flagged()) {
		// A handler run for an earlier dialog may have removed or hidden this one since the list
		// was made.
		if (!Holds(d) || !FlagOf(d))
			continue;
		const bool taken = d->MsgProc(hWnd, uMsg, wParam, lParam);
		// Overwritten by each dialog asked. The loop stops at the first that takes the message, so
		// the last value written is the overall answer; with no dialog asked it stays untouched.
		if (pHandled)
			*pHandled = taken;
		if (taken)
			break;
	}
	return 0;
}

void G_CDxDlgContainer::OnCreateDevice(IDirect3DDevice9 *pd3dDevice)
{
	// Script dialogs get no call here; they draw through the shared resource manager, which has
	// device calls of its own in gui_main.cpp.
	if (m_settings)
		m_settings->OnD3D9CreateDevice(pd3dDevice);
}

void G_CDxDlgContainer::OnResetDevice()
{
	Busy busy(*this);
	if (m_settings)
		m_settings->OnD3D9ResetDevice();
	// Hidden dialogs are included, unlike in Flagged, so their handlers also run after a reset.
	std::vector<G_CDxDlg *> all;
	for (int i = 0; i < m_dialogs.Count(); i++)
		if (G_CDxDlg *d = m_dialogs.m_index.m_data[i].value->dialog)
			all.push_back(d);
	for (G_CDxDlg *d : all) {
		if (!Holds(d) || !HasName(d->onResetDevice))
			continue;
		// The handler may rename or remove its dialog: call with a copy of the name.
		const TCString handler(d->onResetDevice);
		luacall_OnResetDevice(handler.Str());
	}
}

void G_CDxDlgContainer::OnLostDevice()
{
	if (m_settings)
		m_settings->OnD3D9LostDevice();
}

void G_CDxDlgContainer::OnDestroyDevice()
{
	if (m_settings)
		m_settings->OnD3D9DestroyDevice();
}

//---------------------------------------------------------------- events

void G_CDxDlgContainer::StaticOnGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl, void *)
{
	g_dlgContainer.OnGUIEvent(nEvent, nControlID, pControl);
}

void G_CDxDlgContainer::OnGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl)
{
	Busy busy(*this);
	if (!m_settings) {
		ForwardGUIEvent(nEvent, nControlID, pControl);
		return;
	}
	// The Busy guard above keeps this object alive through CloseSettings, although the event comes
	// from one of its own controls.
	CD3DSettingsDlg *s = m_settings;
	s->OnEvent(nEvent, nControlID, pControl);
	if (nControlID == DXUTSETTINGSDLG_OK) {
		G_SetDeviceSettingsPointer(true);
		g_hdwDeviceSettings = s->GetDeviceSettings();
		CloseSettings();
		// Runs after the copy because it reads the back-buffer format just accepted.
		if (IDirect3DDevice9 *dev = DXUTGetD3D9Device())
			SYS_DetectGfxCaps(dev, nullptr, g_hdwDeviceSettings.d3d9.pp.BackBufferFormat);
	} else if (nControlID == DXUTSETTINGSDLG_CANCEL) {
		G_SetDeviceSettingsPointer(false);
		CloseSettings();
	}
}

void G_CDxDlgContainer::ForwardGUIEvent(UINT nEvent, int nControlID, CDXUTControl *pControl)
{
	// The handler belongs to the active dialog, whichever dialog's control raised the event.
	if (!m_active || !HasName(m_active->onGUIEvent))
		return;
	const TCString handler(m_active->onGUIEvent);
	luacall_OnGUIEvent(handler.Str(), nEvent, nControlID, pControl);
}

// One button's edge against its latch: `press` when it went down, `release` when it came up.
static int Edge(uint32_t &latch, bool down, int press, int release)
{
	// The latch remembers the last state, so a held button reports its press once.
	if (!latch && down) {
		latch = 1;
		return press;
	}
	if (latch && !down) {
		latch = 0;
		return release;
	}
	return 0;
}

int G_CDxDlgContainer::GetMouseButtonEvents(bool button1Down, bool button2Down)
{
	// When button 1 has an edge, button 2's latch is not touched and its edge waits for the next
	// call: both going down together give 1 now and 4 next time.
	const int first = Edge(m_latch[0], button1Down, 1, 2);
	return first ? first : Edge(m_latch[1], button2Down, 4, 8);
}

void G_CDxDlgContainer::ResourcesReady()
{
	CDXUTDialogResourceManager *m = GetDialogResourceManager();
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	// A manager that already has a device is left alone, and the reset step follows only a
	// successful create.
	if (dev && !m->GetD3D9Device() && SUCCEEDED(m->OnD3D9CreateDevice(dev)))
		m->OnD3D9ResetDevice();
}

bool G_CDxDlgContainer::DestroyResources()
{
	if (HasDialogs()) {
		S_ConsolePrintfE("_Gfx.Dlg kind 12: dialogs exist, the GUI resources stay\n");
		return false;
	}
	return DestroyDialogResourceManager();
}

//---------------------------------------------------------------- script calls

void luacall_OnResetDevice(const char *name)
{
	lua_State *L = LUA_GetState();
	// The stack height is taken before the function is pushed, so the settop at the end also
	// removes an error value left by a failed call.
	const int top = L ? lua_gettop(L) : 0;
	if (!LUA_PushGlobalFunction(L, name, 2)) {
		S_ConsolePrintfE("luacall_OnResetDevice %s not defined in configuration file\n", name ? name : "");
		return;
	}
	// A handler that raises is logged by the call and the reset goes on; its error also goes to
	// the standard error stream, as a failing boot script's does, so it is seen whatever the
	// console was told (a dialog left half rebuilt after a reset is otherwise a silent mystery).
	if (LUA_ProtectedCall(L, 0, 0, name) != 0) {
		const char *err = LUA_LastRunError();
		fprintf(stderr, "fire: %s: %s\n", name, err ? err : "(error without a message)");
		fflush(stderr);
	}
	lua_settop(L, top);
}

void luacall_OnGUIEvent(const char *name, UINT nEvent, int nControlID, CDXUTControl *pControl)
{
	double result = 0;
	// The lambda pushes the arguments and returns how many there are. The number the handler
	// returns is required but not used here.
	const LUA_call_e status = LUA_CallNumber(LUA_GetState(), name, &result, [&](lua_State *L) {
		lua_pushnumber(L, (lua_Number)nEvent);
		lua_pushnumber(L, (lua_Number)nControlID);
		// Light userdata is a bare pointer: Lua does not own the control, and a script that keeps
		// the value does not keep the control alive.
		lua_pushlightuserdata(L, pControl);
		return 3;
	});
	if (status == LUA_CALL_MISSING)
		S_LOG_ERR_AT(__LINE__, "luacall_OnGUIEvent", "gs_dxdlg", "%s not defined in configuration file\n",
		             name ? name : "");
	else if (status == LUA_CALL_NOT_NUMBER)
		S_LOG_ERR_AT(__LINE__, "luacall_OnGUIEvent", "gs_dxdlg", "function %s must return a number\n", name);
}

//---------------------------------------------------------------- device settings

static DXUTDeviceSettings *s_appSettings; // null until the settings dialog's OK

DXUTDeviceSettings *G_GetDeviceSettings()
{
	// Gives the live record and not a copy, so what a caller writes goes into the hardware
	// settings.
	return s_appSettings ? s_appSettings : &g_hdwDeviceSettings;
}

void G_SetDeviceSettingsPointer(bool set)
{
	s_appSettings = set ? &g_hdwDeviceSettings : nullptr;
}

void G_WindowSizeForDesktop(int w, int h, UINT *width, UINT *height)
{
	// The integer division comes first, so the short side is a multiple of 9. A 1920 x 1080
	// desktop gives 1720 wide and 1720 / 16 = 107, times 9 = 963 high; 1080 x 1920 gives 1820 high
	// and 113 * 9 = 1017 wide. A square desktop takes the portrait branch.
	if (w <= h) {
		*height = (UINT)(h - 100);
		*width = (UINT)((h - 100) / 16 * 9);
	} else {
		*width = (UINT)(w - 200);
		*height = (UINT)((w - 200) / 16 * 9);
	}
}

HRESULT G_CreateDeviceFromSettings()
{
	if (!s_appSettings)
		s_appSettings = &g_hdwDeviceSettings;
	DXUTDeviceSettings *s = s_appSettings;
	// A windowed size is worked out again on each call and written over the stored one; full
	// screen keeps the stored size.
	if (s->d3d9.pp.Windowed) {
		RECT r = {0, 0, 0, 0};
		GetWindowRect(GetDesktopWindow(), &r);
		G_WindowSizeForDesktop(r.right, r.bottom, &s->d3d9.pp.BackBufferWidth, &s->d3d9.pp.BackBufferHeight);
	}
	return DXUTCreateDeviceFromSettings(s, false, true);
}

//---------------------------------------------------------------- loading screen

static bool s_lsEnabled = true;
// Time in seconds of the last update that passed the throttle.
static double s_lsLast = 0.0;
// Set when an update came while the framework's device was not the recorded one; the next update
// that gets through clears the screen first.
static bool s_lsPending = false;

static bool FrameworkDeviceIsRecorded()
{
	return DXUTGetD3D9Device() == g_frame.pd3dDevice;
}

void G_LoadingScreenEnable(bool on)
{
	// Set before the clear, which does nothing while the screen is disabled.
	s_lsEnabled = on;
	if (on)
		G_LoadingScreenClear();
}

void G_LoadingScreenClear()
{
	if (!s_lsEnabled)
		return;
	IDirect3DDevice9 *dev = DXUTGetD3D9Device();
	const D3DSURFACE_DESC *bb = DXUTGetD3D9BackBufferSurfaceDesc();
	if (dev && bb) {
		D3DVIEWPORT9 vp = {0, 0, bb->Width, bb->Height, 0.0f, 1.0f};
		dev->SetViewport(&vp);
		// Presenting can bring up another buffer of the swap chain that still holds an old image,
		// so the clear is repeated for up to three buffers.
		for (int i = 0; i < 3; i++) {
			HRESULT hr = dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0);
			if (FAILED(hr))
				S_ConsolePrintfE("loading screen clear: %s\n", DXUTGetErrorString(hr));
			DXUTPresentFrame();
		}
	}
	if (FrameworkDeviceIsRecorded()) {
		luacall_OneArg("ucLoadingScreenInfoClear", 0, 1);
		DXUTRender3DEnvironment();
	}
}

void G_LoadingScreenUpdate(int, int)
{
	if (!s_lsEnabled) {
		// While disabled, an update does nothing unless the framework has a different device. Then
		// the screen is enabled again and the device recorded before the clear, which needs the
		// match to run its script part.
		if (FrameworkDeviceIsRecorded())
			return;
		s_lsEnabled = true;
		g_frame.pd3dDevice = DXUTGetD3D9Device();
		G_LoadingScreenClear();
	}
	const double now = DXUTGetGlobalTimer()->GetAbsoluteTime();
	// Calls come once per loaded resource, so this limits the script call and the extra frame to
	// about ten per second.
	if (now - s_lsLast < 0.1)
		return;
	s_lsLast = now;
	if (!FrameworkDeviceIsRecorded()) {
		s_lsPending = true;
		return;
	}
	if (s_lsPending) {
		s_lsPending = false;
		G_LoadingScreenClear();
	}
	luacall_OneArg("ucLoadingScreenInfo", 0, 1);
	DXUTRender3DEnvironment();
}
