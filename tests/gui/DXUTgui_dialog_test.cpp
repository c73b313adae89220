// DXUTgui_dialog_test.cpp: dialogs: focus across dialogs, Tab, clicks on empty space,
// hotkeys, the caption, non-user events, shared font and texture nodes, the skin table,
// control motion, and messages that come through the real queue from SDL events.
#include "gui_fixture.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_window.h"
#include "sys/dbg_console.h"

#include <SDL.h>

#include <string>

using namespace fire_test;

namespace {

std::string logged;
void Sink(void *, const char *text) { logged += text; }

} // namespace

TEST_F(GuiTest, TabWalksTheDialogRingAndDropsTheFocusAfterTheLast)
{
	CDXUTDialog *second = NewDialog(0, 120, 320, 120);
	dlg->EnableKeyboardInput(true);
	second->EnableKeyboardInput(true);
	CDXUTButton *a = nullptr, *b = nullptr, *c = nullptr;
	CDXUTStatic *label = nullptr;
	dlg->AddButton(1, u"a", 10, 10, 60, 20, 0, false, &a);
	dlg->AddStatic(2, u"label", 10, 40, 60, 20, false, &label); // never takes the focus
	second->AddButton(3, u"b", 10, 10, 60, 20, 0, false, &b);
	second->AddButton(4, u"c", 80, 10, 60, 20, 0, false, &c);

	EXPECT_TRUE(Msg(WM_KEYDOWN, VK_TAB)); // no focus yet: the first control of the first dialog
	EXPECT_EQ(a, CDXUTDialog::s_pControlFocus);
	EXPECT_TRUE(Msg(WM_KEYDOWN, VK_TAB)); // over the static into the next dialog
	EXPECT_EQ(b, CDXUTDialog::s_pControlFocus);
	EXPECT_FALSE(Msg(WM_KEYDOWN, VK_TAB)); // the focus is not this dialog's
	EXPECT_TRUE(Msg(WM_KEYDOWN, VK_TAB, 0, second));
	EXPECT_EQ(c, CDXUTDialog::s_pControlFocus);
	EXPECT_TRUE(Msg(WM_KEYDOWN, VK_TAB, 0, second)); // from the last of the last dialog
	EXPECT_EQ(nullptr, CDXUTDialog::s_pControlFocus);
	EXPECT_FALSE(c->m_bHasFocus);
	EXPECT_TRUE(Msg(WM_KEYDOWN, VK_TAB));
	EXPECT_EQ(a, CDXUTDialog::s_pControlFocus);
	EXPECT_TRUE(a->m_bHasFocus);

	// A click on empty space of the dialog drops its control's focus.
	Mouse(WM_LBUTTONDOWN, 300, 100, MK_LBUTTON);
	EXPECT_EQ(nullptr, CDXUTDialog::s_pControlFocus);
	EXPECT_FALSE(a->m_bHasFocus);
	EXPECT_EQ(nullptr, dlg->GetControlAtPoint(POINT{15, 45})); // statics take no mouse
	EXPECT_EQ(a, dlg->GetControlAtPoint(POINT{15, 15}));
	a->SetEnabled(false);
	EXPECT_EQ(nullptr, dlg->GetControlAtPoint(POINT{15, 15}));
}

// In automation mode a key down or a left press on any dialog turns keyboard input on in all.
TEST_F(GuiTest, AutomationModeTurnsKeyboardInputOnInEveryDialog)
{
	CDXUTDialog *second = NewDialog(0, 120, 320, 120);
	ASSERT_FALSE(dlg->IsKeyboardInputEnabled());
	Msg(WM_KEYDOWN, 'Q');
	EXPECT_FALSE(second->IsKeyboardInputEnabled()) << "not without the switch";
	DXUTSetAutomation(true);
	Msg(WM_KEYDOWN, 'Q');
	DXUTSetAutomation(false);
	EXPECT_TRUE(dlg->IsKeyboardInputEnabled());
	EXPECT_TRUE(second->IsKeyboardInputEnabled());
	EXPECT_FALSE(DXUTGetAutomation());
	// The framework reads the switch from its extra command line, without regard to case.
	DXUTInit(false, false, u"-foo -AutoMation");
	EXPECT_TRUE(DXUTGetAutomation());
	DXUTSetAutomation(false);
}

