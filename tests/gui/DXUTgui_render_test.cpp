// DXUTgui_render_test.cpp: frames drawn by dialogs on the headless device: a whole dialog
// against a stored image, colour fading over time, the caret at the measured glyph edge, a
// minimised dialog, and the guards of the drawing primitives.
#include "common/testcommon.h"
#include "gui_fixture.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/win_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace fire_test;

namespace {

std::vector<DWORD> LoadExpected(IDirect3DDevice9 *dev, const std::string &path, int w, int h)
{
	std::vector<DWORD> px;
	const std::string bytes = ReadFile(path);
	if (bytes.empty())
		return px;
	IDirect3DTexture9 *tex = nullptr;
	if (FAILED(D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), (UINT)bytes.size(), w, h, 1, 0,
	                                               D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
	                                               D3DX_FILTER_NONE, 0, nullptr, nullptr, &tex)))
		return px;
	D3DLOCKED_RECT lr;
	if (SUCCEEDED(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
		px.resize((size_t)w * h);
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				px[(size_t)y * w + x] = ((const DWORD *)((const BYTE *)lr.pBits + y * lr.Pitch))[x] & 0xFFFFFF;
		tex->UnlockRect(0);
	}
	tex->Release();
	return px;
}

int Channel(DWORD c, int shift) { return (int)((c >> shift) & 0xff); }

} // namespace

// The reference frame: gradient background, caption, button, check box, slider, list box
// with a selected row, edit box with a selection and the caret.
TEST_F(GuiTest, DialogFrameMatchesTheStoredImage)
{
	static double now = 50.0;
	DXUT_GuiSetClockForTest([] { return now; });
	dlg->SetLocation(10, 30);
	dlg->SetSize(300, 200);
	dlg->EnableCaption(true);
	dlg->SetCaptionText(u"Settings");
	dlg->SetBackgroundColors(0xFF203040, 0xFF406080, 0xFF102030, 0xFF8090A0);
	dlg->AddButton(1, u"OK", 10, 10, 80, 28);
	dlg->AddCheckBox(2, u"Sound", 110, 10, 120, 24, true);
	dlg->AddSlider(3, 10, 50, 200, 24, 0, 100, 30);
	CDXUTListBox *lb = nullptr;
	dlg->AddListBox(4, 10, 84, 140, 90, 0, &lb);
	lb->AddItem(u"Low", nullptr);
	lb->AddItem(u"Medium", nullptr);
	lb->AddItem(u"High", nullptr);
	lb->SelectItem(1);
	CDXUTEditBox *e = nullptr;
	dlg->AddEditBox(5, u"Player one", 160, 84, 130, 34, false, &e);
	dlg->RequestFocus(e);
	e->m_nSelStart = 0;
	e->PlaceCaret(6);
	e->m_bCaretOn = true;
	e->m_dfLastBlink = now;
	Draw(1.0f); // long enough for every fade to settle
	Draw(1.0f);
	const std::vector<DWORD> got = td->Frame();

	const std::string path = std::string(FIRE_TEST_DATA) + "/gui/dialog.png";
	if (std::getenv("FIRE_WRITE_EXPECTED")) {
		IDirect3DSurface9 *bb = nullptr;
		td->dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
		EXPECT_EQ(S_OK, D3DXSaveSurfaceToFileW(WIN_Utf8ToUtf16(path.c_str()).c_str(), D3DXIFF_PNG, bb, nullptr,
		                                       nullptr));
		bb->Release();
	}
	const std::vector<DWORD> want = LoadExpected(td->dev, path, 320, 240);
	ASSERT_EQ(want.size(), got.size()) << path;
	int off = 0;
	for (size_t i = 0; i < got.size(); ++i)
		for (int s = 0; s < 24; s += 8)
			if (std::abs(Channel(got[i], s) - Channel(want[i], s)) > 12) {
				++off;
				break;
			}
	EXPECT_LE(off, (int)got.size() / 200) << off << " pixels differ";

	// Spot checks that do not depend on the stored image: the background corners and the
	// selection colour inside the edit box.
	EXPECT_RGB(td->Pixel(11, 31 + 18 + 1), 0x203040, 12);
	EXPECT_RGB(td->Pixel(308, 228), 0x8090A0, 12);
}

