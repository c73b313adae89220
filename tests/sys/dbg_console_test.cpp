// dbg_console_test.cpp: the log functions, the plain and HTML log files (byte for byte against
// tests/data/log), the console model (prompt, history, keys, hiding), typed commands from a pipe,
// write failures and the location line.
#include "sys/dbg_console.h"

#include "common/testcommon.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using fire_test::ReadFile;
using fire_test::TempDir;

namespace {

// The fixtures are UTF-8; run under a UTF-8 locale whatever the machine's is.
const bool utf8Locale = setenv("LC_ALL", "C.UTF-8", 1) == 0;

std::u16string U16(const std::string &s)
{
	return std::u16string(s.begin(), s.end()); // ASCII paths only
}

HWND Create(unsigned flags, const std::string &file)
{
	std::u16string f = U16(file);
	return S_ConsoleCreate(flags, nullptr, u"Console", file.empty() ? nullptr : f.c_str(), 0, 0, 640, 480);
}

void Type(const char *text)
{
	for (const char *p = text; *p; ++p)
		S_ConsoleChar((char16_t)*p);
}

// Ends a standard-output capture; what a failed check printed meanwhile is shown after all.
void EndCapture()
{
	std::string out = ::testing::internal::GetCapturedStdout();
	if (::testing::Test::HasFailure())
		fputs(out.c_str(), stdout);
}

const int VK_BACK = 0x08, VK_RETURN = 0x0D, VK_LEFT = 0x25, VK_UP = 0x26, VK_DOWN = 0x28;

std::vector<std::string> commands;
void Record(const char *line)
{
	commands.push_back(line);
	S_ConsolePrintf("ran %s\n", line);
}

// The same calls for every log-file form.
void Session()
{
	S_ConsolePrintf("line one\n");
	S_ConsolePrintfE("bad %d\n", 7);
	S_ConsolePrintfI(u"info %s\n", u"w\u00e9");
	S_ConsolePrintf(0x01FF0000, "blue\n");
	S_ConsolePrintf(0x10000000, "a<b> & c\nd");
	Type("x<y");
	S_ConsoleKey(VK_RETURN);
	S_ConsoleClose();
}

class DbgConsole : public ::testing::Test
{
  protected:
	void SetUp() override
	{
		ASSERT_TRUE(utf8Locale);
		commands.clear();
		S_ConsoleSetCommandFunc(nullptr);
	}
	void TearDown() override { S_ConsoleClose(); }
	TempDir dir;
};

} // namespace

TEST_F(DbgConsole, PlainAndHtmlLogFilesByteForByte)
{
	::testing::internal::CaptureStdout();
	ASSERT_NE(nullptr, Create(3, dir.Path() + "/s.log"));
	Session();
	ASSERT_NE(nullptr, Create(3, dir.Path() + "/s.html"));
	Session();
	std::string shown = ::testing::internal::GetCapturedStdout();
	EXPECT_EQ(ReadFile(FIRE_TEST_DATA "/log/session.log"), ReadFile(dir.Path() + "/s.log"));
	EXPECT_EQ(ReadFile(FIRE_TEST_DATA "/log/session.html"), ReadFile(dir.Path() + "/s.html"));
	// Standard output is not a terminal here: the lines come out plain, commands are not echoed.
	std::string once = "line one\neRR:bad 7\ninfo w\xc3\xa9\nblue\na<b> & c\nd";
	EXPECT_EQ(once + once, shown);
}

TEST_F(DbgConsole, FileOnlyIsAlwaysPlainAndCapitalHtmlIsPlain)
{
	EXPECT_EQ(nullptr, Create(2, dir.Path() + "/a.html")); // no window: no handle, but a file
	EXPECT_TRUE(S_ConsoleIsEnabled());
	S_ConsolePrintf(0x01FF0000, "x<\n");
	S_ConsoleClose();
	EXPECT_EQ("x<\n", ReadFile(dir.Path() + "/a.html"));

	::testing::internal::CaptureStdout();
	Create(3, dir.Path() + "/b.HTML");
	S_ConsolePrintf("y\n");
	S_ConsoleClose();
	EndCapture();
	EXPECT_EQ("y\n", ReadFile(dir.Path() + "/b.HTML"));
}

