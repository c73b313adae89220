// usp10_test.cpp: the script-string functions over a D3DX font: positions as DrawText lays the
// text out, the ends, word stops, surrogate pairs and handles that are no font's.
#include "common/testdevice.h"
#include "platform/d3dx/usp10.h"

using namespace fire_test;

TEST_F(DeviceTest, ScriptStringsMeasureWithTheFont)
{
	ID3DXFont *font = nullptr;
	ASSERT_EQ(S_OK, D3DXCreateFontW(dev, 16, 0, 400, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
	                                DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial", &font));
	const char16_t text[] = u"ab cd\U0001F600";
	const int n = (int)(sizeof text / sizeof text[0]); // with the terminator
	SCRIPT_STRING_ANALYSIS ssa = nullptr;
	EXPECT_EQ(E_INVALIDARG, ScriptStringAnalyse(nullptr, text, n, 0, -1, SSA_BREAK, 0, nullptr, nullptr, nullptr,
	                                            nullptr, nullptr, &ssa));
	EXPECT_EQ(E_INVALIDARG, ScriptStringAnalyse((HDC)dev, text, n, 0, -1, SSA_BREAK, 0, nullptr, nullptr,
	                                            nullptr, nullptr, nullptr, &ssa));
	ASSERT_EQ(S_OK, ScriptStringAnalyse(font->GetDC(), text, n, 0, -1, SSA_BREAK, 0, nullptr, nullptr, nullptr,
	                                    nullptr, nullptr, &ssa));

	// The width of "ab" measured by DrawText is where the space starts.
	RECT r = {0, 0, 500, 50};
	font->DrawTextW(nullptr, u"ab", -1, &r, DT_CALCRECT | DT_SINGLELINE, 0);
	int x = -1;
	ASSERT_EQ(S_OK, ScriptStringCPtoX(ssa, 2, FALSE, &x));
	EXPECT_EQ(r.right, x);
	int trail = -1;
	ASSERT_EQ(S_OK, ScriptStringCPtoX(ssa, 1, TRUE, &trail));
	EXPECT_EQ(x, trail);
	EXPECT_EQ(E_INVALIDARG, ScriptStringCPtoX(ssa, n, FALSE, &x));

	int cp = 0, tr = 0;
	ScriptStringXtoCP(ssa, -5, &cp, &tr);
	EXPECT_EQ(-1, cp);
	EXPECT_EQ(TRUE, tr);
	ScriptStringXtoCP(ssa, 10000, &cp, &tr);
	EXPECT_EQ(n, cp);
	EXPECT_EQ(FALSE, tr);
	ScriptStringXtoCP(ssa, x + 1, &cp, &tr); // the leading half of the space
	EXPECT_EQ(2, cp);
	EXPECT_EQ(FALSE, tr);

	const SCRIPT_LOGATTR *a = ScriptString_pLogAttr(ssa);
	ASSERT_NE(nullptr, a);
	EXPECT_TRUE(a[0].fWordStop);
	EXPECT_FALSE(a[1].fWordStop);
	EXPECT_TRUE(a[2].fWhiteSpace);
	EXPECT_TRUE(a[3].fWordStop);
	EXPECT_TRUE(a[5].fCharStop);
	EXPECT_FALSE(a[6].fCharStop); // the pair's second unit
	EXPECT_EQ(S_OK, ScriptStringFree(&ssa));
	EXPECT_EQ(nullptr, ssa);
	HDC dc = font->GetDC();
	font->Release();
	EXPECT_EQ(nullptr, D3DX_FontFromDC(dc)); // a released font's handle is refused
}
