// examples_fire_test.cpp: the README's recipes (examples/*.lua) run by the real `fire` headless
// from a copy of the sample game's folder, as the README tells a reader to run them, each checked
// by a pixel of its screenshot or a value it logs. A recipe a later change breaks fails here.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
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
	// The screenshot the example saved in shots/<name>/.
	fire_test::Image Shot(const std::string &name) const { return fire_test::ReadShot(game, name); }
};

// A healthy run: exit code 0 and no error line in its log.
void ExpectHealthy(const fire_test::RunResult &r, const std::string &log)
{
	EXPECT_EQ(r.exitCode, 0) << r.output << log;
	EXPECT_FALSE(Has(log, "eRR")) << log;
}

// Copies the sample game and the examples into `dir` and runs examples/<name>.lua from game/; the
// run must be healthy.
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
	ExpectHealthy(r.result, r.log);
	return r;
}

} // namespace

TEST(Examples, FirstScene)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "first_scene");
	EXPECT_TRUE(Has(r.log, "first_scene: cube item")) << r.log;
	EXPECT_TRUE(Has(r.log, "loaded 1")) << r.log;
	// The dialog box over the scene (drawn only when the scene was ended), the clear colour, and
	// the lit, textured cube in the middle.
	fire_test::ExpectRgb(r.Shot("first_scene").Rgb(30, 30), {255, 127, 0}, 2, "dialog");
	fire_test::ExpectRgb(r.Shot("first_scene").Rgb(300, 220), {32, 48, 80}, 1, "clear");
	const auto cube = r.Shot("first_scene").Rgb(150, 110);
	EXPECT_GT(cube[0], cube[2] + 20) << "the crate's brown, lit";
	EXPECT_GT(cube[0], 100);
}

TEST(Examples, Hdr)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "hdr");
	EXPECT_TRUE(Has(r.log, "hdr: hdr_support 1")) << r.log;
	EXPECT_TRUE(Has(r.log, "Texture Created 320x240")) << r.log;
	// 64 of 255 at exposure 1.1 over its own luminance: 133, the same after ten frames.
	fire_test::ExpectRgb(r.Shot("hdr").Rgb(30, 30), {133, 133, 133}, 1, "corner");
	fire_test::ExpectRgb(r.Shot("hdr").Rgb(160, 120), {133, 133, 133}, 1, "middle");
}

TEST(Examples, EffectOnASceneMesh)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "effect_mesh");
	EXPECT_TRUE(Has(r.log, "effect_mesh: cube item")) << r.log;
	// The crate texture through the effect, tinted red, then green once the script changed the
	// tint's block; the clear colour around it.
	const auto red = r.Shot("effect_red").Rgb(150, 110), green = r.Shot("effect_green").Rgb(150, 110);
	EXPECT_GT(red[0], 60);
	EXPECT_LE(red[1], 2);
	EXPECT_LE(red[2], 2);
	EXPECT_LE(green[0], 2);
	EXPECT_GT(green[1], 60);
	EXPECT_LE(green[2], 2);
	fire_test::ExpectRgb(r.Shot("effect_red").Rgb(300, 220), {32, 48, 80}, 1, "clear");
}

TEST(Examples, MeshFont)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "mesh_font");
	const fire_test::Image shot = r.Shot("mesh_font");
	ASSERT_EQ(shot.w, 480) << r.result.output;
	// The lit box of each line's band of rows (the lines stand at y 200, 120 and 40 from the bottom).
	struct Box
	{
		int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
	};
	auto box = [&](int top, int bottom) {
		Box b;
		for (int y = top; y < bottom; y++)
			for (int x = 0; x < shot.w; x++)
				if ((shot.Pixel(x, y) & 0xFF) > 128) {
					b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
					b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
				}
		return b;
	};
	const Box first = box(0, 70), spaced = box(70, 150), small = box(150, 240);
	const int w1 = first.x1 - first.x0, h1 = first.y1 - first.y0;
	ASSERT_GT(w1, 40);
	ASSERT_GT(h1, 30);
	// Size 80: the same glyphs twice as far apart, so the line is about twice as long.
	EXPECT_NEAR(spaced.y1 - spaced.y0, h1, 2);
	EXPECT_GT(spaced.x1 - spaced.x0, w1 * 17 / 10);
	// Scale 20: half-height glyphs on the size-40 spacing.
	EXPECT_NEAR(small.y1 - small.y0, h1 / 2, 2);
	EXPECT_NEAR(small.x1 - small.x0, w1, w1 / 6);
}

