// A sound loaded through the resource manager keeps playing from where it was heard when the
// graphics device is lost and reset (forced with D3D9_ForceDeviceLost, through the shell's real
// device callbacks): the sample is released and reloaded, its note restarts at the saved cursor.
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/shelldevice.h"
#include "common/testcommon.h"
#include "gfx/res_mngr.h"
#include "lua/LUA_state.h"
#include "platform/dxut/DXUT.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "snd_testfiles.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace fire_test;

namespace {

const int forceHeadless =
    (setenv("SDL_VIDEODRIVER", "offscreen", 1), setenv("SDL_AUDIODRIVER", "dummy", 1), 0);

TEST(SndDeviceReset, APlayingSoundResumesAtItsPositionAfterAForcedReset)
{
	TempDir dir;
	const std::string path = snd_test::MakeWav(dir.Path(), "ramp.wav", 1, 16, 44100, 2.0, 0);
	const std::string bytes = ReadFile(path);
	const int16_t *src = (const int16_t *)(bytes.data() + 44); // Python's wave: a 44-byte header
	ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));

	ASSERT_TRUE(OpenShellDevice(64, 64, u"sound reset test"));
	LuaHarness lua(LUA_GetState());
	{
		snd_test::SoundDevice dev;
		lua.Run("_Sys.Res_SetId(3) _Sys.Res_SetSound2d('ramp', 'ramp.wav', 1) _Sys.Res_Load()");
		const int slot = g_snd.FindSample("ramp");
		ASSERT_GE(slot, 0);
		const uint32_t id = g_sndNotes.Play2D("ramp", 0, 1, 1.0f, 0xFFFFFFFF, 0);
		g_sndNotes.FrameMove(0.01f);
		for (int i = 0; i < 30; i++)
			dev.Pull(441);

		D3D9_ForceDeviceLost(DXUTGetD3D9Device());
		DXUTPresentFrame();
		DXUTRender3DEnvironment();

		// Released and loaded again by the reset; the saved cursor is the start of the last block.
		ASSERT_EQ(g_snd.FindSample("ramp"), slot);
		EXPECT_EQ(g_snd.Slot(slot)->savedPos[0], 29u * 441 * 2);
		g_sndNotes.FrameMove(0.01f); // the note restarts its buffer
		EXPECT_TRUE(g_sndNotes.IsPlaying(id));
		const std::vector<int16_t> heard = dev.Pull(200);
		for (int i = 0; i < 200; i++)
			ASSERT_EQ(heard[2 * i], src[29 * 441 + i]) << i;
		RES_Destroy();
	}
	CloseShellDevice();
	std::u16string p = WinPath(dir.Path());
	g_fileSearch.RemovePath(&p[0]);
}

} // namespace
