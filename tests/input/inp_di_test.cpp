// inp_di_test.cpp: the DirectInput device manager on SDL virtual pads, the system keyboard and
// mouse, with the ownership record in a registry store under a temporary folder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/app_main.h"
#include "common/testcommon.h"
#include "common/testwindow.h"
#include "common/virtual_pad.h"
#include "input/inp_di.h"
#include "input/inp_main.h"
#include "platform/win32/win_com.h"
#include "platform/win32/win_msg.h"
#include "platform/win32/win_registry.h"
#include "platform/win32/win_sdl.h"
#include "platform/win32/win_window.h"
#include "settings/app_registry.h"

using fire_test::VirtualPad;

namespace {

const int forceHeadless = (setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
const char16_t *const kKey = u"Software\\FireTest\\DiOwners";

std::u16string GuidText(const GUID &g)
{
	char16_t buf[40];
	StringFromGUID2(g, buf, 40);
	return buf;
}

class DiManager : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
		ASSERT_TRUE(fire_test::StartJoysticks());
		window = std::make_unique<fire_test::TestWindow>(u"DiManagerTest");
		hwnd = window->Handle();
		ASSERT_NE(nullptr, hwnd);
		std::u16string(kKey).copy(g_appRegInputKey, MAX_PATH - 1);
		g_appRegInputKey[std::u16string(kKey).size()] = 0;
	}
	void TearDown() override
	{
		g_diInput.Cleanup();
		window.reset();
	}
	HRESULT Create(uint32_t layout)
	{
		uint32_t created = 0;
		return g_input.CreateInputObjects(&created, hwnd, layout);
	}
	std::u16string Owner(const GUID &g)
	{
		HKEY key = nullptr;
		if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
			return u"<no key>";
		char16_t buf[64] = {};
		DWORD type = 0, size = sizeof buf - 2;
		const LONG r = RegQueryValueExW(key, GuidText(g).c_str(), nullptr, &type, (BYTE *)buf, &size);
		RegCloseKey(key);
		return r == ERROR_SUCCESS ? std::u16string(buf) : u"<none>";
	}
	void Store(const GUID &g, const char16_t *owner)
	{
		HKEY key = nullptr;
		ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, 0x2001F, nullptr, &key, nullptr));
		std::u16string o = owner;
		RegSetValueExW(key, GuidText(g).c_str(), 0, REG_SZ, (const BYTE *)o.c_str(), (DWORD)((o.size() + 1) * 2));
		RegCloseKey(key);
	}
	// The device index and owner of each device.
	APP_diDeviceRecord_s *Dev(uint32_t i) { return g_diInput.pManager ? g_diInput.pManager->Device(i) : nullptr; }
	int OwnerIndex(uint32_t i)
	{
		APP_diDeviceRecord_s *d = Dev(i);
		return d && d->pPlayer ? (int)d->pPlayer->index : -1;
	}
	void Key(SDL_Scancode sc, bool down) { fire_test::PushKey(hwnd, sc, down); }

	fire_test::TempDir config;
	std::unique_ptr<fire_test::TestWindow> window; // made after the config folder is set
	HWND hwnd = nullptr;
};

TEST_F(DiManager, PadKeyboardAndMouseServeThreeOfFourPlayersAndOwnershipIsStored)
{
	VirtualPad pad(true, "Pad");
	ASSERT_EQ(S_OK, Create(0));
	EXPECT_EQ(3u, g_diInput.players);
	ASSERT_EQ(3u, g_diInput.pManager->DeviceCount());
	const BYTE types[] = {DI8DEVTYPE_GAMEPAD, DI8DEVTYPE_KEYBOARD, DI8DEVTYPE_MOUSE};
	for (uint32_t i = 0; i < 3; i++) {
		EXPECT_EQ(types[i], GET_DIDEVICE_TYPE(Dev(i)->didi.dwDevType));
		EXPECT_EQ((int)i, OwnerIndex(i));
		EXPECT_NE(nullptr, Dev(i)->pState);
	}
	EXPECT_EQ(1u, Dev(2)->bRelativeAxis);
	EXPECT_EQ(0u, Dev(0)->bRelativeAxis);
	EXPECT_EQ(u" - 1 - ", Owner(Dev(0)->didi.guidInstance));
	EXPECT_EQ(u" - 2 - ", Owner(GUID_SysKeyboard));
	EXPECT_EQ(u" - 3 - ", Owner(GUID_SysMouse));
	// The pad's dead zone is 5 %.
	DIPROPDWORD dz = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
	ASSERT_EQ(DI_OK, Dev(0)->pdidDevice->GetProperty(DIPROP_DEADZONE, &dz.diph));
	EXPECT_EQ(500u, dz.dwData);
}

