// DXUTgui_controls_test.cpp: controls driven by window messages: events, edge cases of the
// slider, check box, radio group, button, combo box, list box and edit box.
#include "gui_fixture.h"
#include "platform/win32/win_clipboard.h"

#include <string>

using namespace fire_test;

namespace {

const GuiEvent Ev(UINT e, int id) { return GuiEvent{e, id}; }

std::u16string Text(LPCWSTR s) { return std::u16string(s); }

} // namespace

TEST_F(GuiTest, SliderSendsOnlyRealChangesAndRangeClampsAsNonUserEvents)
{
	CDXUTSlider *s = nullptr;
	ASSERT_EQ(S_OK, dlg->AddSlider(5, 10, 10, 100, 20, 0, 100, 50, false, &s));
	s->SetValueInternal(50, true); // unchanged: nothing
	EXPECT_TRUE(events.empty());
	s->SetValueInternal(60, true);
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_SLIDER_VALUE_CHANGED, 5)}, events);
	events.clear();

	s->SetRange(0, 40); // clamps to 40: the event is not the user's
	EXPECT_EQ(40, s->GetValue());
	EXPECT_TRUE(events.empty());
	dlg->EnableNonUserEvents(true);
	s->SetRange(0, 30);
	EXPECT_EQ(30, s->GetValue());
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_SLIDER_VALUE_CHANGED, 5)}, events);

	// Keys: Home, End, Page Up by max(range / 10, 10), wheel away lowers.
	events.clear();
	s->SetRange(0, 200);
	dlg->RequestFocus(s);
	Msg(WM_KEYDOWN, VK_HOME);
	EXPECT_EQ(0, s->GetValue());
	Msg(WM_KEYDOWN, VK_PRIOR);
	EXPECT_EQ(20, s->GetValue());
	Msg(WM_KEYDOWN, VK_END);
	EXPECT_EQ(200, s->GetValue());
	Mouse(WM_MOUSEWHEEL, 50, 20);
	s->HandleMouse(WM_MOUSEWHEEL, POINT{50, 20}, MAKEWPARAM(0, 2 * WHEEL_DELTA), 0);
	EXPECT_EQ(198, s->GetValue());
}

TEST_F(GuiTest, SliderWithEmptyRangeOrWidthKeepsItsButtonLeft)
{
	struct Case
	{
		int width, min, max;
	} cases[] = {{100, 5, 5}, {0, 0, 100}, {20, 0, 100}};
	for (const Case &c : cases) {
		CDXUTSlider *s = nullptr;
		ASSERT_EQ(S_OK, dlg->AddSlider(1, 10, 10, c.width, 20, c.min, c.max, c.max, false, &s));
		if (c.min == c.max || c.width <= 20) {
			EXPECT_EQ(s->m_rcBoundingBox.left, s->m_rcButton.left) << c.width << " " << c.min;
		}
		if (c.min == c.max || c.width == 0) {
			EXPECT_EQ(c.min, s->ValueFromPos(10));
			EXPECT_EQ(c.min, s->ValueFromPos(500));
		}
		s->HandleMouse(WM_LBUTTONDOWN, POINT{12, 15}, 0, 0);
		s->HandleMouse(WM_MOUSEMOVE, POINT{90, 15}, 0, 0);
		s->HandleMouse(WM_LBUTTONUP, POINT{90, 15}, 0, 0);
	}
}

