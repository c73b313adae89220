// DXUTgui.h: the in-game GUI toolkit: controls (static, button, check box, radio button, combo
// box, slider, scroll bar, list box, edit box, input-method edit box), dialogs and the one dialog
// resource manager that holds their fonts, textures, sprite and state block.
// Subsystem: GUI. Draws through the d3d9 device with the D3DX sprite and font; takes the
// platform's window messages. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9font.h"
#include "platform/d3dx/d3dx9sprite.h"
#include "platform/dxut/DXUTmisc.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_types.h"

#include <vector>

// Events sent to a dialog's callback.
#define EVENT_BUTTON_CLICKED 0x0101
#define EVENT_COMBOBOX_SELECTION_CHANGED 0x0201
#define EVENT_RADIOBUTTON_CHANGED 0x0301
#define EVENT_CHECKBOX_CHANGED 0x0401
#define EVENT_SLIDER_VALUE_CHANGED 0x0501
#define EVENT_EDITBOX_STRING 0x0601
#define EVENT_EDITBOX_CHANGE 0x0602
#define EVENT_LISTBOX_ITEM_DBLCLK 0x0701
#define EVENT_LISTBOX_SELECTION 0x0702
#define EVENT_LISTBOX_SELECTION_END 0x0703

// Control type codes.
enum DXUT_CONTROL_TYPE
{
	DXUT_CONTROL_BUTTON = 0,
	DXUT_CONTROL_STATIC = 1,
	DXUT_CONTROL_CHECKBOX = 2,
	DXUT_CONTROL_RADIOBUTTON = 3,
	DXUT_CONTROL_COMBOBOX = 4,
	DXUT_CONTROL_SLIDER = 5,
	DXUT_CONTROL_EDITBOX = 6,
	DXUT_CONTROL_IMEEDITBOX = 7,
	DXUT_CONTROL_LISTBOX = 8,
	DXUT_CONTROL_SCROLLBAR = 9,
};

// Control states, the index of the colour tables.
enum DXUT_CONTROL_STATE
{
	DXUT_STATE_NORMAL = 0,
	DXUT_STATE_DISABLED,
	DXUT_STATE_HIDDEN,
	DXUT_STATE_FOCUS,
	DXUT_STATE_MOUSEOVER,
	DXUT_STATE_PRESSED,
};
#define MAX_CONTROL_STATES 6

// List box style: several items may be selected.
#define DXUTLISTBOX_MULTISELECTION 1

class CDXUTDialog;
class CDXUTDialogResourceManager;
class CDXUTControl;

typedef void (*PCALLBACKDXUTGUIEVENT)(UINT nEvent, int nControlID, CDXUTControl *pControl, void *pUserContext);

// Rectangles of the built-in skin, [row][column]; rows 8 to 10 are filled at start-up. Read
// when a dialog builds its default elements.
extern RECT DlgTextureCoords[11][12];

// The colours of one element layer: one per state and the colour drawn now.
struct CDXUTBlendColor
{
	void Init(D3DCOLOR defaultColor, D3DCOLOR disabledColor = D3DCOLOR_ARGB(200, 128, 128, 128),
	          D3DCOLOR hiddenColor = 0);
	// Moves Current towards States[state] by 1 - rate^(30 * elapsed).
	void Blend(UINT iState, float fElapsedTime, float fRate = 0.7f);

	D3DCOLOR States[MAX_CONTROL_STATES];
	D3DXCOLOR Current;
};

// One drawable part of a control.
class CDXUTElement
{
  public:
	void SetTexture(UINT iTexture, RECT *prcTexture, D3DCOLOR defaultTextureColor = D3DCOLOR_ARGB(255, 255, 255, 255));
	void SetFont(UINT iFont, D3DCOLOR defaultFontColor = D3DCOLOR_ARGB(255, 255, 255, 255),
	             DWORD dwTextFormat = DT_CENTER | DT_VCENTER);
	// Current colours back to the hidden colours.
	void Refresh();

	UINT iAppTexture = 0; // engine texture resource id drawn instead of the slot; 0 = the slot
	UINT iTexture = 0;
	UINT iFont = 0;
	DWORD dwTextFormat = 0;
	RECT rcTexture = {0, 0, 0, 0};
	CDXUTBlendColor TextureColor;
	CDXUTBlendColor FontColor;
};

// Slide motion of a control (progress -1 = idle).
struct DXUTControlMotion
{
	int fromX = 0, fromY = 0, toX = 0, toY = 0;
	float speed = 0.0f;
	float progress = -1.0f;
};

// The base of every control.
class CDXUTControl
{
  public:
	explicit CDXUTControl(CDXUTDialog *pDialog = nullptr);
	virtual ~CDXUTControl();

