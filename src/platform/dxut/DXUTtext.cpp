// DXUTtext.cpp: CDXUTTextHelper. Formatting goes through the platform's wide formatter, since
// the system's wide formats follow the Windows rule for %s.
#include "platform/dxut/DXUTtext.h"

#include "platform/win32/win_wformat.h"

#include <cstdarg>

CDXUTTextHelper::CDXUTTextHelper(ID3DXFont *pFont9, ID3DXSprite *pSprite9, int nLineHeight)
{
	Init(pFont9, pSprite9, nLineHeight);
}

void CDXUTTextHelper::Init(ID3DXFont *pFont9, ID3DXSprite *pSprite9, int nLineHeight)
{
	m_pFont9 = pFont9;
	m_pSprite9 = pSprite9;
	m_clr = D3DXCOLOR(1.f, 1.f, 1.f, 1.f);
	m_pt.x = 0;
	m_pt.y = 0;
	m_nLineHeight = nLineHeight;
	m_begun = false;
}

void CDXUTTextHelper::Begin()
{
	if (m_pSprite9 && !m_begun)
		m_begun = SUCCEEDED(m_pSprite9->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE));
}

void CDXUTTextHelper::End()
{
	if (m_pSprite9 && m_begun)
		m_pSprite9->End();
	m_begun = false;
}

HRESULT CDXUTTextHelper::DrawTextLine(const WCHAR *strMsg)
{
	RECT rc = {m_pt.x, m_pt.y, 0, 0};
	return DrawTextLine(rc, DT_NOCLIP, strMsg);
}

HRESULT CDXUTTextHelper::DrawTextLine(RECT &rc, DWORD dwFlags, const WCHAR *strMsg)
{
	if (!m_pFont9 || !strMsg)
		return E_INVALIDARG;
	// A sprite whose batch is not open cannot take glyphs: the font then draws on its own.
	ID3DXSprite *sprite = m_begun ? m_pSprite9 : nullptr;
	const INT h = m_pFont9->DrawTextW(sprite, strMsg, -1, &rc, dwFlags, (DWORD)m_clr);
	m_pt.y += m_nLineHeight;
	// An empty line draws nothing and is no failure.
	return (h == 0 && strMsg[0]) ? E_FAIL : S_OK;
}

// A formatted line, cut to the buffer and always terminated.
static void FormatLine(WCHAR (&buf)[512], const WCHAR *fmt, va_list args)
{
	WIN_vsnwprintf(buf, 512, fmt, args);
	buf[511] = 0;
}

HRESULT CDXUTTextHelper::DrawFormattedTextLine(const WCHAR *strMsg, ...)
{
	if (!strMsg)
		return E_INVALIDARG;
	WCHAR buf[512];
	va_list args;
	va_start(args, strMsg);
	FormatLine(buf, strMsg, args);
	va_end(args);
	return DrawTextLine(buf);
}

HRESULT CDXUTTextHelper::DrawFormattedTextLine(RECT &rc, DWORD dwFlags, const WCHAR *strMsg, ...)
{
	if (!strMsg)
		return E_INVALIDARG;
	WCHAR buf[512];
	va_list args;
	va_start(args, strMsg);
	FormatLine(buf, strMsg, args);
	va_end(args);
	return DrawTextLine(rc, dwFlags, buf);
}
