// LuaF_io_test.cpp: _Io on a temporary tree (folders, loads and saves, copies from disk and
// from an archive, search-path changes, listings) and the _App registry entries, each through
// a plain Lua state with the library opened; values persist across a second process.
#include "app/LuaF_shell_tables.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "lua/LUA_libs.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utime.h>

using namespace fire_test;

namespace {

// Gives each test its own temporary tree: "main" is the working folder, "xdg" holds the user
// folders and "cfg" the registry store. Scripts go through Exec and Eval, and the results are then
// checked on disk through Main() and m_tmp. The lua member must stay declared before L, which
// copies its state pointer during construction.
class ShellLua : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		if (getenv("FIRE_SHELL_CHILD"))
			GTEST_SKIP() << "child process run";
		ASSERT_TRUE(getcwd(m_oldCwd, sizeof(m_oldCwd)));
		// Writing this empty file is what creates the folder "main", which the chdir below needs.
		m_tmp.Write("main/.keep", "");
		ASSERT_EQ(0, chdir((m_tmp.Path() + "/main").c_str()));
		// Both variables are set before any script runs, so user folders and registry values land
		// in the temporary tree and not in the home of whoever runs the tests.
		setenv("XDG_DATA_HOME", (m_tmp.Path() + "/xdg").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/cfg").c_str(), 1);
		Reset();
		SYS_DirInitMain();
		lua.Open("Io");
		luaL_openlib(L, "_App", g_appShellFunctions, 0);
		// luaL_openlib leaves the library table on the stack; clearing it lets each test begin
		// with an empty one.
		lua_settop(L, 0);
		// W(s): the ASCII text s as UTF-16 bytes.
		Exec("function W(s) return (s:gsub('.', '%0\\0')) end");
	}
	void TearDown() override
	{
		Reset();
		// gtest calls TearDown even after SetUp was skipped or failed. m_oldCwd is then still
		// empty if the folder was never read, and there is nothing to go back to.
		if (m_oldCwd[0]) {
			ASSERT_EQ(0, chdir(m_oldCwd));
		}
	}
	// The search list and the two folder names are globals that outlive a fixture, so they are
	// emptied both before and after each test. Archives are taken out one per call until the call
	// returns false.
	static void Reset()
	{
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		g_dirUser[0] = g_dirAllUsers[0] = 0;
	}
	void Exec(const std::string &chunk) { lua.Run(chunk); }
	// tostring looks only at its first argument, so a call with several results yields the first
	// one. Everything is compared as text: a count is "3" and a missing value is "nil".
	std::string Eval(const std::string &expr) { return lua.Run("return tostring(" + expr + ")"); }
	std::string Main() const { return m_tmp.Path() + "/main/"; }
	TempDir m_tmp;
	char m_oldCwd[4096] = {};
	LuaHarness lua;
	lua_State *L = lua.L;
};