	virtual HRESULT OnInit() { return S_OK; }
	virtual void Refresh();
	virtual void Render(float fElapsedTime) {}
	virtual bool MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam) { return false; }
	virtual bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) { return false; }
	virtual bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) { return false; }
	virtual bool CanHaveFocus() { return false; }
	virtual void OnFocusIn() { m_bHasFocus = true; }
	virtual void OnFocusOut() { m_bHasFocus = false; }
	virtual void OnMouseEnter() { m_bMouseOver = true; }
	virtual void OnMouseLeave() { m_bMouseOver = false; }
	virtual void OnHotkey() {}
	virtual bool ContainsPoint(POINT pt);
	virtual void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
	virtual bool GetEnabled() { return m_bEnabled; }
	virtual void SetVisible(bool bVisible) { m_bVisible = bVisible; }
	virtual bool GetVisible() { return m_bVisible; }
	virtual void SetTextColor(D3DCOLOR Color);
	virtual void UpdateRects();

	UINT GetType() const { return m_Type; }
	int GetID() const { return m_ID; }
	void SetID(int ID) { m_ID = ID; }
	void SetLocation(int x, int y)
	{
		m_x = x;
		m_y = y;
		UpdateRects();
	}
	void SetSize(int width, int height)
	{
		m_width = width;
		m_height = height;
		UpdateRects();
	}
	void SetHotkey(UINT nHotkey) { m_nHotkey = nHotkey; }
	UINT GetHotkey() const { return m_nHotkey; }
	void SetUserData(void *p) { m_pUserData = p; }
	void *GetUserData() const { return m_pUserData; }
	// The element at iElement (null when there is none).
	CDXUTElement *GetElement(UINT iElement)
	{
		return iElement < (UINT)m_Elements.GetSize() ? m_Elements.GetAt((int)iElement) : nullptr;
	}
	// Copies the element into slot iElement, first appending new elements up to it.
	HRESULT SetElement(UINT iElement, CDXUTElement *pElement);

	// Slide motion: jump to (x, y) and slide back to where the control stands / slide to (x, y).
	void SlideFrom(int x, int y, float speed);
	void SlideTo(int x, int y, float speed);

	// Colour and texture setters of the dialog command. Colour lists hold six ARGB colours.
	void SetAllCurrentColors(float r, float g, float b, float a);
	void SetAllTextureColors(const D3DCOLOR *colors);
	void SetAllFontColors(const D3DCOLOR *colors);
	void SetTextureColors(int index, const D3DCOLOR *colors);
	void SetFontColors(int index, const D3DCOLOR *colors);
	void SetElementTextFormat(int index, DWORD format);
	void SetTextureAndRect(int index, UINT textureId, RECT *rect);
	void SetAllTextureAndRect(UINT textureId, RECT *rect);

	bool m_bVisible = true;
	bool m_bMouseOver = false;
	bool m_bHasFocus = false;
	bool m_bIsDefault = false;
	int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
	DXUTControlMotion m_Motion;
	DXUTControlMotion m_Motion2; // kept for layout; not read
	CDXUTDialog *m_pDialog;
	UINT m_Index = 0;
	CGrowableArray<CDXUTElement *> m_Elements;

  protected:
	int m_ID = 0;
	UINT m_Type = DXUT_CONTROL_BUTTON;
	UINT m_nHotkey = 0;
	void *m_pUserData = nullptr;

  public:
	bool m_bEnabled = true;
	RECT m_rcBoundingBox = {0, 0, 0, 0};
};

// Slides a control: direction 1 up, 2 down, 3 left, 4 right, 5 nearer vertical edge, 6 nearer
// horizontal edge, 7 radial; flag bit 0 slides away (towards the point), bit 1 goes off the
// dialog's edge instead of one control size. Nothing without a dialog or for other directions.
void SlideControl(CDXUTControl *pControl, int direction, int flags, float speed);
// The point SlideControl uses (exposed for tests); false for a direction outside 1 to 7.
bool SlideControlPoint(CDXUTControl *pControl, int direction, int flags, POINT *pt);
// One motion step; nothing when idle.
void UpdateControlMotion(CDXUTControl *pControl, float fElapsedTime);

class CDXUTStatic : public CDXUTControl
{
  public:
	explicit CDXUTStatic(CDXUTDialog *pDialog = nullptr);
	void Render(float fElapsedTime) override;
	bool ContainsPoint(POINT pt) override { return false; }
	HRESULT GetTextCopy(LPWSTR strDest, UINT bufferCount);
	LPCWSTR GetText() { return m_strText; }
	// Copies at most 1559 characters; null empties.
	HRESULT SetText(LPCWSTR strText);