TEST_F(GuiTest, HotkeysAreIgnoredWhileAnEditBoxHasTheFocus)
{
	CDXUTButton *b = nullptr;
	CDXUTEditBox *e = nullptr;
	dlg->AddButton(1, u"go", 10, 10, 60, 20, 'G', false, &b);
	dlg->AddEditBox(2, u"", 10, 40, 200, 30, false, &e);
	EXPECT_TRUE(Msg(WM_KEYDOWN, 'G'));
	EXPECT_EQ(One(EVENT_BUTTON_CLICKED, 1), events);
	events.clear();
	dlg->RequestFocus(e);
	Msg(WM_KEYDOWN, 'G');
	Msg(WM_CHAR, 'g');
	EXPECT_EQ(One(EVENT_EDITBOX_CHANGE, 2), events);
	EXPECT_EQ(std::u16string(u"g"), std::u16string(e->GetText()));
}

TEST_F(GuiTest, CaptionClickMinimisesAndNonUserEventsNeedTheSwitch)
{
	dlg->SetLocation(20, 30);
	dlg->SetSize(200, 100);
	dlg->EnableCaption(true);
	dlg->SetCaptionText(u"Title");
	CDXUTButton *b = nullptr;
	dlg->AddButton(1, u"b", 10, 10, 60, 20, 0, false, &b);
	// Control points are below the caption.
	EXPECT_EQ(b, dlg->GetControlAtPoint(POINT{15, 15}));
	Click(20 + 15, 30 + 18 + 15);
	EXPECT_EQ(One(EVENT_BUTTON_CLICKED, 1), events);

	EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 40, 35, MK_LBUTTON));
	EXPECT_TRUE(Mouse(WM_LBUTTONUP, 40, 35));
	EXPECT_TRUE(dlg->GetMinimized());
	events.clear();
	Click(20 + 15, 30 + 18 + 15); // a minimised dialog takes nothing but its caption
	EXPECT_TRUE(events.empty());
	Click(40, 35);
	EXPECT_FALSE(dlg->GetMinimized());

	CDXUTCheckBox *cb = nullptr;
	dlg->AddCheckBox(2, u"c", 10, 40, 60, 20, false, 0, false, &cb);
	cb->SetChecked(true);
	EXPECT_TRUE(events.empty());
	dlg->EnableNonUserEvents(true);
	cb->SetChecked(false);
	EXPECT_EQ(One(EVENT_CHECKBOX_CHANGED, 2), events);
}

TEST_F(GuiTest, FontAndTextureNodesAreSharedByWholeNamesOnly)
{
	CDXUTDialog *other = NewDialog(0, 0, 100, 100);
	ASSERT_EQ(S_OK, dlg->SetFont(1, u"Arial", 20, 400));
	ASSERT_EQ(S_OK, other->SetFont(3, u"ARIAL", 20, 400));
	EXPECT_EQ(dlg->GetFont(1), other->GetFont(3));
	ASSERT_NE(nullptr, dlg->GetFont(1)->pFont9);
	other->SetFont(4, u"Arial Black", 20, 400);
	other->SetFont(5, u"Arial", 21, 400);
	other->SetFont(6, u"Arial", 20, 700);
	other->SetFont(7, u"Aria", 20, 400);
	for (UINT slot = 4; slot <= 7; ++slot)
		EXPECT_NE(dlg->GetFont(1), other->GetFont(slot)) << slot;
	EXPECT_EQ(nullptr, other->GetFont(2)); // a gap in the slots names no node
	EXPECT_EQ(dlg->GetTexture(0), other->GetTexture(0)); // the built-in skin

	EXPECT_EQ(mgr->AddTexture(u"ui\\Panel.png"), mgr->AddTexture(u"UI\\panel.PNG"));
	EXPECT_NE(mgr->AddTexture(u"ui\\panel.png"), mgr->AddTexture(u"ui\\panel.png2"));

	// Slots above 255 are refused with a log line and leave the arrays as they were.
	logged.clear();
	S_ConsoleSetSink(Sink, nullptr);
	EXPECT_EQ(E_INVALIDARG, dlg->SetFont(256, u"Arial", 12, 400));
	EXPECT_EQ(E_INVALIDARG, dlg->SetTexture((UINT)-1, u"x.png"));
	EXPECT_EQ(E_INVALIDARG, dlg->SetTexture(1000, nullptr, nullptr));
	S_ConsoleSetSink(nullptr, nullptr);
	EXPECT_NE(std::string::npos, logged.find("slot 256 outside 0..255"));
	EXPECT_EQ(2, dlg->m_Fonts.GetSize());
	EXPECT_EQ(1, dlg->m_Textures.GetSize());
}

