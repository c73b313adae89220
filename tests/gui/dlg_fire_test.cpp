// dlg_fire_test.cpp: dialogs driven by scripts run by the real `fire`: headless, a menu built with
// _Gfx.Dlg reports through the log, two resources loaded within 0.1 s show the loading screen once,
// and the settings dialog's frame is saved with _Gfx.SaveScreenShot and read back; the sample
// game's menu runs headless; a reset handler that raises is reported on the log and the error
// stream; under Xvfb, xdotool clicks a real window's button and the script's handler writes its
// line, and quick clicks (press and release within one frame step) each give one click.
#include "common/firerun.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

using fire_test::Has;
using fire_test::ReadFile;
using fire_test::RunFire;
using fire_test::TempDir;

namespace {

const char *const kPrelude = R"(
_LibraryRegister("string_lua, table_lua, math_lua, os_lua, Single, App, Sys, Io, Dbg, UD, Gfx")
function W(s) return (string.gsub(s, '.', '%0\0')) end
function Open(title)
	_App.ConsoleInit("t", TOW("fire.log"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow(title, 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 320, 240) ~= 1 then return false end
	_App.DXUTMainLoopStart()
	_Gfx.LayerInsert({{name = "begin"}})
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert({{name = "begin"}})
	_Gfx.TargetAdd({order = "main"})
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, 0xFF000000, 1, 1.0, 0, 0)
	_Gfx.AddSceneEnd(0)
	return true
end
)";

TEST(DlgFire, MenuLoadingScreenAndSettingsFrame)
{
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + R"(
function OnMenu(code, id) DBGI("menu event " .. code .. " " .. id .. "\n") return 0 end
shown = 0
function ucLoadingScreenInfo() shown = shown + 1 return 0 end
function Blocks() return 0 end
function main()
	if not Open("dlg fire") then return 1 end
	_Gfx.Dlg({kind = 1, name = "menu"})
	_Gfx.Dlg({kind = 6, name = "OnMenu"})
	_Gfx.Dlg({kind = 101, ID = 1, x = 10, y = 10, width = 100, height = 20})
	DBGI("first text " .. _Gfx.Dlg({kind = 116, ID = 1}) .. "\n")
	_Gfx.Dlg({kind = 103, ID = 2, Text = W("Music"), x = 10, y = 40, width = 100, height = 20})
	_Gfx.Dlg({kind = 120, ID = 2, Checked = 1})
	_Gfx.Dlg({kind = 106, ID = 3, x = 10, y = 70, width = 100, height = 20, min = 0, max = 10, value = 3})
	local lo, hi = _Gfx.Dlg({kind = 332, ID = 3})
	DBGI("checked " .. _Gfx.Dlg({kind = 121, ID = 2}) .. " range " .. lo .. " " .. hi .. "\n")
	_Gfx.Dlg({kind = 15, cAll = {r = 0.2, g = 0.2, b = 0.6, a = 1}})
	_Gfx.Dlg({kind = 10, width = 320, height = 240})
	for i = 1, 3 do _FrameMove_Update(1, 1, 1) end

	_Sys.Res_SetStateBlock({name = "sb1", lua_function = "Blocks"})
	_Sys.Res_SetStateBlock({name = "sb2", lua_function = "Blocks"})
	_Sys.Res_Load()
	DBGI("loading screen shown " .. shown .. "\n")

	_Gfx.Dlg({kind = 1, name = "__d3dsettings"})
	_FrameMove_Update(0, 0, 1)
	_Io.Dir_Create("shots")
	_Gfx.SaveScreenShot(TOW("shots/"))
	_App.DXUTMainLoopEnd()
	return 0
end
)");
	// Frames of 10 ms on the framework's clock, which stands still within a frame: the two loads
	// come within 0.1 s of each other on any machine.
	const auto r = RunFire(dir, {}, {"FIRE_FRAME_TIME=0.01"});
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output << log;
	EXPECT_TRUE(Has(log, "first text not init")) << log;
	EXPECT_TRUE(Has(log, "checked 1 range 0 10")) << log;
	EXPECT_TRUE(Has(log, "loading screen shown 1")) << log;
	// The settings dialog fills the frame with its background; its top-left corner colour.
	const long px = fire_test::FirstBmp(dir.Path() + "/shots").Pixel(0, 0);
	ASSERT_GE(px, 0);
	auto near = [](long got, long want) {
		for (int s = 0; s < 24; s += 8)
			if (std::abs((int)((got >> s) & 0xFF) - (int)((want >> s) & 0xFF)) > 6)
				return false;
		return true;
	};
	EXPECT_TRUE(near(px, 0x3A2637)) << std::hex << px;
}

