// LuaF_gfxdlg.cpp: _Gfx.Dlg, the one command that builds and drives the script's dialogs: named
// dialogs in the dialog container, their fonts, textures and colours, controls added and driven
// by the id the script chose. Reads one parameter table per call; never raises a Lua error.
// Text parameters are UTF-16 carried as raw bytes in a Lua string; one shared text buffer keeps
// the last text given to any call.
#include "gui/DXUTgui.h"
#include "gui/gs_dxdlg.h"
#include "lua/LUA_args.h"
#include "lua/LUA_keycache.h"
#include "objects/LuaF_gfx_local.h"
#include "platform/dxut/DXUT.h"
#include "settings/s_parseLang.h"
#include "sys/dbg_console.h"

#include <strings.h>

#include <cmath>
#include <cstring>

namespace {

// Stands for "the script gave no ID". luaF_Gfx_Dlg refuses kinds from DLG_ADD_FIRST upward while
// ID still holds it, so a script that passes this very number is treated as if it had left the ID
// out.
const int kNoId = (int)0xFFED2EBDu;
// Counted in UTF-16 units, not bytes. The buffer has one unit more than this, so a text of full
// length still has room for its terminating zero.
const int kTextCap = 4094;

// The text buffer shared by all calls ("not init" before the first text).
char16_t s_text[kTextCap + 1] = u"not init";

// The parameters of one call. luaF_Gfx_Dlg makes a fresh one per call and ReadEntry overwrites the
// fields whose keys the script gave, so a default here is what a command sees when its key is
// absent. The text is not among them: it goes to s_text and outlives the call.
struct DlgParams
{
	int kind = 0;
	int ID = kNoId;
	bool visible = true, Enabled = true, IsDefault = false, Checked = false, Selected = false;
	UINT Hotkey = 0;
	DWORD Style = 0;
	int Start = 0, min = 0, max = 100, value = 50;
	void *Data = nullptr;
	int PreviousSelected = -1;
	D3DCOLOR Color = 0xFFFFFFFF;
	// Indexed by key number minus K_STATE0: normal, disabled, hidden, focus, mouse over, pressed.
	// The colour commands hand over the whole array, so a state the script leaves out is set to
	// this opaque magenta rather than keeping its old colour.
	D3DCOLOR states[6] = {0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF};
	D3DCOLOR cAll = 0, cTopLeft = 0, cTopRight = 0, cBottomLeft = 0, cBottomRight = 0;
	// Tells "one colour for the four corners" apart from "a colour per corner". The colour cannot
	// tell this by itself, since 0 is a valid D3DCOLOR as well as the default of cAll.
	bool allCorners = false;
	float speed = 1.0f;
	// No default: 0 (an empty name) when the script leaves them out.
	int x = 0, y = 0, width = 0, height = 0, index = 0, Element = 0, ControlType = 0;
	DWORD TextFormat = 0;
	int Border = 0, Margin = 0, Spacing = 0, fnt_num = 0, weight = 0, ButtonGroup = 0;
	UINT texture_id = 0;
	RECT rect = {0, 0, 0, 0};
	const char *name = "";
	float argb[4] = {0, 0, 0, 0};
};

// Positions and sizes: the controls add them up in int, so values past any screen are held to
// +-2^24 (a script's absurd number moves a control far away instead of overflowing).
const int kCoordLimit = 1 << 24;

// Reads the members of a "pos" table. The whole keys x, y, width and height get the same limits by
// way of the coord flag in kIntKeys, so both ways of giving a position agree.
int ArgCoord(lua_State *L, int idx)
{
	return LUA_ArgIntIn(L, idx, -kCoordLimit, kCoordLimit, 0);
}

// Copies the Lua string at v into s_text. Another type leaves the previous text in place; the
// strict type test also keeps lua_tolstring from converting a number in the script's table to a
// string.
void ReadText(lua_State *L, int v)
{
	if (lua_type(L, v) != LUA_TSTRING)
		return;
	// The length has to come from Lua, because UTF-16 text is full of zero bytes: "A" is 41 00,
	// where a C string would already end.
	size_t len = 0;
	const char *bytes = lua_tolstring(L, v, &len);
	// An odd last byte is dropped: 7 bytes give 3 units. Longer texts are cut to kTextCap units.
	size_t units = len / 2;
	if (units > (size_t)kTextCap)
		units = kTextCap;
	// Unit by unit: item texts are a few units, and the compiler's inline block copy for an
	// unknown length (rep movs) costs more than the whole rest of a list-box add.
	for (size_t i = 0; i < units; i++)
		memcpy(&s_text[i], bytes + 2 * i, 2);
	s_text[units] = 0;
}

// Whole keys (compared without regard to case). Only the substring rules ("cAll", "Text",
// "font", "filename", "pos") depend on the order of the tests; whole keys exclude each other,
// so they are found in one sorted table.
enum DlgKey
{
	// Zero is also the fallback MatchKey gives LUA_FindOption, so an unknown key ends up here. It
	// is in neither kIntKeys nor the switch of ReadEntry, and its value is skipped unless a
	// substring rule claims the key.
	K_NONE,
	K_TEXTFORMAT,
	K_VISIBLE,
	K_ENABLED,
	K_SELECTED,
	K_STATE0, // six state colours follow in state order
	// The + 6 reserves the numbers of the five states that have no name of their own. Without it
	// they would collide with the keys that follow, and kKeys and ReadEntry both count on the six
	// being consecutive.
	K_PREVIOUSSELECTED = K_STATE0 + 6,
	K_ISDEFAULT,
	K_CHECKED,
	K_HOTKEY,
	K_BUTTONGROUP,
	K_CONTROLTYPE,
	K_ELEMENT,
	K_START,
	K_TEXTURE_ID,
	K_RECT,
	K_BORDER,
	K_MARGIN,
	K_SPACING,
	K_COUNT,
	K_STYLE,
	K_KIND,
	K_INDEX,
	K_FNT_NUM,
	K_WIDTH,
	K_DATA,
	K_VALUE,
	K_NAME,
	K_WEIGHT,
	K_HEIGHT,
	K_SPEED,
	// A marker, not a key: MatchKey compares against it to tell which whole keys come before the
	// "pos" rule. Where a new key is placed relative to it therefore matters.
	K_LAST_BEFORE_POS = K_SPEED,
	K_CALL,
	K_CTOPLEFT,
	K_CTOPRIGHT,
	K_CBOTTOMLEFT,
	K_CBOTTOMRIGHT,
	K_COLOR,
	K_COLORARGB,
	K_MIN,
	K_MAX,
	K_ID,
	K_X,
	K_Y
};

// Whole keys (compared without regard to case).
const LUA_option_s kKeys[] = {
    {"border", K_BORDER},
    {"buttongroup", K_BUTTONGROUP},
    {"call", K_CALL},
    {"cbottomleft", K_CBOTTOMLEFT},
    {"cbottomright", K_CBOTTOMRIGHT},
    {"checked", K_CHECKED},
    {"color", K_COLOR},
    {"colorargb", K_COLORARGB},
    {"controltype", K_CONTROLTYPE},
    {"count", K_COUNT},
    {"ctopleft", K_CTOPLEFT},
    {"ctopright", K_CTOPRIGHT},
    {"data", K_DATA},
    {"element", K_ELEMENT},
    {"enabled", K_ENABLED},
    {"fnt_num", K_FNT_NUM},
    {"height", K_HEIGHT},
    {"hotkey", K_HOTKEY},
    {"id", K_ID},
    {"index", K_INDEX},
    {"isdefault", K_ISDEFAULT},
    {"kind", K_KIND},
    {"margin", K_MARGIN},
    {"max", K_MAX},
    {"min", K_MIN},
    {"name", K_NAME},
    {"previousselected", K_PREVIOUSSELECTED},
    {"rect", K_RECT},
    {"selected", K_SELECTED},
    {"spacing", K_SPACING},
    {"speed", K_SPEED},
    {"start", K_START},
    {"state_disabled", K_STATE0 + 1},
    {"state_focus", K_STATE0 + 3},
    {"state_hidden", K_STATE0 + 2},
    {"state_mouseover", K_STATE0 + 4},
    {"state_normal", K_STATE0},
    {"state_pressed", K_STATE0 + 5},
    {"style", K_STYLE},
    {"textformat", K_TEXTFORMAT},
    {"texture_id", K_TEXTURE_ID},
    {"value", K_VALUE},
    {"visible", K_VISIBLE},
    {"weight", K_WEIGHT},
    {"width", K_WIDTH},
    {"x", K_X},
    {"y", K_Y},
    {nullptr, 0},
};

// What a key stands for, by the rules in their order: the "cAll" flag, then "TextFormat", the
// text substrings, the whole keys of steps 4 to 8, the "pos" substring, the whole keys after it.
enum DlgRule : uint8_t
{
	R_WHOLE, // a whole key (or none): the switch below
	R_INT,   // a whole key read as an integer into `field`, held to lo..hi
	R_TEXTFORMAT,
	R_TEXT,
	R_POS
};

// What MatchKey found out about a key. It depends on the key's text alone and not on the value,
// which is what allows s_keys to keep it between calls. The cAll flag is independent of the rule;
// field, lo and hi have a meaning for R_INT only.
struct DlgKeyInfo
{
	DlgKey k = K_NONE;
	DlgRule rule = R_WHOLE;
	bool cAll = false;
	int DlgParams::*field = nullptr;
	int lo = 0, hi = 0;
};

// The whole keys that are plain integers, most of every call's keys: read without the switch.
struct DlgIntKey
{
	DlgKey k;
	int DlgParams::*field;
	// True for the fields that are positions or sizes, which are held to kCoordLimit; the others
	// may take the full int range.
	bool coord;
};
const DlgIntKey kIntKeys[] = {
    {K_KIND, &DlgParams::kind, false},
    {K_ID, &DlgParams::ID, false},
    {K_X, &DlgParams::x, true},
    {K_Y, &DlgParams::y, true},
    {K_WIDTH, &DlgParams::width, true},
    {K_HEIGHT, &DlgParams::height, true},
    {K_INDEX, &DlgParams::index, false},
    {K_START, &DlgParams::Start, false},
    {K_MIN, &DlgParams::min, false},
    {K_MAX, &DlgParams::max, false},
    {K_VALUE, &DlgParams::value, false},
    {K_PREVIOUSSELECTED, &DlgParams::PreviousSelected, false},
    {K_BUTTONGROUP, &DlgParams::ButtonGroup, false},
    {K_CONTROLTYPE, &DlgParams::ControlType, false},
    {K_ELEMENT, &DlgParams::Element, false},
    {K_BORDER, &DlgParams::Border, false},
    {K_MARGIN, &DlgParams::Margin, false},
    {K_SPACING, &DlgParams::Spacing, false},
    {K_FNT_NUM, &DlgParams::fnt_num, false},
    {K_WEIGHT, &DlgParams::weight, false},
};

// Turns a key's text into the rule ReadEntry follows. Whole keys match in any case, but the
// substring tests are case sensitive: "texture_id" is a whole key, while "Texture_id" contains
// "Text" and is read as text.
DlgKeyInfo MatchKey(const char *key)
{
	DlgKeyInfo info;
	info.k = (DlgKey)LUA_FindOption(key, kKeys, K_NONE);
	info.cAll = strstr(key, "cAll") != nullptr;
	// Has to come before the substring tests: "TextFormat" contains "Text", and its number would
	// otherwise go to ReadText, which ignores anything but strings.
	if (info.k == K_TEXTFORMAT)
		info.rule = R_TEXTFORMAT;
	else if (strstr(key, "Text") || strstr(key, "font") || strstr(key, "filename"))
		info.rule = R_TEXT;
	else if ((info.k == K_NONE || info.k > K_LAST_BEFORE_POS) && strstr(key, "pos"))
		info.rule = R_POS;
	// Plain integers are settled here, so that ReadEntry needs no case for them. A key that is not
	// in kIntKeys stays R_WHOLE and must have a case in ReadEntry's switch to have an effect.
	if (info.rule == R_WHOLE)
		for (const DlgIntKey &i : kIntKeys)
			if (i.k == info.k) {
				info.rule = R_INT;
				info.field = i.field;
				info.lo = i.coord ? -kCoordLimit : INT32_MIN;
				info.hi = i.coord ? kCoordLimit : INT32_MAX;
			}
	return info;
}

// Scripts build the same few tables call after call: their keys are matched once.
LUA_CKeyCache<DlgKeyInfo> s_keys;

// Stores the value at stack index v in p as the key's rule says. Several keys can write the same
// place ("x" and a "pos" table both set p.x, and the text keys share s_text); the one read last
// wins, and Lua does not define the order in which a table is walked.
void ReadEntry(lua_State *L, const DlgKeyInfo &info, int v, DlgParams &p)
{
	if (info.cAll)
		p.allCorners = true;
	switch (info.rule) {
	case R_INT:
		// The field is a pointer to member, so this one line serves the whole of kIntKeys: for
		// "width" it writes p.width, held to -16777216..16777216.
		p.*info.field = LUA_ArgIntIn(L, v, info.lo, info.hi, 0);
		return;
	case R_TEXTFORMAT:
		p.TextFormat = LUA_ArgDword(L, v, 0);
		return;
	case R_TEXT:
		ReadText(L, v);
		return;
	case R_POS: {
		static const LUA_option_s keys[] = {{"x", 0}, {"y", 1},      {"w", 2},      {"width", 2},
		                                    {"h", 3}, {"height", 3}, {nullptr, 0}};
		// The order must follow the numbers in the table above: "w" and "width" both give 2 and so
		// reach p.width.
		int *const at[] = {&p.x, &p.y, &p.width, &p.height};
		// "w12_proc", "h12_proc" and any other key: read and ignored.
		LUA_ForEachOption(L, v, keys, -1, [&](int k, const char *, int i) {
			if (k >= 0)
				*at[k] = ArgCoord(L, i);
		});
		return;
	}
	case R_WHOLE:
		break;
	}
	const DlgKey k = info.k;
	// Cast to int because the case labels K_STATE0 + 1 to K_STATE0 + 5 are not enumerators of
	// DlgKey.
	switch ((int)k) {
	case K_VISIBLE:
		p.visible = LUA_ArgBool(L, v, false);
		break;
	case K_ENABLED:
		p.Enabled = LUA_ArgBool(L, v, false);
		break;
	case K_SELECTED:
		p.Selected = LUA_ArgBool(L, v, false);
		break;
	case K_STATE0:
	case K_STATE0 + 1:
	case K_STATE0 + 2:
	case K_STATE0 + 3:
	case K_STATE0 + 4:
	case K_STATE0 + 5:
		p.states[k - K_STATE0] = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_ISDEFAULT:
		p.IsDefault = LUA_ArgBool(L, v, false);
		break;
	case K_CHECKED:
		p.Checked = LUA_ArgBool(L, v, false);
		break;
	case K_HOTKEY:
		p.Hotkey = LUA_ArgDword(L, v, 0);
		break;
	case K_TEXTURE_ID:
		p.texture_id = LUA_ArgDword(L, v, 0);
		break;
	case K_RECT: {
		double r[4] = {0, 0, 0, 0}; // x y w h, each held like a position
		LUA_ArgByFirstChar(L, v, "xywh", r);
		// Limits come before the conversion and the sums below: the largest right edge is 2^24 +
		// 2^24 = 2^25, which fits a LONG.
		for (double &d : r)
			d = d < -kCoordLimit ? -kCoordLimit : d > kCoordLimit ? kCoordLimit : LUA_NumberToInt(d);
		// The script gives a position and a size, while RECT wants edges: x 10, y 20, w 100, h 30
		// becomes {10, 20, 110, 50}.
		p.rect = RECT{(LONG)r[0], (LONG)r[1], (LONG)(r[0] + r[2]), (LONG)(r[1] + r[3])};
		break;
	}
	case K_STYLE:
		p.Style = LUA_ArgDword(L, v, 0);
		break;
	case K_DATA:
		p.Data = LUA_ArgPtr(L, v);
		break;
	case K_NAME:
		p.name = LUA_ArgString(L, v, "");
		break;
	case K_SPEED:
		p.speed = LUA_ArgFloat(L, v, 0);
		break;
	case K_CALL:
		p.cAll = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_CTOPLEFT:
		p.cTopLeft = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_CTOPRIGHT:
		p.cTopRight = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_CBOTTOMLEFT:
		p.cBottomLeft = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_CBOTTOMRIGHT:
		p.cBottomRight = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_COLOR:
		p.Color = LUA_ArgColour(L, v, LUA_COLOUR_KEYS, 0);
		break;
	case K_COLORARGB:
		LUA_ArgFloats(L, v, p.argb, 4);
		break;
	default:
		break; // "Count" and unknown keys: skipped
	}
}

// Returns the result count, so a command can end with it. A null pointer arrives in Lua as a light
// userdata and not as nil, so it counts as true in a script's condition.
int PushPtr(lua_State *L, const void *p)
{
	lua_pushlightuserdata(L, (void *)p);
	return 1;
}

int PushAnsi(lua_State *L, const char16_t *text)
{
	LUA_PushAnsi(L, text, 0x7FFFFFFF);
	return 1;
}

// Failures are reported on the console and not to the script, which gets no result from the
// commands that end here. FAILED tests for negative codes, so success codes other than S_OK stay
// silent too.
void AddFailed(const DlgParams &p, HRESULT hr)
{
	if (FAILED(hr))
		S_ConsolePrintfI("err->kind:%d....ID:%d\n", p.kind, p.ID);
}

// The types whose DXUT classes derive from CDXUTStatic. ControlCommand casts on the strength of
// this answer with no further check, so a type may be listed only if its class really has that
// base.
bool IsStaticBased(UINT t)
{
	return t == DXUT_CONTROL_STATIC || t == DXUT_CONTROL_BUTTON || t == DXUT_CONTROL_CHECKBOX ||
	       t == DXUT_CONTROL_RADIOBUTTON || t == DXUT_CONTROL_COMBOBOX;
}

// The IME edit box derives from CDXUTEditBox in DXUT, so the same cast serves both types.
bool IsEdit(UINT t)
{
	return t == DXUT_CONTROL_EDITBOX || t == DXUT_CONTROL_IMEEDITBOX;
}

// Like the other command functions with a Lua state, returns how many results it pushed. An ID
// that is missing or belongs to another type of control gives no result and no message.
int ListCommand(lua_State *L, const DlgParams &p, CDXUTDialog *dlg)
{
	CDXUTListBox *c = (CDXUTListBox *)dlg->GetControl(p.ID, DXUT_CONTROL_LISTBOX);
	if (!c)
		return 0;
	switch (p.kind) {
	case DLG_LIST_GET_STYLE:
		// Through uint32_t, so that a style with its top bit set reaches the script as a positive
		// number.
		return LUA_ReturnNumber(L, (double)(uint32_t)c->GetStyle());
	case DLG_LIST_GET_SIZE:
		return LUA_ReturnNumber(L, (double)(uint32_t)c->GetSize());
	case DLG_LIST_SET_STYLE:
		c->SetStyle(p.Style);
		break;
	case DLG_LIST_SET_SCROLL_BAR_WIDTH:
		c->SetScrollBarWidth(p.width);
		break;
	case DLG_LIST_SET_BORDER:
		c->SetBorder(p.Border, p.Margin);
		break;
	case DLG_LIST_ADD_ITEM:
		// The item text is whatever s_text holds: a call without a text key adds the text of an
		// earlier call again.
		AddFailed(p, c->AddItem(s_text, p.Data));
		break;
	case DLG_LIST_INSERT_ITEM:
		AddFailed(p, c->InsertItem(p.index, s_text, p.Data));
		break;
	case DLG_LIST_REMOVE_ITEM:
		c->RemoveItem(p.index);
		break;
	case DLG_LIST_REMOVE_ALL_ITEMS:
		c->RemoveAllItems();
		break;
	case DLG_LIST_GET_ITEM:
		return PushPtr(L, c->GetItem(p.index));
	case DLG_LIST_GET_SELECTED_INDEX:
		// For a multi-selection list DXUT searches from the item after PreviousSelected. The
		// default -1 finds the first selected item, and passing each result back in walks through
		// the rest until -1 comes back.
		return LUA_ReturnNumber(L, c->GetSelectedIndex(p.PreviousSelected));
	case DLG_LIST_GET_SELECTED_ITEM:
		return PushPtr(L, c->GetSelectedItem(p.PreviousSelected));
	case DLG_LIST_SELECT_ITEM:
		c->SelectItem(p.index);
		break;
	default:
		break; // 219, 220, 226 to 228: nothing
	}
	return 0;
}

int EditCommand(lua_State *L, const DlgParams &p, CDXUTDialog *dlg)
{
	// DXUT compares the type exactly, so an IME edit box is not found here; its text is reached
	// through the get and set text commands of ControlCommand.
	CDXUTEditBox *c = (CDXUTEditBox *)dlg->GetControl(p.ID, DXUT_CONTROL_EDITBOX);
	if (!c)
		return 0;
	switch (p.kind) {
	case DLG_EDIT_SET_TEXT:
		c->SetText(s_text, p.Selected);
		break;
	case DLG_EDIT_GET_TEXT:
		return PushAnsi(L, c->GetText());
	case DLG_EDIT_GET_TEXT_LENGTH:
		return LUA_ReturnNumber(L, c->GetTextLength());
	case DLG_EDIT_CLEAR_TEXT:
		c->ClearText();
		break;
	case DLG_EDIT_SET_TEXT_COLOR:
		c->SetTextColor(p.Color);
		break;
	case DLG_EDIT_SET_SELECTED_TEXT_COLOR:
		c->SetSelectedTextColor(p.Color);
		break;
	case DLG_EDIT_SET_SELECTED_BACK_COLOR:
		c->SetSelectedBackColor(p.Color);
		break;
	case DLG_EDIT_SET_CARET_COLOR:
		c->SetCaretColor(p.Color);
		break;
	case DLG_EDIT_SET_BORDER_WIDTH:
		c->SetBorderWidth(p.Border);
		break;
	case DLG_EDIT_SET_SPACING:
		c->SetSpacing(p.Spacing);
		break;
	case DLG_EDIT_GET_TEXT_WIDE:
		LUA_PushWideBytes(L, c->GetText());
		return 1;
	default:
		break; // 191 to 199: nothing
	}
	return 0;
}

int ComboCommand(lua_State *L, const DlgParams &p, CDXUTDialog *dlg)
{
	CDXUTComboBox *c = (CDXUTComboBox *)dlg->GetControl(p.ID, DXUT_CONTROL_COMBOBOX);
	if (!c) {
		S_ConsolePrintfE("combo box id not found %d\n", p.ID);
		return 0;
	}
	switch (p.kind) {
	case DLG_COMBO_ADD_ITEM:
		AddFailed(p, c->AddItem(s_text, p.Data));
		break;
	case DLG_COMBO_REMOVE_ALL_ITEMS:
		c->RemoveAllItems();
		break;
	case DLG_COMBO_REMOVE_ITEM:
		c->RemoveItem((UINT)p.index);
		break;
	case DLG_COMBO_CONTAINS_ITEM:
		// Yes and no go back as 1 and 0, here and in the other queries of this kind. Lua takes 0
		// as true, so scripts have to compare the number.
		return LUA_ReturnNumber(L, c->ContainsItem(s_text, (UINT)p.Start) ? 1 : 0);
	case DLG_COMBO_FIND_ITEM:
		return LUA_ReturnNumber(L, c->FindItem(s_text, (UINT)p.Start));
	case DLG_COMBO_GET_ITEM_DATA:
		return PushPtr(L, c->GetItemData(p.index));
	case DLG_COMBO_SET_DROP_HEIGHT:
		c->SetDropHeight((UINT)p.height);
		break;
	case DLG_COMBO_SET_SCROLL_BAR_WIDTH:
		c->SetScrollBarWidth(p.width);
		break;
	case DLG_COMBO_SET_SELECTED_BY_INDEX:
		AddFailed(p, c->SetSelectedByIndex((UINT)p.index));
		break;
	case DLG_COMBO_SET_SELECTED_BY_TEXT:
		AddFailed(p, c->SetSelectedByText(s_text));
		break;
	case DLG_COMBO_SET_SELECTED_BY_DATA:
		AddFailed(p, c->SetSelectedByData(p.Data));
		break;
	case DLG_COMBO_GET_SELECTED_DATA:
		return PushPtr(L, c->GetSelectedData());
	case DLG_COMBO_GET_SELECTED_ITEM:
		return PushPtr(L, c->GetSelectedItem());
	case DLG_COMBO_GET_NUM_ITEMS:
		return LUA_ReturnNumber(L, (double)c->GetNumItems());
	case DLG_COMBO_GET_ITEM:
		return PushPtr(L, c->GetItem((UINT)p.index));
	case DLG_COMBO_GET_ITEM_DATA_BY_TEXT:
		// The argument's type picks the overload: text here, an index in DLG_COMBO_GET_ITEM_DATA
		// above.
		return PushPtr(L, c->GetItemData(s_text));
	case DLG_COMBO_GET_SELECTED_INDEX:
		return LUA_ReturnNumber(L, c->GetSelectedIndex());
	case DLG_COMBO_GET_SELECTED_TEXT: {
		DXUTComboBoxItem *item = c->GetSelectedItem();
		// With nothing selected there is no item to read the text from, so the script gets no
		// value at all.
		return item ? PushAnsi(L, item->strText) : 0;
	}
	default:
		break;
	}
	return 0;
}

// Reached from two separate ranges of kinds in luaF_Gfx_Dlg, the basic slider commands and the
// front part of the extra ones.
int SliderCommand(lua_State *L, const DlgParams &p, CDXUTDialog *dlg)
{
	CDXUTSlider *c = (CDXUTSlider *)dlg->GetControl(p.ID, DXUT_CONTROL_SLIDER);
	if (!c)
		return 0;
	int lo = 0, hi = 0;
	c->GetRange(lo, hi);
	switch (p.kind) {
	case DLG_SLIDER_GET_VALUE:
		return LUA_ReturnNumber(L, c->GetValue());
	case DLG_SLIDER_SET_VALUE:
		// The false marks the change as not coming from user input; DXUT then sends no event to
		// the dialog's handler unless the dialog has asked for such events.
		c->SetValueInternal(p.value, false);
		break;
	case DLG_SLIDER_SET_RANGE:
		c->SetRange(p.min, p.max);
		break;
	case DLG_SLIDER_GET_MIN:
		return LUA_ReturnNumber(L, lo);
	case DLG_SLIDER_GET_MAX:
		return LUA_ReturnNumber(L, hi);
	case DLG_SLIDER_GET_RANGE:
		lua_pushnumber(L, lo);
		lua_pushnumber(L, hi);
		return 2;
	default:
		break;
	}
	return 0;
}

// Commands on any control found by id (110 to 126, 170 to 177, 333 to 344).
int ControlCommand(lua_State *L, const DlgParams &p, CDXUTDialog *dlg)
{
	CDXUTControl *c = dlg->GetControl(p.ID);
	if (!c) {
		if (p.kind == DLG_CONTROL_SET_FONT_COLORS)
			S_ConsolePrintfE("SetElementFontColors ID%d not found\n", p.ID);
		return 0;
	}
	// The lookup above accepts any type of control, so commands that need a particular class test
	// this before they cast and otherwise do nothing.
	const UINT type = c->GetType();
	switch (p.kind) {
	case DLG_CONTROL_SET_SIZE:
		c->SetSize(p.width, p.height);
		break;
	case DLG_CONTROL_SET_LOCATION:
		c->SetLocation(p.x, p.y);
		break;
	case DLG_CONTROL_SET_LOCATION_SIZE:
		c->SetLocation(p.x, p.y);
		c->SetSize(p.width, p.height);
		break;
	case DLG_CONTROL_GET_TEXT:
		if (IsStaticBased(type))
			return PushAnsi(L, ((CDXUTStatic *)c)->GetText());
		if (IsEdit(type))
			return PushAnsi(L, ((CDXUTEditBox *)c)->GetText());
		break;
	case DLG_CONTROL_SET_TEXT:
		if (IsEdit(type))
			((CDXUTEditBox *)c)->SetText(s_text, false);
		else if (IsStaticBased(type))
			((CDXUTStatic *)c)->SetText(s_text);
		break;
	case DLG_CONTROL_SET_ELEMENT_FONT:
		if (CDXUTElement *e = c->GetElement((UINT)p.Element)) {
			e->iFont = (UINT)p.index;
			e->dwTextFormat = p.TextFormat;
		}
		break;
	case DLG_CONTROL_SET_CHECKED:
		if (type == DXUT_CONTROL_CHECKBOX)
			((CDXUTCheckBox *)c)->SetCheckedInternal(p.Checked, false);
		else if (type == DXUT_CONTROL_RADIOBUTTON)
			((CDXUTRadioButton *)c)->SetCheckedInternal(p.Checked, true, false);
		break;
	case DLG_CONTROL_GET_CHECKED:
		if (type == DXUT_CONTROL_CHECKBOX || type == DXUT_CONTROL_RADIOBUTTON)
			return LUA_ReturnNumber(L, ((CDXUTCheckBox *)c)->GetChecked() ? 1 : 0);
		break;
	case DLG_CONTROL_SET_ENABLED:
		c->SetEnabled(p.Enabled);
		break;
	case DLG_CONTROL_GET_ENABLED:
		return LUA_ReturnNumber(L, c->GetEnabled() ? 1 : 0);
	case DLG_CONTROL_SET_VISIBLE:
		c->SetVisible(p.visible);
		break;
	case DLG_CONTROL_GET_VISIBLE:
		return LUA_ReturnNumber(L, c->GetVisible() ? 1 : 0);
	case DLG_CONTROL_GET_LOCATION:
		lua_pushnumber(L, c->m_x);
		lua_pushnumber(L, c->m_y);
		return 2;
	case DLG_CONTROL_SET_X:
		c->SetLocation(p.x, c->m_y);
		break;
	case DLG_CONTROL_SET_Y:
		c->SetLocation(c->m_x, p.y);
		break;
	case DLG_CONTROL_SLIDE:
		SlideControl(c, p.x, p.y, p.speed);
		break;
	case DLG_CONTROL_GET_MOUSE_OVER:
		return LUA_ReturnNumber(L, c->m_bMouseOver ? 1 : 0);
	case DLG_CONTROL_SET_ALL_CURRENT_COLORS:
		c->SetAllCurrentColors(p.argb[0], p.argb[1], p.argb[2], p.argb[3]);
		break;
	case DLG_CONTROL_SET_ALL_TEXTURE_COLORS:
		c->SetAllTextureColors(p.states);
		break;
	case DLG_CONTROL_SET_ALL_FONT_COLORS:
		c->SetAllFontColors(p.states);
		break;
	case DLG_CONTROL_SET_TEXTURE_COLORS:
		c->SetTextureColors(p.Element, p.states);
		break;
	case DLG_CONTROL_SET_FONT_COLORS:
		c->SetFontColors(p.Element, p.states);
		break;
	case DLG_CONTROL_SET_ELEMENT_TEXT_FORMAT:
		c->SetElementTextFormat(p.Element, p.TextFormat);
		break;
	case DLG_CONTROL_SET_TEXTURE_AND_RECT: {
		RECT r = p.rect;
		c->SetTextureAndRect(p.Element, p.texture_id, &r);
		break;
	}
	case DLG_CONTROL_SET_ALL_TEXTURE_AND_RECT: {
		RECT r = p.rect;
		c->SetAllTextureAndRect(p.texture_id, &r);
		break;
	}
	default:
		break;
	}
	return 0;
}

int AddCommand(const DlgParams &p, CDXUTDialog *dlg)
{
	HRESULT hr = S_OK;
	switch (p.kind) {
	case DLG_ADD_STATIC:
		hr = dlg->AddStatic(p.ID, s_text, p.x, p.y, p.width, p.height, p.IsDefault);
		break;
	case DLG_ADD_BUTTON:
		hr = dlg->AddButton(p.ID, s_text, p.x, p.y, p.width, p.height, p.Hotkey, p.IsDefault);
		break;
	case DLG_ADD_CHECK_BOX:
		hr = dlg->AddCheckBox(p.ID, s_text, p.x, p.y, p.width, p.height, p.Checked, p.Hotkey, p.IsDefault);
		break;
	case DLG_ADD_RADIO_BUTTON:
		hr = dlg->AddRadioButton(p.ID, (UINT)p.ButtonGroup, s_text, p.x, p.y, p.width, p.height, p.Checked,
		                         p.Hotkey, p.IsDefault);
		break;
	case DLG_ADD_COMBO_BOX:
		hr = dlg->AddComboBox(p.ID, p.x, p.y, p.width, p.height, p.Hotkey, p.IsDefault);
		break;
	case DLG_ADD_SLIDER:
		hr = dlg->AddSlider(p.ID, p.x, p.y, p.width, p.height, p.min, p.max, p.value, p.IsDefault);
		break;
	case DLG_ADD_EDIT_BOX:
		S_ConsolePrintfI(u"%s\n", s_text);
		hr = dlg->AddEditBox(p.ID, s_text, p.x, p.y, p.width, p.height, p.IsDefault);
		break;
	case DLG_ADD_IME_EDIT_BOX:
		hr = dlg->AddIMEEditBox(p.ID, s_text, p.x, p.y, p.width, p.height, p.IsDefault);
		break;
	case DLG_ADD_LIST_BOX:
		hr = dlg->AddListBox(p.ID, p.x, p.y, p.width, p.height, p.Style);
		break;
	default:
		return 0;
	}
	AddFailed(p, hr);
	return 0;
}

int DialogCommand(lua_State *L, const DlgParams &p, CDXUTDialog *target)
{
	G_CDxDlgContainer &c = g_dlgContainer;
	switch (p.kind) {
	case DLG_CREATE:
		c.Create(p.name, p.visible ? 1 : 0);
		return 0;
	case DLG_REMOVE:
		c.Remove(p.name);
		return 0;
	case DLG_DESTROY_ALL:
		c.DestroyAll();
		return 0;
	case DLG_SET_FLAG:
		c.SetFlag(p.name, p.visible ? 1 : 0);
		return 0;
	case DLG_SET_ACTIVE:
		c.SetActive(p.name);
		return 0;
	case DLG_SET_EVENT_HANDLER:
		if (c.GetActive())
			c.GetActive()->onGUIEvent = p.name;
		return 0;
	case DLG_SET_RESET_HANDLER:
		if (c.GetActive())
			c.GetActive()->onResetDevice = p.name;
		return 0;
	case DLG_DESTROY_RESOURCES:
		c.DestroyResources(); // a later use makes a new one
		return 0;
	case DLG_CREATE_DEVICE_FROM_SETTINGS:
		G_CreateDeviceFromSettings();
		return 0;
	case DLG_IS_ACTIVE:
		return LUA_ReturnNumber(L, c.IsActive(p.name) ? 1 : 0);
	case DLG_RESOURCES_READY:
		c.ResourcesReady();
		return 0;
	default:
		break;
	}
	if (!target)
		return 0;
	switch (p.kind) {
	case DLG_SET_DEFAULT_ELEMENT:
		if (CDXUTElement *e = target->GetDefaultElement((UINT)p.ControlType, (UINT)p.Element)) {
			CDXUTElement copy = *e;
			copy.iFont = (UINT)p.index;
			copy.dwTextFormat = p.TextFormat;
			target->SetDefaultElement((UINT)p.ControlType, (UINT)p.Element, &copy);
		}
		break;
	case DLG_SET_FONT:
		target->SetFont((UINT)p.index, s_text, p.height, p.weight);
		break;
	case DLG_SET_SIZE:
		target->SetSize(p.width, p.height);
		break;
	case DLG_SET_LOCATION:
		target->SetLocation(p.x, p.y);
		break;
	case DLG_SET_TEXTURE:
		target->SetTexture((UINT)p.index, s_text);
		break;
	case DLG_SET_BACKGROUND_COLORS:
		if (p.allCorners)
			target->SetBackgroundColors(p.cAll);
		else
			target->SetBackgroundColors(p.cTopLeft, p.cTopRight, p.cBottomLeft, p.cBottomRight);
		break;
	case DLG_SET_LANGUAGE_FONT:
		if (p.fnt_num >= 0 && p.fnt_num < LANG_FONT_COUNT) {
			const lang_font_s &f = g_langFonts[p.fnt_num];
			target->SetFont((UINT)p.index, f.face, f.height, f.weight);
		}
		break;
	default:
		break;
	}
	return 0;
}

} // namespace

