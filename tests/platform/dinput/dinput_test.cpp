// dinput_test.cpp: DirectInput over SDL on the headless driver, with SDL virtual joysticks and
// pushed key events: enumeration order, types, flags and stable GUIDs; action maps; buffered
// data with scaling, dead zone, action values, overflow and the acquisition rules.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"
#include "common/testwindow.h"
#include "common/virtual_pad.h"

using fire_test::VirtualPad;

namespace {

// Namespace-scope initialisation runs before main, so SDL finds the headless driver name before a
// test starts its video. The final 1 replaces a value already in the environment, and the comma
// leaves 0 for the constant.
const int forceHeadless = (setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);

struct Found
{
	DIDEVICEINSTANCEW inst;
	IDirectInputDevice8W *dev;
	DWORD flags;
};

BOOL Collect(LPCDIDEVICEINSTANCEW inst, LPDIRECTINPUTDEVICE8W dev, DWORD flags, DWORD, LPVOID ref)
{
	// The enumeration's own reference need not outlive the callback, so keeping the pointer takes
	// one more, given back by the fixture's Release. The description is copied by value for the
	// same reason.
	dev->AddRef();
	((std::vector<Found> *)ref)->push_back({*inst, dev, flags});
	return DIENUM_CONTINUE;
}

// A small format: lateral axis, move axis, attack, menu (joysticks); Left arrow and Enter
// (keyboard); mouse X and the left button.
DIACTIONW MakeAction(UINT_PTR value, DWORD semantic)
{
	DIACTIONW a = {};
	a.uAppData = value;
	a.dwSemantic = semantic;
	return a;
}

// SetUp creates the interface and an action format, Enumerate fills found from it, Ready takes one
// device through mapping and acquisition, and Read drains its buffer. The format points into
// actions, so a test reads a mapping's result there, and each BuildActionMap overwrites the one
// before.
class DInput : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(fire_test::StartJoysticks());
		hwnd = window.Handle();
		ASSERT_NE(nullptr, hwnd);
		ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, (void **)&di, nullptr));
		// Tests address these by index: 0 to 3 are the genre's axes and buttons, 4 and 5 keyboard
		// keys, 6 and 7 mouse objects. The value 7 stands for the attack, Enter and the left
		// button alike, so an event names the action and not the device.
		actions = {MakeAction(1, 0x21008201), MakeAction(2, 0x21010202), MakeAction(7, 0x21000403),
		           MakeAction(9, 0x210004FD), MakeAction(3, 0x810004CB), MakeAction(7, 0x8100041C),
		           MakeAction(1, 0x82000300), MakeAction(7, 0x8200040C)};
		format = {};
		format.dwSize = sizeof format;
		format.dwActionSize = sizeof(DIACTIONW);
		format.dwNumActions = (DWORD)actions.size();
		// The address stays good only while actions is not resized; tests change its elements in
		// place.
		format.rgoAction = actions.data();
		format.dwGenre = DIVIRTUAL_ARCADE_SIDE2SIDE;
		format.dwBufferSize = 16;
		format.lAxisMin = -100;
		format.lAxisMax = 100;
	}
	void TearDown() override
	{
		Release();
		if (di)
			di->Release();
	}
	void Enumerate()
	{
		Release();
		ASSERT_EQ(DI_OK, di->EnumDevicesBySemantics(nullptr, &format, Collect, &found, 0));
	}
	void Release()
	{
		for (Found &f : found)
			f.dev->Release();
		found.clear();
	}
	// A device mapped and acquired.
	IDirectInputDevice8W *Ready(size_t i)
	{
		// The order matters: SetActionMap is refused on an acquired device, so Acquire comes last.
		// BuildActionMap is checked with SUCCEEDED because DI_NOEFFECT, for a device where nothing
		// maps, is a success code as well. The returned pointer stays owned by found.
		IDirectInputDevice8W *d = found.at(i).dev;
		EXPECT_EQ(DI_OK, d->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
		EXPECT_TRUE(SUCCEEDED(d->BuildActionMap(&format, u"p1", 0)));
		EXPECT_EQ(DI_OK, d->SetActionMap(&format, u"p1", 0));
		EXPECT_EQ(DI_OK, d->Acquire());
		return d;
	}
	std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice8W *d, DWORD max, HRESULT *hr = nullptr)
	{
		std::vector<DIDEVICEOBJECTDATA> out(max ? max : 1);
		DWORD n = max;
		const HRESULT r = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &n, 0);
		if (hr)
			*hr = r;
		// DI_BUFFEROVERFLOW is a success code, so the events that survived an overflow are kept; a
		// failed read gives an empty vector.
		out.resize(SUCCEEDED(r) ? n : 0);
		return out;
	}
	void Key(SDL_Scancode sc, bool down, Uint8 repeat = 0) { fire_test::PushKey(hwnd, sc, down, repeat); }

	fire_test::TestWindow window{u"DInputTest"};
	HWND hwnd = nullptr;
	IDirectInput8W *di = nullptr;
	std::vector<DIACTIONW> actions;
	DIACTIONFORMATW format;
	std::vector<Found> found;
};

