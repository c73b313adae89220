// DXUTgui_lists.cpp: the combo box and the list box with their items and embedded scroll bars.
// Subsystem: GUI.
#include "gui/DXUTgui.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_rect.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A zeroed item holding at most 255 characters of the text; null when memory runs out.
template <class Item> Item *NewItem(LPCWSTR text, void *data)
{
	// The nothrow form lets the callers turn a failed allocation into E_OUTOFMEMORY instead of
	// dealing with an exception.
	Item *item = new (std::nothrow) Item;
	if (!item)
		return nullptr;
	// Clears the flags and rectangles too, so it has to come before the text and data are written.
	// It also means an item type must stay plain data: a member with a constructor of its own
	// would be wiped here.
	std::memset(item, 0, sizeof(*item));
	int i = 0;
	// Stopping at 255 leaves room for the terminator. A text of 300 characters keeps indexes 0 to
	// 254 and gets its zero at 255.
	for (; i < 255 && text[i]; ++i)
		item->strText[i] = text[i];
	item->strText[i] = 0;
	item->pData = data;
	return item;
}

bool SameText(LPCWSTR a, LPCWSTR b)
{
	// Stops at the first difference or at the end of a. The texts are equal only if both stand on
	// their terminator then: "ab" against "abc" ends with 0 against 'c' and fails. Case matters.
	while (*a && *a == *b) {
		++a;
		++b;
	}
	return *a == *b;
}

// The height of the font of an element of a control's dialog; 0 when there is none.
int FontHeight(CDXUTControl *c, CDXUTElement *e)
{
	if (!e || !c->m_pDialog)
		return 0;
	DXUTFontNode *f = c->m_pDialog->GetFont(e->iFont);
	return f ? (int)f->nHeight : 0;
}

bool comboPageSizeSet = false; // set up once, at the first draw of any combo box
bool listPageSizeSet = false;  // likewise for list boxes

} // namespace

// ---------------------------------------------------------------------------------------------
// Combo box

CDXUTComboBox::CDXUTComboBox(CDXUTDialog *pDialog) : CDXUTButton(pDialog), m_ScrollBar(pDialog)
{
	m_Type = DXUT_CONTROL_COMBOBOX;
}

// Deletes the items the control owns. The scroll bar member is still alive while this body runs,
// so resetting its range is fine, and no event goes to the dialog.
CDXUTComboBox::~CDXUTComboBox() { RemoveAllItems(); }

HRESULT CDXUTComboBox::OnInit() { return m_pDialog->InitControl(&m_ScrollBar); }

// Recolours the closed box (element 0) and the drop-down rows (element 2). The highlighted row
// uses element 3 and keeps its own colour.
void CDXUTComboBox::SetTextColor(D3DCOLOR Color)
{
	if (CDXUTElement *e = GetElement(0))
		e->FontColor.States[DXUT_STATE_NORMAL] = Color;
	if (CDXUTElement *e = GetElement(2))
		e->FontColor.States[DXUT_STATE_NORMAL] = Color;
}

// Derives each rectangle from the bounding box, so the order matters. For a box 200 by 20 with
// drop height 100 and bar width 16: the button is the square from x 180, the text spans 0 to 180,
// and the drop-down runs from x 0 to 164 and y 18 to 138.
void CDXUTComboBox::UpdateRects()
{
	CDXUTButton::UpdateRects();
	m_rcButton = m_rcBoundingBox;
	m_rcButton.left = m_rcButton.right - RectHeight(m_rcButton);
	m_rcText = m_rcBoundingBox;
	m_rcText.right = m_rcButton.left;
	m_rcDropdown = m_rcText;
	OffsetRect(&m_rcDropdown, 0, (int)(0.90f * RectHeight(m_rcText)));
	m_rcDropdown.bottom += m_nDropHeight;
	m_rcDropdown.right -= m_nSBWidth;
	m_rcDropdownText = m_rcDropdown;
	// The margins are a tenth of the outer drop-down on each side, measured on m_rcDropdown, which
	// does not change meanwhile. A 164 by 120 list gives 16 and 12, so the rows lie in x 16 to 148
	// and y 30 to 126.
	m_rcDropdownText.left += (int)(0.1f * RectWidth(m_rcDropdown));
	m_rcDropdownText.right -= (int)(0.1f * RectWidth(m_rcDropdown));
	m_rcDropdownText.top += (int)(0.1f * RectHeight(m_rcDropdown));
	m_rcDropdownText.bottom -= (int)(0.1f * RectHeight(m_rcDropdown));
	m_ScrollBar.SetLocation(m_rcDropdown.right, m_rcDropdown.top + 2);
	m_ScrollBar.SetSize(m_nSBWidth, RectHeight(m_rcDropdown) - 2);
	const int fh = FontHeight(this, GetElement(2));
	// Without a font there is no row height to divide by, so the old page size stays. With 96
	// pixels for rows and a font height of 20 the page is 4 whole rows. The selected item is
	// brought into view only after the new page size is in force.
	if (fh > 0) {
		m_ScrollBar.m_nPageSize = RectHeight(m_rcDropdownText) / fh;
		m_ScrollBar.Cap();
		m_ScrollBar.UpdateThumbRect();
		m_ScrollBar.ShowItem(m_iSelected);
	}
}