TEST_F(GuiTest, CheckBoxRadioGroupAndButtonEvents)
{
	CDXUTCheckBox *cb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddCheckBox(1, u"check", 10, 10, 100, 20, true, 0, false, &cb));
	cb->SetCheckedInternal(true, true); // same value: still an event
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_CHECKBOX_CHANGED, 1)}, events);
	Click(15, 15);
	EXPECT_FALSE(cb->GetChecked());

	CDXUTRadioButton *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
	dlg->AddRadioButton(2, 7, u"a", 10, 40, 100, 20, true, 0, false, &r1);
	dlg->AddRadioButton(3, 7, u"b", 10, 70, 100, 20, false, 0, false, &r2);
	dlg->AddRadioButton(4, 8, u"other group", 10, 100, 100, 20, true, 0, false, &r3);
	events.clear();
	dlg->EnableNonUserEvents(true);
	Click(15, 45); // already checked: stays checked, the others of group 7 cleared (not by user)
	EXPECT_TRUE(r1->GetChecked());
	EXPECT_FALSE(r2->GetChecked());
	EXPECT_TRUE(r3->GetChecked());
	EXPECT_EQ((std::vector<GuiEvent>{Ev(EVENT_RADIOBUTTON_CHANGED, 2), Ev(EVENT_RADIOBUTTON_CHANGED, 3),
	                                 Ev(EVENT_RADIOBUTTON_CHANGED, 2)}),
	          events);
	dlg->EnableNonUserEvents(false);
	events.clear();
	Click(15, 75);
	EXPECT_FALSE(r1->GetChecked());
	EXPECT_TRUE(r2->GetChecked());
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_RADIOBUTTON_CHANGED, 3)}, events);

	// A button released outside sends nothing; space clicks on the key up.
	CDXUTButton *b = nullptr;
	dlg->AddButton(9, u"ok", 200, 10, 80, 30, 0, false, &b);
	events.clear();
	Mouse(WM_LBUTTONDOWN, 210, 20, MK_LBUTTON);
	Mouse(WM_LBUTTONUP, 10, 200);
	EXPECT_TRUE(events.empty());
	EXPECT_FALSE(b->m_bPressed);
	dlg->RequestFocus(b);
	Msg(WM_KEYDOWN, VK_SPACE);
	EXPECT_TRUE(events.empty());
	Msg(WM_KEYUP, VK_SPACE);
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_BUTTON_CLICKED, 9)}, events);
}

TEST_F(GuiTest, ComboBoxSelectionRemovalAndWheel)
{
	CDXUTComboBox *c = nullptr;
	ASSERT_EQ(S_OK, dlg->AddComboBox(3, 10, 10, 150, 24, 0, false, &c));
	dlg->EnableNonUserEvents(true);
	ASSERT_EQ(S_OK, c->AddItem(u"one", (void *)1));
	EXPECT_EQ(0, c->GetSelectedIndex()); // the first item is selected at once
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_COMBOBOX_SELECTION_CHANGED, 3)}, events);
	EXPECT_EQ(E_INVALIDARG, c->AddItem(nullptr, nullptr));
	c->AddItem(u"two", (void *)2);
	c->AddItem(u"three", (void *)3);
	EXPECT_EQ(2, c->FindItem(u"three"));
	EXPECT_EQ(-1, c->FindItem(u"Three"));
	EXPECT_EQ(-1, c->FindItem(nullptr));
	EXPECT_EQ(E_FAIL, c->SetSelectedByText(u"four"));
	EXPECT_EQ(E_INVALIDARG, c->SetSelectedByIndex(3));
	ASSERT_EQ(S_OK, c->SetSelectedByData((void *)3));
	events.clear();

	c->RemoveItem(2); // the selected last item: the selection moves to the new last, no event
	EXPECT_EQ(1, c->GetSelectedIndex());
	EXPECT_EQ(1, c->m_iFocused);
	EXPECT_TRUE(events.empty());
	// Indexes outside the items do nothing.
	c->RemoveItem(7);
	EXPECT_EQ(2u, c->GetNumItems());
	EXPECT_EQ(nullptr, c->GetItemData(7));
	EXPECT_EQ(nullptr, c->GetItemData(-1));
	EXPECT_EQ(nullptr, c->GetItem(2));
	EXPECT_EQ((void *)2, c->GetItemData(1));

	// Wheel while closed: towards the user selects the next item, away the previous one.
	c->SetSelectedByIndex(0);
	events.clear();
	Mouse(WM_MOUSEMOVE, 20, 20);
	Msg(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(20, 20));
	EXPECT_EQ(1, c->GetSelectedIndex());
	Msg(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(20, 20));
	EXPECT_EQ(0, c->GetSelectedIndex());
	EXPECT_EQ(2u, events.size());

	c->RemoveAllItems();
	EXPECT_EQ(-1, c->GetSelectedIndex());
	EXPECT_EQ(nullptr, c->GetSelectedItem());
	EXPECT_EQ(nullptr, c->GetSelectedData());
}

