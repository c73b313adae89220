// d3dx9font.cpp: ID3DXFont over FreeType. Glyphs are rasterised on first use into 256x256
// A8R8G8B8 pages of the managed pool (white, coverage in alpha), so the sprite's
// texture-times-colour gives text in the requested colour. DrawText lays the text out in lines
// first (breaks, word wrap, tabs), then aligns, clips and queues one sprite per glyph.
#include "platform/d3dx/d3dx9font.h"
#include "platform/d3dx/d3dx9unknown.h"

#include "platform/win32/win_codepage.h"
#include "platform/win32/win_text.h"
#include "sys/dbg_console.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Creates fonts and measures and draws text with them. The four creation functions end in
// D3DXCreateFontIndirectW, which finds a font file, builds a Font and runs Init; the other methods
// rely on the face and metrics Init sets up. Drawing and measuring share one path: Advance asks
// GlyphByChar, which asks GlyphByIndex, which renders a missing glyph and has PlaceInPage find
// room for it. The glyph cache and page list only grow until the font is destroyed, so page
// numbers stored in glyphs stay valid.
const GUID IID_ID3DXFont = {0xd79dbb70, 0x5f21, 0x4d36, {0xbb, 0xc2, 0xff, 0x52, 0x5c, 0x21, 0x3c, 0xdc}};

namespace {

const int kPageSize = 256;
const int kPad = 1; // empty texels around each glyph, so linear filtering never bleeds

// One FreeType library for the process; faces are per font.
FT_Library Library()
{
	// The tried flag makes a failed start final: later calls return null at once, without a second
	// attempt or log line.
	static FT_Library lib = nullptr;
	static bool tried = false;
	if (!tried) {
		tried = true;
		if (FT_Init_FreeType(&lib) != 0) {
			lib = nullptr;
			S_LOG_ERR("D3DXCreateFont: FreeType cannot start\n");
		}
	}
	return lib;
}

struct Glyph
{
	int page = -1; // -1: nothing to draw (a space)
	// The glyph's texels within its page, without the padding around them.
	RECT src = {0, 0, 0, 0};
	int left = 0; // bitmap offset from the pen
	int top = 0;  // bitmap top above the baseline
	int advance = 0;
};

struct Line
{
	size_t begin, end; // code point range drawn
	int width;
};

// UTF-16 to code points; an unpaired surrogate becomes U+FFFD.
void DecodeUtf16(const char16_t *s, size_t n, std::vector<uint32_t> &out)
{
	out.clear();
	for (size_t i = 0; i < n;)
		out.push_back(WIN_NextUtf16(s, n, i));
}

// Length in UTF-16 units. A negative count reads to the terminator; otherwise count is an upper
// bound and a terminator still ends the text, so "abc" with count 10 gives 3.
size_t TextLength(const char16_t *s, INT count)
{
	size_t n = 0;
	if (count < 0) {
		while (s[n])
			++n;
		return n;
	}
	while (n < (size_t)count && s[n])
		++n;
	return n;
}

bool IsBreakSpace(uint32_t c)
{
	return c == ' ' || c == '\t';
}

// Fonts alive now, so that a device-context handle can be checked before it is used.
std::unordered_set<const void *> &LiveFonts()
{
	// Holds addresses only and owns nothing: the Font constructor adds an entry and the destructor
	// removes it.
	static std::unordered_set<const void *> fonts;
	return fonts;
}

class Font final : public D3DX_CUnknown<ID3DXFont, IID_ID3DXFont>
{
  public:
	Font(IDirect3DDevice9 *dev, const D3DXFONT_DESCW &desc) : m_dev(dev), m_desc(desc)
	{
		m_dev->AddRef();
		LiveFonts().insert(this);
	}
	HRESULT Init(const std::string &path);

	HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) override
	{
		if (!ppDevice)
			return D3DERR_INVALIDCALL;
		m_dev->AddRef();
		*ppDevice = m_dev;
		return S_OK;
	}
	HRESULT GetDescW(D3DXFONT_DESCW *pDesc) override
	{
		if (!pDesc)
			return D3DERR_INVALIDCALL;
		*pDesc = m_desc;
		return S_OK;
	}
	HRESULT GetDescA(D3DXFONT_DESCA *pDesc) override
	{
		if (!pDesc)
			return D3DERR_INVALIDCALL;
		// The two description structs have the same fields up to FaceName, so that part is copied
		// as bytes and just the name needs converting.
		memcpy(pDesc, &m_desc, offsetof(D3DXFONT_DESCA, FaceName));
		WideCharToMultiByte(CP_ACP, 0, m_desc.FaceName, -1, pDesc->FaceName, LF_FACESIZE, nullptr, nullptr);
		pDesc->FaceName[LF_FACESIZE - 1] = 0;
		return S_OK;
	}
	BOOL GetTextMetricsW(TEXTMETRICW *tm) override
	{
		if (!tm)
			return FALSE;
		*tm = m_metrics;
		return TRUE;
	}
	BOOL GetTextMetricsA(TEXTMETRICA *tm) override
	{
		if (!tm)
			return FALSE;
		// The LONG fields come first and match in both structs; from tmFirstChar on the character
		// fields are narrower, so they are set one by one.
		memcpy(tm, &m_metrics, offsetof(TEXTMETRICA, tmFirstChar));
		tm->tmFirstChar = (BYTE)m_metrics.tmFirstChar;
		// The wide value 0xFFFC does not fit a byte, so the ANSI form reports the highest byte
		// value instead.
		tm->tmLastChar = 0xFF;
		tm->tmDefaultChar = (BYTE)m_metrics.tmDefaultChar;
		tm->tmBreakChar = (BYTE)m_metrics.tmBreakChar;
		tm->tmItalic = m_metrics.tmItalic;
		tm->tmUnderlined = m_metrics.tmUnderlined;
		tm->tmStruckOut = m_metrics.tmStruckOut;
		tm->tmPitchAndFamily = m_metrics.tmPitchAndFamily;
		tm->tmCharSet = m_metrics.tmCharSet;
		return TRUE;
	}
	// GAP: no GDI here; the handle is the font itself, which only the script-string layer
	// (usp10.h) takes, to measure text as DrawText lays it out.
	HDC GetDC() override { return (HDC)(ID3DXFont *)this; }
	HRESULT GetGlyphData(UINT glyph, LPDIRECT3DTEXTURE9 *ppTexture, RECT *pBlackBox, POINT *pCellInc) override
	{
		const Glyph *g = GlyphByIndex(glyph);
		if (!g)
			return E_FAIL;
		if (ppTexture) {
			*ppTexture = g->page >= 0 ? m_pages[g->page] : nullptr;
			if (*ppTexture)
				(*ppTexture)->AddRef();
		}
		if (pBlackBox)
			*pBlackBox = g->src;
		// g->top counts upwards from the baseline, while the result counts downwards from the top
		// of the line: with ascent 13 and top 9 the glyph starts 4 pixels down.
		if (pCellInc)
			*pCellInc = POINT{g->left, m_metrics.tmAscent - g->top};
		return S_OK;
	}
	HRESULT PreloadCharacters(UINT first, UINT last) override
	{
		// The second bound is the last Unicode code point. It also ends the loop when last is the
		// largest UINT, where c <= last alone would hold forever.
		for (UINT c = first; c <= last && c <= 0x10FFFF; ++c)
			if (!GlyphByChar(c))
				return E_FAIL;
		return S_OK;
	}
	HRESULT PreloadGlyphs(UINT first, UINT last) override
	{
		for (UINT g = first; g <= last && g < (UINT)m_face->num_glyphs; ++g)
			if (!GlyphByIndex(g))
				return E_FAIL;
		return S_OK;
	}
	HRESULT PreloadTextW(LPCWSTR s, INT count) override
	{
		if (!s)
			return D3DERR_INVALIDCALL;
		// m_cps is scratch space shared with DrawTextW; each call replaces its contents.
		DecodeUtf16(s, TextLength(s, count), m_cps);
		for (uint32_t c : m_cps)
			if (!GlyphByChar(c))
				return E_FAIL;
		return S_OK;
	}
	HRESULT PreloadTextA(LPCSTR s, INT count) override
	{
		if (!s)
			return D3DERR_INVALIDCALL;
		std::u16string w;
		if (!AnsiToWide(s, count, w))
			return E_FAIL;
		return PreloadTextW(w.c_str(), (INT)w.size());
	}
	INT DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR s, INT count, RECT *pRect, DWORD format,
	              D3DCOLOR color) override;
	INT DrawTextA(LPD3DXSPRITE pSprite, LPCSTR s, INT count, RECT *pRect, DWORD format,
	              D3DCOLOR color) override
	{
		if (!s)
			return 0;
		std::u16string w;
		if (!AnsiToWide(s, count, w))
			return 0;
		return DrawTextW(pSprite, w.c_str(), (INT)w.size(), pRect, format, color);
	}
	// Only the font's own sprite is told. A sprite passed to DrawTextW belongs to the caller, who
	// must handle the reset for it.
	HRESULT OnLostDevice() override { return m_sprite ? m_sprite->OnLostDevice() : S_OK; }
	HRESULT OnResetDevice() override { return m_sprite ? m_sprite->OnResetDevice() : S_OK; }

  private:
	// Also runs for a font whose Init failed halfway, hence the null checks on the sprite and the
	// face. The device is released last, after the things made on it.
	~Font()
	{
		LiveFonts().erase(this);
		for (IDirect3DTexture9 *t : m_pages)
			t->Release();
		if (m_sprite)
			m_sprite->Release();
		if (m_face)
			FT_Done_Face(m_face);
		m_dev->Release();
	}
	static bool AnsiToWide(LPCSTR s, INT count, std::u16string &out)
	{
		// A count past the terminator is cut there, as in TextLength.
		int n = count < 0 ? (int)strlen(s) : (int)strnlen(s, (size_t)count);
		out.clear();
		// MultiByteToWideChar returns 0 for an empty input as well as for an error, so empty text
		// is accepted before the call.
		if (n == 0)
			return true;
		// The first call only asks for the size; the second must then write exactly that many
		// units.
		int need = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
		if (need <= 0)
			return false;
		out.resize((size_t)need);
		return MultiByteToWideChar(CP_ACP, 0, s, n, &out[0], need) == need;
	}
  public:
	// Pen positions of one line of text as DrawTextW places its characters (no tab expansion).
	void MeasureLine(const char16_t *s, int n, int *x)
	{
		int pen = 0;
		for (int i = 0; i < n; ++i) {
			x[i] = pen;
			uint32_t c = s[i];
			if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
				// Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
				c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
				x[++i] = pen; // the pair's second unit shares the character's edge
			} else if (c >= 0xD800 && c <= 0xDFFF) {
				// The same replacement DecodeUtf16 makes, so measured and drawn widths agree.
				c = 0xFFFD;
			}
			pen += Advance(c, pen, 0);
		}
		x[n] = pen;
	}

  private:
	const Glyph *GlyphByChar(uint32_t c)
	{
		// Control characters have no glyph and no width (tabs are laid out by DrawText).
		if (c < 0x20 || c == 0x7F) {
			static const Glyph none;
			return &none;
		}
		// FreeType returns index 0 for a character the face lacks. All such characters therefore
		// share one cache entry, the missing-glyph picture.
		return GlyphByIndex(FT_Get_Char_Index(m_face, c));
	}
	const Glyph *GlyphByIndex(UINT index);
	bool PlaceInPage(int w, int h, int *page, int *x, int *y);
	int Advance(uint32_t c, int pen, DWORD format);
	void LayoutLines(const std::vector<uint32_t> &cps, DWORD format, int limit, std::vector<Line> &lines);

	IDirect3DDevice9 *m_dev;
	D3DXFONT_DESCW m_desc;
	FT_Face m_face = nullptr;
	TEXTMETRICW m_metrics = {};
	ID3DXSprite *m_sprite = nullptr;
	std::unordered_map<UINT, Glyph> m_glyphs;
	std::vector<IDirect3DTexture9 *> m_pages;
	// The next free x, the top of the current row, and the height of the tallest glyph placed in
	// that row.
	int m_penX = 0, m_penY = 0, m_rowH = 0; // shelf packing in the last page
	std::vector<uint32_t> m_cps;
	std::vector<Line> m_lines;
};

