// sys_fire_test.cpp: system services through the real `fire`: zip archives (written by
// Python's zipfile) unpacked into folders that do not exist yet, from a file and from memory; a
// language file (UTF-16 written by Python) with a line longer than the line reader's buffer,
// read in pieces as before and named in one log line; and the log, where an error never shares
// a line with another message.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace fire_test;

namespace {

// Runs `lua` (inside main(), after a log "log.txt" is opened) in a fresh folder prepared by
// `python` (run there first, may be empty); P(...) records one line into "out.txt".
struct SysRun
{
	TempDir dir;
	RunResult result;
	std::string out, log;
	SysRun(const std::string &python, const std::string &lua)
	{
		if (!python.empty()) {
			dir.Write("prep.py", python);
			EXPECT_EQ(0, system(("cd '" + dir.Path() + "' && python3 prep.py").c_str()));
		}
		dir.Write("_fire.lua",
		          "_LibraryRegister('string_lua, table_lua, io_lua, Single, App, Sys, Io, Dbg, GO, GoL')\n"
		          "local out = {}\n"
		          "function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = "
		          "tostring(select(i, ...)) end\n"
		          "  out[#out + 1] = table.concat(t, ' ') end\n"
		          "function main()\n"
		          "  _App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n" +
		              lua +
		              "\n  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\\n'), '\\n') f:close()\n"
		              "  return 0\n"
		              "end\n");
		result = RunFire(dir);
		out = ReadFile(dir.Path() + "/out.txt");
		log = ReadFile(dir.Path() + "/log.txt");
		EXPECT_EQ(0, result.exitCode) << result.output;
		EXPECT_FALSE(Has(result.output, "AddressSanitizer")) << result.output;
		EXPECT_FALSE(Has(result.output, "runtime error")) << result.output;
	}
};

TEST(SysFire, UnzipMakesTheTargetFolder)
{
	SysRun r("import zipfile\n"
	      "z = zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED)\n"
	      "z.writestr('top.txt', 'top')\n"
	      "z.writestr('sub/deep.txt', 'deep')\n"
	      "z.close()\n",
	      "  P('file', _Sys.UnZipFile(TOW('a.zip'), TOW('new\\\\from_file')))\n"
	      "  local size, block = _Io.FileLoadRawW(TOW('a.zip'))\n"
	      "  P('mem', _Sys.UnZipMem(block, size, TOW('new/from/mem/')))\n"
	      "  _Io.FileClose(block)\n");
	EXPECT_EQ("file 0\nmem 0\n", r.out) << r.log;
	for (const char *at : {"/new/from_file", "/new/from/mem"}) {
		EXPECT_EQ("top", ReadFile(r.dir.Path() + at + "/top.txt")) << at;
		EXPECT_EQ("deep", ReadFile(r.dir.Path() + at + "/sub/deep.txt")) << at;
	}
}

TEST(SysFire, ALanguageLineLongerThanTheBufferIsNamedInTheLog)
{
	// Line 4 holds a 600-unit value: its pieces reach the script as they always did (the key
	// with the first part, then the tail as keys of their own); the log names the file and line
	// once. A line of exactly 511 units and its end (line 5) is no cut.
	SysRun r("lines = ['SECTION_START APP', '  short \"one\"', '// a comment line',\n"
	      "         '  long \"' + 'x' * 600 + '\"', '  exact \"' + 'y' * 501 + '\"', '  after \"two\"',\n"
	      "         'SECTION_END']\n"
	      "open('lang_xx.txt', 'wb').write('\\r\\n'.join(lines).encode('utf-16'))\n",
	      "  function uc_LangSet(key, value) P('key', key, #value) return 0 end\n"
	      "  _Sys.SetLang('lang_xx.txt')\n");
	EXPECT_EQ(1, Count(r.log, "line 4 is longer than 511 characters: read in pieces")) << r.log;
	EXPECT_EQ(1, Count(r.log, "longer than 511 characters")) << r.log;
	EXPECT_TRUE(Has(r.log, "lang_xx.txt: line 4 ")) << r.log;
	EXPECT_TRUE(Has(r.out, "key short 6\n")) << r.out;
	EXPECT_TRUE(Has(r.out, "key exact 1002\n")) << r.out;
	EXPECT_TRUE(Has(r.out, "key after 6\n")) << r.out;
	EXPECT_FALSE(Has(r.out, "key long")) << r.out; // its piece has one quote only: no value
}

TEST(SysFire, ErrorsInTheLogEachEndTheirLine)
{
	// Objects made without ucObjCreate: its message had no line end, and the next error's
	// location line was glued to it.
	SysRun r("", "  for i = 1, 3 do _GO.Create({o = {lu = 1}}) end\n"
	          "  P('made')\n");
	EXPECT_EQ("made\n", r.out);
	EXPECT_EQ(3, Count(r.log, "eRR:Function:ucObjCreate not defined in configuration file\n")) << r.log;
	std::istringstream lines(r.log);
	for (std::string line; std::getline(lines, line);)
		EXPECT_EQ(std::string::npos, line.find("eRR:", 1)) << line;
}

} // namespace
