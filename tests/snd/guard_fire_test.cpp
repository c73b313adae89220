// The decode guard as a user's machine meets it, end to end in `fire`: files that are not regular
// files, files rewritten after their check, a process limit, a stopped child and a child killed
// while idle. None of them may hang, flood or end the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/firerun.h"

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

} // namespace