// Goes through user folders, saves, raw blocks, deletes and copies in one run. The order matters:
// later steps use files, blocks and folders that earlier ones made, such as data.bin and "sub".
TEST_F(ShellLua, FoldersLoadsSavesAndCopies)
{
	EXPECT_EQ("", Eval("(_Io.Dir_GetUser())")) << "no user folder before Dir_UserInit";
	Exec("_Io.Dir_UserInit('MyGame')");
	Exec("u, a, serial, label = _Io.Dir_GetUser()");
	EXPECT_NE("", Eval("u"));
	EXPECT_EQ("true", Eval("u == a"));
	EXPECT_EQ("number", Eval("type(serial)"));
	EXPECT_EQ(std::string(), ReadFile(m_tmp.Path() + "/xdg/MyGame/none"));

	// Saves and deletes answer 0 for success and 1 for failure, while FileIsPresent, FileCopy and
	// Dir_Create answer 1 for success. The expectations below mix both conventions.
	EXPECT_EQ("0", Eval("_Io.FileSaveString('s.txt', '')"));
	EXPECT_EQ("1", Eval("_Io.FileIsPresent('s.txt')"));
	EXPECT_EQ("0", Eval("_Io.FileSaveString('n.txt', 12.5)"));
	EXPECT_EQ("12.5", ReadFile(Main() + "n.txt"));
	EXPECT_EQ("1", Eval("_Io.FileSaveString('x.txt', {})"));
	EXPECT_EQ("1", Eval("_Io.FileSaveRaw('null.bin', nil, 3)"));
	EXPECT_EQ("0", Eval("_Io.FileIsPresent('null.bin')"));

	// The length is given because the data holds a zero byte; built from the bare literal, the
	// string would stop after "ab" and the test would not show that blocks are binary.
	m_tmp.Write("main/data.bin", std::string("ab\0cd", 5));
	Exec("size, block = _Io.FileLoadRaw('data.bin')");
	EXPECT_EQ("5", Eval("size"));
	EXPECT_EQ("0", Eval("_Io.FileSaveRaw('copy.bin', block, 5)"));
	EXPECT_EQ(std::string("ab\0cd", 5), ReadFile(Main() + "copy.bin"));
	EXPECT_EQ("1", Eval("_Io.FileSaveRaw('over.bin', block, 6)")) << "never past a loaded block";
	EXPECT_EQ("0", Eval("_Io.FileSaveToAllUsrRaw('all.bin', block, 2)"));
	EXPECT_EQ("ab", ReadFile(m_tmp.Path() + "/xdg/MyGame/all.bin"));
	// The same block is closed twice and then nil is closed, so FileClose has to cope with a block
	// that is already gone and with no block at all.
	Exec("_Io.FileClose(block); _Io.FileClose(block); _Io.FileClose(nil)");
	Exec("size, block = _Io.FileLoadRaw('missing.bin')");
	EXPECT_EQ("0", Eval("size"));
	EXPECT_EQ("0", Eval("_Io.FileSaveToAllUsrString('s2.txt', 'hi')"));
	// The name is "s2.txt" in UTF-16. Lua reads up to three decimal digits after a backslash, so
	// the zero before the "2" must be written \000; a shorter \02 would become the single
	// character 2.
	EXPECT_EQ("0", Eval("_Io.FileDeleteFromAllUsrRawW('s\\0002\\000.\\000t\\000x\\000t\\000')"));
	EXPECT_EQ("1", Eval("_Io.FileSaveToAllUsrString(string.rep('n', 300), 'hi')")) << "bounded to 260";
	EXPECT_EQ("0", Eval("_Io.FileIsPresent()")) << "a missing path is an empty text";

	EXPECT_EQ("5", Eval("_Io.FileGetSize('data.bin')"));
	EXPECT_EQ("-1000", Eval("_Io.FileCompareTime('nothere', 'data.bin')"));
	EXPECT_EQ("1", Eval("_Io.Dir_Create('sub')"));

	// Copies: from disk through the search list; a failed save is a failed copy.
	Exec("_Io.FileSearchAddPath('.')");
	EXPECT_EQ("1", Eval("_Io.FileCopy('sub/c.bin', 'data.bin')"));
	EXPECT_EQ(std::string("ab\0cd", 5), ReadFile(Main() + "sub/c.bin"));
	// The folder "nofolder/x" does not exist and the copy does not create it, so the save fails.
	// The next case fails at the other end, with a source found nowhere.
	EXPECT_EQ("0", Eval("_Io.FileCopy('nofolder/x/c.bin', 'data.bin')"));
	EXPECT_EQ("0", Eval("_Io.FileCopy('sub/d.bin', 'unknown.bin')"));
}

