// DXUTgui_edit.cpp: the edit box, its text buffer with measurement through the font's measuring
// call, and the input-method edit box.
// Subsystem: GUI. Measurement goes through the script-string functions over the font the
// edit box draws with.
#include "gui/DXUTgui.h"
#include "platform/d3dx/usp10.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_clipboard.h"
#include "platform/win32/win_imm.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_rect.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

// Buffer sizes count WCHARs and include the terminating zero, so the longest text an insertion can
// produce is 65534 characters.
const int kMaxBuffer = 65535;


// The pointer must not be null; the callers test it before they ask for a length.
int WLen(LPCWSTR s)
{
	int n = 0;
	while (s[n])
		++n;
	return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CUniBuffer

CUniBuffer::CUniBuffer(int nInitialSize)
{
	if (nInitialSize > 0)
		SetBufferSize(nInitialSize);
}

CUniBuffer::~CUniBuffer()
{
	std::free(m_pwszBuffer);
	if (m_Analysis)
		ScriptStringFree(&m_Analysis);
}

// Makes room for more text; an argument of -1 doubles the present size, or starts at 256, and
// another value n asks for 2n, capped at kMaxBuffer. The buffer does not shrink: a request that
// comes out no larger than the present size succeeds without change. A buffer already at the cap
// answers false, which is what ends the growth loops in the insert methods.
bool CUniBuffer::SetBufferSize(int nNewSize)
{
	if (m_nBufferSize >= kMaxBuffer)
		return false;
	int nAllocate;
	if (nNewSize == -1)
		nAllocate = m_nBufferSize == 0 ? 256 : m_nBufferSize * 2;
	else
		nAllocate = nNewSize * 2;
	if (nAllocate > kMaxBuffer)
		nAllocate = kMaxBuffer;
	if (nAllocate <= m_nBufferSize)
		return true;
	// The zero fill terminates a new buffer at once, and after a copy it leaves zeros behind the
	// old contents. The old block is freed after the copy, so a failed allocation leaves text and
	// size as they were.
	WCHAR *p = (WCHAR *)std::calloc((size_t)nAllocate, sizeof(WCHAR));
	if (!p)
		return false;
	if (m_pwszBuffer) {
		std::memcpy(p, m_pwszBuffer, (size_t)m_nBufferSize * sizeof(WCHAR));
		std::free(m_pwszBuffer);
	}
	m_pwszBuffer = p;
	m_nBufferSize = nAllocate;
	return true;
}

int CUniBuffer::GetTextSize() const { return m_pwszBuffer ? WLen(m_pwszBuffer) : 0; }

// Caret positions measured with another font would be wrong, so a change of node marks the
// analysis stale; setting the same node again keeps it, which makes the call cheap enough for each
// frame.
void CUniBuffer::SetFontNode(DXUTFontNode *pFontNode)
{
	if (m_pFontNode != pFontNode)
		m_bAnalyseRequired = true;
	m_pFontNode = pFontNode;
}

void CUniBuffer::Clear()
{
	if (m_pwszBuffer)
		m_pwszBuffer[0] = 0;
	m_bAnalyseRequired = true;
}

// Valid indices run from 0 to the text length, the last meaning append. With 255 characters in a
// buffer of 256 the terminator would no longer fit, so the buffer first grows to 512.
bool CUniBuffer::InsertChar(int nIndex, WCHAR wChar)
{
	const int len = GetTextSize();
	if (nIndex < 0 || nIndex > len)
		return false;
	if (len + 1 >= kMaxBuffer)
		return false;
	while (len + 1 >= m_nBufferSize)
		if (!SetBufferSize(-1))
			return false;
	// The count takes the terminator along: inserting at 1 in "abc" moves three units, "bc" and
	// the zero, one place right.
	std::memmove(m_pwszBuffer + nIndex + 1, m_pwszBuffer + nIndex, (size_t)(len - nIndex + 1) * sizeof(WCHAR));
	m_pwszBuffer[nIndex] = wChar;
	m_bAnalyseRequired = true;
	return true;
}

bool CUniBuffer::RemoveChar(int nIndex)
{
	const int len = GetTextSize();
	if (nIndex < 0 || nIndex >= len)
		return false;
	std::memmove(m_pwszBuffer + nIndex, m_pwszBuffer + nIndex + 1, (size_t)(len - nIndex) * sizeof(WCHAR));
	m_bAnalyseRequired = true;
	return true;
}

// Inserts nCount characters, or the whole string when nCount is -1. The source must not lie inside
// this buffer, because growing frees the old block and the move below shifts the text before the
// copy reads it. The index and length checks come before any change, so a refused insertion leaves
// the text intact.
bool CUniBuffer::InsertString(int nIndex, LPCWSTR pStr, int nCount)
{
	if (!pStr)
		return false;
	const int len = GetTextSize();
	if (nIndex < 0 || nIndex > len)
		return false;
	if (nCount == -1)
		nCount = WLen(pStr);
	if (len + nCount >= kMaxBuffer)
		return false;
	// One pass is enough, since the request is doubled or capped at kMaxBuffer, and both exceed
	// the length tested here.
	while (len + nCount >= m_nBufferSize)
		if (!SetBufferSize(len + nCount + 1))
			return false;
	std::memmove(m_pwszBuffer + nIndex + nCount, m_pwszBuffer + nIndex,
	             (size_t)(len - nIndex + 1) * sizeof(WCHAR));
	std::memcpy(m_pwszBuffer + nIndex, pStr, (size_t)nCount * sizeof(WCHAR));
	m_bAnalyseRequired = true;
	return true;
}

// The old text goes first, so a string that is too long leaves the buffer empty and returns false.
// Null is a valid way to clear it.
bool CUniBuffer::SetText(LPCWSTR wszText)
{
	Clear();
	if (!wszText)
		return true;
	return InsertString(0, wszText);
}

// Rebuilds the script-string analysis that the measuring and word-stop methods read. They call it
// when m_bAnalyseRequired is set, so several edits in a row cost one analysis at the next query.
// On failure the flag stays set and the next query tries again.
HRESULT CUniBuffer::Analyse()
{
	if (m_Analysis)
		ScriptStringFree(&m_Analysis);
	const int len = GetTextSize();
	HDC dc = m_pFontNode && m_pFontNode->pFont9 ? m_pFontNode->pFont9->GetDC() : nullptr;
	// The text with its terminator, so that the end of the text is a caret position too.
	HRESULT hr = ScriptStringAnalyse(dc, GetBuffer(), len + 1, len * 3 / 2 + 16, -1,
	                                 SSA_BREAK | SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr, nullptr,
	                                 nullptr, nullptr, &m_Analysis);
	if (SUCCEEDED(hr))
		m_bAnalyseRequired = false;
	return hr;
}

// Gives the x offset of a character's leading edge, or its trailing edge when bTrail is set,
// measured from the start of the whole text and not from the first visible character. If the
// analysis fails the result is 0, which callers that ignore the return value rely on.
HRESULT CUniBuffer::CPtoX(int nCP, BOOL bTrail, int *pX)
{
	*pX = 0;
	if (m_bAnalyseRequired && FAILED(Analyse()))
		return E_FAIL;
	return ScriptStringCPtoX(m_Analysis, nCP, bTrail, pX);
}

// The reverse of CPtoX: finds the character under an x offset and whether the hit is on its
// trailing side. The analysed text is one longer than the real text because of the terminator, so
// results past the end are pulled back to the text length.
HRESULT CUniBuffer::XtoCP(int nX, int *pCP, int *pnTrail)
{
	*pCP = 0;
	*pnTrail = FALSE;
	if (m_bAnalyseRequired && FAILED(Analyse()))
		return E_FAIL;
	HRESULT hr = ScriptStringXtoCP(m_Analysis, nX, pCP, pnTrail);
	// Left of the text is its start; right of it, its end.
	if (*pCP == -1 && *pnTrail) {
		*pCP = 0;
		*pnTrail = FALSE;
	} else if (*pCP > GetTextSize()) {
		*pCP = GetTextSize();
		*pnTrail = TRUE;
	}
	return hr;
}

// Word stops, and the starts of words after white space.
static bool IsStop(const SCRIPT_LOGATTR *attr, int i)
{
	return attr[i].fWordStop || (i > 0 && !attr[i].fWhiteSpace && attr[i - 1].fWhiteSpace);
}

// Searches left from the character before nCP for a word stop, falling back to 0. In "ab cd" with
// the caret at 5, position 3 qualifies because it follows a space.
void CUniBuffer::GetPriorItemPos(int nCP, int *pPrior)
{
	*pPrior = 0;
	if (m_bAnalyseRequired && FAILED(Analyse()))
		return;
	const SCRIPT_LOGATTR *attr = ScriptString_pLogAttr(m_Analysis);
	if (!attr)
		return;
	for (int i = std::min(nCP, GetTextSize()) - 1; i > 0; --i)
		if (IsStop(attr, i)) {
			*pPrior = i;
			return;
		}
}

// Searches right from the character after nCP, so a caret already on a stop moves on; without a
// further stop the result is the end of the text.
void CUniBuffer::GetNextItemPos(int nCP, int *pPrior)
{
	const int last = GetTextSize(); // the terminator's position
	*pPrior = last;
	if (m_bAnalyseRequired && FAILED(Analyse()))
		return;
	const SCRIPT_LOGATTR *attr = ScriptString_pLogAttr(m_Analysis);
	if (!attr)
		return;
	for (int i = std::max(nCP + 1, 1); i < last; ++i)
		if (IsStop(attr, i)) {
			*pPrior = i;
			return;
		}
}

// ---------------------------------------------------------------------------------------------
// Edit box

bool CDXUTEditBox::s_bHideCaret = false;

CDXUTEditBox::CDXUTEditBox(CDXUTDialog *pDialog) : CDXUTControl(pDialog)
{
	m_Type = DXUT_CONTROL_EDITBOX;
	// The system reports the blink time in milliseconds; 500 becomes 0.5 seconds, to be compared
	// with DXUT_GuiNow differences in Render.
	m_dfBlink = GetCaretBlinkTime() * 0.001;
	m_dfLastBlink = DXUT_GuiNow();
}

// Splits the control into a centre and eight border pieces, whose indices match the elements drawn
// in Render. The centre is the bounding box less the border.
void CDXUTEditBox::UpdateRects()
{
	CDXUTControl::UpdateRects();
	m_rcText = m_rcBoundingBox;
	InflateRect(&m_rcText, -m_nBorder, -m_nBorder);
	const RECT &b = m_rcBoundingBox, &t = m_rcText;
	m_rcRender[0] = t;
	SetRect(&m_rcRender[1], b.left, b.top, t.left, t.top);
	SetRect(&m_rcRender[2], t.left, b.top, t.right, t.top);
	SetRect(&m_rcRender[3], t.right, b.top, b.right, t.top);
	SetRect(&m_rcRender[4], b.left, t.top, t.left, t.bottom);
	SetRect(&m_rcRender[5], t.right, t.top, b.right, t.bottom);
	SetRect(&m_rcRender[6], b.left, t.bottom, t.left, b.bottom);
	SetRect(&m_rcRender[7], t.left, t.bottom, t.right, b.bottom);
	SetRect(&m_rcRender[8], t.right, t.bottom, b.right, b.bottom);
	// The local t refers to m_rcText itself, so this second shrink must follow the nine
	// rectangles; moved earlier, it would widen the border pieces. With a border of 5 and a
	// spacing of 4, text starts 9 pixels inside the box.
	InflateRect(&m_rcText, -m_nSpacing, -m_nSpacing);
}

void CDXUTEditBox::SetText(LPCWSTR wszText, bool bSelected)
{
	m_Buffer.SetText(wszText);
	// Scrolling back to the start comes before placing the caret, because PlaceCaret measures from
	// m_nFirstVisible and the old value may lie beyond the new text.
	m_nFirstVisible = 0;
	PlaceCaret(m_Buffer.GetTextSize());
	m_nSelStart = bSelected ? 0 : m_nCaret;
}

// Here bufferCount is in characters, terminator included. Longer text is cut and still gives S_OK:
// a count of 4 turns "hello" into "hel".
HRESULT CDXUTEditBox::GetTextCopy(LPWSTR strDest, UINT bufferCount)
{
	if (!strDest || bufferCount == 0)
		return E_INVALIDARG;
	LPCWSTR t = m_Buffer.GetBuffer();
	UINT i = 0;
	for (; i + 1 < bufferCount && t[i]; ++i)
		strDest[i] = t[i];
	strDest[i] = 0;
	return S_OK;
}

void CDXUTEditBox::ClearText()
{
	m_Buffer.Clear();
	m_nFirstVisible = 0;
	PlaceCaret(0);
	m_nSelStart = 0;
}

// Clamps the position to the text and scrolls so that the caret's character is in view. It leaves
// m_nSelStart alone: the selection is the range between m_nSelStart and m_nCaret, so a caller that
// wants none must set m_nSelStart to m_nCaret afterwards.
void CDXUTEditBox::PlaceCaret(int nCP)
{
	const int len = m_Buffer.GetTextSize();
	nCP = std::max(0, std::min(nCP, len));
	m_nCaret = nCP;
	int x1st, x, x2;
	m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
	m_Buffer.CPtoX(nCP, FALSE, &x);
	if (nCP == len)
		x2 = x;
	else
		m_Buffer.CPtoX(nCP, TRUE, &x2);
	if (x < x1st) {
		m_nFirstVisible = nCP;
	} else if (x2 > x1st + RectWidth(m_rcText)) {
		// Scrolls just far enough for the caret's character to end at the right edge. With
		// characters 10 wide, an area of 95 and the caret at 10 in a longer text, x2 is 110 and
		// xNewLeft 15. That falls in character 1, which starts at 10, so the view moves on to
		// character 2 to avoid a partly cut first one.
		const int xNewLeft = x2 - RectWidth(m_rcText);
		int cpNew1st, newTrail;
		m_Buffer.XtoCP(xNewLeft, &cpNew1st, &newTrail);
		int xNew1st;
		m_Buffer.CPtoX(cpNew1st, FALSE, &xNew1st);
		if (xNew1st < xNewLeft)
			++cpNew1st;
		// A text area narrower than one character would step past the end of the text.
		m_nFirstVisible = std::min(cpNew1st, len);
	}
}

void CDXUTEditBox::ResetCaretBlink()
{
	m_bCaretOn = true;
	m_dfLastBlink = DXUT_GuiNow();
}

void CDXUTEditBox::OnFocusIn()
{
	CDXUTControl::OnFocusIn();
	ResetCaretBlink();
}

// The caret moves to the lower end while the text is still whole, then the same index is removed
// once per selected character as the rest closes up. An empty selection removes nothing. Sending
// the change event is left to the caller.
void CDXUTEditBox::DeleteSelectionText()
{
	const int first = std::min(m_nCaret, m_nSelStart), last = std::max(m_nCaret, m_nSelStart);
	PlaceCaret(first);
	m_nSelStart = m_nCaret;
	for (int i = first; i < last; ++i)
		m_Buffer.RemoveChar(first);
}

void CDXUTEditBox::CopyToClipboard()
{
	if (m_nCaret == m_nSelStart || !OpenClipboard(nullptr))
		return;
	EmptyClipboard();
	const int first = std::min(m_nCaret, m_nSelStart), last = std::max(m_nCaret, m_nSelStart);
	// The clipboard requires movable memory. Once SetClipboardData succeeds the system owns the
	// block, so it is freed here only when that call fails.
	HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(WCHAR) * (size_t)(last - first + 1));
	if (h) {
		WCHAR *p = (WCHAR *)GlobalLock(h);
		if (p) {
			std::memcpy(p, m_Buffer.GetBuffer() + first, sizeof(WCHAR) * (size_t)(last - first));
			p[last - first] = 0;
			GlobalUnlock(h);
		}
		if (!SetClipboardData(CF_UNICODETEXT, h))
			GlobalFree(h);
	}
	CloseClipboard();
}

