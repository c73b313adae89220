// win_file_test.cpp: the Win32 file layer over POSIX: the path boundary, wildcards, directory
// search, files and the special folders, on real temporary trees.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_folders.h"

using namespace fire_test;

TEST(WinPath, BackslashesDrivesAndCaseAreResolved)
{
	TempDir tmp;
	tmp.Write("Data/Scripts/Main.lua", "x");
	const std::u16string root = WinPath(tmp.Path());
	std::string lp;

	// The exact spelling and the Windows spellings all reach the same file.
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\Data\\Scripts\\Main.lua").c_str(), lp));
	EXPECT_EQ(lp, tmp.Path() + "/Data/Scripts/Main.lua");
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\DATA\\scripts\\mAIN.LUA").c_str(), lp));
	EXPECT_EQ(lp, tmp.Path() + "/Data/Scripts/Main.lua");
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\\\data/scripts\\\\main.lua").c_str(), lp));
	EXPECT_EQ(lp, tmp.Path() + "/Data/Scripts/Main.lua");
	// A new file keeps its own name in the folder's real spelling.
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\data\\NEW.txt").c_str(), lp));
	EXPECT_EQ(lp, tmp.Path() + "/Data/NEW.txt");
	// Relative names stay relative to the process current directory.
	ASSERT_TRUE(WIN_PathToLinux(u"a\\b.txt", lp));
	EXPECT_EQ(lp, "a/b.txt");
	EXPECT_TRUE(root.rfind(u"C:\\", 0) == 0);
}

