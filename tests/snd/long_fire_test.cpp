// Long files on a busy machine, end to end in `fire`, and a video whose decoder dies part of the
// way in. Long files: a 10-minute streamed Ogg and a 30-minute video open without waiting for
// their guarded decode to reach the end, and a 20-minute Ogg loads as a whole sound, while a
// busy loop runs on every core and the decode children are slowed on purpose (FIRE_GUARD_SLOW_MS: each piece a child reports is followed by a pause, so that
// reaching the end of these files would take them many minutes, and the whole sound's decode
// takes longer than any wall-time bound on an answer would allow).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/firerun.h"
#include "vid_testfiles.h"

namespace {

// A busy loop on every core for as long as it lives (processes of this test, ended by id).
class CpuHog
{
  public:
	CpuHog()
	{
		const unsigned n = std::max(1u, std::thread::hardware_concurrency());
		const pid_t parent = getpid();
		for (unsigned i = 0; i < n; i++) {
			const pid_t pid = fork();
			if (pid == 0) {
				// Ends with the test, however the test ends.
				prctl(PR_SET_PDEATHSIG, SIGKILL);
				if (getppid() != parent)
					_exit(0);
				volatile unsigned long spin = 0;
				for (;;)
					spin = spin + 1;
			}
			if (pid > 0)
				m_pids.push_back(pid);
		}
	}
	~CpuHog()
	{
		for (pid_t pid : m_pids)
			kill(pid, SIGKILL);
		for (pid_t pid : m_pids)
			waitpid(pid, nullptr, 0);
	}
	size_t Count() const { return m_pids.size(); }

  private:
	std::vector<pid_t> m_pids;
};

TEST(LongFire, LongStreamAndVideoOpenAtOnceAndALongWholeSoundLoadsOnABusyMachine)
{
	fire_test::TempDir dir;
	const std::string vorbis = "-ac 1 -c:a libvorbis -q:a 0";
	ASSERT_FALSE(vid_test::Ffmpeg(dir.Path(), "long.ogg",
	                              "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=600 " + vorbis)
	                 .empty());
	ASSERT_FALSE(vid_test::Ffmpeg(dir.Path(), "whole.ogg",
	                              "-f lavfi -i sine=frequency=330:sample_rate=8000:duration=1200 " + vorbis)
	                 .empty());
	ASSERT_FALSE(vid_test::Ffmpeg(dir.Path(), "long.ogv",
	                              "-f lavfi -i testsrc=size=32x32:rate=5:duration=1800 -f lavfi -i "
	                              "sine=frequency=330:sample_rate=8000:duration=1800 -c:v libtheora -q:v 0 " +
	                                  vorbis)
	                 .empty());
	ASSERT_EQ(std::system(("convert -size 32x32 xc:black PNG24:'" + dir.Path() + "/screen.png'").c_str()), 0);
	dir.Write("_fire.lua", R"(
_LibraryRegister('string_lua, table_lua, math_lua, io_lua, os_lua, Single, App, Sys, Snd')
function main()
  _App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)
  _App.DXUTInit(1, 1, 0)
  _App.DXUTCreateWindow('long files', 0, 0, 0x00CA0000)
  local out = io.open('out.txt', 'w')
  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then out:write('no device\n') else
    _App.DXUTMainLoopStart()
    local tex = _Sys.Res_SetTexture({name = 'screen', file = 'screen.png'})
    _Sys.Res_SetSound('music', 'long', 'cvol stream', 1)
    local t = os.time()
    _Sys.Res_Load()
    out:write('stream ', _Snd.GetSampleTime('music'), ' in ', os.time() - t, '\n')
    local id = _Snd.Play2D('music', 0, 0)
    local playing = 0
    for i = 1, 20 do _FrameMove_Update(1, 1, 1); playing = math.max(playing, _Snd.IsPlayingId(id)) end
    out:write('playing ', playing, '\n')

    t = os.time()
    local st = _Sys.TStreamOpen(0, TOW('long.ogv'), 0)
    local vst, w, h = _Sys.VidDecodeOpen(0, 1, 0)
    _Sys.VidDecodeSetTexture(tex, 1)
    local r, frames = 0, 0
    while r ~= -1 and r ~= 2 and os.time() - t < 300 do
      _FrameMove_Update(1, 1, 1)
      r = _Sys.VidDecodeFrame(1)
      frames = frames + 1
    end
    out:write('video ', st, ' ', vst, ' ', w, 'x', h, ' picture ', r, ' in ', os.time() - t, '\n')

    _Sys.Res_SetSound('whole', 'whole', 'cvol', 1)
    t = os.time()
    _Sys.Res_Load()
    out:write('whole ', _Snd.GetSampleTime('whole'), ' in ', os.time() - t, '\n')
    _App.DXUTMainLoopEnd()
  end
  out:close()
  return 0
end
)");
	fire_test::RunResult r;
	{
		CpuHog hog;
		ASSERT_GT(hog.Count(), 0u);
		r = fire_test::RunFire(dir, {}, {"FIRE_GUARD_SLOW_MS=1500"}, 600);
	}
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	// The slowed child would need 586 pauses of 1.5 s to reach the stream's end and 94 for the
	// video's (over 140 s, whatever the machine's load: the pauses are sleeps); the opening waits
	// for its first second only (a few seconds here, under the busy loop).
	double length = 0, whole = 0;
	int in = 0, st = 0, vst = 0, w = 0, h = 0, picture = 0, playing = 0;
	ASSERT_EQ(sscanf(out.c_str(), "stream %lf in %d\nplaying %d\n", &length, &in, &playing), 3) << out << log;
	EXPECT_NEAR(length, 600, 0.5);
	EXPECT_LT(in, 100) << out;
	EXPECT_EQ(playing, 1) << out;
	const size_t at = out.find("video ");
	ASSERT_NE(at, std::string::npos) << out << log;
	ASSERT_EQ(sscanf(out.c_str() + at, "video %d %d %dx%d picture %d in %d", &st, &vst, &w, &h, &picture, &in), 6)
	    << out;
	EXPECT_EQ(st, 0);
	EXPECT_EQ(vst, 0);
	EXPECT_EQ(w, 32);
	EXPECT_EQ(h, 32);
	EXPECT_EQ(picture, -1) << out;
	EXPECT_LT(in, 100) << out;
	// The whole sound: 19 pieces of PCM, each after a pause: it takes the child more than 20 s,
	// and it loads.
	const size_t wat = out.find("whole ");
	ASSERT_NE(wat, std::string::npos) << out << log;
	ASSERT_EQ(sscanf(out.c_str() + wat, "whole %lf in %d", &whole, &in), 2) << out;
	EXPECT_NEAR(whole, 1200, 0.5) << log;
	EXPECT_GE(in, 20) << out; // the children were slowed: the bounds above mean something
	EXPECT_EQ(log.find("decoder failed"), std::string::npos) << log;
	printf("%s", out.c_str()); // the times, for the record
}

