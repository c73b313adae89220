// s_multifile_test.cpp: multi-file archives made by the test writer, with packed entries from
// minizip's zip API and from the Info-ZIP tool; broken archives fail cleanly.
#include <cstring>
#include <gtest/gtest.h>

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

using namespace fire_test;

namespace {

std::string LoadEntry(const CMultiFile &mf, const std::u16string &name, bool *ok = nullptr)
{
	void *buf = (void *)1;
	unsigned size = 0;
	const bool r = mf.Load(name.c_str(), &buf, &size);
	if (ok)
		*ok = r;
	if (!r) {
		EXPECT_EQ(buf, nullptr);
		return "<fail>";
	}
	std::string s((const char *)buf, size);
	SYS_FileFree(&buf);
	return s;
}

// Sets the uncompressed size of the one item in both zip headers.
std::string WithZipSize(std::string zip, uint32_t size)
{
	auto put = [&](size_t at) {
		for (int k = 0; k < 4; k++)
			zip[at + k] = (char)(size >> (8 * k));
	};
	put(22); // local header
	size_t c = zip.find(std::string("PK\1\2", 4));
	if (c != std::string::npos)
		put(c + 24); // central directory
	return zip;
}

} // namespace

TEST(MultiFile, EntriesLoadPlainOrUnpacked)
{
	TempDir tmp;
	const std::string script = "function main() return 1 end\n" + std::string(3000, '-');
	const std::string effect = "technique T { pass P {} }";
	const std::string tex(70000, '\x7f');
	MfWriter w;
	w.Add(u"main.lua", ZipOneItem("main.lua", script));    // deflated by minizip
	w.Add(u"Water.fx", ZipOneItem("Water.fx", effect, 0)); // stored
	w.Add(u"sky.dds", ZipWithTool("sky.dds", tex, ""));    // made by Info-ZIP
	w.Add(u"notes.txt", "plain text, not packed");
	w.Add(u"fake.lua", "no zip here"); // packed type, raw bytes
	ASSERT_FALSE(w.items[2].data.empty()) << "zip tool failed";
	ASSERT_TRUE(w.Save(tmp.Path() + "/a.mf"));

	CMultiFile mf;
	ASSERT_TRUE(mf.Open(WinPath(tmp.Path() + "/a.mf").c_str()));
	EXPECT_EQ(mf.Count(), 5);
	EXPECT_EQ(LoadEntry(mf, u"main.lua"), script);
	EXPECT_EQ(LoadEntry(mf, u"scripts\\sub\\MAIN.LUA"), script); // folder part, capitals
	EXPECT_EQ(LoadEntry(mf, u"water.FX"), effect);
	EXPECT_EQ(LoadEntry(mf, u"sky.dds"), tex);
	EXPECT_EQ(LoadEntry(mf, u"notes.txt"), "plain text, not packed");
	EXPECT_EQ(LoadEntry(mf, u"fake.lua"), "no zip here");
	bool ok = true;
	LoadEntry(mf, u"absent.lua", &ok);
	EXPECT_FALSE(ok);

	unsigned size = 0;
	EXPECT_EQ(mf.FindEntry(u"x\\NOTES.txt", &size), 3);
	EXPECT_EQ(size, (unsigned)w.items[3].data.size());
	EXPECT_EQ(mf.FindEntry(u"notes", nullptr), -1);
}

TEST(MultiFile, EncryptedZipNeedsItsPassword)
{
	const std::string data = "secret level data " + std::string(500, 'k');
	const std::string zip = ZipWithTool("lvl.lua", data, "pw123");
	ASSERT_FALSE(zip.empty()) << "zip tool failed";
	void *out = nullptr;
	unsigned n = 0;
	ASSERT_TRUE(SYS_UnzipFirstItem(zip.data(), (unsigned)zip.size(), "pw123", &out, &n));
	EXPECT_EQ(std::string((char *)out, n), data);
	SYS_FileFree(&out);
	EXPECT_FALSE(SYS_UnzipFirstItem(zip.data(), (unsigned)zip.size(), "wrong", &out, &n));
	EXPECT_FALSE(SYS_UnzipFirstItem(zip.data(), (unsigned)zip.size(), nullptr, &out, &n));
	EXPECT_EQ(out, nullptr);

	// An archive entry is opened without a password, so an encrypted one does not load.
	TempDir tmp;
	MfWriter w;
	w.Add(u"lvl.lua", zip);
	ASSERT_TRUE(w.Save(tmp.Path() + "/e.mf"));
	CMultiFile mf;
	ASSERT_TRUE(mf.Open(WinPath(tmp.Path() + "/e.mf").c_str()));
	bool ok = true;
	LoadEntry(mf, u"lvl.lua", &ok);
	EXPECT_FALSE(ok);
}

