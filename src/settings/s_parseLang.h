// s_parseLang.h: language files and the UI text table.
// Settings, below the subsystems (dialogs and input read the UI texts). A language file is a UTF-16 text file (read by the line parser) with a
// SYSTEM section (language names, dialog fonts), an INTERNAL section (the UI text table by
// number) and an APP section (texts handed to the script's uc_LangSet). Main thread only.
#pragma once

#include "base/T_string.h"
#include "sys/s_parse.h"

#include <lua.hpp>

#define UI_TEXT_SLOTS 100
#define UI_TEXT_SETTABLE 86 // slots 0..85 take texts
#define LANG_FONT_COUNT 16

// One dialog font of the SYSTEM section.
struct lang_font_s
{
	char16_t face[256];
	int height;
	int weight;
	int extra; // the line's third number: stored, read by nothing
};

// The language of the last file read (empty before one).
extern char16_t g_langName[64];
extern char16_t g_langExt[16];
extern char16_t g_langIso[3];
extern lang_font_s g_langFonts[LANG_FONT_COUNT];

// Copies `text` (null: empty) into UI text slot `index`. False for an index outside 0..85.
bool SetUIText(int index, const char16_t *text);
// The text of a slot ("" when unset); null outside 0..99.
const char16_t *GetUIText(int index);
// Empties every slot (tests, and a language change that must not keep old texts).
void ClearUIText();

// The language parser. Errors are logged and parsing goes on with the next line.
class S_cParseLang : public SYS_CParse
{
  public:
	// `L` receives the APP texts through its global uc_LangSet (null: APP keys are reported as
	// not found).
	explicit S_cParseLang(lua_State *L) : m_L(L) {}
	// The block handler: finds "SECTION_START" and reads the whole section.
	bool ParseBlock(ParseContext *ctx, int *lineNo) override;

  private:
	void ParseSystem(ParseContext *ctx, int lineNo);
	void ParseInternal(ParseContext *ctx, int lineNo);
	void ParseApp(ParseContext *ctx, int lineNo);

	char16_t m_key[256] = {};
	int m_keyNumber = 0;
	char16_t m_value[2048] = {};
	lua_State *m_L;
};

// Reads a language file found through the file search list, on disk or in an archive. False when
// it was not found or could not be read; the language is then unchanged.
bool S_LoadLanguage(const char16_t *name, lua_State *L);

// The keyboard layout's language: primary id (low 10 bits) and sublanguage id (6 bits).
// GAP: no keyboard layouts here; the language comes from the locale (LC_ALL, LC_MESSAGES,
// LANG in this order), "C", "POSIX" or none giving English (United States).
void S_KeyboardLanguage(int *primary, int *sub);
