// s_parse_test.cpp: the line parser over real text files in UTF-16 (with and without a mark),
// UTF-8 and with CRLF line ends.
#include <gtest/gtest.h>

#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "sys/s_parse.h"

using namespace fire_test;

namespace {

// Records every line handed over, with its number.
class Recorder : public SYS_CParse
{
  public:
	// Returning true marks the line as taken, so a test sees it here and the later handlers are
	// not asked about it.
	bool ParseLine(ParseContext *ctx, int *lineNo) override
	{
		lines.push_back(U8(ctx->line));
		numbers.push_back(*lineNo);
		return true;
	}
	std::vector<std::string> lines;
	std::vector<int> numbers;
};

// A failed case prints these as plain numbers: 0, 1 and 2 in this order.
enum Enc
{
	UTF16_BOM,
	UTF16_NOBOM,
	UTF8_BOM
};

// The text is converted to UTF-16 little-endian for the first two kinds; for the third the UTF-8
// bytes stay as they are behind their mark.
std::string Encode(const std::string &utf8, Enc enc)
{
	switch (enc) {
	case UTF16_BOM:
		return "\xFF\xFE" + Utf16LE(U16(utf8));
	case UTF16_NOBOM:
		return Utf16LE(U16(utf8));
	default:
		return "\xEF\xBB\xBF" + utf8;
	}
}

std::vector<std::string> ParseText(const std::string &utf8, Enc enc)
{
	TempDir tmp;
	tmp.Write("f.txt", Encode(utf8, enc));
	Recorder r;
	// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
	// function returns one. The folder object lives until after the parse, so the file is still
	// there to be read.
	EXPECT_TRUE(r.Parse(WinPath(tmp.Path() + "/f.txt").c_str(), 0));
	return r.lines;
}

} // namespace

TEST(Parse, EdgeCasesInEveryEncoding)
{
	// Expected lines follow from a length rule applied after comments are cut: 4 units or fewer
	// are dropped, the line end included. "abc\n" is 4 units and goes, "abcd\n" is 5 and stays;
	// "ab // a long note\n" shrinks to "ab ", 3 units, and goes. A cut at // takes the line end
	// too, so "key = 1 " arrives without one.
	struct Case
	{
		const char *text;
		std::vector<std::string> lines;
		const char *what;
	} cases[] = {
	    {"abc\nabcd\n", {"abcd\n"}, "3 units + \\n dropped, 4 kept"},
	    {"key = 1 // note\n", {"key = 1 "}, "cut at //"},
	    {"url //: http://x\n", {"url //: http://x\n"}, "//: keeps the line whole"},
	    {"#comment\n  #kept line\n", {"  #kept line\n"}, "# only at the start"},
	    {"one1\n/* a\nb\nc */ tail\ntwo2\n", {"one1\n", "two2\n"}, "block comment drops all its lines"},
	    {"val /* c */ = 5\n", {"val  = 5\n"}, "one-line comment takes only its span"},
	    {"/* c */ KEY=1\n", {" KEY=1\n"}, "text after the comment stays"},
	    {"a/* x */b/* y */cdef\n", {"abcdef\n"}, "two comments on a line"},
	    {"first\nlast line", {"first\n", "last line"}, "last line without \\n, handed once"},
	    {"first\nlast line\n", {"first\n", "last line\n"}, "last line with \\n, handed once"},
	    {"keep1\n/* never closed\nlost1\nlost2\n", {"keep1\n"}, "unclosed comment ends the file"},
	    {"Привет мир\n", {"Привет мир\n"}, "non-ASCII text"},
	    {"", {}, "empty file"},
	    {"text /* open\nmid1\nend */ more\nnext1\n", {"next1\n"}, "text before an unclosed /* goes too"},
	    {"ab // a long note\n", {}, "short once the // tail is cut"},
	    {"a */ bcde\n", {"a */ bcde\n"}, "*/ alone is plain text"},
	    {"abcdef */ b /* c\nkept1\n", {"abcdef ", "kept1\n"}, "*/ before /*: cut there, no comment opens"},
	    {"/*/ abcdef\nkept1\n", {"kept1\n"}, "/*/ holds both marks: cut at its */"},
	    {"x // y /* z\nin\n*/\nkept1\n", {"kept1\n"}, "/* opens a comment even after //"},
	    {"\xf0\x9f\x98\x80 smile\n", {"\xf0\x9f\x98\x80 smile\n"}, "a character beyond 16 bits"},
	    {"abcd", {}, "last line of 4 units, no \\n"},
	    {"abcde", {"abcde"}, "last line of 5 units, no \\n"},
	};
	for (Enc enc : {UTF16_BOM, UTF16_NOBOM, UTF8_BOM})
		for (const Case &c : cases)
			EXPECT_EQ(ParseText(c.text, enc), c.lines) << c.what << " (encoding " << enc << ")";
}

TEST(Parse, CrLfArrivesAsLf)
{
	// The blank line shrinks to a lone "\n", 1 unit, and falls to the length rule. A \r with no \n
	// behind it stays in the text.
	for (Enc enc : {UTF16_BOM, UTF16_NOBOM, UTF8_BOM})
		EXPECT_EQ(ParseText("alpha\r\nbeta\r\n\r\ngamma\rx\r\n", enc),
		          (std::vector<std::string>{"alpha\n", "beta\n", "gamma\rx\n"}));
}

