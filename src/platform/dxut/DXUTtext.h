// DXUTtext.h: CDXUTTextHelper, lines of text written down the screen with one D3DX font and
// an optional sprite. Platform layer (dxut), over the d3dx font and sprite. The helper owns
// nothing: the font and sprite stay the caller's. Main thread only.
#pragma once

#include "platform/d3dx/d3dx9font.h"

class CDXUTTextHelper
{
  public:
	// pFont may be null (every draw then fails with E_INVALIDARG); pSprite may be null (the
	// font draws through a sprite of its own). nLineHeight: pixels the insertion point moves
	// down after each line.
	CDXUTTextHelper(ID3DXFont *pFont9 = nullptr, ID3DXSprite *pSprite9 = nullptr, int nLineHeight = 15);
	void Init(ID3DXFont *pFont9 = nullptr, ID3DXSprite *pSprite9 = nullptr, int nLineHeight = 15);

	void SetInsertionPos(int x, int y)
	{
		m_pt.x = x;
		m_pt.y = y;
	}
	void SetForegroundColor(D3DXCOLOR clr) { m_clr = clr; }

	// Begin opens the sprite's batch (alpha blended, sorted by texture); End closes it. Lines
	// drawn between them share that batch.
	void Begin();
	void End();

	// One line at the insertion point (not clipped), then the point moves down one line.
	// The formatted forms use the wide formatter (%s takes a wide string) and cut at 511
	// characters. E_INVALIDARG without a font or text; E_FAIL when the font fails.
	HRESULT DrawTextLine(const WCHAR *strMsg);
	HRESULT DrawFormattedTextLine(const WCHAR *strMsg, ...);
	// The same into a rectangle with DrawText formats; the insertion point still moves down.
	HRESULT DrawTextLine(RECT &rc, DWORD dwFlags, const WCHAR *strMsg);
	HRESULT DrawFormattedTextLine(RECT &rc, DWORD dwFlags, const WCHAR *strMsg, ...);

  private:
	ID3DXFont *m_pFont9;
	ID3DXSprite *m_pSprite9;
	D3DXCOLOR m_clr;
	POINT m_pt;
	int m_nLineHeight;
	bool m_begun;
};