  protected:
	WCHAR m_strText[1560];
};

class CDXUTButton : public CDXUTStatic
{
  public:
	explicit CDXUTButton(CDXUTDialog *pDialog = nullptr);
	bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	void OnHotkey() override;
	bool ContainsPoint(POINT pt) override { return CDXUTControl::ContainsPoint(pt); }
	bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
	void Render(float fElapsedTime) override;

	bool m_bPressed = false;

  protected:
	// A completed press: the click event (the check box toggles, the radio button checks).
	virtual void Activate();
};

class CDXUTCheckBox : public CDXUTButton
{
  public:
	explicit CDXUTCheckBox(CDXUTDialog *pDialog = nullptr);
	bool ContainsPoint(POINT pt) override;
	void UpdateRects() override;
	void Render(float fElapsedTime) override;
	bool GetChecked() const { return m_bChecked; }
	void SetChecked(bool bChecked) { SetCheckedInternal(bChecked, false); }
	virtual void SetCheckedInternal(bool bChecked, bool bFromInput);

	bool m_bChecked = false;
	RECT m_rcButton = {0, 0, 0, 0};
	RECT m_rcText = {0, 0, 0, 0};

  protected:
	void Activate() override;
};

class CDXUTRadioButton : public CDXUTCheckBox
{
  public:
	explicit CDXUTRadioButton(CDXUTDialog *pDialog = nullptr);
	void SetChecked(bool bChecked, bool bClearGroup = true) { SetCheckedInternal(bChecked, bClearGroup, false); }
	void SetButtonGroup(UINT nButtonGroup) { m_nButtonGroup = nButtonGroup; }
	UINT GetButtonGroup() const { return m_nButtonGroup; }
	virtual void SetCheckedInternal(bool bChecked, bool bClearGroup, bool bFromInput);
	using CDXUTCheckBox::SetCheckedInternal;

	UINT m_nButtonGroup = 0;

  protected:
	void Activate() override;
};

class CDXUTScrollBar : public CDXUTControl
{
  public:
	explicit CDXUTScrollBar(CDXUTDialog *pDialog = nullptr);
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	bool MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	void Render(float fElapsedTime) override;
	void UpdateRects() override;

	void SetTrackRange(int nStart, int nEnd);
	int GetTrackPos() const { return m_nPosition; }
	void SetTrackPos(int nPosition)
	{
		m_nPosition = nPosition;
		Cap();
		UpdateThumbRect();
	}
	int GetPageSize() const { return m_nPageSize; }
	void SetPageSize(int nPageSize)
	{
		m_nPageSize = nPageSize;
		Cap();
		UpdateThumbRect();
	}
	void Scroll(int nDelta);
	void ShowItem(int nIndex);
	void Cap();
	void UpdateThumbRect();

	bool m_bShowThumb = true;
	bool m_bDrag = false;
	RECT m_rcUpButton = {0, 0, 0, 0}, m_rcDownButton = {0, 0, 0, 0}, m_rcTrack = {0, 0, 0, 0},
	     m_rcThumb = {0, 0, 0, 0};
	int m_nPosition = 0, m_nPageSize = 1, m_nStart = 0, m_nEnd = 1;
	POINT m_LastMouse = {0, 0};
	int m_Arrow = 0; // 0 clear, 1 clicked up, 2 clicked down, 3 held up, 4 held down
	double m_dArrowTS = 0.0;
};

struct DXUTComboBoxItem
{
	WCHAR strText[256];
	void *pData;
	RECT rcActive;
	bool bVisible;
};

class CDXUTComboBox : public CDXUTButton
{
  public:
	explicit CDXUTComboBox(CDXUTDialog *pDialog = nullptr);
	~CDXUTComboBox() override;
	HRESULT OnInit() override;
	void SetTextColor(D3DCOLOR Color) override;
	bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	void OnHotkey() override;
	bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
	void OnFocusOut() override;
	void Render(float fElapsedTime) override;
	void UpdateRects() override;