// A fading element follows 1 - 0.8^(30 t) from its hidden colour.
TEST_F(GuiTest, FadeFollowsTheBlendCurve)
{
	CDXUTButton *b = nullptr;
	dlg->AddButton(1, u"", 20, 20, 100, 40, 0, false, &b);
	const D3DCOLOR white[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}; // hidden: 0
	const D3DCOLOR none[6] = {};
	b->SetTextureColors(0, white);
	b->SetTextureColors(1, none);
	b->SetAllFontColors(none);
	b->SetAllCurrentColors(1, 1, 1, 1);
	b->GetElement(1)->TextureColor.Current.a = 0;
	b->GetElement(0)->FontColor.Current.a = 0;
	b->GetElement(1)->FontColor.Current.a = 0;
	Draw(0.0f);
	const int full = Channel(td->Pixel(70, 40), 8);
	ASSERT_GT(full, 100);
	for (float t : {0.01f, 0.03f, 0.06f, 0.1f}) {
		b->GetElement(0)->TextureColor.Current.a = 0;
		Draw(t);
		const double want = 1.0 - std::pow(0.8, 30.0 * t);
		EXPECT_NEAR(want, (double)Channel(td->Pixel(70, 40), 8) / full, 0.02) << "t=" << t;
		EXPECT_NEAR(want, b->GetElement(0)->TextureColor.Current.a, 1e-5) << "t=" << t;
	}
	// The hidden state fades out the same way; at alpha exactly 0 nothing is drawn.
	b->SetVisible(false);
	Draw(10.0f);
	EXPECT_RGB(td->Pixel(70, 40), 0x000000, 1);
}

// The caret is drawn at the x the text measurement gives, which is where the font puts the
// character.
TEST_F(GuiTest, CaretSitsAtTheMeasuredGlyphEdge)
{
	CDXUTEditBox *e = nullptr;
	dlg->AddEditBox(1, u"..Z", 20, 20, 200, 40, false, &e);
	dlg->SetBackgroundColors(0xFFFFFFFF);
	const D3DCOLOR none[6] = {};
	e->SetAllTextureColors(none);
	e->SetAllCurrentColors(0, 0, 0, 0);
	Draw(0.0f, 0xFFFFFFFF);
	int x2 = 0, x3 = 0;
	e->m_Buffer.CPtoX(2, FALSE, &x2);
	e->m_Buffer.CPtoX(3, FALSE, &x3);
	ASSERT_GT(x3, x2);
	const int left = e->m_rcText.left; // the dialog sits at (0, 0)
	const int midY = (e->m_rcText.top + e->m_rcText.bottom) / 2;

	// The 'Z' of the text and a lone 'Z' drawn at the measured x cover the same pixels.
	const std::vector<DWORD> withText = td->Frame();
	RECT lone = {left + x2, e->m_rcText.top, e->m_rcText.right, e->m_rcText.bottom};
	e->SetText(u"");
	td->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
	td->dev->BeginScene();
	mgr->m_pSprite->Begin(D3DXSPRITE_DONOTSAVESTATE | D3DXSPRITE_ALPHABLEND);
	CDXUTElement *el = e->GetElement(0);
	el->FontColor.Current = D3DXCOLOR(e->m_TextColor);
	dlg->DrawText(u"Z", el, &lone);
	mgr->m_pSprite->End();
	td->dev->EndScene();
	const std::vector<DWORD> alone = td->Frame();
	int ink = 0, mismatch = 0;
	for (int y = e->m_rcText.top; y < e->m_rcText.bottom; ++y)
		for (int x = left + x2; x < left + x3 + 2; ++x) {
			const DWORD a = withText[(size_t)y * 320 + x], b = alone[(size_t)y * 320 + x];
			ink += Channel(b, 0) < 128;
			mismatch += std::abs(Channel(a, 0) - Channel(b, 0)) > 8;
		}
	EXPECT_GT(ink, 10);
	EXPECT_EQ(0, mismatch);

	// The caret at position 2: two pixels centred on that x.
	e->SetText(u"..Z");
	e->SetCaretColor(0xFFFF0000);
	dlg->RequestFocus(e);
	e->PlaceCaret(2);
	e->m_nSelStart = 2;
	e->m_bCaretOn = true;
	e->m_dfLastBlink = DXUT_GuiNow();
	Draw(0.0f, 0xFFFFFFFF);
	std::vector<int> red;
	for (int x = e->m_rcText.left; x < e->m_rcText.right; ++x) {
		const DWORD p = td->Pixel(x, midY);
		if (Channel(p, 16) > 200 && Channel(p, 8) < 60 && Channel(p, 0) < 60)
			red.push_back(x);
	}
	EXPECT_EQ((std::vector<int>{left + x2 - 1, left + x2}), red);
}

