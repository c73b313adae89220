// LuaF_sys_lang_test.cpp: language files in UTF-16 read through _Sys.SetLang on a plain Lua state:
// the three sections, bad lines, an unknown section, uc_LangSet receiving the APP keys, and
// the locale's language for _Sys.GetLang.
#include "app/LuaF_shell_tables.h"
#include "common/luatest.h"
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "settings/s_parseLang.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace fire_test;

namespace {

const char *kLangFile = "// a test language\n"
                        "SECTION_START SYSTEM\n"
                        "  lang_name \"English\"\n"
                        "  lang_ext \"eng\"\n"
                        "  lang_iso \"en\"\n"
                        "  font 0 16 400 1 \"DejaVu Sans\"\n"
                        "  font 16 10 10 0 \"Ignored\"\n"
                        "  font -1 10 10 0 \"Negative\"\n"
                        "  font x \"Bad\"\n"
                        "SECTION_END\n"
                        "SECTION_START INTERNAL\n"
                        "  7 \"Seven \\\"quoted\\\" end\"\n"
                        "  90 \"Ninety\"\n"
                        "  -3 \"Negative\"\n"
                        "  15 \"one quote only\n"
                        "  16 \"\"\n"
                        "  named \"checked only\"\n"
                        "SECTION_END\n"
                        "SECTION_START OTHER\n"
                        "  8 \"Never\"\n"
                        "SECTION_END\n"
                        "SECTION_START APP\n"
                        "  title \"Hello \xc5\xbc\xc3\xb3\xc5\x82w\"\n"
                        "  missing \"x\"\n"
                        "  nilkey \"y\"\n"
                        "  broken \"unterminated\n"
                        "SECTION_END\n";

const char *kScript = "got = {}\n"
                      "function uc_LangSet(key, value)\n"
                      "  got[key] = value\n"
                      "  if key == 'missing' then return -1 end\n"
                      "  if key == 'nilkey' then return nil end\n"
                      "  return 0\n"
                      "end\n";

class Lang : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		setenv("XDG_DATA_HOME", (m_tmp.Path() + "/xdg").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (m_tmp.Path() + "/cfg").c_str(), 1);
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(m_tmp.Path()).c_str()));
		ClearUIText();
		m_log = U16(m_tmp.Path() + "/log.txt"); // the log opens Linux paths as given
		S_ConsoleCreate(S_CONSOLE_LOGFILE, nullptr, u"t", m_log.c_str(), 0, 0, 0, 0);
		luaL_openlib(L, "_Sys", g_sysLangFunctions, 0);
		lua_settop(L, 0);
	}
	void TearDown() override
	{
		S_ConsoleClose();
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
	}
	std::string Log()
	{
		S_ConsoleClose();
		return ReadFile(m_tmp.Path() + "/log.txt");
	}
	void Exec(const char *chunk) { lua.Run(chunk); }
	// The value of `expr`: a string or number as text, "<nil>" for anything else.
	std::string Global(const char *expr)
	{
		return lua.Run(std::string("local v = ") + expr + " local t = type(v)" +
		               " if t == 'string' or t == 'number' then return v end return '<nil>'");
	}
	TempDir m_tmp;
	std::u16string m_log;
	LuaHarness lua;
	lua_State *L = lua.L;
};

