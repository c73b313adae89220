// tour_fire_test.cpp: the sample game's tour run by the real `fire` on a copy of game/. Headless it
// shows its two views in turn and saves a screenshot of each, read back here: the first has the
// video in its corner, the second the HDR cube's background there, and both the menu. Under Xvfb,
// keys sent by xdotool switch the view (Right) and hide the menu (X).
#include "common/firerun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using fire_test::CopyGame;
using fire_test::Count;
using fire_test::Has;
using fire_test::ReadFile;
using fire_test::RunFire;
using fire_test::TempDir;

namespace {

// The screenshots named in the log after `from`, as paths under `dir` (a shot's line gives the name
// it was saved under, "<name>_<n>.bmp" when two fall in the same second).
std::vector<std::string> ShotsAfter(const std::string &log, const std::string &from, const std::string &dir)
{
	std::vector<std::string> shots;
	const std::string mark = "logs\\pics\\";
	for (size_t at = log.find(mark, log.find(from)); at != std::string::npos; at = log.find(mark, at + 1)) {
		const size_t end = log.find('\n', at);
		shots.push_back(dir + "/logs/pics/" + log.substr(at + mark.size(), end - at - mark.size()));
	}
	return shots;
}

// Pixel (x, y) from the top of a BMP file as 0xRRGGBB, or -1.
long Pixel(const std::string &path, int x, int y)
{
	return fire_test::ReadBmp(ReadFile(path)).Pixel(x, y);
}

int Brightness(long rgb)
{
	return (int)((rgb >> 16) & 255) + (int)((rgb >> 8) & 255) + (int)(rgb & 255);
}

TEST(TourFire, HeadlessShowsBothViewsWithTheMenu)
{
	TempDir dir;
	CopyGame(dir);
	// Frames of 50 ms on the framework's clock: the tour's seconds are the same frames on any machine.
	const auto r = RunFire(dir, {"headless"}, {"FIRE_FRAME_TIME=0.05"});
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(0, r.exitCode) << r.output << log;
	const size_t first = log.find("tour: view Scene and sprites\n"),
	             second = log.find("tour: view HDR cube\n");
	ASSERT_NE(std::string::npos, first) << log;
	ASSERT_NE(std::string::npos, second) << log;
	EXPECT_LT(first, second);
	EXPECT_LT(second, log.find("; bye\n")) << log;
	// The demos' own lines stay ahead of the tour.
	for (const char *line : {"render: cube item", "hdr: 90 frames", "video: 128 x 96", "dialogs: menu done"})
		EXPECT_LT(log.find(line), first) << line << "\n" << log;

	const auto shots = ShotsAfter(log, "tour: view Scene and sprites\n", dir.Path());
	ASSERT_EQ(2u, shots.size()) << log;
	// The video's corner: a picture in the first view, the HDR scene's dark sky in the second.
	const long video = Pixel(shots[0], 560, 100), sky = Pixel(shots[1], 560, 100);
	ASSERT_GE(video, 0);
	ASSERT_GE(sky, 0);
	EXPECT_NE(video, sky);
	EXPECT_LT(Brightness(sky), 3 * 110) << std::hex << sky;
	// The HDR cube glows in the middle of the second view.
	EXPECT_GT(Brightness(Pixel(shots[1], 320, 240)), 3 * 140);
	// The menu's panel (dark, translucent) sits in the upper left corner of both.
	for (const auto &shot : shots) {
		const long panel = Pixel(shot, 20, 185), outside = Pixel(shot, 6, 230);
		EXPECT_LT(Brightness(panel), Brightness(outside))
		    << shot << std::hex << " " << panel << " " << outside;
	}
}

TEST(TourFire, KeysUnderXvfbSwitchTheViewAndHideTheMenu)
{
	const std::string xdotool = fire_test::Which("xdotool");
	if (fire_test::Which("Xvfb").empty() || xdotool.empty())
		GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs both)";
	fire_test::XvfbServer x(231, 300);
	ASSERT_TRUE(x.Up()) << "Xvfb did not start";
	TempDir dir;
	CopyGame(dir);
	const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11",
	                                      "FIRE_TEST_KEEP_DRIVERS=1"};

	// "headless" ends the run by itself; "waitkeys" keeps it going until a key has changed the
	// view and one has hidden the menu, however long a busy machine takes to deliver them. The
	// window is real, and keys reach it once the tour runs.
	std::atomic<bool> done{false};
	std::string typed;
	std::thread keys([&] {
		const std::vector<std::string> xenv = {"DISPLAY=" + x.Display()};
		auto found = fire_test::Run({xdotool, "search", "--sync", "--onlyvisible", "--class", "fire"}, "/tmp",
		                            xenv, 200);
		const std::string id = found.output.substr(0, found.output.find('\n'));
		typed += found.output;
		while (!done) {
			const std::string log = ReadFile(dir.Path() + "/fire.log");
			if (Has(log, "tour: menu hidden") && Count(log, "tour: view ") >= 3)
				break;
			if (Has(log, "tour: view")) {
				fire_test::Run({xdotool, "windowfocus", id}, "/tmp", xenv, 60);
				typed += fire_test::Run({xdotool, "key", "--window", id, "Right"}, "/tmp", xenv, 60).output;
				usleep(150000);
				typed += fire_test::Run({xdotool, "key", "--window", id, "x"}, "/tmp", xenv, 60).output;
			}
			usleep(150000);
		}
	});
	const auto r = RunFire(dir, {"headless", "linger", "waitkeys"}, env, 900);
	done = true;
	keys.join();
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output << log;
	// Headless, the tour shows two views by itself; a third comes from Right.
	EXPECT_TRUE(Has(log, "input: player 1 pressed action 1\n")) << log << "\nxdotool: " << typed;
	EXPECT_GE(Count(log, "tour: view "), 3) << log << "\nxdotool: " << typed;
	EXPECT_TRUE(Has(log, "tour: menu hidden\n")) << log << "\nxdotool: " << typed;
	EXPECT_TRUE(Has(log, "; bye\n")) << log;
}

} // namespace
