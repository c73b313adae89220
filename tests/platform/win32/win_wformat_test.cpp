// win_wformat_test.cpp: the Windows-rule formatter, UTF-16 and 8-bit: a table of conversions,
// string widths, truncation and the returned length.
#include "platform/win32/win_wformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Checks the UTF-16 and 8-bit formatters by comparing their output with literal strings. W and N
// format into a 512-unit buffer, check the returned length against the text and hand it back as
// 8-bit text, so both widths can share plain literals. Narrow16 does that conversion for W and
// turns units from 0x80 up into '#'. Tests of truncation, null arguments and non-ASCII text call
// the formatters directly.
std::string Narrow16(const std::u16string &w)
{
	std::string s;
	for (char16_t c : w)
		s += c < 0x80 ? (char)c : '#';
	return s;
}

template <typename... A> std::string W(const char16_t *fmt, A... args)
{
	char16_t buf[512];
	int n = WIN_snwprintf(buf, 512, fmt, args...);
	std::u16string out(buf);
	// An ASSERT can't be used in a function that returns a value, hence EXPECT.
	EXPECT_EQ((size_t)n, out.size());
	return Narrow16(out);
}

template <typename... A> std::string N(const char *fmt, A... args)
{
	char buf[512];
	int n = WIN_snprintf(buf, 512, fmt, args...);
	EXPECT_EQ((size_t)n, std::string(buf).size());
	return buf;
}

} // namespace

TEST(WinFormat, IntegerTable)
{
	EXPECT_EQ("-5|42|   42|42   |-0042|+5| 5", W(u"%d|%i|%5d|%-5d|%05d|%+d|% d", -5, 42, 42, 42, -42, 5, 5));
	EXPECT_EQ("ff|0XFF|10|010|4294967295", W(u"%x|%#X|%o|%#o|%u", 255, 255, 8, 8, -1));
	// Precision 0 with the value 0 prints no digits, which leaves the empty field between the
	// bars.
	EXPECT_EQ("005|   005||0", W(u"%.3d|%6.3d|%.0d|%d", 5, 5, 0, 0));
	// A star takes its width from the argument before the value; -4 means left-aligned in 4
	// columns.
	EXPECT_EQ("   7|7   |  -3", W(u"%*d|%*d|%*d", 4, 7, -4, 7, 4, -3));
	// Short sizes keep the low bits: 65537 - 65536 = 1 and 257 - 256 = 1. A long is 32 bits under
	// the Windows rule, so %lx of -1 gives eight f's, not sixteen.
	EXPECT_EQ("1|1|-1|ffffffff", W(u"%hd|%hhu|%ld|%lx", 65537, 257, -1, -1));
	EXPECT_EQ("-9223372036854775808|18446744073709551615|123456789012",
	          W(u"%lld|%llu|%I64d", (long long)INT64_MIN, (unsigned long long)UINT64_MAX, 123456789012LL));
	EXPECT_EQ("4294967296|4294967297", W(u"%zu|%Iu", (size_t)1 << 32, ((size_t)1 << 32) + 1));
	EXPECT_EQ("0000000000000000|00000000DEADBEEF",
	          W(u"%p|%p", (void *)nullptr, (void *)(uintptr_t)0xDEADBEEF));
	// 8-bit formats share the rules.
	EXPECT_EQ("-0042|ff", N("%05d|%x", -42, 255));
}

TEST(WinFormat, FloatsMatchTheCLibrary)
{
	EXPECT_EQ("1.500000|1.50|  2.3|1.234568e+04|0.0001|1E+10",
	          W(u"%f|%.2f|%5.1f|%e|%g|%G", 1.5, 1.5, 2.26, 12345.678, 0.0001, 1e10));
	// The width of 6 counts the sign, and the zeros go between it and the digits.
	EXPECT_EQ("-000.5|+1|inf", W(u"%06.1f|%+.0f|%f", -0.5, 1.0, 1.0 / 0.0));
	EXPECT_EQ("3.14", N("%.2f", 3.14159));
}

TEST(WinFormat, StringsFollowTheWindowsRule)
{
	// UTF-16 format: %s and %ls are UTF-16, %S and %hs 8-bit.
	EXPECT_EQ("wide|narrow|narrow|wide", W(u"%s|%S|%hs|%ls", u"wide", "narrow", "narrow", u"wide"));
	// 8-bit format: %s and %hs are 8-bit, %S and %ls UTF-16.
	EXPECT_EQ("narrow|wide|narrow|wide", N("%s|%S|%hs|%ls", "narrow", u"wide", "narrow", u"wide"));
	EXPECT_EQ("(null)|(null)|(null)",
	          W(u"%s|%S|%ls", (const char16_t *)nullptr, (const char *)nullptr, (const char16_t *)nullptr));
	EXPECT_EQ("(null)", N("%s", (const char *)nullptr));
	// Precision cuts the string before the width pads it: "abc" becomes "ab", then fills 6
	// columns.
	EXPECT_EQ("abc|ab    |    ab|ab", W(u"%.3s|%-6.2s|%6.2S|%.*s", u"abcdef", u"abc", "abc", 2, u"abc"));
	EXPECT_EQ("A|B|C|x", W(u"%c|%C|%hc|%lc", u'A', 'B', 'C', u'x'));
	EXPECT_EQ("A|B", N("%c|%C", 'A', u'B'));
	// Non-ASCII text crosses widths through the ANSI code page and back.
	char buf[32];
	// Only the round trip is compared, not the byte in between.
	WIN_snprintf(buf, sizeof(buf), "%S", u"\u00e9");
	char16_t wbuf[8];
	WIN_snwprintf(wbuf, 8, u"%S", buf);
	EXPECT_EQ(std::u16string(u"\u00e9"), std::u16string(wbuf));
}

TEST(WinFormat, PercentUnknownAndRefusedConversions)
{
	int target = 5;
	// An unknown conversion is copied as written, while %n prints nothing.
	EXPECT_EQ("100%|%y|ab", W(u"100%%|%y|a%nb", &target));
	EXPECT_EQ(5, target); // %n never writes
	EXPECT_EQ("end%", W(u"end%"));
}

TEST(WinFormat, TruncationKeepsTheTerminatorAndReturnsTheFullLength)
{
	char16_t buf[5];
	for (char16_t &c : buf)
		c = u'#';
	// The full text "abcdefgh12" has 10 units; a buffer of 5 holds four of them and the
	// terminator.
	EXPECT_EQ(10, WIN_snwprintf(buf, 5, u"%s%d", u"abcdefgh", 12));
	EXPECT_EQ(std::u16string(u"abcd"), std::u16string(buf));
	// A null buffer of size 0 only measures.
	EXPECT_EQ(6, WIN_snwprintf(nullptr, 0, u"%d", 123456));
	char nb[3];
	EXPECT_EQ(5, WIN_snprintf(nb, 3, "hello"));
	EXPECT_STREQ("he", nb);
	// A null format gives an empty string and length 0.
	EXPECT_EQ(0, WIN_snprintf(nb, 3, nullptr));
	EXPECT_STREQ("", nb);
}