TEST_F(GuiTest, SkinTableIsReadWhenADialogIsCreated)
{
	const RECT saved = DlgTextureCoords[2][0];
	CDXUTButton *before = nullptr, *later = nullptr, *fresh = nullptr;
	dlg->AddButton(1, u"1", 0, 0, 10, 10, 0, false, &before);
	DlgTextureCoords[2][0] = RECT{1, 2, 3, 4};
	dlg->AddButton(2, u"2", 0, 0, 10, 10, 0, false, &later);
	CDXUTDialog *d2 = NewDialog(0, 0, 50, 50);
	d2->AddButton(3, u"3", 0, 0, 10, 10, 0, false, &fresh);
	DlgTextureCoords[2][0] = saved;
	EXPECT_EQ(0, before->GetElement(0)->rcTexture.top);
	EXPECT_EQ(0, later->GetElement(0)->rcTexture.top);
	EXPECT_EQ(2, fresh->GetElement(0)->rcTexture.top);
	EXPECT_EQ(4, fresh->GetElement(0)->rcTexture.bottom);

	// The edit-box rows are computed from the base rectangle and the border.
	const RECT want[9] = {{8, 40, 247, 56}, {0, 32, 8, 40},   {8, 32, 247, 40},  {247, 32, 255, 40}, {0, 40, 8, 56},
	                      {247, 40, 255, 56}, {0, 56, 8, 64}, {8, 56, 247, 64}, {247, 56, 255, 64}};
	for (int i = 0; i < 9; ++i)
		for (int row = 8; row <= 9; ++row) {
			const RECT &r = DlgTextureCoords[row][i];
			EXPECT_TRUE(r.left == want[i].left && r.top == want[i].top && r.right == want[i].right &&
			            r.bottom == want[i].bottom)
			    << row << "," << i;
		}
	UINT size = 0;
	const BYTE *dds = DXUT_SkinDDS(&size);
	EXPECT_EQ(262272u, size);
	EXPECT_EQ(0, std::memcmp(dds, "DDS ", 4));
	DXUTTextureNode *skin = dlg->GetTexture(0);
	ASSERT_NE(nullptr, skin);
	EXPECT_EQ(256u, skin->dwWidth);
	EXPECT_EQ(256u, skin->dwHeight);

	IDirect3DTexture9 *tex = nullptr;
	logged.clear();
	S_ConsoleSetSink(Sink, nullptr);
	EXPECT_TRUE(FAILED(D3DXCreateTextureFromResourceEx(td->dev, (HMODULE)(uintptr_t)0x400000,
	                                                   (LPCWSTR)(uintptr_t)101, 0, 0, 1, 0, D3DFMT_UNKNOWN,
	                                                   D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &tex)));
	S_ConsoleSetSink(nullptr, nullptr);
	EXPECT_EQ(nullptr, tex);
	EXPECT_NE(std::string::npos, logged.find("only the built-in skin"));
}

TEST_F(GuiTest, SlideControlPoints)
{
	dlg->SetSize(200, 100);
	CDXUTButton *b = nullptr;
	dlg->AddButton(1, u"b", 30, 40, 20, 10, 0, false, &b);
	struct Case
	{
		int direction, flags;
		POINT want;
	} cases[] = {
	    {1, 2, {30, -10}},  {2, 2, {30, 100}}, {3, 2, {-20, 40}}, {4, 2, {200, 40}},     {5, 2, {30, -10}},
	    {6, 2, {-20, 40}},  {7, 2, {-287, -41}}, {1, 0, {30, 30}}, {2, 0, {30, 50}},    {3, 0, {10, 40}},
	    {4, 0, {50, 40}},   {5, 0, {30, 30}},  {6, 0, {10, 40}},  {7, 0, {-287, -41}},
	};
	for (const Case &c : cases) {
		POINT pt = {123, 456};
		ASSERT_TRUE(SlideControlPoint(b, c.direction, c.flags, &pt));
		EXPECT_EQ(c.want.x, pt.x) << c.direction << "/" << c.flags;
		EXPECT_EQ(c.want.y, pt.y) << c.direction << "/" << c.flags;
	}
	// Lower and right halves.
	b->SetLocation(150, 60);
	POINT pt;
	SlideControlPoint(b, 5, 2, &pt);
	EXPECT_EQ(100, pt.y);
	SlideControlPoint(b, 6, 0, &pt);
	EXPECT_EQ(170, pt.x);
	// A corner at the centre has no direction: the dialog's origin.
	b->SetLocation(100, 50);
	SlideControlPoint(b, 7, 2, &pt);
	EXPECT_EQ(0, pt.x);
	EXPECT_EQ(0, pt.y);
	EXPECT_FALSE(SlideControlPoint(b, 0, 0, &pt));
	EXPECT_FALSE(SlideControlPoint(b, 8, 0, &pt));
	SlideControl(b, 8, 1, 1.0f);
	EXPECT_EQ(-1.0f, b->m_Motion.progress);
	CDXUTButton orphan(nullptr);
	SlideControl(&orphan, 1, 0, 1.0f);
	EXPECT_EQ(-1.0f, orphan.m_Motion.progress);
}

