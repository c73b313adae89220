// DXUTgui_control.cpp: elements and their fading colours, the control base with its colour and
// texture setters, and the static, button, check box and radio button.
// Subsystem: GUI.
#include "gui/DXUTgui.h"
#include "gfx/g_texturRES.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_rect.h"
#include "sys/dbg_console.h"

#include <cmath>
#include <cstring>

namespace {
// While this is null the DXUT global timer supplies the time; a function set here takes its place.
double (*guiClock)() = nullptr;
}

double DXUT_GuiNow() { return guiClock ? guiClock() : DXUTGetGlobalTimer()->GetAbsoluteTime(); }

void DXUT_GuiSetClockForTest(double (*clock)()) { guiClock = clock; }

// Current starts at the hidden colour, so a new element fades in from there as Blend runs. The
// loop has to come before the two assignments, or it would overwrite the disabled and hidden
// entries.
void CDXUTBlendColor::Init(D3DCOLOR defaultColor, D3DCOLOR disabledColor, D3DCOLOR hiddenColor)
{
	for (int i = 0; i < MAX_CONTROL_STATES; i++)
		States[i] = defaultColor;
	States[DXUT_STATE_DISABLED] = disabledColor;
	States[DXUT_STATE_HIDDEN] = hiddenColor;
	Current = D3DXCOLOR(hiddenColor);
}

// Closes a share of the remaining distance that depends on elapsed time, not on the number of
// frames. With fRate 0.8 and 1/30 s, f is 1 - 0.8 = 0.2; with 2/30 s it is 1 - 0.64 = 0.36, the
// same as two steps of 0.2. A rate of 0 gives f = 1 and jumps to the target, except at zero
// elapsed time, where powf(0, 0) is 1 and nothing moves. iState indexes States unchecked.
void CDXUTBlendColor::Blend(UINT iState, float fElapsedTime, float fRate)
{
	const D3DXCOLOR target(States[iState]);
	const float f = 1.0f - powf(fRate, 30.0f * fElapsedTime);
	Current.r += (target.r - Current.r) * f;
	Current.g += (target.g - Current.g) * f;
	Current.b += (target.b - Current.b) * f;
	Current.a += (target.a - Current.a) * f;
}

// Zeroing iAppTexture makes DrawSprite look the texture up in the dialog's slots again. A null
// rectangle becomes an empty one, for which DrawSprite draws nothing.
void CDXUTElement::SetTexture(UINT texture, RECT *prcTexture, D3DCOLOR defaultTextureColor)
{
	iAppTexture = 0;
	iTexture = texture;
	if (prcTexture)
		rcTexture = *prcTexture;
	else
		SetRectEmpty(&rcTexture);
	TextureColor.Init(defaultTextureColor);
}

// Init rewrites every state colour, so colours meant to differ per state must be applied after
// this call.
void CDXUTElement::SetFont(UINT font, D3DCOLOR defaultFontColor, DWORD format)
{
	iFont = font;
	dwTextFormat = format;
	FontColor.Init(defaultFontColor);
}

// Moves only the visible colours back to hidden; the state colours stay, and later Blend calls
// fade the element in afresh.
void CDXUTElement::Refresh()
{
	TextureColor.Current = D3DXCOLOR(TextureColor.States[DXUT_STATE_HIDDEN]);
	FontColor.Current = D3DXCOLOR(FontColor.States[DXUT_STATE_HIDDEN]);
}

// ---------------------------------------------------------------------------------------------
// CDXUTControl

CDXUTControl::CDXUTControl(CDXUTDialog *pDialog) : m_pDialog(pDialog) {}

// The control owns its elements: SetElement allocates them and copies into them, so a caller's
// element is never freed here.
CDXUTControl::~CDXUTControl()
{
	for (int i = 0; i < m_Elements.GetSize(); ++i)
		delete m_Elements[i];
	m_Elements.RemoveAll();
}

