// s_dirlist_test.cpp: folder listings, sorting, copying, and FindAll across the search list.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "sys/s_dirlist.h"
#include "sys/s_file.h"

using namespace fire_test;

namespace {

// Runs listing, copy and name-collection calls against a small tree built anew for each test, with
// main as the working directory. A listing is filled by ListDir, ordered in place by Sort, turned
// into plain strings by Names so that a whole result compares at once, and given back with
// FreeList. The FindAll tests gather names inside the global g_fileSearch instead and read them by
// index up to NameCount. That list and the process working directory outlive a test, so the
// fixture resets both.
std::vector<std::string> Names(const SYS_filelist_s &list)
{
	std::vector<std::string> v;
	for (int i = 0; i < list.count; i++)
		v.push_back(U8(SYS_CFileList::GetName(&list, i)));
	return v;
}

class DirList : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(getcwd(m_oldCwd, sizeof(m_oldCwd)));
		// The mixed capitals matter: a byte-order sort would put Other and Sub before b.lua, while
		// the expected order ignores case.
		m_tmp.Write("src/b.lua", "b");
		m_tmp.Write("src/A.lua", "a");
		m_tmp.Write("src/readme", "r");
		m_tmp.Write("src/Sub/c.lua", "c");
		m_tmp.Write("src/Sub/Deep/d.txt", "d");
		m_tmp.Write("src/Other/e.txt", "e");
		m_tmp.Write("main/.keep", "");
		// Must come before SYS_DirInitMain, which takes the main folder from the working
		// directory.
		ASSERT_EQ(chdir((m_tmp.Path() + "/main").c_str()), 0);
		setenv("XDG_DATA_HOME", (m_tmp.Path() + "/xdg").c_str(), 1);
		g_fileSearch.Clear();
		// Clear closes archives but leaves their entries in the list, so this loop takes entries
		// out one per call until none is left.
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		SYS_DirInitMain();
	}
	void TearDown() override
	{
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		// m_tmp is destroyed only after TearDown, so the process steps out of the tree first.
		ASSERT_EQ(chdir(m_oldCwd), 0);
	}
	std::u16string W(const std::string &rel) const { return WinPath(m_tmp.Path() + "/" + rel); }

	TempDir m_tmp;
	char m_oldCwd[4096];
};

} // namespace

TEST_F(DirList, ModesRecursionAndSorts)
{
	SYS_CFileList lister;
	SYS_filelist_s list;
	struct Case
	{
		int mode, recurse;
		std::vector<std::string> sorted;
	} cases[] = {
	    {FILELIST_ALL, 0, {"A.lua", "b.lua", "Other", "readme", "Sub"}},
	    {FILELIST_FOLDERS, 0, {"Other", "Sub"}},
	    {FILELIST_FILES, 0, {"A.lua", "b.lua", "readme"}},
	    {FILELIST_FILES, 1, {"A.lua", "b.lua", "Other\\e.txt", "readme", "Sub\\c.lua", "Sub\\Deep\\d.txt"}},
	    {FILELIST_FOLDERS, 1, {"Other", "Sub", "Sub\\Deep"}},
	};
	for (const Case &c : cases) {
		lister.ListDir(W("src").c_str(), u"*.*", &list, c.mode, c.recurse);
		SYS_CFileList::Sort(&list, 1);
		EXPECT_EQ(Names(list), c.sorted) << "mode " << c.mode << " recurse " << c.recurse;
		// Sorts the same list again in descending order; the names are distinct, so the result
		// must be the exact reverse.
		SYS_CFileList::Sort(&list, 0);
		std::vector<std::string> desc(c.sorted.rbegin(), c.sorted.rend());
		EXPECT_EQ(Names(list), desc);
		// The list is reused by the next case, so its names are given back before ListDir fills it
		// again.
		SYS_CFileList::FreeList(&list);
		EXPECT_EQ(list.count, 0);
	}
	// The process current directory is given back.
	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
	EXPECT_EQ(std::string(cwd), m_tmp.Path() + "/main");
}

