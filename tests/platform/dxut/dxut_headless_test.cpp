// dxut_headless_test.cpp: with no display and no sound card the engine picks SDL's headless
// drivers by itself and logs that it did. Each case runs this test binary again as a child
// with the environment of a machine that has neither (the parent is pinned to the headless
// drivers), and the real `fire` is started once the same way.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/firerun.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_sdl.h"
#include "sys/dbg_console.h"

namespace {

bool IsChild()
{
	const char *c = getenv("FIRE_HEADLESS_CHILD");
	return c && *c == '1';
}

// What a machine without a display offers (the variables SDL and its libraries look at).
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/nonexistent",
                                             "ASAN_OPTIONS=detect_leaks=0", "FIRE_TEST_KEEP_DRIVERS=1"};

HRESULT Nop(IDirect3DDevice9 *, const D3DSURFACE_DESC *, void *)
{
	return S_OK;
}
void ClearRender(IDirect3DDevice9 *dev, double, float, void *)
{
	dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0x31, 0x41, 0x59), 1.0f, 0);
}

// Runs inside the child only: whatever drivers were chosen give a working device and an
// audio device that opens, and the termination signals keep their default action.
TEST(DxutHeadlessChild, DriversWork)
{
	if (!IsChild())
		GTEST_SKIP() << "runs as the child of DxutHeadless.*";
	S_ConsoleCreate(S_CONSOLE_WINDOW, nullptr, u"log", nullptr, 0, 0, 0, 0); // the log on stdout
	ASSERT_TRUE(WIN_SdlStartVideo());
	printf("video=%s headless=%d\n", WIN_SdlVideoDriver(), WIN_SdlHeadless() ? 1 : 0);
	ASSERT_TRUE(WIN_SdlStartAudio());
	printf("audio=%s\n", WIN_SdlAudioDriver());
	SDL_AudioSpec want = {}, have = {};
	want.freq = 22050;
	want.format = AUDIO_S16SYS;
	want.channels = 2;
	want.samples = 512;
	SDL_AudioDeviceID ad = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
	EXPECT_NE(0u, ad) << SDL_GetError();
	if (ad)
		SDL_CloseAudioDevice(ad);
	struct sigaction sa = {};
	ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &sa));
	EXPECT_EQ(SIG_DFL, sa.sa_handler);
	ASSERT_EQ(0, sigaction(SIGINT, nullptr, &sa));
	EXPECT_EQ(SIG_DFL, sa.sa_handler);

	DXUTSetCallbackD3D9DeviceCreated(Nop);
	DXUTSetCallbackD3D9FrameRender(ClearRender);
	ASSERT_EQ(S_OK, DXUTInit(true, true, nullptr, false));
	ASSERT_EQ(S_OK, DXUTCreateWindow(u"headless"));
	ASSERT_EQ(S_OK, DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 32, 16));
	DXUTRender3DEnvironment();
	IDirect3DSurface9 *bb = nullptr;
	ASSERT_EQ(D3D_OK, DXUTGetD3D9Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb));
	D3DLOCKED_RECT lr;
	ASSERT_EQ(D3D_OK, bb->LockRect(&lr, nullptr, D3DLOCK_READONLY));
	EXPECT_EQ(0x314159u, ((const DWORD *)lr.pBits)[0] & 0xFFFFFF);
	bb->UnlockRect();
	bb->Release();
	DXUTPresentFrame();
	DXUTDestroyMainWindow();
	DXUTShutdown(0);
	S_ConsoleClose();
}

fire_test::RunResult RunChild(const std::vector<std::string> &env)
{
	char self[4096];
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0)
		return {};
	self[n] = 0;
	std::vector<std::string> all = kNoDisplay;
	all.push_back("FIRE_HEADLESS_CHILD=1");
	all.insert(all.end(), env.begin(), env.end());
	return fire_test::Run({self, "--gtest_filter=DxutHeadlessChild.*"}, "/tmp", all, 120);
}