void CDXUTControl::Refresh()
{
	m_bMouseOver = false;
	m_bHasFocus = false;
	for (int i = 0; i < m_Elements.GetSize(); i++)
		if (m_Elements[i])
			m_Elements[i]->Refresh();
}

// The point is relative to the dialog, as MsgProc converts it. PtInRect leaves out the right and
// bottom edges: x 10 with width 20 accepts 10 to 29.
bool CDXUTControl::ContainsPoint(POINT pt) { return PtInRect(&m_rcBoundingBox, pt) != FALSE; }

// Changes a blend target, so text in the normal state drifts to the new colour over the next
// frames instead of switching at once.
void CDXUTControl::SetTextColor(D3DCOLOR Color)
{
	CDXUTElement *e = GetElement(0);
	if (e)
		e->FontColor.States[DXUT_STATE_NORMAL] = Color;
}

void CDXUTControl::UpdateRects() { SetRect(&m_rcBoundingBox, m_x, m_y, m_x + m_width, m_y + m_height); }

// Copies the element into slot iElement, first filling any gap with default elements: with 2
// present, index 4 adds slots 2, 3 and 4. If memory runs out on the way, the slots already added
// remain.
HRESULT CDXUTControl::SetElement(UINT iElement, CDXUTElement *pElement)
{
	if (!pElement || iElement > 0xffff)
		return E_INVALIDARG;
	for (UINT i = (UINT)m_Elements.GetSize(); i <= iElement; i++) {
		CDXUTElement *e = new (std::nothrow) CDXUTElement();
		if (!e)
			return E_OUTOFMEMORY;
		if (FAILED(m_Elements.Add(e))) {
			delete e;
			return E_OUTOFMEMORY;
		}
	}
	*m_Elements[(int)iElement] = *pElement;
	return S_OK;
}

// Sets the visible colours and leaves the state colours alone, so later Blend calls fade from this
// colour back to the current state's.
void CDXUTControl::SetAllCurrentColors(float r, float g, float b, float a)
{
	for (int i = 0; i < m_Elements.GetSize(); i++) {
		CDXUTElement *e = m_Elements[i];
		if (!e)
			continue;
		e->TextureColor.Current = D3DXCOLOR(r, g, b, a);
		e->FontColor.Current = D3DXCOLOR(r, g, b, a);
	}
}

// The array must hold as many entries as States, because the copy size comes from States and not
// from the caller.
void CDXUTControl::SetAllTextureColors(const D3DCOLOR *colors)
{
	if (!colors)
		return;
	for (int i = 0; i < m_Elements.GetSize(); i++) {
		CDXUTElement *e = m_Elements[i];
		if (!e) {
			S_LOG_ERR("err:SetAllTextureColors:Type %d. color 0x%08x elements %d\n", (int)m_Type,
			          (unsigned)colors[0], m_Elements.GetSize());
			continue;
		}
		std::memcpy(e->TextureColor.States, colors, sizeof(e->TextureColor.States));
	}
}

void CDXUTControl::SetAllFontColors(const D3DCOLOR *colors)
{
	if (!colors)
		return;
	for (int i = 0; i < m_Elements.GetSize(); i++) {
		CDXUTElement *e = m_Elements[i];
		if (!e) {
			S_LOG_ERR("SetAllFontColors:Type %d. color 0x%08x elements %d\n", (int)m_Type, (unsigned)colors[0],
			          m_Elements.GetSize());
			continue;
		}
		std::memcpy(e->FontColor.States, colors, sizeof(e->FontColor.States));
	}
}

void CDXUTControl::SetTextureColors(int index, const D3DCOLOR *colors)
{
	// Null has to be ruled out before the range check, since the log line there reads colors[0].
	if (!colors)
		return;
	if (index < 0 || index >= m_Elements.GetSize()) {
		S_LOG_ERR("SetTextureColors:element(%d-max%d)OUT OF RANGE ControlType %d controlid:%d [color 0x%08x] \n",
		          index, m_Elements.GetSize(), (int)m_Type, m_ID, (unsigned)colors[0]);
		return;
	}
	CDXUTElement *e = m_Elements[index];
	if (!e) {
		S_LOG_ERR("SetTextureColors:element not found!\n");
		return;
	}
	std::memcpy(e->TextureColor.States, colors, sizeof(e->TextureColor.States));
}

