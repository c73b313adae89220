// tour_fire_test.cpp: the sample game's tour run by the real `fire` on a copy of game/. Headless it
// shows its two views in turn and saves a screenshot of each, read back here: the first has the
// video in its corner, the second the HDR cube's background there, and both the menu. Under Xvfb,
// keys sent by xdotool switch the view (Right) and hide the menu (X).
#include "common/testcommon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

bool Has(const std::string &text, const std::string &what)
{
	return text.find(what) != std::string::npos;
}

int Count(const std::string &text, const std::string &what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

void CopyGame(const TempDir &dir)
{
	std::filesystem::copy(std::string(FIRE_SOURCE_DIR) + "/game", dir.Path(),
	                      std::filesystem::copy_options::recursive |
	                          std::filesystem::copy_options::overwrite_existing);
	std::filesystem::remove(dir.Path() + "/fire.log");
}

std::vector<std::string> Env(const TempDir &dir)
{
	return {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.Path() + "/cfg",
	        "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"};
}

// Pixel (x, y) from the top of a BMP file as 0xRRGGBB, or -1.
long BmpPixel(const std::string &path, int x, int y)
{
	const std::string b = ReadFile(path);
	if (b.size() < 54)
		return -1;
	auto le = [&](size_t at) {
		return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
		       (uint32_t)(uint8_t)b[at + 3] << 24;
	};
	const uint32_t off = le(10);
	const int w = (int)le(18), h = (int)le(22), bpp = (uint8_t)b[28];
	if (bpp < 24 || x < 0 || y < 0 || x >= w || y >= (h < 0 ? -h : h))
		return -1;
	const int rows = h < 0 ? -h : h;
	const size_t stride = ((size_t)w * (bpp / 8) + 3) & ~(size_t)3;
	const size_t p = off + stride * (size_t)(h < 0 ? y : rows - 1 - y) + (size_t)x * (bpp / 8);
	if (p + 3 > b.size())
		return -1;
	return (long)((uint8_t)b[p + 2] << 16 | (uint8_t)b[p + 1] << 8 | (uint8_t)b[p]);
}

// The screenshots named in the log after `from`, as paths under `dir`.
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

int Brightness(long rgb)
{
	return (int)((rgb >> 16) & 255) + (int)((rgb >> 8) & 255) + (int)(rgb & 255);
}

TEST(TourFire, HeadlessShowsBothViewsWithTheMenu)
{
	TempDir dir;
	CopyGame(dir);
	auto env = Env(dir);
	env.push_back("SDL_VIDEODRIVER=offscreen");
	const auto r = fire_test::Run({FIRE_EXE, "headless"}, dir.Path(), env, 90);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	ASSERT_EQ(0, r.exitCode) << r.output << log;
	const size_t first = log.find("tour: view Scene and sprites\n"), second = log.find("tour: view HDR cube\n");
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
	const long video = BmpPixel(shots[0], 560, 100), sky = BmpPixel(shots[1], 560, 100);
	ASSERT_GE(video, 0);
	ASSERT_GE(sky, 0);
	EXPECT_NE(video, sky);
	EXPECT_LT(Brightness(sky), 3 * 110) << std::hex << sky;
	// The HDR cube glows in the middle of the second view.
	EXPECT_GT(Brightness(BmpPixel(shots[1], 320, 240)), 3 * 140);
	// The menu's panel (dark, translucent) sits in the upper left corner of both.
	for (const auto &shot : shots) {
		const long panel = BmpPixel(shot, 20, 185), outside = BmpPixel(shot, 6, 230);
		EXPECT_LT(Brightness(panel), Brightness(outside)) << shot << std::hex << " " << panel << " " << outside;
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
	auto env = Env(dir);
	env.push_back("DISPLAY=" + x.Display());
	env.push_back("SDL_VIDEODRIVER=x11");
	env.push_back("FIRE_TEST_KEEP_DRIVERS=1");

	// "headless" ends the run by itself ("linger": after 12 s, time for the keys on a busy
	// machine); the window is real, and keys reach it once the tour runs.
	std::atomic<bool> done{false};
	std::string typed;
	std::thread keys([&] {
		const std::vector<std::string> xenv = {"DISPLAY=" + x.Display()};
		auto found =
		    fire_test::Run({xdotool, "search", "--sync", "--onlyvisible", "--class", "fire"}, "/tmp", xenv, 30);
		const std::string id = found.output.substr(0, found.output.find('\n'));
		typed += found.output;
		while (!done) {
			const std::string log = ReadFile(dir.Path() + "/fire.log");
			if (Has(log, "tour: menu hidden") && Count(log, "tour: view ") >= 3)
				break;
			if (Has(log, "tour: view")) {
				fire_test::Run({xdotool, "windowfocus", id}, "/tmp", xenv, 10);
				typed += fire_test::Run({xdotool, "key", "--window", id, "Right"}, "/tmp", xenv, 10).output;
				usleep(150000);
				typed += fire_test::Run({xdotool, "key", "--window", id, "x"}, "/tmp", xenv, 10).output;
			}
			usleep(150000);
		}
	});
	const auto r = fire_test::Run({FIRE_EXE, "headless", "linger"}, dir.Path(), env, 90);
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
