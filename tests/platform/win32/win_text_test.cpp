// win_text_test.cpp: the UTF-8 <-> UTF-16 coder: pairs, unpaired surrogates, malformed, cut
// and out-of-range UTF-8, and embedded zeros with explicit lengths.
#include "platform/win32/win_text.h"

#include <gtest/gtest.h>

TEST(WinText, Utf8ToUtf16Cases)
{
	const struct
	{
		std::string in;
		std::u16string out;
	} cases[] = {
	    {"az", u"az"},
	    {"\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"},
	    {"\xf0\x9f\x98\x80", u"\U0001F600"},   // a surrogate pair
	    {"a\x80z", u"a\uFFFDz"},              // stray continuation byte
	    {"\xe2\x82z", u"\uFFFDz"},            // broken sequence: one replacement
	    {"a\xe2\x82", u"a\uFFFD"},            // cut at the end
	    {"\xed\xa0\x80", u"\uFFFD"},          // an encoded surrogate
	    {"\xf4\x90\x80\x80", u"\uFFFD"},      // above U+10FFFF
	    {"\xff", u"\uFFFD"},
	    {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
	};
	for (const auto &c : cases)
		EXPECT_EQ(WIN_Utf8ToUtf16(c.in.data(), c.in.size()), c.out) << c.in;
	EXPECT_EQ(WIN_Utf8ToUtf16(nullptr), u"");
	EXPECT_EQ(WIN_Utf8ToUtf16("ab\xc3\xa9"), u"ab\u00e9");
}

TEST(WinText, Utf16ToUtf8AndLoneSurrogates)
{
	EXPECT_EQ(WIN_Utf16ToUtf8(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
	const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
	EXPECT_EQ(WIN_Utf16ToUtf8(lone, 4), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
	EXPECT_EQ(WIN_Utf16ToUtf8(lone, 4, true), "a\xed\xa0\x80" "b\xed\xb0\x80"); // kept for stable names
	EXPECT_EQ(WIN_Utf16ToUtf8(lone, 2), "a\xef\xbf\xbd");                     // a pair cut by the length
}