bool Has(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

TEST(DxutHeadless, FallsBackWhenTheDefaultDriversCannotStart)
{
	if (IsChild())
		GTEST_SKIP() << "parent test";
	struct Case
	{
		const char *name;
		std::vector<std::string> env;
	} cases[] = {
	    {"drivers named that do not exist", {"SDL_VIDEODRIVER=nosuchvideo", "SDL_AUDIODRIVER=nosuchaudio"}},
	    // ALSA starts without a usable configuration, but no device opens on it.
	    {"x11 without a display, ALSA without a device",
	     {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=/dev/null"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		fire_test::RunResult r = RunChild(c.env);
		EXPECT_EQ(0, r.exitCode) << r.output;
		EXPECT_TRUE(Has(r.output, "[  PASSED  ] 1 test")) << r.output;
		EXPECT_TRUE(Has(r.output, "SDL video: the default driver cannot start")) << r.output;
		EXPECT_TRUE(Has(r.output, "running headless on \"offscreen\"")) << r.output;
		EXPECT_TRUE(Has(r.output, "SDL video driver: offscreen (headless)")) << r.output;
		EXPECT_TRUE(Has(r.output, "SDL audio: the default driver cannot start")) << r.output;
		EXPECT_TRUE(Has(r.output, "running headless on \"dummy\"")) << r.output;
		EXPECT_TRUE(Has(r.output, "SDL audio driver: dummy (headless)")) << r.output;
		EXPECT_TRUE(Has(r.output, "video=offscreen headless=1")) << r.output;
		EXPECT_FALSE(Has(r.output, "ALSA lib")) << "libasound's own errors: " << r.output;
	}
}

TEST(DxutHeadless, NothingNamedAndNoDisplay)
{
	if (IsChild())
		GTEST_SKIP() << "parent test";
	fire_test::RunResult r = RunChild({"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="});
	EXPECT_EQ(0, r.exitCode) << r.output;
	EXPECT_TRUE(Has(r.output, "[  PASSED  ] 1 test")) << r.output;
	// A machine with a DRM device may offer SDL's console driver; CI has none.
	struct stat st;
	if (stat("/dev/dri", &st) != 0) {
		EXPECT_TRUE(Has(r.output, "SDL video driver: offscreen (headless)")) << r.output;
	}
}

// The real program on a machine without a display: the script's window and device work
// headless and the log says so, and the run prints no error.
TEST(DxutHeadless, FireRunsWithoutADisplay)
{
	if (IsChild())
		GTEST_SKIP() << "parent test";
	struct stat st;
	if (stat("/dev/dri", &st) == 0)
		GTEST_SKIP() << "this machine has a DRM device SDL may drive without a display";
	fire_test::TempDir dir;
	dir.Write("_fire.lua", "_LibraryRegister('string_lua, math_lua, Single, App, Dbg, NewState')\n"
	                       "_App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n"
	                       "function main()\n"
	                       "  _App.DXUTInit(1, 1, 0)\n"
	                       "  _App.DXUTCreateWindow('no display', 0, 0, 0x00CA0000)\n"
	                       "  DBGI('device ' .. _App.DXUTCreateDevice(1, 160, 120) .. '\\n')\n"
	                       "  _App.DXUTMainLoopStart()\n"
	                       "  for i = 1, 3 do _FrameMove_Update(1, 1, 1) end\n"
	                       "  _App.DXUTMainLoopEnd()\n"
	                       "  return 0\n"
	                       "end\n");
	std::vector<std::string> env = kNoDisplay;
	// No runtime folder at all, as in a container or a cron job.
	env.insert(env.end(), {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "XDG_RUNTIME_DIR"});
	fire_test::RunResult r = fire_test::RunFire(dir, {}, env);
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	EXPECT_TRUE(Has(log, "SDL video driver: offscreen (headless)")) << log;
	EXPECT_TRUE(Has(log, "device 1\n")) << log;
	// A healthy start and exit: nothing on the terminal but the log, and no error in it (neither
	// libasound's nor Wayland's own complaints about a machine without sound card or compositor).
	EXPECT_FALSE(Has(r.output, "ALSA lib")) << r.output;
	EXPECT_FALSE(Has(r.output, "XDG_RUNTIME_DIR")) << r.output;
	EXPECT_FALSE(Has(r.output, "error")) << r.output;
	EXPECT_FALSE(Has(log, "eRR")) << log;
}

} // namespace
