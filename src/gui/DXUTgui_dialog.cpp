// DXUTgui_dialog.cpp: the dialog: controls, focus shared by all dialogs, message routing,
// drawing the frame and the drawing primitives the controls use.
// Subsystem: GUI.
#include "gui/DXUTgui.h"
#include "gfx/g_texturRES.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_rect.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>

// A dialog owns its controls, routes window messages to them and draws them through the sprite and
// fonts of its resource manager. MsgProc tries the caption, then the focused control, then
// hotkeys, focus cycling or the control under the mouse; what a control does in response comes
// back through SendEvent to the callback. The focus is static, so at most one control across the
// dialogs holds it, and code that deletes a control must clear these pointers first. Init has to
// supply a manager before fonts, textures or drawing work. Controls use coordinates relative to
// the dialog, which ToScreen converts for drawing.
CDXUTControl *CDXUTDialog::s_pControlFocus = nullptr;
CDXUTControl *CDXUTDialog::s_pControlPressed = nullptr;
// OnRender compares this with the dialog's own refresh time; a later value here makes each dialog
// refresh itself once when it next renders.
double CDXUTDialog::s_fTimeRefresh = 0.0;

namespace {

// Direct3D reads these bytes through kScreenVertexFVF, so the order has to stay position, colour,
// texture coordinates. h is the reciprocal w of an already transformed vertex and is set to 1
// here.
struct DXUT_SCREEN_VERTEX
{
	float x, y, z, h;
	D3DCOLOR color;
	float tu, tv;
};
const DWORD kScreenVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct DXUT_SCREEN_VERTEX_UNTEX
{
	float x, y, z, h;
	D3DCOLOR color;
};
const DWORD kScreenVertexUntexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Packs to ARGB with rounding, 0.5 becoming 128. Values outside 0 to 1 are clamped first, since
// otherwise they would spill into the neighbouring channel.
DWORD ToByteColor(const D3DXCOLOR &c)
{
	auto ch = [](float v) -> DWORD {
		if (v >= 1.0f)
			return 255;
		if (v <= 0.0f)
			return 0;
		return (DWORD)(v * 255.0f + 0.5f);
	};
	return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

} // namespace

CDXUTDialog::CDXUTDialog()
{
	// A lone dialog is a ring of one, which lets GetNextControl and GetPrevControl walk the links
	// without testing for null.
	m_pNextDialog = this;
	m_pPrevDialog = this;
}

// Controls go first, while the dialog they point back to is still whole. Unregistering comes last
// and is skipped if Init never supplied a manager.
CDXUTDialog::~CDXUTDialog()
{
	RemoveAllControls();
	m_Fonts.RemoveAll();
	m_Textures.RemoveAll();
	for (int i = 0; i < m_DefaultElements.GetSize(); i++)
		delete m_DefaultElements[i];
	m_DefaultElements.RemoveAll();
	if (m_pManager)
		m_pManager->UnregisterDialog(this);
}

// The manager must be stored before SetTexture, which refuses to work without one. Slot 0 is the
// skin that OnRender binds. Its name and module are integers cast to pointers, so they can't be
// read as a string.
void CDXUTDialog::Init(CDXUTDialogResourceManager *pManager, bool bRegisterDialog)
{
	m_pManager = pManager;
	if (bRegisterDialog && pManager)
		pManager->RegisterDialog(this);
	SetTexture(0, (LPCWSTR)(uintptr_t)0xffff, (HMODULE)(uintptr_t)0xffff);
	InitDefaultElements();
}

void CDXUTDialog::SetCallback(PCALLBACKDXUTGUIEVENT pCallback, void *pUserContext)
{
	m_pCallbackEvent = pCallback;
	m_pCallbackEventUserContext = pUserContext;
}

void CDXUTDialog::SetBackgroundColors(D3DCOLOR tl, D3DCOLOR tr, D3DCOLOR bl, D3DCOLOR br)
{
	m_colorTopLeft = tl;
	m_colorTopRight = tr;
	m_colorBottomLeft = bl;
	m_colorBottomRight = br;
}

// Keeps at most 255 characters, the length OnRender's caption buffer is built for; null gives an
// empty caption.
void CDXUTDialog::SetCaptionText(LPCWSTR pwszText)
{
	int i = 0;
	for (; pwszText && pwszText[i] && i < 255; ++i)
		m_wszCaption[i] = pwszText[i];
	m_wszCaption[i] = 0;
}

// ---------------------------------------------------------------------------------------------
// Fonts and textures

HRESULT CDXUTDialog::SetFont(UINT index, LPCWSTR strFaceName, LONG height, LONG weight)
{
	// The limit also bounds the growth below, where one high index adds every slot up to it.
	if (index > 255) {
		S_LOG_ERR("CDXUTDialog::SetFont: slot %u outside 0..255\n", index);
		return E_INVALIDARG;
	}
	if (!m_pManager || !strFaceName)
		return E_INVALIDARG;
	// Unused slots below the index are filled with -1: setting slot 3 on an empty list adds four
	// entries and then replaces the last. The slots hold the manager's indices, not font pointers.
	for (int i = m_Fonts.GetSize(); i <= (int)index; i++)
		if (FAILED(m_Fonts.Add(-1)))
			return E_OUTOFMEMORY;
	m_Fonts.SetAt((int)index, m_pManager->AddFont(strFaceName, height, weight));
	return S_OK;
}

// Returns null without a manager or for a slot that was never added, so callers need only test the
// result.
DXUTFontNode *CDXUTDialog::GetFont(UINT index)
{
	if (!m_pManager || index >= (UINT)m_Fonts.GetSize())
		return nullptr;
	return m_pManager->GetFontNode(m_Fonts[(int)index]);
}

// Loads by file name and needs a non-null one; the overload with a module passes its name on
// untested, as that may be a resource number.
HRESULT CDXUTDialog::SetTexture(UINT index, LPCWSTR strFilename)
{
	if (index > 255) {
		S_LOG_ERR("CDXUTDialog::SetTexture: slot %u outside 0..255\n", index);
		return E_INVALIDARG;
	}
	if (!m_pManager || !strFilename)
		return E_INVALIDARG;
	for (int i = m_Textures.GetSize(); i <= (int)index; i++)
		if (FAILED(m_Textures.Add(-1)))
			return E_OUTOFMEMORY;
	m_Textures.SetAt((int)index, m_pManager->AddTexture(strFilename));
	return S_OK;
}

HRESULT CDXUTDialog::SetTexture(UINT index, LPCWSTR strResourceName, HMODULE hResourceModule)
{
	if (index > 255) {
		S_LOG_ERR("CDXUTDialog::SetTexture: slot %u outside 0..255\n", index);
		return E_INVALIDARG;
	}
	if (!m_pManager)
		return E_INVALIDARG;
	for (int i = m_Textures.GetSize(); i <= (int)index; i++)
		if (FAILED(m_Textures.Add(-1)))
			return E_OUTOFMEMORY;
	m_Textures.SetAt((int)index, m_pManager->AddTexture(strResourceName, hResourceModule));
	return S_OK;
}

DXUTTextureNode *CDXUTDialog::GetTexture(UINT index)
{
	if (!m_pManager || index >= (UINT)m_Textures.GetSize())
		return nullptr;
	return m_pManager->GetTextureNode(m_Textures[(int)index]);
}

// ---------------------------------------------------------------------------------------------
// Controls

HRESULT CDXUTDialog::InitControl(CDXUTControl *pControl)
{
	// The index is the place the control will take in m_Controls, so AddControl has to append it
	// right after this. Focus cycling finds the neighbours through it.
	if (!pControl)
		return E_INVALIDARG;
	pControl->m_Index = (UINT)m_Controls.GetSize();
	for (int i = 0; i < m_DefaultElements.GetSize(); i++) {
		DXUTElementHolder *h = m_DefaultElements[i];
		if (h->nControlType == pControl->GetType()) {
			// SetElement copies, so the control can change its elements without touching the
			// defaults, and a default changed later does not reach controls already added.
			HRESULT hr = pControl->SetElement(h->iElement, &h->Element);
			if (FAILED(hr))
				return hr;
		}
	}
	return pControl->OnInit();
}

// On success the dialog owns the control and deletes it on removal. On failure it stays with the
// caller, which is why Create deletes it there.
HRESULT CDXUTDialog::AddControl(CDXUTControl *pControl)
{
	HRESULT hr = InitControl(pControl);
	if (FAILED(hr))
		return hr;
	return m_Controls.Add(pControl);
}

// Creates a control of class T, adds it and places it; the out pointer receives it (null on
// failure).
template <class T>
static HRESULT Create(CDXUTDialog *d, int ID, int x, int y, int w, int h, T **out, T **ppCreated)
{
	T *c = new (std::nothrow) T(d);
	*out = c;
	HRESULT hr = c ? d->AddControl(c) : E_OUTOFMEMORY;
	if (FAILED(hr)) {
		delete c;
		*out = nullptr;
	} else {
		// ID, position and size are set only after AddControl, so OnInit runs without them.
		c->SetID(ID);
		c->SetLocation(x, y);
		c->SetSize(w, h);
	}
	if (ppCreated)
		*ppCreated = *out;
	return hr;
}

HRESULT CDXUTDialog::AddStatic(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bIsDefault,
                               CDXUTStatic **ppCreated)
{
	CDXUTStatic *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	// A plain static has no hotkey; the text is copied, so the caller's string need not outlive
	// the call.
	c->SetText(strText);
	c->m_bIsDefault = bIsDefault;
	return S_OK;
}

HRESULT CDXUTDialog::AddButton(int ID, LPCWSTR strText, int x, int y, int width, int height, UINT nHotkey,
                               bool bIsDefault, CDXUTButton **ppCreated)
{
	CDXUTButton *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->SetText(strText);
	c->SetHotkey(nHotkey);
	c->m_bIsDefault = bIsDefault;
	return S_OK;
}

HRESULT CDXUTDialog::AddCheckBox(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bChecked,
                                 UINT nHotkey, bool bIsDefault, CDXUTCheckBox **ppCreated)
{
	CDXUTCheckBox *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->SetText(strText);
	c->SetHotkey(nHotkey);
	c->m_bIsDefault = bIsDefault;
	// Goes through the setter after the ID is in place, so the change event carries the right ID.
	// It is marked as not from the user and reaches the callback only if m_bNonUserEvents is set.
	c->SetCheckedInternal(bChecked, false);
	return S_OK;
}

HRESULT CDXUTDialog::AddRadioButton(int ID, UINT nButtonGroup, LPCWSTR strText, int x, int y, int width,
                                    int height, bool bChecked, UINT nHotkey, bool bIsDefault,
                                    CDXUTRadioButton **ppCreated)
{
	CDXUTRadioButton *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->SetText(strText);
	// The group must be set before SetCheckedInternal below, because checking clears the other
	// buttons of whichever group the control has at that moment.
	c->SetButtonGroup(nButtonGroup);
	c->SetHotkey(nHotkey);
	c->m_bIsDefault = bIsDefault;
	c->SetCheckedInternal(bChecked, true, false);
	return S_OK;
}

HRESULT CDXUTDialog::AddComboBox(int ID, int x, int y, int width, int height, UINT nHotkey, bool bIsDefault,
                                 CDXUTComboBox **ppCreated)
{
	CDXUTComboBox *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->SetHotkey(nHotkey);
	c->m_bIsDefault = bIsDefault;
	return S_OK;
}

HRESULT CDXUTDialog::AddSlider(int ID, int x, int y, int width, int height, int min, int max, int value,
                               bool bIsDefault, CDXUTSlider **ppCreated)
{
	CDXUTSlider *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->m_bIsDefault = bIsDefault;
	// The range is set before the value, so the value meets the range it was meant for.
	c->SetRange(min, max);
	c->SetValue(value);
	c->UpdateRects();
	return S_OK;
}

HRESULT CDXUTDialog::AddEditBox(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bIsDefault,
                                CDXUTEditBox **ppCreated)
{
	CDXUTEditBox *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->m_bIsDefault = bIsDefault;
	// Null leaves the box as constructed, unlike in AddStatic, where null clears the text.
	if (strText)
		c->SetText(strText);
	return S_OK;
}

HRESULT CDXUTDialog::AddIMEEditBox(int ID, LPCWSTR strText, int x, int y, int width, int height,
                                   bool bIsDefault, CDXUTIMEEditBox **ppCreated)
{
	CDXUTIMEEditBox *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->m_bIsDefault = bIsDefault;
	if (strText)
		c->SetText(strText);
	return S_OK;
}

HRESULT CDXUTDialog::AddListBox(int ID, int x, int y, int width, int height, DWORD dwStyle,
                                CDXUTListBox **ppCreated)
{
	CDXUTListBox *c;
	HRESULT hr = Create(this, ID, x, y, width, height, &c, ppCreated);
	if (FAILED(hr))
		return hr;
	c->SetStyle(dwStyle);
	return S_OK;
}

CDXUTControl *CDXUTDialog::GetControl(int ID)
{
	// The remembered slot holds the first control of its ID: controls are only ever appended,
	// and removing one forgets the slot.
	if (m_lastControl >= 0 && m_lastControl < m_Controls.GetSize() && m_Controls[m_lastControl]->GetID() == ID)
		return m_Controls[m_lastControl];
	for (int i = 0; i < m_Controls.GetSize(); i++)
		if (m_Controls[i]->GetID() == ID) {
			m_lastControl = i;
			return m_Controls[i];
		}
	return nullptr;
}

// With a duplicate ID the type decides, so a static and a button may share one ID. The slot found
// is recorded, and removing a control resets it.
CDXUTControl *CDXUTDialog::FindControl(int ID, UINT nControlType)
{
	const int n = m_Controls.GetSize();
	for (int i = 0; i < n; i++)
		if (m_Controls[i]->GetID() == ID && m_Controls[i]->GetType() == nControlType) {
			m_lastTypedControl = i;
			return m_Controls[i];
		}
	return nullptr;
}

// The first match in order of adding wins where controls overlap. Disabled and hidden controls are
// passed over, so one beneath them can still be hit.
CDXUTControl *CDXUTDialog::GetControlAtPoint(POINT pt)
{
	for (int i = 0; i < m_Controls.GetSize(); i++) {
		CDXUTControl *c = m_Controls[i];
		if (c && c->ContainsPoint(pt) && c->GetEnabled() && c->GetVisible())
			return c;
	}
	return nullptr;
}

bool CDXUTDialog::GetControlEnabled(int ID)
{
	CDXUTControl *c = GetControl(ID);
	return c ? c->GetEnabled() : false;
}

void CDXUTDialog::SetControlEnabled(int ID, bool bEnabled)
{
	if (CDXUTControl *c = GetControl(ID))
		c->SetEnabled(bEnabled);
}

// Unchecks the whole group, including a button about to be checked. Each one sends a change event
// marked as not from the user.
void CDXUTDialog::ClearRadioButtonGroup(UINT nGroup)
{
	for (int i = 0; i < m_Controls.GetSize(); i++) {
		CDXUTControl *c = m_Controls[i];
		if (c->GetType() == DXUT_CONTROL_RADIOBUTTON) {
			CDXUTRadioButton *r = (CDXUTRadioButton *)c;
			if (r->GetButtonGroup() == nGroup)
				r->SetCheckedInternal(false, false, false);
		}
	}
}

void CDXUTDialog::ClearComboBox(int ID)
{
	if (CDXUTComboBox *c = (CDXUTComboBox *)GetControl(ID, DXUT_CONTROL_COMBOBOX))
		c->RemoveAllItems();
}

void CDXUTDialog::RemoveControl(int ID)
{
	for (int i = 0; i < m_Controls.GetSize(); i++) {
		CDXUTControl *c = m_Controls[i];
		if (c->GetID() != ID)
			continue;
		// The pointers to the control are dropped before the delete. ClearFocus calls OnFocusOut
		// on it, which needs the object alive.
		if (s_pControlFocus == c)
			ClearFocus();
		if (s_pControlPressed == c)
			s_pControlPressed = nullptr;
		if (m_pControlMouseOver == c)
			m_pControlMouseOver = nullptr;
		delete c;
		m_Controls.Remove(i);
		m_lastControl = m_lastTypedControl = -1;
		// Only the first control with this ID goes. Returning here also means the loop never
		// continues over the shifted array.
		return;
	}
}

void CDXUTDialog::RemoveAllControls()
{
	// The focus is shared, so it is cleared only if it lies in this dialog. The pointer is dropped
	// without OnFocusOut, unlike in RemoveControl.
	if (s_pControlFocus && s_pControlFocus->m_pDialog == this)
		s_pControlFocus = nullptr;
	if (s_pControlPressed && s_pControlPressed->m_pDialog == this)
		s_pControlPressed = nullptr;
	m_pControlMouseOver = nullptr;
	for (int i = 0; i < m_Controls.GetSize(); i++)
		delete m_Controls[i];
	m_Controls.RemoveAll();
	m_lastControl = m_lastTypedControl = -1;
}

// Replaces an existing default for the same type and element index or adds a new one, so a pair
// never appears twice. Controls added earlier keep their copies.
HRESULT CDXUTDialog::SetDefaultElement(UINT nControlType, UINT iElement, CDXUTElement *pElement)
{
	if (!pElement)
		return E_INVALIDARG;
	for (int i = 0; i < m_DefaultElements.GetSize(); i++) {
		DXUTElementHolder *h = m_DefaultElements[i];
		if (h->nControlType == nControlType && h->iElement == iElement) {
			h->Element = *pElement;
			return S_OK;
		}
	}
	DXUTElementHolder *h = new (std::nothrow) DXUTElementHolder;
	if (!h)
		return E_OUTOFMEMORY;
	h->nControlType = nControlType;
	h->iElement = iElement;
	h->Element = *pElement;
	if (FAILED(m_DefaultElements.Add(h))) {
		delete h;
		return E_OUTOFMEMORY;
	}
	return S_OK;
}

// Returns a pointer into the stored default, so changes made through it apply to controls added
// afterwards.
CDXUTElement *CDXUTDialog::GetDefaultElement(UINT nControlType, UINT iElement)
{
	for (int i = 0; i < m_DefaultElements.GetSize(); i++) {
		DXUTElementHolder *h = m_DefaultElements[i];
		if (h->nControlType == nControlType && h->iElement == iElement)
			return &h->Element;
	}
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Focus and events

void CDXUTDialog::SendEvent(UINT nEvent, bool bTriggeredByUser, CDXUTControl *pControl)
{
	if (!m_pCallbackEvent)
		return;
	// Events caused by program calls are dropped unless m_bNonUserEvents is set, so a handler that
	// checks a box itself is not called back by default flags of that call.
	if (!bTriggeredByUser && !m_bNonUserEvents)
		return;
	m_pCallbackEvent(nEvent, pControl->GetID(), pControl, m_pCallbackEventUserContext);
}

// The old control hears OnFocusOut before the new one hears OnFocusIn, and the shared pointer
// moves last. A control that refuses the focus leaves the present one in place.
void CDXUTDialog::RequestFocus(CDXUTControl *pControl)
{
	if (s_pControlFocus == pControl)
		return;
	if (!pControl->CanHaveFocus())
		return;
	if (s_pControlFocus)
		s_pControlFocus->OnFocusOut();
	pControl->OnFocusIn();
	s_pControlFocus = pControl;
}

// Releases the mouse capture even if no control had the focus.
void CDXUTDialog::ClearFocus()
{
	if (s_pControlFocus) {
		s_pControlFocus->OnFocusOut();
		s_pControlFocus = nullptr;
	}
	ReleaseCapture();
}

// The first control marked as default takes the focus; without one the focus stays where it was.
void CDXUTDialog::FocusDefaultControl()
{
	for (int i = 0; i < m_Controls.GetSize(); i++) {
		CDXUTControl *c = m_Controls[i];
		if (c->m_bIsDefault) {
			ClearFocus();
			s_pControlFocus = c;
			c->OnFocusIn();
			return;
		}
	}
}

// Steps to the next index, then to the next dialog in the ring. In a lone dialog with 3 controls,
// index 2 leads to 3, which is out of range, and the ring comes back to control 0. If no dialog
// has controls, the argument itself is returned.
CDXUTControl *CDXUTDialog::GetNextControl(CDXUTControl *pControl)
{
	const int index = (int)pControl->m_Index + 1;
	CDXUTDialog *d = pControl->m_pDialog;
	if (index < d->m_Controls.GetSize())
		return d->m_Controls[index];
	// The first control of the next dialog in the ring that has controls.
	CDXUTDialog *n = d->m_pNextDialog;
	while (n != d && n->m_Controls.GetSize() == 0)
		n = n->m_pNextDialog;
	return n->m_Controls.GetSize() ? n->m_Controls[0] : pControl;
}

CDXUTControl *CDXUTDialog::GetPrevControl(CDXUTControl *pControl)
{
	// For the first control this gives -1, which sends the search to the last control of an
	// earlier dialog.
	const int index = (int)pControl->m_Index - 1;
	CDXUTDialog *d = pControl->m_pDialog;
	if (index >= 0 && index < d->m_Controls.GetSize())
		return d->m_Controls[index];
	CDXUTDialog *p = d->m_pPrevDialog;
	while (p != d && p->m_Controls.GetSize() == 0)
		p = p->m_pPrevDialog;
	return p->m_Controls.GetSize() ? p->m_Controls[p->m_Controls.GetSize() - 1] : pControl;
}

// Moves the focus to the next control that accepts it, across dialogs. Without a focus it starts
// at the first control of the first dialog that has any, or the last of the last when going back.
// It returns false if another dialog holds the focus, so that dialog can handle the key.
bool CDXUTDialog::OnCycleFocus(bool bForward)
{
	CDXUTDialogResourceManager *mgr = m_pManager;
	if (!mgr)
		return false;
	CDXUTControl *control = nullptr;
	CDXUTDialog *lastDialog = nullptr;
	const int n = mgr->m_Dialogs.GetSize();
	if (!s_pControlFocus) {
		if (bForward) {
			for (int d = 0; d < n && !control; ++d) {
				lastDialog = mgr->m_Dialogs[d];
				if (lastDialog->m_Controls.GetSize())
					control = lastDialog->m_Controls[0];
			}
		} else {
			for (int d = n - 1; d >= 0 && !control; --d) {
				lastDialog = mgr->m_Dialogs[d];
				if (lastDialog->m_Controls.GetSize())
					control = lastDialog->m_Controls[lastDialog->m_Controls.GetSize() - 1];
			}
		}
		if (!control)
			return false;
	} else if (s_pControlFocus->m_pDialog != this) {
		return false;
	} else {
		lastDialog = s_pControlFocus->m_pDialog;
		control = bForward ? GetNextControl(s_pControlFocus) : GetPrevControl(s_pControlFocus);
	}

	for (int i = 0; i < 0xffff; i++) {
		const int lastIndex = mgr->m_Dialogs.IndexOf(lastDialog);
		const int index = mgr->m_Dialogs.IndexOf(control->m_pDialog);
		// Wrapping shows as a dialog index that jumps against the direction: going forward from
		// dialog 2 to dialog 0, 0 < 2 ends the cycle. Within a single dialog the two indices are
		// equal, so the focus goes round from the last control to the first.
		if ((!bForward && lastIndex < index) || (bForward && index < lastIndex)) {
			// Wrapped past the end of the ring: the focus leaves the dialogs.
			if (s_pControlFocus)
				s_pControlFocus->OnFocusOut();
			s_pControlFocus = nullptr;
			return true;
		}
		// Back at the start: no other control took the focus, so it stays, and the key still
		// counts as handled.
		if (control == s_pControlFocus)
			return true;
		if (control->m_pDialog->m_bKeyboardInput && control->CanHaveFocus()) {
			if (s_pControlFocus)
				s_pControlFocus->OnFocusOut();
			s_pControlFocus = control;
			s_pControlFocus->OnFocusIn();
			return true;
		}
		// The dialog has to be remembered before stepping on, since the wrap test compares it with
		// the new control's dialog.
		lastDialog = control->m_pDialog;
		control = bForward ? GetNextControl(control) : GetPrevControl(control);
	}
	// Reached when nothing accepts the focus and no wrap was seen, as in a single dialog without a
	// focus; the loop bound is what ends the search.
	return false;
}

// ---------------------------------------------------------------------------------------------
// Messages

void CDXUTDialog::OnMouseMove(POINT pt)
{
	// Leave and enter are sent only when the control under the mouse changes. Leave comes first,
	// so two controls of a dialog are not hovered at once.
	CDXUTControl *c = GetControlAtPoint(pt);
	if (c == m_pControlMouseOver)
		return;
	if (m_pControlMouseOver)
		m_pControlMouseOver->OnMouseLeave();
	m_pControlMouseOver = c;
	if (c)
		c->OnMouseEnter();
}

void CDXUTDialog::OnMouseUp(POINT) { s_pControlPressed = nullptr; }

bool CDXUTDialog::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	if (!m_bVisible)
		return false;
	if (DXUTGetAutomation() && m_pManager &&
	    (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_KEYDOWN))
		m_pManager->EnableKeyboardInputForAllDialogs();

	if (m_bCaption) {
		if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) {
			// The casts to short keep the sign, which matters when the captured mouse is left of
			// or above the window: 0xFFFB becomes -5, not 65531.
			POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
			if (pt.x >= m_x && pt.x < m_x + m_width && pt.y >= m_y && pt.y < m_y + m_nCaptionHeight) {
				m_bDrag = true;
				SetCapture(DXUTGetHWND());
				return true;
			}
		} else if (uMsg == WM_LBUTTONUP && m_bDrag) {
			POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
			// A press and a release both on the caption toggle the minimized state.
			if (pt.x >= m_x && pt.x < m_x + m_width && pt.y >= m_y && pt.y < m_y + m_nCaptionHeight) {
				ReleaseCapture();
				m_bDrag = false;
				m_bMinimized = !m_bMinimized;
				return true;
			}
		}
	}
	// While minimized only the caption reacts; the controls below get no messages.
	if (m_bMinimized)
		return false;