TEST_F(DiManager, StoredOwnerIsHonouredAndTwoStoredDevicesOfOnePlayerDoNotHang)
{
	VirtualPad pad(true, "Pad");
	ASSERT_EQ(S_OK, Create(0));
	const GUID padGuid = Dev(0)->didi.guidInstance;
	g_diInput.Cleanup();

	// The pad stored for player 2 goes to player 2 although player 1 has none.
	Store(padGuid, u" - 2 - ");
	Store(GUID_SysKeyboard, u"");
	Store(GUID_SysMouse, u"");
	ASSERT_EQ(S_OK, Create(0));
	EXPECT_EQ(1, OwnerIndex(0));
	EXPECT_EQ(0, OwnerIndex(1));
	EXPECT_EQ(2, OwnerIndex(2));
	g_diInput.Cleanup();

	// Pad and keyboard both stored for player 1: one of them is player 1's, the other goes to
	// a free player; the build ends, also with a reset of ownership.
	Store(padGuid, u" - 1 - ");
	Store(GUID_SysKeyboard, u" - 1 - ");
	auto run = std::async(std::launch::async, [&] {
		HRESULT hr = Create(0);
		if (SUCCEEDED(hr))
			hr = g_diInput.ChangeNumPlayers(3, true, false);
		return hr;
	});
	if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
		ADD_FAILURE() << "the device build did not end";
		_exit(1);
	}
	EXPECT_EQ(S_OK, run.get());
	EXPECT_EQ(3u, g_diInput.players);
	EXPECT_EQ(0, OwnerIndex(0));
	EXPECT_EQ(1, OwnerIndex(1));
	EXPECT_EQ(2, OwnerIndex(2));
}

TEST_F(DiManager, NoDeviceAtAllFailsTheCreation)
{
	// With one player more than devices and then none (the manager refuses 0 players).
	ASSERT_EQ(S_OK, Create(0));
	EXPECT_EQ(2u, g_diInput.players); // keyboard and mouse
	g_diInput.Cleanup();
	g_diInput.players = 0;
	APP_CDiDeviceManager mgr(kKey);
	EXPECT_EQ(E_INVALIDARG, mgr.Create(hwnd, nullptr, 4, &g_diInput.format, nullptr, nullptr, false, false));
}

TEST_F(DiManager, StartTakesTheMaxPlayersOfTheLastKind)
{
	VirtualPad pad(true, "Pad");
	g_frame.hWndMain = hwnd;
	g_input = APP_CInputUser{};
	g_input.CreateDirectInput();
	ASSERT_EQ(1, g_input.bDiOk);
	EXPECT_EQ(3u, g_input.nDiPlayers);
	g_input.Start(true, true, false);
	EXPECT_EQ(3u, g_input.nMaxPlayers);
	EXPECT_EQ(0, g_input.bStandardOn);
	g_input.Start(false, false, true);
	EXPECT_EQ(2u, g_input.nMaxPlayers);
	EXPECT_EQ(nullptr, g_diInput.pManager); // the DirectInput objects went with the new start
	g_input = APP_CInputUser{};
	g_frame.hWndMain = nullptr;
}