TEST_F(DInput, EnumerationOrderTypesFlagsAndStableGuids)
{
	auto pad = std::make_unique<VirtualPad>(true, "Pad A");
	VirtualPad stick(false, "Stick B", 0x4444, 0x0001, 2, 3);
	ASSERT_TRUE(pad->Attached() && stick.Attached());
	Enumerate();
	ASSERT_EQ(4u, found.size());
	struct Row
	{
		BYTE type;
		const char16_t *name;
	} rows[] = {{DI8DEVTYPE_GAMEPAD, u"Pad A"},
	            {DI8DEVTYPE_JOYSTICK, u"Stick B"},
	            {DI8DEVTYPE_KEYBOARD, u"Keyboard"},
	            {DI8DEVTYPE_MOUSE, u"Mouse"}};
	for (size_t i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(rows[i].type, GET_DIDEVICE_TYPE(found[i].inst.dwDevType));
		EXPECT_EQ(std::u16string(rows[i].name), std::u16string(found[i].inst.tszInstanceName));
		EXPECT_EQ((DWORD)DIEDBS_MAPPEDPRI1, found[i].flags);
	}
	EXPECT_EQ(GUID_SysKeyboard, found[2].inst.guidInstance);
	EXPECT_EQ(GUID_SysMouse, found[3].inst.guidInstance);
	const GUID padGuid = found[0].inst.guidInstance;

	// A second pad of the same kind gets its own GUID; the first keeps its own.
	VirtualPad twin(true, "Pad A");
	Enumerate();
	ASSERT_EQ(5u, found.size());
	EXPECT_EQ(padGuid, found[0].inst.guidInstance);
	// The twin was attached last, so it follows the pad and the stick at index 2; both pads share
	// the product GUID.
	EXPECT_NE(padGuid, found[2].inst.guidInstance);
	EXPECT_EQ(found[0].inst.guidProduct, found[2].inst.guidProduct);

	// Unplugged and plugged in again (alone of its kind): the same GUID.
	twin.Detach();
	// The old pad must go before its successor is made, or two of the same kind would exist at
	// once.
	pad.reset();
	pad = std::make_unique<VirtualPad>(true, "Pad A");
	Enumerate();
	ASSERT_EQ(4u, found.size());
	EXPECT_EQ(DI8DEVTYPE_JOYSTICK, GET_DIDEVICE_TYPE(found[0].inst.dwDevType));
	EXPECT_EQ(padGuid, found[1].inst.guidInstance);

	// A format with keyboard semantics only maps nothing on the pads.
	for (DIACTIONW &a : actions)
		if (DISEM_GENRE(a.dwSemantic) != DIKEYBOARD_GENRE)
			a.dwSemantic = 0x81000401;
	// The loop changed the mouse actions too, directly in the array the format points to. With the
	// stick and pad at 0 and 1, the keyboard is at 2.
	Enumerate();
	EXPECT_EQ(0u, found[0].flags);
	EXPECT_EQ((DWORD)DIEDBS_MAPPEDPRI1, found[2].flags);
}