// A video whose decode child dies part of the way in (FIRE_GUARD_DIE_AFTER: the child faults once
// it has got through that many bytes, as on a file whose decoders fault there): the player shows
// the pictures before that point, ends there with a line in the log, and the game goes on to play
// another video to its end.
TEST(LongFire, AVideoWhoseDecoderDiesPlaysUpToThereAndTheGameGoesOn)
{
	fire_test::TempDir dir;
	const std::string clip = vid_test::PatternClip(dir.Path(), "clip.ogv", 64, 48, 25, 10, 2, 44100);
	const std::string small = vid_test::PatternClip(dir.Path(), "small.ogv", 32, 32, 5, 1, 1, 22050);
	ASSERT_FALSE(clip.empty());
	ASSERT_FALSE(small.empty());
	const long dieAfter = 80000;
	ASSERT_GT(fire_test::ReadFile(clip).size(), 3u * dieAfter);
	ASSERT_LT(fire_test::ReadFile(small).size(), (size_t)dieAfter); // never gets there
	ASSERT_EQ(std::system(("convert -size 64x64 xc:black PNG24:'" + dir.Path() + "/screen.png'").c_str()), 0);
	dir.Write("_fire.lua", R"(
_LibraryRegister('string_lua, table_lua, math_lua, io_lua, os_lua, Single, App, Sys, Snd')
function Play(file, slot)
  local st = _Sys.TStreamOpen(slot, TOW(file), 0)
  local vst = _Sys.VidDecodeOpen(slot, slot, 0)
  local r, due, t = 0, 0, os.time()
  while r ~= 2 and os.time() - t < 120 do -- a bound only for a stuck player
    _FrameMove_Update(1, 1, 1)
    r = _Sys.VidDecodeFrame(slot)
    if r == -1 then due = due + 1 end
  end
  return st .. ' ' .. vst .. ' end ' .. r .. ' due ' .. due
end
function main()
  _App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)
  _App.DXUTInit(1, 1, 0)
  _App.DXUTCreateWindow('dying video', 0, 0, 0x00CA0000)
  local out = io.open('out.txt', 'w')
  if _App.DXUTCreateDevice(1, 64, 64) ~= 1 then out:write('no device\n') else
    _App.DXUTMainLoopStart()
    out:write('clip ', Play('clip.ogv', 0), '\n')
    out:write('small ', Play('small.ogv', 1), '\n')
    _App.DXUTMainLoopEnd()
  end
  out:close()
  return 0
end
)");
	const auto r = fire_test::RunFire(dir, {}, {"FIRE_GUARD_DIE_AFTER=" + std::to_string(dieAfter)});
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string out = fire_test::ReadFile(dir.Path() + "/out.txt");
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	int st = 0, vst = 0, end = 0, due = 0;
	ASSERT_EQ(sscanf(out.c_str(), "clip %d %d end %d due %d", &st, &vst, &end, &due), 4) << out << log;
	EXPECT_EQ(vst, 0);
	EXPECT_EQ(end, 2);
	EXPECT_GE(due, 1) << out; // pictures before the point where the child died
	EXPECT_LT(due, 200) << out; // and not the 250 of the whole clip
	EXPECT_NE(log.find("clip.ogv: the Ogg Theora decoder failed on this file after "), std::string::npos) << log;
	const size_t at = out.find("small ");
	ASSERT_NE(at, std::string::npos) << out;
	ASSERT_EQ(sscanf(out.c_str() + at, "small %d %d end %d due %d", &st, &vst, &end, &due), 4) << out;
	EXPECT_EQ(vst, 0);
	EXPECT_EQ(end, 2);
	EXPECT_GE(due, 1);
}

} // namespace