int luaF_Gfx_Dlg(lua_State *L)
{
	DlgParams p;
	const int top = lua_gettop(L);
	// Every reader leaves the stack as it was (the walk's next step needs its key on top), so
	// the stack is as it was after the walk too. The table is the last argument, at the top.
	if (top >= 1 && lua_type(L, top) == LUA_TTABLE)
		LUA_WalkStringKeys(L, top, top, [&](const char *key, size_t len, int v) {
			ReadEntry(L, s_keys.Get(L, v - 1, key, len, MatchKey), v, p);
		});

	if (p.kind >= DLG_ADD_FIRST && p.ID == kNoId) {
		S_ConsolePrintfE("ID:%d NOT INITIATED!!! dlg kind %d\n", p.ID, p.kind);
		return 0;
	}
	CDXUTDialog *target = g_dlgContainer.TargetDialog();
	const int k = p.kind;
	const bool list = k >= DLG_LIST_FIRST && k <= DLG_LIST_LAST;
	const bool edit = k >= DLG_EDIT_FIRST && k <= DLG_EDIT_LAST;
	const bool combo = k >= DLG_COMBO_FIRST && k <= DLG_COMBO_LAST;
	if ((list || edit || combo) && !target) {
		S_ConsolePrintfE("no active dialog!!!!\n");
		return 0;
	}
	if (list)
		return ListCommand(L, p, target);
	if (edit)
		return EditCommand(L, p, target);
	if (combo)
		return ComboCommand(L, p, target);
	if (k >= DLG_EXTRA_FIRST && k <= DLG_EXTRA_LAST) {
		if (!target)
			return 0;
		return k <= DLG_SLIDER_GET_RANGE ? SliderCommand(L, p, target) : ControlCommand(L, p, target);
	}
	if (k >= DLG_ADD_FIRST && k <= DLG_ADD_LAST)
		return target ? AddCommand(p, target) : 0;
	if (k >= DLG_SLIDER_GET_VALUE && k <= DLG_SLIDER_SET_RANGE)
		return target ? SliderCommand(L, p, target) : 0;
	if ((k >= DLG_CONTROL_FIRST && k <= DLG_CONTROL_LAST) || (k >= DLG_CONTROL_MOVE_FIRST && k <= DLG_CONTROL_MOVE_LAST))
		return target ? ControlCommand(L, p, target) : 0;
	return DialogCommand(L, p, target);
}
