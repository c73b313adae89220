// d3dx9font.h: ID3DXFont, text drawn with glyphs rasterised by FreeType into texture pages and
// put on screen through an ID3DXSprite. Platform layer (d3dx), over the d3d9 device, FreeType
// and the DejaVu fonts (fonts-dejavu-core); Windows face names map to those files
// (D3DX_FontFileForFace). Limits: no GDI device context (GetDC gives a handle only the
// script-string functions of usp10.h measure with), no font fallback
// for characters the file lacks (they draw its missing-glyph box), no '&' prefix processing.
// Main thread only.
#pragma once

#include "platform/d3dx/d3dx9sprite.h"

#include <string>

// DrawText formats (values as GDI defines them).
#ifndef DT_TOP
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_RTLREADING 0x00020000
#endif

// Font creation values (as GDI defines them).
#ifndef FW_DONTCARE
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define LF_FACESIZE 32
#endif
#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif

#ifndef FIRE_HDC_DECLARED
#define FIRE_HDC_DECLARED
struct HDC__;
typedef HDC__ *HDC;
#endif

struct D3DXFONT_DESCW
{
	INT Height;
	UINT Width;
	UINT Weight;
	UINT MipLevels;
	BOOL Italic;
	BYTE CharSet;
	BYTE OutputPrecision;
	BYTE Quality;
	BYTE PitchAndFamily;
	WCHAR FaceName[LF_FACESIZE];
};
struct D3DXFONT_DESCA
{
	INT Height;
	UINT Width;
	UINT Weight;
	UINT MipLevels;
	BOOL Italic;
	BYTE CharSet;
	BYTE OutputPrecision;
	BYTE Quality;
	BYTE PitchAndFamily;
	CHAR FaceName[LF_FACESIZE];
};
typedef D3DXFONT_DESCW D3DXFONT_DESC;

#ifndef FIRE_TEXTMETRIC_DECLARED
#define FIRE_TEXTMETRIC_DECLARED
struct TEXTMETRICW
{
	LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
	    tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
	WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
	BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};
struct TEXTMETRICA
{
	LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
	    tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
	BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
	BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};
#endif

struct ID3DXFont : public IUnknown
{
	// The device the font was made for, with one reference added.
	virtual HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) = 0;
	// The creation values (the face as asked for, not the file it maps to).
	virtual HRESULT GetDescA(D3DXFONT_DESCA *pDesc) = 0;
	virtual HRESULT GetDescW(D3DXFONT_DESCW *pDesc) = 0;
	// Metrics in pixels: tmHeight = tmAscent + tmDescent is the line height DrawText uses.
	virtual BOOL GetTextMetricsA(TEXTMETRICA *pTextMetrics) = 0;
	virtual BOOL GetTextMetricsW(TEXTMETRICW *pTextMetrics) = 0;
	// GAP: there is no GDI here; always null.
	virtual HDC GetDC() = 0;
	// Glyph `Glyph` (a glyph index of the font file): its texture page (one reference added),
	// its pixels in that page, and the offset of those pixels from the pen at the top of the
	// line (x) / from the top of the line (y). Any out-pointer may be null.
	virtual HRESULT GetGlyphData(UINT Glyph, LPDIRECT3DTEXTURE9 *ppTexture, RECT *pBlackBox,
	                             POINT *pCellInc) = 0;
	// Rasterise ahead of drawing: characters First..Last, glyph indexes First..Last, or the
	// characters of a text (Count -1 = to the terminator).
	virtual HRESULT PreloadCharacters(UINT First, UINT Last) = 0;
	virtual HRESULT PreloadGlyphs(UINT First, UINT Last) = 0;
	virtual HRESULT PreloadTextA(LPCSTR pString, INT Count) = 0;
	virtual HRESULT PreloadTextW(LPCWSTR pString, INT Count) = 0;
	// Draws Count units of the text (-1 = to the terminator; UTF-16 surrogate pairs are one
	// character; the A form is text in the ANSI code page) in pRect with Format (DT_*) and
	// Color (0xAARRGGBB). With pSprite the glyphs go into that sprite's open batch (the caller
	// began it; its transform applies); without, the font draws through a sprite of its own.
	// Lines break at CR, LF and CR LF unless DT_SINGLELINE; DT_WORDBREAK also breaks between
	// words that would pass the right edge (a longer word keeps its own line). Glyphs are
	// clipped to pRect unless DT_NOCLIP. DT_CALCRECT draws nothing and sets pRect's right to
	// left + widest line and its bottom to top + the text height.
	// Returns the text height in pixels (with DT_VCENTER or DT_BOTTOM: from pRect's top to the
	// bottom of the text); 0 on failure or for an empty text.
	virtual INT DrawTextA(LPD3DXSPRITE pSprite, LPCSTR pString, INT Count, RECT *pRect, DWORD Format,
	                      D3DCOLOR Color) = 0;
	virtual INT DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR pString, INT Count, RECT *pRect, DWORD Format,
	                      D3DCOLOR Color) = 0;
	// Around a device reset. The glyph pages live in the managed pool and survive it.
	virtual HRESULT OnLostDevice() = 0;
	virtual HRESULT OnResetDevice() = 0;

	// The forms the engine's wide-character code calls by their generic names.
	HRESULT GetDesc(D3DXFONT_DESCW *pDesc) { return GetDescW(pDesc); }
	BOOL GetTextMetrics(TEXTMETRICW *pTextMetrics) { return GetTextMetricsW(pTextMetrics); }
	HRESULT PreloadText(LPCWSTR pString, INT Count) { return PreloadTextW(pString, Count); }
	INT DrawText(LPD3DXSPRITE pSprite, LPCWSTR pString, INT Count, RECT *pRect, DWORD Format, D3DCOLOR Color)
	{
		return DrawTextW(pSprite, pString, Count, pRect, Format, Color);
	}
	INT DrawText(LPD3DXSPRITE pSprite, LPCSTR pString, INT Count, RECT *pRect, DWORD Format, D3DCOLOR Color)
	{
		return DrawTextA(pSprite, pString, Count, pRect, Format, Color);
	}
};
typedef ID3DXFont *LPD3DXFONT;

