// win_codepage_test.cpp: MultiByteToWideChar / WideCharToMultiByte: UTF-8 with surrogate pairs,
// size queries, destinations too small, -1 lengths, replacement characters, an iconv code page.
#include "platform/win32/win_codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(WinCodePage, Utf8ToUtf16WithSurrogatePairs)
{
	const char *src = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € U+1F600
	const char16_t want[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00};
	// Size query with and without the NUL.
	EXPECT_EQ(5, MultiByteToWideChar(CP_UTF8, 0, src, (int)strlen(src), nullptr, 0));
	EXPECT_EQ(6, MultiByteToWideChar(CP_UTF8, 0, src, -1, nullptr, 0));
	char16_t out[8];
	for (char16_t &c : out)
		c = u'#';
	ASSERT_EQ(6, MultiByteToWideChar(CP_UTF8, 0, src, -1, out, 8));
	EXPECT_EQ(0, memcmp(out, want, sizeof(want)));
	EXPECT_EQ(0, out[5]);
	EXPECT_EQ(u'#', out[6]);

	// Back again: the pair becomes one 4-byte sequence (1+2+3+4 bytes).
	EXPECT_EQ(10, WideCharToMultiByte(CP_UTF8, 0, want, 5, nullptr, 0, nullptr, nullptr));
	char back[16];
	memset(back, '#', sizeof(back));
	ASSERT_EQ(11, WideCharToMultiByte(CP_UTF8, 0, out, -1, back, 16, nullptr, nullptr));
	EXPECT_STREQ(src, back);
}

TEST(WinCodePage, DestinationTooSmallWritesNothing)
{
	char16_t w[4] = {u'#', u'#', u'#', u'#'};
	EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "hello", -1, w, 4));
	EXPECT_EQ(u'#', w[0]);
	char a[3] = {'#', '#', '#'};
	EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\u00e9", 2, a, 3, nullptr, nullptr)); // needs 4
	EXPECT_EQ('#', a[0]);
	// Exactly enough room works.
	EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, u"\u00e9\u00e9", 2, (char *)w, 4, nullptr, nullptr));
}

TEST(WinCodePage, BadArgumentsFail)
{
	char16_t w[4];
	char a[4];
	EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "x", 0, w, 4));
	EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 4));
	EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "x", -2, w, 4));
	EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "x", 1, nullptr, 4));
	EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"x", 1, a, -1, nullptr, nullptr));
	EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "x", 1, w, 4)); // no such code page
}

TEST(WinCodePage, InvalidInputIsReplaced)
{
	// A stray continuation byte and a cut sequence each become U+FFFD.
	char16_t w[8];
	ASSERT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "a\x80z\xE2\x82", 5, w, 8));
	EXPECT_EQ(std::u16string(u"a\uFFFDz\uFFFD"), std::u16string(w, 4));
	// An unpaired surrogate becomes '?', and usedDefault says so.
	const char16_t lone[] = {u'a', 0xD800, u'b'};
	char a[8];
	BOOL used = TRUE;
	ASSERT_EQ(3, WideCharToMultiByte(CP_UTF8, 0, lone, 3, a, 8, nullptr, &used));
	EXPECT_EQ("a?b", std::string(a, 3));
	EXPECT_TRUE(used);
	WideCharToMultiByte(CP_UTF8, 0, u"ok", 2, a, 8, nullptr, &used);
	EXPECT_FALSE(used);
}

TEST(WinCodePage, EightBitCodePageThroughIconv)
{
	// Windows-1250: U+0105 is 0xB9; a CJK character (and a pair) it lacks becomes one '?'.
	const char16_t src[] = {u'a', 0x0105, 0x4E2D, 0xD83D, 0xDE00, 0};
	char a[8];
	ASSERT_EQ(5, WideCharToMultiByte(1250, 0, src, -1, a, 8, nullptr, nullptr));
	EXPECT_EQ(std::string("a\xB9??", 4), std::string(a, 4));
	char16_t w[4];
	ASSERT_EQ(2, MultiByteToWideChar(1250, 0, "\xB9z", 2, w, 4));
	EXPECT_EQ(0x0105, w[0]);
}

TEST(WinCodePage, AnsiIsTheLocaleCodeSet)
{
	std::string name = WIN_AnsiCodeSetName();
	ASSERT_FALSE(name.empty());
	// Whatever the code set, ASCII goes through CP_ACP unchanged.
	char16_t w[8];
	ASSERT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 8));
	EXPECT_EQ(std::u16string(u"abc"), std::u16string(w, 3));
}
