// win_registry_test.cpp: the registry store: types, sizes, case, atomic rewrite, and values that
// one process writes and a second one reads (child processes of this test binary).
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "common/testcommon.h"
#include "platform/win32/win_registry.h"

using namespace fire_test;

namespace {

// Exercises the registry calls against a store kept in files below XDG_CONFIG_HOME. The Registry
// fixture points that variable into its own temporary directory, and the tests then write values
// through one handle, read them back through another spelling or process, and inspect or damage
// the store's files directly. For persistence, the binary starts itself again with FIRE_REG_CHILD
// set, which turns RegistryChild.Run into the writer or the reader. Parent and child share only
// the directory and the values under kKey.
const char16_t *kKey = u"Software\\FireTest\\Game";

class Registry : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		// GTEST_SKIP returns from SetUp, so a child never reaches the setenv below and keeps the
		// config directory its parent passed in.
		if (getenv("FIRE_REG_CHILD"))
			GTEST_SKIP() << "child process run";
		// The last argument, 1, overwrites a value already set, so the tests stay out of the
		// user's real configuration and out of an earlier test's directory.
		setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/cfg").c_str(), 1);
	}
	TempDir m_tmp;
};

// Names starting with a dot are dropped, which also removes "." and "..". A directory that can't
// be opened gives an empty list, so a loop over the result then checks nothing.
std::vector<std::string> StoreFiles(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = opendir(dir.c_str())) {
		while (dirent *e = readdir(d))
			if (e->d_name[0] != '.')
				names.push_back(e->d_name);
		closedir(d);
	}
	return names;
}

TEST_F(Registry, TypedValuesRoundTripAndCompareWithoutCase)
{
	HKEY key = nullptr;
	DWORD disp = 0;
	ASSERT_EQ(ERROR_SUCCESS,
	          RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disp));
	// The store directory is fresh, so the key has to be reported as created, not opened.
	EXPECT_EQ((DWORD)REG_CREATED_NEW_KEY, disp);
	const DWORD v = 0xDEADBEEF;
	ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Volume", 0, REG_DWORD, (const BYTE *)&v, 4));
	// Quotes, a newline and non-ASCII letters would upset a line-based store that wrote them raw.
	// The text is 9 characters plus the terminator, so sizeof gives 20 bytes.
	const char16_t text[] = u"z\u00f3\u0142w \"x\"\n";
	ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Name", 0, REG_SZ, (const BYTE *)text, sizeof(text)));
	// A REG_DWORD is 4 bytes long; a size of 2 is refused.
	EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key, u"Bad", 0, REG_DWORD, (const BYTE *)&v, 2));
	RegCloseKey(key);

	// Another spelling of the key and the value names finds the same values.
	ASSERT_EQ(ERROR_SUCCESS,
	          RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\FIRETEST\\game\\", 0, KEY_READ, &key));
	DWORD type = 0, got = 0, size = 4;
	ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"VOLUME", nullptr, &type, (BYTE *)&got, &size));
	EXPECT_EQ((DWORD)REG_DWORD, type);
	EXPECT_EQ(v, got);
	// With no data pointer the call only reports the size: 0 goes in, 20 comes out, and the result
	// is still success.
	size = 0;
	ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size));
	EXPECT_EQ((DWORD)REG_SZ, type);
	EXPECT_EQ(sizeof(text), size);
	// Four units are 8 bytes, too few for the 20 stored, so the query fails but still reports the
	// size needed.
	char16_t small[4];
	DWORD smallSize = sizeof(small);
	EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"name", nullptr, &type, (BYTE *)small, &smallSize));
	EXPECT_EQ(sizeof(text), smallSize);
	char16_t back[32] = {};
	size = sizeof(back);
	ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"name", nullptr, &type, (BYTE *)back, &size));
	EXPECT_EQ(std::u16string(text), std::u16string(back));
	EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size));
	EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, u"Volume"));
	EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Volume", nullptr, &type, nullptr, &size));
	RegCloseKey(key);

	// The machine tree is separate; a missing key does not open.
	EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key));
	EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(nullptr, kKey, 0, KEY_READ, &key));
	// Windows limits a key name to 255 characters, so 300 in one component must be refused.
	std::u16string longKey(300, u'k');
	EXPECT_EQ(ERROR_INVALID_PARAMETER,
	          RegCreateKeyExW(HKEY_CURRENT_USER, longKey.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr));

	// One file per key, no temporary file left behind by the rewrites.
	for (const std::string &f : StoreFiles(m_tmp.Path() + "/cfg/fire/registry"))
		EXPECT_EQ(std::string::npos, f.find(".tmp")) << f;
}

TEST_F(Registry, DamagedStoreReadsAsEmptyAndIsRepairedByAWrite)
{
	HKEY key = nullptr;
	ASSERT_EQ(ERROR_SUCCESS,
	          RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
	const DWORD v = 7;
	ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"a", 0, REG_DWORD, (const BYTE *)&v, 4));
	const std::string dir = m_tmp.Path() + "/cfg/fire/registry/";
	std::string file;
	// The key's lock file lies in the same directory, so the data file is picked by its ending.
	// Checking the length first keeps size() - 4 from wrapping around on short names.
	for (const std::string &f : StoreFiles(dir))
		if (f.size() > 4 && f.compare(f.size() - 4, 4, ".reg") == 0)
			file = dir + f;
	ASSERT_FALSE(file.empty());
	// A line cut in the middle (as a half-written non-atomic store would leave) is skipped.
	std::string text = ReadFile(file);
	FILE *f = fopen(file.c_str(), "wb");
	fputs((text + "4\tzz\t0102").c_str(), f);
	fclose(f);
	DWORD type = 0, got = 0, size = 4;
	EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"a", nullptr, &type, (BYTE *)&got, &size));
	EXPECT_EQ(7u, got);
	f = fopen(file.c_str(), "wb");
	fputs("garbage", f);
	fclose(f);
	// The handle was open before the file was replaced, so this result shows that a query reads
	// the file again and doesn't answer from values held in memory.
	EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"a", nullptr, &type, nullptr, &size));
	ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"b", 0, REG_DWORD, (const BYTE *)&v, 4));
	// Position 0 means the file begins with the header again: the write replaced the garbage and
	// did not append to it.
	EXPECT_EQ(0u, ReadFile(file).find("FIREREG1\n"));
	RegCloseKey(key);
}