void CDXUTEditBox::PasteFromClipboard()
{
	DeleteSelectionText();
	if (!OpenClipboard(nullptr))
		return;
	HANDLE h = GetClipboardData(CF_UNICODETEXT);
	if (h) {
		LPCWSTR p = (LPCWSTR)GlobalLock(h);
		if (p) {
			// The handle belongs to the clipboard, so it is unlocked but not freed. If the text
			// does not fit, the insertion is refused as a whole and the caret stays put.
			const int n = WLen(p);
			if (m_Buffer.InsertString(m_nCaret, p, n))
				PlaceCaret(m_nCaret + n);
			m_nSelStart = m_nCaret;
			GlobalUnlock(h);
		}
	}
	CloseClipboard();
}

bool CDXUTEditBox::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	if (uMsg != WM_KEYDOWN)
		return false;
	const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
	switch (wParam) {
	case VK_TAB:
	case VK_ESCAPE:
		return false;
	case VK_HOME:
	case VK_END:
	case VK_LEFT:
	case VK_RIGHT: {
		int cp = m_nCaret;
		if (wParam == VK_HOME)
			cp = 0;
		else if (wParam == VK_END)
			cp = m_Buffer.GetTextSize();
		else if (wParam == VK_LEFT) {
			if (ctrl)
				m_Buffer.GetPriorItemPos(m_nCaret, &cp);
			else if (m_nCaret > 0)
				cp = m_nCaret - 1;
		} else {
			if (ctrl)
				m_Buffer.GetNextItemPos(m_nCaret, &cp);
			else if (m_nCaret < m_Buffer.GetTextSize())
				cp = m_nCaret + 1;
		}
		PlaceCaret(cp);
		// With Shift held the selection start stays behind and the range grows or shrinks with the
		// caret; otherwise the selection collapses onto the caret.
		if (!shift)
			m_nSelStart = m_nCaret;
		ResetCaretBlink();
		return true;
	}
	case VK_INSERT:
		if (ctrl)
			CopyToClipboard();
		else if (shift)
			PasteFromClipboard();
		else
			m_bInsertMode = !m_bInsertMode;
		return false;
	case VK_DELETE:
		// Without a selection the character after the caret goes. At the end of the text
		// RemoveChar returns false, so no change event is sent.
		if (m_nCaret != m_nSelStart) {
			DeleteSelectionText();
			m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
		} else if (m_Buffer.RemoveChar(m_nCaret)) {
			m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
		}
		ResetCaretBlink();
		return true;
	case VK_UP:
	case VK_DOWN:
		return true;
	}
	return true;
}

