// DXUTgui_slider.cpp: the slider and the scroll bar, and control motion.
// Subsystem: GUI.
#include "gui/DXUTgui.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_clipboard.h"
#include "platform/win32/win_cursor.h"
#include "platform/win32/win_rect.h"

#include <algorithm>
#include <cstdint>

// Turns mouse, wheel and key input into slider values and scroll positions, draws both controls,
// and moves controls across a dialog over time. Input handlers change the value or position, keep
// it in range and recompute the rectangles, which later hit tests and Render use. The scroll bar
// also repeats a held arrow from Render, so that depends on frames being drawn. For motion,
// SlideControl picks a point, SlideFrom or SlideTo stores the two ends in m_Motion, and
// UpdateControlMotion must then be called regularly to carry the control along.
UINT DXUT_WheelScrollLines()
{
	// 3 remains if the system call fails. The system may also report WHEEL_PAGESCROLL, the largest
	// UINT, which means one page per notch and must not be used as a plain factor.
	UINT lines = 3;
	SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
	return lines;
}

// ---------------------------------------------------------------------------------------------
// Slider

CDXUTSlider::CDXUTSlider(CDXUTDialog *pDialog) : CDXUTControl(pDialog) { m_Type = DXUT_CONTROL_SLIDER; }

bool CDXUTSlider::ContainsPoint(POINT pt) { return DXUT_InBoxOrButton(m_rcBoundingBox, m_rcButton, pt); }

void CDXUTSlider::UpdateRects()
{
	CDXUTControl::UpdateRects();
	m_rcButton = DXUT_LeftSquare(m_rcBoundingBox);
	// An empty range or a track no wider than the button keeps the button at the left.
	const int room = RectWidth(m_rcBoundingBox) - RectWidth(m_rcButton);
	// The button travels over the track less its own width. With a track of 200, a button of 20
	// and a range of 0 to 100, value 25 puts it at 180 * 25 / 100 = 45. Using double keeps the
	// product from overflowing an int.
	if (m_nMax > m_nMin && room > 0)
		m_nButtonX = (int)((double)room * (m_nValue - m_nMin) / (double)(m_nMax - m_nMin));
	else
		m_nButtonX = 0;
	OffsetRect(&m_rcButton, m_nButtonX, 0);
}

int CDXUTSlider::ValueFromPos(int x)
{
	const int w = RectWidth(m_rcBoundingBox);
	if (w <= 0 || m_nMax <= m_nMin)
		return m_nMin;
	// Maps over the full box width and adds 0.5 to round. With a width of 200 and a range of 0 to
	// 100, 51 pixels from the left gives 25.5 + 0.5 = 26. A position outside the box gives a value
	// out of range, which SetValueInternal clamps.
	const float perPixel = (float)(m_nMax - m_nMin) / (float)w;
	return (int)(perPixel * (float)(x - m_rcBoundingBox.left) + (float)m_nMin + 0.5f);
}

void CDXUTSlider::SetRange(int nMin, int nMax)
{
	m_nMin = nMin;
	m_nMax = nMax;
	// Pulls the current value into the new range: 50 becomes 20 for a range of 0 to 20, with an
	// event marked as not coming from input.
	SetValueInternal(m_nValue, false);
}

void CDXUTSlider::SetValueInternal(int nValue, bool bFromInput)
{
	nValue = std::max(m_nMin, nValue);
	nValue = std::min(m_nMax, nValue);
	// An unchanged value ends here without an event, so pressing a key at the end of the range
	// sends nothing. Otherwise the rectangles are updated first, and the event handler finds the
	// button already in its new place.
	if (nValue == m_nValue)
		return;
	m_nValue = nValue;
	UpdateRects();
	m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, bFromInput, this);
}

bool CDXUTSlider::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM)
{
	if (!m_bEnabled || !m_bVisible || uMsg != WM_KEYDOWN)
		return false;
	// A page is a tenth of the range but at least 10: 50 for 0 to 500, and 10 for 0 to 50. Steps
	// past either end are clamped by SetValueInternal.
	const int page = std::max((m_nMax - m_nMin) / 10, 10);
	switch (wParam) {
	case VK_HOME:
		SetValueInternal(m_nMin, true);
		return true;
	case VK_END:
		SetValueInternal(m_nMax, true);
		return true;
	case VK_LEFT:
	case VK_DOWN:
		SetValueInternal(m_nValue - 1, true);
		return true;
	case VK_RIGHT:
	case VK_UP:
		SetValueInternal(m_nValue + 1, true);
		return true;
	case VK_NEXT:
		SetValueInternal(m_nValue - page, true);
		return true;
	case VK_PRIOR:
		SetValueInternal(m_nValue + page, true);
		return true;
	}
	return false;
}

