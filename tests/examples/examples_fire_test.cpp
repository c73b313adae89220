// examples_fire_test.cpp: the README's recipes (examples/*.lua) run by the real `fire` headless
// from a copy of the sample game's folder, as the README tells a reader to run them, each checked
// by a pixel of its screenshot or a value it logs. A recipe a later change breaks fails here.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using fire_test::Has;
using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

struct ExampleRun
{
	fire_test::RunResult result;
	std::string log;  // example.log
	std::string game; // the game folder the example ran in
};

// Copies the sample game and the examples into `dir` and runs examples/<name>.lua from game/.
ExampleRun RunExample(const TempDir &dir, const std::string &name, const std::vector<std::string> &env = {})
{
	namespace fs = std::filesystem;
	const auto opts = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
	fs::copy(std::string(FIRE_SOURCE_DIR) + "/game", dir.Path() + "/game", opts);
	fs::copy(std::string(FIRE_SOURCE_DIR) + "/examples", dir.Path() + "/examples", opts);
	std::error_code ec;
	fs::remove(dir.Path() + "/game/fire.log", ec);
	ExampleRun r;
	r.game = dir.Path() + "/game";
	std::vector<std::string> all = fire_test::FireEnv(dir);
	all.insert(all.end(), env.begin(), env.end());
	r.result = fire_test::Run({FIRE_EXE, "headless", "_START_", "../examples/" + name + ".lua"}, r.game, all, 240);
	r.log = ReadFile(r.game + "/example.log");
	return r;
}

// The red, green and blue of pixel (x, y) of the screenshot in shots/<name>/ (-1 each when none).
std::vector<int> Rgb(const ExampleRun &r, const std::string &name, int x, int y)
{
	const fire_test::Image shot = fire_test::FirstBmp(r.game + "/shots/" + name);
	const long p = shot.Pixel(x, y);
	if (p < 0)
		return {-1, -1, -1};
	return {(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255)};
}

void ExpectRgb(const std::vector<int> &got, const std::vector<int> &want, int tol, const char *what)
{
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(got[c], want[c], tol) << what << " channel " << c;
}

// A healthy run: exit code 0 and no error line in the log.
void ExpectHealthy(const ExampleRun &r)
{
	EXPECT_EQ(r.result.exitCode, 0) << r.result.output << r.log;
	EXPECT_FALSE(Has(r.log, "eRR")) << r.log;
}

} // namespace

TEST(Examples, FirstScene)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "first_scene");
	ExpectHealthy(r);
	EXPECT_TRUE(Has(r.log, "first_scene: cube item")) << r.log;
	EXPECT_TRUE(Has(r.log, "loaded 1")) << r.log;
	// The dialog box over the scene (drawn only when the scene was ended), the clear colour, and
	// the lit, textured cube in the middle.
	ExpectRgb(Rgb(r, "first_scene", 30, 30), {255, 127, 0}, 2, "dialog");
	ExpectRgb(Rgb(r, "first_scene", 300, 220), {32, 48, 80}, 1, "clear");
	const std::vector<int> cube = Rgb(r, "first_scene", 150, 110);
	EXPECT_GT(cube[0], cube[2] + 20) << "the crate's brown, lit";
	EXPECT_GT(cube[0], 100);
}