TEST_F(DbgConsole, NothingBeforeCreateOrAfterClose)
{
	EXPECT_FALSE(S_ConsoleIsEnabled());
	::testing::internal::CaptureStdout();
	S_ConsolePrintf("early\n");
	S_ConsolePrintfE(u"early\n");
	std::string path = dir.Path() + "/c.log";
	dir.Write("c.log", "old contents");
	Create(3, path);
	EXPECT_EQ("", ReadFile(path)); // created anew
	S_ConsolePrintf("kept\n");
	S_ConsoleClose();
	S_ConsolePrintf("late\n");
	EXPECT_EQ("kept\n", ::testing::internal::GetCapturedStdout());
	EXPECT_EQ("kept\n", ReadFile(path));
	EXPECT_FALSE(S_ConsoleIsEnabled());
}

TEST_F(DbgConsole, FormattingBufferAndNullString)
{
	std::string path = dir.Path() + "/f.log";
	Create(2, path);
	std::string big(70000, 'z');
	S_ConsolePrintf("%s", big.c_str());
	S_ConsolePrintfE("%s", big.c_str());
	S_ConsolePrintf("[%s]\n", (const char *)nullptr);
	S_ConsoleClose();
	std::string got = ReadFile(path);
	// An error never shares a line: it starts one after the open plain line and ends its own.
	EXPECT_EQ(std::string(65535, 'z') + "\neRR:" + std::string(65531, 'z') + "\n[(null)]\n", got);
}

TEST_F(DbgConsole, LogFileNotCreated)
{
	std::string bad = dir.Path() + "/no/such/dir.log";
	EXPECT_EQ(nullptr, Create(2, bad));
	EXPECT_FALSE(S_ConsoleIsEnabled());
	::testing::internal::CaptureStdout();
	ASSERT_NE(nullptr, Create(3, bad));
	EXPECT_FALSE(S_ConsoleHasLogFile());
	std::string msg = "eRR:LOG FILE NOT CREATED\"" + bad + "\"";
	EXPECT_EQ(msg, ::testing::internal::GetCapturedStdout());
	EXPECT_NE(std::string::npos, S_ConsoleText().find(msg));
}

TEST_F(DbgConsole, WriteFailuresCloseTheFileAndReport)
{
	// Without a window the report has nowhere to go but standard error.
	::testing::internal::CaptureStderr();
	Create(2, "/dev/full");
	ASSERT_TRUE(S_ConsoleHasLogFile());
	S_ConsolePrintfI(u"x\n");
	EXPECT_FALSE(S_ConsoleHasLogFile());
	EXPECT_FALSE(S_ConsoleIsEnabled());
	EXPECT_EQ("eRR:l:238 f:S_ConsolePrintfI file:dbg_console \n"
	          "eRR:!!!!!!! Log file write error !!!!!!!!\n!!!!!!!Close File!!!!!!!\n",
	          ::testing::internal::GetCapturedStderr());

	// With the window: mirroring fails once, the window keeps going.
	::testing::internal::CaptureStdout();
	Create(3, "/dev/full");
	S_ConsolePrintf("one\n");
	S_ConsolePrintf("two\n");
	EXPECT_FALSE(S_ConsoleHasLogFile());
	EXPECT_EQ("one\neRR:l:538 f:wndproc file:dbg_console \neRR:SAVE LOG FILE ERROR\ntwo\n\n> ",
	          S_ConsoleText());

	// A typed command is the first write; the report lands above the prompt it was typed at.
	Create(3, "/dev/full");
	Type("cmd");
	S_ConsoleKey(VK_RETURN);
	EXPECT_EQ("eRR:l:600 f:wndproc file:dbg_console \n"
	          "eRR:!!!!!!! Log file write error !!!!!!!!\n!!!!!!!Close File!!!!!!!\n\n> cmd\n\n> ",
	          S_ConsoleText());

	// The HTML header cannot be written.
	ASSERT_EQ(0, symlink("/dev/full", (dir.Path() + "/full.html").c_str()));
	Create(3, dir.Path() + "/full.html");
	EXPECT_FALSE(S_ConsoleHasLogFile());
	EXPECT_EQ("eRR:WRITING LOG FILE.\n\n> ", S_ConsoleText());
	EndCapture();
}