// The control owns the item it makes but only carries pData along; it never frees it. Duplicate
// texts are accepted, and searches by text return the first of them.
HRESULT CDXUTComboBox::AddItem(LPCWSTR strText, void *pData)
{
	if (!strText)
		return E_INVALIDARG;
	DXUTComboBoxItem *item = NewItem<DXUTComboBoxItem>(strText, pData);
	if (!item)
		return E_OUTOFMEMORY;
	// A failed Add leaves the new item with no owner but this method, so it is deleted here.
	if (FAILED(m_Items.Add(item))) {
		delete item;
		return E_OUTOFMEMORY;
	}
	m_ScrollBar.SetTrackRange(0, m_Items.GetSize());
	// The first item becomes the selection by itself, so a filled combo box has one. The false
	// flag tells this change from those made by user input, which pass true.
	if (GetNumItems() == 1) {
		m_iSelected = m_iFocused = 0;
		m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
	}
	return S_OK;
}

void CDXUTComboBox::RemoveItem(UINT index)
{
	if (index >= (UINT)m_Items.GetSize())
		return;
	delete m_Items[(int)index];
	m_Items.Remove((int)index);
	m_ScrollBar.SetTrackRange(0, m_Items.GetSize());
	// Both indexes are pulled back to the last item: removing item 2 of 3 while it is selected
	// leaves 1. Removing the only item gives -1, the value for no selection. No event is sent.
	if (m_iSelected >= m_Items.GetSize())
		m_iSelected = m_Items.GetSize() - 1;
	if (m_iFocused >= m_Items.GetSize())
		m_iFocused = m_Items.GetSize() - 1;
}

void CDXUTComboBox::RemoveAllItems()
{
	for (int i = 0; i < m_Items.GetSize(); i++)
		delete m_Items[i];
	m_Items.RemoveAll();
	m_ScrollBar.SetTrackRange(0, 1);
	m_iFocused = m_iSelected = -1;
}

// Searches from iStart to the end without wrapping and returns the first match, or -1. Stored
// texts are cut at 255 characters, so a longer search text matches nothing.
int CDXUTComboBox::FindItem(LPCWSTR strText, UINT iStart)
{
	if (!strText)
		return -1;
	// The test for i >= 0 covers an iStart too large for int, which turns negative in the cast and
	// would otherwise index before the array.
	for (int i = (int)iStart; i >= 0 && i < m_Items.GetSize(); i++)
		if (SameText(m_Items[i]->strText, strText))
			return i;
	return -1;
}

// A null result means either that no item has this text or that the item was added with null data;
// use FindItem to tell them apart.
void *CDXUTComboBox::GetItemData(LPCWSTR strText)
{
	const int i = FindItem(strText);
	return i == -1 ? nullptr : m_Items[i]->pData;
}

void *CDXUTComboBox::GetItemData(int nIndex)
{
	if (nIndex < 0 || nIndex >= m_Items.GetSize())
		return nullptr;
	return m_Items[nIndex]->pData;
}

void *CDXUTComboBox::GetSelectedData()
{
	DXUTComboBoxItem *item = GetSelectedItem();
	return item ? item->pData : nullptr;
}

DXUTComboBoxItem *CDXUTComboBox::GetSelectedItem()
{
	if (m_iSelected < 0 || m_iSelected >= m_Items.GetSize())
		return nullptr;
	return m_Items[m_iSelected];
}

// A negative index passed by a caller becomes a huge UINT and is refused by the range test. The
// event is sent even when the index is already selected, so a handler that calls this again must
// guard against recursion.
HRESULT CDXUTComboBox::SetSelectedByIndex(UINT index)
{
	if (index >= GetNumItems())
		return E_INVALIDARG;
	m_iFocused = m_iSelected = (int)index;
	m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
	return S_OK;
}