	HRESULT AddItem(LPCWSTR strText, void *pData);
	void RemoveAllItems();
	void RemoveItem(UINT index);
	bool ContainsItem(LPCWSTR strText, UINT iStart = 0) { return -1 != FindItem(strText, iStart); }
	int FindItem(LPCWSTR strText, UINT iStart = 0);
	void *GetItemData(LPCWSTR strText);
	void *GetItemData(int nIndex);
	void SetDropHeight(UINT nHeight)
	{
		m_nDropHeight = (int)nHeight;
		UpdateRects();
	}
	int GetScrollBarWidth() const { return m_nSBWidth; }
	void SetScrollBarWidth(int nWidth)
	{
		m_nSBWidth = nWidth;
		UpdateRects();
	}
	int GetSelectedIndex() const { return m_iSelected; }
	void *GetSelectedData();
	DXUTComboBoxItem *GetSelectedItem();
	UINT GetNumItems() { return (UINT)m_Items.GetSize(); }
	// The item at index, null outside the items.
	DXUTComboBoxItem *GetItem(UINT index)
	{
		return index < (UINT)m_Items.GetSize() ? m_Items.GetAt((int)index) : nullptr;
	}
	HRESULT SetSelectedByIndex(UINT index);
	HRESULT SetSelectedByText(LPCWSTR strText);
	HRESULT SetSelectedByData(void *pData);
	// Selects the item delta from the focused one (nothing past either end); the event is sent
	// while the list is closed.
	void Step(int delta);

	int m_iSelected = -1;
	int m_iFocused = -1;
	int m_nDropHeight = 100;
	CDXUTScrollBar m_ScrollBar;
	int m_nSBWidth = 16;
	bool m_bOpened = false;
	RECT m_rcText = {0, 0, 0, 0}, m_rcButton = {0, 0, 0, 0}, m_rcDropdown = {0, 0, 0, 0},
	     m_rcDropdownText = {0, 0, 0, 0};
	CGrowableArray<DXUTComboBoxItem *> m_Items;
};

class CDXUTSlider : public CDXUTControl
{
  public:
	explicit CDXUTSlider(CDXUTDialog *pDialog = nullptr);
	bool ContainsPoint(POINT pt) override;
	bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
	bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	void UpdateRects() override;
	void Render(float fElapsedTime) override;

	void SetValue(int nValue) { SetValueInternal(nValue, false); }
	int GetValue() const { return m_nValue; }
	void GetRange(int &nMin, int &nMax) const
	{
		nMin = m_nMin;
		nMax = m_nMax;
	}
	void SetRange(int nMin, int nMax);
	// The value at screen-relative x; the minimum when the range or the width is empty.
	int ValueFromPos(int x);
	void SetValueInternal(int nValue, bool bFromInput);

	int m_nValue = 50;
	int m_nMin = 0, m_nMax = 100;
	int m_nDragX = 0, m_nDragOffset = 0, m_nButtonX = 0;
	bool m_bPressed = false;
	RECT m_rcButton = {0, 0, 0, 0};
};

struct DXUTListBoxItem
{
	WCHAR strText[256];
	void *pData;
	RECT rcActive;
	bool bSelected;
};

class CDXUTListBox : public CDXUTControl
{
  public:
	explicit CDXUTListBox(CDXUTDialog *pDialog = nullptr);
	~CDXUTListBox() override;
	HRESULT OnInit() override;
	bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
	bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	bool MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	void Render(float fElapsedTime) override;
	void UpdateRects() override;

	DWORD GetStyle() const { return m_dwStyle; }
	void SetStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
	int GetSize() const { return m_Items.GetSize(); }
	int GetScrollBarWidth() const { return m_nSBWidth; }
	void SetScrollBarWidth(int nWidth)
	{
		m_nSBWidth = nWidth;
		UpdateRects();
	}
	void SetBorder(int nBorder, int nMargin)
	{
		m_nBorder = nBorder;
		m_nMargin = nMargin;
		UpdateRects();
	}
	HRESULT AddItem(LPCWSTR wszText, void *pData) { return InsertItem(m_Items.GetSize(), wszText, pData); }
	HRESULT InsertItem(int nIndex, LPCWSTR wszText, void *pData);
	void RemoveItem(int nIndex);
	void RemoveAllItems();
	DXUTListBoxItem *GetItem(int nIndex);
	int GetSelectedIndex(int nPreviousSelected = -1);
	DXUTListBoxItem *GetSelectedItem(int nPreviousSelected = -1) { return GetItem(GetSelectedIndex(nPreviousSelected)); }
	void SelectItem(int nNewIndex);

	RECT m_rcText = {0, 0, 0, 0}, m_rcSelection = {0, 0, 0, 0};
	CDXUTScrollBar m_ScrollBar;
	int m_nSBWidth = 16, m_nBorder = 6, m_nMargin = 5, m_nTextHeight = 0;
	DWORD m_dwStyle = 0;
	int m_nSelected = -1, m_nSelStart = 0;
	bool m_bDrag = false;
	CGrowableArray<DXUTListBoxItem *> m_Items;
	// Items removed by RemoveAllItems, kept for the next adds: a list refilled again and again
	// (a script redrawing its list each frame) costs no allocation once it has its size.
	std::vector<DXUTListBoxItem *> m_spareItems;
};