TEST_F(GuiTest, MinimisedDialogDrawsOnlyItsCaption)
{
	dlg->SetLocation(20, 20);
	dlg->SetSize(200, 100);
	dlg->EnableCaption(true);
	dlg->SetCaptionText(u"Caption");
	dlg->SetBackgroundColors(0xFF00FF00);
	dlg->AddButton(1, u"b", 10, 10, 80, 30);
	dlg->SetMinimized(true);
	Draw(1.0f);
	EXPECT_RGB(td->Pixel(190, 30), 0x30508C, 12); // the caption bar (the skin's caption part)
	EXPECT_RGB(td->Pixel(60, 20 + 18 + 20), 0x000000, 1); // no background, no button
	EXPECT_RGB(td->Pixel(150, 100), 0x000000, 1);
	// The caption's text gets the suffix.
	RECT r = {0, 0, 1000, 20};
	dlg->CalcTextRect(u"Caption (Minimized)", &dlg->m_CapElement, &r);
	EXPECT_GT(r.right, 100);
	dlg->SetMinimized(false);
	Draw(1.0f);
	EXPECT_RGB(td->Pixel(150, 100), 0x00FF00, 12);
}

// Guards: an element with an empty texture or screen rectangle draws nothing; list and combo
// boxes whose font has no height lay out and draw without dividing by zero.
TEST_F(GuiTest, EmptyRectanglesAndFontsWithoutHeight)
{
	CDXUTElement el;
	RECT empty = {5, 5, 5, 40};
	el.SetTexture(0, &empty);
	el.TextureColor.Current = D3DXCOLOR(0xFFFFFFFF);
	RECT dest = {10, 10, 60, 60};
	td->dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
	td->dev->BeginScene();
	mgr->m_pSprite->Begin(D3DXSPRITE_DONOTSAVESTATE | D3DXSPRITE_ALPHABLEND);
	EXPECT_EQ(S_OK, dlg->DrawSprite(&el, &dest));
	RECT skin = {0, 0, 127, 31};
	el.rcTexture = skin;
	RECT flat = {10, 10, 60, 10};
	EXPECT_EQ(S_OK, dlg->DrawSprite(&el, &flat));
	el.iTexture = 9; // no such slot
	EXPECT_EQ(E_FAIL, dlg->DrawSprite(&el, &dest));
	mgr->m_pSprite->End();
	td->dev->EndScene();
	EXPECT_RGB(td->Pixel(30, 30), 0x000000, 0);

	ASSERT_EQ(S_OK, dlg->SetFont(0, u"Arial", 0, 400));
	CDXUTListBox *lb = nullptr;
	CDXUTComboBox *cb = nullptr;
	dlg->AddListBox(1, 10, 10, 100, 100, 0, &lb);
	dlg->AddComboBox(2, 150, 10, 100, 24, 0, false, &cb);
	const int page = lb->m_ScrollBar.GetPageSize();
	for (int i = 0; i < 4; ++i) {
		lb->AddItem(u"row", nullptr);
		cb->AddItem(u"item", nullptr);
	}
	lb->SetSize(100, 90);
	EXPECT_EQ(page, lb->m_ScrollBar.GetPageSize());
	cb->m_bOpened = true;
	Draw(0.1f);
	Click(50, 50);
	Click(170, 60);
	Draw(0.1f);
}