HRESULT CDXUTComboBox::SetSelectedByText(LPCWSTR strText)
{
	if (!strText)
		return E_INVALIDARG;
	const int i = FindItem(strText);
	if (i == -1)
		return E_FAIL;
	m_iFocused = m_iSelected = i;
	m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
	return S_OK;
}

// Compares the pointers themselves, not what they point to. With several items sharing a pointer,
// the first one is selected.
HRESULT CDXUTComboBox::SetSelectedByData(void *pData)
{
	for (int i = 0; i < m_Items.GetSize(); i++)
		if (m_Items[i]->pData == pData) {
			m_iFocused = m_iSelected = i;
			m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
			return S_OK;
		}
	return E_FAIL;
}

void CDXUTComboBox::OnFocusOut()
{
	CDXUTButton::OnFocusOut();
	m_bOpened = false;
}

// Moves by delta without wrapping; a step past either end does nothing. While the list is open the
// event is held back, and closing it with F4 or a click outside reports the change.
void CDXUTComboBox::Step(int delta)
{
	const int next = m_iFocused + delta;
	if (next < 0 || next >= (int)GetNumItems())
		return;
	m_iSelected = m_iFocused = next;
	if (!m_bOpened)
		m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
}

bool CDXUTComboBox::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	// Bit 30 of lParam in WM_KEYDOWN is set when the key was already down, so it marks
	// auto-repeat.
	const UINT REPEAT_MASK = 0x40000000;
	if (!m_bEnabled || !m_bVisible)
		return false;
	if (m_ScrollBar.HandleKeyboard(uMsg, wParam, lParam))
		return true;
	if (uMsg != WM_KEYDOWN)
		return false;
	switch (wParam) {
	case VK_RETURN:
		if (m_bOpened) {
			// Hovering with the mouse moves m_iFocused alone, so Return is what turns the
			// highlighted row into the selection. With the list closed, Return is left unhandled
			// for others.
			if (m_iSelected != m_iFocused) {
				m_iSelected = m_iFocused;
				m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
			}
			m_bOpened = false;
			if (!m_pDialog->m_bKeyboardInput)
				CDXUTDialog::ClearFocus();
			return true;
		}
		break;
	case VK_F4:
		// Repeats are swallowed, otherwise holding F4 would open and close the list over and over.
		if (lParam & REPEAT_MASK)
			return true;
		m_bOpened = !m_bOpened;
		if (!m_bOpened) {
			m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
			if (!m_pDialog->m_bKeyboardInput)
				CDXUTDialog::ClearFocus();
		}
		return true;
	case VK_LEFT:
	case VK_UP:
		Step(-1);
		return true;
	case VK_RIGHT:
	case VK_DOWN:
		Step(1);
		return true;
	}
	return false;
}