TEST_F(GuiTest, ListBoxModifierMatrixAndSelectedIndexWalk)
{
	CDXUTListBox *lb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddListBox(8, 10, 10, 200, 150, DXUTLISTBOX_MULTISELECTION, &lb));
	for (int i = 0; i < 6; ++i)
		lb->AddItem((u"item " + std::u16string(1, (char16_t)('0' + i))).c_str(), nullptr);
	Draw(0.0f); // lays out the rows
	const int th = lb->m_nTextHeight;
	ASSERT_GT(th, 0);
	auto rowY = [&](int r) { return lb->m_rcText.top + r * th + th / 2; };
	auto flags = [&] {
		std::string s;
		for (int i = 0; i < lb->GetSize(); ++i)
			s += lb->GetItem(i)->bSelected ? '1' : '0';
		return s;
	};
	struct Step
	{
		int row;
		WPARAM keys;
		const char *flags;
		int selected;
	} steps[] = {
	    {1, 0, "010000", 1},
	    {3, MK_SHIFT, "011100", 3},
	    {5, MK_CONTROL, "011101", 5},
	    {2, MK_CONTROL, "010101", 2},
	    {4, MK_SHIFT | MK_CONTROL, "010011", 2},
	};
	for (const Step &s : steps) {
		events.clear();
		Click(50, rowY(s.row), s.keys);
		EXPECT_EQ(s.flags, flags()) << "row " << s.row << " keys " << s.keys;
		EXPECT_EQ(s.selected, lb->m_nSelected) << "row " << s.row;
		ASSERT_FALSE(events.empty());
		EXPECT_EQ(Ev(EVENT_LISTBOX_SELECTION, 8), events.front());
		EXPECT_EQ(Ev(EVENT_LISTBOX_SELECTION_END, 8), events.back());
	}
	// The walk over the flagged items.
	EXPECT_EQ(1, lb->GetSelectedIndex(-1));
	EXPECT_EQ(4, lb->GetSelectedIndex(1));
	EXPECT_EQ(5, lb->GetSelectedIndex(4));
	EXPECT_EQ(-1, lb->GetSelectedIndex(5));
	EXPECT_EQ(-1, lb->GetSelectedIndex(-2));
	EXPECT_EQ(lb->GetItem(4), lb->GetSelectedItem(1));

	// A double click sends the double-click event only.
	events.clear();
	Mouse(WM_LBUTTONDBLCLK, 50, rowY(0));
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_LISTBOX_ITEM_DBLCLK, 8)}, events);
	Mouse(WM_LBUTTONUP, 50, rowY(0));

	// Wheel scrolls by three lines a notch (the list has a page of rows).
	for (int i = 0; i < 30; ++i)
		lb->AddItem(u"more", nullptr);
	Msg(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(50, 50));
	EXPECT_EQ(3, lb->m_ScrollBar.GetTrackPos());
}

TEST_F(GuiTest, ListBoxSingleSelectionKeysAndRemoval)
{
	CDXUTListBox *lb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddListBox(4, 10, 10, 200, 150, 0, &lb));
	for (int i = 0; i < 5; ++i)
		lb->AddItem(u"row", nullptr);
	EXPECT_EQ(E_INVALIDARG, lb->InsertItem(6, u"x", nullptr));
	EXPECT_EQ(E_INVALIDARG, lb->AddItem(nullptr, nullptr));
	lb->SelectItem(2);
	events.clear();
	lb->SelectItem(2); // unchanged: the event still comes
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_LISTBOX_SELECTION, 4)}, events);
	dlg->RequestFocus(lb);
	Msg(WM_KEYDOWN, VK_END);
	EXPECT_EQ(4, lb->GetSelectedIndex());
	Msg(WM_KEYDOWN, VK_UP);
	EXPECT_EQ(3, lb->GetSelectedIndex());
	Msg(WM_KEYDOWN, VK_HOME);
	EXPECT_EQ(0, lb->GetSelectedIndex());
	events.clear();
	Msg(WM_KEYDOWN, VK_SPACE);
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_LISTBOX_ITEM_DBLCLK, 4)}, events);

	// Removing the selected last item pulls the selection (and its start) back inside.
	lb->SelectItem(4);
	lb->RemoveItem(4);
	EXPECT_EQ(3, lb->GetSelectedIndex());
	EXPECT_EQ(3, lb->m_nSelStart);
	lb->RemoveItem(9); // ignored
	EXPECT_EQ(4, lb->GetSize());

	// RemoveAllItems keeps the selected index; reading it gives no item; a release after it
	// touches nothing.
	lb->RemoveAllItems();
	EXPECT_EQ(3, lb->GetSelectedIndex());
	EXPECT_EQ(nullptr, lb->GetSelectedItem());
	Mouse(WM_LBUTTONUP, 50, 50);
	Msg(WM_KEYDOWN, VK_DOWN);
	Draw(0.01f);
}