TEST_F(DiManager, LayoutThreeKeysOverridesAndAxes)
{
	VirtualPad pad(true, "Pad");
	ASSERT_EQ(S_OK, Create(3));
	ASSERT_EQ(3u, g_diInput.players);
	// The first read acquires each device; only what happens after it is buffered.
	for (uint32_t p = 0; p < 3; p++)
		g_diInput.UpdatePlayerInput(p, p);
	struct Row
	{
		SDL_Scancode key;
		float vertical, horizontal;
		uint32_t up, down, left, right, fire, change;
	} rows[] = {
	    {SDL_SCANCODE_W, 4.0f, 0, 1, 0, 0, 0, 0, 0},   {SDL_SCANCODE_S, -4.0f, 0, 0, 1, 0, 0, 0, 0},
	    {SDL_SCANCODE_A, 0, -4.0f, 0, 0, 1, 0, 0, 0},  {SDL_SCANCODE_D, 0, 4.0f, 0, 0, 0, 1, 0, 0},
	    {SDL_SCANCODE_K, 0, 0, 0, 0, 0, 0, 1, 0},      {SDL_SCANCODE_L, 0, 0, 0, 0, 0, 0, 0, 1},
	    {SDL_SCANCODE_LEFT, 0, 0, 0, 0, 0, 0, 0, 0}, // layout 3 has no arrows
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(SDL_GetScancodeName(r.key));
		Key(r.key, true);
		WIN_PumpSdlEvents();
		g_diInput.UpdatePlayerInput(1, 1);
		const APP_diPlayer_s &p = g_diInput.player[1];
		EXPECT_EQ(r.vertical, p.vertical);
		EXPECT_EQ(r.horizontal, p.horizontal);
		EXPECT_EQ(r.up, p.upCount);
		EXPECT_EQ(r.down, p.downCount);
		EXPECT_EQ(r.left, p.leftCount);
		EXPECT_EQ(r.right, p.rightCount);
		EXPECT_EQ(r.fire, p.fireCount);
		EXPECT_EQ(r.change, p.changeCount);
		Key(r.key, false);
		WIN_PumpSdlEvents();
		g_diInput.UpdatePlayerInput(1, 1);
	}
	// Right and left together: +4.0, the right counter runs, the left one stays 0.
	Key(SDL_SCANCODE_D, true);
	Key(SDL_SCANCODE_A, true);
	WIN_PumpSdlEvents();
	g_diInput.UpdatePlayerInput(1, 1);
	g_diInput.UpdatePlayerInput(1, 1);
	EXPECT_EQ(4.0f, g_diInput.player[1].horizontal);
	EXPECT_EQ(2u, g_diInput.player[1].rightCount);
	EXPECT_EQ(0u, g_diInput.player[1].leftCount);

	// A pad's absolute axis holds between reads; the mouse's motion is read once.
	pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
	pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
	SDL_PumpEvents();
	g_diInput.UpdatePlayerInput(0, 0);
	EXPECT_EQ(100.0f, g_diInput.player[0].horizontal);
	EXPECT_EQ(100.0f, g_diInput.player[0].vertical); // up-down is negated: pushed up reads +
	g_diInput.UpdatePlayerInput(0, 0);
	EXPECT_EQ(100.0f, g_diInput.player[0].horizontal);
	SDL_Event m = {};
	m.type = SDL_MOUSEMOTION;
	m.motion.windowID = SDL_GetWindowID(WIN_SdlWindow(hwnd));
	m.motion.xrel = 7;
	SDL_PushEvent(&m);
	WIN_PumpSdlEvents();
	g_diInput.UpdatePlayerInput(2, 2);
	EXPECT_EQ(7.0f, g_diInput.player[2].horizontal);
	g_diInput.UpdatePlayerInput(2, 2);
	EXPECT_EQ(0.0f, g_diInput.player[2].horizontal);
}

TEST_F(DiManager, PlayerOnAnUnownedDeviceReadsNothing)
{
	VirtualPad pad(true, "Pad");
	ASSERT_EQ(S_OK, Create(0));
	ASSERT_EQ(S_OK, g_diInput.ChangeNumPlayers(1, false, false));
	ASSERT_EQ(3u, g_diInput.pManager->DeviceCount());
	EXPECT_EQ(nullptr, Dev(1)->pState);
	g_diInput.player[0] = APP_diPlayer_s{};
	Key(SDL_SCANCODE_Z, true);
	WIN_PumpSdlEvents();
	g_diInput.UpdatePlayerInput(0, 1);
	g_diInput.UpdatePlayerInput(0, 7);
	g_diInput.UpdatePlayerInput(9, 0);
	EXPECT_EQ(0u, g_diInput.player[0].fireCount);
	// The configuration dialog does not exist here: the devices are built again, ownership kept.
	g_diInput.ConfigInput();
	ASSERT_NE(nullptr, g_diInput.pManager);
	EXPECT_EQ(0, OwnerIndex(0));
	EXPECT_NE(nullptr, Dev(0)->pState);
	EXPECT_TRUE(IsWindowEnabled(hwnd));
	Key(SDL_SCANCODE_Z, false);
	WIN_PumpSdlEvents();
}

} // namespace