bool CDXUTComboBox::HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	// The scroll bar sees the message first, so a click on it is not taken for a click outside the
	// list, which would close it.
	if (m_ScrollBar.HandleMouse(uMsg, pt, wParam, lParam))
		return true;
	switch (uMsg) {
	case WM_MOUSEMOVE:
		if (m_bOpened && PtInRect(&m_rcDropdown, pt)) {
			for (int i = 0; i < m_Items.GetSize(); i++) {
				DXUTComboBoxItem *item = m_Items[i];
				// Only the highlight follows the mouse; m_iSelected waits for a click or Return.
				// The rectangles tested are those Render laid out last.
				if (item->bVisible && PtInRect(&item->rcActive, pt))
					m_iFocused = i;
			}
			return true;
		}
		break;
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK:
		if (ContainsPoint(pt)) {
			m_bPressed = true;
			SetCapture(DXUTGetHWND());
			if (!m_bHasFocus)
				m_pDialog->RequestFocus(this);
			// Tested again because RequestFocus may have changed it: the list toggles only if the
			// control really holds the focus.
			if (m_bHasFocus) {
				m_bOpened = !m_bOpened;
				if (!m_bOpened && !m_pDialog->m_bKeyboardInput)
					CDXUTDialog::ClearFocus();
			}
			return true;
		}
		if (m_bOpened && PtInRect(&m_rcDropdown, pt)) {
			// Starts at the first row scrolled into view, the same index from which Render lays
			// out the rectangles.
			for (int i = m_ScrollBar.GetTrackPos(); i < m_Items.GetSize(); i++) {
				DXUTComboBoxItem *item = m_Items[i];
				if (item->bVisible && PtInRect(&item->rcActive, pt)) {
					// The indexes are set before the event so that a handler asking for the
					// selected item gets the new one. The list still counts as open during that
					// call.
					m_iFocused = m_iSelected = i;
					m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
					m_bOpened = false;
					if (!m_pDialog->m_bKeyboardInput)
						CDXUTDialog::ClearFocus();
					break;
				}
			}
			// A click in the margin, on no row, is consumed too and leaves the list open.
			return true;
		}
		// A click elsewhere drops the hover highlight back to the selection and closes the list.
		// The message is reported as unhandled, so another control can still act on it.
		if (m_bOpened) {
			m_iFocused = m_iSelected;
			m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
			m_bOpened = false;
		}
		m_bPressed = false;
		if (!m_pDialog->m_bKeyboardInput)
			CDXUTDialog::ClearFocus();
		break;
	case WM_LBUTTONUP:
		if (m_bPressed && ContainsPoint(pt)) {
			m_bPressed = false;
			ReleaseCapture();
			return true;
		}
		break;
	case WM_MOUSEWHEEL: {
		// The high word is signed: a turn of 240 towards the user's screen gives 2 notches. The
		// sign is flipped for scrolling because turning the wheel forward moves to smaller
		// indexes.
		const int delta = (short)HIWORD(wParam) / WHEEL_DELTA;
		if (m_bOpened) {
			m_ScrollBar.Scroll(-delta * (int)DXUT_WheelScrollLines());
		} else {
			Step(delta > 0 ? -1 : 1);
		}
		return true;
	}
	}
	return false;
}

// Each press moves to the next item and wraps: with 3 items, 2 becomes 3 and then 0. Nothing
// happens while the list is open or nothing is selected.
void CDXUTComboBox::OnHotkey()
{
	if (m_bOpened || m_iSelected == -1)
		return;
	if (m_pDialog->IsKeyboardInputEnabled())
		m_pDialog->RequestFocus(this);
	m_iSelected++;
	if (m_iSelected >= (int)m_Items.GetSize())
		m_iSelected = 0;
	m_iFocused = m_iSelected;
	m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
}

void CDXUTComboBox::Render(float fElapsedTime)
{
	UINT state = m_bOpened ? DXUT_STATE_NORMAL : DXUT_STATE_HIDDEN;
	CDXUTElement *e2 = GetElement(2);
	CDXUTElement *e3 = GetElement(3);
	const int fh = FontHeight(this, e2);
	if (!comboPageSizeSet && fh > 0) {
		m_ScrollBar.m_nPageSize = RectHeight(m_rcDropdownText) / fh;
		m_ScrollBar.Cap();
		comboPageSizeSet = true;
	}
	if (m_bOpened)
		m_ScrollBar.Render(fElapsedTime);
	// Drawn even when closed, with the hidden state as target, so the list can fade out instead of
	// vanishing at once. Row texts below are drawn only while it is open.
	if (e2) {
		e2->TextureColor.Blend(state, fElapsedTime, 0.7f);
		e2->FontColor.Blend(state, fElapsedTime, 0.7f);
		m_pDialog->DrawSprite(e2, &m_rcDropdown);
	}
	if (e2 && e3) {
		// The highlight copies the list's current colour so that both fade together.
		e3->TextureColor.Current = e2->TextureColor.Current;
		e3->FontColor.Current = D3DXCOLOR(e3->FontColor.States[DXUT_STATE_NORMAL]);
		int y = m_rcDropdownText.top;
		for (int i = m_ScrollBar.GetTrackPos(); i < m_Items.GetSize(); i++) {
			DXUTComboBoxItem *item = m_Items[i];
			// Only whole rows are shown. With rows from y 100 to 165 and a font height of 20,
			// three fit, and the fourth would end at 180. The loop goes on with continue so that
			// later items also lose bVisible and cannot be hit by the mouse.
			if (fh <= 0 || y + fh > m_rcDropdownText.bottom) {
				item->bVisible = false;
				continue;
			}
			SetRect(&item->rcActive, m_rcDropdownText.left, y, m_rcDropdownText.right, y + fh);
			y += fh;
			item->bVisible = true;
			if (m_bOpened) {
				if (i == m_iFocused) {
					RECT rc = {m_rcDropdown.left, item->rcActive.top - 2, m_rcDropdown.right,
					           item->rcActive.bottom + 2};
					m_pDialog->DrawSprite(e3, &rc);
					m_pDialog->DrawText(item->strText, e3, &item->rcActive);
				} else {
					m_pDialog->DrawText(item->strText, e2, &item->rcActive);
				}
			}
		}
	}

	state = DXUT_PickState(this, m_bPressed);
	float rate = state == DXUT_STATE_PRESSED ? 0.0f : 0.8f;
	RECT rcButton = m_rcButton;
	if (state == DXUT_STATE_PRESSED)
		OffsetRect(&rcButton, 1, 2);
	else if (state == DXUT_STATE_MOUSEOVER)
		OffsetRect(&rcButton, -1, -2);
	if (CDXUTElement *e1 = GetElement(1)) {
		e1->TextureColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e1, &rcButton);
	}
	if (m_bOpened) {
		state = DXUT_STATE_PRESSED;
		rate = 0.0f;
	}
	if (CDXUTElement *e0 = GetElement(0)) {
		e0->TextureColor.Blend(state, fElapsedTime, rate);
		e0->FontColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e0, &m_rcText);
		if (DXUTComboBoxItem *sel = GetSelectedItem())
			m_pDialog->DrawText(sel->strText, e0, &m_rcText);
	}
}

