// DXUTgui_res.cpp: the dialog resource manager (shared fonts, textures, sprite and state block
// that follow the device), the skin rectangle table, the built-in skin and the default elements.
// Subsystem: GUI.
#include "gui/DXUTgui.h"
#include "gfx/g_textur.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_rect.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Skin rectangle table

RECT DlgTextureCoords[11][12] = {
    {{0, 160, 127, 191}},
    {},
    {{0, 0, 127, 31}, {128, 0, 255, 31}},
    {{0, 64, 31, 95}, {32, 64, 61, 95}},
    {{64, 64, 95, 95}, {96, 64, 127, 95}},
    {{0, 32, 255, 63}, {224, 64, 255, 96}, {0, 96, 127, 159}, {0, 160, 127, 191}},
    {{0, 222, 255, 255}, {132, 64, 160, 96}},
    {{224, 128, 255, 159}, {224, 96, 255, 127}, {224, 160, 255, 192}, {196, 64, 224, 95}},
    {},
    {},
    {},
};

namespace {

// Rows 8 and 9 (edit boxes) from a base rectangle and a border, row 10 (list box).
struct SkinTableInit
{
	// Runs during this file's dynamic initialization, when the table's constant rows are already
	// in place. Until then rows 8 and 9, and row 10, are all zeros, so code that reads them from
	// another file's static initializer may see empty rectangles.
	SkinTableInit()
	{
		const RECT B = {0, 32, 255, 64};
		const int b = 8;
		// The centre comes first, then the border pieces from left to right and top to bottom.
		// With a base of 0,32,255,64 and a border of 8 the centre is 8,40,247,56 and the top left
		// corner is 0,32,8,40.
		const RECT rows[9] = {
		    {B.left + b, B.top + b, B.right - b, B.bottom - b}, {B.left, B.top, B.left + b, B.top + b},
		    {B.left + b, B.top, B.right - b, B.top + b},        {B.right - b, B.top, B.right, B.top + b},
		    {B.left, B.top + b, B.left + b, B.bottom - b},      {B.right - b, B.top + b, B.right, B.bottom - b},
		    {B.left, B.bottom - b, B.left + b, B.bottom},       {B.left + b, B.bottom - b, B.right - b, B.bottom},
		    {B.right - b, B.bottom - b, B.right, B.bottom},
		};
		for (int i = 0; i < 9; ++i) {
			DlgTextureCoords[8][i] = rows[i];
			DlgTextureCoords[9][i] = rows[i];
		}
		// Row 9 has one rectangle more than row 8. InitDefaultElements gives it centred text.
		DlgTextureCoords[9][9] = RECT{0, 128, 32, 255};
		DlgTextureCoords[10][0] = RECT{0, 96, 127, 159};
		DlgTextureCoords[10][1] = RECT{0, 160, 127, 191};
	}
} skinTableInit;

// ---------------------------------------------------------------------------------------------
// The built-in skin: drawn here into a 256 x 256 A8R8G8B8 image, its parts at the table's
// rectangles as they stand at start-up, and wrapped as a DDS file.

struct Canvas
{
	// Rows run from the top down without padding, and each pixel is 0xAARRGGBB, so the array can
	// be copied unchanged behind the DDS header.
	DWORD px[256 * 256] = {};
	void Fill(int l, int t, int r, int b, DWORD c)
	{
		// The right and bottom edges are exclusive. Pixels outside the image are skipped, so a
		// rectangle that reaches past 256 is clipped and one with r <= l draws nothing.
		for (int y = t; y < b; ++y)
			for (int x = l; x < r; ++x)
				if (x >= 0 && x < 256 && y >= 0 && y < 256)
					px[y * 256 + x] = c;
	}
	// A panel: a light one-pixel frame around a vertical grey gradient.
	void Panel(const RECT &r, int top, int bottom)
	{
		const int h = r.bottom - r.top;
		for (int y = r.top; y < r.bottom; ++y) {
			// The first row gets top and the last gets bottom. For a height of 31 from 0xF0 to
			// 0x90, row 15 is 240 - 96 * 15 / 30 = 192. The test on h keeps a one-row panel from
			// dividing by zero.
			const int g = h > 1 ? top + (bottom - top) * (y - r.top) / (h - 1) : top;
			Fill(r.left, y, r.right, y + 1, 0xFF000000u | (DWORD)g << 16 | (DWORD)g << 8 | (DWORD)g);
		}
		// The frame goes over the gradient, so it must come second. Left is drawn after bottom and
		// right after top, which makes the bottom left corner light and the top right corner dark.
		Fill(r.left, r.top, r.right, r.top + 1, 0xFFFFFFFF);
		Fill(r.left, r.bottom - 1, r.right, r.bottom, 0xFF606060);
		Fill(r.left, r.top, r.left + 1, r.bottom, 0xFFFFFFFF);
		Fill(r.right - 1, r.top, r.right, r.bottom, 0xFF606060);
	}
	// A mark in the middle of r: a filled square (check) or a diamond (radio).
	void Mark(const RECT &r, bool diamond)
	{
		// The mark reaches s pixels each way from the centre. For 32,64,61,95 that is a centre of
		// 46,79 and s = 29 / 4 = 7, a square 15 pixels wide. No background is drawn, so what lies
		// around the mark keeps its earlier pixels.
		const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = (r.right - r.left) / 4;
		for (int y = cy - s; y <= cy + s; ++y)
			for (int x = cx - s; x <= cx + s; ++x)
				if (!diamond || (abs(x - cx) + abs(y - cy)) <= s)
					Fill(x, y, x + 1, y + 1, 0xFF202020);
	}
	// An arrow: a triangle pointing up or down in r.
	void Arrow(const RECT &r, bool up)
	{
		Panel(r, 0xE0, 0xA0);
		const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = (r.right - r.left) / 4;
		// Works from the tip to the base, each row two pixels wider than the last. For the drop
		// button 224,64,255,96 the tip is one pixel at y = 83 and the base is 15 pixels wide at y
		// = 76.
		for (int i = 0; i <= s; ++i) {
			const int y = up ? cy - s / 2 + i : cy + s / 2 - i;
			Fill(cx - i, y, cx + i + 1, y + 1, 0xFF202020);
		}
	}
};

// Paints the parts in order, later ones over earlier ones where rectangles overlap, then puts a
// 128-byte header before the pixels. It reads the live table, so it must run after skinTableInit
// has filled row 8, or the edit text area would be empty.
std::vector<BYTE> MakeSkin()
{
	static Canvas c; // 256 KiB: kept off the stack
	const RECT(&T)[11][12] = DlgTextureCoords;
	// Alpha zero everywhere first: what no part covers stays transparent, such as the area around
	// the check and radio marks.
	c.Fill(0, 0, 256, 256, 0);
	c.Panel(T[5][0], 0xF0, 0xC0); // combo main area, also the edit box frame region
	// Has to follow the combo panel, since 8,40,247,56 lies inside it. Drawn the other way round,
	// the gradient would cover the white.
	c.Fill(T[8][0].left, T[8][0].top, T[8][0].right, T[8][0].bottom, 0xFFFFFFFF); // edit text area
	c.Panel(T[2][0], 0xF0, 0x90);                                                 // button face
	c.Fill(T[2][1].left, T[2][1].top, T[2][1].right, T[2][1].bottom, 0xFFFFFFFF);  // button fill layer
	c.Panel(T[3][0], 0xFF, 0xD0);                                                 // check box
	c.Mark(T[3][1], false);
	c.Panel(T[4][0], 0xFF, 0xD0); // radio button
	c.Mark(T[4][1], true);
	c.Arrow(T[5][1], false);                                                         // combo drop button
	c.Panel(T[5][2], 0xFF, 0xE8);                                                    // drop-down list
	// T[5][3] has the same coordinates as T[0][0], so this one fill serves the caption and the
	// selected row of the combo box.
	c.Fill(T[0][0].left, T[0][0].top, T[0][0].right, T[0][0].bottom, 0xFF30508C);    // caption, selection
	// Just a band of 8 rows is filled, 234 to 241 of a rectangle that begins at 222. The rest
	// stays transparent, so the track looks thin although its rectangle is tall.
	c.Fill(T[6][0].left, T[6][0].top + 12, T[6][0].right, T[6][0].top + 20, 0xFFB0B0B0); // slider track
	c.Panel(T[6][1], 0xF0, 0xA0);                                                    // slider button
	c.Panel(T[7][0], 0xD0, 0xD0);                                                    // scroll track
	c.Arrow(T[7][1], true);
	c.Arrow(T[7][2], false);
	c.Panel(T[7][3], 0xC0, 0x80); // thumb
	// The input-language indicator's rectangle overlaps the parts above and shows them.

	std::vector<BYTE> dds(128 + 256 * 256 * 4, 0);
	// Writes a 32-bit field at a byte offset from the start of the file, magic included, so header
	// field offsets are 4 higher than in the bare header structure. It relies on a little-endian
	// machine, as the format does.
	auto put = [&](int at, DWORD v) { std::memcpy(&dds[(size_t)at], &v, 4); };
	std::memcpy(&dds[0], "DDS ", 4);
	put(4, 124);                        // header size
	put(8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
	put(12, 256);                       // height
	put(16, 256);                       // width
	put(20, 256 * 4);                   // pitch
	put(76, 32);                        // pixel format size
	put(80, 0x41);                      // RGB with alpha
	put(88, 32);                        // bits
	// The four masks, red, green, blue and alpha, must agree with the 0xAARRGGBB layout of
	// Canvas::px. Changing one without the other swaps colours or loses transparency.
	put(92, 0x00FF0000);
	put(96, 0x0000FF00);
	put(100, 0x000000FF);
	put(104, 0xFF000000);
	put(108, 0x1000); // texture
	// The destination is the 262144 bytes after the header, 256 rows of the 1024-byte pitch
	// declared above.
	std::memcpy(&dds[128], c.px, sizeof c.px);
	return dds;
}

} // namespace

// The image is built on the first call and kept in a static, so every call returns the same
// pointer. The caller must not free or change it. Later edits to DlgTextureCoords do not alter the
// picture. A null size is allowed.
const BYTE *DXUT_SkinDDS(UINT *size)
{
	static const std::vector<BYTE> skin = MakeSkin();
	if (size)
		*size = (UINT)skin.size();
	return skin.data();
}

// Stands in for the resource loader with one resource: module 0xffff together with ID 0xffff.
// Another pair is logged and gives D3DXERR_INVALIDDATA, with *ppTexture left as it was. For the
// built-in pair the size, format and filter arguments pass unchanged to the in-memory loader.
HRESULT D3DXCreateTextureFromResourceEx(IDirect3DDevice9 *pDevice, HMODULE hSrcModule, LPCWSTR pSrcResource,
                                        UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                        D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                        void *pSrcInfo, void *pPalette, IDirect3DTexture9 **ppTexture)
{
	if (!pDevice || !ppTexture)
		return D3DERR_INVALIDCALL;
	if ((uintptr_t)hSrcModule != 0xffff || (uintptr_t)pSrcResource != 0xffff) {
		S_LOG_ERR("D3DXCreateTextureFromResourceEx: no resource %p in module %p (only the built-in skin)\n",
		          (const void *)pSrcResource, (void *)hSrcModule);
		return D3DXERR_INVALIDDATA;
	}
	UINT size = 0;
	const BYTE *dds = DXUT_SkinDDS(&size);
	return D3DXCreateTextureFromFileInMemoryEx(pDevice, dds, size, Width, Height, MipLevels, Usage, Format, Pool,
	                                           Filter, MipFilter, ColorKey, (D3DXIMAGE_INFO *)pSrcInfo,
	                                           (PALETTEENTRY *)pPalette, ppTexture);
}

// ---------------------------------------------------------------------------------------------
// Default elements

void CDXUTDialog::InitDefaultElements()
{
	SetFont(0, u"Arial", 14, FW_NORMAL);
	const RECT(&T)[11][12] = DlgTextureCoords;
	// One element and one rectangle are reused for all the controls below. Each block therefore
	// sets texture, font and colours before it calls SetDefaultElement, and moving a block can
	// change what it starts from.
	CDXUTElement e;
	RECT r;

	r = T[0][0];
	m_CapElement.SetTexture(0, &r);
	m_CapElement.SetFont(0, 0xFFFFFFFF, DT_LEFT | DT_VCENTER);
	// Current is set directly to the normal state, so the caption has its colours at once, without
	// a Blend step beforehand.
	m_CapElement.TextureColor.Current = D3DXCOLOR(m_CapElement.TextureColor.States[DXUT_STATE_NORMAL]);
	m_CapElement.FontColor.Current = D3DXCOLOR(m_CapElement.FontColor.States[DXUT_STATE_NORMAL]);

	// The arguments run normal, disabled, hidden, focus, mouse-over, pressed, each as 0xAARRGGBB.
	// The blocks below pass 0 for hidden, which is fully transparent.
	auto states = [](CDXUTBlendColor &b, D3DCOLOR n, D3DCOLOR d, D3DCOLOR h, D3DCOLOR f, D3DCOLOR m, D3DCOLOR p) {
		b.States[DXUT_STATE_NORMAL] = n;
		b.States[DXUT_STATE_DISABLED] = d;
		b.States[DXUT_STATE_HIDDEN] = h;
		b.States[DXUT_STATE_FOCUS] = f;
		b.States[DXUT_STATE_MOUSEOVER] = m;
		b.States[DXUT_STATE_PRESSED] = p;
	};

	// Static
	e.SetFont(0);
	e.SetTexture(0, nullptr);
	e.FontColor.States[DXUT_STATE_DISABLED] = 0xC8C8C8C8;
	SetDefaultElement(DXUT_CONTROL_STATIC, 0, &e);

	// Button
	r = T[2][0];
	e.SetTexture(0, &r);
	e.SetFont(0);
	states(e.TextureColor, 0x96808080, 0xC8808080, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xC8FF0000);
	e.FontColor.States[DXUT_STATE_MOUSEOVER] = 0xFF000000;
	SetDefaultElement(DXUT_CONTROL_BUTTON, 0, &e);
	r = T[2][1];
	e.SetTexture(0, &r, 0x00FFFFFF);
	// This is the layer over the button face. Its alpha is 0 in the normal state, so the face
	// shows alone; focus adds a faint white of 30 out of 255, mouse-over a stronger one of 160,
	// and pressing a thin black of 60.
	states(e.TextureColor, 0x00FFFFFF, 0xC8808080, 0, 0x1EFFFFFF, 0xA0FFFFFF, 0x3C000000);
	SetDefaultElement(DXUT_CONTROL_BUTTON, 1, &e);

	// Check box and radio button
	for (int row = 3; row <= 4; ++row) {
		const UINT type = row == 3 ? DXUT_CONTROL_CHECKBOX : DXUT_CONTROL_RADIOBUTTON;
		r = T[row][0];
		e.SetTexture(0, &r);
		e.SetFont(0, 0xFFFFFFFF, DT_LEFT | DT_VCENTER);
		e.FontColor.States[DXUT_STATE_DISABLED] = 0xC8C8C8C8;
		states(e.TextureColor, 0x96FFFFFF, 0xC8808080, 0, 0xC8FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
		SetDefaultElement(type, 0, &e);
		r = T[row][1];
		e.SetTexture(0, &r);
		SetDefaultElement(type, 1, &e);
	}

	// Combo box
	r = T[5][0];
	e.SetTexture(0, &r);
	e.SetFont(0);
	states(e.TextureColor, 0x96C8C8C8, 0x46C8C8C8, 0, 0xAAE6E6E6, 0xFFFFFFFF, 0xFFFFFFFF);
	e.FontColor.States[DXUT_STATE_MOUSEOVER] = 0xFF000000;
	e.FontColor.States[DXUT_STATE_PRESSED] = 0xFF000000;
	e.FontColor.States[DXUT_STATE_DISABLED] = 0xC8C8C8C8;
	SetDefaultElement(DXUT_CONTROL_COMBOBOX, 0, &e);
	r = T[5][1];
	e.SetTexture(0, &r);
	states(e.TextureColor, 0x96FFFFFF, 0x46FFFFFF, 0, 0xC8FFFFFF, 0xFFFFFFFF, 0xFF969696);
	SetDefaultElement(DXUT_CONTROL_COMBOBOX, 1, &e);
	r = T[5][2];
	e.SetTexture(0, &r);
	e.SetFont(0, 0xFF000000, DT_LEFT | DT_TOP);
	SetDefaultElement(DXUT_CONTROL_COMBOBOX, 2, &e);
	r = T[5][3];
	e.SetTexture(0, &r);
	e.SetFont(0, 0xFFF26522, DT_LEFT | DT_TOP);
	SetDefaultElement(DXUT_CONTROL_COMBOBOX, 3, &e);

	// Slider
	r = T[6][0];
	e.SetTexture(0, &r);
	e.SetFont(0, 0xFFF26522, DT_LEFT | DT_TOP);
	states(e.TextureColor, 0x96FFFFFF, 0x46FFFFFF, 0, 0xC8FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
	SetDefaultElement(DXUT_CONTROL_SLIDER, 0, &e);
	r = T[6][1];
	e.SetTexture(0, &r);
	SetDefaultElement(DXUT_CONTROL_SLIDER, 1, &e);

	// Scroll bar
	for (UINT i = 0; i < 4; ++i) {
		r = T[7][i];
		e.SetTexture(0, &r);
		if (i < 3)
			e.TextureColor.States[DXUT_STATE_DISABLED] = 0xFFC8C8C8;
		e.SetFont(0, 0xFFF26522, DT_LEFT | DT_TOP);
		SetDefaultElement(DXUT_CONTROL_SCROLLBAR, i, &e);
	}

	// Edit box and input-method edit box
	for (UINT i = 0; i < 9; ++i) {
		r = T[8][i];
		e.SetTexture(0, &r);
		e.SetFont(0, 0xFF010101, DT_LEFT | DT_VCENTER);
		SetDefaultElement(DXUT_CONTROL_EDITBOX, i, &e);
	}
	for (UINT i = 0; i < 10; ++i) {
		r = T[9][i];
		e.SetTexture(0, &r);
		e.SetFont(0, 0xFF000000, i == 9 ? DT_CENTER | DT_VCENTER : DT_LEFT | DT_TOP);
		SetDefaultElement(DXUT_CONTROL_IMEEDITBOX, i, &e);
	}

	// List box
	r = T[10][0];
	e.SetTexture(0, &r);
	e.SetFont(0, 0xFF000000, DT_LEFT | DT_TOP);
	SetDefaultElement(DXUT_CONTROL_LISTBOX, 0, &e);
	r = T[10][1];
	e.SetTexture(0, &r);
	e.SetFont(0, 0xFFFFFFFF, DT_LEFT | DT_TOP);
	SetDefaultElement(DXUT_CONTROL_LISTBOX, 1, &e);
}

// ---------------------------------------------------------------------------------------------
// Resource manager

namespace {

// Compares without regard to case for A to Z alone; other characters must be identical. The
// terminator takes part in the comparison, so a name never matches a longer one that begins with
// it. Both pointers must be non-null.
bool SameName(LPCWSTR a, LPCWSTR b)
{
	for (;; ++a, ++b) {
		WCHAR x = *a, y = *b;
		if (x >= 'A' && x <= 'Z')
			x = (WCHAR)(x - 'A' + 'a');
		if (y >= 'A' && y <= 'Z')
			y = (WCHAR)(y - 'A' + 'a');
		if (x != y)
			return false;
		if (!x)
			return true;
	}
}

// dst must hold MAX_PATH characters. A longer source is cut to MAX_PATH - 1 so that the terminator
// fits, and a null source gives an empty string.
void CopyName(WCHAR *dst, LPCWSTR src)
{
	int i = 0;
	for (; src && src[i] && i < MAX_PATH - 1; ++i)
		dst[i] = src[i];
	dst[i] = 0;
}

} // namespace

CDXUTDialogResourceManager::CDXUTDialogResourceManager() = default;

CDXUTDialogResourceManager::~CDXUTDialogResourceManager()
{
	for (int i = 0; i < m_FontCache.GetSize(); i++) {
		if (m_FontCache[i]->pFont9)
			m_FontCache[i]->pFont9->Release();
		delete m_FontCache[i];
	}
	m_FontCache.RemoveAll();
	for (int i = 0; i < m_TextureCache.GetSize(); i++) {
		// pTexture9 names the same object as pD3D9Texture and holds no reference of its own, so
		// one Release covers both.
		DXUTTextureNode *t = m_TextureCache[i];
		if (t->pD3D9Texture)
			t->pD3D9Texture->Release();
		delete t;
	}
	m_TextureCache.RemoveAll();
	if (m_pSprite)
		m_pSprite->Release();
	if (m_pStateBlock)
		m_pStateBlock->Release();
	// The dialogs are not owned here. Those still registered lose their back pointer, so that they
	// do not keep one to a deleted manager.
	for (int i = 0; i < m_Dialogs.GetSize(); i++)
		m_Dialogs[i]->m_pManager = nullptr;
}

// Returns the index of an entry with the same face, height and weight, or appends a new one; -1
// means a null name or failed allocation. Without a device the entry is just recorded, and
// OnD3D9CreateDevice makes its font later. The result of CreateFont9 does not affect the index.
int CDXUTDialogResourceManager::AddFont(LPCWSTR strFaceName, LONG height, LONG weight)
{
	if (!strFaceName)
		return -1;
	for (int i = 0; i < m_FontCache.GetSize(); i++) {
		DXUTFontNode *f = m_FontCache[i];
		// The whole name must match: "Arial" is not "Arial Black".
		if (SameName(f->strFace, strFaceName) && f->nHeight == height && f->nWeight == weight)
			return i;
	}
	DXUTFontNode *f = new (std::nothrow) DXUTFontNode;
	if (!f)
		return -1;
	// The font pointer must be null before CreateFont9 sees the node, because that method releases
	// any font it finds there.
	std::memset(f, 0, sizeof(*f));
	CopyName(f->strFace, strFaceName);
	f->nHeight = height;
	f->nWeight = weight;
	if (FAILED(m_FontCache.Add(f))) {
		delete f;
		return -1;
	}
	const int index = m_FontCache.GetSize() - 1;
	if (m_pd3d9Device)
		CreateFont9((UINT)index);
	return index;
}

int CDXUTDialogResourceManager::AddTexture(LPCWSTR strFilename)
{
	if (!strFilename)
		return -1;
	for (int i = 0; i < m_TextureCache.GetSize(); i++) {
		DXUTTextureNode *t = m_TextureCache[i];
		// File entries are compared with file entries alone, so a resource of the same name gets
		// its own slot.
		if (t->bFileSource && SameName(t->strFilename, strFilename))
			return i;
	}
	DXUTTextureNode node = {};
	node.bFileSource = true;
	CopyName(node.strFilename, strFilename);
	return AppendTexture(node);
}

int CDXUTDialogResourceManager::AddTexture(LPCWSTR strResourceName, HMODULE hResourceModule)
{
	// A pointer value up to 0xffff is an integer ID, following the Win32 MAKEINTRESOURCE
	// convention, and must not be read as a string. 32 stored as a pointer is resource 32, while a
	// real address is a name.
	const bool isId = (uintptr_t)strResourceName <= 0xffff;
	for (int i = 0; i < m_TextureCache.GetSize(); i++) {
		DXUTTextureNode *t = m_TextureCache[i];
		if (t->bFileSource || t->hResourceModule != hResourceModule)
			continue;
		// For a name, entries with a nonzero ID are passed over, since their strFilename was left
		// empty.
		if (isId ? t->nResourceID == (int)(uintptr_t)strResourceName
		         : (t->nResourceID == 0 && SameName(t->strFilename, strResourceName)))
			return i;
	}
	DXUTTextureNode node = {};
	node.hResourceModule = hResourceModule;
	if (isId)
		node.nResourceID = (int)(uintptr_t)strResourceName;
	else
		CopyName(node.strFilename, strResourceName);
	return AppendTexture(node);
}

// Common end of both AddTexture overloads. The cache stores a heap copy of the node, so the
// caller's may be a local. If the cache cannot grow, the copy is deleted and -1 returned;
// otherwise the texture is loaded now if there is a device, or later by OnD3D9CreateDevice.
int CDXUTDialogResourceManager::AppendTexture(const DXUTTextureNode &node)
{
	DXUTTextureNode *t = new (std::nothrow) DXUTTextureNode(node);
	if (!t)
		return -1;
	if (FAILED(m_TextureCache.Add(t))) {
		delete t;
		return -1;
	}
	const int index = m_TextureCache.GetSize() - 1;
	if (m_pd3d9Device)
		CreateTexture9((UINT)index);
	return index;
}

HRESULT CDXUTDialogResourceManager::CreateFont9(UINT index)
{
	DXUTFontNode *f = m_FontCache[(int)index];
	// A font left from an earlier call is dropped first, so the method can be called again for the
	// same index without leaking. If creation then fails, the entry has no font.
	if (f->pFont9) {
		f->pFont9->Release();
		f->pFont9 = nullptr;
	}
	return D3DXCreateFontW(m_pd3d9Device, f->nHeight, 0, (UINT)f->nWeight, 1, FALSE, DEFAULT_CHARSET,
	                       OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, f->strFace, &f->pFont9);
}

HRESULT CDXUTDialogResourceManager::CreateTexture9(UINT index)
{
	DXUTTextureNode *t = m_TextureCache[(int)index];
	// The new texture goes into a local first. The cached one is replaced after loading has
	// succeeded, so a failed reload keeps the old texture and its size.
	IDirect3DTexture9 *tex = nullptr;
	HRESULT hr;
	if (t->bFileSource) {
		// An entry with an empty file name is accepted: it stays without a texture and does not
		// make device creation report an error.
		if (!t->strFilename[0])
			return S_OK;
		hr = G_TextureLoaderHook(t->strFilename, &tex);
	} else {
		// Undoes the split made in AddTexture: a nonzero ID goes back into pointer form, otherwise
		// the stored name is used.
		LPCWSTR res = t->nResourceID ? (LPCWSTR)(uintptr_t)t->nResourceID : t->strFilename;
		// The managed pool lets Direct3D restore these textures after a reset, which is why
		// OnD3D9LostDevice and OnD3D9ResetDevice do not touch the texture cache.
		hr = D3DXCreateTextureFromResourceEx(m_pd3d9Device, t->hResourceModule, res, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
		                                     D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
		                                     nullptr, nullptr, &tex);
	}
	// A loader that reports success but gives no texture counts as a failure too, so the code
	// below can use tex without a test.
	if (FAILED(hr) || !tex)
		return FAILED(hr) ? hr : E_FAIL;
	if (t->pD3D9Texture)
		t->pD3D9Texture->Release();
	t->pTexture9 = tex;
	t->pD3D9Texture = tex;
	D3DSURFACE_DESC d;
	if (SUCCEEDED(tex->GetLevelDesc(0, &d))) {
		t->dwWidth = d.Width;
		t->dwHeight = d.Height;
	}
	return S_OK;
}

HRESULT CDXUTDialogResourceManager::OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice)
{
	// The pointer is stored without AddRef. OnD3D9DestroyDevice has to clear it before the device
	// goes away. From here on, AddFont and AddTexture create their objects at once.
	m_pd3d9Device = pd3dDevice;
	// A failure does not stop the loops: the remaining fonts, textures and the sprite are still
	// tried, and the first error is what the caller gets.
	HRESULT first = S_OK;
	for (int i = 0; i < m_FontCache.GetSize(); i++) {
		HRESULT hr = CreateFont9((UINT)i);
		if (FAILED(hr) && SUCCEEDED(first))
			first = hr;
	}
	for (int i = 0; i < m_TextureCache.GetSize(); i++) {
		HRESULT hr = CreateTexture9((UINT)i);
		if (FAILED(hr) && SUCCEEDED(first))
			first = hr;
	}
	if (m_pSprite) {
		m_pSprite->Release();
		m_pSprite = nullptr;
	}
	HRESULT hr = pd3dDevice ? D3DXCreateSprite(pd3dDevice, &m_pSprite) : D3DERR_INVALIDCALL;
	if (FAILED(hr) && SUCCEEDED(first))
		first = hr;
	return first;
}

HRESULT CDXUTDialogResourceManager::OnD3D9ResetDevice()
{
	for (int i = 0; i < m_FontCache.GetSize(); i++)
		if (m_FontCache[i]->pFont9)
			m_FontCache[i]->pFont9->OnResetDevice();
	if (m_pSprite)
		m_pSprite->OnResetDevice();
	// A state block left from an earlier reset is released before a new one is captured, so
	// repeated calls do not leak.
	if (m_pStateBlock) {
		m_pStateBlock->Release();
		m_pStateBlock = nullptr;
	}
	if (!m_pd3d9Device)
		return D3DERR_INVALIDCALL;
	return m_pd3d9Device->CreateStateBlock(D3DSBT_ALL, &m_pStateBlock);
}

// Must run before the device is reset. Fonts and sprite survive and just let go of their device
// memory, but the state block is released entirely, because Direct3D 9 refuses a reset while one
// exists. OnD3D9ResetDevice makes it again.
void CDXUTDialogResourceManager::OnD3D9LostDevice()
{
	for (int i = 0; i < m_FontCache.GetSize(); i++)
		if (m_FontCache[i]->pFont9)
			m_FontCache[i]->pFont9->OnLostDevice();
	if (m_pSprite)
		m_pSprite->OnLostDevice();
	if (m_pStateBlock) {
		m_pStateBlock->Release();
		m_pStateBlock = nullptr;
	}
}

void CDXUTDialogResourceManager::OnD3D9DestroyDevice()
{
	// Cleared first, so an entry added from now on is recorded without touching the old device.
	// The cache nodes stay, which keeps the indices held by dialogs valid, and OnD3D9CreateDevice
	// can fill them again.
	m_pd3d9Device = nullptr;
	for (int i = 0; i < m_FontCache.GetSize(); i++)
		if (m_FontCache[i]->pFont9) {
			m_FontCache[i]->pFont9->Release();
			m_FontCache[i]->pFont9 = nullptr;
		}
	for (int i = 0; i < m_TextureCache.GetSize(); i++) {
		DXUTTextureNode *t = m_TextureCache[i];
		if (t->pD3D9Texture) {
			t->pD3D9Texture->Release();
			t->pD3D9Texture = nullptr;
			t->pTexture9 = nullptr;
		}
	}
	if (m_pSprite) {
		m_pSprite->Release();
		m_pSprite = nullptr;
	}
	if (m_pStateBlock) {
		m_pStateBlock->Release();
		m_pStateBlock = nullptr;
	}
}

// Rebuilds the whole circular list from the array order. For A, B, C it links A to B, B to C and C
// back to A; a single dialog links to itself. With no dialogs the loop does not run, so the modulo
// by zero is never reached.
void CDXUTDialogResourceManager::RelinkRing()
{
	const int n = m_Dialogs.GetSize();
	for (int i = 0; i < n; i++) {
		CDXUTDialog *d = m_Dialogs[i];
		CDXUTDialog *next = m_Dialogs[(i + 1) % n];
		d->m_pNextDialog = next;
		next->m_pPrevDialog = d;
	}
}

bool CDXUTDialogResourceManager::RegisterDialog(CDXUTDialog *pDialog)
{
	if (!pDialog)
		return false;
	// Registering twice is harmless: the dialog keeps its place and the call reports success.
	if (m_Dialogs.IndexOf(pDialog) != -1)
		return true;
	if (FAILED(m_Dialogs.Add(pDialog)))
		return false;
	RelinkRing();
	return true;
}

void CDXUTDialogResourceManager::UnregisterDialog(CDXUTDialog *pDialog)
{
	const int i = m_Dialogs.IndexOf(pDialog);
	if (i == -1)
		return;
	m_Dialogs.Remove(i);
	// The removed dialog becomes a ring of one, so that its links no longer lead to dialogs which
	// may be deleted before it.
	pDialog->m_pNextDialog = pDialog->m_pPrevDialog = pDialog;
	RelinkRing();
}

void CDXUTDialogResourceManager::EnableKeyboardInputForAllDialogs()
{
	for (int i = 0; i < m_Dialogs.GetSize(); i++)
		m_Dialogs[i]->EnableKeyboardInput(true);
}

static CDXUTDialogResourceManager *s_manager;
// Tells a manager made again from the first one. It is set after a successful destroy and stays
// set.
static bool s_managerDestroyed;

CDXUTDialogResourceManager *GetDialogResourceManager()
{
	if (!s_manager) {
		s_manager = new CDXUTDialogResourceManager();
		// One made again after DestroyDialogResourceManager while a device exists gets its device
		// objects at once (the first one gets them from the device-created callback).
		IDirect3DDevice9 *dev = DXUTGetD3D9Device();
		// The order matters: creation stores the device, and the reset step then captures the
		// state block, which creation does not do. If creation reports an error the reset step is
		// left out.
		if (s_managerDestroyed && dev && SUCCEEDED(s_manager->OnD3D9CreateDevice(dev)))
			s_manager->OnD3D9ResetDevice();
	}
	return s_manager;
}

// Refuses with false, changing nothing, while any dialog is registered; those must be unregistered
// first. Having no manager counts as success. A later GetDialogResourceManager call builds a new,
// empty one, so old font and texture indices no longer apply.
bool DestroyDialogResourceManager()
{
	if (!s_manager)
		return true;
	if (s_manager->m_Dialogs.GetSize() > 0)
		return false;
	s_manager->OnD3D9LostDevice();
	s_manager->OnD3D9DestroyDevice();
	delete s_manager;
	s_manager = nullptr;
	s_managerDestroyed = true;
	return true;
}