TEST(MultiFile, LyingZipSizesFail)
{
	const std::string data(4096, 'z');
	const std::string zip = ZipOneItem("a.lua", data);
	struct Case
	{
		uint32_t size;
		const char *why;
	} cases[] = {{100, "smaller than the data"},
	             {5000, "larger than the data"},
	             {0xFFFFFFF0u, "past any sane bound"},
	             {MULTIFILE_MAX_UNPACKED + 1, "just past the bound"}};
	for (const Case &c : cases) {
		const std::string bad = WithZipSize(zip, c.size);
		void *out = nullptr;
		unsigned n = 0;
		EXPECT_FALSE(SYS_UnzipFirstItem(bad.data(), (unsigned)bad.size(), nullptr, &out, &n)) << c.why;
		EXPECT_EQ(out, nullptr);
	}
	// A cut-off zip and plain garbage fail as well.
	void *out = nullptr;
	unsigned n = 0;
	EXPECT_FALSE(SYS_UnzipFirstItem(zip.data(), (unsigned)zip.size() / 2, nullptr, &out, &n));
	EXPECT_FALSE(SYS_UnzipFirstItem("PK\3\4garbage", 11, nullptr, &out, &n));

	// Any one byte changed, in any zip made by either writer: success only with the whole
	// data, else failure; AddressSanitizer watches that nothing is read or written out of place.
	const std::string tool = ZipWithTool("t.lua", data, ""), locked = ZipWithTool("p.lua", data, "pw");
	ASSERT_FALSE(tool.empty() || locked.empty()) << "zip tool failed";
	for (const std::string *z : {&zip, &tool, &locked})
		for (size_t i = 0; i < z->size(); i++)
			for (char v : {'\0', '\xff'}) {
				std::string bad = *z;
				bad[i] = v;
				if (SYS_UnzipFirstItem(bad.data(), (unsigned)bad.size(), z == &locked ? "pw" : nullptr, &out,
				                       &n)) {
					EXPECT_EQ(std::string((char *)out, n), data) << "byte " << i;
					SYS_FileFree(&out);
				}
			}
}

TEST(MultiFile, BrokenArchivesFailCleanly)
{
	TempDir tmp;
	auto open = [&](const MfWriter &w, const char *file) {
		EXPECT_TRUE(w.Save(tmp.Path() + "/" + file));
		CMultiFile *mf = new CMultiFile;
		if (!mf->Open(WinPath(tmp.Path() + "/" + file).c_str())) {
			delete mf;
			return (CMultiFile *)nullptr;
		}
		return mf;
	};

	MfWriter empty;
	CMultiFile *mf = open(empty, "empty.mf");
	ASSERT_NE(mf, nullptr); // count 0 mounts and finds nothing
	EXPECT_EQ(mf->FindEntry(u"a", nullptr), -1);
	delete mf;

	MfWriter magic;
	magic.Add(u"a.txt", "a");
	magic.magic = 0x12345678;
	EXPECT_EQ(open(magic, "magic.mf"), nullptr);

	MfWriter truncated; // the header promises more records than the file holds
	truncated.Add(u"a.txt", "a");
	truncated.countOverride = 5;
	EXPECT_EQ(open(truncated, "trunc.mf"), nullptr);
	MfWriter huge;
	huge.countOverride = 0xFFFFFFFF;
	EXPECT_EQ(open(huge, "huge.mf"), nullptr);

	EXPECT_TRUE(tmp.Write("tiny.mf", std::string("\xBA\xFF\xBA\xBA\0\0", 6)).size());
	CMultiFile tiny;
	EXPECT_FALSE(tiny.Open(WinPath(tmp.Path() + "/tiny.mf").c_str()));

	MfWriter past; // entries whose data lies past the end of the file
	past.Add(u"far.txt", "abc").fakeOffset = true;
	past.items[0].offset = 1u << 30;
	past.Add(u"long.txt", "abc").fakeSize = true;
	past.items[1].size = 100000;
	past.Add(u"wrap.lua", "abc").fakeOffset = true;
	past.items[2].offset = 0xFFFFFFF0u;
	past.Add(u"huge.lua", "abc").fakeSize = true; // refused before a 4 GB block is made
	past.items[3].size = 0xFFFFFFF0u;
	mf = open(past, "past.mf");
	ASSERT_NE(mf, nullptr);
	bool ok = true;
	LoadEntry(*mf, u"far.txt", &ok);
	EXPECT_FALSE(ok);
	LoadEntry(*mf, u"long.txt", &ok);
	EXPECT_FALSE(ok);
	LoadEntry(*mf, u"wrap.lua", &ok);
	EXPECT_FALSE(ok);
	LoadEntry(*mf, u"huge.lua", &ok);
	EXPECT_FALSE(ok);
	delete mf;

	MfWriter shrunk; // cut short after mounting: the entry's bytes are no longer all there
	shrunk.Add(u"first.txt", "first");
	shrunk.Add(u"last.txt", std::string(100, 'L'));
	mf = open(shrunk, "shrunk.mf");
	ASSERT_NE(mf, nullptr);
	const std::string bytes = ReadFile(tmp.Path() + "/shrunk.mf");
	tmp.Write("shrunk.mf", bytes.substr(0, bytes.size() - 10));
	LoadEntry(*mf, u"last.txt", &ok);
	EXPECT_FALSE(ok);
	EXPECT_EQ(LoadEntry(*mf, u"first.txt"), "first");
	delete mf;

	MfWriter full; // a name filling all 32 units has no NUL
	const std::u16string n32(32, u'n'), n31(31, u'n');
	full.Add(n32, "thirty-two");
	full.Add(u"after.txt", "after");
	mf = open(full, "full.mf");
	ASSERT_NE(mf, nullptr);
	EXPECT_EQ(LoadEntry(*mf, n32), "thirty-two");
	EXPECT_EQ(mf->FindEntry(n31.c_str(), nullptr), -1);
	EXPECT_EQ(mf->FindEntry((n32 + u"n").c_str(), nullptr), -1);
	EXPECT_EQ(LoadEntry(*mf, u"AFTER.TXT"), "after");
	char16_t name[MULTIFILE_NAME_UNITS + 1];
	mf->EntryName(0, name);
	EXPECT_EQ(std::u16string(name), n32);
	delete mf;
}

