// g_textur_fire_test.cpp: screenshots through the real `fire`, headless, in a fresh game folder:
// "logs\pics\" is made when missing, two screenshots in the same second are two files, each
// logged once under its own name, and a folder the script names is made too; a name taken by a
// link (one pointing nowhere included) is passed over, nothing is written through it. The files
// are read back by ImageMagick.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

std::vector<std::string> Files(const std::string &dir)
{
	std::vector<std::string> out;
	if (std::filesystem::is_directory(dir))
		for (const auto &e : std::filesystem::directory_iterator(dir))
			out.push_back(e.path().string());
	return out;
}

// Runs a boot script that opens a 64 x 48 device, draws a frame, runs `shots` (Lua) and logs "shots
// taken"; the run must end well with no shot refused. Returns the log.
std::string RunShots(const TempDir &dir, const std::string &shots)
{
	const std::string log = fire_test::RunScript(dir, std::string(fire_test::kOpenDeviceLua) + R"(
_LibraryRegister("string_lua, App, Gfx, Dbg, Single")
function main()
	if not OpenDevice("shots", 64, 48) then return 1 end
	_FrameMove_Update(1, 0, 1)
)" + shots + R"(
	DBGI("shots taken\n")
	return 0
end
)");
	EXPECT_NE(std::string::npos, log.find("shots taken")) << log;
	EXPECT_EQ(std::string::npos, log.find("screenshot not saved")) << log;
	return log;
}

// The width, height and format of the picture `file` as ImageMagick reads it.
std::string Identify(const std::string &file)
{
	const fire_test::RunResult r =
	    fire_test::Run({fire_test::Which("identify"), "-format", "%w %h %m", file}, "/tmp");
	return r.exitCode == 0 ? r.output : "identify failed: " + r.output;
}

TEST(TexturFire, ScreenshotsMakeTheirFolderAndNeverReplaceAFile)
{
	TempDir dir;
	// Three in a row: well inside one second, and the names carry the second only.
	const std::string log = RunShots(dir, R"(
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot(TOW("shots\\deep\\"))
)");
	const std::vector<std::string> pics = Files(dir.Path() + "/logs/pics");
	ASSERT_EQ(pics.size(), 3u) << log;
	// Each shot is logged once, under the name it was saved as.
	const std::string mark = "logs\\pics\\";
	size_t logged = 0;
	for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1), ++logged)
		EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/logs/pics/" +
		                                    log.substr(at + mark.size(), log.find('\n', at) - at - mark.size())))
		    << log;
	EXPECT_EQ(logged, 3u) << log;
	const std::vector<std::string> deep = Files(dir.Path() + "/shots/deep");
	ASSERT_EQ(deep.size(), 1u) << log;
	for (const std::string &f : {pics[0], pics[1], pics[2], deep[0]})
		EXPECT_EQ(Identify(f), "64 48 BMP3") << f; // a Windows 3 bitmap
}

TEST(TexturFire, AScreenshotIsNeverWrittenThroughALink)
{
	TempDir dir;
	// Every name a shot taken in the next three minutes can have is a link to a file that does
	// not exist yet (in a folder that does) or to one that does.
	std::filesystem::create_directories(dir.Path() + "/shots");
	std::filesystem::create_directories(dir.Path() + "/outside");
	dir.Write("outside/kept.bmp", "kept");
	const time_t now = time(nullptr);
	for (int s = -2; s < 180; s++) {
		const time_t t = now + s;
		struct tm lt;
		localtime_r(&t, &lt);
		char name[32];
		strftime(name, sizeof name, "%m-%d_%H-%M-%S.bmp", &lt);
		std::filesystem::create_symlink(s % 2 ? dir.Path() + "/outside/kept.bmp" : dir.Path() + "/outside/" + name,
		                                dir.Path() + "/shots/" + name);
	}
	const std::string log = RunShots(dir, R"(
	_Gfx.SaveScreenShot(TOW("shots\\"))
	_Gfx.SaveScreenShot(TOW("shots\\"))
)");
	// Outside: only the file that was there, unchanged.
	const std::vector<std::string> outside = Files(dir.Path() + "/outside");
	ASSERT_EQ(outside.size(), 1u) << log;
	EXPECT_EQ("kept", ReadFile(dir.Path() + "/outside/kept.bmp"));
	// The two shots are plain files beside the links, under names with a number.
	int shots = 0;
	for (const std::string &f : Files(dir.Path() + "/shots")) {
		if (std::filesystem::is_symlink(f))
			continue;
		shots++;
		EXPECT_TRUE(f.find("_2.bmp") != std::string::npos || f.find("_3.bmp") != std::string::npos) << f;
		EXPECT_EQ(Identify(f), "64 48 BMP3") << f;
	}
	EXPECT_EQ(2, shots) << log;
}

} // namespace