TEST_F(DbgConsole, PromptHistoryAndKeys)
{
	::testing::internal::CaptureStdout();
	Create(1, "");
	S_ConsoleSetCommandFunc(Record);
	EXPECT_EQ("\n> ", S_ConsoleText());

	Type("q");
	S_ConsoleKey(VK_UP); // no history: nothing
	EXPECT_EQ("q", S_ConsoleInput());
	S_ConsoleKey(VK_DOWN); // before the first command Down clears the input, once
	EXPECT_EQ("", S_ConsoleInput());
	Type("r");
	S_ConsoleKey(VK_DOWN);
	EXPECT_EQ("r", S_ConsoleInput());
	S_ConsoleKey(VK_BACK);
	EXPECT_EQ("", S_ConsoleInput());
	S_ConsoleKey(VK_BACK); // at the prompt: refused
	S_ConsoleChar(u'\b');
	S_ConsoleKey(VK_LEFT);
	Type("a`b"); // the backquote is dropped
	EXPECT_EQ("ab", S_ConsoleInput());
	EXPECT_EQ("\n> ab", S_ConsoleText());

	S_ConsoleKey(VK_RETURN);
	Type("second");
	S_ConsoleChar(u'\r');
	ASSERT_EQ((std::vector<std::string>{"ab", "second"}), commands);
	// Each command's output sits above the next prompt.
	EXPECT_EQ("\n> ab\nran ab\n\n> second\nran second\n\n> ", S_ConsoleText());

	S_ConsoleKey(VK_UP);
	S_ConsoleKey(VK_UP);
	EXPECT_EQ("ab", S_ConsoleInput());
	S_ConsoleKey(VK_UP); // already at the oldest
	EXPECT_EQ("ab", S_ConsoleInput());
	S_ConsoleKey(VK_DOWN);
	EXPECT_EQ("second", S_ConsoleInput());
	S_ConsoleKey(VK_DOWN);
	EXPECT_EQ("", S_ConsoleInput());

	// Backspace edits the input only.
	Type("xy");
	S_ConsoleKey(VK_BACK);
	S_ConsoleKey(VK_BACK);
	S_ConsoleKey(VK_BACK);
	EXPECT_EQ("", S_ConsoleInput());
	EXPECT_EQ("\n> ab\nran ab\n\n> second\nran second\n\n> ", S_ConsoleText());
	EndCapture();
}

TEST_F(DbgConsole, HistoryKeepsItsRoom)
{
	::testing::internal::CaptureStdout();
	Create(1, "");
	for (int i = 0; i < 2005; ++i) {
		Type(std::to_string(i).c_str());
		S_ConsoleKey(VK_RETURN);
	}
	for (int i = 0; i < 2100; ++i)
		S_ConsoleKey(VK_UP);
	EXPECT_EQ("5", S_ConsoleInput()); // the 5 oldest were forgotten
	EndCapture();
}