TEST_F(DirList, PatternsIndexesAndFailures)
{
	SYS_CFileList lister;
	SYS_filelist_s list;
	// Neither SRC nor *.LUA has the case used on disk, so both the folder and the pattern must
	// match without regard to case.
	lister.ListDir(W("SRC").c_str(), u"*.LUA", &list, FILELIST_ALL, 1);
	SYS_CFileList::Sort(&list, 1);
	// Only folders that match the pattern are walked: Sub does not match "*.LUA".
	EXPECT_EQ(Names(list), (std::vector<std::string>{"A.lua", "b.lua"}));
	// A negative index answers with the first name, while an index equal to the count gives null.
	EXPECT_EQ(U8(SYS_CFileList::GetName(&list, -3)), "A.lua");
	EXPECT_EQ(SYS_CFileList::GetName(&list, 2), nullptr);
	SYS_CFileList::FreeList(&list);

	lister.ListDir(W("src").c_str(), u"*.none", &list, FILELIST_ALL, 0); // logs, empty
	EXPECT_EQ(list.count, 0);
	EXPECT_EQ(list.first, nullptr);
	EXPECT_EQ(SYS_CFileList::GetName(&list, 0), nullptr);

	// A folder that cannot be entered lists nothing, not the current folder.
	m_tmp.Write("main/here.txt", "");
	lister.ListDir(W("nothere").c_str(), u"*.*", &list, FILELIST_ALL, 0);
	EXPECT_EQ(list.count, 0);
	// If the working directory were listed by mistake, here.txt and .keep would make this count
	// nonzero.
	lister.ListDir(std::u16string(400, u'x').c_str(), u"*.*", &list, FILELIST_ALL, 0);
	EXPECT_EQ(list.count, 0);
}

TEST_F(DirList, DirCopyCopiesFilesAndSkipsFolders)
{
	m_tmp.Write("dst/.keep", "");
	// FILELIST_ALL puts Other and Sub in the listing too; they are passed over and the copy still
	// returns 0.
	EXPECT_EQ(SYS_DirCopy(W("dst").c_str(), W("src").c_str(), u"*.*", FILELIST_ALL, 0), 0);
	EXPECT_EQ(ReadFile(m_tmp.Path() + "/dst/A.lua"), "a");
	EXPECT_EQ(ReadFile(m_tmp.Path() + "/dst/readme"), "r");
	EXPECT_EQ(access((m_tmp.Path() + "/dst/Sub").c_str(), F_OK), -1);
}

TEST_F(DirList, FindAllCollectsEachNameOnceSorted)
{
	m_tmp.Write("main/boot.lua", "");
	m_tmp.Write("main/Readme.txt", "");
	m_tmp.Write("p1/b.LUA", "");
	m_tmp.Write("p1/zeta.lua", "");
	MfWriter mf;
	mf.Add(u"BOOT.lua", "x");
	mf.Add(u"arch.lua", "y");
	mf.Add(u"tex.dds", "z");
	ASSERT_TRUE(mf.Save(m_tmp.Path() + "/p.mf"));
	ASSERT_TRUE(g_fileSearch.AddPath(W("src").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(W("p1").c_str()));
	ASSERT_TRUE(g_fileSearch.AddPath(W("gone").c_str())); // cannot be entered: logged, skipped
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W("p.mf").c_str()));

	std::vector<std::string> got;
	// main gives boot.lua, src gives A.lua and b.lua, p1 gives zeta.lua and the archive adds
	// arch.lua; its BOOT.lua is a repeat and tex.dds lacks the pattern.
	ASSERT_EQ(g_fileSearch.FindAll(u".lua", nullptr), 5);
	for (int i = 0; i < g_fileSearch.NameCount(); i++)
		got.push_back(U8(g_fileSearch.Name(i)));
	// Case-sensitive patterns, case-insensitive duplicates: "b.LUA" does not contain ".lua".
	EXPECT_EQ(got, (std::vector<std::string>{"A.lua", "arch.lua", "b.lua", "boot.lua", "zeta.lua"}));
	EXPECT_EQ(g_fileSearch.Name(5), nullptr);

	got.clear();
	// A name must contain both patterns: Readme.txt does, but readme has no dot and tex.dds has no
	// "a".
	ASSERT_EQ(g_fileSearch.FindAll(u".", u"a"), 6);
	for (int i = 0; i < g_fileSearch.NameCount(); i++)
		got.push_back(U8(g_fileSearch.Name(i)));
	EXPECT_EQ(got,
	          (std::vector<std::string>{"A.lua", "arch.lua", "b.lua", "boot.lua", "Readme.txt", "zeta.lua"}));
	// Every name of every place: main (also current), src, p1 and the archive, folders included.
	EXPECT_EQ(g_fileSearch.FindAll(nullptr, nullptr), 11);
	// A folder that cannot be entered adds nothing, not the names of the folder that is current.
	EXPECT_EQ(g_fileSearch.CollectDir(W("gone").c_str(), nullptr, nullptr), 0);
	// CollectDir keeps the names already gathered. The 11 are three from main, five from src,
	// zeta.lua from p1, and arch.lua and tex.dds from the archive; b.LUA and BOOT.lua are repeats.
	EXPECT_EQ(g_fileSearch.NameCount(), 11);
	g_fileSearch.Clear();
	EXPECT_EQ(g_fileSearch.NameCount(), 0);
}

