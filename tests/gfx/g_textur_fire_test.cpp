// g_textur_fire_test.cpp: screenshots through the real `fire`, headless, in a fresh game folder:
// "logs\pics\" is made when missing, two screenshots in the same second are two files, each
// logged once under its own name, and a folder the script names is made too. The files are read
// back by ImageMagick.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(TexturFire, ScreenshotsMakeTheirFolderAndNeverReplaceAFile)
{
	TempDir dir;
	dir.Write("_fire.lua", R"(
_LibraryRegister("string_lua, App, Gfx, Dbg, Single")
function main()
	_App.ConsoleInit("t", TOW("log.txt"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("shots", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 64, 48) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	_FrameMove_Update(1, 0, 1)
	-- Three in a row: well inside one second, and the names carry the second only.
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot()
	_Gfx.SaveScreenShot(TOW("shots\\deep\\"))
	DBGI("shots taken\n")
	return 0
end
)");
	const fire_test::RunResult r = fire_test::RunFire(dir);
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, log.find("shots taken")) << log;
	EXPECT_EQ(std::string::npos, log.find("screenshot not saved")) << log;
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
	for (const std::string &f : {pics[0], pics[1], pics[2], deep[0]}) {
		const std::string out = dir.Path() + "/size.txt";
		ASSERT_EQ(std::system(("identify -format '%w %h %m' '" + f + "' > '" + out + "'").c_str()), 0) << f;
		EXPECT_EQ(ReadFile(out), "64 48 BMP3") << f; // a Windows 3 bitmap
	}
}

} // namespace