// ---------------------------------------------------------------------------------------------
// List box

CDXUTListBox::CDXUTListBox(CDXUTDialog *pDialog) : CDXUTControl(pDialog), m_ScrollBar(pDialog)
{
	m_Type = DXUT_CONTROL_LISTBOX;
}

CDXUTListBox::~CDXUTListBox()
{
	// RemoveAllItems only moves the items to m_spareItems, so that store has to be emptied after
	// it, not before.
	RemoveAllItems();
	for (DXUTListBoxItem *item : m_spareItems)
		delete item;
}

HRESULT CDXUTListBox::OnInit() { return m_pDialog->InitControl(&m_ScrollBar); }

// The bar's width comes off first, then the border on all sides, then the margin left and right
// only. Text and selection therefore share top and bottom, which lets Render and the mouse code
// use one row grid.
void CDXUTListBox::UpdateRects()
{
	CDXUTControl::UpdateRects();
	m_rcSelection = m_rcBoundingBox;
	m_rcSelection.right -= m_nSBWidth;
	InflateRect(&m_rcSelection, -m_nBorder, -m_nBorder);
	m_rcText = m_rcSelection;
	InflateRect(&m_rcText, -m_nMargin, 0);
	m_ScrollBar.SetLocation(m_rcBoundingBox.right - m_nSBWidth, m_rcBoundingBox.top);
	m_ScrollBar.SetSize(m_nSBWidth, m_height);
	const int fh = FontHeight(this, GetElement(0));
	if (fh > 0) {
		m_ScrollBar.m_nPageSize = RectHeight(m_rcText) / fh;
		m_ScrollBar.Cap();
		m_ScrollBar.UpdateThumbRect();
		m_ScrollBar.ShowItem(m_nSelected);
	}
}

// The selection indexes stay inside the items (or -1 / 0 when there are none).
static void ClampSelection(CDXUTListBox *lb)
{
	const int n = lb->m_Items.GetSize();
	if (lb->m_nSelected >= n)
		lb->m_nSelected = n - 1;
	if (lb->m_nSelStart >= n)
		lb->m_nSelStart = n > 0 ? n - 1 : 0;
}

HRESULT CDXUTListBox::InsertItem(int nIndex, LPCWSTR wszText, void *pData)
{
	if (!wszText)
		return E_INVALIDARG;
	if (nIndex < 0 || nIndex > m_Items.GetSize())
		return E_INVALIDARG;
	DXUTListBoxItem *item = nullptr;
	// Items kept by RemoveAllItems are reused before new ones are allocated, which makes refilling
	// a list cheap. Every field left from the former use that matters here is set again, above all
	// bSelected.
	if (!m_spareItems.empty()) {
		item = m_spareItems.back();
		m_spareItems.pop_back();
		int i = 0;
		for (; i < 255 && wszText[i]; ++i)
			item->strText[i] = wszText[i];
		item->strText[i] = 0;
		item->pData = pData;
		item->rcActive = RECT{0, 0, 0, 0};
		item->bSelected = false;
	} else {
		item = NewItem<DXUTListBoxItem>(wszText, pData);
	}
	if (!item)
		return E_OUTOFMEMORY;
	if (FAILED(m_Items.Insert(nIndex, item))) {
		delete item;
		return E_OUTOFMEMORY;
	}
	m_ScrollBar.SetTrackRange(0, m_Items.GetSize());
	return S_OK;
}

