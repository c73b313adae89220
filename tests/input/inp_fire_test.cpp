// inp_fire_test.cpp: _Inp in the real `fire`, headless: the sample game's input part for each
// device kind, and a boot script that checks the devices and calls the library with bad
// arguments.
#include "common/firerun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace fire_test;

namespace {

// Each test fills a temporary folder, runs the program in it and judges the run by its exit code
// and the log it leaves there. The first starts the sample game once for each device word on the
// command line; the second boots a script of its own, which gathers its results as text and logs
// them in a single line.
TEST(InpFire, SampleGameStartsTheKindOnItsCommandLine)
{
	TempDir dir;
	CopyGame(dir);
	const struct
	{
		const char *arg;
		const char *lines[3];
	} cases[] = {
	    {"di", {"input: di_devices=2 rawi_devices=0", "iNpUT START -DI- players:2\n", "input: kind 1, 2 player(s)\n"}},
	    // No raw keyboard can be read here: the standard keyboard instead.
	    {"raw", {"Idev:0,raw:0,di:0,std:1\n", "iNpUT START -STD- players:2\n", "input: kind 0, 1 player(s)\n"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.arg);
		// Both runs use one folder, so a log left by the first could satisfy the checks of the
		// second.
		std::filesystem::remove(dir.Path() + "/fire.log");
		const RunResult r = RunFire(dir, {"headless", c.arg});
		EXPECT_EQ(0, r.exitCode) << r.output;
		const std::string log = ReadFile(dir.Path() + "/fire.log");
		for (const char *line : c.lines)
			EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
		EXPECT_TRUE(Has(log, "frames in")) << log;
	}
}

// A Lua error would leave main before its DBGI call, so finding the result line also shows that
// none of the bad calls raised.
TEST(InpFire, BootScriptChecksDevicesAndBadArgumentsNeverRaise)
{
	TempDir dir;
	dir.Write("inptest.lua", R"(
_LibraryRegister("string_lua, table_lua, App, Input, Dbg, Single, NewState")
local out = {}
local function put(s) out[#out + 1] = s end
function main()
	_App.ConsoleInit("inp", TOW("inp.log"), 0, 0, 640, 400, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow("inp test", 100, 100, 0x00CA0000)
	if _App.DXUTCreateDevice(1, 320, 240) ~= 1 then return 1 end
	_App.DXUTMainLoopStart()
	put("before " .. tostring(uc_inp_init))
	_Inp.CheckDevices()
	put("di " .. uc_inp_init.di_devices .. " raw " .. uc_inp_init.rawi_devices)
	_Inp.SetActiveDevice({start_device = 0})
	_Inp.Start()
	_FrameMove_Update(1, 0, 1)
	put("state " .. _Inp.Map_State(0, 4) .. " " .. _Inp.Map_State(9, 99) .. " " .. _Inp.Map_State())
	put("any " .. _Inp.Map_AnyPressed(0) .. " " .. _Inp.Map_AnyPressed("x"))
	put("all " .. _Inp.Map_PressedAll(99, 4) .. " key " .. _Inp.IsKeyDown(999) .. " " .. _Inp.IsKeyDownNow({}))
	put("info " .. _Inp.GetDxSingleDeviceInfo(-1) .. " " .. select(2, _Inp.GetDxSingleDeviceInfo(0)))
	_Inp.SetRawDevice({player = 7}); _Inp.Dev_Sensitivity({dev_sensitivity = {num = 0}})
	_Inp.SetPlayers(); _Inp.DI_Dialog(); _Inp.DestroyDev()
	put("max " .. _Inp.GetMaxPlayers() .. " lmb " .. _Inp.LMB())
	_App.DXUTMainLoopEnd()
	DBGI("inp: " .. table.concat(out, "; ") .. "\n")
	return 0
end
)");
	const RunResult r = RunFire(dir, {"_START_", "inptest"});
	EXPECT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/inp.log");
	// "before nil" shows that uc_inp_init does not exist until CheckDevices makes it. "info 0 19"
	// is the failure value for index -1, then the type of device 0: 19 is 0x13, the DirectInput
	// keyboard type.
	EXPECT_TRUE(Has(log, "inp: before nil; di 2 raw 0; state 0 0 0; any -1 -1; all 0 key 0 0; info 0 19; max 2 lmb 0\n"))
	    << log;
	EXPECT_TRUE(Has(log, "DirectInput: no device configuration dialog on this system\n")) << log;
}

} // namespace