// Turns a mouse x into a text offset by taking off the left edge of the text area and adding the
// scrolled-off width. A hit on the trailing side puts the caret after the character, except at the
// end of the text, where there is nothing to step over.
void CDXUTEditBox::PlaceCaretAt(int x)
{
	int cp, trail, x1st;
	m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
	if (SUCCEEDED(m_Buffer.XtoCP(x - m_rcText.left + x1st, &cp, &trail)))
		PlaceCaret(trail && cp < m_Buffer.GetTextSize() ? cp + 1 : cp);
}

bool CDXUTEditBox::HandleMouse(UINT uMsg, POINT pt, WPARAM, LPARAM)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	switch (uMsg) {
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK: {
		if (!m_bHasFocus)
			m_pDialog->RequestFocus(this);
		if (!ContainsPoint(pt))
			return false;
		m_bMouseDrag = true;
		// Capture keeps the moves and the button release coming when the pointer leaves the window
		// during a drag.
		SetCapture(DXUTGetHWND());
		PlaceCaretAt(pt.x);
		m_nSelStart = m_nCaret;
		ResetCaretBlink();
		return true;
	}
	case WM_LBUTTONUP:
		ReleaseCapture();
		m_bMouseDrag = false;
		break;
	case WM_MOUSEMOVE:
		// Only the caret follows the pointer; m_nSelStart stays where the button went down, and
		// that makes the selection.
		if (m_bMouseDrag)
			PlaceCaretAt(pt.x);
		break;
	}
	return false;
}