	CDXUTControl *focus = s_pControlFocus;
	const bool focusHere = focus && focus->m_pDialog == this && focus->GetEnabled();
	// The focused control sees the raw message first and can consume it before hotkeys or hit
	// tests apply.
	if (focusHere && focus->MsgProc(uMsg, wParam, lParam))
		return true;

	switch (uMsg) {
	case WM_SIZE:
	case WM_MOVE: {
		// This point lies outside controls placed at non-negative positions, so the hovered
		// control gets its OnMouseLeave.
		POINT pt = {-1, -1};
		OnMouseMove(pt);
		break;
	}
	case WM_ACTIVATEAPP:
		// The focus pointer stays as it is; the control is only told, so it regains the focus
		// state when the application becomes active again.
		if (focusHere) {
			if (wParam)
				focus->OnFocusIn();
			else
				focus->OnFocusOut();
		}
		break;
	case WM_KEYDOWN:
	case WM_SYSKEYDOWN:
	case WM_KEYUP:
	case WM_SYSKEYUP: {
		if (focusHere && focus->HandleKeyboard(uMsg, wParam, lParam))
			return true;
		// Hotkeys are held back while an edit box has the focus, in whichever dialog, so that
		// typing a letter does not trigger a button.
		if (uMsg == WM_KEYDOWN &&
		    (!s_pControlFocus || (s_pControlFocus->GetType() != DXUT_CONTROL_EDITBOX &&
		                          s_pControlFocus->GetType() != DXUT_CONTROL_IMEEDITBOX))) {
			for (int i = 0; i < m_Controls.GetSize(); i++) {
				CDXUTControl *c = m_Controls[i];
				if (c->GetHotkey() == wParam) {
					c->OnHotkey();
					return true;
				}
			}
		}
		if (uMsg == WM_KEYDOWN && m_bKeyboardInput) {
			switch (wParam) {
			case VK_RIGHT:
			case VK_DOWN:
				// Arrow keys move an existing focus but never create one; Tab can do both.
				if (s_pControlFocus)
					return OnCycleFocus(true);
				break;
			case VK_LEFT:
			case VK_UP:
				if (s_pControlFocus)
					return OnCycleFocus(false);
				break;
			case VK_TAB:
				// GetKeyState is negative while the key is down, so Tab alone goes forward and
				// Shift with Tab goes back.
				return OnCycleFocus(GetKeyState(VK_SHIFT) >= 0);
			}
		}
		break;
	}
	case WM_MOUSEMOVE:
	case WM_LBUTTONDOWN:
	case WM_LBUTTONUP:
	case WM_MBUTTONDOWN:
	case WM_MBUTTONUP:
	case WM_RBUTTONDOWN:
	case WM_RBUTTONUP:
	case WM_XBUTTONDOWN:
	case WM_XBUTTONUP:
	case WM_LBUTTONDBLCLK:
	case WM_MBUTTONDBLCLK:
	case WM_RBUTTONDBLCLK:
	case WM_XBUTTONDBLCLK:
	case WM_MOUSEWHEEL: {
		if (!m_bMouseInput)
			return false;
		POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
		// Turns the point into dialog coordinates, the reverse of ToScreen: with the dialog at
		// (100, 50) and an 18 high caption, (120, 80) becomes (20, 12).
		pt.x -= m_x;
		pt.y -= m_y;
		if (m_bCaption)
			pt.y -= m_nCaptionHeight;
		// The focused control comes before the hit test, wherever the pointer is. A pressed button
		// needs this to see a release outside its bounds.
		if (focusHere && focus->HandleMouse(uMsg, pt, wParam, lParam))
			return true;
		CDXUTControl *c = GetControlAtPoint(pt);
		if (c && c->GetEnabled()) {
			// A left press on empty space takes the focus away, but only from a control of this
			// dialog.
			if (c->HandleMouse(uMsg, pt, wParam, lParam))
				return true;
		} else if (uMsg == WM_LBUTTONDOWN && s_pControlFocus && s_pControlFocus->m_pDialog == this) {
			s_pControlFocus->OnFocusOut();
			s_pControlFocus = nullptr;
		}
		// Hover is updated only if no control consumed the move.
		if (uMsg == WM_MOUSEMOVE)
			OnMouseMove(pt);
		break;
	}
	case WM_CAPTURECHANGED:
		// Capture passing to another window ends a caption drag, since the release may no longer
		// arrive here.
		if ((HWND)lParam != hWnd)
			m_bDrag = false;
		break;
	}
	return false;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CDXUTDialog::Refresh()
{
	// The callbacks run while the pointers are still set. The controls are reset afterwards, so
	// the default control is focused last and keeps its focus flag.
	if (s_pControlFocus)
		s_pControlFocus->OnFocusOut();
	if (m_pControlMouseOver)
		m_pControlMouseOver->OnMouseLeave();
	s_pControlFocus = nullptr;
	s_pControlPressed = nullptr;
	m_pControlMouseOver = nullptr;
	for (int i = 0; i < m_Controls.GetSize(); i++)
		m_Controls[i]->Refresh();
	if (m_bKeyboardInput)
		FocusDefaultControl();
}

RECT CDXUTDialog::ToScreen(const RECT &r) const
{
	RECT s = r;
	OffsetRect(&s, m_x, m_y);
	// Control coordinates start below the caption, so its height is added only when there is one.
	if (m_bCaption)
		OffsetRect(&s, 0, m_nCaptionHeight);
	return s;
}

HRESULT CDXUTDialog::OnRender(float fElapsedTime)
{
	// Storing the current time first makes the refresh happen once per request and not on every
	// frame.
	if (m_fTimeLastRefresh < s_fTimeRefresh) {
		m_fTimeLastRefresh = DXUTGetTime();
		Refresh();
	}
	if (!m_bVisible || (m_bMinimized && !m_bCaption))
		return S_OK;
	if (!m_pManager || !m_pManager->GetD3D9Device() || !m_pManager->m_pSprite)
		return E_FAIL;
	IDirect3DDevice9 *dev = m_pManager->GetD3D9Device();
	IDirect3DStateBlock9 *sb = m_pManager->m_pStateBlock;
	// The device state is captured before the first change and applied again after End, so the
	// settings below do not leak into other drawing.
	if (sb)
		sb->Capture();

	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
	dev->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
	dev->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
	dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
	dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
	dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
	dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
	dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
	dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	// The background has no texture, so stage 0 takes colour and alpha from the vertices alone
	// until the modulate setup further down.
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
	dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
	dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

	// Only the alpha bytes count: one corner with alpha above 0 is enough to draw the background,
	// and four transparent corners skip it whatever their colours.
	const bool background = (m_colorTopLeft | m_colorTopRight | m_colorBottomLeft | m_colorBottomRight) & 0xff000000;
	if (!m_bMinimized && background) {
		DXUT_SCREEN_VERTEX_UNTEX v[4] = {
		    {(float)m_x, (float)m_y, 0.5f, 1.0f, m_colorTopLeft},
		    {(float)(m_x + m_width), (float)m_y, 0.5f, 1.0f, m_colorTopRight},
		    {(float)(m_x + m_width), (float)(m_y + m_height), 0.5f, 1.0f, m_colorBottomRight},
		    {(float)m_x, (float)(m_y + m_height), 0.5f, 1.0f, m_colorBottomLeft},
		};
		dev->SetVertexShader(nullptr);
		dev->SetPixelShader(nullptr);
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		dev->SetFVF(kScreenVertexUntexFVF);
		dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(DXUT_SCREEN_VERTEX_UNTEX));
	}

	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
	dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
	DXUTTextureNode *skin = GetTexture(0);
	dev->SetTexture(0, skin ? skin->pD3D9Texture : nullptr);