bool CDXUTSlider::HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM)
{
	if (!m_bEnabled || !m_bVisible)
		return false;
	switch (uMsg) {
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK:
		if (PtInRect(&m_rcButton, pt)) {
			m_bPressed = true;
			SetCapture(DXUTGetHWND());
			m_nDragX = pt.x;
			// Keeps the distance between the pointer and the button's offset, so the button does
			// not jump when grabbed. Pressed at x = 150 with the button at 45, the offset is -105;
			// at 160 the sum in WM_MOUSEMOVE stands for 55.
			m_nDragOffset = m_nButtonX - m_nDragX;
			if (!m_bHasFocus)
				m_pDialog->RequestFocus(this);
			return true;
		}
		if (PtInRect(&m_rcBoundingBox, pt)) {
			m_nDragX = pt.x;
			m_nDragOffset = 0;
			m_bPressed = true;
			if (!m_bHasFocus)
				m_pDialog->RequestFocus(this);
			// A press beside the button moves the value by one step toward the pointer, not
			// straight to it.
			if (pt.x > m_nButtonX + m_x) {
				SetValueInternal(m_nValue + 1, true);
				return true;
			}
			if (pt.x < m_nButtonX + m_x) {
				SetValueInternal(m_nValue - 1, true);
				return true;
			}
		}
		break;
	case WM_LBUTTONUP:
		if (m_bPressed) {
			m_bPressed = false;
			ReleaseCapture();
			// Sent even when the value has not changed since the last move, so a listener also
			// hears of the end of a drag.
			m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, true, this);
			return true;
		}
		break;
	case WM_MOUSEMOVE:
		if (m_bPressed) {
			SetValueInternal(ValueFromPos(m_x + pt.x + m_nDragOffset), true);
			return true;
		}
		break;
	case WM_MOUSEWHEEL: {
		// The cast to short keeps the sign of the wheel delta. 240 gives 2 and lowers the value by
		// 2, -120 raises it by 1, and less than a full notch, such as 60, divides to 0 and changes
		// nothing.
		const int scroll = (short)HIWORD(wParam) / WHEEL_DELTA;
		SetValueInternal(m_nValue - scroll, true);
		return true;
	}
	}
	return false;
}

void CDXUTSlider::Render(float fElapsedTime)
{
	const UINT state = DXUT_PickState(this, m_bPressed);
	const float rate = state == DXUT_STATE_PRESSED ? 0.0f : 0.8f;
	CDXUTElement *e0 = GetElement(0);
	CDXUTElement *e1 = GetElement(1);
	if (e0) {
		e0->TextureColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e0, &m_rcBoundingBox);
	}
	if (e1) {
		e1->TextureColor.Blend(state, fElapsedTime, rate);
		m_pDialog->DrawSprite(e1, &m_rcButton);
	}
}

// ---------------------------------------------------------------------------------------------
// Scroll bar

namespace {
int thumbOffsetY = 0; // one drag offset shared by all scroll bars
}

CDXUTScrollBar::CDXUTScrollBar(CDXUTDialog *pDialog) : CDXUTControl(pDialog) { m_Type = DXUT_CONTROL_SCROLLBAR; }

void CDXUTScrollBar::UpdateRects()
{
	CDXUTControl::UpdateRects();
	// The arrow buttons are squares as high as the bar is wide. A bar of 20 by 100 leaves a track
	// of 60. The thumb comes last because its place is computed from the track.
	const int w = RectWidth(m_rcBoundingBox);
	SetRect(&m_rcUpButton, m_rcBoundingBox.left, m_rcBoundingBox.top, m_rcBoundingBox.right,
	        m_rcBoundingBox.top + w);
	SetRect(&m_rcDownButton, m_rcBoundingBox.left, m_rcBoundingBox.bottom - w, m_rcBoundingBox.right,
	        m_rcBoundingBox.bottom);
	SetRect(&m_rcTrack, m_rcUpButton.left, m_rcUpButton.bottom, m_rcDownButton.right, m_rcDownButton.top);
	m_rcThumb.left = m_rcUpButton.left;
	m_rcThumb.right = m_rcUpButton.right;
	UpdateThumbRect();
}