void CDXUTListBox::RemoveItem(int nIndex)
{
	if (nIndex < 0 || nIndex >= m_Items.GetSize())
		return;
	// Unlike RemoveAllItems this frees the item, so pointers obtained from GetItem for it end
	// here.
	delete m_Items[nIndex];
	m_Items.Remove(nIndex);
	m_ScrollBar.SetTrackRange(0, m_Items.GetSize());
	ClampSelection(this);
	m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
}

void CDXUTListBox::RemoveAllItems()
{
	// Ownership passes to m_spareItems. The items stay allocated, but InsertItem may hand them out
	// again with other contents, so callers should not keep pointers to them.
	for (int i = 0; i < m_Items.GetSize(); i++)
		m_spareItems.push_back(m_Items[i]);
	m_Items.RemoveAll();
	m_ScrollBar.SetTrackRange(0, 1);
	// The selected index is kept as it was; only the selection start returns inside.
	m_nSelStart = 0;
}

DXUTListBoxItem *CDXUTListBox::GetItem(int nIndex)
{
	if (nIndex < 0 || nIndex >= m_Items.GetSize())
		return nullptr;
	return m_Items[nIndex];
}

// With multiple selection, start with -1 and pass back each result until -1 returns: with rows 1
// and 4 selected the calls give 1, 4, -1. With single selection the argument does not affect the
// result once it passes the first check.
int CDXUTListBox::GetSelectedIndex(int nPreviousSelected)
{
	if (nPreviousSelected < -1)
		return -1;
	if (m_dwStyle & DXUTLISTBOX_MULTISELECTION) {
		for (int i = nPreviousSelected + 1; i < m_Items.GetSize(); ++i)
			if (m_Items[i]->bSelected)
				return i;
		return -1;
	}
	return m_nSelected;
}

void CDXUTListBox::SelectItem(int nNewIndex)
{
	if (m_Items.GetSize() == 0)
		return;
	const int old = m_nSelected;
	// Out-of-range indexes are clamped rather than refused: with 5 items, 9 selects 4 and -3
	// selects 0. The event below is sent even if the selection did not move.
	m_nSelected = std::max(0, std::min(nNewIndex, m_Items.GetSize() - 1));
	if (old != m_nSelected) {
		if (m_dwStyle & DXUTLISTBOX_MULTISELECTION)
			m_Items[m_nSelected]->bSelected = true;
		m_nSelStart = m_nSelected;
		m_ScrollBar.ShowItem(m_nSelected);
	}
	m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
}

bool CDXUTListBox::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	if (m_ScrollBar.HandleKeyboard(uMsg, wParam, lParam))
		return true;
	if (uMsg != WM_KEYDOWN)
		return false;
	switch (wParam) {
	case VK_SPACE:
		m_pDialog->SendEvent(EVENT_LISTBOX_ITEM_DBLCLK, true, this);
		return true;
	case VK_UP:
	case VK_DOWN:
	case VK_NEXT:
	case VK_PRIOR:
	case VK_HOME:
	case VK_END: {
		const int n = m_Items.GetSize();
		if (n == 0)
			return true;
		const int old = m_nSelected;
		const int page = m_ScrollBar.GetPageSize();
		switch (wParam) {
		case VK_UP:
			--m_nSelected;
			break;
		case VK_DOWN:
			++m_nSelected;
			break;
		case VK_NEXT:
			// A page step is one row short of a page, so one row stays as overlap: with a page of
			// 5, row 3 goes to 7. The clamp after the switch catches overshoot at both ends.
			m_nSelected += page - 1;
			break;
		case VK_PRIOR:
			m_nSelected -= page - 1;
			break;
		case VK_HOME:
			m_nSelected = 0;
			break;
		case VK_END:
			m_nSelected = n - 1;
			break;
		}
		m_nSelected = std::max(0, std::min(m_nSelected, n - 1));
		if (old == m_nSelected)
			return true;
		if (m_dwStyle & DXUTLISTBOX_MULTISELECTION) {
			for (int i = 0; i < n; ++i)
				m_Items[i]->bSelected = false;
			// A negative GetKeyState means the key is down. With Shift, m_nSelStart stays as the
			// fixed end: from 2, two steps down select 2 to 4. Without it, the new row alone is
			// selected and becomes the fixed end.
			if (GetKeyState(VK_SHIFT) < 0) {
				const int lo = std::min(m_nSelStart, m_nSelected), hi = std::max(m_nSelStart, m_nSelected);
				for (int i = std::max(lo, 0); i <= hi && i < n; ++i)
					m_Items[i]->bSelected = true;
			} else {
				m_Items[m_nSelected]->bSelected = true;
				m_nSelStart = m_nSelected;
			}
		} else {
			m_nSelStart = m_nSelected;
		}
		m_ScrollBar.ShowItem(m_nSelected);
		m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
		return true;
	}
	}
	return false;
}