// The edit box's text: grows to 256 characters, then doubles, never past 65535. Measures with
// the font node set before each draw.
class CUniBuffer
{
  public:
	explicit CUniBuffer(int nInitialSize = 1);
	~CUniBuffer();
	CUniBuffer(const CUniBuffer &) = delete;
	CUniBuffer &operator=(const CUniBuffer &) = delete;

	int GetBufferSize() const { return m_nBufferSize; }
	bool SetBufferSize(int nSize);
	int GetTextSize() const;
	LPCWSTR GetBuffer() const { return m_pwszBuffer ? m_pwszBuffer : u""; }
	WCHAR &operator[](int n) { return m_pwszBuffer[n]; }
	struct DXUTFontNode *GetFontNode() const { return m_pFontNode; }
	void SetFontNode(struct DXUTFontNode *pFontNode);
	void Clear();
	bool InsertChar(int nIndex, WCHAR wChar);
	bool RemoveChar(int nIndex);
	bool InsertString(int nIndex, LPCWSTR pStr, int nCount = -1);
	bool SetText(LPCWSTR wszText);

	// x of a caret position, leading (bTrail false) or trailing edge of that character.
	HRESULT CPtoX(int nCP, BOOL bTrail, int *pX);
	// The character under x and whether x lies in its trailing half.
	HRESULT XtoCP(int nX, int *pCP, int *pnTrail);
	void GetPriorItemPos(int nCP, int *pPrior);
	void GetNextItemPos(int nCP, int *pPrior);

  private:
	HRESULT Analyse();

	WCHAR *m_pwszBuffer = nullptr;
	int m_nBufferSize = 0;
	struct DXUTFontNode *m_pFontNode = nullptr;
	bool m_bAnalyseRequired = true;
	void *m_Analysis = nullptr; // the script-string analysis of the text and its terminator
};

class CDXUTEditBox : public CDXUTControl
{
  public:
	explicit CDXUTEditBox(CDXUTDialog *pDialog = nullptr);
	bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	bool HandleMouse(UINT uMsg, POINT pt, WPARAM wParam, LPARAM lParam) override;
	bool MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	void UpdateRects() override;
	bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
	void Render(float fElapsedTime) override;
	void OnFocusIn() override;
	void SetTextColor(D3DCOLOR Color) override { m_TextColor = Color; }

	void SetText(LPCWSTR wszText, bool bSelected = false);
	LPCWSTR GetText() { return m_Buffer.GetBuffer(); }
	int GetTextLength() { return m_Buffer.GetTextSize(); }
	HRESULT GetTextCopy(LPWSTR strDest, UINT bufferCount);
	void ClearText();
	void SetSelectedTextColor(D3DCOLOR Color) { m_SelTextColor = Color; }
	void SetSelectedBackColor(D3DCOLOR Color) { m_SelBkColor = Color; }
	void SetCaretColor(D3DCOLOR Color) { m_CaretColor = Color; }
	void SetBorderWidth(int nBorder)
	{
		m_nBorder = nBorder;
		UpdateRects();
	}
	void SetSpacing(int nSpacing)
	{
		m_nSpacing = nSpacing;
		UpdateRects();
	}
	void ParseFloatArray(float *pNumbers, int nCount);
	void SetTextFloatArray(const float *pNumbers, int nCount);

	void PlaceCaret(int nCP);
	// The caret at the character under dialog x (after it when x is in its trailing half).
	void PlaceCaretAt(int x);
	void DeleteSelectionText();
	void ResetCaretBlink();
	void CopyToClipboard();
	void PasteFromClipboard();

	CUniBuffer m_Buffer;
	int m_nBorder = 5, m_nSpacing = 4;
	RECT m_rcText = {0, 0, 0, 0};
	RECT m_rcRender[9] = {};
	double m_dfBlink = 0.0, m_dfLastBlink = 0.0;
	bool m_bCaretOn = true;
	int m_nCaret = 0;
	bool m_bInsertMode = true;
	int m_nSelStart = 0, m_nFirstVisible = 0;
	D3DCOLOR m_TextColor = 0xFF101010, m_SelTextColor = 0xFFFFFFFF, m_SelBkColor = 0xFF28325C,
	         m_CaretColor = 0xFF000000;
	bool m_bMouseDrag = false;

	static bool s_bHideCaret;
};