void CDXUTScrollBar::UpdateThumbRect()
{
	// The thumb's height is the visible share of the track, at least 8 pixels. With a track of
	// 160, 40 items and a page of 10 it is 40 high; at position 15 its top is 15 * 120 / 30 = 60
	// below the track's top. The 64-bit comparison prevents overflow for long lists.
	const int range = m_nEnd - m_nStart;
	const int trackH = RectHeight(m_rcTrack);
	if (range > m_nPageSize && trackH > 0) {
		// Long lists (every add to one) have a thumb of the least height: no division for them.
		const int thumbH = (int64_t)trackH * m_nPageSize < 8 * (int64_t)range ? 8 : std::max(trackH * m_nPageSize / range, 8);
		const int maxPos = range - m_nPageSize;
		// At the top of the track (a list being filled) there is no offset to divide out.
		const int along = m_nPosition - m_nStart;
		m_rcThumb.top = m_rcTrack.top + (along ? along * (trackH - thumbH) / maxPos : 0);
		m_rcThumb.bottom = m_rcThumb.top + thumbH;
		m_bShowThumb = true;
	} else {
		m_rcThumb.bottom = m_rcThumb.top;
		m_bShowThumb = false;
	}
}

void CDXUTScrollBar::Scroll(int nDelta)
{
	m_nPosition += nDelta;
	Cap();
	UpdateThumbRect();
}

void CDXUTScrollBar::ShowItem(int nIndex)
{
	if (nIndex < 0)
		nIndex = 0;
	if (nIndex >= m_nEnd)
		nIndex = m_nEnd - 1;
	// Scrolls the least distance that brings the item into view: one above becomes the first row,
	// one below becomes the last. With a page of 10 at position 0, item 12 gives position 3, which
	// shows 3 to 12.
	if (m_nPosition > nIndex)
		m_nPosition = nIndex;
	else if (m_nPosition + m_nPageSize <= nIndex)
		m_nPosition = nIndex - m_nPageSize + 1;
	UpdateThumbRect();
}

void CDXUTScrollBar::Cap()
{
	// A list that fits on one page stays at its start. Otherwise the last page must be full: with
	// 40 items from 0 and a page of 10 the position stops at 30.
	if (m_nPosition < m_nStart || m_nEnd - m_nStart <= m_nPageSize)
		m_nPosition = m_nStart;
	else if (m_nPosition + m_nPageSize > m_nEnd)
		m_nPosition = m_nEnd - m_nPageSize;
}

void CDXUTScrollBar::SetTrackRange(int nStart, int nEnd)
{
	m_nStart = nStart;
	m_nEnd = nEnd;
	Cap();
	UpdateThumbRect();
}

bool CDXUTScrollBar::HandleMouse(UINT uMsg, POINT pt, WPARAM, LPARAM)
{
	// Kept for every message, because Render checks it to see whether the pointer is still on the
	// held arrow.
	m_LastMouse = pt;
	switch (uMsg) {
	case WM_LBUTTONDOWN:
	case WM_LBUTTONDBLCLK:
		if (PtInRect(&m_rcUpButton, pt)) {
			SetCapture(DXUTGetHWND());
			if (m_nPosition > m_nStart)
				--m_nPosition;
			UpdateThumbRect();
			// 1 and 2 mean up or down just pressed, 3 and 4 the same arrows already repeating, and
			// 0 none. The step for the press itself is done above; the time starts the wait for
			// the first repeat.
			m_Arrow = 1;
			m_dArrowTS = DXUT_GuiNow();
			return true;
		}
		if (PtInRect(&m_rcDownButton, pt)) {
			SetCapture(DXUTGetHWND());
			if (m_nPosition + m_nPageSize < m_nEnd)
				++m_nPosition;
			UpdateThumbRect();
			m_Arrow = 2;
			m_dArrowTS = DXUT_GuiNow();
			return true;
		}
		// Without a thumb (no range to scroll) there is nothing to drag or page.
		if (!m_bShowThumb)
			break;
		if (PtInRect(&m_rcThumb, pt)) {
			SetCapture(DXUTGetHWND());
			m_bDrag = true;
			thumbOffsetY = pt.y - m_rcThumb.top;
			return true;
		}
		if (pt.x >= m_rcThumb.left && pt.x < m_rcThumb.right) {
			SetCapture(DXUTGetHWND());
			if (m_rcThumb.top > pt.y && m_rcTrack.top <= pt.y) {
				// One row less than a page, so that a row of the old view remains visible: a page
				// of 10 moves by 9.
				Scroll(-(m_nPageSize - 1));
				return true;
			}
			if (m_rcThumb.bottom <= pt.y && m_rcTrack.bottom > pt.y) {
				Scroll(m_nPageSize - 1);
				return true;
			}
		}
		break;
	case WM_LBUTTONUP:
		m_bDrag = false;
		ReleaseCapture();
		// Dragging leaves the thumb at the pointer's pixel; this moves it to the exact place of
		// the position reached.
		UpdateThumbRect();
		m_Arrow = 0;
		break;
	case WM_MOUSEMOVE:
		if (m_bDrag) {
			const int thumbH = RectHeight(m_rcThumb);
			m_rcThumb.top = pt.y - thumbOffsetY;
			m_rcThumb.bottom = m_rcThumb.top + thumbH;
			if (m_rcThumb.top < m_rcTrack.top)
				OffsetRect(&m_rcThumb, 0, m_rcTrack.top - m_rcThumb.top);
			else if (m_rcThumb.bottom > m_rcTrack.bottom)
				OffsetRect(&m_rcThumb, 0, m_rcTrack.bottom - m_rcThumb.bottom);
			// Turns pixels back into a position, adding half a row's travel to round. With 30
			// possible steps over 120 pixels half a row is 2 pixels, so a thumb 62 pixels down
			// gives (62 + 2) * 30 / 120 = 16, while 61 gives 15.
			const int maxFirst = m_nEnd - m_nStart - m_nPageSize;
			const int maxThumb = RectHeight(m_rcTrack) - thumbH;
			if (maxFirst > 0 && maxThumb > 0)
				m_nPosition = m_nStart +
				              (m_rcThumb.top - m_rcTrack.top + maxThumb / (maxFirst * 2)) * maxFirst / maxThumb;
			return true;
		}
		break;
	}
	return false;
}