extern const GUID IID_ID3DXFont;

// A new font (one reference). Height > 0 is the cell height (ascent + descent) in pixels,
// < 0 the character (em) height, 0 a default of 16; Width 0 keeps the face's proportions,
// otherwise it is the average character width. Weight 600 and above selects the bold file;
// Italic slants the glyphs. D3DERR_INVALIDCALL for a null device or out-pointer; E_FAIL (and a
// log line) when no font file can be found or read.
HRESULT D3DXCreateFontW(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels,
                        BOOL Italic, DWORD CharSet, DWORD OutputPrecision, DWORD Quality,
                        DWORD PitchAndFamily, LPCWSTR pFaceName, LPD3DXFONT *ppFont);
HRESULT D3DXCreateFontA(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels,
                        BOOL Italic, DWORD CharSet, DWORD OutputPrecision, DWORD Quality,
                        DWORD PitchAndFamily, LPCSTR pFaceName, LPD3DXFONT *ppFont);
HRESULT D3DXCreateFontIndirectW(LPDIRECT3DDEVICE9 pDevice, const D3DXFONT_DESCW *pDesc, LPD3DXFONT *ppFont);
HRESULT D3DXCreateFontIndirectA(LPDIRECT3DDEVICE9 pDevice, const D3DXFONT_DESCA *pDesc, LPD3DXFONT *ppFont);

inline HRESULT D3DXCreateFont(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels,
                              BOOL Italic, DWORD CharSet, DWORD OutputPrecision, DWORD Quality,
                              DWORD PitchAndFamily, LPCWSTR pFaceName, LPD3DXFONT *ppFont)
{
	return D3DXCreateFontW(pDevice, Height, Width, Weight, MipLevels, Italic, CharSet, OutputPrecision,
	                       Quality, PitchAndFamily, pFaceName, ppFont);
}
inline HRESULT D3DXCreateFontIndirect(LPDIRECT3DDEVICE9 pDevice, const D3DXFONT_DESCW *pDesc,
                                      LPD3DXFONT *ppFont)
{
	return D3DXCreateFontIndirectW(pDevice, pDesc, ppFont);
}

// The font file that stands for a Windows face name: DejaVu Sans for "System", "Arial",
// "Tahoma" and unknown faces, DejaVu Sans Mono for "Courier New", "Lucida Console" and other
// fixed-pitch faces (or an unknown face asked for with FIXED_PITCH / FF_MODERN), DejaVu Serif
// for "Times New Roman" and FF_ROMAN; the bold file from weight 600. Names compare without
// regard to case. Looked for at the fonts-dejavu-core path first, then anywhere under
// /usr/share/fonts, then the regular file of the family, then DejaVu Sans. False (path empty)
// when none exists.
bool D3DX_FontFileForFace(const char16_t *face, UINT weight, DWORD pitchAndFamily, std::string *path);

// The measuring call for text editing (the font has no GDI device context): x[i] is the pen
// position where DrawText puts unit i of a one-line text drawn at x 0 (x[count] its end; the
// second unit of a surrogate pair shares the first's x). x holds count + 1 entries.
// D3DERR_INVALIDCALL for a font not made by D3DXCreateFont or null arguments.
HRESULT D3DX_FontMeasureLine(ID3DXFont *font, const char16_t *text, int count, int *x);
// The font whose GetDC gave hdc, or null for any other handle.
ID3DXFont *D3DX_FontFromDC(HDC hdc);