// The input-method edit box: an edit box with element 9, the input-language indicator (the
// short name of the locale's language), showing the composition text at the caret while
// composing.
class CDXUTIMEEditBox : public CDXUTEditBox
{
  public:
	explicit CDXUTIMEEditBox(CDXUTDialog *pDialog = nullptr);
	bool MsgProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
	void Render(float fElapsedTime) override;
	void UpdateRects() override;
	// Composition text while composing (empty when not).
	void SetComposition(LPCWSTR text);
	// The indicator's text ("EN", ...).
	static LPCWSTR GetIndicator();

	RECT m_rcIndicator = {0, 0, 0, 0};
	int m_nIndicatorWidth = 0;
	WCHAR m_strComposition[256] = {};
};

struct DXUTElementHolder
{
	UINT nControlType;
	UINT iElement;
	CDXUTElement Element;
};

struct DXUTTextureNode
{
	bool bFileSource;
	HMODULE hResourceModule;
	int nResourceID;
	WCHAR strFilename[MAX_PATH];
	IDirect3DTexture9 *pTexture9; // as the loader gave it
	DWORD dwWidth, dwHeight;
	IDirect3DTexture9 *pD3D9Texture; // the texture drawn
};

struct DXUTFontNode
{
	WCHAR strFace[MAX_PATH];
	LONG nHeight;
	LONG nWeight;
	ID3DXFont *pFont9;
};

class CDXUTDialog
{
	friend class CDXUTDialogResourceManager;

  public:
	CDXUTDialog();
	virtual ~CDXUTDialog();
	CDXUTDialog(const CDXUTDialog &) = delete;
	CDXUTDialog &operator=(const CDXUTDialog &) = delete;

	void Init(CDXUTDialogResourceManager *pManager, bool bRegisterDialog = true);
	bool MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

	HRESULT AddStatic(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bIsDefault = false,
	                  CDXUTStatic **ppCreated = nullptr);
	HRESULT AddButton(int ID, LPCWSTR strText, int x, int y, int width, int height, UINT nHotkey = 0,
	                  bool bIsDefault = false, CDXUTButton **ppCreated = nullptr);
	HRESULT AddCheckBox(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bChecked = false,
	                    UINT nHotkey = 0, bool bIsDefault = false, CDXUTCheckBox **ppCreated = nullptr);
	HRESULT AddRadioButton(int ID, UINT nButtonGroup, LPCWSTR strText, int x, int y, int width, int height,
	                       bool bChecked = false, UINT nHotkey = 0, bool bIsDefault = false,
	                       CDXUTRadioButton **ppCreated = nullptr);
	HRESULT AddComboBox(int ID, int x, int y, int width, int height, UINT nHotKey = 0, bool bIsDefault = false,
	                    CDXUTComboBox **ppCreated = nullptr);
	HRESULT AddSlider(int ID, int x, int y, int width, int height, int min = 0, int max = 100, int value = 50,
	                  bool bIsDefault = false, CDXUTSlider **ppCreated = nullptr);
	HRESULT AddEditBox(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bIsDefault = false,
	                   CDXUTEditBox **ppCreated = nullptr);
	HRESULT AddIMEEditBox(int ID, LPCWSTR strText, int x, int y, int width, int height, bool bIsDefault = false,
	                      CDXUTIMEEditBox **ppCreated = nullptr);
	HRESULT AddListBox(int ID, int x, int y, int width, int height, DWORD dwStyle = 0,
	                   CDXUTListBox **ppCreated = nullptr);
	HRESULT AddControl(CDXUTControl *pControl);
	HRESULT InitControl(CDXUTControl *pControl);

	CDXUTControl *GetControl(int ID);
	// The control of `ID` and type `nControlType`; a script driving one control call after call
	// finds it in the remembered slot without a call.
	CDXUTControl *GetControl(int ID, UINT nControlType)
	{
		if ((unsigned)m_lastTypedControl < (unsigned)m_Controls.GetSize()) {
			CDXUTControl *c = m_Controls[m_lastTypedControl];
			if (c->GetID() == ID && c->GetType() == nControlType)
				return c;
		}
		return FindControl(ID, nControlType);
	}
	CDXUTControl *GetControlAtPoint(POINT pt);
	int GetNumControls() const { return m_Controls.GetSize(); }
	CDXUTControl *GetControlAt(int i) { return m_Controls.GetAt(i); }
	bool GetControlEnabled(int ID);
	void SetControlEnabled(int ID, bool bEnabled);
	void ClearRadioButtonGroup(UINT nGroup);
	void ClearComboBox(int ID);

	HRESULT SetDefaultElement(UINT nControlType, UINT iElement, CDXUTElement *pElement);
	CDXUTElement *GetDefaultElement(UINT nControlType, UINT iElement);

	void SendEvent(UINT nEvent, bool bTriggeredByUser, CDXUTControl *pControl);
	void RequestFocus(CDXUTControl *pControl);