TEST(MultiFile, SearchListAnswersFromTheArchive)
{
	TempDir tmp;
	MfWriter w;
	w.Add(u"cmn.lua", ZipOneItem("cmn.lua", "x = 1"));
	ASSERT_TRUE(w.Save(tmp.Path() + "/fire.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(WinPath(tmp.Path() + "/FIRE.MF").c_str()));
	void *where = nullptr;
	unsigned size = 0;
	EXPECT_EQ(g_fileSearch.Find(u"common\\cmn.lua", &where, &size), 2);
	EXPECT_EQ(size, (unsigned)w.items[0].data.size()); // the stored size
	ASSERT_NE(where, nullptr);
	void *buf = nullptr;
	ASSERT_TRUE(((CMultiFile *)where)->Load(u"common\\cmn.lua", &buf, &size));
	EXPECT_EQ(std::string((char *)buf, size), "x = 1");
	SYS_FileFree(&buf);
	EXPECT_TRUE(g_fileSearch.RemoveArchive((CMultiFile *)where));
	delete (CMultiFile *)where;
	EXPECT_EQ(g_fileSearch.EntryCount(), 0);
}

TEST(MultiFile, PackedTypesAreToldByTheRequestedName)
{
	TempDir tmp;
	const std::string plain = "payload " + std::string(200, 'p');
	const std::string zip = ZipOneItem("item", plain);
	struct Case
	{
		std::u16string entry, request;
		bool unpacked;
	} cases[] = {
	    {u"a.tga", u"a.tga", true},         {u"a.ble", u"a.ble", true},
	    {u"a.psh", u"a.psh", true},         {u"a.dds", u"a.dds", true},
	    {u"a.fx", u"a.fx", true},           {u"a.luac", u"a.luac", true},     // a longer suffix
	    {u"a.lua.bak", u"a.lua.bak", true}, {u"a.txt", u"a.txt", false},      // anywhere in the name
	    {u"b.ogg", u"b.ogg", false},        {u"c.txt", u"x.fx\\c.txt", true}, // the folder part counts
	    {u"d.dat", u"lua\\d.dat", false},
	};
	MfWriter w;
	for (const Case &c : cases)
		w.Add(c.entry, zip);
	w.Add(u"dup.txt", "first");
	w.Add(u"DUP.TXT", "second");
	ASSERT_TRUE(w.Save(tmp.Path() + "/p.mf"));
	CMultiFile mf;
	ASSERT_TRUE(mf.Open(WinPath(tmp.Path() + "/p.mf").c_str()));
	for (const Case &c : cases)
		EXPECT_EQ(LoadEntry(mf, c.request), c.unpacked ? plain : zip) << U8(c.request);
	// Of two names equal but for case, the first is found.
	EXPECT_EQ(LoadEntry(mf, u"Dup.Txt"), "first");
	EXPECT_EQ(mf.FindEntry(u"dup.TXT", nullptr), (int)(sizeof(cases) / sizeof(cases[0])));
}
