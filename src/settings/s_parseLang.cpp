// s_parseLang.cpp: the language-file parser, the UI text table and the locale's language.
// Settings, below the subsystems. UTF-16 scanning is ours (no wide scanf): blanks are space, tab, CR, LF.
// Texts handed to scripts are UTF-16 bytes without a terminator; keys are 8-bit (ANSI).
#include "settings/s_parseLang.h"

#include "platform/win32/win_codepage.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <cstdlib>
#include <cstring>
#include <string>

char16_t g_langName[64];
char16_t g_langExt[16];
char16_t g_langIso[3];
lang_font_s g_langFonts[LANG_FONT_COUNT];

// Plain strings rather than pool strings: the table lives until exit, past the pools' release.
static std::u16string s_uiText[UI_TEXT_SLOTS];

bool SetUIText(int index, const char16_t *text)
{
	// Negative indexes are refused like those above 85: the table has no slot for them.
	if (index < 0 || index >= UI_TEXT_SETTABLE)
		return false;
	s_uiText[index] = text ? text : u"";
	return true;
}

const char16_t *GetUIText(int index)
{
	return index >= 0 && index < UI_TEXT_SLOTS ? s_uiText[index].c_str() : nullptr;
}

void ClearUIText()
{
	for (std::u16string &s : s_uiText)
		s.clear();
}

