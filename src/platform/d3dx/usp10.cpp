// usp10.cpp: script-string analysis over the D3DX font's measuring call (see usp10.h).
#include "platform/d3dx/usp10.h"

#include <new>
#include <vector>

namespace {

// What a SCRIPT_STRING_ANALYSIS handle points to, from ScriptStringAnalyse until ScriptStringFree.
// x has one entry more than attr, so the last character has a trailing edge too.
struct Analysis
{
	std::vector<int> x; // cString + 1 pen positions
	std::vector<SCRIPT_LOGATTR> attr;
};

// Zero counts as white space because the caller may include the terminator in cString.
bool IsWhite(char16_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000 || c == 0; }

} // namespace

HRESULT ScriptStringAnalyse(HDC hdc, const void *pString, int cString, int, int, DWORD, int, SCRIPT_CONTROL *,
                            SCRIPT_STATE *, const int *, SCRIPT_TABDEF *, const BYTE *,
                            SCRIPT_STRING_ANALYSIS *pssa)
{
	if (!pssa)
		return E_INVALIDARG;
	*pssa = nullptr;
	ID3DXFont *font = D3DX_FontFromDC(hdc);
	if (!font || !pString || cString <= 0)
		return E_INVALIDARG;
	Analysis *a = new (std::nothrow) Analysis;
	if (!a)
		return E_OUTOFMEMORY;
	const char16_t *s = (const char16_t *)pString;
	// Catches a failed allocation so that it comes back as an error code and the half-built
	// analysis is freed.
	try {
		a->x.resize((size_t)cString + 1);
		a->attr.resize((size_t)cString);
	} catch (const std::bad_alloc &) {
		delete a;
		return E_OUTOFMEMORY;
	}
	if (FAILED(D3DX_FontMeasureLine(font, s, cString, a->x.data()))) {
		delete a;
		return E_INVALIDARG;
	}
	for (int i = 0; i < cString; ++i) {
		SCRIPT_LOGATTR &l = a->attr[(size_t)i];
		l = SCRIPT_LOGATTR{};
		l.fWhiteSpace = IsWhite(s[i]);
		// The second unit of a surrogate pair is no caret stop.
		l.fCharStop = !(s[i] >= 0xDC00 && s[i] <= 0xDFFF && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF);
		// For "ab cd" the word stops are 0 and 3; the soft break is set at 3 only, as no line can
		// break before the first character.
		l.fWordStop = !l.fWhiteSpace && l.fCharStop && (i == 0 || IsWhite(s[i - 1]));
		l.fSoftBreak = l.fWordStop && i > 0;
	}
	*pssa = a;
	return S_OK;
}

HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS ssa, int icp, BOOL fTrailing, int *pX)
{
	const Analysis *a = (const Analysis *)ssa;
	if (!a || !pX || icp < 0 || icp >= (int)a->attr.size())
		return E_INVALIDARG;
	*pX = a->x[(size_t)icp + (fTrailing ? 1 : 0)];
	return S_OK;
}

HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS ssa, int iX, int *piCh, int *piTrailing)
{
	const Analysis *a = (const Analysis *)ssa;
	if (!a || !piCh || !piTrailing)
		return E_INVALIDARG;
	const int n = (int)a->attr.size();
	if (iX < a->x[0]) {
		*piCh = -1;
		*piTrailing = TRUE;
		return S_OK;
	}
	if (iX >= a->x[(size_t)n]) {
		*piCh = n;
		*piTrailing = FALSE;
		return S_OK;
	}
	// Finds the character whose span holds iX, then its half: with x = {0, 10, 20}, iX = 15 stops
	// at i = 1, and 2 * 5 >= 10 makes it trailing.
	int i = 0;
	while (i + 1 < n && a->x[(size_t)i + 1] <= iX)
		++i;
	*piCh = i;
	*piTrailing = 2 * (iX - a->x[(size_t)i]) >= a->x[(size_t)i + 1] - a->x[(size_t)i] ? TRUE : FALSE;
	return S_OK;
}

const SCRIPT_LOGATTR *ScriptString_pLogAttr(SCRIPT_STRING_ANALYSIS ssa)
{
	const Analysis *a = (const Analysis *)ssa;
	return a ? a->attr.data() : nullptr;
}

HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS *pssa)
{
	if (!pssa)
		return E_INVALIDARG;
	// A null handle is accepted, and clearing it makes a second call through the same variable
	// harmless.
	delete (Analysis *)*pssa;
	*pssa = nullptr;
	return S_OK;
}