void CDXUTControl::SetFontColors(int index, const D3DCOLOR *colors)
{
	if (!colors)
		return;
	if (index < 0 || index >= m_Elements.GetSize()) {
		S_LOG_ERR("SetFONTColors:element(%d-max%d)OUT OF RANGE ControlType %d controlid:%d [color 0x%08x] \n",
		          index, m_Elements.GetSize(), (int)m_Type, m_ID, (unsigned)colors[0]);
		return;
	}
	CDXUTElement *e = m_Elements[index];
	if (!e) {
		S_LOG_ERR("SetFontColors:element not found!\n");
		return;
	}
	std::memcpy(e->FontColor.States, colors, sizeof(e->FontColor.States));
}

void CDXUTControl::SetElementTextFormat(int index, DWORD format)
{
	if (index >= 0 && index < m_Elements.GetSize() && m_Elements[index])
		m_Elements[index]->dwTextFormat = format;
}

// Points an element at a texture of the global manager. A null rectangle keeps the element's old
// source area.
void CDXUTControl::SetTextureAndRect(int index, UINT textureId, RECT *rect)
{
	if (index < 0 || index >= m_Elements.GetSize())
		return;
	CDXUTElement *e = m_Elements[index];
	if (!e) {
		S_LOG_ERR("ERROR SetTextureAndRect\n");
		return;
	}
	e->iAppTexture = textureId;
	if (!rect)
		return;
	// A right edge of 0 asks for the whole texture. The size is written into the caller's
	// rectangle as well: for a 256 by 128 texture it comes back with right 256 and bottom 128. If
	// the texture can't be queried, the rectangle is used as given.
	if (rect->right == 0) {
		IDirect3DTexture9 *tex = g_texManager.GetD3DTexture(textureId);
		D3DSURFACE_DESC d;
		if (tex && SUCCEEDED(tex->GetLevelDesc(0, &d))) {
			rect->right = (LONG)d.Width;
			rect->bottom = (LONG)d.Height;
		}
	}
	e->rcTexture = *rect;
}

// The elements share one rectangle, so once a texture size has been filled in for one element, the
// following ones reuse it.
void CDXUTControl::SetAllTextureAndRect(UINT textureId, RECT *rect)
{
	for (int i = 0; i < m_Elements.GetSize(); i++)
		SetTextureAndRect(i, textureId, rect);
}

// ---------------------------------------------------------------------------------------------
// Static

CDXUTStatic::CDXUTStatic(CDXUTDialog *pDialog) : CDXUTControl(pDialog)
{
	// Each derived constructor overwrites the type after its base has run. InitControl compares
	// this value to choose the default elements, so it must be final before the control is added.
	m_Type = DXUT_CONTROL_STATIC;
	m_strText[0] = 0;
}

void CDXUTStatic::Render(float fElapsedTime)
{
	if (!m_bVisible)
		return;
	CDXUTElement *e = GetElement(0);
	if (!e)
		return;
	const UINT state = m_bEnabled ? DXUT_STATE_NORMAL : DXUT_STATE_DISABLED;
	e->FontColor.Blend(state, fElapsedTime, 0.7f);
	m_pDialog->DrawText(m_strText, e, &m_rcBoundingBox, true);
}

// bufferCount counts characters including the terminator. Longer text is cut and still returns
// S_OK: "Hello" into 4 characters gives "Hel".
HRESULT CDXUTStatic::GetTextCopy(LPWSTR strDest, UINT bufferCount)
{
	if (!strDest || bufferCount == 0)
		return E_INVALIDARG;
	UINT i = 0;
	for (; i + 1 < bufferCount && m_strText[i]; ++i)
		strDest[i] = m_strText[i];
	strDest[i] = 0;
	return S_OK;
}