// Opens the face, sets size and slant, derives the metrics and creates the sprite. Size and slant
// must be set before the first glyph is loaded, because GlyphByIndex keeps each glyph as first
// rendered. On failure the caller releases the font, and the destructor frees what was made so
// far.
HRESULT Font::Init(const std::string &path)
{
	FT_Library lib = Library();
	if (!lib)
		return E_FAIL;
	if (FT_New_Face(lib, path.c_str(), 0, &m_face) != 0) {
		m_face = nullptr;
		S_LOG_ERR("D3DXCreateFont: cannot read the font file %s\n", path.c_str());
		return E_FAIL;
	}
	FT_Size_RequestRec req = {};
	if (m_desc.Height < 0) {
		req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
		// A negative height is the em size. FreeType takes sizes in 1/64 pixel, so -16 becomes 16
		// * 64 = 1024; widening before the negation keeps the smallest INT from overflowing.
		req.height = (FT_Long)(-(int64_t)m_desc.Height) * 64;
	} else {
		// The cell height is ascent + descent and the cell width the average character
		// width: the meanings of a positive height and of the width in a Windows font request.
		req.type = FT_SIZE_REQUEST_TYPE_CELL;
		req.height = (FT_Long)(m_desc.Height ? m_desc.Height : 16) * 64;
	}
	req.width = (FT_Long)std::min<UINT>(m_desc.Width, 4096) * 64;
	// Heights above 4096 pixels are refused, while a larger width was merely clamped above.
	if (req.height > 4096 * 64 || FT_Request_Size(m_face, &req) != 0) {
		S_LOG_ERR("D3DXCreateFont: the size %d cannot be set for %s\n", (int)m_desc.Height, path.c_str());
		return E_FAIL;
	}
	if (m_desc.Italic) {
		// 16.16 fixed point: 0x3800 / 0x10000 is about 0.219, so a point 16 pixels above the
		// baseline moves 3.5 pixels to the right.
		FT_Matrix shear = {0x10000, 0x3800, 0, 0x10000}; // about 12 degrees
		FT_Set_Transform(m_face, &shear, nullptr);
	}
	const FT_Size_Metrics &sm = m_face->size->metrics;
	TEXTMETRICW &tm = m_metrics;
	// Adding 32 before the shift rounds 1/64 pixels to the nearest whole pixel.
	tm.tmAscent = (LONG)((sm.ascender + 32) >> 6);
	// For a requested cell height the descent takes the remainder, so rounding cannot change the
	// line height: height 16 with ascent 13 gives descent 3. If the ascent alone exceeds the
	// request, the descent becomes 0 and the line grows to the ascent.
	if (m_desc.Height > 0)
		tm.tmDescent = m_desc.Height - tm.tmAscent;
	else
		tm.tmDescent = (LONG)((-sm.descender + 32) >> 6);
	if (tm.tmDescent < 0)
		tm.tmDescent = 0;
	tm.tmHeight = tm.tmAscent + tm.tmDescent;
	tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - (LONG)sm.y_ppem);
	// Rounded up, so the widest advance is not understated.
	tm.tmMaxCharWidth = (LONG)((sm.max_advance + 63) >> 6);
	tm.tmWeight = m_desc.Weight ? (LONG)m_desc.Weight : FW_NORMAL;
	tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
	tm.tmFirstChar = 0x20;
	tm.tmLastChar = 0xFFFC;
	tm.tmDefaultChar = 0x1F;
	tm.tmBreakChar = 0x20;
	tm.tmItalic = m_desc.Italic ? 1 : 0;
	const bool fixed = FT_IS_FIXED_WIDTH(m_face);
	// GDI's inverted flag: TMPF_FIXED_PITCH set means a variable-pitch font.
	tm.tmPitchAndFamily =
	    (BYTE)(TMPF_VECTOR | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH) | (fixed ? FF_MODERN : FF_SWISS));
	tm.tmCharSet = m_desc.CharSet;
	// The width of 'x' stands for the average and sets the tab stops in Advance. This already
	// renders a glyph, and so normally opens the first page.
	const Glyph *x = GlyphByChar('x');
	tm.tmAveCharWidth = x ? x->advance : tm.tmMaxCharWidth / 2;
	return D3DXCreateSprite(m_dev, &m_sprite);
}