// A list emptied and filled again (a script refreshing it) gives items as new as the first
// time: the new text and data, nothing selected, whatever the removed items held.
TEST_F(GuiTest, ListBoxRefilledItemsStartAfresh)
{
	CDXUTListBox *lb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddListBox(4, 10, 10, 200, 150, DXUTLISTBOX_MULTISELECTION, &lb));
	int data[3] = {};
	for (int round = 0; round < 3; ++round) {
		SCOPED_TRACE(round);
		for (int i = 0; i < 3; ++i)
			ASSERT_EQ(S_OK, lb->AddItem(round ? u"again" : u"a much longer first text", &data[i]));
		for (int i = 0; i < 3; ++i) {
			DXUTListBoxItem *item = lb->GetItem(i);
			ASSERT_NE(item, nullptr);
			EXPECT_EQ(std::u16string(item->strText), round ? u"again" : u"a much longer first text");
			EXPECT_EQ(item->pData, &data[i]);
			EXPECT_FALSE(item->bSelected);
			item->bSelected = true; // selected before the list is emptied
		}
		EXPECT_EQ(0, lb->GetSelectedIndex(-1));
		lb->RemoveAllItems();
		EXPECT_EQ(0, lb->GetSize());
	}
}

TEST_F(GuiTest, ListBoxMultiSelectionStartFollowsRemoval)
{
	CDXUTListBox *lb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddListBox(4, 10, 10, 200, 150, DXUTLISTBOX_MULTISELECTION, &lb));
	for (int i = 0; i < 5; ++i)
		lb->AddItem(u"row", nullptr);
	Draw(0.0f);
	const int th = lb->m_nTextHeight;
	Click(50, lb->m_rcText.top + 4 * th + 12); // row 4: selection start 4
	ASSERT_EQ(4, lb->m_nSelStart);
	lb->RemoveItem(4);
	EXPECT_EQ(3, lb->m_nSelStart);
	lb->RemoveItem(0);
	lb->RemoveItem(0);
	// Shift with a key and a release reach back to the start without leaving the items.
	lb->m_nSelStart = 2;
	Mouse(WM_LBUTTONDOWN, 50, lb->m_rcText.top + 12, MK_SHIFT);
	lb->RemoveItem(2);
	lb->RemoveItem(1);
	Mouse(WM_LBUTTONUP, 50, lb->m_rcText.top + 12);
	Draw(0.01f);
	EXPECT_EQ(1, lb->GetSize());
}

TEST_F(GuiTest, ScrollBarWithoutRangeShowsNoThumbAndIgnoresDrags)
{
	CDXUTListBox *lb = nullptr;
	ASSERT_EQ(S_OK, dlg->AddListBox(4, 10, 10, 200, 150, 0, &lb));
	lb->AddItem(u"only", nullptr);
	CDXUTScrollBar &sb = lb->m_ScrollBar;
	EXPECT_FALSE(sb.m_bShowThumb);
	const POINT mid = {(sb.m_rcTrack.left + sb.m_rcTrack.right) / 2, (sb.m_rcTrack.top + sb.m_rcTrack.bottom) / 2};
	EXPECT_FALSE(sb.HandleMouse(WM_LBUTTONDOWN, mid, 0, 0));
	EXPECT_FALSE(sb.m_bDrag);
	sb.HandleMouse(WM_MOUSEMOVE, POINT{mid.x, mid.y + 40}, 0, 0);
	EXPECT_EQ(0, sb.GetTrackPos());

	// With a range the thumb drags the position; the arrows repeat while held.
	for (int i = 0; i < 40; ++i)
		lb->AddItem(u"row", nullptr);
	ASSERT_TRUE(sb.m_bShowThumb);
	const POINT thumb = {mid.x, sb.m_rcThumb.top + 1};
	EXPECT_TRUE(sb.HandleMouse(WM_LBUTTONDOWN, thumb, 0, 0));
	sb.HandleMouse(WM_MOUSEMOVE, POINT{thumb.x, sb.m_rcTrack.bottom + 50}, 0, 0);
	EXPECT_EQ(sb.m_nEnd - sb.GetPageSize(), sb.GetTrackPos());
	sb.HandleMouse(WM_LBUTTONUP, thumb, 0, 0);

	static double now = 100.0;
	DXUT_GuiSetClockForTest([] { return now; });
	sb.SetTrackPos(0);
	const POINT down = {mid.x, sb.m_rcDownButton.top + 2};
	sb.HandleMouse(WM_LBUTTONDOWN, down, 0, 0);
	EXPECT_EQ(1, sb.GetTrackPos());
	now += 0.2;
	Draw(0.0f);
	EXPECT_EQ(1, sb.GetTrackPos()); // not yet held
	now += 0.2;
	Draw(0.0f);
	EXPECT_EQ(2, sb.GetTrackPos());
	now += 0.06;
	Draw(0.0f);
	EXPECT_EQ(3, sb.GetTrackPos());
	sb.HandleMouse(WM_LBUTTONUP, down, 0, 0);
	now += 1.0;
	Draw(0.0f);
	EXPECT_EQ(3, sb.GetTrackPos());
}

