// Window messages and script-driven changes, in any order and with any values, to a dialog
// holding every kind of control (no device: nothing is drawn, text measures as zero).
// Records of 6 bytes: operation, two bytes of value, x, y, modifier bits.
#include "fuzz_common.h"
#include "gui/DXUTgui.h"

namespace {

// Holds one dialog for the whole process. Build replaces its controls for each input, so the four
// pointers are valid only after Build and until the next one.
struct Bench
{
	CDXUTDialogResourceManager mgr;
	CDXUTDialog dlg;
	CDXUTComboBox *combo = nullptr;
	CDXUTListBox *list = nullptr;
	CDXUTSlider *slider = nullptr;
	CDXUTEditBox *edit = nullptr;

	Bench() { dlg.Init(&mgr); }
	void Build()
	{
		// Focus is dropped through a static call, while the controls it may refer to still exist.
		CDXUTDialog::ClearFocus();
		dlg.RemoveAllControls();
		dlg.SetLocation(0, 0);
		dlg.SetSize(256, 256);
		dlg.AddButton(1, u"b", 0, 0, 40, 20, 'B');
		dlg.AddCheckBox(2, u"c", 50, 0, 40, 20);
		dlg.AddRadioButton(3, 1, u"r", 100, 0, 40, 20, true);
		dlg.AddRadioButton(4, 1, u"s", 150, 0, 40, 20);
		dlg.AddComboBox(5, 0, 30, 100, 20, 'C', false, &combo);
		dlg.AddSlider(6, 110, 30, 100, 20, 0, 10, 5, false, &slider);
		dlg.AddListBox(7, 0, 60, 120, 100, DXUTLISTBOX_MULTISELECTION, &list);
		dlg.AddEditBox(8, u"text", 130, 60, 120, 30, false, &edit);
		dlg.AddStatic(9, u"static", 130, 100, 60, 20);
		for (int i = 0; i < 4; ++i) {
			combo->AddItem(u"item", nullptr);
			list->AddItem(u"row", nullptr);
		}
	}
};

const UINT kMessages[] = {WM_KEYDOWN,       WM_KEYUP,      WM_CHAR,       WM_MOUSEMOVE,     WM_LBUTTONDOWN,
                          WM_LBUTTONUP,     WM_LBUTTONDBLCLK, WM_MOUSEWHEEL, WM_CAPTURECHANGED, WM_SIZE,
                          WM_ACTIVATEAPP,   WM_RBUTTONDOWN};
const int kMessageCount = (int)(sizeof kMessages / sizeof kMessages[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static Bench b;
	b.Build();
	// The first byte serves twice: as these flags and as the first record's operation. With 3,
	// both switches are on and the first record sends WM_MOUSEMOVE.
	b.dlg.EnableKeyboardInput(size > 0 && (data[0] & 1));
	b.dlg.EnableNonUserEvents(size > 0 && (data[0] & 2));
	// A tail shorter than 6 bytes is ignored.
	for (size_t at = 0; at + 6 <= size; at += 6) {
		const uint8_t *r = data + at;
		const int op = r[0];
		// Little-endian and signed: bytes FF FF give -1, so negative indexes occur too.
		const int value = (int)(int16_t)(r[1] | r[2] << 8);
		const int x = r[3], y = r[4];
		const WPARAM mods = r[5] & (MK_SHIFT | MK_CONTROL);
		if (op < kMessageCount) {
			const UINT msg = kMessages[op];
			WPARAM w = (WPARAM)(uint16_t)value;
			// A value of 64 is one notch (120). Large values wrap in 16 bits: 32767 gives 61438,
			// sent as -4098.
			if (msg == WM_MOUSEWHEEL)
				w = MAKEWPARAM(mods, (WORD)(int16_t)(value * WHEEL_DELTA / 64));
			else if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
				w = mods;
			b.dlg.MsgProc(nullptr, msg, w, MAKELPARAM(x, y));
			continue;
		}
		// Operations 12 to 255 land here; 12 takes case 2 and 20 takes case 0.
		switch (op % 10) {
		case 0:
			b.list->RemoveItem(value);
			break;
		case 1:
			// The cast turns -1 into 4294967295.
			b.combo->RemoveItem((UINT)value);
			break;
		case 2:
			if (value & 1)
				b.list->RemoveAllItems();
			else
				b.combo->RemoveAllItems();
			break;
		case 3:
			// The remainder keeps its sign, so the index runs from -7 to 7.
			b.list->InsertItem(value % 8, u"new", nullptr);
			b.combo->AddItem(u"new", nullptr);
			break;
		case 4:
			b.list->SelectItem(value);
			b.combo->SetSelectedByIndex((UINT)value);
			break;
		case 5:
			// The range may be inverted: value 100 with x 0 asks for 100 to -128.
			b.slider->SetRange(value, x - 128);
			b.slider->SetValue(y - 128);
			break;
		case 6:
			SlideControl(b.dlg.GetControlAt(x % b.dlg.GetNumControls()), value % 9, y, 1.0f);
			break;
		case 7:
			for (int i = 0; i < b.dlg.GetNumControls(); ++i)
				UpdateControlMotion(b.dlg.GetControlAt(i), (float)(x % 16) / 8.0f);
			break;
		case 8:
			b.edit->PlaceCaret(value);
			// The + 1 allows the end position and avoids a zero divisor on empty text. With
			// "text", 7 becomes 2.
			b.edit->m_nSelStart = value < 0 ? 0 : value % (b.edit->GetTextLength() + 1);
			break;
		case 9:
			b.list->SetSize(x, y);
			b.combo->SetSize(x, y % 64);
			b.slider->SetSize(x % 8, y);
			break;
		}
	}
	return 0;
}