// A free spot of w x h texels, opening a new page when the last one is full.
bool Font::PlaceInPage(int w, int h, int *page, int *x, int *y)
{
	// Anything larger would not fit even an empty page. Past this check, a new page always has
	// room.
	if (w > kPageSize || h > kPageSize)
		return false;
	if (!m_pages.empty()) {
		// With m_penX 250 and w 12 the right edge would be 262, past 256, so the glyph starts a
		// new row below the tallest one of the current row.
		if (m_penX + w > kPageSize) {
			m_penX = 0;
			m_penY += m_rowH;
			m_rowH = 0;
		}
		if (m_penY + h <= kPageSize) {
			*page = (int)m_pages.size() - 1;
			*x = m_penX;
			*y = m_penY;
			m_penX += w;
			m_rowH = std::max(m_rowH, h);
			return true;
		}
	}
	IDirect3DTexture9 *tex = nullptr;
	HRESULT hr =
	    m_dev->CreateTexture(kPageSize, kPageSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
	if (FAILED(hr)) {
		S_LOG_ERR("ID3DXFont: no glyph page (0x%08x)\n", (unsigned)hr);
		return false;
	}
	D3DLOCKED_RECT lr;
	// A new texture's contents are not defined. Clearing it makes the padding transparent, since
	// GlyphByIndex writes only the glyph's own texels.
	if (SUCCEEDED(tex->LockRect(0, &lr, nullptr, 0))) {
		for (int row = 0; row < kPageSize; ++row)
			memset((uint8_t *)lr.pBits + row * lr.Pitch, 0, kPageSize * 4);
		tex->UnlockRect(0);
	}
	m_pages.push_back(tex);
	m_penX = w;
	m_penY = 0;
	m_rowH = h;
	*page = (int)m_pages.size() - 1;
	*x = 0;
	*y = 0;
	return true;
}

// Returns the cached glyph or renders it now; null when the index is out of range or a step fails.
// Failures are not cached, so the next request tries again. The pointer stays valid as the cache
// grows, because unordered_map does not move its elements.
const Glyph *Font::GlyphByIndex(UINT index)
{
	auto it = m_glyphs.find(index);
	if (it != m_glyphs.end())
		return &it->second;
	if (index >= (UINT)m_face->num_glyphs)
		return nullptr;
	const bool mono = m_desc.Quality == NONANTIALIASED_QUALITY;
	if (FT_Load_Glyph(m_face, index, FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)) !=
	    0)
		return nullptr;
	// The slot belongs to the face and the next FT_Load_Glyph overwrites it, so everything needed
	// is copied out before returning.
	const FT_GlyphSlot slot = m_face->glyph;
	const FT_Bitmap &bm = slot->bitmap;
	Glyph g;
	g.advance = (int)((slot->advance.x + 32) >> 6);
	g.left = slot->bitmap_left;
	g.top = slot->bitmap_top;
	// A glyph without pixels, such as a space, takes no page room: page stays -1 and only the
	// advance matters.
	if (bm.width > 0 && bm.rows > 0) {
		int page, x, y;
		if (!PlaceInPage((int)bm.width + 2 * kPad, (int)bm.rows + 2 * kPad, &page, &x, &y))
			return nullptr;
		g.page = page;
		// A 10 x 12 bitmap placed at (0, 0) reserves 12 x 14 texels and gets src {1, 1, 11, 13}.
		g.src = RECT{x + kPad, y + kPad, x + kPad + (LONG)bm.width, y + kPad + (LONG)bm.rows};
		D3DLOCKED_RECT lr;
		// Locking with src makes pBits point at the glyph's first texel, so the loops below count
		// from 0.
		if (FAILED(m_pages[page]->LockRect(0, &lr, &g.src, 0)))
			return nullptr;
		for (unsigned row = 0; row < bm.rows; ++row) {
			// FreeType's pitch can be negative for bitmaps stored bottom-up, so the offset must be
			// signed.
			const uint8_t *in = bm.buffer + (ptrdiff_t)row * bm.pitch;
			uint8_t *out = (uint8_t *)lr.pBits + (size_t)row * lr.Pitch;
			for (unsigned col = 0; col < bm.width; ++col) {
				// Mono bitmaps pack eight pixels in a byte, leftmost in the highest bit: column 10
				// is bit 5 of byte 1. The result is scaled to 0 or 255; other bitmaps hold one
				// coverage byte per pixel.
				uint8_t a = bm.pixel_mode == FT_PIXEL_MODE_MONO
				                ? ((in[col >> 3] >> (7 - (col & 7))) & 1) * 255
				                : in[col];
				out[col * 4 + 0] = 255; // B, G, R: white, tinted by the draw colour
				out[col * 4 + 1] = 255;
				out[col * 4 + 2] = 255;
				out[col * 4 + 3] = a;
			}
		}
		m_pages[page]->UnlockRect(0);
	}
	return &(m_glyphs[index] = g);
}

