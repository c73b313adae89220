// The decode guard as a user's machine meets it, end to end in `fire`: files that are not regular
// files, files rewritten after their check, a process limit, a stopped child and a child killed
// while idle. None of them may hang, flood or end the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/firerun.h"
#include "vid_testfiles.h"

namespace {

// A socket file at `path` (it stays once the socket is closed).
bool MakeSocketFile(const std::string &path)
{
	const int s = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un a = {};
	a.sun_family = AF_UNIX;
	if (s < 0 || path.size() >= sizeof a.sun_path)
		return false;
	strcpy(a.sun_path, path.c_str());
	const bool ok = bind(s, (sockaddr *)&a, sizeof a) == 0;
	close(s);
	return ok;
}

// The game's decode children (process id and state of each; every child but the shell that reads
// them), from Lua: what a user's `ps` shows, read from /proc by cat and awk (in Debian's essential
// set; cat passes over processes that end while it reads).
const char *const kChildrenLua = R"(
function DecodeChildren()
  local pid = io.open('/proc/self/stat'):read('*l'):match('^(%d+)')
  local p = io.popen("cat /proc/[0-9]*/stat 2>/dev/null | awk '$4 == " .. pid .. " && $2 != \"(sh)\" && $2 != \"(cat)\" {print $1, $3}'")
  local list = {}
  for line in p:lines() do
    local c, st = line:match('(%d+) (%a)')
    if c then list[#list + 1] = {pid = c, state = st} end
  end
  p:close()
  return list
end
function Frames(seconds)
  local t = os.clock() + seconds
  repeat _FrameMove_Update(1, 1, 1); _Sys.VidDecodeFrame(0) until os.clock() > t
end
)";

// A FIFO with no writer, a link to /dev/zero, a folder and a socket, each as a streamed sound, a
// whole sound, a video on disk and in memory, and a zip file; a FIFO as the archive "fire.mf".
// Each is refused at once with a line naming it and its kind, and the game goes on.
TEST(GuardFire, FilesThatAreNotRegularFilesAreRefusedAtOnce)
{
	fire_test::TempDir dir;
	const struct
	{
		const char *name, *kind;
	} cases[] = {{"fifo", "a FIFO"}, {"zero", "a device"}, {"dir", "a folder"}, {"sock", "a socket"}};
	for (const auto &c : cases)
		for (const char *ext : {".ogg", ".ogv", ".zip"}) {
			const std::string path = dir.Path() + "/" + c.name + ext;
			const std::string name = c.name;
			const bool made = name == "fifo"   ? mkfifo(path.c_str(), 0600) == 0
			                  : name == "zero" ? symlink("/dev/zero", path.c_str()) == 0
			                  : name == "dir"  ? mkdir(path.c_str(), 0700) == 0
			                                   : MakeSocketFile(path);
			ASSERT_TRUE(made) << path;
		}
	ASSERT_EQ(mkfifo((dir.Path() + "/fire.mf").c_str(), 0600), 0);
	const std::string log = fire_test::RunScript(dir, fire_test::OutScript("not regular", R"(
    local t = os.time()
    for _, n in ipairs({'fifo', 'zero', 'dir', 'sock'}) do
      _Sys.Res_SetSound(n .. 's', n, 'cvol stream', 1)
      _Sys.Res_SetSound(n .. 'w', n, 'cvol', 1)
    end
    _Sys.Res_Load()
    for _, n in ipairs({'fifo', 'zero', 'dir', 'sock'}) do
      P(n, _Snd.GetSampleTime(n .. 's'), _Snd.GetSampleTime(n .. 'w'),
        _Sys.TStreamOpen(0, TOW(n .. '.ogv'), 0), _Sys.TStreamOpen(1, TOW(n .. '.ogv'), 1),
        _Sys.UnZipFile(TOW(n .. '.zip'), TOW('unzipped')))
    end
    P('seconds', os.time() - t)
)", "_LibraryRegister('Snd, os_lua')\n"), {}, "log.txt");
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 5u) << log;
	for (size_t i = 0; i < 4; i++) {
		SCOPED_TRACE(cases[i].name);
		// No sound loaded, no video stream opened (1), no zip read.
		EXPECT_EQ(lines[i].rfind(std::string(cases[i].name) + " ", 0), 0u) << lines[i];
		int stream = -1, whole = -1, disk = 0, memory = 0, zip = 0;
		ASSERT_EQ(sscanf(lines[i].c_str() + strlen(cases[i].name), "%d %d %d %d %d", &stream, &whole, &disk,
		                 &memory, &zip),
		          5)
		    << lines[i];
		EXPECT_LE(stream, 0);
		EXPECT_LE(whole, 0);
		EXPECT_EQ(disk, 1);
		EXPECT_EQ(memory, 1);
		EXPECT_NE(zip, 0);
		for (const char *ext : {".ogg", ".ogv", ".zip"}) {
			const std::string line = std::string(cases[i].name) + ext + ": not a regular file (" + cases[i].kind + ")";
			EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
		}
	}
	int seconds = -1;
	ASSERT_EQ(sscanf(lines[4].c_str(), "seconds %d", &seconds), 1);
	EXPECT_LT(seconds, 60); // reading /dev/zero towards its cap alone would take longer
}

// A 3-second streamed Ogg and a 2-second video, written by ffmpeg into `dir`; false when it fails.
bool MakeStreamAndVideo(const fire_test::TempDir &dir)
{
	return !vid_test::Ffmpeg(dir.Path(), "music.ogg",
	                         "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=3 -ac 1 -c:a libvorbis")
	            .empty() &&
	       !vid_test::PatternClip(dir.Path(), "clip.ogv", 32, 32, 10, 2, 1, 22050).empty();
}

// A 4-second stream and a 3-second video, each rewritten in place once it has been checked (the
// stream with a file that makes libvorbis divide by zero, the video with the same bytes): the
// game plays what was checked, to its end, and goes on.
TEST(GuardFire, FilesRewrittenAfterTheirCheckPlayWhatWasChecked)
{
	fire_test::TempDir dir;
	ASSERT_FALSE(vid_test::Ffmpeg(dir.Path(), "music.ogg",
	                              "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=4 -ac 1 -c:a libvorbis")
	                 .empty());
	ASSERT_FALSE(vid_test::PatternClip(dir.Path(), "clip.ogv", 32, 32, 10, 3, 1, 22050).empty());
	dir.Write("bad.bin", fire_test::ReadFile(std::string(FIRE_TEST_DATA) + "/snd/setup_fpe.ogg"));
	dir.Write("_fire.lua", fire_test::OutScript("rewritten", R"(
    _Sys.Res_SetSound('music', 'music', 'cvol stream', 1)
    _Sys.Res_Load()
    Rewrite('music.ogg')
    local id = _Snd.Play2D('music', 0, 0)
    local t, start, now = os.time(), nil, 0
    repeat
      _FrameMove_Update(1, 1, 1)
      now = _Snd.IsPlayingId(id)
      if now == 1 and not start then start = _Sys.GetGlobalTime() end
    until (start and now == 0) or os.time() - t > 60
    P('stream', _Snd.GetSampleTime('music'), 'played', _Sys.GetGlobalTime() - (start or 0))
    _Sys.TStreamOpen(0, TOW('clip.ogv'), 0)
    local vst = _Sys.VidDecodeOpen(0, 0, 0)
    Rewrite('clip.ogv')
    local r, due = 0, 0
    t = os.time()
    while r ~= 2 and os.time() - t < 60 do
      _FrameMove_Update(1, 1, 1)
      r = _Sys.VidDecodeFrame(0)
      if r == -1 then due = due + 1 end
    end
    P('video', vst, 'end', r, 'due', due)
)", R"(
_LibraryRegister('Snd, os_lua')
function Rewrite(name) -- the same file (emptied, then written)
  local bad = io.open('bad.bin', 'rb'):read('*a')
  local f = io.open(name, 'wb')
  f:write(bad)
  f:close()
end
)"));
	const auto r = fire_test::RunFire(dir);
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 2u) << log;
	double length = 0, played = 0;
	ASSERT_EQ(sscanf(lines[0].c_str(), "stream %lf played %lf", &length, &played), 2) << lines[0];
	EXPECT_NEAR(length, 4, 0.1);
	EXPECT_GT(played, 2.5) << log; // well past the first second, which the child handed over
	int vst = -1, end = 0, due = 0;
	ASSERT_EQ(sscanf(lines[1].c_str(), "video %d end %d due %d", &vst, &end, &due), 3) << lines[1];
	EXPECT_EQ(vst, 0);
	EXPECT_EQ(end, 2);
	EXPECT_GE(due, 25) << log; // the 30 pictures of the file as it was checked, give or take a few
	EXPECT_EQ(log.find("decoder failed"), std::string::npos) << log;
}

// A stream's decode child stopped (SIGSTOP) for 5 s while the stream plays (the child slowed on
// purpose, FIRE_GUARD_SLOW_MS, so that it is still at work then): no frame waits on it for long,
// the stream is not ended or refused, and once the child goes on (SIGCONT) the stream plays the
// rest of its 10 s to the end.
TEST(GuardFire, AStoppedChildCostsItsStreamAndNeverTheFrame)
{
	fire_test::TempDir dir;
	ASSERT_FALSE(vid_test::Ffmpeg(dir.Path(), "music.ogg",
	                              "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=10 -ac 1 -c:a libvorbis")
	                 .empty());
	dir.Write("_fire.lua", fire_test::OutScript("stopped child", R"(
    _Sys.Res_SetSound('music', 'music', 'cvol stream', 1)
    _Sys.Res_Load()
    local id = _Snd.Play2D('music', 0, 0)
    local began = Now()
    -- 1.5 s of wall time (the stream's time), not of this process's processor time: on a busy
    -- machine that would let most of the stream play, and its child finish, before the stop
    repeat _FrameMove_Update(1, 1, 1) until Now() - began > 1.5
    local pids = {}
    for _, c in ipairs(DecodeChildren()) do pids[#pids + 1] = c.pid end
    local list = table.concat(pids, ' ')
    os.execute('kill -STOP ' .. list)
    os.execute('(sleep 5; kill -CONT ' .. list .. ') >/dev/null 2>&1 &')
    local t0, last, worst, frames, playing = Now(), Now(), 0, 0, 1
    while Now() - t0 < 4.5 do
      _FrameMove_Update(1, 1, 1)
      local now = Now()
      worst = math.max(worst, now - last)
      last = now
      frames = frames + 1
      playing = math.min(playing, _Snd.IsPlayingId(id))
    end
    P('stopped', #pids, 'worst', worst, 'frames', frames, 'playing', playing)
    repeat _FrameMove_Update(1, 1, 1) until _Snd.IsPlayingId(id) == 0 or Now() - t0 > 120
    P('ended after', Now() - began)
)", std::string(kChildrenLua) + R"(
_LibraryRegister('Snd, os_lua')
function Now() -- wall time, in hundredths of a second
  local f = io.open('/proc/uptime')
  local t = f:read('*n')
  f:close()
  return t
end
)"));
	const auto r = fire_test::RunFire(dir, {}, {"FIRE_GUARD_SLOW_MS=300"});
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 2u) << log;
	int stopped = 0, frames = 0, playing = 0;
	double worst = 0, ended = 0;
	ASSERT_EQ(sscanf(lines[0].c_str(), "stopped %d worst %lf frames %d playing %d", &stopped, &worst, &frames,
	                 &playing),
	          4)
	    << lines[0];
	EXPECT_GE(stopped, 1);
	// About 100 ms at most; a busy machine is given room, but a frame that waited for the child
	// would have taken the whole 5 s.
	EXPECT_LT(worst, 1.5) << lines[0];
	EXPECT_GE(frames, 4) << lines[0];
	EXPECT_EQ(playing, 1) << lines[0]; // silent while it waits at every frame, not ended or refused
	ASSERT_EQ(sscanf(lines[1].c_str(), "ended after %lf", &ended), 1) << lines[1];
	// The 10 s it holds, and the silence while the child was stopped: it went on after it.
	EXPECT_GT(ended, 11.5) << log;
	EXPECT_LT(ended, 100) << log;
	EXPECT_EQ(log.find("decoder failed"), std::string::npos) << log;
	printf("%s\n%s\n", lines[0].c_str(), lines[1].c_str()); // the times, for the record
}

// 64 streams and 16 videos under a limit of 24 processes for the user that runs the game (root
// is not held to it: the game runs as "nobody", when this test may switch users): the loads past
// the limit fail with a line naming the cause, those within it play, and the game ends normally.
TEST(GuardFire, AProcessLimitFailsLoadsWithALineAndNeverAbortsTheGame)
{
	const std::string setpriv = fire_test::Which("setpriv"), prlimit = fire_test::Which("prlimit");
	if (geteuid() != 0 || setpriv.empty() || prlimit.empty())
		GTEST_SKIP() << "needs root with setpriv and prlimit to run the game as another user under a "
		                "process limit (a limit does not hold root)";
	fire_test::TempDir dir;
	ASSERT_TRUE(MakeStreamAndVideo(dir));
	dir.Write("_fire.lua", fire_test::OutScript("process limit", R"(
    for i = 1, 64 do _Sys.Res_SetSound('m' .. i, 'music', 'cvol stream', 1) end
    _Sys.Res_Load()
    local streams, playing = 0, 0
    for i = 1, 64 do
      if _Snd.GetSampleTime('m' .. i) > 2 then
        streams = streams + 1
        _Snd.Play2D('m' .. i, 0, 0)
      end
    end
    local videos = 0
    for i = 0, 15 do
      _Sys.TStreamOpen(i, TOW('clip.ogv'), 0)
      if _Sys.VidDecodeOpen(i, i, 0) == 0 then videos = videos + 1 end
    end
    for f = 1, 30 do
      _FrameMove_Update(1, 1, 1)
      for i = 0, 15 do _Sys.VidDecodeFrame(i) end
    end
    P('streams', streams, 'videos', videos)
)", "_LibraryRegister('Snd')\n"));
	std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
	std::vector<std::string> env = fire_test::FireEnv(dir);
	env.push_back("LP_NUM_THREADS=0"); // the renderer's threads would count against the limit
	const auto r = fire_test::Run({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", prlimit,
	                               "--nproc=24", FIRE_EXE},
	                              dir.Path(), env, 240);
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 1u) << log;
	int streams = -1, videos = -1;
	ASSERT_EQ(sscanf(lines[0].c_str(), "streams %d videos %d", &streams, &videos), 2) << lines[0];
	EXPECT_GE(streams, 1) << log;
	EXPECT_LT(streams + videos, 64 + 16) << log;
	EXPECT_NE(log.find("music.ogg: no decode child could be started (Resource temporarily unavailable); not "
	                   "opened"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("clip.ogv: no decode child could be started (Resource temporarily unavailable)"),
	          std::string::npos)
	    << log;
}


// Decode children killed while they wait for work (the whole-sound server, and a stream's and a
// video's children once their files are decoded) are reaped at once: none stays a zombie, and the
// next loads start new ones.
TEST(GuardFire, ADecodeChildKilledWhileIdleLeavesNoZombie)
{
	fire_test::TempDir dir;
	ASSERT_TRUE(MakeStreamAndVideo(dir));
	dir.Write("_fire.lua", fire_test::OutScript("zombies", R"(
    _Sys.Res_SetSound('whole', 'music', 'cvol', 1)
    _Sys.Res_SetSound('stream', 'music', 'cvol stream', 1)
    _Sys.Res_Load()
    _Sys.TStreamOpen(0, TOW('clip.ogv'), 0)
    _Sys.VidDecodeOpen(0, 0, 0)
    Frames(3) -- their children decode the short files to the end, then wait for work
    local killed = DecodeChildren()
    local pids = {}
    for _, c in ipairs(killed) do pids[#pids + 1] = c.pid end
    os.execute('kill -9 ' .. table.concat(pids, ' '))
    Frames(1)
    local zombies, gone = 0, 0
    for _, c in ipairs(killed) do
      local f = io.open('/proc/' .. c.pid .. '/stat')
      if not f then gone = gone + 1 else
        if f:read('*l'):match('^%d+ %(%a+%) Z') then zombies = zombies + 1 end
        f:close()
      end
    end
    P('killed', #killed, 'zombies', zombies, 'gone', gone)
    _Sys.Res_SetSound('again', 'music', 'cvol', 1)
    _Sys.Res_SetSound('again2', 'music', 'cvol stream', 1)
    _Sys.Res_Load()
    P('again', _Snd.GetSampleTime('again'), _Snd.GetSampleTime('again2'))
)", std::string(kChildrenLua) + "_LibraryRegister('Snd, os_lua')\n"));
	const auto r = fire_test::RunFire(dir);
	const std::string log = fire_test::ReadFile(dir.Path() + "/log.txt");
	ASSERT_EQ(r.exitCode, 0) << r.output << log;
	const auto lines = fire_test::OutLines(dir);
	ASSERT_EQ(lines.size(), 2u) << log;
	int killed = 0, zombies = -1, gone = -1;
	ASSERT_EQ(sscanf(lines[0].c_str(), "killed %d zombies %d gone %d", &killed, &zombies, &gone), 3) << lines[0];
	EXPECT_GE(killed, 3) << log; // the server, the stream's child and the video's, at least
	EXPECT_EQ(zombies, 0);
	EXPECT_EQ(gone, killed);
	double again = 0, again2 = 0;
	ASSERT_EQ(sscanf(lines[1].c_str(), "again %lf %lf", &again, &again2), 2) << lines[1];
	EXPECT_NEAR(again, 3, 0.1) << log;
	EXPECT_NEAR(again2, 3, 0.1) << log;
}

} // namespace