TEST_F(GuiTest, EditBoxCharactersAndKeys)
{
	CDXUTEditBox *e = nullptr;
	ASSERT_EQ(S_OK, dlg->AddEditBox(6, u"hello", 10, 10, 200, 32, false, &e));
	dlg->RequestFocus(e);
	EXPECT_EQ(5, e->m_nCaret);
	EXPECT_EQ(5, e->m_nSelStart);

	Msg(WM_CHAR, 1); // Ctrl+A without a selection selects all
	EXPECT_EQ(0, e->m_nSelStart);
	EXPECT_EQ(5, e->m_nCaret);
	e->m_nSelStart = 2;
	e->PlaceCaret(4);
	Msg(WM_CHAR, 1); // with one it does nothing
	EXPECT_EQ(2, e->m_nSelStart);
	EXPECT_EQ(4, e->m_nCaret);

	// Typing replaces the selection.
	events.clear();
	Msg(WM_CHAR, 'X');
	EXPECT_EQ(u"heXo", Text(e->GetText()));
	EXPECT_EQ(std::vector<GuiEvent>{Ev(EVENT_EDITBOX_CHANGE, 6)}, events);

	// Overwrite mode replaces before the end and appends at the end.
	Msg(WM_KEYDOWN, VK_INSERT);
	EXPECT_FALSE(e->m_bInsertMode);
	Msg(WM_KEYDOWN, VK_HOME);
	EXPECT_EQ(0, e->m_nCaret);
	Msg(WM_CHAR, 'J');
	EXPECT_EQ(u"JeXo", Text(e->GetText()));
	Msg(WM_KEYDOWN, VK_END);
	Msg(WM_CHAR, '!');
	EXPECT_EQ(u"JeXo!", Text(e->GetText()));
	Msg(WM_KEYDOWN, VK_INSERT);
	EXPECT_TRUE(e->m_bInsertMode);

	// Backspace at 0 removes nothing and sends nothing; Delete at the end neither.
	Msg(WM_KEYDOWN, VK_HOME);
	events.clear();
	Msg(WM_CHAR, 8);
	Msg(WM_KEYDOWN, VK_END);
	Msg(WM_KEYDOWN, VK_DELETE);
	EXPECT_EQ(u"JeXo!", Text(e->GetText()));
	EXPECT_TRUE(events.empty());
	Msg(WM_CHAR, 8);
	EXPECT_EQ(u"JeXo", Text(e->GetText()));
	Msg(WM_CHAR, VK_RETURN);
	EXPECT_EQ((std::vector<GuiEvent>{Ev(EVENT_EDITBOX_CHANGE, 6), Ev(EVENT_EDITBOX_STRING, 6)}), events);

	// Ctrl+Left and Ctrl+Right stop at word starts (measured with the font of the first draw;
	// before it there is nothing to measure with and no stops).
	e->SetText(u"one two  three");
	int none = 0;
	e->m_Buffer.GetPriorItemPos(9, &none);
	EXPECT_EQ(0, none);
	Draw(0.0f);
	e->PlaceCaret(0);
	e->m_nSelStart = 0;
	e->m_Buffer.GetNextItemPos(0, &e->m_nCaret);
	EXPECT_EQ(4, e->m_nCaret);
	int next = 0;
	e->m_Buffer.GetNextItemPos(4, &next);
	EXPECT_EQ(9, next);
	e->m_Buffer.GetNextItemPos(9, &next);
	EXPECT_EQ(14, next);
	int prior = 0;
	e->m_Buffer.GetPriorItemPos(9, &prior);
	EXPECT_EQ(4, prior);
	e->m_Buffer.GetPriorItemPos(3, &prior);
	EXPECT_EQ(0, prior);
}

