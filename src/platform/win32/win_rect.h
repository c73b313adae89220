// win_rect.h: the rectangle and point helpers of the window system (SetRect, OffsetRect,
// InflateRect, IntersectRect, UnionRect, PtInRect, ...). Platform layer (win32); plain inline
// functions over RECT and POINT. Right and bottom edges are outside the rectangle.
#pragma once

#include "platform/win32/win_types.h"

inline BOOL SetRect(RECT *r, int left, int top, int right, int bottom)
{
	if (!r)
		return FALSE;
	r->left = left;
	r->top = top;
	r->right = right;
	r->bottom = bottom;
	return TRUE;
}
inline BOOL SetRectEmpty(RECT *r) { return SetRect(r, 0, 0, 0, 0); }
inline BOOL CopyRect(RECT *dst, const RECT *src)
{
	if (!dst || !src)
		return FALSE;
	*dst = *src;
	return TRUE;
}
inline BOOL IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
inline BOOL OffsetRect(RECT *r, int dx, int dy)
{
	if (!r)
		return FALSE;
	r->left += dx;
	r->right += dx;
	r->top += dy;
	r->bottom += dy;
	return TRUE;
}
inline BOOL InflateRect(RECT *r, int dx, int dy)
{
	if (!r)
		return FALSE;
	r->left -= dx;
	r->right += dx;
	r->top -= dy;
	r->bottom += dy;
	return TRUE;
}
inline BOOL PtInRect(const RECT *r, POINT pt)
{
	return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
// The overlap of a and b; empty (all zero) and FALSE when they do not overlap.
inline BOOL IntersectRect(RECT *dst, const RECT *a, const RECT *b)
{
	if (!dst || !a || !b)
		return FALSE;
	RECT r = {a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
	          a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
	if (r.right <= r.left || r.bottom <= r.top) {
		SetRectEmpty(dst);
		return FALSE;
	}
	*dst = r;
	return TRUE;
}
inline BOOL UnionRect(RECT *dst, const RECT *a, const RECT *b)
{
	if (!dst || !a || !b)
		return FALSE;
	if (IsRectEmpty(a)) {
		*dst = *b;
		return !IsRectEmpty(b);
	}
	if (IsRectEmpty(b)) {
		*dst = *a;
		return TRUE;
	}
	RECT r = {a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
	          a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
	*dst = r;
	return TRUE;
}
inline int RectWidth(const RECT &r) { return r.right - r.left; }
inline int RectHeight(const RECT &r) { return r.bottom - r.top; }