// The pen advance of one character at pen position `pen` (from the line's start).
int Font::Advance(uint32_t c, int pen, DWORD format)
{
	if (c == '\t' && (format & DT_EXPANDTABS)) {
		// Tab stops every eight average character widths (DT_TABSTOP's count is not supported).
		const int stop = std::max<int>(1, 8 * m_metrics.tmAveCharWidth);
		// Moves to the next stop strictly after pen: with stops every 56 pixels, pen 60 gives (1 +
		// 1) * 56 - 60 = 52, and pen 56 gives a full 56.
		return (pen / stop + 1) * stop - pen;
	}
	const Glyph *g = GlyphByChar(c);
	return g ? g->advance : 0;
}

// Splits the text into lines without drawing. With wrapping, each line ends before the spaces at
// its break and its width leaves them out; without it, trailing spaces count. limit matters only
// for wrapping.
void Font::LayoutLines(const std::vector<uint32_t> &cps, DWORD format, int limit, std::vector<Line> &lines)
{
	lines.clear();
	const bool single = (format & DT_SINGLELINE) != 0;
	const bool wrap = !single && (format & DT_WORDBREAK);
	size_t p = 0;
	const size_t n = cps.size();
	for (;;) {
		// One paragraph: up to the next CR, LF or CR LF.
		size_t end = p;
		if (single)
			end = n;
		else
			while (end < n && cps[end] != '\n' && cps[end] != '\r')
				++end;
		size_t lineStart = p;
		int pen = 0;
		size_t breakAt = 0; // first character of the word after the last space run (0: none)
		int widthAtBreak = 0;
		size_t endAtBreak = p; // one past the last non-space character before that space run
		size_t lastInk = p;    // one past the last non-space character
		int widthAtInk = 0;
		for (size_t i = p; i < end;) {
			const uint32_t c = cps[i];
			const int adv = Advance(c, pen, format);
			if (wrap && !IsBreakSpace(c)) {
				// A word starts here, so the line could end before it. The end and width noted are
				// those of the last visible character, before the spaces.
				if (i > lineStart && IsBreakSpace(cps[i - 1])) {
					breakAt = i;
					widthAtBreak = widthAtInk;
					endAtBreak = lastInk;
				}
				// With 10-pixel characters and limit 30, "ab cd" reaches pen 30 at 'c'; 40 is too
				// wide, so the line "ab" of width 20 is stored and layout restarts at 'c'. With no
				// earlier break in the line, the word runs past the limit instead.
				if (pen + adv > limit && breakAt > lineStart) {
					lines.push_back(Line{lineStart, endAtBreak, widthAtBreak});
					lineStart = i = breakAt;
					pen = 0;
					// Clearing the break lets an overlong word at the start of the new line go
					// through; otherwise it would break at the same place again.
					breakAt = 0;
					lastInk = lineStart;
					widthAtInk = 0;
					continue;
				}
			}
			pen += adv;
			if (!IsBreakSpace(c)) {
				lastInk = i + 1;
				widthAtInk = pen;
			}
			++i;
		}
		if (wrap)
			lines.push_back(Line{lineStart, lastInk > lineStart ? lastInk : lineStart, widthAtInk});
		else
			lines.push_back(Line{lineStart, end, pen});
		if (end >= n)
			break;
		// CR LF counts as one break. "a", LF, LF, "b" gives three lines, the middle one empty.
		p = end + ((cps[end] == '\r' && end + 1 < n && cps[end + 1] == '\n') ? 2 : 1);
		if (p >= n)
			break; // a final line break opens no empty line
	}
}