// Keeps at most 1559 characters plus the terminator and drops the rest silently; null clears the
// text.
HRESULT CDXUTStatic::SetText(LPCWSTR strText)
{
	int i = 0;
	if (strText)
		for (; i < 1559 && strText[i]; ++i)
			m_strText[i] = strText[i];
	m_strText[i] = 0;
	return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Button. The check box and the radio button share its press and release handling and differ
// in what a completed press (space released, mouse released inside) does: Activate.

CDXUTButton::CDXUTButton(CDXUTDialog *pDialog) : CDXUTStatic(pDialog) { m_Type = DXUT_CONTROL_BUTTON; }

void CDXUTButton::Activate() { m_pDialog->SendEvent(EVENT_BUTTON_CLICKED, true, this); }

bool CDXUTButton::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM)
{
	if (!m_bEnabled || !m_bVisible || wParam != VK_SPACE)
		return false;
	if (uMsg == WM_KEYDOWN) {
		m_bPressed = true;
		return true;
	}
	if (uMsg == WM_KEYUP) {
		// A space release without a press seen here is consumed but does not activate, for example
		// when the key went down before this control had the focus.
		if (m_bPressed) {
			m_bPressed = false;
			Activate();
		}
		return true;
	}
	return false;
}

bool CDXUTButton::HandleMouse(UINT uMsg, POINT pt, WPARAM, LPARAM)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	switch (uMsg) {
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK:
		if (ContainsPoint(pt)) {
			m_bPressed = true;
			// Capture keeps mouse messages coming when the pointer leaves the window, so the
			// release that ends the press still arrives.
			SetCapture(DXUTGetHWND());
			if (!m_bHasFocus)
				m_pDialog->RequestFocus(this);
			return true;
		}
		break;
	case WM_LBUTTONUP:
		if (m_bPressed) {
			// The pressed state and the capture are dropped before Activate, so the event callback
			// finds the button already released. A release outside ends the press without
			// activating.
			m_bPressed = false;
			ReleaseCapture();
			// Only the plain button gives the focus back after a click.
			if (m_Type == DXUT_CONTROL_BUTTON && !m_pDialog->m_bKeyboardInput)
				CDXUTDialog::ClearFocus();
			if (ContainsPoint(pt))
				Activate();
			return true;
		}
		break;
	}
	return false;
}

// Activates at once on the key press, without passing through the pressed state.
void CDXUTButton::OnHotkey()
{
	if (m_pDialog->IsKeyboardInputEnabled())
		m_pDialog->RequestFocus(this);
	Activate();
}

// A square as wide as the box is high, at its left edge: a box from (10, 10) to (210, 34) gives a
// right edge of 34.
RECT DXUT_LeftSquare(const RECT &box)
{
	RECT r = box;
	r.right = r.left + RectHeight(r);
	return r;
}

bool DXUT_InBoxOrButton(const RECT &box, const RECT &button, POINT pt)
{
	return PtInRect(&box, pt) || PtInRect(&button, pt);
}

// The order of the tests is the priority: a disabled control under the mouse shows as disabled,
// and a pressed one that also has the focus shows as pressed.
UINT DXUT_PickState(CDXUTControl *c, bool pressed)
{
	if (!c->m_bVisible)
		return DXUT_STATE_HIDDEN;
	if (!c->m_bEnabled)
		return DXUT_STATE_DISABLED;
	if (pressed)
		return DXUT_STATE_PRESSED;
	if (c->m_bMouseOver)
		return DXUT_STATE_MOUSEOVER;
	if (c->m_bHasFocus)
		return DXUT_STATE_FOCUS;
	return DXUT_STATE_NORMAL;
}