	// GAP: our sprite sets its own states at Begin and blends only when asked to; the dialog's
	// state block already captured the device, so only the blending flag is added.
	m_pManager->m_pSprite->Begin(D3DXSPRITE_DONOTSAVESTATE | D3DXSPRITE_ALPHABLEND);

	if (m_bCaption) {
		// The caption sits above the control origin. ToScreen adds its height back: with m_y 50
		// and height 18, top -18 lands at 50 and bottom 0 at 68.
		RECT rc = {0, -m_nCaptionHeight, m_width, 0};
		DrawSprite(&m_CapElement, &rc);
		rc.left += 5;
		// The suffix is added to a copy, so the stored caption stays as set. Both loops stop at
		// 255 to leave room for the terminator: a caption of 250 characters gets 5 characters of
		// the suffix.
		WCHAR out[256];
		int n = 0;
		for (; m_wszCaption[n] && n < 255; ++n)
			out[n] = m_wszCaption[n];
		if (m_bMinimized) {
			static const WCHAR suffix[] = u" (Minimized)";
			for (int k = 0; suffix[k] && n < 255; ++k)
				out[n++] = suffix[k];
		}
		out[n] = 0;
		DrawText(out, &m_CapElement, &rc, true);
	}

	if (!m_bMinimized) {
		for (int i = 0; i < m_Controls.GetSize(); i++) {
			CDXUTControl *c = m_Controls[i];
			if (c == s_pControlFocus)
				continue;
			UpdateControlMotion(c, fElapsedTime);
			c->Render(fElapsedTime);
		}
		// Drawing the focused control last puts it on top of its neighbours, where a part that
		// opens beyond its own box stays visible.
		if (s_pControlFocus && s_pControlFocus->m_pDialog == this)
			s_pControlFocus->Render(fElapsedTime);
	}