bool CDXUTListBox::HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	// Done before the scroll bar gets the message, so clicking the bar also gives the list the
	// focus.
	if (uMsg == WM_LBUTTONDOWN && !m_bHasFocus)
		m_pDialog->RequestFocus(this);
	if (m_ScrollBar.HandleMouse(uMsg, pt, wParam, lParam))
		return true;
	const int n = m_Items.GetSize();
	switch (uMsg) {
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK:
		if (n > 0 && PtInRect(&m_rcSelection, pt)) {
			if (m_nTextHeight <= 0)
				return true;
			// With the text top at 10, a row height of 20 and track position 3, a click at y 55
			// gives 45 / 20 = 2, so row 5. Clicks below the last whole row or past the last item
			// are consumed without effect.
			const int row = (pt.y - m_rcText.top) / m_nTextHeight + m_ScrollBar.GetTrackPos();
			if (row < m_ScrollBar.GetTrackPos() || row >= n ||
			    row >= m_ScrollBar.GetTrackPos() + m_ScrollBar.GetPageSize())
				return true;
			SetCapture(DXUTGetHWND());
			m_bDrag = true;
			if (uMsg == WM_LBUTTONDBLCLK) {
				m_pDialog->SendEvent(EVENT_LISTBOX_ITEM_DBLCLK, true, this);
				return true;
			}
			// With Shift held, m_nSelStart keeps its place and the range runs from it to the
			// clicked row.
			m_nSelected = row;
			if (!(wParam & MK_SHIFT))
				m_nSelStart = m_nSelected;
			if (m_dwStyle & DXUTLISTBOX_MULTISELECTION) {
				DXUTListBoxItem *sel = m_Items[m_nSelected];
				const bool ctrl = (wParam & MK_CONTROL) != 0, shift = (wParam & MK_SHIFT) != 0;
				const int lo = std::min(m_nSelStart, m_nSelected), hi = std::max(m_nSelStart, m_nSelected);
				// With the start at 2 and a click on 5: Ctrl flips row 5 only, Shift selects
				// exactly 2 to 5, and no key selects 5 alone.
				if (ctrl && !shift) {
					sel->bSelected = !sel->bSelected;
				} else if (shift && !ctrl) {
					for (int i = 0; i < n; ++i)
						m_Items[i]->bSelected = i >= lo && i <= hi;
				} else if (shift && ctrl) {
					const bool flag = m_Items[m_nSelStart]->bSelected;
					for (int i = lo + 1; i < hi; ++i)
						m_Items[i]->bSelected = flag;
					sel->bSelected = true;
					// Returning to the start leaves the button-up code an empty range. Otherwise
					// it would overwrite the clicked row with the flag of the start row.
					m_nSelected = m_nSelStart;
				} else {
					for (int i = 0; i < n; ++i)
						m_Items[i]->bSelected = false;
					sel->bSelected = true;
				}
			}
			m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
			return true;
		}
		break;
	case WM_LBUTTONUP: {
		ReleaseCapture();
		m_bDrag = false;
		if (m_nSelected != -1 && m_nSelected < n) {
			ClampSelection(this);
			const int lo = std::min(m_nSelStart, m_nSelected), hi = std::max(m_nSelStart, m_nSelected);
			// Ends a drag by giving every row passed over the flag of the start row: from 2 to 6,
			// rows 3 to 6 take the flag of row 2. Clamping first keeps the start index valid if
			// items went away meanwhile.
			const bool flag = m_Items[m_nSelStart]->bSelected;
			for (int i = lo + 1; i < hi; ++i)
				m_Items[i]->bSelected = flag;
			m_Items[m_nSelected]->bSelected = flag;
			if (m_nSelStart != m_nSelected)
				m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
			m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION_END, true, this);
		}
		return false;
	}
	case WM_MOUSEMOVE:
		if (m_bDrag && m_nTextHeight > 0 && n > 0) {
			const int pos = m_ScrollBar.GetTrackPos(), page = m_ScrollBar.GetPageSize();
			const int row = (pt.y - m_rcText.top) / m_nTextHeight + pos;
			// The test on pt.y is needed because integer division rounds towards zero: a point
			// just above the text would count as the first row. Only m_nSelected moves during the
			// drag; the item flags wait for the button to come up.
			if (pt.y >= m_rcText.top && row >= pos && row < pos + page && row < n) {
				m_nSelected = row;
				m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
			} else if (pt.y >= m_rcText.top && row >= pos + page) {
				m_ScrollBar.Scroll(1);
				// Takes the last visible row after scrolling: at track position 4 with a page of 5
				// and 20 items, that is 8.
				m_nSelected = std::min(m_ScrollBar.GetTrackPos() + page, n) - 1;
				m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
			} else if (pt.y < m_rcText.top) {
				m_ScrollBar.Scroll(-1);
				m_nSelected = m_ScrollBar.GetTrackPos();
				m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
			}
		}
		break;
	case WM_MOUSEWHEEL: {
		const int delta = (short)HIWORD(wParam) / WHEEL_DELTA;
		m_ScrollBar.Scroll(-delta * (int)DXUT_WheelScrollLines());
		return true;
	}
	}
	return false;
}