TEST_F(GuiTest, MotionStepsRestartsAndSkipsTheFocusedControl)
{
	CDXUTButton *b = nullptr, *f = nullptr;
	dlg->AddButton(1, u"b", 30, 40, 20, 10, 0, false, &b);
	dlg->AddButton(2, u"f", 30, 80, 20, 10, 0, false, &f);
	b->SlideTo(130, 40, 1.0f);
	EXPECT_EQ(130, b->m_x); // recorded at the target at once
	EXPECT_EQ(30, b->m_rcBoundingBox.left); // the box waits for the first step
	UpdateControlMotion(b, 0.25f);
	EXPECT_EQ(55, b->m_x); // 30 + trunc(100 * 0.251)
	EXPECT_EQ(55, b->m_rcBoundingBox.left);
	UpdateControlMotion(b, 0.8f);
	EXPECT_EQ(130, b->m_x);
	EXPECT_EQ(-1.0f, b->m_Motion.progress);
	UpdateControlMotion(b, 0.5f); // idle: nothing
	EXPECT_EQ(130, b->m_x);

	// A slide requested during a slide keeps the running slide's target.
	b->SlideFrom(0, 40, 1.0f);
	UpdateControlMotion(b, 0.5f);
	EXPECT_EQ(65, b->m_x);
	b->SlideFrom(10, 0, 2.0f);
	EXPECT_EQ(130, b->m_Motion.toX);
	EXPECT_EQ(40, b->m_Motion.toY);
	EXPECT_EQ(10, b->m_x);
	EXPECT_FLOAT_EQ(0.001f, b->m_Motion.progress);

	// Speed 0 never finishes.
	CDXUTButton *z = nullptr;
	dlg->AddButton(3, u"z", 0, 0, 5, 5, 0, false, &z);
	z->SlideTo(50, 50, 0.0f);
	UpdateControlMotion(z, 10.0f);
	EXPECT_EQ(0, z->m_x);
	EXPECT_GT(z->m_Motion.progress, 0.0f);

	// The dialog's draw steps every control but the focused one.
	f->SlideFrom(30, 200, 1.0f);
	dlg->RequestFocus(f);
	Draw(0.5f);
	EXPECT_EQ(200, f->m_y);
	EXPECT_EQ(130, b->m_x); // speed 2: there in half a second
	EXPECT_EQ(-1.0f, b->m_Motion.progress);
	CDXUTDialog::ClearFocus();
	Draw(0.5f);
	EXPECT_EQ(140, f->m_y); // 200 + trunc(-120 * 0.501)
}