bool CDXUTEditBox::MsgProc(UINT uMsg, WPARAM wParam, LPARAM)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	switch (uMsg) {
	case WM_KEYDOWN:
		// The dialog asks the focused control's MsgProc before its HandleKeyboard; answering
		// key downs here unhandled would leave the caret keys dead, so they are handled first.
		// Tab and Escape stay unhandled so that the dialog can move the focus.
		if (HandleKeyboard(uMsg, wParam, 0))
			return true;
		return wParam != VK_TAB && wParam != VK_ESCAPE;
	case WM_KEYUP:
		return true;
	case WM_CHAR: {
		const WCHAR c = (WCHAR)wParam;
		switch (c) {
		case 8: // Backspace
			if (m_nCaret != m_nSelStart) {
				DeleteSelectionText();
				m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
			} else if (m_nCaret > 0) {
				// Stepping back first puts the caret on the character to remove, so RemoveChar can
				// use the new caret index.
				PlaceCaret(m_nCaret - 1);
				m_nSelStart = m_nCaret;
				m_Buffer.RemoveChar(m_nCaret);
				m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
			}
			ResetCaretBlink();
			break;
		case 24: // Ctrl+X
		case VK_CANCEL: // Ctrl+C (character 3)
			CopyToClipboard();
			if (c == 24) {
				DeleteSelectionText();
				m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
			}
			break;
		case 22: // Ctrl+V
			PasteFromClipboard();
			m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
			break;
		case 1: // Ctrl+A
			// Selects everything when nothing is selected yet; an existing selection is left as it
			// is.
			if (m_nSelStart == m_nCaret) {
				m_nSelStart = 0;
				PlaceCaret(m_Buffer.GetTextSize());
			}
			break;
		case VK_RETURN:
			m_pDialog->SendEvent(EVENT_EDITBOX_STRING, true, this);
			break;
		// These control characters are swallowed here, as the default branch would insert them
		// into the text.
		case 2: case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 14:
		case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 23: case 25: case 26:
		case 27: case 28: case 29:
			break;
		default:
			if (m_nCaret != m_nSelStart)
				DeleteSelectionText();
			// Overwrite mode replaces the character at the caret; at the end of the text there is
			// none, so typing appends as in insert mode.
			if (!m_bInsertMode && m_nCaret < m_Buffer.GetTextSize()) {
				m_Buffer.RemoveChar(m_nCaret);
				if (m_Buffer.InsertChar(m_nCaret, c)) {
					PlaceCaret(m_nCaret + 1);
					m_nSelStart = m_nCaret;
				}
			} else if (m_Buffer.InsertChar(m_nCaret, c)) {
				PlaceCaret(m_nCaret + 1);
				m_nSelStart = m_nCaret;
			}
			ResetCaretBlink();
			m_pDialog->SendEvent(EVENT_EDITBOX_CHANGE, true, this);
		}
		return true;
	}
	}
	return false;
}

