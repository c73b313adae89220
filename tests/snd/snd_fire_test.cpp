// End to end: `fire` plays a registered WAV through _Snd out of SDL's "disk" audio driver; the
// test finds the tone's frequency and level in the file SDL wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/firerun.h"
#include "snd_testfiles.h"

namespace {

// SDL's disk audio driver writing to `raw`.
std::vector<std::string> DiskAudio(const std::string &raw)
{
	return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw};
}

TEST(SndFire, PlaysAWavOutOfTheDiskDriver)
{
	fire_test::TempDir dir;
	snd_test::MakeWav(dir.Path(), "tone.wav", 1, 16, 22050, 1.0, 1000, 0.5);
	dir.Write("_fire.lua", R"(
_LibraryRegister('string_lua, table_lua, math_lua, io_lua, Single, App, Sys, Snd')
function main()
  _App.DXUTInit(1, 1, 0)
  _App.DXUTCreateWindow('snd test', 0, 0, 0x00CA0000)
  local out = io.open('out.txt', 'w')
  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then out:write('no device\n') else
    _App.DXUTMainLoopStart()
    _Snd.SetGlobalVolume(100, 100)
    _Sys.Res_SetSound2d('tone', 'tone', 2)
    _Sys.Res_Load()
    local id = _Snd.Play2D('tone', 0, 1)
    -- Frames until the tone has played to its end, however long the machine takes (the bound
    -- is only for a mixer that never gets there).
    local t0 = _Sys.GetGlobalTime()
    local playing, now = 0, 0
    repeat
      _FrameMove_Update(1, 1, 1)
      now = _Snd.IsPlayingId(id)
      playing = math.max(playing, now)
    until (playing == 1 and now == 0) or _Sys.GetGlobalTime() - t0 > 60
    out:write('id ', tostring(id), ' playing ', playing, '\n', _Snd.StatsStrTime() or 'nil')
    -- Every entry with missing, wrong-type and out-of-range arguments: nothing raises.
    local n = 0
    for name, f in pairs(_Snd) do
      f() f('x', {}, true) f(0/0, 1e300, -1, {}, 'y') f(-1, -1, -1, -1, -1, -1, -1)
      n = n + 1
    end
    _FrameMove_Update(1, 1, 1)
    out:write('\nsurvived ', n, '\n')
    _App.DXUTMainLoopEnd()
  end
  out:close()
  return 0
end
)");
	const std::string raw = dir.Path() + "/sdl.raw";
	auto r = fire_test::RunFire(dir, {}, DiskAudio(raw));
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	EXPECT_NE(out.find("playing 1"), std::string::npos) << out;
	EXPECT_NE(out.find("Snd:  0 buffers:2"), std::string::npos) << out;
	EXPECT_NE(out.find("survived 57"), std::string::npos) << out;

	// Stereo 16-bit at 44100 Hz: find the loud part and measure it.
	const std::string bytes = fire_test::ReadFile(raw);
	const size_t frames = bytes.size() / 4;
	ASSERT_GT(frames, 44100u / 2) << r.output;
	std::vector<int16_t> l(frames), rr(frames);
	for (size_t i = 0; i < frames; i++) {
		std::memcpy(&l[i], bytes.data() + 4 * i, 2);
		std::memcpy(&rr[i], bytes.data() + 4 * i + 2, 2);
	}
	size_t start = 0;
	while (start < frames && std::abs(l[start]) < 1000)
		start++;
	ASSERT_LT(start + 22050, frames);
	int peak = 0, crossings = 0;
	for (size_t i = start + 1; i < start + 22050; i++) {
		peak = std::max(peak, std::max(std::abs((int)l[i]), std::abs((int)rr[i])));
		crossings += l[i - 1] < 0 && l[i] >= 0;
	}
	EXPECT_NEAR(crossings * 2.0, 1000.0, 10.0); // half a second of a 1000 Hz tone
	EXPECT_NEAR(peak, 0.5 * 32767, 400);
}

TEST(SndFire, SampleGamePlaysMusicBlipAndHum)
{
	fire_test::TempDir dir;
	fire_test::CopyGame(dir);
	const std::string raw = dir.Path() + "/sdl.raw";
	auto r = fire_test::RunFire(dir, {"headless"}, DiskAudio(raw));
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string log = fire_test::ReadFile(dir.Path() + "/fire.log");
	EXPECT_NE(log.find("sound: music 1, hum 2, music length 8.00 s"), std::string::npos) << log;
	EXPECT_NE(log.find("name[demo_music]"), std::string::npos) << log;
	EXPECT_NE(log.find("name[demo_hum]"), std::string::npos) << log;
	EXPECT_EQ(log.find("ERROR Loading sound"), std::string::npos) << log;
	EXPECT_EQ(log.find(" load snd "), std::string::npos) << log;
	// Something was heard.
	const std::string bytes = fire_test::ReadFile(raw);
	int peak = 0;
	for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
		int16_t s;
		std::memcpy(&s, bytes.data() + i, 2);
		peak = std::max(peak, std::abs((int)s));
	}
	EXPECT_GT(peak, 1000);
}

} // namespace
