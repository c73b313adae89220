// Tests of TCString and TCStringW: empty-string rules, comparison, search, byte and code-page
// construction.
#include "base/T_memalloc.h"
#include "base/T_string.h"
#include "platform/win32/win_codepage.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the narrow and wide string classes against literal cases: what they store, how they
// compare, search and append, and how text converts between them. The distinction running through
// the cases is between a string with a null buffer and one that holds an allocated, empty text,
// because comparison treats the two differently. Buffers come from g_memString, so block sizes can
// be read back from that pool. Conversion cases share a fixture that skips them when the code page
// is not UTF-8.
TEST(TCString, SetOfNullOrEmptyLeavesNullAndSucceeds)
{
	TCString s("abc");
	EXPECT_TRUE(s.Set(nullptr));
	EXPECT_EQ(s.Str(), nullptr);
	s = "abc";
	EXPECT_TRUE(s.Set(""));
	EXPECT_EQ(s.Str(), nullptr);
	EXPECT_EQ(s.Len(), 0u);
	TCString e("");
	EXPECT_EQ(e.Str(), nullptr);
}

TEST(TCString, BufferSizesAndCopies)
{
	TCString s("hello"); // 6 bytes asked, 7-byte block
	EXPECT_EQ(g_memString.BlockSize(s.Str()), 7);
	// A copy needs its own buffer, since both strings release theirs separately.
	TCString c(s);
	EXPECT_NE(c.Str(), s.Str());
	EXPECT_STREQ(c.Str(), "hello");
	// wide buffers are 2n + 2 bytes: 18 -> 31
	TCStringW ws(u"abcdefgh");
	EXPECT_EQ(g_memString.BlockSize(ws.Str()), 31);
}

TEST(TCString, CountedBufferKeepsNulsAndHoldsEmptyText)
{
	TCString s("a\0b", 3);
	ASSERT_NE(s.Str(), nullptr);
	// Four bytes are compared: the three counted ones and the terminator added after them. Len
	// still stops at the first NUL, hence 1.
	EXPECT_EQ(std::memcmp(s.Str(), "a\0b\0", 4), 0);
	EXPECT_EQ(s.Len(), 1u);

	// A count of 0 allocates a buffer holding only the terminator, whereas TCString("") leaves the
	// pointer null.
	TCString held("xyz", 0);
	ASSERT_NE(held.Str(), nullptr);
	EXPECT_EQ(held.Len(), 0u);
	EXPECT_LT(held.Compare("abc"), 0); // a held empty text is "" ...
	TCString null;
	EXPECT_EQ(null.Compare("abc"), 0); // ... while a null string equals anything
	EXPECT_EQ(TCString((const char *)nullptr, 4).Str(), nullptr);
}

// Letters fold to lower case, which the "[" rows prove: '[' is 0x5B, below 'a' (0x61) but above
// 'A' (0x41), yet it sorts before both. Bytes compare unsigned and only ASCII folds, so 0x80 is
// above 0x7F and 0xE9 stays above 0xC9.
TEST(TCString, CompareRules)
{
	struct Case
	{
		const char *a, *b;
		int sign;
	} cases[] = {
	    {"Hello", "hELLO", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1},
	    {"abc", "ab", 1},      {"abc", "", 0},     {"", "abc", 0},    {"abc", nullptr, 0},
	    {"a\xe9", "a\xc9", 1}, {"[", "a", -1},     {"[", "A", -1},    {"Z", "[", 1},
	    {"\x80", "\x7f", 1},
	};
	for (const Case &c : cases) {
		TCString a(c.a);
		// Wrapping c.b turns both "" and nullptr into null strings, which equal anything.
		const int r = a.Compare(TCString(c.b));
		// Only the sign of the result is checked, not its size.
		EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << (c.b ? c.b : "(null)");
	}
	// A raw "" is a text, not an empty string: it compares below any non-empty text.
	EXPECT_GT(TCString("abc").Compare(""), 0);
	EXPECT_LT(TCString("ABC").Compare("abd"), 0);
}

TEST(TCString, AppendAndSelfAssignment)
{
	TCString a("abc"), b("DEF"), e, e2;
	a += b;
	EXPECT_STREQ(a.Str(), "abcDEF");
	e += b;
	EXPECT_STREQ(e.Str(), "DEF");
	e2 += TCString();
	EXPECT_EQ(e2.Str(), nullptr);
	a += a;
	EXPECT_STREQ(a.Str(), "abcDEFabcDEF");
	a.Set(a);
	EXPECT_STREQ(a.Str(), "abcDEFabcDEF");
	// The source points into the buffer being replaced, so its text must be copied before that
	// buffer is given up.
	a = a.Str() + 3; // own tail
	EXPECT_STREQ(a.Str(), "DEFabcDEF");
}