TEST_F(GuiTest, EditBoxClipboardRoundTrip)
{
	CDXUTEditBox *e = nullptr;
	ASSERT_EQ(S_OK, dlg->AddEditBox(6, u"abc d\u00e9f \U0001F600", 10, 10, 200, 32, false, &e));
	dlg->RequestFocus(e);
	e->m_nSelStart = 4;
	e->PlaceCaret(e->GetTextLength());
	Msg(WM_CHAR, 3); // copy
	ASSERT_TRUE(OpenClipboard(nullptr));
	HANDLE h = GetClipboardData(CF_UNICODETEXT);
	ASSERT_NE(nullptr, h);
	EXPECT_EQ(u"d\u00e9f \U0001F600", Text((LPCWSTR)GlobalLock(h)));
	CloseClipboard();

	Msg(WM_CHAR, 24); // cut
	EXPECT_EQ(u"abc ", Text(e->GetText()));
	Msg(WM_KEYDOWN, VK_HOME);
	Msg(WM_CHAR, 22); // paste at the start
	EXPECT_EQ(u"d\u00e9f \U0001F600abc ", Text(e->GetText()));
	EXPECT_EQ(6, e->m_nCaret); // the face is a surrogate pair

	// Text put on the clipboard through the window-system calls pastes too.
	ASSERT_TRUE(OpenClipboard(nullptr));
	EmptyClipboard();
	HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 * sizeof(WCHAR));
	std::memcpy(GlobalLock(block), u"xyz", 4 * sizeof(WCHAR));
	GlobalUnlock(block);
	EXPECT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, block));
	CloseClipboard();
	e->ClearText();
	Msg(WM_CHAR, 22);
	EXPECT_EQ(u"xyz", Text(e->GetText()));
}

TEST(UniBuffer, GrowsByDoublingAndStopsBelow65535)
{
	CUniBuffer b;
	EXPECT_EQ(2, b.GetBufferSize());
	CUniBuffer c(0);
	EXPECT_TRUE(c.InsertChar(0, 'a'));
	EXPECT_EQ(256, c.GetBufferSize());
	for (int i = 1; i < 300; ++i)
		c.InsertChar(i, 'a');
	EXPECT_EQ(512, c.GetBufferSize());
	EXPECT_FALSE(c.InsertChar(400, 'x')); // beyond the text
	EXPECT_FALSE(c.InsertString(0, nullptr));

	std::u16string big(65534 - 300, u'b');
	EXPECT_TRUE(c.InsertString(300, big.c_str()));
	EXPECT_EQ(65534, c.GetTextSize());
	EXPECT_EQ(65535, c.GetBufferSize());
	EXPECT_FALSE(c.InsertChar(0, 'z'));
	EXPECT_FALSE(c.InsertString(0, u"zz"));
	EXPECT_FALSE(c.SetBufferSize(-1));
	EXPECT_EQ(65534, c.GetTextSize());
	EXPECT_TRUE(c.RemoveChar(0));
	EXPECT_TRUE(c.InsertChar(0, 'z'));
}

TEST_F(GuiTest, EditBoxCaretScrollsTheText)
{
	CDXUTEditBox *e = nullptr;
	ASSERT_EQ(S_OK, dlg->AddEditBox(6, nullptr, 10, 10, 80, 32, false, &e));
	Draw(0.0f); // the buffer measures with the dialog's font from the first draw
	e->SetText(u"abcdefghijklmnopqrstuvwxyz0123456789");
	const int width = e->m_rcText.right - e->m_rcText.left;
	int x1st = 0, xCaret = 0;
	EXPECT_GT(e->m_nFirstVisible, 0);
	e->m_Buffer.CPtoX(e->m_nFirstVisible, FALSE, &x1st);
	e->m_Buffer.CPtoX(e->m_nCaret, FALSE, &xCaret);
	EXPECT_LE(xCaret - x1st, width);
	EXPECT_GT(xCaret - x1st, width - 20);
	e->PlaceCaret(3);
	EXPECT_EQ(3, e->m_nFirstVisible);
	e->PlaceCaret(0);
	EXPECT_EQ(0, e->m_nFirstVisible);

	// A click places the caret by the half of the character under the point.
	int x2 = 0, x3 = 0;
	e->m_Buffer.CPtoX(2, FALSE, &x2);
	e->m_Buffer.CPtoX(3, FALSE, &x3);
	const int left = e->m_rcText.left + 0 /* dialog at 0 */;
	Click(left + x2 + 1, 20);
	EXPECT_EQ(2, e->m_nCaret);
	Click(left + x3 - 1, 20);
	EXPECT_EQ(3, e->m_nCaret);
	EXPECT_EQ(e, CDXUTDialog::s_pControlFocus);
}