INT Font::DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR s, INT count, RECT *pRect, DWORD format, D3DCOLOR color)
{
	if (!s)
		return 0;
	RECT rc = pRect ? *pRect : RECT{0, 0, 0, 0};
	// Without a rectangle there is nowhere to store a measurement, so DT_CALCRECT returns 0. Other
	// calls draw from the origin, unclipped, since clipping to the empty rectangle would remove
	// everything.
	if (!pRect) {
		if (format & DT_CALCRECT)
			return 0;
		format |= DT_NOCLIP;
	}
	DecodeUtf16(s, TextLength(s, count), m_cps);
	if (m_cps.empty()) {
		if ((format & DT_CALCRECT) && pRect) {
			pRect->right = pRect->left;
			pRect->bottom = pRect->top;
		}
		return 0;
	}
	// Measuring and drawing use the same layout, so a DT_CALCRECT result matches what is drawn
	// later with the same width and format.
	LayoutLines(m_cps, format, (int)(rc.right - rc.left), m_lines);
	const int lineH = m_metrics.tmHeight;
	const int textH = (int)m_lines.size() * lineH;
	if (format & DT_CALCRECT) {
		int widest = 0;
		for (const Line &l : m_lines)
			widest = std::max(widest, l.width);
		pRect->right = pRect->left + widest;
		pRect->bottom = pRect->top + textH;
		return textH;
	}

	int y = rc.top;
	// DT_BOTTOM wins if both flags are set. Text taller than the rectangle then starts above its
	// top.
	if (format & DT_BOTTOM)
		y = rc.bottom - textH;
	else if (format & DT_VCENTER)
		y = rc.top + ((rc.bottom - rc.top) - textH) / 2;

	ID3DXSprite *sprite = pSprite ? pSprite : m_sprite;
	// The font's own sprite is begun and ended within this call; a caller's sprite is used in its
	// open batch and left open.
	if (!pSprite && FAILED(m_sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE)))
		return 0;
	const bool clip = !(format & DT_NOCLIP);
	bool ok = true;
	int lineTop = y;
	for (const Line &l : m_lines) {
		int x = rc.left;
		if (format & DT_CENTER)
			x = rc.left + ((rc.right - rc.left) - l.width) / 2;
		else if (format & DT_RIGHT)
			x = rc.right - l.width;
		int pen = 0;
		const int baseline = lineTop + m_metrics.tmAscent;
		for (size_t i = l.begin; i < l.end; ++i) {
			const uint32_t c = m_cps[i];
			const int adv = Advance(c, pen, format);
			const Glyph *g = GlyphByChar(c);
			if (g && g->page >= 0) {
				RECT src = g->src;
				// The baseline is shared by the line and each glyph hangs from it: lineTop 100,
				// ascent 13 and top 9 put the glyph's first row at 104.
				LONG dx = x + pen + g->left, dy = baseline - g->top;
				// The right and bottom edges are taken before any cut, so trimming the left or top
				// does not disturb the overhang computed for the other sides.
				LONG dr = dx + (src.right - src.left), db = dy + (src.bottom - src.top);
				if (clip) {
					// Cut the glyph to the rectangle, moving its texel window with it.
					if (dx < rc.left) {
						// With rc.left 10 and dx 7, three texel columns are dropped and the rest
						// starts at 10, so the visible part keeps its place.
						src.left += rc.left - dx;
						dx = rc.left;
					}
					if (dy < rc.top) {
						src.top += rc.top - dy;
						dy = rc.top;
					}
					if (dr > rc.right)
						src.right -= dr - rc.right;
					if (db > rc.bottom)
						src.bottom -= db - rc.bottom;
				}
				// A glyph wholly outside the rectangle ends up with an empty or inverted src and
				// is skipped.
				if (src.right > src.left && src.bottom > src.top) {
					D3DXVECTOR3 pos((float)dx, (float)dy, 0.f);
					if (FAILED(sprite->Draw(m_pages[g->page], &src, nullptr, &pos, color)))
						ok = false;
				}
			}
			pen += adv;
		}
		lineTop += lineH;
	}
	if (!pSprite && FAILED(m_sprite->End()))
		ok = false;
	if (!ok)
		return 0;
	if (format & (DT_VCENTER | DT_BOTTOM))
		return y + textH - rc.top;
	return textH;
}

} // namespace