// Both from and to are start positions, and to is inclusive: "abc" at 3 is missed with to = 2 and
// found with to = 3. Unlike Compare, the search is case-sensitive.
TEST(TCString, FindRules)
{
	const TCString text("abcabc\x80\xff");
	struct Case
	{
		const char *sub;
		unsigned from, to;
		int want;
	} cases[] = {
	    {"abc", 0, 0, 0},
	    {"bc", 0, 0, -1},
	    {"bc", 0, 0xFFFFFFFF, 1},
	    {"abc", 1, 0xFFFFFFFF, 3},
	    {"abc", 1, 2, -1},
	    {"abc", 1, 3, 3},
	    {"abc", 8, 0xFFFFFFFF, -1},
	    {"abc", 3, 2, -1},
	    {"c", 0, 1000, 2},
	    {"\x80\xff", 0, 0xFFFFFFFF, 6},
	    {"\xff", 7, 7, 7},
	    {"ABC", 0, 0xFFFFFFFF, -1},
	    {"c\x80\xff!", 0, 0xFFFFFFFF, -1},
	    {"", 0, 0xFFFFFFFF, -1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(text.Find(TCString(c.sub), c.from, c.to), c.want) << c.sub << " " << c.from << " " << c.to;
	EXPECT_EQ(TCString().Find(TCString("a"), 0, 0xFFFFFFFF), -1);
	EXPECT_EQ(TCString("", 0).Find(TCString("a"), 0, 0xFFFFFFFF), -1);
}

TEST(TCStringW, SetFreeCompareAndBytes)
{
	TCStringW w(u"Hello");
	EXPECT_EQ(w.Len(), 5u);
	EXPECT_EQ(w.Compare(u"hELLO"), 0);
	EXPECT_LT(w.Compare(u"helloo"), 0);
	EXPECT_LT(w.Compare(u"hell\u00e9"), 0);
	EXPECT_EQ(w.Compare(TCStringW()), 0);
	w.Free();
	EXPECT_EQ(w.Str(), nullptr);
	EXPECT_TRUE(w.Set(u""));
	EXPECT_EQ(w.Str(), nullptr);
	w.Free(); // nothing left to free

	const char bytes[] = {'a', 0, 'b', 0, 'c'};
	// Each pair of bytes is one little-endian unit, so five bytes give 'a' and 'b'.
	TCStringW b(bytes, 5); // the odd last byte is dropped
	EXPECT_EQ(b.Len(), 2u);
	EXPECT_EQ(b.Compare(u"AB"), 0);
	TCStringW z(bytes, 0);
	ASSERT_NE(z.Str(), nullptr);
	EXPECT_EQ(z.Len(), 0u);
	EXPECT_EQ(TCStringW((const void *)nullptr, 4).Str(), nullptr);

	TCStringW s;
	// SetBytes refuses a zero count and leaves null, while the constructor above accepts it and
	// holds an empty text.
	EXPECT_FALSE(s.SetBytes(bytes, 0));
	EXPECT_EQ(s.Str(), nullptr);
	EXPECT_FALSE(s.SetBytes(nullptr, 4));
	EXPECT_TRUE(s.SetBytes(bytes, 4));
	EXPECT_EQ(s.Compare(u"ab"), 0);
	s.Set(s);
	EXPECT_EQ(s.Compare(u"ab"), 0);
}

// The ANSI code page is the locale's encoding; these cases are written for UTF-8.
class TCStringConv : public ::testing::Test
{
  protected:
	// A skip raised in SetUp also keeps the test body from running.
	void SetUp() override
	{
		if (std::strcmp(WIN_AnsiCodeSetName(), "UTF-8") != 0)
			GTEST_SKIP() << "the ANSI code page here is " << WIN_AnsiCodeSetName();
	}
};

TEST_F(TCStringConv, WideToAnsiKeepsAllNonAsciiText)
{
	const char16_t *wide = u"Gr\u00fc\u00dfe \u65e5\u672c"; // 8 units, 15 bytes of UTF-8
	TCString s(wide);
	// The literal is split because a hex escape takes every hex digit that follows, and 'e' is
	// one.
	EXPECT_STREQ(s.Str(), "Gr\xc3\xbc\xc3\x9f"
	                      "e \xe6\x97\xa5\xe6\x9c\xac");
	// The count is in wide units, not bytes: 4 units become 6 bytes here.
	TCString part(wide, 4);
	EXPECT_STREQ(part.Str(), "Gr\xc3\xbc\xc3\x9f");
	TCString none(wide, 0);
	ASSERT_NE(none.Str(), nullptr);
	EXPECT_EQ(none.Len(), 0u);
	TCString empty(u"");
	ASSERT_NE(empty.Str(), nullptr);
	EXPECT_EQ(empty.Len(), 0u);
	EXPECT_EQ(TCString((const char16_t *)nullptr).Str(), nullptr);
}

TEST_F(TCStringConv, AnsiToWide)
{
	TCStringW w("Gr\xc3\xbc\xc3\x9f"
	            "e");
	EXPECT_EQ(w.Len(), 5u);
	EXPECT_EQ(w.Compare(u"GR\u00fc\u00dfE"), 0);
	TCStringW e("");
	ASSERT_NE(e.Str(), nullptr);
	EXPECT_EQ(e.Len(), 0u);
	EXPECT_EQ(TCStringW((const char *)nullptr).Str(), nullptr);
}

TEST_F(TCStringConv, UnconvertibleUnitsBecomeDefaultCharacters)
{
	// Nothing around a bad unit is lost: it turns into the default character.
	TCString lone(u"ab\xd800z");
	EXPECT_STREQ(lone.Str(), "ab?z");
	TCString lonePart(u"ab\xdc00z!", 4);
	EXPECT_STREQ(lonePart.Str(), "ab?z");
	// 0xFF cannot occur in UTF-8, so it alone becomes U+FFFD and the length stays 4.
	TCStringW bad("a\xff"
	              "bc");
	EXPECT_EQ(bad.Len(), 4u);
	EXPECT_EQ(bad.Compare(u"A\xfffd"
	                      "BC"),
	          0);
	// A character beyond 16 bits is two units one way and four bytes the other.
	TCStringW pair("\xf0\x9f\x98\x80!");
	// The surrogate pair counts as two units and '!' as the third.
	EXPECT_EQ(pair.Len(), 3u);
	TCString back(pair.Str());
	EXPECT_STREQ(back.Str(), "\xf0\x9f\x98\x80!");
}