namespace {

bool IsBlank(char16_t c)
{
	return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool Contains(const char16_t *line, const char16_t *what)
{
	return std::u16string(line).find(what) != std::u16string::npos;
}

// The text between the first and the last double quote into dst (dstBytes bytes). False when
// the line has fewer than two quotes. An empty value, or one of dstBytes bytes or more, gives
// an empty text (not an error).
bool ReadValue(const char16_t *line, char16_t *dst, size_t dstBytes)
{
	dst[0] = 0;
	const char16_t *first = nullptr, *last = nullptr;
	for (const char16_t *p = line; *p; p++) {
		if (*p == u'"') {
			if (!first)
				first = p;
			last = p;
		}
	}
	if (!first || first == last)
		return false;
	const size_t units = (size_t)(last - first - 1);
	if (units == 0 || units * 2 >= dstBytes)
		return true;
	memcpy(dst, first + 1, units * 2);
	dst[units] = 0;
	return true;
}

// " %d": blanks, an optional sign and at least one digit. *p moves past the number.
bool ScanInt(const char16_t **p, int *out)
{
	const char16_t *s = *p;
	while (IsBlank(*s))
		s++;
	bool neg = false;
	if (*s == u'-' || *s == u'+')
		neg = *s++ == u'-';
	if (*s < u'0' || *s > u'9')
		return false;
	long long v = 0;
	while (*s >= u'0' && *s <= u'9') {
		if (v < 100000000000LL)
			v = v * 10 + (*s - u'0');
		s++;
	}
	if (neg)
		v = -v;
	*out = v > 2147483647LL ? 2147483647 : v < -2147483648LL ? (int)(-2147483647 - 1) : (int)v;
	*p = s;
	return true;
}

// " %255s": blanks, then up to 255 non-blank units. False when the line holds only blanks.
bool ScanToken(const char16_t *line, char16_t *out, size_t cap)
{
	while (IsBlank(*line))
		line++;
	size_t n = 0;
	while (*line && !IsBlank(*line) && n + 1 < cap)
		out[n++] = *line++;
	out[n] = 0;
	return n > 0;
}

// " font %d %d %d %d".
bool ScanFont(const char16_t *line, int v[4])
{
	while (IsBlank(*line))
		line++;
	if (line[0] != u'f' || line[1] != u'o' || line[2] != u'n' || line[3] != u't')
		return false;
	const char16_t *p = line + 4;
	for (int i = 0; i < 4; i++)
		if (!ScanInt(&p, &v[i]))
			return false;
	return true;
}

// An 8-bit (ANSI) copy of a UTF-16 text for the script.
std::string ToAnsi(const char16_t *text)
{
	const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
	if (n <= 0)
		return std::string();
	std::string out((size_t)n, '\0');
	WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
	out.resize((size_t)n - 1);
	return out;
}

enum Section
{
	SECTION_NONE,
	SECTION_SYSTEM,
	SECTION_INTERNAL,
	SECTION_APP
};

} // namespace

bool S_cParseLang::ParseBlock(ParseContext *ctx, int *lineNo)
{
	if (!Contains(ctx->line, u"SECTION_START"))
		return true; // outside a section: skipped
	Section section = Contains(ctx->line, u"SYSTEM")     ? SECTION_SYSTEM
	                  : Contains(ctx->line, u"INTERNAL") ? SECTION_INTERNAL
	                  : Contains(ctx->line, u"APP")      ? SECTION_APP
	                                                     : SECTION_NONE;
	if (section == SECTION_NONE)
		return true; // an unknown section: its lines are skipped up to the next start
	while (ReadLine(ctx)) {
		(*lineNo)++;
		if (Contains(ctx->line, u"SECTION_END"))
			break;
		if (section == SECTION_SYSTEM)
			ParseSystem(ctx, *lineNo);
		else if (section == SECTION_INTERNAL)
			ParseInternal(ctx, *lineNo);
		else
			ParseApp(ctx, *lineNo);
	}
	return true;
}

void S_cParseLang::ParseSystem(ParseContext *ctx, int lineNo)
{
	const char16_t *line = ctx->line;
	if (Contains(line, u"lang_name")) {
		if (!ReadValue(line, g_langName, sizeof(g_langName)))
			S_ConsolePrintfE("Error reading lang name at line%d\n", lineNo);
	} else if (Contains(line, u"lang_ext")) {
		if (!ReadValue(line, g_langExt, sizeof(g_langExt)))
			S_ConsolePrintfE("Error reading lang ext at line%d\n", lineNo);
	} else if (Contains(line, u"lang_iso")) {
		if (!ReadValue(line, g_langIso, sizeof(g_langIso)))
			S_ConsolePrintfE("Error reading lang iso at line%d\n", lineNo);
	} else if (Contains(line, u"font")) {
		int v[4];
		if (!ScanFont(line, v)) {
			S_ConsolePrintfE("Error reading font at line%d\n", lineNo);
			return;
		}
		char16_t face[256];
		if (!ReadValue(line, face, sizeof(face))) {
			S_ConsolePrintfE("Error reading font name at line%d\n", lineNo);
			return;
		}
		// Only records 0..15 exist: a negative number is refused like one of 16 or more.
		if (v[0] < 0 || v[0] >= LANG_FONT_COUNT)
			return;
		lang_font_s &f = g_langFonts[v[0]];
		memcpy(f.face, face, sizeof(face));
		f.height = v[1];
		f.weight = v[2];
		f.extra = v[3];
	}
}

void S_cParseLang::ParseInternal(ParseContext *ctx, int lineNo)
{
	const char16_t *line = ctx->line;
	const char16_t *p = line;
	if (ScanInt(&p, &m_keyNumber)) {
		if (!ReadValue(line, m_value, sizeof(m_value))) {
			S_ConsolePrintfE(u"Error reading value from key%d line%d\n", m_keyNumber, lineNo);
			return;
		}
		SetUIText(m_keyNumber, m_value); // numbers outside 0..85 are ignored
		return;
	}
	// A named key is checked only: its value goes nowhere.
	if (ScanToken(line, m_key, 256) && !ReadValue(line, m_value, sizeof(m_value)))
		S_ConsolePrintfE(u"Error reading value from key%s line%d\n", m_key, lineNo);
}

void S_cParseLang::ParseApp(ParseContext *ctx, int lineNo)
{
	const char16_t *line = ctx->line;
	if (!ScanToken(line, m_key, 256))
		return;
	if (!ReadValue(line, m_value, sizeof(m_value))) {
		S_ConsolePrintfE(u"Error reading value from key%s line%d\n", m_key, lineNo);
		return;
	}
	lua_State *L = m_L;
	bool found = false;
	if (L) {
		lua_getglobal(L, "uc_LangSet");
		if (lua_isfunction(L, -1)) {
			const std::string key = ToAnsi(m_key);
			lua_pushlstring(L, key.c_str(), key.size());
			lua_pushlstring(L, (const char *)m_value, SYS_StrLenW(m_value) * 2);
			// Protected: a script error in the callback must not unwind through the parser.
			if (lua_pcall(L, 2, 1, 0) != 0) {
				const char *msg = lua_tostring(L, -1);
				S_ConsolePrintfE("uc_LangSet error: %s\n", msg ? msg : "?");
				lua_pop(L, 1);
				found = true; // reported already
			} else {
				// Truncated towards zero, negative means refused: anything above -1. Compared as
				// a double, so a huge or NaN result (NaN refuses) never overflows a conversion.
				if (lua_isnumber(L, -1))
					found = lua_tonumber(L, -1) > -1.0;
				else {
					S_ConsolePrintfE("uc_LangSet returned no number for key %s [line%d]\n", key.c_str(),
					                 lineNo);
					found = true;
				}
				lua_pop(L, 1);
			}
		} else
			lua_pop(L, 1);
	}
	if (!found)
		S_ConsolePrintfE(u"Key%s not found in script [line%d]\n", m_key, lineNo);
}

bool S_LoadLanguage(const char16_t *name, lua_State *L)
{
	void *where = nullptr;
	unsigned size = 0;
	const int found = name ? g_fileSearch.Find(name, &where, &size) : SYS_CFileSearch::FOUND_NONE;
	if (found == SYS_CFileSearch::FOUND_ARCHIVE) {
		// A game packed whole keeps its texts in the archive too.
		void *text = nullptr;
		if (!static_cast<CMultiFile *>(where)->Load(name, &text, &size) || !text)
			return false;
		S_cParseLang parser(L);
		const bool parsed = parser.ParseText(text, size, name);
		SYS_FileFree(&text);
		return parsed;
	}
	if (found != SYS_CFileSearch::FOUND_DISK)
		return false;
	char16_t path[MAX_PATH];
	if (!SYS_StrCatW(path, MAX_PATH, (const char16_t *)where, u""))
		return false;
	S_cParseLang parser(L);
	return parser.Parse(path, 0);
}

namespace {

struct LangCode
{
	const char *iso;
	int primary;
};

// ISO 639-1 codes and their Windows primary language ids.
const LangCode s_langs[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B},
    {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A}};

struct SubCode
{
	const char *locale; // language_TERRITORY
	int sub;
};

// Territories whose sublanguage is not the default (1).
const SubCode s_subs[] = {{"en_GB", 2}, {"en_AU", 3}, {"en_CA", 4}, {"en_NZ", 5}, {"en_IE", 6}, {"de_CH", 2},
                          {"de_AT", 3}, {"de_LU", 4}, {"fr_BE", 2}, {"fr_CA", 3}, {"fr_CH", 4}, {"fr_LU", 5},
                          {"es_MX", 2}, {"es_ES", 3}, {"it_CH", 2}, {"nl_BE", 2}, {"pt_PT", 2}, {"pt_BR", 1},
                          {"zh_CN", 2}, {"zh_TW", 1}, {"zh_HK", 3}, {"zh_SG", 4}, {"sv_FI", 2}, {"nn_NO", 2}};

} // namespace

void S_KeyboardLanguage(int *primary, int *sub)
{
	*primary = 0x09;
	*sub = 1;
	const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
	const char *loc = nullptr;
	for (const char *n : names) {
		const char *v = getenv(n);
		if (v && v[0]) {
			loc = v;
			break;
		}
	}
	if (!loc || !strcmp(loc, "C") || !strncmp(loc, "C.", 2) || !strcmp(loc, "POSIX"))
		return;
	char lang[4] = {0, 0, 0, 0};
	size_t n = 0;
	while (n < 3 && loc[n] >= 'a' && loc[n] <= 'z') {
		lang[n] = loc[n];
		n++;
	}
	for (const LangCode &c : s_langs) {
		if (strcmp(c.iso, lang) == 0) {
			*primary = c.primary;
			*sub = 1;
			for (const SubCode &s : s_subs)
				if (strncmp(loc, s.locale, 5) == 0)
					*sub = s.sub;
			return;
		}
	}
	// A language the table does not know: neutral (0) rather than a guess.
	*primary = 0;
	*sub = 0;
}