void CDXUTEditBox::Render(float fElapsedTime)
{
	if (!m_bVisible)
		return;
	CDXUTElement *e0 = GetElement(0);
	if (e0) {
		m_Buffer.SetFontNode(m_pDialog->GetFont(e0->iFont));
		// A new font or text area changes which characters fit, so the scroll position is worked
		// out again before anything is drawn.
		PlaceCaret(m_nCaret);
	}
	for (UINT i = 0; i < 9; ++i) {
		CDXUTElement *e = GetElement(i);
		if (!e)
			continue;
		e->TextureColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
		m_pDialog->DrawSprite(e, &m_rcRender[i]);
	}
	if (!e0)
		return;
	int x1st = 0, caretX = 0, selX = 0;
	m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
	m_Buffer.CPtoX(m_nCaret, FALSE, &caretX);
	if (m_nCaret != m_nSelStart)
		m_Buffer.CPtoX(m_nSelStart, FALSE, &selX);
	else
		selX = caretX;

	if (m_nCaret != m_nSelStart) {
		const int l = std::min(caretX, selX), r = std::max(caretX, selX);
		RECT rcSel = {l, m_rcText.top, r, m_rcText.bottom};
		// The offsets count from the start of the text, so this shifts them into the scrolled
		// view; the intersection then trims what lies outside the text area.
		OffsetRect(&rcSel, m_rcText.left - x1st, 0);
		IntersectRect(&rcSel, &m_rcText, &rcSel);
		IDirect3DDevice9 *dev = m_pDialog->GetManager() ? m_pDialog->GetManager()->GetD3D9Device() : nullptr;
		if (dev)
			dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		m_pDialog->DrawRect(&rcSel, m_SelBkColor);
		if (dev)
			dev->SetRenderState(D3DRS_ZENABLE, TRUE);
	}

	e0->FontColor.Current = D3DXCOLOR(m_TextColor);
	m_pDialog->DrawText(m_Buffer.GetBuffer() + m_nFirstVisible, e0, &m_rcText);

	if (m_nCaret != m_nSelStart) {
		// The selected part is drawn again over the full text in its own colour. Its start may be
		// scrolled out of view: with character 5 first visible and a selection from 2 to 9,
		// drawing begins at 5 and takes 4 characters.
		const int firstToRender = std::max(m_nFirstVisible, std::min(m_nSelStart, m_nCaret));
		const int numToRender = std::max(m_nSelStart, m_nCaret) - firstToRender;
		int xFirst = 0;
		m_Buffer.CPtoX(firstToRender, FALSE, &xFirst);
		RECT rc = m_rcText;
		rc.left += xFirst - x1st;
		e0->FontColor.Current = D3DXCOLOR(m_SelTextColor);
		m_pDialog->DrawText(m_Buffer.GetBuffer() + firstToRender, e0, &rc, false, numToRender);
	}

	const double now = DXUT_GuiNow();
	if (now - m_dfLastBlink >= m_dfBlink) {
		m_bCaretOn = !m_bCaretOn;
		m_dfLastBlink = now;
	}
	if (m_bHasFocus && m_bCaretOn && !s_bHideCaret) {
		RECT rcCaret = {m_rcText.left - x1st + caretX - 1, m_rcText.top, m_rcText.left - x1st + caretX + 1,
		                m_rcText.bottom};
		// Insert mode shows a bar two pixels wide centred on the leading edge; overwrite mode
		// covers the character about to be replaced, from its leading to its trailing edge.
		if (!m_bInsertMode) {
			int trailX;
			m_Buffer.CPtoX(m_nCaret, TRUE, &trailX);
			rcCaret.left = m_rcText.left - x1st + caretX;
			rcCaret.right = m_rcText.left - x1st + trailX;
		}
		m_pDialog->DrawRect(&rcCaret, m_CaretColor);
	}
}