TEST(Parse, LongLinesComeInPiecesAndNumbersCount)
{
	// 600 units do not fit one read of 511, so the line arrives as 511 and then 89 plus its end.
	const std::string longLine(600, 'x');
	TempDir tmp;
	tmp.Write("f.txt", Encode("line1\n" + longLine + "\nline3\n", UTF16_BOM));
	Recorder r;
	ASSERT_TRUE(r.Parse(WinPath(tmp.Path() + "/f.txt").c_str(), 0));
	ASSERT_EQ(r.lines.size(), 4u);
	EXPECT_EQ(r.lines[1], std::string(511, 'x'));
	EXPECT_EQ(r.lines[2], std::string(89, 'x') + "\n");
	// Each piece takes a number of its own, so "line3" is reported as 4, not 3.
	EXPECT_EQ(r.numbers, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Parse, HandlersChainAndReadAhead)
{
	// ParseLine takes "SECTION" lines and reads the section itself; others fall through to
	// ParseBlock and ParseUnknown.
	struct Chain : SYS_CParse
	{
		bool ParseLine(ParseContext *ctx, int *) override
		{
			// With a start position of 0, rfind matches only at the beginning, which makes this a
			// prefix test.
			if (std::u16string(ctx->line).rfind(u"SECTION", 0) != 0)
				return false;
			// ReadLine replaces ctx->line and moves the same file on, so the parser resumes after
			// the end mark. The mark is "END__" because "END\n" has 4 units and would be dropped
			// before this loop saw it.
			while (ReadLine(ctx) && std::u16string(ctx->line) != u"END__\n")
				section.push_back(U8(ctx->line));
			return true;
		}
		bool ParseBlock(ParseContext *ctx, int *) override { return false; }
		bool ParseUnknown(ParseContext *ctx, int *) override
		{
			unknown.push_back(U8(ctx->line));
			// Refusing here does not stop the parse: "after" still arrives once "before" was
			// refused.
			return false;
		}
		std::vector<std::string> section, unknown;
	} p;
	TempDir tmp;
	tmp.Write("f.txt", Encode("before\nSECTION_START\nin one\nin two\nEND__\nafter\n", UTF16_NOBOM));
	ASSERT_TRUE(p.Parse(WinPath(tmp.Path() + "/f.txt").c_str(), 0));
	EXPECT_EQ(p.section, (std::vector<std::string>{"in one\n", "in two\n"}));
	EXPECT_EQ(p.unknown, (std::vector<std::string>{"before\n", "after\n"}));
}

TEST(Parse, HandlerThatReadsPastTheEndEndsTheFile)
{
	// A section that is never closed: the handler's own reads run out, and no line comes after.
	struct Greedy : SYS_CParse
	{
		bool ParseLine(ParseContext *ctx, int *lineNo) override
		{
			// Recorded before the reads below, so it is the number the parser passed in for
			// "SECTION_START".
			calls.push_back(*lineNo);
			while (ReadLine(ctx))
				taken++;
			// The read that failed has already replaced the last real line with a single space.
			last = U8(ctx->line);
			return true;
		}
		bool ParseBlock(ParseContext *, int *) override
		{
			blocks++;
			return true;
		}
		std::vector<int> calls;
		int taken = 0, blocks = 0;
		std::string last;
	} p;
	TempDir tmp;
	tmp.Write("f.txt", Encode("SECTION_START\nline one\nline two", UTF16_BOM));
	ASSERT_TRUE(p.Parse(WinPath(tmp.Path() + "/f.txt").c_str(), 0));
	EXPECT_EQ(p.calls, (std::vector<int>{1}));
	EXPECT_EQ(p.taken, 2);
	EXPECT_EQ(p.last, " ");
	EXPECT_EQ(p.blocks, 0); // ParseLine took the line: the other handlers are not asked

	// A handler that refuses passes the line to ParseBlock; one that accepts stops there.
	struct Blocks : SYS_CParse
	{
		// ParseLine is not overridden, so the base version's refusal is what brings lines here.
		bool ParseBlock(ParseContext *ctx, int *lineNo) override
		{
			got.push_back(U8(ctx->line) + std::to_string(*lineNo));
			return true;
		}
		bool ParseUnknown(ParseContext *, int *) override
		{
			unknown++;
			return false;
		}
		std::vector<std::string> got;
		int unknown = 0;
	} b;
	tmp.Write("g.txt", Encode("first\n# not a line\nsecond\n", UTF8_BOM));
	ASSERT_TRUE(b.Parse(WinPath(tmp.Path() + "/g.txt").c_str(), 0));
	// The skipped # line takes no number: "second" is the third line of the file but is reported
	// as 2.
	EXPECT_EQ(b.got, (std::vector<std::string>{"first\n1", "second\n2"}));
	EXPECT_EQ(b.unknown, 0);
}

TEST(Parse, MissingFileAndNoFile)
{
	Recorder r;
	EXPECT_FALSE(r.Parse(u"C:\\no\\such\\file.txt", 0));
	// A null path is accepted here and hands over no lines, unlike a path that cannot be opened.
	EXPECT_TRUE(r.Parse(nullptr, 1));
	EXPECT_TRUE(r.lines.empty());
	ParseContext ctx;
	EXPECT_FALSE(r.ReadLine(&ctx)); // no file: " " and false
	EXPECT_EQ(std::u16string(ctx.line), u" ");
	// 2000 units are cut to 511, the same limit that splits long lines in a file.
	r.SetLine(&ctx, std::u16string(2000, u'y').c_str()); // bounded copy
	EXPECT_EQ(std::u16string(ctx.line).size(), 511u);
}