TEST_F(DirList, DirCopyOfSubfoldersSkipsThoseMissingAtTheDestination)
{
	m_tmp.Write("dst/Sub/.keep", ""); // Sub is there, Sub\Deep and Other are not
	// Other\e.txt and Sub\Deep\d.txt have no folder to land in, so they are left out without
	// turning the result into a failure.
	EXPECT_EQ(SYS_DirCopy(W("dst").c_str(), W("src").c_str(), u"*.*", FILELIST_FILES, 1), 0);
	EXPECT_EQ(ReadFile(m_tmp.Path() + "/dst/Sub/c.lua"), "c");
	EXPECT_EQ(ReadFile(m_tmp.Path() + "/dst/b.lua"), "b");
	EXPECT_EQ(ReadFile(m_tmp.Path() + "/dst/readme"), "r");
	EXPECT_EQ(access((m_tmp.Path() + "/dst/Other").c_str(), F_OK), -1);
	EXPECT_EQ(access((m_tmp.Path() + "/dst/Sub/Deep").c_str(), F_OK), -1);
	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
	EXPECT_EQ(std::string(cwd), m_tmp.Path() + "/main");
}

TEST_F(DirList, FindAllSkipsClosedArchivesAndKeepsTheCurrentFolder)
{
	MfWriter mf;
	mf.Add(u"only_in_archive.lua", "x");
	ASSERT_TRUE(mf.Save(m_tmp.Path() + "/p.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(W("p.mf").c_str()));
	m_tmp.Write("main/cur/here.lua", "");
	ASSERT_TRUE(SYS_DirInitCurrent(u"cur"));
	ASSERT_EQ(g_fileSearch.FindAll(u".lua", nullptr), 2);
	EXPECT_EQ(U8(g_fileSearch.Name(0)), "here.lua");
	EXPECT_EQ(U8(g_fileSearch.Name(1)), "only_in_archive.lua");
	char cwd[4096];
	ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
	// FindAll also looks in main and must come back to cur, the folder that was current before the
	// call.
	EXPECT_EQ(std::string(cwd), m_tmp.Path() + "/main/cur");
	g_fileSearch.Clear(); // the archive is closed, its entry stays
	ASSERT_EQ(g_fileSearch.FindAll(u".lua", nullptr), 1);
	EXPECT_EQ(U8(g_fileSearch.Name(0)), "here.lua");
}

TEST_F(DirList, FindAllSortsLongCollectionsWithoutCase)
{
	// Enough names for the quicksort to run, not only the insertion sort.
	std::vector<std::string> want;
	for (int i = 0; i < 300; i++) {
		// 7919 and 300 share no factor, so k takes every value from 0 to 299 once: 0, 119, 238, 57
		// and so on.
		const int k = (i * 7919) % 300; // made in a scrambled order
		// Multiples of three get capitals, so A_F1000 is followed by a_f1001; a byte-order sort
		// would group the capitals first. Adding 1000 keeps four digits, so text order equals
		// number order.
		std::string name = (k % 3 ? "a_f" : "A_F") + std::to_string(1000 + k);
		m_tmp.Write("many/" + name, "");
		want.push_back(name);
	}
	std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
		return strcasecmp(a.c_str(), b.c_str()) < 0;
	});
	ASSERT_TRUE(g_fileSearch.AddPath(W("many").c_str()));
	// The underscore keeps .keep, found in main, out of the count.
	ASSERT_EQ(g_fileSearch.FindAll(u"_", nullptr), 300);
	std::vector<std::string> got;
	for (int i = 0; i < g_fileSearch.NameCount(); i++)
		got.push_back(U8(g_fileSearch.Name(i)));
	EXPECT_EQ(got, want);
}