// Every entry that saves a block reads only a live block it loaded, and at most its bytes: a
// listing, a freed block or a pointer from elsewhere is refused (1, logged, no file written).
TEST_F(ShellLua, SavedBlocksMustBeLiveLoadedBlocks)
{
	Exec("_Io.Dir_UserInit('Blocks')");
	m_tmp.Write("main/data.bin", "0123456789");
	// Prepares a live block of 10 bytes, a freed one and a listing. The first block is still held
	// while the second is loaded, so the two cannot share an address and only "freed" goes dead.
	Exec("size, block = _Io.FileLoadRaw('data.bin')"
	     " fsize, freed = _Io.FileLoadRaw('data.bin') _Io.FileClose(freed)"
	     " n, listing = _Io.DirOpen('.', '*')");
	static const char foreign[] = "not a block";
	lua.SetPtr("foreign", foreign);
	// Each entry is the first half of a call and each case below supplies the rest: the first
	// entry with "block, 11)" becomes _Io.FileSaveRaw('out.bin', block, 11). Three entries by four
	// cases make 12 refused calls.
	const char *entries[] = {"_Io.FileSaveRaw('out.bin', ", "_Io.FileSaveToAllUsrRaw('out.bin', ",
	                         "_Io.FileSaveToAllUsrRawW(W('out.bin'), "};
	const struct
	{
		const char *args, *log;
	} refused[] = {
	    {"listing, 4)", "not a loaded block"},
	    {"freed, 4)", "not a loaded block"},
	    {"foreign, 4)", "not a loaded block"},
	    {"block, 11)", "size 11 beyond the block's 10 bytes"},
	};
	for (const char *entry : entries) {
		for (const auto &c : refused) {
			EXPECT_EQ("1", lua.Run(std::string("return ") + entry + c.args)) << entry << c.args;
			EXPECT_NE(std::string::npos, lua.Log().find(c.log)) << entry << c.args << "\n" << lua.Log();
		}
		// Both folders are read because the first entry saves into the working folder and the
		// other two into the all-users folder.
		EXPECT_EQ("", ReadFile(Main() + "out.bin"));
		EXPECT_EQ("", ReadFile(m_tmp.Path() + "/xdg/Blocks/out.bin"));
	}
	// Exactly the block's 10 bytes are accepted, where 11 were refused above, which fixes the
	// limit from both sides.
	EXPECT_EQ("0", Eval("_Io.FileSaveRaw('out.bin', block, 10)"));
	EXPECT_EQ("0123456789", ReadFile(Main() + "out.bin"));
	EXPECT_EQ("0", Eval("_Io.FileSaveToAllUsrRawW(W('out.bin'), block, 3)"));
	EXPECT_EQ("012", ReadFile(m_tmp.Path() + "/xdg/Blocks/out.bin"));
	Exec("_Io.FileClose(block) _Io.DirClose(listing)");
	EXPECT_EQ("1", Eval("_Io.FileSaveRaw('out.bin', block, 1)")) << "closed now";
}