TEST(Examples, ParticlesAndSprites)
{
	TempDir dir;
	// Every frame lasts 0.05 s of the engine's clock: 30 frames give the fountain 1.5 s.
	const ExampleRun r = RunExample(dir, "particles_sprites", {"FIRE_FRAME_TIME=0.05"});
	// The sprite shows the crate texture as it is (its centre texel), the fountain the same
	// texture above and below the emitter, and the corner away from both stays clear.
	fire_test::ExpectRgb(r.Shot("particles_sprites").Rgb(40, 200), {156, 125, 110}, 3, "sprite");
	const fire_test::Image shot = r.Shot("particles_sprites");
	int lit = 0;
	for (int y = 40; y < 200; y += 4)
		for (int x = 100; x < 220; x += 4)
			lit += (shot.Pixel(x, y) >> 16 & 255) > 60;
	EXPECT_GT(lit, 100) << "particles";
	fire_test::ExpectRgb(r.Shot("particles_sprites").Rgb(300, 20), {0, 0, 0}, 0, "clear");
}

TEST(Examples, VideoIntoATexture)
{
	TempDir dir;
	const ExampleRun r = RunExample(dir, "video_texture");
	EXPECT_TRUE(Has(r.log, "video_texture: 128 x 96 at 25 pictures a second")) << r.log;
	// At least five pictures copied into the texture made without a file, and the sprite shows
	// the test pattern: its 256 x 192 pixels in the middle are no longer the texture's black.
	const size_t at = r.log.find("video_texture: ");
	const size_t shown = r.log.find(" pictures shown");
	ASSERT_NE(shown, std::string::npos) << r.log;
	const size_t from = r.log.rfind(": ", shown) + 2;
	EXPECT_GE(std::stoi(r.log.substr(from, shown - from)), 5) << r.log.substr(at);
	const fire_test::Image shot = r.Shot("video_texture");
	// ffmpeg's test pattern: mostly coloured (its left bar and the edge of its circle are black),
	// with saturated green and magenta among its bars.
	int coloured = 0, total = 0, green = 0, magenta = 0;
	for (int y = 30; y < 210; y += 6)
		for (int x = 40; x < 280; x += 6, total++) {
			const long p = shot.Pixel(x, y);
			const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
			coloured += r + g + b > 48;
			green += g > 200 && r < 60 && b < 60;
			magenta += r > 200 && b > 200 && g < 60;
		}
	EXPECT_GT(coloured, total / 2);
	EXPECT_GT(green, 10);
	EXPECT_GT(magenta, 10);
	fire_test::ExpectRgb(r.Shot("video_texture").Rgb(10, 10), {0, 0, 0}, 0, "clear");
}

// The packed game as the README packs it: examples/pack/pack_mf.py writes fire.mf from the boot
// script, a second script, a texture and a scene; the WAV stays on disk beside it.
TEST(Examples, PackedGameBootsFromItsArchive)
{
	TempDir dir;
	const std::string src = FIRE_SOURCE_DIR;
	const std::string pack = "python3 '" + src + "/examples/pack/pack_mf.py' '" + dir.Path() + "/fire.mf' '" + src +
	                         "/examples/pack/packed/_fire.lua' '" + src + "/examples/pack/packed/packed_part.lua' '" +
	                         src + "/game/scene_crate.png' '" + src + "/game/scene_cube.bmf'";
	ASSERT_EQ(system(pack.c_str()), 0) << pack;
	dir.Write("sounds/blip.wav", ReadFile(src + "/game/sounds/blip.wav"));
	const fire_test::RunResult r = fire_test::RunFire(dir, {"headless"});
	const std::string log = ReadFile(dir.Path() + "/example.log");
	ExpectHealthy(r, log);
	EXPECT_TRUE(Has(log, "packed: part loaded, texture 1, scene 1, sound 1")) << r.output << log;
}