TEST_F(DInput, ActionMapsFollowTheSemanticsOfEachDevice)
{
	VirtualPad pad(true, "Pad");
	VirtualPad stick(false, "Stick", 0x4444, 0x0002, 2, 3);
	Enumerate();
	ASSERT_EQ(4u, found.size());
	struct Row
	{
		size_t device;
		size_t action;
		DWORD objId; // 0: unmapped
	} rows[] = {
	    {0, 0, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0)},        // lateral: X
	    {0, 1, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(4)},        // move: Y
	    {0, 2, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(48 + 0)}, // attack: A
	    {0, 3, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(48 + 6)}, // menu: Start
	    {0, 4, 0},
	    {0, 6, 0},
	    {1, 2, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(48 + 0)}, // a joystick: buttons 0, 1, 2
	    {1, 3, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(48 + 2)},
	    {2, 4, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(0xCB)}, // Left arrow
	    {2, 5, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(0x1C)}, // Enter
	    {2, 0, 0},
	    {3, 6, DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(0)},   // mouse X
	    {3, 7, DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(12)}, // left button
	    {3, 5, 0},
	};
	// The map is rebuilt for each row because the devices share one actions array and each build
	// replaces its results.
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << "device " << r.device << " action " << r.action);
		ASSERT_EQ(DI_OK, found[r.device].dev->BuildActionMap(&format, nullptr, 0));
		const DIACTIONW &a = actions[r.action];
		// A mapped object's id has a type bit set, so 0 is free to mean unmapped. Start, for
		// example, is instance 54 with type 4: 54 * 256 + 4 = 0x3604.
		if (r.objId) {
			EXPECT_EQ(found[r.device].inst.guidInstance, a.guidInstance);
			EXPECT_EQ(r.objId, a.dwObjID);
			EXPECT_EQ((DWORD)DIAH_DEFAULT, a.dwHow);
		} else {
			EXPECT_EQ((DWORD)DIAH_UNMAPPED, a.dwHow);
		}
	}
	// A joystick with one button and no axes serves only the attack; where nothing maps at all:
	// DI_NOEFFECT.
	VirtualPad small(false, "Small", 0x4444, 0x0003, 0, 1);
	Enumerate();
	ASSERT_EQ(5u, found.size());
	EXPECT_EQ(DI_OK, found[2].dev->BuildActionMap(&format, nullptr, DIDBAM_HWDEFAULTS));
	EXPECT_EQ((DWORD)DIAH_HWDEFAULT, actions[2].dwHow);
	EXPECT_EQ((DWORD)DIAH_UNMAPPED, actions[0].dwHow);
	EXPECT_EQ((DWORD)DIAH_UNMAPPED, actions[3].dwHow);
	// The copy still points to the same actions; only the count differs.
	DIACTIONFORMATW keysOnly = format;
	keysOnly.dwNumActions = 2; // the two genre axes: nothing on a keyboard
	EXPECT_EQ(DI_NOEFFECT, found[3].dev->BuildActionMap(&keysOnly, nullptr, 0));

	// The user name follows SetActionMap; a map cannot change while acquired.
	IDirectInputDevice8W *kb = Ready(3);
	DIPROPSTRING user = {{sizeof(DIPROPSTRING), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, {0}};
	EXPECT_EQ(DI_OK, kb->GetProperty(DIPROP_USERNAME, &user.diph));
	EXPECT_EQ(std::u16string(u"p1"), std::u16string(user.wsz));
	EXPECT_EQ(DIERR_ACQUIRED, kb->SetActionMap(&format, nullptr, DIDSAM_NOUSER));
	kb->Unacquire();
	EXPECT_EQ(DI_OK, kb->SetActionMap(&format, nullptr, DIDSAM_NOUSER));
	EXPECT_EQ(S_FALSE, kb->GetProperty(DIPROP_USERNAME, &user.diph));
	// The buffer held p1 from the earlier call, so an empty string shows that this call cleared
	// it.
	EXPECT_EQ(u'\0', user.wsz[0]);
	// Sizes of another build are refused.
	DIACTIONFORMATW wrong = format;
	wrong.dwSize = 588;
	EXPECT_EQ(DIERR_INVALIDPARAM, kb->BuildActionMap(&wrong, nullptr, 0));
}