	m_pManager->m_pSprite->End();
	if (sb)
		sb->Apply();
	return S_OK;
}

HRESULT CDXUTDialog::DrawRect(RECT *pRect, D3DCOLOR color)
{
	if (!pRect || !m_pManager || !m_pManager->GetD3D9Device())
		return E_FAIL;
	IDirect3DDevice9 *dev = m_pManager->GetD3D9Device();
	const RECT r = ToScreen(*pRect);
	// Direct3D 9 has pixel centres at whole coordinates, so the half pixel shift makes the edges
	// meet the pixel borders: left 10 becomes 9.5.
	DXUT_SCREEN_VERTEX v[4] = {
	    {(float)r.left - 0.5f, (float)r.top - 0.5f, 0.5f, 1.0f, color, 0, 0},
	    {(float)r.right - 0.5f, (float)r.top - 0.5f, 0.5f, 1.0f, color, 0, 0},
	    {(float)r.right - 0.5f, (float)r.bottom - 0.5f, 0.5f, 1.0f, color, 0, 0},
	    {(float)r.left - 0.5f, (float)r.bottom - 0.5f, 0.5f, 1.0f, color, 0, 0},
	};
	// The sprite batches its draws; flushing puts the earlier ones on screen before this
	// rectangle, which keeps the drawing order.
	if (m_pManager->m_pSprite)
		m_pManager->m_pSprite->Flush();
	// SetFVF replaces the vertex declaration the open sprite relies on, so it is saved and put
	// back. GetVertexDeclaration adds a reference, hence the Release.
	IDirect3DVertexDeclaration9 *decl = nullptr;
	dev->GetVertexDeclaration(&decl);
	dev->SetFVF(kScreenVertexFVF);
	dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(DXUT_SCREEN_VERTEX));
	// Restores the modulate setup that OnRender made, without which later sprites would show plain
	// vertex colour.
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
	dev->SetVertexDeclaration(decl);
	if (decl)
		decl->Release();
	return S_OK;
}

