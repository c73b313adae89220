// s_file_test.cpp: folders, raw file helpers and the file search list on real temporary trees.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "sys/dbg_console.h"
#include "sys/s_dirlist.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

using namespace fire_test;

namespace {

// A game folder "main" in a temporary tree, made the working directory; XDG folders point
// into the tree; the search list starts empty.
class FileLayer : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(getcwd(m_oldCwd, sizeof(m_oldCwd)));
		m_tmp.Write("main/.keep", "");
		// SYS_DirInitMain below reads the working directory, so the change of folder has to come
		// first.
		ASSERT_EQ(chdir((m_tmp.Path() + "/main").c_str()), 0);
		// SYS_DirUserInit makes its folder below this one, so pointing it into the tree keeps the
		// tests out of the real user's data.
		setenv("XDG_DATA_HOME", (m_tmp.Path() + "/xdg").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/xdgc").c_str(), 1);
		ResetList();
		// These are globals that SYS_DirUserInit fills; blanking them keeps a user folder from one
		// test out of the lookups of the next.
		g_dirUser[0] = g_dirAllUsers[0] = 0;
		SYS_DirInitMain();
	}
	void TearDown() override
	{
		ResetList();
		g_dirUser[0] = g_dirAllUsers[0] = 0;
		ASSERT_EQ(chdir(m_oldCwd), 0);
	}
	// Clear closes the archives but their entries stay, so the loop then removes entries one by
	// one until RemoveArchive reports that nothing matched.
	static void ResetList()
	{
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
	}
	std::string Root() const { return m_tmp.Path(); }
	std::u16string W(const std::string &rel) const { return WinPath(m_tmp.Path() + "/" + rel); }
	// The content Find leads to: "mf:<data>" for an archive, the file's bytes for disk.
	std::string FindContent(const std::u16string &name)
	{
		void *where = nullptr;
		unsigned size = 0;
		// The result decides what where points to: 2 means a CMultiFile, 1 means the text of a
		// disk path, and 0 leaves it null. The casts below rely on this.
		int r = g_fileSearch.Find(name.c_str(), &where, &size);
		if (r == 2) {
			void *buf = nullptr;
			// Asks the archive with the full requested name again, since Find hands back the
			// archive and not the entry. On return size is the length of the loaded data.
			EXPECT_TRUE(((CMultiFile *)where)->Load(name.c_str(), &buf, &size));
			std::string s((const char *)buf, size);
			SYS_FileFree(&buf);
			return "mf:" + s;
		}
		if (r == 1) {
			void *buf = nullptr;
			unsigned n = 0;
			// With a null buffer and offset -1 the whole file is loaded into a new block, which
			// SYS_FileFree must release.
			EXPECT_EQ(SYS_FileLoad((const char16_t *)where, &buf, &n, -1), 0);
			std::string s((const char *)buf, n);
			SYS_FileFree(&buf);
			return s;
		}
		EXPECT_EQ(where, nullptr);
		return "";
	}

	TempDir m_tmp;
	char m_oldCwd[4096];
};

} // namespace

TEST_F(FileLayer, FoldersStartFromTheWorkingDirectory)
{
	// The main folder is stored with a closing backslash, and the current folder starts out as the
	// same text.
	EXPECT_EQ(std::u16string(g_dirMain), W("main") + u"\\");
	EXPECT_EQ(std::u16string(g_dirCurrent), std::u16string(g_dirMain));
	m_tmp.Write("main/Levels/one/x", "");
	// The slash becomes a backslash and the typed capitals stay in g_dirCurrent, while the process
	// enters the folder as it is spelled on disk, Levels/one.
	EXPECT_TRUE(SYS_DirInitCurrent(u"levels/ONE"));
	EXPECT_EQ(std::u16string(g_dirCurrent), W("main") + u"\\levels\\ONE");
	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
	EXPECT_EQ(std::string(cwd), Root() + "/main/Levels/one");
	// A folder that is not there keeps the text but reports failure.
	EXPECT_FALSE(SYS_DirSetCurrent((W("main") + u"\\nothere").c_str()));
	EXPECT_EQ(std::u16string(g_dirCurrent), W("main") + u"\\nothere");
	// A name of 300 units is refused.
	EXPECT_FALSE(SYS_DirInitCurrent(std::u16string(300, u'x').c_str()));
}