// The sample game opens on its menu; headless it presses its controls itself and goes on after
// Play, with the loading dialog shown while its scene loads.
TEST(DlgFire, SampleGameMenu)
{
	TempDir dir;
	fire_test::CopyGame(dir);
	// Frames of 50 ms on the framework's clock, none passing within a frame: the loads behind the
	// loading dialog come within its 0.1 s on any machine.
	const auto r = RunFire(dir, {"headless"}, {"FIRE_FRAME_TIME=0.05"});
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output;
	for (const char *line :
	     {"dialogs: player name Headless\n", "dialogs: level 2\n", "loading screen shown 1 times\n"})
		EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
	EXPECT_FALSE(Has(log, "not defined in configuration file")) << log;
}

// A dialog's reset handler that raises: the reset goes on and so does the game (exit code 0);
// the error, with its file and line, reaches the log and the standard error stream, whatever the
// console was told. The handler of the other dialog still runs.
TEST(DlgFire, AResetHandlerThatRaisesIsReportedOnTheLogAndTheErrorStream)
{
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + R"(
resets = 0
function Broken()
	error("reset boom")
end
function Fine() resets = resets + 1 end
function main()
	if not Open("dlg reset") then return 1 end
	_Gfx.Dlg({kind = 1, name = "first"})
	_Gfx.Dlg({kind = 7, name = "Broken"})
	_Gfx.Dlg({kind = 1, name = "second"})
	_Gfx.Dlg({kind = 7, name = "Fine"})
	_FrameMove_Update(1, 1, 1)
	local before = resets
	DBGI("switch " .. _Sys.WindowFullScreenRestore(1, 0, 0, 200, 150) .. "\n")
	_FrameMove_Update(1, 1, 1)
	DBGI("fine ran " .. (resets - before) .. "\n")
	_App.DXUTMainLoopEnd()
	return 0
end
)");
	const fire_test::RunResult r =
	    fire_test::Run({"/bin/sh", "-c", std::string("exec '") + FIRE_EXE + "' 2>stderr.txt"}, dir.Path(),
	                   fire_test::FireEnv(dir), 240);
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	const std::string err = ReadFile(dir.Path() + "/stderr.txt");
	EXPECT_EQ(0, r.exitCode) << r.output << log << err;
	EXPECT_TRUE(Has(log, "switch 1\n")) << log;
	EXPECT_TRUE(Has(log, "fine ran 1\n")) << log;
	EXPECT_TRUE(Has(log, "Broken: ")) << log;
	EXPECT_TRUE(Has(log, "_fire.lua:24: reset boom")) << log;
	EXPECT_TRUE(Has(err, "fire: Broken: ")) << err;
	EXPECT_TRUE(Has(err, "_fire.lua:24: reset boom")) << err;
}

TEST(DlgFire, XdotoolClicksAButtonInARealWindow)
{
	const std::string xdotool = fire_test::Which("xdotool");
	if (fire_test::Which("Xvfb").empty() || xdotool.empty())
		GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/deps.sh installs both)";
	fire_test::XvfbServer x(161, 230);
	ASSERT_TRUE(x.Up()) << "Xvfb did not start";
	const std::string name = x.Display();

	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + R"(
done = false
function OnClick(code, id) DBGI("handler got " .. code .. " " .. id .. "\n") done = true return 0 end
function main()
	if not Open("dlg xvfb") then return 1 end
	_Gfx.Dlg({kind = 1, name = "menu"})
	_Gfx.Dlg({kind = 6, name = "OnClick"})
	_Gfx.Dlg({kind = 102, ID = 9, Text = W("Press"), x = 0, y = 0, width = 320, height = 240})
	local started = os.time() -- a bound only for a click that never comes
	while not done and os.time() - started < 200 do _FrameMove_Update(1, 1, 1) end
	_App.DXUTMainLoopEnd()
	return 0
