// shell_fire_test.cpp: the shell's services through the real `fire`: registry values written by
// one run and read by the next, the command-line and command entries of _App, the GIF entry
// without a converter, one instance per window title across processes (and "_ONCEAGAIN_"), and
// the sample game's language file and run count. Every run gets its own user, config and
// runtime folders, so runs of other tests never share a title claim with these.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using fire_test::Has;
using fire_test::ReadFile;
using fire_test::RunFire;
using fire_test::RunResult;
using fire_test::TempDir;

namespace {

// Waits up to `seconds` for `done` to hold.
template <class F> bool WaitFor(F done, int seconds)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	while (!done()) {
		if (std::chrono::steady_clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

// The log file is named by the first command-line word, so runs in one folder keep theirs.
const char *const kPrelude = "_LibraryRegister('string_lua, os_lua, Single, App, Io, Dbg')\n"
                             "TAG = _App.CommandLineGet(1) or 'none'\n"
                             "_App.ConsoleInit('t', TOW(TAG .. '.log'), 0, 0, 0, 0, 2)\n";

#define APP_ENTRIES                                                                                          \
	"'DXUTInit', 'DXUTCreateWindow', 'DXUTCreateDevice', 'DXUTMainLoopStart', 'DXUTMainLoopEnd', "           \
	"'DXUTSetCursorSettings', 'GetScreenSize', 'ConsoleInit', 'ConsoleShow', 'ConsoleHide', "                \
	"'ConsoleActive', 'ActiveMainWindow', 'ServerStart', 'Command', 'CommandLineGet', "                      \
	"'CommandLineCheck', 'CommandLineSize', 'GetStartTime', 'SetAppGUID', 'SetNewKeyboard', "                \
	"'RegSetAppSubKey', 'RegSetSubKey', 'RegWriteInt', 'RegReadInt', 'RegWriteFloat', 'RegReadFloat', "      \
	"'RegWriteString', 'RegReadString', 'GifConvert'"
#define IO_ENTRIES                                                                                           \
	"'Dir_UserInit', 'Dir_Create', 'Dir_GetUser', 'Dir_GetCurrent', 'Dir_GetMain', 'Dir_InitCurrent', "      \
	"'Dir_SetCurrent', 'FileClose', 'FileGetSize', 'FileIsPresent', 'FileLoadRaw', 'FileLoadRawW', "         \
	"'FileSaveRaw', 'FileSaveString', 'FileSaveToAllUsrRawW', 'FileSaveToAllUsrRaw', "                       \
	"'FileSaveToAllUsrString', 'FileSearchAddMultiFile', 'FileSearchAddPath', 'FileSearchClear', "           \
	"'FileSearchRemove', 'FileCompareTime', 'FileCopy', 'DirCopy', 'DirOpen', 'DirGet', 'DirClose', "        \
	"'FileSearchFind', 'FileSearch', 'FileDeleteFromAllUsrRawW'"

TEST(ShellFire, RegistryValuesLiveBetweenRunsAndTheCommandLineEntries)
{
	TempDir dir;
	dir.Write("_fire.lua",
	          std::string(kPrelude) +
	              "function main()\n"
	              "  _App.RegSetSubKey('Software\\\\FireTest\\\\Shell')\n"
	              "  if TAG == 'write' then\n"
	              "    _App.RegWriteInt(0, 'count', 41)\n"
	              "    _App.RegWriteFloat(0, 'vol', 0.75)\n"
	              "    _App.RegWriteString(0, 'name', 'Ala')\n"
	              "  end\n"
	              "  DBGI(string.format('values %s %s %s\\n', tostring(_App.RegReadInt(0, 'count')),\n"
	              "       tostring(_App.RegReadFloat(0, 'vol')), tostring(_App.RegReadString(0, 'name'))))\n"
	              "  DBGI(string.format('words %d [%s] [%s] [%s] at %d %d\\n', _App.CommandLineSize(),\n"
	              "       tostring(_App.CommandLineGet(2)), tostring(_App.CommandLineGet(0)),\n"
	              "       tostring(_App.CommandLineGet(_App.CommandLineSize() + 1)),\n"
	              "       _App.CommandLineCheck('SECOND'), _App.CommandLineCheck('absent')))\n"
	              "  DBGI('command [' .. tostring(_App.Command('x consoleshow y')) .. ']\\n')\n"
	              "  DBGI('unknown ' .. select('#', _App.Command('bogus')) .. '\\n')\n"
	              "  DBGI('gif ' .. _App.GifConvert('pic.gif', 'pic.bmp') .. ' ' ..\n"
	              "       _App.GifConvert('none.gif', 'none.bmp') .. ' ' .. _App.GifConvert() .. '\\n')\n"
	              "  DBGI('start ' .. _App.GetStartTime() .. '\\n')\n"
	              "  local w, h = _App.GetScreenSize()\n"
	              "  DBGI('screen ' .. w .. ' ' .. h .. '\\n')\n"
	              "  _App.ConsoleHide(); _App.ConsoleShow(); _App.ConsoleActive(); _App.ActiveMainWindow()\n"
	              "  _App.DXUTSetCursorSettings(1, 0); _App.ServerStart(0); _App.RegSetAppSubKey()\n"
	              "  for _, n in ipairs({" APP_ENTRIES "}) do\n"
	              "    if type(_App[n]) ~= 'function' then DBGI('missing _App.' .. n .. '\\n') end\n"
	              "  end\n"
	              "  for _, n in ipairs({" IO_ENTRIES "}) do\n"
	              "    if type(_Io[n]) ~= 'function' then DBGI('missing _Io.' .. n .. '\\n') end\n"
	              "  end\n"
	              "  return 0\n"
	              "end\n");
	dir.Write("pic.gif", "GIF89a");

	RunResult w = RunFire(dir, {"write,", "second"});
	ASSERT_EQ(0, w.exitCode) << w.output;
	const std::string wlog = ReadFile(dir.Path() + "/write.log");
	EXPECT_TRUE(Has(wlog, "values 41 0.75 Ala\n")) << wlog;
	// "write, second": two words (comma and space both separate), the second found in any case.
	EXPECT_TRUE(Has(wlog, "words 2 [second] [nil] [nil] at 2 0\n")) << wlog;
	EXPECT_TRUE(Has(wlog, "command [x consoleshow y]\n")) << wlog;
	EXPECT_TRUE(Has(wlog, "unknown 0\n")) << wlog << "no result at all";
	EXPECT_TRUE(Has(wlog, "_App.Command - Lvl: nie znaleziono komendy: bogus")) << wlog;
	// A GIF cut after its signature, a missing one, no name: no call reports success.
	EXPECT_TRUE(Has(wlog, "gif 0 0 0\n")) << wlog;
	EXPECT_TRUE(Has(wlog, "failed to read screen descriptor")) << wlog;
	EXPECT_TRUE(Has(wlog, "none.gif not found on disk")) << wlog;
	EXPECT_TRUE(Has(wlog, "start ")) << wlog;
	EXPECT_TRUE(Has(wlog, "screen 0 0\n")) << wlog << "no device yet";
	EXPECT_FALSE(Has(wlog, "missing ")) << wlog;

	// A second process reads what the first one stored.
	RunResult r = RunFire(dir, {"read"});
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string rlog = ReadFile(dir.Path() + "/read.log");
	EXPECT_TRUE(Has(rlog, "values 41 0.75 Ala\n")) << rlog;
	EXPECT_TRUE(Has(rlog, "words 1 [nil] [nil] [nil] at 0 0\n")) << rlog;
}

// A loaded file is read through _UD with its own size: a text whole, a binary file (written by
// Python) up to its first zero byte as text, as floats, and back to disk byte for byte; nothing
// past its end, nothing once it is closed. FileSaveString logs whether the file was saved.
TEST(ShellFire, LoadedFilesReadBackAndSavesSayWhetherTheyHappened)
{
	TempDir dir;
	dir.Write("scores.txt", "ada 9\nbob 12\n");
	dir.Write("taken/.keep", "");
	RunResult py = fire_test::Run({"/bin/sh", "-c",
	                               "python3 -c \"import struct; open('data.bin', 'wb').write(b'hea\\\\0' + "
	                               "struct.pack('<3f', 1.5, -2.25, 1e6) + b'z\\\\0\\\\0\\\\1')\""},
	                              dir.Path());
	ASSERT_EQ(0, py.exitCode) << py.output;
	const std::string bin = ReadFile(dir.Path() + "/data.bin");
	ASSERT_EQ(20u, bin.size());
	dir.Write("_fire.lua",
	          std::string(kPrelude) +
	              "_LibraryRegister('UD, table_lua')\n"
	              "local function L(...) local t = {} for i = 1, select('#', ...) do\n"
	              "  t[#t + 1] = tostring((select(i, ...))) end DBGI(table.concat(t, ' ') .. '\\n') end\n"
	              "function main()\n"
	              "  local size, blk = _Io.FileLoadRaw('scores.txt')\n"
	              "  L('text', size, '[' .. tostring((_UD.ToString(blk, size))) .. ']')\n"
	              "  L('short', _UD.ToString(blk, 3))\n"
	              "  L('past', _UD.ToString(blk, size + 1))\n"
	              "  _Io.FileClose(blk)\n"
	              "  L('closed', _UD.ToString(blk, 3))\n"
	              "  size, blk = _Io.FileLoadRawW(TOW('scores.txt'))\n"
	              "  L('wide', size, _UD.ToString(blk, size) == 'ada 9\\nbob 12\\n')\n"
	              "  size, blk = _Io.FileLoadRaw('data.bin')\n"
	              "  L('bin', size, _UD.ToString(blk, size), _UD.FloatTabRead(blk, 1), _UD.FloatTabRead(blk, 2),\n"
	              "    _UD.FloatTabRead(blk, 3))\n"
	              "  L('beyond', _UD.FloatTabRead(blk, 5))\n"
	              "  L('copy', _Io.FileSaveRaw('copy.bin', blk, size))\n"
	              "  _UD.FloatTabWrite(blk, 4, 2.5)\n"
	              "  _UD.StringWrite(blk, 'new')\n"
	              "  L('written', _UD.ToString(blk, size), _UD.FloatTabRead(blk, 4))\n"
	              "  L('save', _Io.FileSaveString('saved.txt', 'hi there'))\n"
	              "  L('nofolder', _Io.FileSaveString('nofolder/saved.txt', 'x'))\n"
	              "  L('folder', _Io.FileSaveString('taken', 'x'))\n"
	              "  _Io.Dir_UserInit('SaveTest')\n"
	              "  L('alluser', _Io.FileSaveToAllUsrString('all.txt', 42))\n"
	              "  return 0\n"
	              "end\n");
	RunResult r = RunFire(dir, {"io"});
	ASSERT_EQ(0, r.exitCode) << r.output;
	const std::string log = ReadFile(dir.Path() + "/io.log");
	EXPECT_TRUE(Has(log, "text 13 [ada 9\nbob 12\n]\n")) << log;
	EXPECT_TRUE(Has(log, "short ada\n")) << log;
	EXPECT_TRUE(Has(log, "_UD.ToString: 14 bytes asked of a block of 13")) << log;
	EXPECT_TRUE(Has(log, "past\n")) << log;
	EXPECT_TRUE(Has(log, "_UD.ToString: 3 bytes asked of a block of 0")) << log << "a closed block";
	EXPECT_TRUE(Has(log, "closed\n")) << log;
	EXPECT_TRUE(Has(log, "wide 13 true\n")) << log;
	EXPECT_TRUE(Has(log, "bin 20 hea 1.5 -2.25 1000000\n")) << log << "text ends at the first zero byte";
	EXPECT_TRUE(Has(log, "index 5 outside a table of 5 floats")) << log;
	EXPECT_TRUE(Has(log, "beyond\n")) << log;
	EXPECT_TRUE(Has(log, "copy 0\n")) << log;
	EXPECT_EQ(bin, ReadFile(dir.Path() + "/copy.bin"));
	EXPECT_TRUE(Has(log, "written new 2.5\n")) << log;

	EXPECT_TRUE(Has(log, "save 0\n")) << log;
	EXPECT_EQ("hi there", ReadFile(dir.Path() + "/saved.txt"));
	EXPECT_TRUE(Has(log, "_Io_FileSaveString :: file saved ")) << log;
	EXPECT_TRUE(Has(log, "saved.txt (size 8)")) << log;
	EXPECT_TRUE(Has(log, "nofolder 1\n")) << log;
	EXPECT_TRUE(Has(log, "_Io_FileSaveString :: file not saved ")) << log;
	EXPECT_TRUE(Has(log, "nofolder/saved.txt (size 1)") || Has(log, "nofolder\\saved.txt (size 1)")) << log;
	EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/nofolder"));
	EXPECT_TRUE(Has(log, "folder 1\n")) << log;
	EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/taken")) << "a folder is never replaced";
	EXPECT_EQ(2, fire_test::Count(log, "file not saved ")) << log;
	EXPECT_EQ(2, fire_test::Count(log, "file saved ")) << log;
	EXPECT_TRUE(Has(log, "alluser 0\n")) << log;
	EXPECT_TRUE(Has(log, "all.txt (size 2)")) << log;
}

// "first" opens its window and keeps running until the file "stop" appears; the others open
// their window and device and end at once.
const char *const kInstanceMain =
    "function main()\n"
    "  _App.DXUTInit(1, 1, 0)\n"
    "  _App.DXUTCreateWindow('only one', 0, 0, 0x00CA0000)\n"
    "  DBGI('window made\\n')\n"
    "  DBGI('device ' .. _App.DXUTCreateDevice(1, 160, 120) .. '\\n')\n"
    "  _App.DXUTMainLoopStart()\n"
    "  if TAG == 'first' then\n"
    "    _Io.FileSaveString('ready', 'x')\n"
    "    local started = os.time()\n"
    "    while _Io.FileIsPresent('stop') == 0 and uc_exit_from_app ~= 1 and os.time() - started < 200 do\n"
    "      _FrameMove_Update(1, 0, 0)\n"
    "    end\n"
    "  end\n"
    "  _App.DXUTMainLoopEnd()\n"
    "  return 0\n"
    "end\n";

TEST(ShellFire, OneInstancePerWindowTitleUnlessOnceAgain)
{
	TempDir dir;
	dir.Write("_fire.lua", std::string(kPrelude) + kInstanceMain);
	RunResult first;
	std::atomic<bool> firstEnded{false};
	std::thread holder([&] {
		first = RunFire(dir, {"first"});
		firstEnded = true;
	});
	WaitFor([&] { return std::filesystem::exists(dir.Path() + "/ready") || firstEnded; }, 200);
	if (!std::filesystem::exists(dir.Path() + "/ready")) {
		dir.Write("stop", "");
		holder.join();
		FAIL() << "the first instance did not come up: " << first.output;
	}

	// The same title: the second process ends with 0 before its window exists, and asks the
	// first to come forward (a request the first takes from its message step).
	RunResult second = RunFire(dir, {"second"});
	EXPECT_EQ(0, second.exitCode) << second.output;
	const std::string log2 = ReadFile(dir.Path() + "/second.log");
	EXPECT_FALSE(Has(log2, "window made")) << log2;
	EXPECT_TRUE(Has(log2, "only one is already running")) << log2;
	auto requestPending = [&] {
		for (const auto &e : std::filesystem::directory_iterator(dir.Path()))
			if (e.path().extension() == ".front")
				return true;
		return false;
	};
	EXPECT_TRUE(WaitFor([&] { return !requestPending(); }, 120)) << "the first took the request";

	// "_ONCEAGAIN_" lifts the rule.
	RunResult again = RunFire(dir, {"again", "_ONCEAGAIN_"});
	EXPECT_EQ(0, again.exitCode) << again.output;
	const std::string log3 = ReadFile(dir.Path() + "/again.log");
	EXPECT_TRUE(Has(log3, "window made\n") && Has(log3, "device 1\n")) << log3;

	dir.Write("stop", "");
	holder.join();
	EXPECT_EQ(0, first.exitCode) << first.output;
	EXPECT_TRUE(Has(ReadFile(dir.Path() + "/first.log"), "device 1\n"));

	// The first has ended, so its claim is gone: the title is free again.
	RunResult after = RunFire(dir, {"after"});
	EXPECT_EQ(0, after.exitCode) << after.output;
	const std::string log4 = ReadFile(dir.Path() + "/after.log");
	EXPECT_TRUE(Has(log4, "window made\n") && Has(log4, "device 1\n")) << log4;
}

// The sample game reads its language file and counts its runs in the registry.
TEST(ShellFire, SampleGameKeepsItsRunCountAndReadsItsLanguage)
{
	TempDir dir;
	fire_test::CopyGame(dir);
	for (int run = 1; run <= 2; run++) {
		std::filesystem::remove(dir.Path() + "/fire.log");
		RunResult r = RunFire(dir, {"headless"});
		EXPECT_EQ(0, r.exitCode) << r.output;
		const std::string log = ReadFile(dir.Path() + "/fire.log");
		EXPECT_TRUE(Has(log, "language: Fire sample\n")) << log;
		EXPECT_TRUE(Has(log, "run number " + std::to_string(run) + " (kept in the registry)\n")) << log;
	}
	// The hardware settings were saved at the first shutdown and loaded by the second run, whose
	// shutdown saved them again as a loaded record with the device's settings.
	const std::string set = ReadFile(dir.Path() + "/FireSample/hdw4.set");
	ASSERT_EQ(188u, set.size());
	auto u32 = [&](size_t at) {
		return (uint32_t)(uint8_t)set[at] | (uint32_t)(uint8_t)set[at + 1] << 8 |
		       (uint32_t)(uint8_t)set[at + 2] << 16 | (uint32_t)(uint8_t)set[at + 3] << 24;
	};
	for (size_t guard : {0, 168, 172, 176, 180, 184})
		EXPECT_EQ(0xBABABEBEu, u32(guard)) << guard;
	EXPECT_EQ(0u, u32(4)) << "saved as a loaded record";
	EXPECT_LE(u32(8), 5u) << "a quality level";
	EXPECT_NE(0u, u32(32)) << "the device's back-buffer width";
}

} // namespace
