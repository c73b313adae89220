// usp10.h: the five Uniscribe script-string functions the edit box measures with (analyse,
// caret to x, x to caret, logical attributes, free), over the D3DX font.
// Platform layer (d3dx). GAP: the device context must be one an ID3DXFont's GetDC gave; x
// positions are the pen positions where that font's DrawText puts each character (one line,
// left to right, no shaping), and word stops mark word starts (a non-space at the start or after
// white space). Main thread only.
#pragma once

#include "platform/d3dx/d3dx9font.h"

struct SCRIPT_LOGATTR
{
	BYTE fSoftBreak : 1;
	BYTE fWhiteSpace : 1;
	BYTE fCharStop : 1;
	BYTE fWordStop : 1;
	BYTE fInvalid : 1;
	BYTE fReserved : 3;
};

struct SCRIPT_CONTROL;
struct SCRIPT_STATE;
struct SCRIPT_TABDEF;
typedef void *SCRIPT_STRING_ANALYSIS;

#define SSA_FALLBACK 0x00000020
#define SSA_BREAK 0x00000040
#define SSA_GLYPHS 0x00000080
#define SSA_LINK 0x00001000

// Analyses cString UTF-16 units (the caller may count the terminator). E_INVALIDARG for a
// null string, count or out pointer, or a device context no live font gave; E_OUTOFMEMORY.
HRESULT ScriptStringAnalyse(HDC hdc, const void *pString, int cString, int cGlyphs, int iCharset, DWORD dwFlags,
                            int iReqWidth, SCRIPT_CONTROL *psControl, SCRIPT_STATE *psState, const int *piDx,
                            SCRIPT_TABDEF *pTabdef, const BYTE *pbInClass, SCRIPT_STRING_ANALYSIS *pssa);
// x of the leading (or trailing) edge of character icp; E_INVALIDARG outside [0, cString).
HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS ssa, int icp, BOOL fTrailing, int *pX);
// The character under iX and whether iX is in its trailing half; left of the text (-1, TRUE),
// right of it (cString, FALSE).
HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS ssa, int iX, int *piCh, int *piTrailing);
// cString attributes, or null.
const SCRIPT_LOGATTR *ScriptString_pLogAttr(SCRIPT_STRING_ANALYSIS ssa);
HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS *pssa);