HRESULT D3DXCreateFontIndirectW(LPDIRECT3DDEVICE9 pDevice, const D3DXFONT_DESCW *pDesc, LPD3DXFONT *ppFont)
{
	if (!ppFont)
		return D3DERR_INVALIDCALL;
	*ppFont = nullptr;
	if (!pDevice || !pDesc)
		return D3DERR_INVALIDCALL;
	D3DXFONT_DESCW desc = *pDesc;
	// The caller's name may fill the whole array, so the copy is terminated before it is used as a
	// string.
	desc.FaceName[LF_FACESIZE - 1] = 0;
	std::string path;
	if (!D3DX_FontFileForFace(desc.FaceName, desc.Weight, desc.PitchAndFamily, &path)) {
		S_LOG_ERR("D3DXCreateFont: no font file (DejaVu) under /usr/share/fonts\n");
		return E_FAIL;
	}
	Font *f = new (std::nothrow) Font(pDevice, desc);
	if (!f)
		return E_OUTOFMEMORY;
	HRESULT hr = f->Init(path);
	if (FAILED(hr)) {
		f->Release();
		return hr;
	}
	*ppFont = f;
	return S_OK;
}

HRESULT D3DXCreateFontIndirectA(LPDIRECT3DDEVICE9 pDevice, const D3DXFONT_DESCA *pDesc, LPD3DXFONT *ppFont)
{
	if (!pDesc)
		return D3DERR_INVALIDCALL;
	D3DXFONT_DESCW w;
	memcpy(&w, pDesc, offsetof(D3DXFONT_DESCW, FaceName));
	// With the array zeroed and one unit held back from the conversion, the wide name stays
	// terminated.
	memset(w.FaceName, 0, sizeof w.FaceName);
	char face[LF_FACESIZE];
	memcpy(face, pDesc->FaceName, LF_FACESIZE);
	face[LF_FACESIZE - 1] = 0;
	MultiByteToWideChar(CP_ACP, 0, face, -1, w.FaceName, LF_FACESIZE - 1);
	return D3DXCreateFontIndirectW(pDevice, &w, ppFont);
}