// Reads up to nCount numbers separated by spaces; "1.5  2" fills two entries. Entries without a
// matching number keep their old values, and a word that is no number gives 0.
void CDXUTEditBox::ParseFloatArray(float *pNumbers, int nCount)
{
	LPCWSTR t = m_Buffer.GetBuffer();
	int n = 0;
	while (*t && n < nCount) {
		while (*t == ' ')
			++t;
		char buf[64];
		int k = 0;
		while (*t && *t != ' ' && k < 63)
			buf[k++] = (char)*t++;
		buf[k] = 0;
		if (k)
			pNumbers[n++] = (float)std::atof(buf);
		// Skips the rest of a word longer than 63 characters, which would otherwise be read as
		// another number.
		while (*t && *t != ' ')
			++t;
	}
}

// Writes each number with four decimals, so 1.5 and 2 become "1.5000 2.0000". A null array or a
// count of zero empties the box.
void CDXUTEditBox::SetTextFloatArray(const float *pNumbers, int nCount)
{
	WCHAR out[512] = {};
	int at = 0;
	for (int i = 0; pNumbers && i < nCount; ++i) {
		char buf[32];
		std::snprintf(buf, sizeof buf, "%.4f ", pNumbers[i]);
		for (int k = 0; buf[k] && at < 511; ++k)
			out[at++] = (WCHAR)buf[k];
	}
	if (at > 0)
		out[at - 1] = 0; // no trailing space
	SetText(out);
}