TEST(WinPath, LengthIsBoundedToMaxPath)
{
	std::string lp;
	std::u16string ok(MAX_PATH - 1, u'a'), tooLong(MAX_PATH, u'a');
	EXPECT_TRUE(WIN_PathToLinux(ok.c_str(), lp));
	EXPECT_FALSE(WIN_PathToLinux(tooLong.c_str(), lp));
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
	EXPECT_EQ(CreateFileW(tooLong.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
	          INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetFileAttributesW(std::u16string(5000, u'b').c_str()), INVALID_FILE_ATTRIBUTES);
	EXPECT_FALSE(WIN_PathToLinux(nullptr, lp));
}

TEST(WinWildcard, MatchesAsWindowsDoes)
{
	struct Case
	{
		const char16_t *pattern, *name;
		bool match;
	} cases[] = {
	    {u"*.*", u"readme", true},
	    {u"*.*", u"a.b.c", true},
	    {u"*", u"x", true},
	    {u"*.lua", u"MAIN.LUA", true},
	    {u"*.lua", u"main.luac", false},
	    {u"m?in.*", u"Main.fx", true},
	    {u"m?in.*", u"min.fx", false},
	    {u"a*b*c", u"aXXbYYc", true},
	    {u"a*b*c", u"aXXbYY", false},
	    {u"*.", u"noext", true},
	    {u"*.", u"has.ext", false},
	    {u"data.*", u"data", true},
	    {u"\u0416*", u"\u0436ук", true},
	    {u"", u"a", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(WIN_WildcardMatch(c.pattern, c.name), c.match) << U8(c.pattern) << " ~ " << U8(c.name);
}

TEST(WinFind, ListsInNameOrderWithAttributes)
{
	TempDir tmp;
	tmp.Write("b.lua", "12345");
	tmp.Write("A.lua", "");
	tmp.Write("readme", "");
	tmp.Write("Sub/c.lua", "");
	const std::u16string root = WinPath(tmp.Path());

	WIN32_FIND_DATAW fd;
	std::vector<std::string> names;
	HANDLE h = FindFirstFileW((root + u"\\*.*").c_str(), &fd);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	do {
		names.push_back(U8(fd.cFileName));
		if (names.back() == "b.lua") {
			EXPECT_EQ(fd.nFileSizeLow, 5u);
		}
		if (names.back() == "Sub") {
			EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
		}
	} while (FindNextFileW(h, &fd));
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
	EXPECT_TRUE(FindClose(h));
	EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.lua", "b.lua", "readme", "Sub"}));

	EXPECT_EQ(FindFirstFileW((root + u"\\*.psh").c_str(), &fd), INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
	EXPECT_EQ(FindFirstFileW((root + u"\\nothere\\*.*").c_str(), &fd), INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(WinFileIo, ReadWriteSeekAndShortRead)
{
	TempDir tmp;
	const std::u16string path = WinPath(tmp.Path()) + u"\\F.bin";
	HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	DWORD n = 0;
	EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
	EXPECT_EQ(n, 10u);
	EXPECT_TRUE(CloseHandle(h));

	h = CreateFileW((WinPath(tmp.Path()) + u"\\f.BIN").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
	                OPEN_EXISTING, 0, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetFileSize(h, nullptr), 10u);
	EXPECT_EQ(SetFilePointer(h, 7, nullptr, FILE_BEGIN), 7u);
	char buf[8] = {};
	EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr)); // the end of the file is not an error
	EXPECT_EQ(n, 3u);
	EXPECT_EQ(std::string(buf, 3), "789");
	EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
	FILETIME w, local;
	SYSTEMTIME st;
	EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
	EXPECT_TRUE(FileTimeToLocalFileTime(&w, &local));
	EXPECT_TRUE(FileTimeToSystemTime(&local, &st));
	EXPECT_GE(st.wYear, 2020);
	CloseHandle(h);

	// Folders are neither opened nor deleted as files.
	EXPECT_EQ(CreateFileW(WinPath(tmp.Path()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
	          INVALID_HANDLE_VALUE);
	EXPECT_FALSE(DeleteFileW(WinPath(tmp.Path()).c_str()));
	EXPECT_TRUE(DeleteFileW(path.c_str()));
	EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WinFileIo, MoveFileExReplacesOnlyWhenAsked)
{
	TempDir tmp;
	const std::u16string dir = WinPath(tmp.Path());
	tmp.Write("new.tmp", "new");
	tmp.Write("Old.txt", "old");
	EXPECT_FALSE(MoveFileExW((dir + u"\\new.tmp").c_str(), (dir + u"\\old.txt").c_str(), 0));
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
	// The new name is found without regard to case, as the file it replaces.
	EXPECT_TRUE(
	    MoveFileExW((dir + u"/NEW.tmp").c_str(), (dir + u"\\old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
	EXPECT_EQ(fire_test::ReadFile(tmp.Path() + "/Old.txt"), "new");
	EXPECT_FALSE(PathExists(tmp.Path() + "/new.tmp"));
	// A folder is not replaced by a file.
	tmp.Write("sub/x", "x");
	EXPECT_FALSE(
	    MoveFileExW((dir + u"\\old.txt").c_str(), (dir + u"\\sub").c_str(), MOVEFILE_REPLACE_EXISTING));
	EXPECT_EQ(fire_test::ReadFile(tmp.Path() + "/Old.txt"), "new");
	EXPECT_TRUE(MoveFileExW((dir + u"\\old.txt").c_str(), (dir + u"\\sub\\y").c_str(), 0));
	EXPECT_EQ(fire_test::ReadFile(tmp.Path() + "/sub/y"), "new");
}

TEST(WinFolders, CurrentDirectoryAndXdgFolders)
{
	TempDir tmp;
	char old[4096];
	ASSERT_TRUE(getcwd(old, sizeof(old)));
	tmp.Write("Game/x", "");
	ASSERT_TRUE(SetCurrentDirectoryW((WinPath(tmp.Path()) + u"\\GAME").c_str()));
	char16_t cwd[MAX_PATH];
	ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
	EXPECT_EQ(std::u16string(cwd), WinPath(tmp.Path()) + u"\\Game");
	ASSERT_EQ(chdir(old), 0);

	const char *prev = getenv("XDG_DATA_HOME");
	std::string saved = prev ? prev : "";
	setenv("XDG_DATA_HOME", (tmp.Path() + "/share").c_str(), 1);
	char16_t path[MAX_PATH];
	EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
	EXPECT_EQ(std::u16string(path), WinPath(tmp.Path()) + u"\\share");
	EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path), S_OK);
	EXPECT_EQ(std::u16string(path), WinPath(tmp.Path()) + u"\\share\\all-users");
	EXPECT_EQ(GetFileAttributesW(path), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
	EXPECT_EQ(SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path), E_INVALIDARG);
	if (prev)
		setenv("XDG_DATA_HOME", saved.c_str(), 1);
	else
		unsetenv("XDG_DATA_HOME");
}

TEST(WinPath, SettledFolderListingsFollowChanges)
{
	// Listings are kept for folders unchanged for two seconds; a change must still be seen,
	// even one whose modification time is set back to the old value.
	TempDir tmp;
	tmp.Write("Dir/Alpha.txt", "a");
	tmp.Write("Here/Map.dat", "m");
	tmp.Write("There/Other.DAT", "o");
	const std::string dir = tmp.Path() + "/Dir";
	sleep(3);
	const std::u16string root = WinPath(dir);
	struct stat st;
	ASSERT_EQ(stat(dir.c_str(), &st), 0);
	std::string lp;
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\ALPHA.TXT").c_str(), lp));
	EXPECT_EQ(lp, dir + "/Alpha.txt");
	ASSERT_TRUE(WIN_PathToLinux((root + u"\\ALPHA.TXT").c_str(), lp)); // from the kept listing
	EXPECT_EQ(lp, dir + "/Alpha.txt");

	ASSERT_EQ(rename((dir + "/Alpha.txt").c_str(), (dir + "/Gamma.txt").c_str()), 0);
	const struct timespec back[2] = {st.st_atim, st.st_mtim};
	ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), back, 0), 0);
	EXPECT_EQ(GetFileAttributesW((root + u"\\alpha.txt").c_str()), INVALID_FILE_ATTRIBUTES);
	EXPECT_EQ(GetFileAttributesW((root + u"\\GAMMA.txt").c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);

	// Opening goes by the same lookup: a miss fails as not found without a second look at the
	// disk, while a new file is still made.
	EXPECT_EQ(
	    CreateFileW((root + u"\\ALPHA.TXT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
	    INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
	HANDLE h =
	    CreateFileW((root + u"\\New.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	CloseHandle(h);
	EXPECT_EQ(access((dir + "/New.txt").c_str(), F_OK), 0);

	// Bare names are looked for in the current folder; its listing is kept by where it is, so
	// moving to another folder never answers from the last one's.
	char old[4096];
	ASSERT_TRUE(getcwd(old, sizeof(old)));
	for (int pass = 0; pass < 2; pass++) {
		ASSERT_EQ(chdir((tmp.Path() + "/Here").c_str()), 0);
		ASSERT_TRUE(WIN_PathToLinux(u"MAP.DAT", lp));
		EXPECT_EQ(lp, "Map.dat");
		h = CreateFileW(u"map.DAT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
		EXPECT_NE(h, INVALID_HANDLE_VALUE);
		CloseHandle(h);
		ASSERT_EQ(chdir((tmp.Path() + "/There").c_str()), 0);
		ASSERT_TRUE(WIN_PathToLinux(u"other.dat", lp));
		EXPECT_EQ(lp, "Other.DAT");
		EXPECT_EQ(CreateFileW(u"map.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
		          INVALID_HANDLE_VALUE);
		EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
	}
	ASSERT_EQ(chdir(old), 0);
}