bool CDXUTScrollBar::MsgProc(UINT uMsg, WPARAM, LPARAM lParam)
{
	// lParam is the window that gains the capture. When it is another one, the button release may
	// never arrive here, so the drag ends now.
	if (uMsg == WM_CAPTURECHANGED && (HWND)lParam != DXUTGetHWND())
		m_bDrag = false;
	return false;
}

void CDXUTScrollBar::Render(float fElapsedTime)
{
	// A held arrow repeats: first after 0.33 s, then every 0.05 s while the mouse stays on it.
	if (m_Arrow != 0) {
		const double now = DXUT_GuiNow();
		const bool up = PtInRect(&m_rcUpButton, m_LastMouse) != FALSE;
		const bool down = !up && PtInRect(&m_rcDownButton, m_LastMouse);
		// Sliding from one arrow to the other does not repeat: m_Arrow is then 1 or 3 while the
		// values compared are 2 and 4. The time is set to now after a step, so a slow frame gives
		// one step, not several.
		const int clicked = up ? 1 : 2, held = up ? 3 : 4;
		if ((up || down) && ((m_Arrow == clicked && now - m_dArrowTS > 0.33) ||
		                     (m_Arrow == held && now - m_dArrowTS > 0.05))) {
			Scroll(up ? -1 : 1);
			m_Arrow = held;
			m_dArrowTS = now;
		}
	}
	// The first match wins: hidden, then disabled, which includes having nothing to scroll, then
	// mouse-over and focus. All four parts share the result.
	UINT state = DXUT_STATE_NORMAL;
	if (!m_bVisible)
		state = DXUT_STATE_HIDDEN;
	else if (!m_bEnabled || !m_bShowThumb)
		state = DXUT_STATE_DISABLED;
	else if (m_bMouseOver)
		state = DXUT_STATE_MOUSEOVER;
	else if (m_bHasFocus)
		state = DXUT_STATE_FOCUS;
	const RECT *rects[4] = {&m_rcTrack, &m_rcUpButton, &m_rcDownButton, &m_rcThumb};
	for (UINT i = 0; i < 4; ++i) {
		CDXUTElement *e = GetElement(i);
		if (!e)
			continue;
		e->TextureColor.Blend(state, fElapsedTime, 0.8f);
		RECT r = *rects[i];
		m_pDialog->DrawSprite(e, &r);
	}
}

// ---------------------------------------------------------------------------------------------
// Motion