HRESULT CDXUTDialog::DrawSprite(CDXUTElement *pElement, RECT *prcDest)
{
	if (!pElement || !prcDest)
		return E_INVALIDARG;
	// A fully transparent element counts as success and skips the lookups, so a hidden one with no
	// texture is no error.
	if (pElement->TextureColor.Current.a == 0.0f)
		return S_OK;
	if (!m_pManager || !m_pManager->m_pSprite)
		return E_FAIL;
	IDirect3DTexture9 *tex = nullptr;
	// A non-zero iAppTexture names a texture of the global manager and takes precedence over the
	// dialog's slot.
	if (pElement->iAppTexture) {
		tex = g_texManager.GetD3DTexture(pElement->iAppTexture);
	} else {
		DXUTTextureNode *node = GetTexture(pElement->iTexture);
		if (!node)
			return E_FAIL;
		tex = node->pD3D9Texture;
	}
	if (!tex)
		return E_FAIL;
	RECT rcTexture = pElement->rcTexture;
	const RECT rcScreen = ToScreen(*prcDest);
	const float tw = (float)RectWidth(rcTexture), th = (float)RectHeight(rcTexture);
	const float sw = (float)RectWidth(rcScreen), sh = (float)RectHeight(rcScreen);
	// An empty texture or screen rectangle draws nothing: its scale would be infinite or zero.
	if (tw <= 0.0f || th <= 0.0f || sw <= 0.0f || sh <= 0.0f)
		return S_OK;
	const float sx = sw / tw, sy = sh / th;
	D3DXMATRIX m;
	D3DXMatrixScaling(&m, sx, sy, 1.0f);
	m_pManager->m_pSprite->SetTransform(&m);
	// The transform scales the position too, so it is divided beforehand: a 64 wide source drawn
	// 128 wide at screen x 100 has sx 2 and position 50, which comes out at 100.
	D3DXVECTOR3 pos((float)rcScreen.left / sx, (float)rcScreen.top / sy, 0.0f);
	return m_pManager->m_pSprite->Draw(tex, &rcTexture, nullptr, &pos, ToByteColor(pElement->TextureColor.Current));
}