TEST_F(DInput, PadDataScaledThroughTheDeadZoneWithActionValues)
{
	VirtualPad pad(true, "Pad");
	Enumerate();
	IDirectInputDevice8W *d = found.at(0).dev;
	// Dead zones are given in ten-thousandths of the range, so 500 is 5%, about 1638 raw units:
	// 1000 and -1600 fall inside and read 0. Outside, the rest is stretched over the full range:
	// 16384 is about 0.5, and (0.5 - 0.05) / 0.95 * 100 is 47.4, expected as 47.
	DIPROPDWORD dz = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 500};
	ASSERT_EQ(DI_OK, d->SetProperty(DIPROP_DEADZONE, &dz.diph));
	Ready(0);
	struct Row
	{
		int16_t raw;
		LONG expect;
	} rows[] = {{32767, 100}, {-32768, -100}, {1000, 0}, {-1600, 0}, {16384, 47}, {-16384, -47}, {0, 0}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.raw);
		pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, r.raw);
		SDL_PumpEvents();
		auto ev = Read(d, 16);
		if (r.raw == 0 && ev.empty())
			continue; // no change, no event
		// Going from 1000 to -1600 leaves the scaled value at 0 and still must give one event.
		ASSERT_EQ(1u, ev.size());
		EXPECT_EQ(0u, ev[0].dwOfs);
		EXPECT_EQ(r.expect, (LONG)ev[0].dwData);
		EXPECT_EQ(1u, ev[0].uAppData);
	}
	pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
	pad.Button(SDL_CONTROLLER_BUTTON_A, true);
	pad.Button(SDL_CONTROLLER_BUTTON_START, true);
	pad.Button(SDL_CONTROLLER_BUTTON_X, true); // mapped to nothing: not reported
	SDL_PumpEvents();
	auto ev = Read(d, 16);
	ASSERT_EQ(3u, ev.size());
	EXPECT_EQ(2u, ev[0].uAppData);
	EXPECT_EQ(-100, (LONG)ev[0].dwData);
	EXPECT_EQ(7u, ev[1].uAppData);
	EXPECT_EQ(0x80u, ev[1].dwData);
	EXPECT_EQ(9u, ev[2].uAppData);
	EXPECT_LT(ev[1].dwSequence, ev[2].dwSequence);
	pad.Button(SDL_CONTROLLER_BUTTON_A, false);
	SDL_PumpEvents();
	ev = Read(d, 16);
	ASSERT_EQ(1u, ev.size());
	EXPECT_EQ(0u, ev[0].dwData);
}