TEST_F(DbgConsole, ClosingTheWindowHidesIt)
{
	::testing::internal::CaptureStdout();
	Create(1, "");
	EXPECT_FALSE(S_ConsoleIsVisible()); // created hidden; the host shows it
	S_ConsoleShow();
	EXPECT_TRUE(S_ConsoleIsVisible());
	S_ConsoleCloseWindow();
	EXPECT_FALSE(S_ConsoleIsVisible());
	EXPECT_TRUE(S_ConsoleIsEnabled());
	S_ConsolePrintf("still here\n");
	EXPECT_EQ("still here\n\n> ", S_ConsoleText());
	S_ConsoleShow();
	EXPECT_TRUE(S_ConsoleIsVisible());
	EXPECT_EQ("still here\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(DbgConsole, PollRunsCompleteLinesFromInput)
{
	::testing::internal::CaptureStdout();
	std::string path = dir.Path() + "/p.log";
	Create(3, path);
	S_ConsoleSetCommandFunc(Record);
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	S_ConsoleSetInputFd(fds[0]);
	EXPECT_EQ(0, S_ConsolePoll()); // nothing waiting: returns at once
	ASSERT_EQ(12, write(fds[1], "one\r\ntwo\npar", 12));
	EXPECT_EQ(2, S_ConsolePoll());
	ASSERT_EQ(5, write(fds[1], "tial\n", 5));
	close(fds[1]);
	EXPECT_EQ(1, S_ConsolePoll());
	EXPECT_EQ(0, S_ConsolePoll()); // end of input
	EXPECT_EQ((std::vector<std::string>{"one", "two", "partial"}), commands);
	S_ConsoleSetInputFd(-1);
	close(fds[0]);
	S_ConsoleClose();
	EXPECT_EQ("> one\nran one\n> two\nran two\n> partial\nran partial\n", ReadFile(path));
	EndCapture();
}

namespace {
template <typename K, typename V> struct TMapLike
{
	const char *Find(const K &) { return S_QualifiedFunc(__PRETTY_FUNCTION__); }
};
} // namespace

TEST(DbgConsoleNames, QualifiedFuncAndSourceName)
{
	const char *table[][2] = {
	    {"int S_ConsolePrintfE(const char*, ...)", "S_ConsolePrintfE"},
	    {"static void* T_CMemAlloc::Free(void*)", "T_CMemAlloc::Free"},
	    {"V* TCMap<K, V>::Find(const K&) [with K = TCString; V = CMeshMaterial]",
	     "TCMap<TCString,CMeshMaterial>::Find"},
	    {"const char* {anonymous}::Name() const", "{anonymous}::Name"},
	    {"void Run(void (*)(int))", "Run"},
	    {"int main()", "main"},
	    {"", ""},
	};
	for (auto &row : table)
		EXPECT_STREQ(row[1], S_QualifiedFunc(row[0])) << row[0];
	TMapLike<int, double> m;
	EXPECT_STREQ("{anonymous}::TMapLike<int,double>::Find", m.Find(1));
	EXPECT_STREQ("dbg_console", S_SourceName("src/sys/dbg_console.cpp"));
	EXPECT_STREQ("s_file", S_SourceName("C:\\fire\\src\\s_file.cpp"));
	EXPECT_STREQ("Makefile", S_SourceName("/x/Makefile"));
	EXPECT_STREQ(".hidden", S_SourceName(".hidden"));
}

TEST_F(DbgConsole, LocationLine)
{
	std::string path = dir.Path() + "/l.log";
	Create(2, path);
	const int line = __LINE__ + 1;
	S_LOG_ERR("failed %s\n", "here");
	S_ConsoleClose();
	EXPECT_EQ("eRR:l:" + std::to_string(line) +
	              " f:DbgConsole_LocationLine_Test::TestBody file:dbg_console_test \n" + "eRR:failed here\n",
	          ReadFile(path));
}

// An error message without its newline, then the location line of the next error, then plain
// pieces: each error is a line of its own, while plain pieces still build one line together.
TEST_F(DbgConsole, ErrorsNeverGlueToOtherLines)
{
	std::string path = dir.Path() + "/g.log";
	Create(2, path);
	S_ConsolePrintfE("Function:%s not defined in configuration file", "ucObjCreate");
	S_LOG_AT(7, "CallObjCreate", "go_create");
	S_ConsolePrintfE(u"wide %s", u"open");
	S_ConsolePrintfI("1024x768,");
	S_ConsolePrintfI("800x600,");
	S_ConsolePrintfE("again");
	S_ConsolePrintfE("and again\n");
	S_ConsolePrintf("plain\n");
	S_ConsoleClose();
	EXPECT_EQ("eRR:Function:ucObjCreate not defined in configuration file\n"
	          "eRR:l:7 f:CallObjCreate file:go_create \n"
	          "eRR:wide open\n"
	          "1024x768,800x600,\n"
	          "eRR:again\n"
	          "eRR:and again\n"
	          "plain\n",
	          ReadFile(path));
}

TEST_F(DbgConsole, TerminalGetsAnsiColours)
{
	// A pseudo-terminal stands in for the user's terminal on standard output.
	int master = -1, slave = -1;
	ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
	fflush(stdout);
	int saved = dup(1);
	dup2(slave, 1);
	Create(1, "");
	S_ConsolePrintf(0x0F0000FF, "red\n"); // red, bold, italic, underline, strikeout
	S_ConsolePrintfI("info\n");
	S_ConsoleClose();
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	close(slave);
	std::string got;
	char buf[256];
	struct pollfd pfd = {master, POLLIN, 0};
	while (poll(&pfd, 1, 100) > 0) {
		ssize_t n = read(master, buf, sizeof(buf));
		if (n <= 0)
			break;
		got.append(buf, (size_t)n);
	}
	close(master);
	// 0x0000FF is pure red (index 196 of the 256-colour cube); 0xFF7777 is a light blue (105).
	EXPECT_EQ("\x1b[38;5;196;1;3;4;9mred\r\n\x1b[0m\x1b[38;5;105minfo\r\n\x1b[0m", got);
}

TEST_F(DbgConsole, HtmlStyleTagsAndColourOrder)
{
	::testing::internal::CaptureStdout();
	std::string path = dir.Path() + "/st.html";
	Create(3, path);
	const std::string head = ReadFile(path);
	struct Case
	{
		unsigned long word;
		const char *html;
	} cases[] = {
	    {0x0F123456, "<FONT color=\"#563412\"><B><I><U><S>t</FONT></S></U></I></B>"},
	    {0x12000000, "<I>t</I>"},
	    {0x14ABCDEF, "<U>t</U>"},
	    {0x08000000, "<FONT color=\"#000000\"><S>t</FONT></S>"},
	    {0x00000088, "<FONT color=\"#880000\">t</FONT>"},
	};
	std::string want;
	for (const Case &c : cases) {
		S_ConsolePrintf(c.word, "t");
		want += c.html;
	}
	S_ConsoleClose();
	EndCapture();
	EXPECT_EQ(head + want + "</BODY></HTML>", ReadFile(path));
}

TEST_F(DbgConsole, WindowShowsAtMost4094CharactersTheFileGetsAll)
{
	::testing::internal::CaptureStdout();
	std::string path = dir.Path() + "/w.log";
	Create(3, path);
	std::string big(5000, 'z');
	S_ConsolePrintf("%s", big.c_str());
	S_ConsolePrintfE(u"n\u00e9 %d %hs\n", 3, "x");
	S_ConsolePrintf("\xe9t\n"); // not UTF-8: shown with a replacement character, filed unchanged
	EXPECT_EQ(std::string(4094, 'z') + "\neRR:n\xc3\xa9 3 x\n\xef\xbf\xbdt\n\n> ", S_ConsoleText());
	S_ConsoleClose();
	EndCapture();
	EXPECT_EQ(big + "\neRR:n\xc3\xa9 3 x\n\xe9t\n", ReadFile(path));
}

TEST_F(DbgConsole, WideOutputIsCutAt65535Characters)
{
	std::string path = dir.Path() + "/wc.log";
	Create(2, path);
	std::u16string big(70000, u'\u00e9');
	S_ConsolePrintfI(u"%s", big.c_str());
	S_ConsoleClose();
	std::string want;
	for (int i = 0; i < 65535; i++)
		want += "\xc3\xa9";
	EXPECT_EQ(want, ReadFile(path));
}

TEST_F(DbgConsole, EditingInsideTheInputAndRecall)
{
	::testing::internal::CaptureStdout();
	Create(1, "");
	S_ConsoleSetCommandFunc(Record);
	Type("ac");
	S_ConsoleKey(VK_LEFT);
	Type("b"); // typed at the caret
	EXPECT_EQ("abc", S_ConsoleInput());
	S_ConsoleKey(VK_LEFT);
	S_ConsoleKey(VK_BACK); // removes the 'a' before the caret
	EXPECT_EQ("bc", S_ConsoleInput());
	S_ConsoleKey(VK_LEFT); // at the prompt: refused
	S_ConsoleKey(VK_BACK);
	EXPECT_EQ("\n> bc", S_ConsoleText());
	S_ConsoleKey(VK_RETURN); // the whole input, wherever the caret is
	Type("draft");
	S_ConsoleKey(VK_UP); // recall replaces what was typed
	EXPECT_EQ("bc", S_ConsoleInput());
	S_ConsoleKey(VK_RETURN);
	EXPECT_EQ((std::vector<std::string>{"bc", "bc"}), commands);
	S_ConsoleKey(VK_DOWN); // already past the newest: the input stays
	EXPECT_EQ("", S_ConsoleInput());
	Type("k");
	S_ConsoleKey(VK_DOWN);
	EXPECT_EQ("k", S_ConsoleInput());
	EndCapture();
}

TEST_F(DbgConsole, LogFileFlagWithoutAName)
{
	EXPECT_EQ(nullptr, S_ConsoleCreate(2, nullptr, u"C", nullptr, 0, 0, 0, 0));
	EXPECT_FALSE(S_ConsoleIsEnabled());
	::testing::internal::CaptureStdout();
	EXPECT_NE(nullptr, S_ConsoleCreate(3, nullptr, u"C", nullptr, 0, 0, 0, 0));
	EXPECT_TRUE(S_ConsoleIsEnabled());
	EXPECT_FALSE(S_ConsoleHasLogFile());
	EXPECT_EQ("\n> ", S_ConsoleText()); // no error line: no file was asked for
	EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
}

TEST_F(DbgConsole, LongSessionsKeepThePromptInputAndHistory)
{
	::testing::internal::CaptureStdout();
	Create(1, "");
	S_ConsoleSetCommandFunc(Record);
	Type("first");
	S_ConsoleKey(VK_RETURN);
	Type("half");
	std::string line(4000, 'y');
	line += "\n";
	for (int i = 0; i < 600; ++i) // 2.4 million characters shown in all
		S_ConsolePrintf("%s", line.c_str());
	S_ConsolePrintf("last\n");
	std::string text = S_ConsoleText();
	EXPECT_LT(text.size(), 2000000u); // the control drops its oldest lines
	EXPECT_EQ("last\n\n> half", text.substr(text.size() - 12));
	EXPECT_EQ('y', text[0]);
	EXPECT_EQ("half", S_ConsoleInput());
	S_ConsoleKey(VK_UP);
	EXPECT_EQ("first", S_ConsoleInput());
	S_ConsoleKey(VK_RETURN);
	EXPECT_EQ((std::vector<std::string>{"first", "first"}), commands);
	EndCapture();
}