// Keys and clicks from xdotool into a real window under Xvfb: the letters typed into the name box
// reach player 1's action slots too, and the combo box chosen with the keyboard sends no event
// while the selection the script reads has changed.
TEST(Examples, KeyboardAndGui)
{
	fire_test::XdoDisplay x(371, 440);
	if (!x.Installed())
		GTEST_SKIP() << fire_test::XdoDisplay::kMissing;
	ASSERT_TRUE(x.Up()) << "Xvfb did not start";
	TempDir dir;
	const std::string log = dir.Path() + "/game/example.log";
	std::atomic<bool> ended{false};
	std::string typed;
	std::thread keys([&] {
		auto run = [&](const std::vector<std::string> &args) {
			typed += x.Xdo(args);
			usleep(300000);
		};
		const auto start = std::chrono::steady_clock::now();
		auto seconds = [&] {
			return std::to_string(
			    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
		};
		while (!ended && !Has(ReadFile(log), "keyboard_gui: ready"))
			usleep(100000);
		typed += (ended ? "ended" : "ready") + std::string(" after ") + seconds() + " s; ";
		// Looked for once the script is ready: its window is made and shown by then.
		const std::string id = x.FireWindow(&ended);
		typed += "window '" + id + "' after " + seconds() + " s; ";
		run({"windowfocus", id});
		run({"mousemove", "--window", id, "100", "37"}); // the name box
		run({"mousedown", "1"});
		run({"mouseup", "1"});
		run({"key", "--window", id, "z"});
		run({"key", "--window", id, "x"});
		run({"mousemove", "--window", id, "100", "95"}); // the combo box: opens its list
		run({"mousedown", "1"});
		run({"mouseup", "1"});
		run({"key", "--window", id, "Down"});
		run({"key", "--window", id, "Return"});
		while (!ended) // Escape quits; sent until the run has ended
			run({"key", "--window", id, "Escape"});
	});
	const ExampleRun r = RunExample(dir, "keyboard_gui", x.FireEnv());
	ended = true;
	keys.join();
	const std::string &l = r.log;
	// Typed into the box, and pressed for player 1 at the same time.
	EXPECT_TRUE(Has(l, "keyboard_gui: name zx\n")) << l << "\nxdotool: " << typed;
	EXPECT_EQ(fire_test::Count(l, "keyboard_gui: event 1538 from control 1\n"), 2) << l;
	EXPECT_TRUE(Has(l, "keyboard_gui: player 1 action 4\n")) << l;
	EXPECT_TRUE(Has(l, "keyboard_gui: player 1 action 5\n")) << l;
	// The combo box: the selection moved to "Normal" with no event 513.
	EXPECT_TRUE(Has(l, "keyboard_gui: level 1 (Normal)\n")) << l;
	EXPECT_FALSE(Has(l, "event 513")) << l;
}

// The README and examples/ name the same recipes: every example the README names exists, and
// every example script is named in the README (and so has its recipe).
TEST(Examples, ReadmeAndExamplesNameTheSameRecipes)
{
	namespace fs = std::filesystem;
	const std::string src = FIRE_SOURCE_DIR;
	const std::string readme = ReadFile(src + "/README.md");
	std::vector<std::string> named;
	for (size_t at = readme.find("examples/"); at != std::string::npos; at = readme.find("examples/", at + 1)) {
		size_t end = at + 9;
		while (end < readme.size() && (isalnum((unsigned char)readme[end]) || readme[end] == '_' ||
		                               readme[end] == '.' || readme[end] == '/'))
			end++;
		const std::string path = readme.substr(at, end - at);
		if (path.size() > 9 && (path.find(".lua") != std::string::npos || path.back() == '/'))
			named.push_back(path);
	}
	ASSERT_GE(named.size(), 8u) << "the recipes name their examples";
	for (const std::string &p : named)
		EXPECT_TRUE(fs::exists(src + "/" + p)) << p << " is named in the README";
	for (const auto &e : fs::directory_iterator(src + "/examples"))
		if (e.path().extension() == ".lua") {
			const std::string name = "examples/" + e.path().filename().string();
			EXPECT_TRUE(Has(readme, name)) << name << " has no recipe in the README";
		}
}