// The numeric fields of a font description, the face name left empty.
template <class Desc>
static Desc FontDesc(INT Height, UINT Width, UINT Weight, UINT MipLevels, BOOL Italic, DWORD CharSet,
                     DWORD OutputPrecision, DWORD Quality, DWORD PitchAndFamily)
{
	Desc d = {};
	d.Height = Height;
	d.Width = Width;
	d.Weight = Weight;
	d.MipLevels = MipLevels;
	d.Italic = Italic;
	d.CharSet = (BYTE)CharSet;
	d.OutputPrecision = (BYTE)OutputPrecision;
	d.Quality = (BYTE)Quality;
	d.PitchAndFamily = (BYTE)PitchAndFamily;
	return d;
}

HRESULT D3DXCreateFontW(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels,
                        BOOL Italic, DWORD CharSet, DWORD OutputPrecision, DWORD Quality,
                        DWORD PitchAndFamily, LPCWSTR pFaceName, LPD3DXFONT *ppFont)
{
	D3DXFONT_DESCW d = FontDesc<D3DXFONT_DESCW>(Height, Width, Weight, MipLevels, Italic, CharSet,
	                                            OutputPrecision, Quality, PitchAndFamily);
	// At most 31 units are copied into the zeroed array, which leaves the terminator; a null name
	// leaves the face empty.
	for (int i = 0; pFaceName && i < LF_FACESIZE - 1 && pFaceName[i]; ++i)
		d.FaceName[i] = pFaceName[i];
	return D3DXCreateFontIndirectW(pDevice, &d, ppFont);
}

HRESULT D3DXCreateFontA(LPDIRECT3DDEVICE9 pDevice, INT Height, UINT Width, UINT Weight, UINT MipLevels,
                        BOOL Italic, DWORD CharSet, DWORD OutputPrecision, DWORD Quality,
                        DWORD PitchAndFamily, LPCSTR pFaceName, LPD3DXFONT *ppFont)
{
	D3DXFONT_DESCA d = FontDesc<D3DXFONT_DESCA>(Height, Width, Weight, MipLevels, Italic, CharSet,
	                                            OutputPrecision, Quality, PitchAndFamily);
	if (pFaceName)
		strncpy(d.FaceName, pFaceName, LF_FACESIZE - 1);
	return D3DXCreateFontIndirectA(pDevice, &d, ppFont);
}

HRESULT D3DX_FontMeasureLine(ID3DXFont *font, const char16_t *text, int count, int *x)
{
	// The cast fails for null and for other ID3DXFont implementations, which have no MeasureLine.
	Font *f = dynamic_cast<Font *>(font);
	if (!f || !x || count < 0 || (count > 0 && !text))
		return D3DERR_INVALIDCALL;
	f->MeasureLine(text, count, x);
	return S_OK;
}

ID3DXFont *D3DX_FontFromDC(HDC hdc)
{
	ID3DXFont *font = (ID3DXFont *)hdc;
	// The handle is looked up by address and not dereferenced, so one whose font has been
	// destroyed gives null. No reference is added.
	return hdc && LiveFonts().count(font) ? font : nullptr;
}
