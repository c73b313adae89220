// d3dx9effect_lex.cpp: the effect reader's lexer: identifiers, numbers, strings and
// punctuation of preprocessed effect text, with their lines and text ranges.
// Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Splits effect text into tokens in one forward pass, dropping white space, comments and lines
// that start with #. Each token keeps its line number and its begin and end offsets in the text,
// so later stages can blank or rewrite the source in place. A last token with empty text closes
// the list, which is therefore never empty.
std::vector<FxToken> FX_Tokenize(const std::string &s)
{
	std::vector<FxToken> out;
	int line = 1;
	size_t i = 0;
	bool lineStart = true;
	while (i < s.size()) {
		const char c = s[i];
		if (c == '\n') {
			++line;
			++i;
			lineStart = true;
			continue;
		}
		if (isspace((unsigned char)c)) {
			++i;
			continue;
		}
		// White space leaves lineStart set, so an indented directive counts too; a # later in a
		// line becomes punctuation.
		if (c == '#' && lineStart) {
			size_t e = s.find('\n', i);
			if (e == std::string::npos)
				e = s.size();
			const std::string d = s.substr(i, e - i);
			if (d.compare(0, 5, "#line") == 0 && d.size() > 6) {
				const int n = atoi(d.c_str() + 5);
				if (n > 0)
					line = n - 1; // the newline ending the directive makes it n
			}
			i = e;
			continue;
		}
		lineStart = false;
		if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
			while (i < s.size() && s[i] != '\n')
				++i;
			continue;
		}
		if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
			i += 2;
			while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
				if (s[i] == '\n')
					++line;
				++i;
			}
			// For an unclosed comment this may step past the end, which the outer loop's test
			// tolerates.
			i += 2;
			continue;
		}
		FxToken t;
		t.line = line;
		t.begin = i;
		if (isalpha((unsigned char)c) || c == '_') {
			t.kind = FxToken::IDENT;
			while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '_'))
				++i;
		} else if (isdigit((unsigned char)c) || (c == '.' && i + 1 < s.size() && isdigit((unsigned char)s[i + 1]))) {
			t.kind = FxToken::NUMBER;
			if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
				i += 2;
				while (i < s.size() && isxdigit((unsigned char)s[i]))
					++i;
			} else {
				while (i < s.size() && (isdigit((unsigned char)s[i]) || s[i] == '.'))
					++i;
				if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
					size_t j = i + 1;
					if (j < s.size() && (s[j] == '+' || s[j] == '-'))
						++j;
					// The exponent is taken only when a digit follows: 1e-3 is one token, but 2em
					// gives 2 and em.
					if (j < s.size() && isdigit((unsigned char)s[j])) {
						i = j;
						while (i < s.size() && isdigit((unsigned char)s[i]))
							++i;
					}
				}
			}
			// strchr also matches the terminating zero, hence the extra test for a zero character
			// in the text.
			while (i < s.size() && strchr("fFhHlLuU", s[i]) && s[i] != 0)
				++i;
		} else if (c == '"') {
			t.kind = FxToken::STRING;
			++i;
			// Stopping at the newline keeps an unclosed quote from swallowing the following lines.
			// The token's text keeps its quotes and backslashes.
			while (i < s.size() && s[i] != '"' && s[i] != '\n') {
				if (s[i] == '\\' && i + 1 < s.size())
					++i;
				++i;
			}
			if (i < s.size() && s[i] == '"')
				++i;
		} else {
			// Operators come out one character at a time; the constant folder joins them by
			// comparing offsets.
			t.kind = FxToken::PUNCT;
			++i;
		}
		t.end = i;
		t.text = s.substr(t.begin, t.end - t.begin);
		out.push_back(std::move(t));
	}
	FxToken end;
	end.line = line;
	end.begin = end.end = s.size();
	out.push_back(end);
	return out;
}