// Mounts archives beside plain folders on the search list, removes them again by name, and then
// checks listings, folder copies and the current folder on the same tree.
TEST_F(ShellLua, ArchivesSearchPathsAndListings)
{
	MfWriter mf;
	mf.Add(u"inside.txt", "packed");
	ASSERT_TRUE(mf.Save(Main() + "pack.mf"));
	// The three files are written out of order and with one capital so that the listing below
	// proves its sorting: a.txt comes first and C.txt third, whereas plain byte order would put
	// C.txt first.
	m_tmp.Write("main/extra/b.txt", "b");
	m_tmp.Write("main/extra/a.txt", "a");
	m_tmp.Write("main/extra/C.txt", "c");
	Exec("_Io.FileSearchAddPath('.')");
	EXPECT_EQ("1", Eval("_Io.FileSearchAddMultiFile('pack.mf')"));
	EXPECT_EQ("0", Eval("_Io.FileSearchAddMultiFile('inside.txt')")) << "an archive entry is not mounted";
	// inside.txt exists only within pack.mf, so this copy has to unpack it from the mounted
	// archive; the next line checks the bytes that reached the disk.
	EXPECT_EQ("1", Eval("_Io.FileCopy('out.txt', 'inside.txt')"));
	EXPECT_EQ("packed", ReadFile(Main() + "out.txt"));
	EXPECT_EQ("1", Eval("_Io.FileSearch('i\\0n\\0s\\0i\\0d\\0e\\0.\\0t\\0x\\0t\\0')"));

	// A relative name that is no listed folder but part of the archive's path drops it (and
	// only it), closing the archive.
	EXPECT_EQ("1", Eval("_Io.FileSearchAddPath('extra')"));
	EXPECT_EQ("1", Eval("_Io.FileSearchRemove('pack.mf')"));
	EXPECT_EQ("0", Eval("_Io.FileSearch('i\\0n\\0s\\0i\\0d\\0e\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("1", Eval("_Io.FileSearch('b\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("1", Eval("_Io.FileSearchRemove('extra')"));
	EXPECT_EQ("0", Eval("_Io.FileSearch('b\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("0", Eval("_Io.FileSearchRemove('nothing-like-it')"));
	// Two neighbouring archives named alike: removing the first moves the second into its place,
	// and that place is examined again, so both go.
	MfWriter one, two;
	one.Add(u"one.txt", "1");
	two.Add(u"two.txt", "2");
	ASSERT_TRUE(one.Save(Main() + "alike1.mf"));
	ASSERT_TRUE(two.Save(Main() + "alike2.mf"));
	EXPECT_EQ("1", Eval("_Io.FileSearchAddMultiFile('alike1.mf')"));
	EXPECT_EQ("1", Eval("_Io.FileSearchAddMultiFile('alike2.mf')"));
	EXPECT_EQ("1", Eval("_Io.FileSearch('t\\0w\\0o\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("1", Eval("_Io.FileSearchRemove('alike')"));
	EXPECT_EQ("0", Eval("_Io.FileSearch('o\\0n\\0e\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("0", Eval("_Io.FileSearch('t\\0w\\0o\\0.\\0t\\0x\\0t\\0')"));
	EXPECT_EQ("1", Eval("_Io.FileSearchClear()"));

	Exec("n, list = _Io.DirOpen('extra', '*.txt', 2, 0)");
	EXPECT_EQ("3", Eval("n"));
	EXPECT_EQ("a.txt", Eval("_Io.DirGet(list, 1)"));
	EXPECT_EQ("C.txt", Eval("_Io.DirGet(list, 3)"));
	// Places count from 1 and are clamped to the list: 0 and -5 give the first name, and 7 gives
	// the third and last.
	EXPECT_EQ("a.txt", Eval("_Io.DirGet(list, 0)"));
	EXPECT_EQ("a.txt", Eval("_Io.DirGet(list, -5)"));
	EXPECT_EQ("C.txt", Eval("_Io.DirGet(list, 7)"));
	Exec("_Io.DirClose(list)");
	// A listing that matches nothing still returns a handle, which can be asked for a name, giving
	// an empty text, and is closed like a full one.
	Exec("n, list = _Io.DirOpen('extra', '*.none', 2, 0)");
	EXPECT_EQ("0", Eval("n"));
	EXPECT_EQ("", Eval("_Io.DirGet(list, 1)"));
	Exec("_Io.DirClose(list); _Io.DirClose(list); _Io.DirClose(nil)");
	EXPECT_EQ("9", Eval("_Io.DirGet(nil, 9)")) << "a null listing gives the call's last argument";

	Exec("_Io.Dir_Create('copied')");
	EXPECT_EQ("0", Eval("_Io.DirCopy('copied', 'extra', '*.*', 2, 0)"));
	EXPECT_EQ("b", ReadFile(Main() + "copied/b.txt"));
	Exec("_Io.FileSearchAddPath('extra')");
	// An empty pattern is contained in every name, so the three files of "extra" are enough to
	// reach 3. The pattern "a.t" below is a plain part of a name and fits only a.txt.
	EXPECT_EQ("true", Eval("_Io.FileSearchFind('', nil) >= 3"));
	EXPECT_EQ("1", Eval("_Io.FileSearchFind('a.t')"));
	Exec("_Io.Dir_SetCurrent(_Io.Dir_GetMain() .. 'extra')");
	EXPECT_EQ("true", Eval("_Io.Dir_GetCurrent():find('extra') ~= nil"));
	Exec("_Io.Dir_InitCurrent('')");
	EXPECT_EQ("true", Eval("_Io.Dir_GetCurrent() == _Io.Dir_GetMain()"));
}

// FileCompareTime(a, b) answers whether b is newer than a; every pair of times and a missing file.
TEST_F(ShellLua, CompareTimesFollowTheSecondFile)
{
	m_tmp.Write("main/old.txt", "o");
	m_tmp.Write("main/new.txt", "n");
	m_tmp.Write("main/same.txt", "s");
	const struct
	{
		const char *name;
		time_t when;
	} stamps[] = {{"old.txt", 1000000000}, {"new.txt", 1000000500}, {"same.txt", 1000000000}};
	// The times are set explicitly, since files written one after another could carry equal or
	// unpredictable stamps. Old and new lie 500 seconds apart, yet the answer is 1 or -1: only the
	// direction is reported.
	for (const auto &s : stamps) {
		utimbuf t{s.when, s.when};
		ASSERT_EQ(0, utime((Main() + s.name).c_str(), &t));
	}
	const struct
	{
		const char *a, *b, *want;
	} cases[] = {{"old.txt", "new.txt", "1"},
	             {"new.txt", "old.txt", "-1"},
	             {"old.txt", "same.txt", "0"},
	             {"old.txt", "gone.txt", "-1000"},
	             {"gone.txt", "old.txt", "-1000"}};
	for (const auto &c : cases)
		EXPECT_EQ(c.want, Eval(std::string("_Io.FileCompareTime('") + c.a + "', '" + c.b + "')"))
		    << c.a << " " << c.b;
}

// Listing modes (1 folders, 2 files, others both) and descent into sub-folders; the wide-name
// entries reach the same files as the 8-bit ones; Dir_GetUser gives the folders as UTF-16.
TEST_F(ShellLua, ListingModesAndWideNames)
{
	m_tmp.Write("main/tree/a.txt", "a");
	m_tmp.Write("main/tree/b.dat", "b");
	m_tmp.Write("main/tree/d1/c.txt", "c");
	m_tmp.Write("main/tree/d2/.keep", "");
	const struct
	{
		// The arguments are folder, pattern, mode and descent flag. "*.*" also fits names without
		// a dot, such as d1. With descent, "*" finds 4 files, but "*.txt" finds only a.txt and not
		// d1's c.txt: a sub-folder whose own name misses the pattern is not entered.
		const char *args, *count;
	} cases[] = {{"'tree', '*.*', 2, 0", "2"},    {"'tree', '*.*', 1, 0", "2"},
	             {"'tree', '*.*', 0, 0", "4"},    {"'tree', '*.txt', 2, 0", "1"},
	             {"'tree', '*.txt', 2, 1", "1"},  {"'tree', '*', 2, 1", "4"},
	             {"'nofolder', '*.*', 0, 0", "0"}};
	for (const auto &c : cases) {
		Exec(std::string("n, list = _Io.DirOpen(") + c.args + ")");
		EXPECT_EQ(c.count, Eval("n")) << c.args;
		Exec("_Io.DirClose(list)");
	}
	Exec("n, list = _Io.DirOpen('tree', '*.*', 1, 0)");
	EXPECT_EQ("d1 d2", Eval("_Io.DirGet(list, 1) .. ' ' .. _Io.DirGet(list, 2)"));
	Exec("_Io.DirClose(list)");
	Exec("n, list = _Io.DirOpen('tree', '*', 2, 1)");
	EXPECT_EQ("d1\\c.txt", Eval("_Io.DirGet(list, 3)")) << "a sub-folder's file under its folder's name";
	Exec("_Io.DirClose(list)");

	// UTF-16 names: saved to the all-users folder, loaded back by the full wide path, deleted.
	Exec("_Io.Dir_UserInit('Wide')");
	Exec("u, a = _Io.Dir_GetUser()");
	// The expected text ends in a backslash, which lets scripts append a file name directly, as in
	// u .. wname below. It is pushed with its length because UTF-16 text is full of zero bytes.
	const std::string user = Utf16LE(WinPath(m_tmp.Path() + "/xdg/Wide")) + Utf16LE(u"\\");
	lua_pushlstring(L, user.data(), user.size());
	lua_setglobal(L, "want");
	EXPECT_EQ("true", Eval("u == want and a == want"));
	m_tmp.Write("main/src.bin", "payload");
	Exec("size, block = _Io.FileLoadRaw('src.bin')");
	// W() only puts a zero after each byte, which is right for ASCII alone; this name has letters
	// beyond it and needs a real conversion.
	const std::string name = Utf16LE(U16("\xc5\xbc\xc3\xb3\xc5\x82w.bin"));
	lua_pushlstring(L, name.data(), name.size());
	lua_setglobal(L, "wname");
	EXPECT_EQ("0", Eval("_Io.FileSaveToAllUsrRawW(wname, block, 7)"));
	EXPECT_EQ("payload", ReadFile(m_tmp.Path() + "/xdg/Wide/\xc5\xbc\xc3\xb3\xc5\x82w.bin"));
	Exec("_Io.FileClose(block)");
	Exec("size2, block2 = _Io.FileLoadRawW(u .. wname)");
	EXPECT_EQ("7", Eval("size2"));
	EXPECT_EQ("0", Eval("_Io.FileSaveRaw('back.bin', block2, size2)"));
	EXPECT_EQ("payload", ReadFile(Main() + "back.bin"));
	Exec("_Io.FileClose(block2)");
	EXPECT_EQ("0", Eval("_Io.FileDeleteFromAllUsrRawW(wname)"));
	EXPECT_EQ("1", Eval("_Io.FileDeleteFromAllUsrRawW(wname)"));
	// Loading a missing file gives size 0 but a second result that is not nil, so a script has to
	// test the size to learn whether the load worked.
	Exec("size3, block3 = _Io.FileLoadRawW(u .. wname)");
	EXPECT_EQ("0", Eval("size3"));
	EXPECT_EQ("true", Eval("block3 ~= nil"));
}

// A listed folder named relatively or absolutely goes alone; a neighbour whose name merely
// starts alike stays. Two patterns collect the names matching either.
TEST_F(ShellLua, SearchPathRemovalByExactFolderAndTwoPatternFind)
{
	m_tmp.Write("main/extra/x1.txt", "1");
	m_tmp.Write("main/extra2/x2.txt", "2");
	m_tmp.Write("main/other/y.dat", "3");
	// Each round takes out both folders it added, so the second round, with the absolute name,
	// starts from the same list as the first.
	for (const char *how : {"'extra'", "_Io.Dir_GetCurrent() .. 'extra'"}) {
		SCOPED_TRACE(how);
		Exec("_Io.FileSearchAddPath('extra'); _Io.FileSearchAddPath('extra2')");
		EXPECT_EQ("1", Eval(std::string("_Io.FileSearchRemove(") + how + ")"));
		EXPECT_EQ("0", Eval("_Io.FileSearch(W('x1.txt'))"));
		EXPECT_EQ("1", Eval("_Io.FileSearch(W('x2.txt'))")) << "the neighbour stays";
		EXPECT_EQ("1", Eval("_Io.FileSearchRemove('extra2')"));
		EXPECT_EQ("0", Eval("_Io.FileSearch(W('x2.txt'))"));
	}
	Exec("_Io.FileSearchAddPath('extra'); _Io.FileSearchAddPath('other')");
	EXPECT_EQ("1", Eval("_Io.FileSearchFind('x', '.txt')")) << "a name must hold both";
	// The empty first pattern fits both x1.txt and y.dat, so counting names that fit either
	// pattern would give 2; the answer 1 shows that the second pattern narrows the result.
	EXPECT_EQ("1", Eval("_Io.FileSearchFind('', 'y.d')"));
	EXPECT_EQ("0", Eval("_Io.FileSearchFind('nothing')"));
}

// Values written as one type are read back as another, and each kind of read has its own default:
// 0 for numbers and 65 zeros for a string that is missing or of another type.
TEST_F(ShellLua, RegistryEntriesAndTheirDefaults)
{
	// The backslash is escaped twice, once for C++ and once for Lua, so the key holds a single
	// one.
	Exec("_App.RegSetSubKey('Software\\\\FireShell')");
	Exec("_App.RegWriteInt(0, 'level', 4294967295)");
	EXPECT_EQ("4294967295", Eval("_App.RegReadInt(0, 'level')"));
	EXPECT_EQ("0", Eval("_App.RegReadInt(0, 'missing')"));
	EXPECT_EQ("0", Eval("_App.RegReadInt(1, 'level')")) << "the machine tree is another";
	Exec("_App.RegWriteString(0, 'vol', '2.500000')");
	EXPECT_EQ("2.5", Eval("_App.RegReadFloat(0, 'vol')"));
	Exec("_App.RegWriteFloat(0, 'f', 0.25)");
	EXPECT_EQ("0.250000", Eval("_App.RegReadString(0, 'f')"));
	EXPECT_EQ(std::string(65, '0'), Eval("_App.RegReadString(0, 'missing')"));
	EXPECT_EQ(std::string(65, '0'), Eval("_App.RegReadString(0, 'level')")) << "not a string value";
	Exec("_App.RegWriteString(0, 'long', string.rep('x', 100))");
	EXPECT_EQ(std::string(65, 'x'), Eval("_App.RegReadString(0, 'long')"));
	EXPECT_EQ("0", Eval("_App.RegReadFloat(0, 'long')"));
	// The value is left out, which stores an empty text. Had nothing been stored, the read below
	// would give the 65 zeros instead.
	Exec("_App.RegWriteInt(); _App.RegReadInt(); _App.RegWriteString(0, 'e')");
	EXPECT_EQ("", Eval("_App.RegReadString(0, 'e')"));
	EXPECT_EQ("1", Eval("_App.SetAppGUID('{12345678-9ABC-DEF0-1234-56789abcdef0}')"));
	EXPECT_EQ("0", Eval("_App.SetAppGUID('12345678-9ABC-DEF0-1234-56789abcdef0')"));
	EXPECT_EQ("0", Eval("_App.SetNewKeyboard(nil, 2)"));

	// A second process reads what this one wrote.
	Exec("_App.RegWriteInt(0, 'shared', 31337)");
	// Starts this same test program again, limited to the one test that reads the value. It gets
	// the same "cfg" folder, where the store lives, and the variable that keeps that test from
	// skipping itself.
	RunResult r = fire_test::Run({"/proc/self/exe", "--gtest_filter=ShellChild.ReadRegistry"}, m_tmp.Path(),
	                             {"XDG_CONFIG_HOME=" + m_tmp.Path() + "/cfg", "FIRE_SHELL_CHILD=1"});
	ASSERT_EQ(0, r.exitCode) << r.output;
	// A skipped test also exits with 0, so only this printed value proves that the child really
	// read the store.
	EXPECT_NE(std::string::npos, r.output.find("SHARED=31337")) << r.output;
}

// Archives are mounted only from disk and only when they open; loads take the path as given,
// never through the search list.
TEST_F(ShellLua, MountingNeedsAGoodArchiveOnDiskAndLoadsIgnoreTheSearchList)
{
	const std::u16string log = U16(m_tmp.Path() + "/log.txt");
	S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"t", log.c_str(), 0, 0, 0, 0);
	m_tmp.Write("main/bad.mf", "not an archive at all");
	m_tmp.Write("main/lib/only.txt", "x");
	Exec("_Io.FileSearchAddPath('.'); _Io.FileSearchAddPath('lib')");
	EXPECT_EQ("0", Eval("_Io.FileSearchAddMultiFile('bad.mf')"));
	EXPECT_EQ("0", Eval("_Io.FileSearchAddMultiFile('absent.mf')"));
	EXPECT_EQ("1", Eval("_Io.FileSearch(W('only.txt'))"));
	EXPECT_EQ("0", Eval("(_Io.FileLoadRaw('only.txt'))")) << "found only through the search list";
	// The 1 is the file's size in bytes, not a success flag: only.txt holds a single "x".
	EXPECT_EQ("1", Eval("(_Io.FileLoadRaw('lib/only.txt'))"));
	EXPECT_EQ("1", Eval("_Io.FileCopy('copied.txt', 'only.txt')")) << "copies do search";
	// A folder is no file: no size, no load, no copy source, no save target.
	EXPECT_EQ("0", Eval("_Io.FileGetSize('lib')"));
	EXPECT_EQ("0", Eval("(_Io.FileLoadRaw('lib'))"));
	EXPECT_EQ("0", Eval("_Io.FileCopy('lib2.txt', 'lib')"));
	EXPECT_EQ("1", Eval("_Io.FileSaveString('lib', 'x')"));
	EXPECT_EQ("x", ReadFile(Main() + "lib/only.txt"));
	// The log is closed before it is read back. Both mounts above returned 0, and the log tells
	// them apart: only the absent file is reported as not found.
	S_ConsoleClose();
	const std::string text = ReadFile(m_tmp.Path() + "/log.txt");
	EXPECT_NE(std::string::npos, text.find("Multi file not found absent.mf\n")) << text;
	EXPECT_EQ(std::string::npos, text.find("Multi file not found bad.mf")) << text;
}

// Numbers are truncated towards zero and stored as 32-bit unsigned; floats go through "%f".
// Without a usable store, reads give their defaults (nil for strings) and nothing raises.
TEST_F(ShellLua, RegistryNumbersAndAnUnusableStore)
{
	Exec("_App.RegSetSubKey('Software\\\\FireShell\\\\Numbers')");
	const struct
	{
		// The fraction goes first and then the sign wraps: -2.9 becomes -2, stored as 4294967296 -
		// 2 = 4294967294. A numeric text is converted, and nil counts as 0.
		const char *written, *read;
	} ints[] = {{"2.9", "2"}, {"-2.9", "4294967294"}, {"-1", "4294967295"}, {"'7'", "7"}, {"nil", "0"}};
	for (const auto &c : ints) {
		Exec(std::string("_App.RegWriteInt(0, 'i', ") + c.written + ")");
		EXPECT_EQ(c.read, Eval("_App.RegReadInt(0, 'i')")) << c.written;
	}
	const struct
	{
		// The long text for 1e30 is the nearest single-precision value printed in full, so the
		// number passes through a float. "%f" keeps six decimals, so 0.0000001 is stored as zero
		// and reads back as 0.
		const char *written, *text, *read;
	} floats[] = {{"-1.5", "-1.500000", "-1.5"},
	              {"1e30", "1000000015047466219876688855040.000000", "1e+30"},
	              {"0.0000001", "0.000000", "0"}};
	for (const auto &c : floats) {
		Exec(std::string("_App.RegWriteFloat(0, 'f', ") + c.written + ")");
		EXPECT_EQ(c.text, Eval("_App.RegReadString(0, 'f')")) << c.written;
		EXPECT_EQ(c.read, Eval("string.format('%g', _App.RegReadFloat(0, 'f'))")) << c.written;
	}
	// Texts are UTF-16 in the store and 8-bit to scripts; the 65-character cut counts characters.
	const std::string z = "\xc5\xbc";
	// This letter takes two bytes in UTF-8, so 70 of them are 140 bytes. A cut at 65 bytes would
	// keep 32 letters and split the next; the expected text has 65 whole letters.
	std::string z70, z65;
	for (int i = 0; i < 70; i++)
		z70 += z;
	for (int i = 0; i < 65; i++)
		z65 += z;
	Exec("_App.RegWriteString(0, 's', '" + z70 + "')");
	EXPECT_EQ(z65, Eval("_App.RegReadString(0, 's')"));
	Exec("_App.RegWriteString(0, 'f', 'abc')");
	EXPECT_EQ("0", Eval("_App.RegReadFloat(0, 'f')"));
	EXPECT_EQ("0", Eval("_App.RegReadInt(0, 'f')")) << "a string is no integer";

	Exec("_App.RegWriteInt(0, 'keep', 12)");
	// The store's parent is now an ordinary file, so no folder can be made beneath it. The
	// variable is changed in mid-run, so the entries have to follow its present value.
	m_tmp.Write("notafolder", "x");
	setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/notafolder").c_str(), 1);
	Exec("_App.RegWriteInt(0, 'i', 5); _App.RegWriteString(0, 's', 'x'); _App.RegWriteFloat(0, 'f', 1)");
	EXPECT_EQ("0", Eval("_App.RegReadInt(0, 'i')"));
	// Without a store the string read gives nil, unlike a value missing from a working store,
	// which gives 65 zeros.
	EXPECT_EQ("nil", Eval("_App.RegReadString(0, 's')"));
	EXPECT_EQ("0", Eval("_App.RegReadFloat(0, 'f')"));
	setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/cfg").c_str(), 1);
	EXPECT_EQ("12", Eval("_App.RegReadInt(0, 'keep')")) << "the real store is untouched";
}

// Uses no fixture, because ShellLua's SetUp would point XDG_CONFIG_HOME at a new empty tree and
// the parent's value could not be found. The result is printed, since the parent sees only the
// output and the exit code.
TEST(ShellChild, ReadRegistry)
{
	if (!getenv("FIRE_SHELL_CHILD"))
		GTEST_SKIP() << "runs only as a child process of RegistryEntriesAndTheirDefaults";
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luaL_openlib(L, "_App", g_appShellFunctions, 0);
	ASSERT_EQ(0, luaL_dostring(L, "_App.RegSetSubKey('Software\\\\FireShell')\n"
	                              "print('SHARED=' .. _App.RegReadInt(0, 'shared'))"));
	lua_close(L);
}

} // namespace