void CDXUTControl::SlideFrom(int x, int y, float speed)
{
	// A progress of -1 means at rest, and only then is m_x, m_y the true home position. A restart
	// in mid-motion keeps the stored target instead of taking a point on the way as the new one.
	if (m_Motion.progress == -1.0f) {
		m_Motion.toX = m_x;
		m_Motion.toY = m_y;
	}
	m_Motion.speed = speed;
	m_x = m_Motion.fromX = x;
	m_y = m_Motion.fromY = y;
	// Just above zero, because UpdateControlMotion ignores a motion whose progress is not
	// positive.
	m_Motion.progress = 0.001f;
}

void CDXUTControl::SlideTo(int x, int y, float speed)
{
	// The counterpart of SlideFrom: at rest the current place becomes the start. m_x and m_y then
	// hold the target until the next UpdateControlMotion puts them back on the path.
	if (m_Motion.progress == -1.0f) {
		m_Motion.fromX = m_x;
		m_Motion.fromY = m_y;
	}
	m_Motion.speed = speed;
	m_x = m_Motion.toX = x;
	m_y = m_Motion.toY = y;
	m_Motion.progress = 0.001f;
}

bool SlideControlPoint(CDXUTControl *c, int direction, int flags, POINT *pt)
{
	if (!c || !c->m_pDialog || direction < 1 || direction > 7)
		return false;
	const int x = c->m_x, y = c->m_y, w = c->m_width, h = c->m_height;
	const int W = c->m_pDialog->GetWidth(), H = c->m_pDialog->GetHeight();
	const int halfW = W >> 1, halfH = H >> 1;
	// With this bit the point lies just outside the dialog; without it, one control width or
	// height from the current place. Directions 1 to 4 are up, down, left and right. 5 and 6 pick
	// the side by the half that holds the control's top left corner, and 7 ignores the bit.
	const bool edge = (flags & 2) != 0;
	switch (direction) {
	case 1:
		*pt = edge ? POINT{x, -h} : POINT{x, y - h};
		break;
	case 2:
		*pt = edge ? POINT{x, H} : POINT{x, y + h};
		break;
	case 3:
		*pt = edge ? POINT{-w, y} : POINT{x - w, y};
		break;
	case 4:
		*pt = edge ? POINT{W, y} : POINT{x + w, y};
		break;
	case 5:
		if (edge)
			*pt = y >= halfH ? POINT{x, H} : POINT{x, -h};
		else
			*pt = y >= halfH ? POINT{x, y + h} : POINT{x, y - h};
		break;
	case 6:
		if (edge)
			*pt = x >= halfW ? POINT{W, y} : POINT{-w, y};
		else
			*pt = x >= halfW ? POINT{x + w, y} : POINT{x - w, y};
		break;
	case 7: {
		D3DXVECTOR2 v((float)(x - halfW), (float)(y - halfH));
		D3DXVec2Normalize(&v, &v);
		// The direction runs from the dialog's centre to the control, but the point is measured
		// from the dialog's origin. In a dialog of 800 by 600, a control at 700,300 has direction
		// 1,0 and gets 1160,0.
		const float s = (float)std::max(W, H) * 1.45f;
		// A corner at the centre has no direction: the point is the dialog's origin.
		if (!(v.x == v.x) || !(v.y == v.y))
			v = D3DXVECTOR2(0.0f, 0.0f);
		*pt = POINT{(LONG)(v.x * s), (LONG)(v.y * s)};
		break;
	}
	}
	return true;
}

void SlideControl(CDXUTControl *c, int direction, int flags, float speed)
{
	POINT pt;
	if (!SlideControlPoint(c, direction, flags, &pt))
		return;
	// Bit 1 chooses leaving: the control ends at the point. Without it the control starts there
	// and comes back to its place.
	if (flags & 1)
		c->SlideTo(pt.x, pt.y, speed);
	else
		c->SlideFrom(pt.x, pt.y, speed);
}

void UpdateControlMotion(CDXUTControl *c, float fElapsedTime)
{
	DXUTControlMotion &m = c->m_Motion;
	// Written as a negation so that a NaN progress also counts as no motion.
	if (!(m.progress > 0.0f))
		return;
	m.progress += m.speed * fElapsedTime;
	if (m.progress < 1.0f) {
		c->m_x = m.fromX + (int)((float)(m.toX - m.fromX) * m.progress);
		c->m_y = m.fromY + (int)((float)(m.toY - m.fromY) * m.progress);
		c->UpdateRects();
	} else {
		// The last step copies the target exactly, so overshoot and truncation leave no error, and
		// -1 then marks the control as at rest for the next slide.
		c->m_x = m.toX;
		c->m_y = m.toY;
		c->UpdateRects();
		m.progress = -1.0f;
	}
}