TEST_F(Lang, ThreeSectionsBadLinesAndAnUnknownSection)
{
	m_tmp.Write("lang_en.txt", "\xFF\xFE" + Utf16LE(U16(kLangFile)));
	Exec(kScript);
	Exec("ok, name, ext, iso = _Sys.SetLang('lang_en.txt')");
	EXPECT_EQ("1", Global("ok"));
	EXPECT_EQ(Utf16LE(u"English"), Global("name"));
	EXPECT_EQ(Utf16LE(u"eng"), Global("ext"));
	EXPECT_EQ(Utf16LE(u"en"), Global("iso"));

	// INTERNAL: 7 set (between the first and the last quote), 90 and -3 ignored, 16 empty,
	// the line with one quote an error, the unknown section skipped.
	EXPECT_EQ(std::u16string(u"Seven \\\"quoted\\\" end"), GetUIText(7));
	EXPECT_EQ(std::u16string(u""), GetUIText(16));
	EXPECT_EQ(std::u16string(u""), GetUIText(15));
	EXPECT_EQ(std::u16string(u""), GetUIText(8));
	EXPECT_EQ(nullptr, GetUIText(100));
	EXPECT_FALSE(SetUIText(-3, u"x"));
	EXPECT_FALSE(SetUIText(86, u"x"));
	EXPECT_TRUE(SetUIText(85, u"x"));

	EXPECT_EQ(std::u16string(u"DejaVu Sans"), g_langFonts[0].face);
	EXPECT_EQ(16, g_langFonts[0].height);
	EXPECT_EQ(400, g_langFonts[0].weight);
	EXPECT_EQ(1, g_langFonts[0].extra);

	// APP: every key reached uc_LangSet with its UTF-16 value; the broken line did not.
	EXPECT_EQ(Utf16LE(U16("Hello \xc5\xbc\xc3\xb3\xc5\x82w")), Global("got.title"));
	EXPECT_EQ(Utf16LE(u"x"), Global("got.missing"));
	EXPECT_EQ(Utf16LE(u"y"), Global("got.nilkey"));
	EXPECT_EQ("<nil>", Global("got.broken"));

	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("Error reading value from key15 line")) << log;
	EXPECT_NE(std::string::npos, log.find("Error reading font at line")) << log;
	EXPECT_NE(std::string::npos, log.find("Keymissing not found in script [line")) << log;
	EXPECT_NE(std::string::npos, log.find("uc_LangSet returned no number for key nilkey")) << log;
	EXPECT_EQ(std::string::npos, log.find("Keynilkey not found")) << log;
	EXPECT_NE(std::string::npos, log.find("Error reading value from keybroken line")) << log;
	EXPECT_EQ(std::string::npos, log.find("Never")) << log;
}

TEST_F(Lang, LimitsMissingFilesAndNoCallback)
{
	// A three-letter iso is too long for its slot: empty, no error. Without uc_LangSet every
	// APP key is reported. A missing file leaves the last language.
	m_tmp.Write("a.txt",
	            "\xFF\xFE" + Utf16LE(u"SECTION_START SYSTEM\n lang_name \"First\"\n lang_iso \"eng\"\n"
	                                 u"SECTION_END\nSECTION_START APP\n  k1 \"v\"\nSECTION_END\n"));
	Exec("ok, name, ext, iso = _Sys.SetLang('a.txt')");
	EXPECT_EQ(Utf16LE(u"First"), Global("name"));
	EXPECT_EQ("", Global("iso"));
	Exec("ok, name = _Sys.SetLang('nothere.txt')");
	EXPECT_EQ("1", Global("ok"));
	EXPECT_EQ(Utf16LE(u"First"), Global("name"));
	Exec("ok, name = _Sys.SetLang()");
	EXPECT_EQ(Utf16LE(u"First"), Global("name"));
	EXPECT_NE(std::string::npos, Log().find("Keyk1 not found in script")) << "no uc_LangSet";
}

TEST_F(Lang, ScriptErrorInTheCallbackIsLoggedAndParsingGoesOn)
{
	m_tmp.Write("b.txt",
	            "\xFF\xFE" + Utf16LE(u"SECTION_START APP\n first \"1\"\n second \"2\"\nSECTION_END\n"));
	Exec("n = 0\nfunction uc_LangSet(k, v) n = n + 1; if k == 'first' then error('boom') end; return 0 end");
	Exec("_Sys.SetLang('b.txt')");
	EXPECT_EQ("2", Global("n"));
	EXPECT_NE(std::string::npos, Log().find("boom"));
}

// uc_LangSet's result is truncated towards zero: -0.5 and huge numbers accept, -1 and NaN refuse.
TEST_F(Lang, CallbackResultsAtTheEdges)
{
	m_tmp.Write("c.txt", "\xFF\xFE" + Utf16LE(u"SECTION_START APP\n half \"1\"\n huge \"2\"\n minus \"3\"\n"
	                                          u" nan \"4\"\n tiny \"5\"\nSECTION_END\n"));
	Exec("r = {half = -0.5, huge = 1e300, minus = -1, nan = 0/0, tiny = -1e300}\n"
	     "function uc_LangSet(k, v) return r[k] end");
	Exec("_Sys.SetLang('c.txt')");
	const std::string log = Log();
	for (const char *accepted : {"Keyhalf ", "Keyhuge "})
		EXPECT_EQ(std::string::npos, log.find(accepted)) << accepted << log;
	for (const char *refused : {"Keyminus not found", "Keynan not found", "Keytiny not found"})
		EXPECT_NE(std::string::npos, log.find(refused)) << refused << log;
}