// Writers racing on one key each read, change and rewrite the whole key: none of their values
// may be lost, whichever spelling of the key they opened.
TEST_F(Registry, RacingWritersLoseNothing)
{
	const int kThreads = 6, kValues = 15;
	// The spellings differ in case, a trailing backslash and a doubled one. With t % 3, two of the
	// six threads use each.
	const char16_t *spellings[] = {u"Software\\FireTest\\Race", u"SOFTWARE\\firetest\\race\\",
	                               u"software\\\\FireTest\\RACE"};
	std::vector<std::thread> threads;
	// t is captured by value because the loop goes on changing it. spellings can be captured by
	// reference because the threads are joined before it goes out of scope.
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([t, &spellings] {
			HKEY key = nullptr;
			// A gtest assertion here would not stop the test, so a thread that can't open the key
			// just returns; its 15 missing values then show up in the final count.
			if (RegCreateKeyExW(HKEY_CURRENT_USER, spellings[t % 3], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
			                    &key, nullptr) != ERROR_SUCCESS)
				return;
			for (int i = 0; i < kValues; i++) {
				const std::string n = "v" + std::to_string(t) + "_" + std::to_string(i);
				const std::u16string name(n.begin(), n.end());
				// The number encodes its writer: thread 4, index 7 stores 4007 under v4_7, so a
				// value saved under the wrong name is noticed as well as a lost one.
				const DWORD v = (DWORD)(t * 1000 + i);
				RegSetValueExW(key, name.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4);
			}
			RegCloseKey(key);
		});
	for (std::thread &th : threads)
		th.join();
	HKEY key = nullptr;
	ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, spellings[0], 0, KEY_READ, &key));
	int found = 0;
	for (int t = 0; t < kThreads; t++)
		for (int i = 0; i < kValues; i++) {
			const std::string n = "v" + std::to_string(t) + "_" + std::to_string(i);
			const std::u16string name(n.begin(), n.end());
			DWORD type = 0, got = 0, size = 4;
			if (RegQueryValueExW(key, name.c_str(), nullptr, &type, (BYTE *)&got, &size) == ERROR_SUCCESS &&
			    got == (DWORD)(t * 1000 + i))
				found++;
		}
	RegCloseKey(key);
	EXPECT_EQ(kThreads * kValues, found);
	// Three spellings must end up in one data file and one lock; a second data file would mean
	// they were treated as different keys.
	EXPECT_EQ(1u + 1u, StoreFiles(m_tmp.Path() + "/cfg/fire/registry").size())
	    << "one key: its file and its lock";
}

// Child side: FIRE_REG_CHILD=write stores values, =read prints them.
TEST(RegistryChild, Run)
{
	const char *mode = getenv("FIRE_REG_CHILD");
	if (!mode)
		GTEST_SKIP() << "runs only as a child process of CrossProcess";
	HKEY key = nullptr;
	ASSERT_EQ(ERROR_SUCCESS,
	          RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
	// Any mode other than "write" reads.
	if (!strcmp(mode, "write")) {
		const DWORD v = 4242;
		ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"FromChild", 0, REG_DWORD, (const BYTE *)&v, 4));
	} else {
		DWORD got = 0, size = 4, type = 0;
		ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"FromParent", nullptr, &type, (BYTE *)&got, &size));
		// The parent looks for this exact text in the captured output.
		printf("CHILD-READ %u\n", (unsigned)got);
	}
	RegCloseKey(key);
}

TEST_F(Registry, ValuesPersistAcrossProcesses)
{
	// The child must get the same config directory, or it would look at a different store.
	const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + m_tmp.Path() + "/cfg"};
	RunResult w = fire_test::Run({"/proc/self/exe", "--gtest_filter=RegistryChild.Run"}, m_tmp.Path(),
	                             {env[0], "FIRE_REG_CHILD=write"});
	// A failed assertion in the child makes its exit code nonzero.
	ASSERT_EQ(0, w.exitCode) << w.output;
	HKEY key = nullptr;
	// The child has already exited, so the value can only come from what it left on disk.
	ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key));
	DWORD got = 0, size = 4, type = 0;
	ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"FromChild", nullptr, &type, (BYTE *)&got, &size));
	EXPECT_EQ(4242u, got);
	const DWORD v = 77;
	ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"FromParent", 0, REG_DWORD, (const BYTE *)&v, 4));
	RegCloseKey(key);
	RunResult r = fire_test::Run({"/proc/self/exe", "--gtest_filter=RegistryChild.Run"}, m_tmp.Path(),
	                             {env[0], "FIRE_REG_CHILD=read"});
	ASSERT_EQ(0, r.exitCode) << r.output;
	EXPECT_NE(std::string::npos, r.output.find("CHILD-READ 77")) << r.output;
}

} // namespace