// Measures without drawing: DT_CALCRECT makes DrawText adjust prcDest to the text. The rectangle
// is not passed through ToScreen, so the result stays in dialog coordinates.
HRESULT CDXUTDialog::CalcTextRect(LPCWSTR strText, CDXUTElement *pElement, RECT *prcDest, int nCount)
{
	if (!pElement || !prcDest)
		return E_INVALIDARG;
	DXUTFontNode *font = GetFont(pElement->iFont);
	if (!font || !font->pFont9)
		return E_FAIL;
	font->pFont9->DrawText(m_pManager->m_pSprite, strText, nCount, prcDest, pElement->dwTextFormat | DT_CALCRECT,
	                       pElement->FontColor.States[DXUT_STATE_NORMAL]);
	return S_OK;
}

HRESULT CDXUTDialog::DrawText(LPCWSTR strText, CDXUTElement *pElement, RECT *prcDest, bool bShadow, int nCount)
{
	if (!pElement || !prcDest || !strText)
		return E_INVALIDARG;
	if (pElement->FontColor.Current.a == 0.0f)
		return S_OK;
	if (!m_pManager || !m_pManager->m_pSprite)
		return E_FAIL;
	DXUTFontNode *font = GetFont(pElement->iFont);
	if (!font || !font->pFont9)
		return E_FAIL;
	RECT rcScreen = ToScreen(*prcDest);
	D3DXMATRIX identity;
	D3DXMatrixIdentity(&identity);
	// DrawSprite leaves its scale on the shared sprite; without the reset, text would be stretched
	// and moved by it.
	m_pManager->m_pSprite->SetTransform(&identity);
	if (bShadow) {
		RECT rcShadow = rcScreen;
		OffsetRect(&rcShadow, 1, 1);
		// The shadow is black and takes the text's alpha, so both fade together: 0.5 gives 127, or
		// 0x7f000000. It is drawn first to lie beneath the text.
		const DWORD alpha = (DWORD)(pElement->FontColor.Current.a * 255.0f) & 0xff;
		font->pFont9->DrawText(m_pManager->m_pSprite, strText, nCount, &rcShadow, pElement->dwTextFormat,
		                       alpha << 24);
	}
	const INT h = font->pFont9->DrawText(m_pManager->m_pSprite, strText, nCount, &rcScreen, pElement->dwTextFormat,
	                                     ToByteColor(pElement->FontColor.Current));
	// A height of 0 counts as a failure only if there was something to draw; empty text or a count
	// of 0 succeeds.
	return h == 0 && strText[0] && nCount != 0 ? E_FAIL : S_OK;
}