TEST_F(FileLayer, FindFollowsThePrecedenceOfPlaces)
{
	// The same base name in every place, each copy with its own content.
	m_tmp.Write("main/cur/nm/same.txt", "name");
	m_tmp.Write("main/cur/same.txt", "current");
	m_tmp.Write("paths/p1/same.txt", "path1");
	m_tmp.Write("paths/p2/same.txt", "path2");
	m_tmp.Write("main/same.txt", "main");
	MfWriter mf;
	mf.Add(u"same.txt", "archive");
	ASSERT_TRUE(mf.Save(Root() + "/pack.mf"));

	// Set before the lookups because the requested name is tried below the current folder, here
	// main/cur.
	ASSERT_TRUE(SYS_DirInitCurrent(u"cur\\"));
	ASSERT_TRUE(g_fileSearch.AddPath(W("paths/p1").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(W("paths/p2").c_str()));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W("pack.mf").c_str()));
	ASSERT_TRUE(SYS_DirUserInit(u"MyGame"));
	m_tmp.Write("xdg/MyGame/same.txt", "user");

	// The folder part nm serves only the lookup of the name itself; the other places are asked for
	// the base name. The capitals make every lookup depend on matching without case.
	const std::u16string name = u"nm\\SAME.TXT";
	EXPECT_EQ(FindContent(name), "mf:archive");
	// A folder part is ignored by the archive lookup.
	EXPECT_EQ(FindContent(u"no\\such\\folder\\Same.Txt"), "mf:archive");

	g_fileSearch.Clear(); // archives closed; the entries stay and are skipped
	EXPECT_EQ(FindContent(name), "user");
	// From here on, removing the copy that just answered uncovers the next place: user folder, the
	// name as given, current folder, p1, p2 and last main.
	unlink((Root() + "/xdg/MyGame/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "name"); // the name itself, below the current folder
	unlink((Root() + "/main/cur/nm/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "current");
	unlink((Root() + "/main/cur/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "path1");
	unlink((Root() + "/paths/p1/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "path2");
	unlink((Root() + "/paths/p2/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "main");
	unlink((Root() + "/main/same.txt").c_str());
	EXPECT_EQ(FindContent(name), "");
}

TEST_F(FileLayer, FindNeverProbesTheRootForAnUnsetFolder)
{
	// A folder not set yet is skipped: "" + "\" + name would ask the root of the tree. The
	// base name "etc/passwd" ("/" does not end a folder part) names a file there on any system.
	ASSERT_EQ(SYS_FileIsPresent(u"\\etc/passwd"), 1);
	// Guards the premise: with either folder set, the joined path would no longer start at the
	// root and the test would prove nothing.
	ASSERT_EQ(g_dirUser[0], 0);
	ASSERT_EQ(g_dirAllUsers[0], 0);
	// Starts as a non-null marker, so the check below shows that Find itself writes null on a
	// miss.
	void *where = (void *)1;
	EXPECT_EQ(g_fileSearch.Find(u"etc/passwd", &where, nullptr), 0);
	EXPECT_EQ(where, nullptr);
	// The same with the main and current folders unset, as before start-up.
	char16_t mainDir[MAX_PATH], curDir[MAX_PATH];
	// The saved copies are put back at the end, because the lookup needs both globals blank for a
	// moment.
	memcpy(mainDir, g_dirMain, sizeof(mainDir));
	memcpy(curDir, g_dirCurrent, sizeof(curDir));
	g_dirMain[0] = g_dirCurrent[0] = 0;
	EXPECT_EQ(g_fileSearch.Find(u"x\\etc/passwd", &where, nullptr), 0);
	memcpy(g_dirMain, mainDir, sizeof(mainDir));
	memcpy(g_dirCurrent, curDir, sizeof(curDir));
}

TEST_F(FileLayer, OverlongNamesAreNotFoundAndNothingRunsOver)
{
	m_tmp.Write("main/short.txt", "s");
	ASSERT_TRUE(g_fileSearch.AddPath(W("main").c_str()));
	void *where = nullptr;
	// Five units short of MAX_PATH, this name fits by itself but runs past the limit once the
	// folder is put in front of it.
	const std::u16string longBase(MAX_PATH - 5, u'q');
	EXPECT_EQ(g_fileSearch.Find(longBase.c_str(), &where, nullptr), 0);
	// The name as given is far too long to try, yet Find must go on to the base name, which is
	// there in main.
	const std::u16string huge = std::u16string(2000, u'd') + u"\\short.txt";
	EXPECT_EQ(g_fileSearch.Find(huge.c_str(), &where, nullptr), 1); // the base name still is short
	EXPECT_EQ(g_fileSearch.Find(std::u16string(5000, u'z').c_str(), &where, nullptr), 0);
	EXPECT_FALSE(g_fileSearch.AddPath(std::u16string(300, u'p').c_str()));
	EXPECT_FALSE(g_fileSearch.AddMultiFile(std::u16string(300, u'p').c_str()));
	EXPECT_FALSE(SYS_DirUserInit(std::u16string(300, u'u').c_str()));
	EXPECT_EQ(SYS_FileIsPresent(std::u16string(400, u'f').c_str()), 0);
}

TEST_F(FileLayer, AddPathAndRemovePath)
{
	ASSERT_TRUE(g_fileSearch.AddPath(u"common\\"));
	// A relative path is stored behind the current folder with a backslash between. g_dirCurrent
	// already ends in one here, so the stored text holds a doubled backslash.
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), std::u16string(g_dirCurrent) + u"\\common\\");
	ASSERT_TRUE(g_fileSearch.AddPath(u"C:\\abs\\dir"));
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(1).path), u"C:\\abs\\dir");

	// RemovePath takes writable text, hence the array. It does not put the current folder in front
	// as AddPath does, so the same relative text finds no entry.
	char16_t rel[] = u"common\\";
	EXPECT_FALSE(g_fileSearch.RemovePath(rel)); // entries are absolute
	// An absolute path matches after doubled backslashes are collapsed on both sides.
	std::u16string abs = std::u16string(g_dirCurrent) + u"\\COMMON\\";
	// Copied with its terminator into a writable buffer. COMMON against the stored common also
	// shows that the comparison ignores case.
	std::vector<char16_t> buf(abs.begin(), abs.end());
	buf.push_back(0);
	EXPECT_TRUE(g_fileSearch.RemovePath(buf.data()));
	EXPECT_EQ(g_fileSearch.EntryCount(), 1);
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), u"C:\\abs\\dir");
}

TEST_F(FileLayer, AddMultiFileRefusesBadArchives)
{
	MfWriter bad;
	bad.magic = 0xBABAFFBB;
	ASSERT_TRUE(bad.Save(Root() + "/bad.mf"));
	EXPECT_FALSE(g_fileSearch.AddMultiFile(W("bad.mf").c_str()));
	EXPECT_FALSE(g_fileSearch.AddMultiFile(W("missing.mf").c_str()));
	// Neither the wrong header value nor the absent file may leave an entry behind in the list.
	EXPECT_EQ(g_fileSearch.EntryCount(), 0);
}

TEST_F(FileLayer, ArchiveMountedByARelativeNameOutlivesAChangeOfFolder)
{
	MfWriter mf;
	mf.Add(u"level.txt", "from the archive");
	// Writing an empty file first brings main/data into being; Save then replaces that file with
	// the archive.
	m_tmp.Write("main/data/Pack.mf", "");
	ASSERT_TRUE(mf.Save(Root() + "/main/data/Pack.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(u"DATA\\pack.mf"));
	// The current folder is put in front when the archive is mounted, so the entry no longer
	// depends on the working directory. The typed capitals are kept.
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), std::u16string(g_dirCurrent) + u"\\DATA\\pack.mf");
	m_tmp.Write("elsewhere/.keep", "");
	ASSERT_TRUE(SYS_DirSetCurrent(W("elsewhere").c_str()));
	// Loading still works from another folder; a path kept as DATA\pack.mf would now be looked for
	// below elsewhere.
	EXPECT_EQ(FindContent(u"level.txt"), "mf:from the archive");
}

TEST_F(FileLayer, RawHelpers)
{
	const std::u16string f = W("main/a.bin");
	EXPECT_EQ(SYS_FileSaveRaw(f.c_str(), "abcdef", 6), 0);
	// Written as a.bin and asked for as A.BIN: the helper finds the file without regard to case.
	EXPECT_EQ(SYS_FileGetSize(W("main/A.BIN").c_str()), 6u);
	EXPECT_EQ(SYS_FileIsPresent(f.c_str()), 1);
	EXPECT_EQ(SYS_FileIsPresent(W("main").c_str()), 0); // a folder never counts

	char buf[8];
	memset(buf, '#', sizeof(buf));
	// Asks for 8 bytes from offset 2 of a 6-byte file: "cdef" is read and the last four bytes keep
	// their fill.
	EXPECT_EQ(SYS_FileLoadRaw(f.c_str(), buf, 8, 2), 0); // shorter file: the rest is left
	EXPECT_EQ(std::string(buf, 8), "cdef####");
	EXPECT_EQ(SYS_FileLoadRaw(W("main/none").c_str(), buf, 8, 0), 1);
	EXPECT_EQ(SYS_FileLoadExact(f.c_str(), buf, 8, 2), 1); // short read is a failure here
	EXPECT_EQ(SYS_FileLoadExact(f.c_str(), buf, 4, 2), 0);

	void *p = nullptr;
	unsigned size = 0;
	// A null pointer makes SYS_FileLoad allocate the block and report its size, and SYS_FileFree
	// sets the pointer back to null.
	EXPECT_EQ(SYS_FileLoad(f.c_str(), &p, &size, -1), 0);
	EXPECT_EQ(std::string((char *)p, size), "abcdef");
	SYS_FileFree(&p);
	EXPECT_EQ(p, nullptr);

	// The destination comes first and the source second.
	EXPECT_EQ(SYS_FileCopy(W("main/b.bin").c_str(), f.c_str()), 0);
	EXPECT_EQ(ReadFile(Root() + "/main/b.bin"), "abcdef");
	EXPECT_EQ(SYS_FileCopy(W("main/c.bin").c_str(), W("main/none").c_str()), 1);

	m_tmp.Write("main/empty", "");
	p = nullptr;
	// An empty file counts as a failed load, so no block is made and there is nothing to free.
	EXPECT_EQ(SYS_FileLoad(W("main/empty").c_str(), &p, &size, 0), 1);
	EXPECT_EQ(p, nullptr);

	EXPECT_EQ(SYS_FileDelete(f.c_str()), 0);
	EXPECT_EQ(SYS_FileDelete(f.c_str()), 1);

	// Creating a folder that already exists reports false, both for main and for the second try at
	// newdir.
	EXPECT_FALSE(SYS_DirCreate(W("main").c_str()));
	EXPECT_TRUE(SYS_DirCreate(W("main/newdir").c_str()));
	EXPECT_FALSE(SYS_DirCreate(W("main/newdir").c_str()));
}

TEST_F(FileLayer, CompareTimeToTheSecond)
{
	const std::string a = m_tmp.Write("main/a", "1"), b = m_tmp.Write("main/b", "2");
	// Sets access and modification time alike, with nanoseconds, so that the tests control the
	// part below one second.
	auto setTime = [](const std::string &p, time_t s, long ns) {
		struct timespec t[2] = {{s, ns}, {s, ns}};
		ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
	};
	setTime(a, 1700000000, 100);
	// Nearly 0.9 seconds apart but within the same second, so the two files compare as equal.
	setTime(b, 1700000000, 900000000);
	EXPECT_EQ(SYS_FileCompareTime(W("main/a").c_str(), W("main/b").c_str()), 0);
	setTime(b, 1700000001, 0);
	// -1 means the first file is older; swapping the arguments gives 1.
	EXPECT_EQ(SYS_FileCompareTime(W("main/a").c_str(), W("main/b").c_str()), -1);
	EXPECT_EQ(SYS_FileCompareTime(W("main/b").c_str(), W("main/a").c_str()), 1);
	setTime(b, 1600000000, 0); // another year
	EXPECT_EQ(SYS_FileCompareTime(W("main/a").c_str(), W("main/b").c_str()), 1);
	// A missing file on either side gives -1000, which cannot be mistaken for the ordinary results
	// -1, 0 and 1.
	EXPECT_EQ(SYS_FileCompareTime(W("main/none").c_str(), W("main/b").c_str()), -1000);
	EXPECT_EQ(SYS_FileCompareTime(W("main/a").c_str(), W("main/none").c_str()), -1000);
}

TEST_F(FileLayer, UserFolderIsMadeBelowTheXdgDataFolder)
{
	ASSERT_TRUE(SYS_DirUserInit(u"Fire Game"));
	EXPECT_EQ(std::u16string(g_dirUser), W("xdg/Fire Game") + u"\\");
	EXPECT_EQ(std::u16string(g_dirAllUsers), std::u16string(g_dirUser));
	struct stat st;
	EXPECT_EQ(stat((Root() + "/xdg/Fire Game").c_str(), &st), 0);
	// Setting up the user folder also adds it to the search list, so code that counts entries must
	// allow for it.
	ASSERT_EQ(g_fileSearch.EntryCount(), 1);
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), std::u16string(g_dirUser));
}

TEST_F(FileLayer, FailuresLogTheirLocationLines)
{
	// The console has to exist before the failures happen, since the log is read back from its
	// text.
	ASSERT_NE(S_ConsoleCreate(S_CONSOLE_WINDOW, nullptr, u"Console", nullptr, 0, 0, 640, 480), nullptr);
	::testing::internal::CaptureStdout();
	m_tmp.Write("main/src.txt", "s");
	MfWriter bad;
	bad.magic = 0x12345678;
	bad.Save(Root() + "/bad.mf");
	MfWriter cut;
	// No items are added but the header promises three, so the records would lie past the end of
	// the file.
	cut.countOverride = 3;
	cut.Save(Root() + "/cut.mf");

	SYS_FileGetSize(W("main/none").c_str());
	SYS_FileSaveRaw(W("main").c_str(), "x", 1); // a folder cannot be written as a file
	// The source exists but the folder main/no does not, so it is the destination that fails to
	// open.
	SYS_FileCopy(W("main/no/dst.txt").c_str(), W("main/src.txt").c_str());
	CMultiFile mf;
	mf.Open(W("bad.mf").c_str());
	mf.Open(W("cut.mf").c_str());
	SYS_CFileList lister;
	SYS_filelist_s list;
	lister.ListDir(W("main").c_str(), u"*.none", &list, FILELIST_ALL, 0);

	// Taken as a copy before the console is closed below.
	const std::string log = S_ConsoleText();
	::testing::internal::GetCapturedStdout();
	S_ConsoleClose();
	// Each text only has to occur somewhere in the log, so order and extra lines do not matter.
	// The number after "l:" is part of the expected text.
	for (const char *line :
	     {"eRR:l:545 f:SYS_FileGetSize file:s_file \neRR: Cannot find file to load:",
	      "eRR:l:516 f:SYS_FileSaveRaw file:s_file \neRR: Cannot Open Save File ",
	      "eRR:l:575 f:SYS_FileCopy file:s_file \neRR: SYS_FileCopy( ",
	      "eRR:l:1286 f:CMultiFile::Open file:s_file \neRR:WRONG file header\n",
	      "eRR:l:1277 f:CMultiFile::Open file:s_file \neRR:WRONG single file coordinates\n",
	      "eRR:l:660 f:SYS_CFileList::ProcessDir file:s_file \neRR:Invalid File Handle. Get "
	      "Last Error reports 2\neRR:Dir process[*.none] current["})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
}

TEST(FileStrings, CollapseAndReplace)
{
	struct Case
	{
		const char16_t *in, *out;
	} cases[] = {{u"a\\\\b", u"a\\b"},
	             {u"a\\\\\\b", u"a\\\\b"},
	             {u"a\\\\\\\\b", u"a\\\\b"},
	             {u"C:\\x\\\\y\\", u"C:\\x\\y\\"},
	             {u"", u""},
	             {u"\\\\", u"\\"}};
	for (const Case &c : cases) {
		// The collapse works in place, so each case gets a writable copy. The extra unit takes in
		// the terminator, which also gives the empty text a buffer of one.
		std::vector<char16_t> b(c.in, c.in + SYS_StrLenW(c.in) + 1);
		// One pass turns each pair into a single backslash and does not look at the result again:
		// three become two, four also become two.
		SYS_PathCollapse(b.data());
		EXPECT_EQ(std::u16string(b.data()), c.out);
	}
	char16_t s[] = u"a/b/c";
	EXPECT_TRUE(SYS_StrReplaceChar(s, u'/', u'\\'));
	EXPECT_EQ(std::u16string(s), u"a\\b\\c");
	char16_t e[] = u"";
	EXPECT_FALSE(SYS_StrReplaceChar(e, u'/', u'\\'));
}

TEST_F(FileLayer, SearchListLogLinesAndRemovalOrder)
{
	ASSERT_NE(S_ConsoleCreate(S_CONSOLE_WINDOW, nullptr, u"Console", nullptr, 0, 0, 640, 480), nullptr);
	::testing::internal::CaptureStdout();
	MfWriter a, b;
	a.Add(u"a.txt", "in a");
	b.Add(u"b.txt", "in b");
	ASSERT_TRUE(a.Save(Root() + "/a.mf"));
	ASSERT_TRUE(b.Save(Root() + "/b.mf"));
	m_tmp.Write("tiny.mf", "\xBA\xFF");
	m_tmp.Write("d1/.keep", "");

	EXPECT_FALSE(g_fileSearch.AddMultiFile(W("tiny.mf").c_str())); // header cannot be read
	char16_t none[] = u"C:\\nothing\\here";
	EXPECT_FALSE(g_fileSearch.RemovePath(none)); // empty list
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W("a.mf").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(W("d1").c_str()));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W("b.mf").c_str()));
	ASSERT_EQ(g_fileSearch.EntryCount(), 3);
	EXPECT_EQ(FindContent(u"a.txt"), "mf:in a");

	// Removing the first archive closes it; the last entry takes its place.
	std::u16string p = W("a.mf");
	p.insert(p.rfind(u'\\'), u"\\"); // a doubled backslash collapses before comparing
	std::vector<char16_t> buf(p.begin(), p.end());
	buf.push_back(0);
	EXPECT_TRUE(g_fileSearch.RemovePath(buf.data()));
	ASSERT_EQ(g_fileSearch.EntryCount(), 2);
	// The order goes from a.mf, d1, b.mf to b.mf, d1. Closing the gap by shifting would have given
	// d1, b.mf.
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), W("b.mf"));
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(1).path), W("d1"));
	EXPECT_EQ(FindContent(u"a.txt"), "");
	EXPECT_EQ(FindContent(u"b.txt"), "mf:in b");

	// RemoveArchive takes the entry out without closing the archive.
	CMultiFile *arch = g_fileSearch.Entry(0).archive;
	ASSERT_NE(arch, nullptr);
	EXPECT_TRUE(g_fileSearch.RemoveArchive(arch));
	EXPECT_FALSE(g_fileSearch.RemoveArchive(arch));
	ASSERT_EQ(g_fileSearch.EntryCount(), 1);
	EXPECT_EQ(std::u16string(g_fileSearch.Entry(0).path), W("d1"));
	// The archive still answers after leaving the list, so from here the caller owns it and has to
	// delete it.
	EXPECT_EQ(arch->FindEntry(u"b.txt", nullptr), 0);
	delete arch;

	m_tmp.Write("cd/.keep", "");
	EXPECT_TRUE(SYS_DirSetCurrent((W("cd")).c_str()));

	const std::string log = S_ConsoleText();
	::testing::internal::GetCapturedStdout();
	S_ConsoleClose();
	const std::string tiny = U8(W("tiny.mf"));
	for (const std::string &line :
	     {"eRR:CMultiFile::Open(" + tiny + ") \n", "eRR:Error opening mulitfile " + tiny + "\n",
	      std::string("eRR:can't remove path C:\\nothing\\here\n"), "setcurrdir " + U8(W("cd")) + "\n"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
}

TEST_F(FileLayer, LoadIntoACallersBufferAndSaveOverALongerFile)
{
	const std::u16string f = W("main/data.bin");
	ASSERT_EQ(SYS_FileSaveRaw(f.c_str(), "0123456789", 10), 0);
	ASSERT_EQ(SYS_FileSaveRaw(f.c_str(), "abcdef", 6), 0); // truncates what was there
	EXPECT_EQ(ReadFile(Root() + "/main/data.bin"), "abcdef");
	EXPECT_EQ(SYS_FileGetSize(f.c_str()), 6u);

	struct Case
	{
		unsigned size;
		int offset;
		const char *want; // the caller's 6-byte buffer afterwards
	} cases[] = {{3, 2, "cde###"}, {6, -1, "abcdef"}, {6, 4, "ef####"}, {2, 0, "ab####"}};
	// A non-null p means the data goes into the caller's memory. Size 6 at offset 4 finds only
	// "ef" and still returns 0 with size unchanged; offset -1 reads from the start.
	for (const Case &c : cases) {
		char mem[6];
		memset(mem, '#', sizeof(mem));
		void *p = mem;
		unsigned size = c.size;
		EXPECT_EQ(SYS_FileLoad(f.c_str(), &p, &size, c.offset), 0) << c.want;
		EXPECT_EQ(p, (void *)mem);
		EXPECT_EQ(size, c.size);
		EXPECT_EQ(std::string(mem, 6), c.want);
	}
	// A failure leaves a caller's buffer where it was: only blocks made here are freed.
	char mem[4] = {'k', 'e', 'e', 'p'};
	void *p = mem;
	unsigned size = 4;
	EXPECT_EQ(SYS_FileLoad(W("main/none").c_str(), &p, &size, 0), 1);
	EXPECT_EQ(p, (void *)mem);
	EXPECT_EQ(std::string(mem, 4), "keep");
	// Both a null argument and a pointer that is already null are accepted and reported as
	// success.
	EXPECT_TRUE(SYS_FileFree(nullptr));
	p = nullptr;
	EXPECT_TRUE(SYS_FileFree(&p));
}
