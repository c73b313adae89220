// LuaF_text.cpp: a text helper of the shell's script libraries.
// Application shell.
#include "app/LuaF_text.h"

#include <cstring>

// Splices the text before the match, the replacement and the text after it into one static buffer.
const char *S_StrReplaceFirst(const char *text, const char *pattern, const char *replacement)
{
	static char result[520];
	if (!text || !pattern || !pattern[0] || !replacement)
		return text;
	const char *at = strstr(text, pattern);
	if (!at)
		return text;
	const size_t cap = sizeof(result) - 1;
	size_t n = 0;
	auto append = [&](const char *s, size_t len) {
		// With 500 bytes written, a 30-byte piece is cut to the 19 left; once full, later pieces
		// add nothing.
		const size_t take = len < cap - n ? len : cap - n;
		memcpy(result + n, s, take);
		n += take;
	};
	append(text, (size_t)(at - text));
	append(replacement, strlen(replacement));
	const char *rest = at + strlen(pattern);
	append(rest, strlen(rest));
	result[n] = 0;
	return result;
}