bool CDXUTListBox::MsgProc(UINT uMsg, WPARAM, LPARAM lParam)
{
	// In WM_CAPTURECHANGED lParam is the window gaining the capture. If it is another one, the
	// button-up may never arrive here, so the drag ends now.
	if (uMsg == WM_CAPTURECHANGED && (HWND)lParam != DXUTGetHWND())
		m_bDrag = false;
	return false;
}

void CDXUTListBox::Render(float fElapsedTime)
{
	if (!m_bVisible)
		return;
	CDXUTElement *e0 = GetElement(0);
	CDXUTElement *e1 = GetElement(1);
	if (!e0 || !e1)
		return;
	e0->TextureColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
	e0->FontColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
	e1->TextureColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
	e1->FontColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
	m_pDialog->DrawSprite(e0, &m_rcBoundingBox);
	const int n = m_Items.GetSize();
	if (n > 0) {
		// HandleMouse divides by this height to find rows, so it depends on a draw with items
		// having taken place.
		m_nTextHeight = FontHeight(this, e0);
		if (!listPageSizeSet) {
			m_ScrollBar.m_nPageSize =
			    m_nTextHeight > 0 ? RectHeight(m_rcText) / m_nTextHeight : RectHeight(m_rcText);
			m_ScrollBar.Cap();
			listPageSizeSet = true;
		}
		RECT rc = m_rcText;
		rc.bottom = rc.top + m_nTextHeight;
		RECT rcSel = {m_rcSelection.left, rc.top, m_rcSelection.right, rc.bottom};
		const bool multi = (m_dwStyle & DXUTLISTBOX_MULTISELECTION) != 0;
		// The start index is clamped in a local copy, so drawing does not alter the selection.
		const int selStart = std::min(std::max(m_nSelStart, 0), n - 1);
		for (int i = m_ScrollBar.GetTrackPos(); i < n && m_nTextHeight > 0; ++i) {
			if (rc.bottom > m_rcText.bottom)
				break;
			DXUTListBoxItem *item = m_Items[i];
			bool selected;
			if (!multi) {
				// While dragging, rows strictly between the start and the current row preview the
				// start row's flag, as the button-up will apply it. From 2 to 6 that is rows 3 to
				// 5.
				selected = i == m_nSelected;
			} else if (m_bDrag && m_nSelected >= 0 &&
			           ((i > m_nSelected && i < selStart) || (i < m_nSelected && i > selStart))) {
				selected = m_Items[selStart]->bSelected;
			} else {
				selected = item->bSelected;
			}
			if (selected) {
				rcSel.top = rc.top;
				rcSel.bottom = rc.bottom;
				m_pDialog->DrawSprite(e1, &rcSel);
				m_pDialog->DrawText(item->strText, e1, &rc);
			} else {
				m_pDialog->DrawText(item->strText, e0, &rc);
			}
			OffsetRect(&rc, 0, m_nTextHeight);
		}
	}
	m_ScrollBar.Render(fElapsedTime);
}