// Every value is cut by its destination's size in bytes: a text that fills the slot with its
// terminator is kept, one unit more gives an empty text; a font without a quoted name and a
// value with one quote are errors.
TEST_F(Lang, ValueSizesAtTheirLimitsAndSystemErrors)
{
	const std::u16string name63(63, u'n'), name64(64, u'n'), ext15(15, u'e'), ext16(16, u'e'),
	    face255(255, u'f');
	m_tmp.Write("d.txt", "\xFF\xFE" + Utf16LE(u"SECTION_START SYSTEM\n lang_name \"" + name63 +
	                                          u"\"\n lang_ext \"" + ext15 + u"\"\n font 1 12 700 3 \"" +
	                                          face255 + u"\"\n font 3 12 700 3 NoQuotes\n" +
	                                          u" font 4 12 700 3 \"Kept\"\nSECTION_END\n"));
	Exec("ok, name, ext, iso = _Sys.SetLang('d.txt')");
	EXPECT_EQ(Utf16LE(name63), Global("name"));
	EXPECT_EQ(Utf16LE(ext15), Global("ext"));
	EXPECT_EQ(face255, std::u16string(g_langFonts[1].face));
	EXPECT_EQ(700, g_langFonts[1].weight);
	EXPECT_EQ(u"Kept", std::u16string(g_langFonts[4].face));

	m_tmp.Write("e.txt",
	            "\xFF\xFE" + Utf16LE(u"SECTION_START SYSTEM\n lang_name \"" + name64 + u"\"\n lang_ext \"" +
	                                 ext16 + u"\"\n lang_iso \"x\nSECTION_END\n"));
	Exec("ok, name, ext, iso = _Sys.SetLang('e.txt')");
	EXPECT_EQ("", Global("name")) << "too long for its 64 units";
	EXPECT_EQ("", Global("ext")) << "too long for its 16 units";
	const std::string log = Log();
	EXPECT_NE(std::string::npos, log.find("Error reading font name at line")) << log;
	EXPECT_NE(std::string::npos, log.find("Error reading lang iso at line")) << log;
	EXPECT_EQ(std::string::npos, log.find("Error reading lang name")) << log;
}

// A language file held by a mounted archive is read as one on disk: every section, found by a
// name with a folder part in either spelling.
TEST_F(Lang, ArchiveEntryIsReadAsAFileOnDisk)
{
	MfWriter mf;
	mf.Add(u"packed.txt", "\xFF\xFE" + Utf16LE(u"SECTION_START SYSTEM\n lang_name \"Packed\"\nSECTION_END\n"
	                                           u"SECTION_START INTERNAL\n 9 \"nine\"\nSECTION_END\n"
	                                           u"SECTION_START APP\n k \"v\"\nSECTION_END\n"));
	ASSERT_TRUE(mf.Save(m_tmp.Path() + "/lang.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(WinPath(m_tmp.Path() + "/lang.mf").c_str()));
	Exec("calls = 0\nfunction uc_LangSet(k, v) calls = calls + 1; return 0 end");
	Exec("ok, name = _Sys.SetLang('lang/packed.txt')");
	EXPECT_EQ("1", Global("ok"));
	EXPECT_EQ(Utf16LE(u"Packed"), Global("name"));
	EXPECT_EQ("1", Global("calls"));
	EXPECT_EQ(u"nine", std::u16string(GetUIText(9)));
	Exec("ok, name = _Sys.SetLang('lang\\\\packed.txt')");
	EXPECT_EQ("2", Global("calls"));
}

TEST_F(Lang, KeyboardLanguageFromTheLocale)
{
	struct Case
	{
		const char *all, *messages, *lang;
		int primary, sub;
	} cases[] = {{"", "", "pl_PL.UTF-8", 0x15, 1}, {"", "", "en_GB.UTF-8", 0x09, 2},
	             {"de_AT", "", "fr_FR", 0x07, 3},  {"", "pt_BR", "de_DE", 0x16, 1},
	             {"", "", "C.UTF-8", 0x09, 1},     {"", "", "", 0x09, 1},
	             {"", "", "xx_YY", 0, 0}};
	for (const Case &c : cases) {
		setenv("LC_ALL", c.all, 1);
		setenv("LC_MESSAGES", c.messages, 1);
		setenv("LANG", c.lang, 1);
		Exec("p, s = _Sys.GetLang()");
		EXPECT_EQ(std::to_string(c.primary), Global("p")) << c.lang;
		EXPECT_EQ(std::to_string(c.sub), Global("s")) << c.lang;
	}
	setenv("LC_ALL", "C.UTF-8", 1);
}

} // namespace