// ---------------------------------------------------------------------------------------------
// Input-method edit box

CDXUTIMEEditBox::CDXUTIMEEditBox(CDXUTDialog *pDialog) : CDXUTEditBox(pDialog)
{
	m_Type = DXUT_CONTROL_IMEEDITBOX;
}

// Takes the first two letters of the locale setting in capitals, so "de_DE.UTF-8" gives "DE"; an
// unset value or "C" leaves "EN". The environment is read once, and all controls share the result.
LPCWSTR CDXUTIMEEditBox::GetIndicator()
{
	static WCHAR indicator[3] = {'E', 'N', 0};
	static bool done = false;
	if (!done) {
		done = true;
		const char *lang = std::getenv("LC_ALL");
		if (!lang || !*lang)
			lang = std::getenv("LC_CTYPE");
		if (!lang || !*lang)
			lang = std::getenv("LANG");
		if (lang && lang[0] >= 'a' && lang[0] <= 'z' && lang[1] >= 'a' && lang[1] <= 'z') {
			indicator[0] = (WCHAR)(lang[0] - 'a' + 'A');
			indicator[1] = (WCHAR)(lang[1] - 'a' + 'A');
		}
	}
	return indicator;
}

void CDXUTIMEEditBox::UpdateRects()
{
	// The indicator takes a square of the control's height at the right.
	const int width = m_width;
	m_nIndicatorWidth = m_height;
	// The width is reduced only while the base class lays out the edit part, then restored. A
	// control 200 wide and 30 high gets an edit part laid out for 170.
	m_width -= m_nIndicatorWidth;
	CDXUTEditBox::UpdateRects();
	m_width = width;
	SetRect(&m_rcIndicator, m_rcBoundingBox.right, m_rcBoundingBox.top, m_x + m_width, m_rcBoundingBox.bottom);
	// Widens the bounding box over the indicator again; the indicator rectangle above needs the
	// narrower right edge, so this comes last.
	m_rcBoundingBox.right = m_x + m_width;
}