	HRESULT DrawRect(RECT *pRect, D3DCOLOR color);
	HRESULT DrawSprite(CDXUTElement *pElement, RECT *prcDest);
	HRESULT CalcTextRect(LPCWSTR strText, CDXUTElement *pElement, RECT *prcDest, int nCount = -1);
	HRESULT DrawText(LPCWSTR strText, CDXUTElement *pElement, RECT *prcDest, bool bShadow = false,
	                 int nCount = -1);

	bool GetVisible() const { return m_bVisible; }
	void SetVisible(bool bVisible) { m_bVisible = bVisible; }
	bool GetMinimized() const { return m_bMinimized; }
	void SetMinimized(bool bMinimized) { m_bMinimized = bMinimized; }
	void SetBackgroundColors(D3DCOLOR colorAllCorners) { SetBackgroundColors(colorAllCorners, colorAllCorners, colorAllCorners, colorAllCorners); }
	void SetBackgroundColors(D3DCOLOR colorTopLeft, D3DCOLOR colorTopRight, D3DCOLOR colorBottomLeft,
	                         D3DCOLOR colorBottomRight);
	void EnableCaption(bool bEnable) { m_bCaption = bEnable; }
	int GetCaptionHeight() const { return m_nCaptionHeight; }
	void SetCaptionHeight(int nHeight) { m_nCaptionHeight = nHeight; }
	void SetCaptionText(LPCWSTR pwszText);
	void GetLocation(POINT &Pt) const
	{
		Pt.x = m_x;
		Pt.y = m_y;
	}
	void SetLocation(int x, int y)
	{
		m_x = x;
		m_y = y;
	}
	void SetSize(int width, int height)
	{
		m_width = width;
		m_height = height;
	}
	int GetWidth() const { return m_width; }
	int GetHeight() const { return m_height; }

	void SetCallback(PCALLBACKDXUTGUIEVENT pCallback, void *pUserContext = nullptr);
	void EnableNonUserEvents(bool bEnable) { m_bNonUserEvents = bEnable; }
	void EnableKeyboardInput(bool bEnable) { m_bKeyboardInput = bEnable; }
	void EnableMouseInput(bool bEnable) { m_bMouseInput = bEnable; }
	bool IsKeyboardInputEnabled() const { return m_bKeyboardInput; }

	void Refresh();
	HRESULT OnRender(float fElapsedTime);

	// Fonts and textures: slot 0 to 255; the slot receives the manager's node index.
	HRESULT SetFont(UINT index, LPCWSTR strFaceName, LONG height, LONG weight);
	DXUTFontNode *GetFont(UINT index);
	HRESULT SetTexture(UINT index, LPCWSTR strFilename);
	HRESULT SetTexture(UINT index, LPCWSTR strResourceName, HMODULE hResourceModule);
	DXUTTextureNode *GetTexture(UINT index);
	CDXUTDialogResourceManager *GetManager() { return m_pManager; }

	static void ClearFocus();
	void FocusDefaultControl();
	void RemoveControl(int ID);
	void RemoveAllControls();

	static CDXUTControl *GetNextControl(CDXUTControl *pControl);
	static CDXUTControl *GetPrevControl(CDXUTControl *pControl);

	// Shared by all dialogs.
	static CDXUTControl *s_pControlFocus;
	static CDXUTControl *s_pControlPressed;
	static double s_fTimeRefresh;

	bool m_bNonUserEvents = false;
	bool m_bKeyboardInput = false;
	bool m_bMouseInput = true;
	int m_nDefaultControlID = 0xffff;
	double m_fTimeLastRefresh = 0.0;
	CDXUTControl *m_pControlMouseOver = nullptr;
	bool m_bVisible = true;
	bool m_bCaption = false;
	bool m_bMinimized = false;
	bool m_bDrag = false;
	WCHAR m_wszCaption[256] = {};
	int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
	int m_nCaptionHeight = 18;
	D3DCOLOR m_colorTopLeft = 0, m_colorTopRight = 0, m_colorBottomLeft = 0, m_colorBottomRight = 0;
	CDXUTDialogResourceManager *m_pManager = nullptr;
	PCALLBACKDXUTGUIEVENT m_pCallbackEvent = nullptr;
	void *m_pCallbackEventUserContext = nullptr;
	CGrowableArray<int> m_Textures;
	CGrowableArray<int> m_Fonts;
	CGrowableArray<CDXUTControl *> m_Controls;
	// Where GetControl last found its control: a script driving one control call after call finds
	// it at once. Any change to m_Controls forgets them.
	int m_lastControl = -1, m_lastTypedControl = -1; // by GetControl(ID), GetControl(ID, type)
	CGrowableArray<DXUTElementHolder *> m_DefaultElements;
	CDXUTElement m_CapElement;
	CDXUTDialog *m_pNextDialog;
	CDXUTDialog *m_pPrevDialog;