// Messages made from SDL events by the platform's queue reach the dialog as the window would
// deliver them.
TEST_F(GuiTest, EventsThroughTheMessageQueue)
{
	WIN_MsgResetForTest();
	CDXUTEditBox *e = nullptr;
	CDXUTButton *b = nullptr;
	dlg->AddButton(1, u"b", 10, 10, 60, 20, 0, false, &b);
	dlg->AddEditBox(2, u"", 10, 50, 200, 30, false, &e);
	const Uint32 id = SDL_GetWindowID(td->win);
	auto pump = [&] {
		MSG m;
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
			TranslateMessage(&m);
			dlg->MsgProc(m.hwnd, m.message, m.wParam, m.lParam);
		}
	};
	auto button = [&](Uint32 type, int x, int y) {
		SDL_Event ev = {};
		ev.type = type;
		ev.button.windowID = id;
		ev.button.button = SDL_BUTTON_LEFT;
		ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
		ev.button.clicks = 1;
		ev.button.x = x;
		ev.button.y = y;
		SDL_PushEvent(&ev);
	};
	auto key = [&](Uint32 type, SDL_Keycode sym, SDL_Scancode sc) {
		SDL_Event ev = {};
		ev.type = type;
		ev.key.windowID = id;
		ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		ev.key.keysym.sym = sym;
		ev.key.keysym.scancode = sc;
		SDL_PushEvent(&ev);
	};
	auto text = [&](const char *t) {
		SDL_Event ev = {};
		ev.type = SDL_TEXTINPUT;
		ev.text.windowID = id;
		std::strncpy(ev.text.text, t, sizeof ev.text.text - 1);
		SDL_PushEvent(&ev);
	};
	button(SDL_MOUSEBUTTONDOWN, 20, 20);
	button(SDL_MOUSEBUTTONUP, 20, 20);
	pump();
	EXPECT_EQ(One(EVENT_BUTTON_CLICKED, 1), events);

	events.clear();
	button(SDL_MOUSEBUTTONDOWN, 30, 65);
	button(SDL_MOUSEBUTTONUP, 30, 65);
	text("h\xc3\xa9");
	key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
	key(SDL_KEYUP, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
	text("y");
	key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
	pump();
	EXPECT_EQ(e, CDXUTDialog::s_pControlFocus);
	EXPECT_EQ(std::u16string(u"hy"), std::u16string(e->GetText()));
	ASSERT_FALSE(events.empty());
	EXPECT_EQ((GuiEvent{EVENT_EDITBOX_STRING, 2}), events.back());

	// Shift held through the queue extends a list-box selection with the arrow keys.
	CDXUTListBox *lb = nullptr;
	dlg->AddListBox(3, 10, 90, 200, 140, DXUTLISTBOX_MULTISELECTION, &lb);
	for (int i = 0; i < 6; ++i)
		lb->AddItem(u"row", nullptr);
	dlg->RequestFocus(lb);
	lb->SelectItem(1);
	key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
	key(SDL_KEYDOWN, SDLK_DOWN, SDL_SCANCODE_DOWN);
	key(SDL_KEYDOWN, SDLK_DOWN, SDL_SCANCODE_DOWN);
	pump(); // (the key state follows the events translated so far)
	key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
	pump();
	EXPECT_EQ(3, lb->m_nSelected);
	EXPECT_EQ(1, lb->GetSelectedIndex(-1));
	EXPECT_EQ(2, lb->GetSelectedIndex(1));
	EXPECT_EQ(3, lb->GetSelectedIndex(2));
	EXPECT_EQ(-1, lb->GetSelectedIndex(3));
	WIN_MsgResetForTest();
}

// Text being composed in an input method shows at the caret of the input-method edit box; the
// committed text arrives as characters.
TEST_F(GuiTest, InputMethodEditBoxShowsTheComposition)
{
	WIN_MsgResetForTest();
	CDXUTIMEEditBox *e = nullptr;
	ASSERT_EQ(S_OK, dlg->AddIMEEditBox(7, u"ab", 10, 10, 200, 34, false, &e));
	ASSERT_NE(nullptr, e->GetElement(9));
	EXPECT_EQ(2u, std::u16string(CDXUTIMEEditBox::GetIndicator()).size());
	dlg->RequestFocus(e);
	const Uint32 id = SDL_GetWindowID(td->win);
	auto edit = [&](const char *t) {
		SDL_Event ev = {};
		ev.type = SDL_TEXTEDITING;
		ev.edit.windowID = id;
		std::strncpy(ev.edit.text, t, sizeof ev.edit.text - 1);
		SDL_PushEvent(&ev);
	};
	std::vector<UINT> seen;
	auto pump = [&] {
		MSG m;
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
			seen.push_back(m.message);
			dlg->MsgProc(m.hwnd, m.message, m.wParam, m.lParam);
		}
	};
	edit("\xe3\x81\x8b"); // か
	pump();
	EXPECT_EQ(std::u16string(u"\u304b"), std::u16string(e->m_strComposition));
	Draw(0.1f);
	edit("");
	SDL_Event commit = {};
	commit.type = SDL_TEXTINPUT;
	commit.text.windowID = id;
	std::strcpy(commit.text.text, "\xe6\x9b\xb8"); // 書
	SDL_PushEvent(&commit);
	pump();
	EXPECT_EQ((std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR}),
	          seen);
	EXPECT_EQ(0, e->m_strComposition[0]);
	EXPECT_EQ(std::u16string(u"ab\u66f8"), std::u16string(e->GetText()));
	Draw(0.1f);
	WIN_MsgResetForTest();
}