TEST_F(DInput, BufferHoldsSixteenInOrderAndReportsOverflow)
{
	VirtualPad pad(true, "Pad");
	Enumerate();
	IDirectInputDevice8W *d = found.at(0).dev;
	// Nothing is buffered before the acquisition, and an unacquired device cannot be read.
	ASSERT_EQ(DI_OK, d->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND));
	ASSERT_EQ(DI_OK, d->BuildActionMap(&format, nullptr, 0));
	ASSERT_EQ(DI_OK, d->SetActionMap(&format, nullptr, 0));
	// The button is held down across Acquire, which is why the later sequence of changes starts
	// with a release.
	pad.Button(SDL_CONTROLLER_BUTTON_A, true);
	SDL_PumpEvents();
	HRESULT hr;
	Read(d, 16, &hr);
	EXPECT_EQ(DIERR_NOTACQUIRED, hr);
	ASSERT_EQ(DI_OK, d->Acquire());
	EXPECT_TRUE(Read(d, 16).empty());

	// Even steps release and odd ones press, starting from a held button. An even n ends on a
	// press, so the next call again begins with a real change.
	auto presses = [&](int n) {
		for (int i = 0; i < n; i++) {
			pad.Button(SDL_CONTROLLER_BUTTON_A, i % 2 == 1);
			SDL_PumpEvents();
		}
	};
	presses(16);
	// A partial read removes only what it returns: 13 of 16 go, 3 stay, and the sequence numbers
	// continue across the two reads.
	auto first = Read(d, 13, &hr);
	EXPECT_EQ(DI_OK, hr);
	ASSERT_EQ(13u, first.size());
	auto rest = Read(d, 13, &hr);
	EXPECT_EQ(DI_OK, hr);
	ASSERT_EQ(3u, rest.size());
	EXPECT_EQ(first[12].dwSequence + 1, rest[0].dwSequence);
	EXPECT_EQ(0x80u, rest[2].dwData); // the 16th: a press

	presses(18); // two more than the buffer: the two oldest go
	// Steps 0 and 1 are lost, so the oldest one left is step 2, a release. This read reports the
	// overflow once; the next returns DI_OK.
	auto all = Read(d, 20, &hr);
	EXPECT_EQ(DI_BUFFEROVERFLOW, hr);
	ASSERT_EQ(16u, all.size());
	EXPECT_EQ(0u, all[0].dwData); // the third change: a release
	Read(d, 20, &hr);
	EXPECT_EQ(DI_OK, hr);
}

TEST_F(DInput, KeyboardReportsChangesOnlyAndADetachedPadFails)
{
	auto pad = std::make_unique<VirtualPad>(true, "Pad");
	Enumerate();
	IDirectInputDevice8W *kb = Ready(1);
	IDirectInputDevice8W *p = Ready(0);
	Key(SDL_SCANCODE_LEFT, true);
	Key(SDL_SCANCODE_LEFT, true, 1); // auto-repeat
	Key(SDL_SCANCODE_LEFT, true, 1);
	Key(SDL_SCANCODE_RETURN, true);
	Key(SDL_SCANCODE_LEFT, false);
	Key(SDL_SCANCODE_A, true); // not in the format
	WIN_PumpSdlEvents();
	auto ev = Read(kb, 16);
	// Of six key events, the two repeats and the unmapped A are dropped, leaving Left down, Enter
	// down and Left up.
	ASSERT_EQ(3u, ev.size());
	EXPECT_EQ(0xCBu, ev[0].dwOfs);
	EXPECT_EQ(0x80u, ev[0].dwData);
	EXPECT_EQ(3u, ev[0].uAppData);
	EXPECT_EQ(0x1Cu, ev[1].dwOfs);
	EXPECT_EQ(7u, ev[1].uAppData);
	EXPECT_EQ(0xCBu, ev[2].dwOfs);
	EXPECT_EQ(0u, ev[2].dwData);

	// Losing a device shows in two stages: while it is still acquired, reads and Poll answer
	// DIERR_INPUTLOST; after Unacquire, a new Acquire answers DIERR_UNPLUGGED.
	pad->Detach();
	WIN_PumpSdlEvents();
	HRESULT hr;
	Read(p, 16, &hr);
	EXPECT_EQ(DIERR_INPUTLOST, hr);
	EXPECT_EQ(DIERR_INPUTLOST, p->Poll());
	p->Unacquire();
	EXPECT_EQ(DIERR_UNPLUGGED, p->Acquire());
	DICONFIGUREDEVICESPARAMSW params = {};
	params.dwSize = sizeof params;
	EXPECT_EQ(DIERR_UNSUPPORTED, di->ConfigureDevices(nullptr, &params, DICD_EDIT, nullptr));
	// The size is checked before the unsupported answer is given, so the same call now fails
	// differently.
	params.dwSize = 64; // another build's size
	EXPECT_EQ(DIERR_INVALIDPARAM, di->ConfigureDevices(nullptr, &params, DICD_EDIT, nullptr));
}

} // namespace