  private:
	CDXUTControl *FindControl(int ID, UINT nControlType); // the first of its ID and type, remembered
	void InitDefaultElements();
	void OnMouseMove(POINT pt);
	void OnMouseUp(POINT pt);
	bool OnCycleFocus(bool bForward);
	RECT ToScreen(const RECT &r) const;
};

class CDXUTDialogResourceManager
{
  public:
	CDXUTDialogResourceManager();
	~CDXUTDialogResourceManager();
	CDXUTDialogResourceManager(const CDXUTDialogResourceManager &) = delete;
	CDXUTDialogResourceManager &operator=(const CDXUTDialogResourceManager &) = delete;

	bool MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { return false; }
	HRESULT OnD3D9CreateDevice(IDirect3DDevice9 *pd3dDevice);
	HRESULT OnD3D9ResetDevice();
	void OnD3D9LostDevice();
	void OnD3D9DestroyDevice();
	IDirect3DDevice9 *GetD3D9Device() { return m_pd3d9Device; }

	DXUTFontNode *GetFontNode(int iIndex)
	{
		return iIndex >= 0 && iIndex < m_FontCache.GetSize() ? m_FontCache.GetAt(iIndex) : nullptr;
	}
	DXUTTextureNode *GetTextureNode(int iIndex)
	{
		return iIndex >= 0 && iIndex < m_TextureCache.GetSize() ? m_TextureCache.GetAt(iIndex) : nullptr;
	}
	int GetTextureCount() const { return m_TextureCache.GetSize(); }
	int GetFontCount() const { return m_FontCache.GetSize(); }

	// Index of the node (shared when face, height and weight match, the face without regard to
	// case), or -1 when memory runs out.
	int AddFont(LPCWSTR strFaceName, LONG height, LONG weight);
	int AddTexture(LPCWSTR strFilename);
	int AddTexture(LPCWSTR strResourceName, HMODULE hResourceModule);

	bool RegisterDialog(CDXUTDialog *pDialog);
	void UnregisterDialog(CDXUTDialog *pDialog);
	void EnableKeyboardInputForAllDialogs();

	ID3DXSprite *m_pSprite = nullptr;
	IDirect3DStateBlock9 *m_pStateBlock = nullptr;
	CGrowableArray<CDXUTDialog *> m_Dialogs;

  protected:
	HRESULT CreateFont9(UINT index);
	HRESULT CreateTexture9(UINT index);
	// Appends a copy of the node (its texture made when a device exists): its index, or -1.
	int AppendTexture(const DXUTTextureNode &node);
	void RelinkRing();

	IDirect3DDevice9 *m_pd3d9Device = nullptr;
	CGrowableArray<DXUTTextureNode *> m_TextureCache;
	CGrowableArray<DXUTFontNode *> m_FontCache;
};

// The process-wide manager, created on first call (and on the first call after it was destroyed,
// then with its device objects when a device exists).
CDXUTDialogResourceManager *GetDialogResourceManager();
// Destroys the manager with its fonts, textures and sprite; the next GetDialogResourceManager
// makes a new one. False, nothing done, while a dialog is registered with it.
bool DestroyDialogResourceManager();

// The built-in skin as a DDS file (256 x 256 A8R8G8B8, 262,272 bytes), made on first call.
const BYTE *DXUT_SkinDDS(UINT *size);

// Creates the built-in skin texture (module and id 0xFFFF); any other module fails with a log
// line, there being no other modules to read resources from.
HRESULT D3DXCreateTextureFromResourceEx(IDirect3DDevice9 *pDevice, HMODULE hSrcModule, LPCWSTR pSrcResource,
                                        UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                        D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                        void *pSrcInfo, void *pPalette, IDirect3DTexture9 **ppTexture);

// The wheel lines and caret blink time from the platform.
UINT DXUT_WheelScrollLines();

// The GUI's clock in seconds (the framework's global timer's absolute time); tests may replace
// it (null restores the timer).
double DXUT_GuiNow();
void DXUT_GuiSetClockForTest(double (*clock)());
// The square of the box's height at its left (check box, slider button).
RECT DXUT_LeftSquare(const RECT &box);
bool DXUT_InBoxOrButton(const RECT &box, const RECT &button, POINT pt);
// The state a control draws in: hidden, disabled, pressed, mouse-over, focus, normal.
UINT DXUT_PickState(CDXUTControl *c, bool pressed);
