// firerun.h: the whole program under test: the real `fire` run headless on a game folder, and
// what it leaves behind (exit code, output, log files, screenshots).
// Usage contract:
//   fire_test::TempDir dir;
//   dir.Write("_fire.lua", script);                        // or fire_test::CopyGame(dir)
//   const auto r = fire_test::RunFire(dir, {"headless"});  // command-line words after the program
//   EXPECT_EQ(0, r.exitCode) << r.output;
//   const std::string log = fire_test::ReadFile(dir.Path() + "/fire.log");
// The run gets offscreen video, SDL's dummy audio, its user data, configuration (<dir>/cfg) and
// runtime folders inside `dir`, and no leak report; `env` entries come after those and win
// ("NAME=value" sets, a bare "NAME" removes the variable).
#pragma once

#include "common/testcommon.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fire_test {

// The environment of a headless run in `dir` (see above).
std::vector<std::string> FireEnv(const TempDir &dir);

// Runs `fire` with `args` in `dir`, waits up to `timeoutSec` seconds (then kills it). The bound
// is only for a run that never ends: a busy machine may take minutes for the sample game.
RunResult RunFire(const TempDir &dir, const std::vector<std::string> &args = {},
                  const std::vector<std::string> &env = {}, int timeoutSec = 240);

// Files written beside a boot script: {name, bytes}.
using Files = std::vector<std::pair<std::string, std::string>>;

// Writes `script` as the boot script "_fire.lua" and `files` beside it, runs `fire` in `dir` and
// returns its log `log` ("log.txt" for an OutScript); an exit code other than 0 fails the test, with
// the output and the log.
std::string RunScript(const TempDir &dir, const std::string &script, const Files &files = {},
                      const std::string &log = "fire.log");

// Lua for boot scripts: OpenDevice([title [, width, height [, log]]]) starts the log `log`
// ("fire.log"), the window framework, a window and a width x height device (64 x 64) and the main
// loop; false when the device could not be made (nothing after it is started).
extern const char *const kOpenDeviceLua;

// Lua for boot scripts that draw frames and read them back (they register Io, UD, Gfx and GfxSb):
//   Shot(name)         one frame through the frame render, saved in shots/<name>/ (ReadShot).
//   StageOps()         a state block's function: stage 0 shows its texture's colour, lighting off.
//   FrameLayers(layer, colour [, target])
//                      layers "begin", `layer` and "end" in order "main", drawn by a normal target
//                      (with the fields of `target` added) and a present one; "begin" starts the
//                      scene and clears it to `colour`, "end" ends it. "begin" is left active.
//   OneLayerFrame(layer, proj, view [, target])
//                      FrameLayers cleared to black, then the default states, a 64 x 64 viewport,
//                      `proj` and the camera `view`; `layer` is left active.
//   SpriteFrame(colour)
//                      FrameLayers("scene", colour) for sprites: a 64 x 64 viewport whose x and y
//                      count pixels from the bottom left, the z buffer off and no texture bound;
//                      "scene" is left active.
extern const char *const kFrameLua;

// A boot script whose main() opens a 64 x 64 device logging to "log.txt", runs `body`, writes what
// P(...) recorded (its arguments joined by spaces, one line a call) to "out.txt" and ends the main
// loop; without a device `body` is skipped and P records "no device". `functions` is Lua defined
// before main(). Libraries: string, table, math, io, Single, App, Sys, Dbg. CallBadly(fns, ...) calls
// every function in the table `fns` (a library, or a list in its order) with no arguments, wrong
// types and NaN, huge and negative numbers, then once with each table of arguments given, and
// returns how many it called: a binding must survive them all.
std::string OutScript(const std::string &title, const std::string &body, const std::string &functions = "");
// The lines of "out.txt" in `dir`.
std::vector<std::string> OutLines(const TempDir &dir);

// xdotool driving `fire`'s real window on an Xvfb server (scripts/deps.sh installs both):
//   fire_test::XdoDisplay x(first, last);    // an Xvfb display number in [first, last]
//   if (!x.Installed()) GTEST_SKIP() << fire_test::XdoDisplay::kMissing;
//   ASSERT_TRUE(x.Up()) << "Xvfb did not start";
//   ... RunFire(dir, {}, x.FireEnv()), with another thread calling x.FireWindow() and x.Xdo(...)
// The server stops on destruction.
class XdoDisplay
{
  public:
	static constexpr const char *kMissing =
	    "Xvfb or xdotool is not installed (scripts/deps.sh installs both)";
	// Starts the server only when both tools are installed.
	XdoDisplay(int first, int last);
	~XdoDisplay();
	bool Installed() const { return !m_xdotool.empty(); }
	bool Up() const { return m_server && m_server->Up(); }
	// The environment entries that put `fire` in a real window on this display.
	std::vector<std::string> FireEnv() const;
	// The id of the first visible window of class "fire", looked for until it shows, `ended` is
	// set (the run is over) or 200 s have passed ("" then).
	std::string FireWindow(const std::atomic<bool> *ended = nullptr) const;
	// Runs xdotool with `args` on this display (up to 60 s); its output.
	std::string Xdo(const std::vector<std::string> &args) const;

  private:
	std::string m_xdotool;
	std::unique_ptr<XvfbServer> m_server;
};

// Copies the sample game (the source tree's game/) into `dir`, without a log of an earlier run.
void CopyGame(const TempDir &dir);

bool Has(const std::string &text, const std::string &part);
// How many times `part` occurs in `text`.
int Count(const std::string &text, const std::string &part);

// A picture as rows of red, green and blue bytes from the top; w == 0 when it could not be read.
struct Image
{
	int w = 0, h = 0;
	std::vector<uint8_t> rgb;
	// The pixel (x, y) from the top as 0xRRGGBB, or -1 outside.
	long Pixel(int x, int y) const;
	// The red, green and blue of the pixel (x, y) from the top, each -1 outside.
	std::array<int, 3> Rgb(int x, int y) const;
};

// Each channel of `got` within `tol` of `want`; a failure names `what` and the channel.
void ExpectRgb(const std::array<int, 3> &got, const std::array<int, 3> &want, int tol,
               const std::string &what);

// A 24- or 32-bit uncompressed BMP, bottom-up or top-down (the engine's screenshots).
Image ReadBmp(const std::string &bytes);
// The first BMP file in `folder` (a folder a screenshot was saved into).
Image FirstBmp(const std::string &folder);
// The screenshot kFrameLua's Shot(name) saved in the game folder `game` (w == 0 when none).
Image ReadShot(const std::string &game, const std::string &name);

} // namespace fire_test