void CDXUTButton::Render(float fElapsedTime)
{
	const UINT state = DXUT_PickState(this, m_bPressed);
	// Rate 0 makes the pressed colour appear immediately, while the other states fade.
	const float rate = state == DXUT_STATE_PRESSED ? 0.0f : 0.8f;
	RECT rc = m_rcBoundingBox;
	if (state == DXUT_STATE_PRESSED)
		OffsetRect(&rc, 1, 2);
	else if (state == DXUT_STATE_MOUSEOVER) {
		// Hovering grows the button by 2 on each side and lifts it by 1: (10, 10, 110, 40) becomes
		// (8, 7, 112, 41). Only the drawing changes; hit tests still use the bounding box.
		InflateRect(&rc, 2, 2);
		OffsetRect(&rc, 0, -1);
	}
	CDXUTElement *e0 = GetElement(0);
	CDXUTElement *e1 = GetElement(1);
	if (e0) {
		e0->TextureColor.Blend(state, fElapsedTime, rate);
		e0->FontColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e0, &rc);
	}
	if (e1) {
		e1->TextureColor.Blend(state, fElapsedTime, rate);
		e1->FontColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e1, &rc);
		m_pDialog->DrawText(m_strText, e1, &rc);
	}
}

// ---------------------------------------------------------------------------------------------
// Check box

CDXUTCheckBox::CDXUTCheckBox(CDXUTDialog *pDialog) : CDXUTButton(pDialog) { m_Type = DXUT_CONTROL_CHECKBOX; }

void CDXUTCheckBox::Activate() { SetCheckedInternal(!m_bChecked, true); }

// The event goes out even if the value did not change. bFromInput decides whether SendEvent may
// filter it.
void CDXUTCheckBox::SetCheckedInternal(bool bChecked, bool bFromInput)
{
	m_bChecked = bChecked;
	m_pDialog->SendEvent(EVENT_CHECKBOX_CHANGED, bFromInput, this);
}

bool CDXUTCheckBox::ContainsPoint(POINT pt) { return DXUT_InBoxOrButton(m_rcBoundingBox, m_rcButton, pt); }

void CDXUTCheckBox::UpdateRects()
{
	CDXUTButton::UpdateRects();
	m_rcButton = DXUT_LeftSquare(m_rcBoundingBox);
	m_rcText = m_rcBoundingBox;
	// Leaves a gap of a quarter of the button's width: a 24 wide button puts the text 30 from the
	// left edge.
	m_rcText.left += (int)(1.25f * RectWidth(m_rcButton));
}

void CDXUTCheckBox::Render(float fElapsedTime)
{
	const UINT state = DXUT_PickState(this, m_bPressed);
	const float rate = state == DXUT_STATE_PRESSED ? 0.0f : 0.8f;
	CDXUTElement *e0 = GetElement(0);
	CDXUTElement *e1 = GetElement(1);
	if (e0) {
		e0->TextureColor.Blend(state, fElapsedTime, rate);
		e0->FontColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e0, &m_rcButton);
		m_pDialog->DrawText(m_strText, e0, &m_rcText, true);
	}
	if (e1) {
		// An unchecked box blends its mark toward hidden, so the mark fades out instead of
		// vanishing.
		e1->TextureColor.Blend(m_bChecked ? state : (UINT)DXUT_STATE_HIDDEN, fElapsedTime, rate);
		m_pDialog->DrawSprite(e1, &m_rcButton);
	}
}

// ---------------------------------------------------------------------------------------------
// Radio button

CDXUTRadioButton::CDXUTRadioButton(CDXUTDialog *pDialog) : CDXUTCheckBox(pDialog)
{
	m_Type = DXUT_CONTROL_RADIOBUTTON;
}

void CDXUTRadioButton::Activate() { SetCheckedInternal(true, true, true); }

void CDXUTRadioButton::SetCheckedInternal(bool bChecked, bool bClearGroup, bool bFromInput)
{
	// The group is cleared first because the sweep includes this button; the other way round it
	// would uncheck itself. The sweep passes bClearGroup as false, so it does not start another
	// one.
	if (bChecked && bClearGroup)
		m_pDialog->ClearRadioButtonGroup(m_nButtonGroup);
	m_bChecked = bChecked;
	m_pDialog->SendEvent(EVENT_RADIOBUTTON_CHANGED, bFromInput, this);
}