void CDXUTIMEEditBox::SetComposition(LPCWSTR text)
{
	int i = 0;
	for (; text && text[i] && i < 255; ++i)
		m_strComposition[i] = text[i];
	m_strComposition[i] = 0;
}

bool CDXUTIMEEditBox::MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	if (uMsg == WM_IME_ENDCOMPOSITION || uMsg == WM_IME_STARTCOMPOSITION) {
		m_strComposition[0] = 0;
		return true;
	}
	if (uMsg == WM_IME_COMPOSITION) {
		WCHAR text[256] = {};
		HIMC imc = ImmGetContext(DXUTGetHWND());
		// The call returns a length in bytes without terminating the text, hence the division and
		// the space held back for the zero. A negative result is an error and leaves the text
		// empty, which clears the composition shown.
		const LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, text, sizeof text - sizeof(WCHAR));
		if (bytes >= 0)
			text[bytes / sizeof(WCHAR)] = 0;
		SetComposition(text);
		ImmReleaseContext(DXUTGetHWND(), imc);
		return true;
	}
	return CDXUTEditBox::MsgProc(uMsg, wParam, lParam);
}

void CDXUTIMEEditBox::Render(float fElapsedTime)
{
	if (!m_bVisible)
		return;
	// The base draws first so that the indicator and the composition lie on top of it.
	CDXUTEditBox::Render(fElapsedTime);
	CDXUTElement *e9 = GetElement(9);
	if (e9) {
		e9->TextureColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
		e9->FontColor.Blend(DXUT_STATE_NORMAL, fElapsedTime, 0.7f);
		m_pDialog->DrawSprite(e9, &m_rcIndicator);
		m_pDialog->DrawText(GetIndicator(), e9, &m_rcIndicator);
	}
	CDXUTElement *e0 = GetElement(0);
	// The unfinished composition is drawn at the caret and is not part of m_Buffer. Its background
	// takes the measured width of the string but the full height of the text area.
	if (m_bHasFocus && m_strComposition[0] && e0) {
		int x1st = 0, caretX = 0;
		m_Buffer.CPtoX(m_nFirstVisible, FALSE, &x1st);
		m_Buffer.CPtoX(m_nCaret, FALSE, &caretX);
		RECT rc = m_rcText;
		rc.left += caretX - x1st;
		RECT calc = rc;
		m_pDialog->CalcTextRect(m_strComposition, e0, &calc);
		calc.bottom = rc.bottom;
		calc.top = rc.top;
		m_pDialog->DrawRect(&calc, 0xFFFFFFC0);
		// Set again because the base class may have left the selected-text colour in this element.
		e0->FontColor.Current = D3DXCOLOR(m_TextColor);
		m_pDialog->DrawText(m_strComposition, e0, &rc);
	}
}