end
)");
	const std::vector<std::string> env = {"DISPLAY=" + name, "SDL_VIDEODRIVER=x11",
	                                      "FIRE_TEST_KEEP_DRIVERS=1"};
	std::string clicker;
	std::atomic<bool> ended{false};
	std::thread click([&] {
		const std::vector<std::string> xenv = {"DISPLAY=" + name};
		auto found = fire_test::Run({xdotool, "search", "--sync", "--onlyvisible", "--class", "fire"}, "/tmp",
		                            xenv, 200);
		const std::string id = found.output.substr(0, found.output.find('\n'));
		clicker += found.output;
		// Clicks until the handler has run or the program has ended, however slow the machine.
		while (!ended) {
			clicker +=
			    fire_test::Run({xdotool, "mousemove", "--window", id, "160", "120"}, "/tmp", xenv, 60).output;
			usleep(300000);
			clicker += fire_test::Run({xdotool, "mousedown", "1"}, "/tmp", xenv, 60).output;
			usleep(300000);
			clicker += fire_test::Run({xdotool, "mouseup", "1"}, "/tmp", xenv, 60).output;
			usleep(500000);
			if (Has(ReadFile(dir.Path() + "/fire.log"), "handler got"))
				break;
		}
	});
	const auto r = RunFire(dir, {}, env);
	ended = true;
	click.join();
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output << log;
	EXPECT_TRUE(Has(log, "handler got 257 9")) << log << "\nxdotool: " << clicker << "\nfire: " << r.output;
}

// Plain `xdotool click 1`: the press and its release come at once, and frames of 0.2 s make sure
// both reach the same frame step. Each click is one click event, however short.
TEST(DlgFire, QuickClicksWithinOneFrameStepEachGiveOneClick)
{
	fire_test::XdoDisplay x(441, 510);
	if (!x.Installed())
		GTEST_SKIP() << fire_test::XdoDisplay::kMissing;
	ASSERT_TRUE(x.Up()) << "Xvfb did not start";
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + R"(
_LibraryRegister("io_lua")
function OnClick(code, id) DBGI("handler got " .. code .. " " .. id .. "\n") return 0 end
function main()
	if not Open("dlg quick clicks") then return 1 end
	_Gfx.Dlg({kind = 1, name = "menu"})
	_Gfx.Dlg({kind = 6, name = "OnClick"})
	_Gfx.Dlg({kind = 102, ID = 9, Text = W("Press"), x = 0, y = 0, width = 320, height = 240})
	local started, frame = os.time(), 0 -- a bound only for a test that never says stop
	while os.time() - started < 600 do
		_FrameMove_Update(1, 1, 1)
		frame = frame + 1
		DBGI("T " .. frame .. "\n")
		local f = io.open("stop")
		if f then f:close() break end
		local t = os.clock()
		while os.clock() - t < 0.2 do end
	end
	_App.DXUTMainLoopEnd()
	return 0
end
)");
	const int clicks = 3;
	std::atomic<bool> ended{false};
	std::string clicker;
	std::thread click([&] {
		const std::string id = x.FireWindow(&ended);
		clicker += id;
		auto log = [&] { return ReadFile(dir.Path() + "/fire.log"); };
		// Waits until the script has logged `n` more frames than now (false when it ended first).
		auto frames = [&](int n) {
			const int until = fire_test::Count(log(), "\nT ") + n;
			while (!ended && fire_test::Count(log(), "\nT ") < until)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			return !ended;
		};
		if (!frames(2))
			return;
		clicker += x.Xdo({"mousemove", "--window", id, "160", "120"});
		for (int i = 0; i < clicks && frames(3); i++)
			clicker += x.Xdo({"click", "1"});
		frames(3);
		dir.Write("stop", "");
	});
	const auto r = RunFire(dir, {}, x.FireEnv(), 900);
	ended = true;
	click.join();
	const std::string log = ReadFile(dir.Path() + "/fire.log");
	EXPECT_EQ(0, r.exitCode) << r.output << log;
	EXPECT_EQ(clicks, fire_test::Count(log, "handler got 257 9\n")) << log << "\nxdotool: " << clicker;
}

} // namespace
