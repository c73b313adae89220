// d3dx9effect_reader.h: the effect reader's tokens and the steps its files share.
// Platform layer (d3dx). Private to d3dx9effect_lex.cpp, d3dx9effect_parse.cpp and
// d3dx9effect_lower.cpp.
#pragma once

#include "platform/d3dx/d3dx9effect_local.h"

#include <string>
#include <vector>

struct FxToken
{
	enum Kind
	{
		END,
		IDENT,
		NUMBER,
		STRING,
		PUNCT
	} kind = END;
	std::string text;
	int line = 0;
	size_t begin = 0, end = 0;
};

// Splits the text into tokens; "#line N" moves the line count, other directives are skipped.
// The last token is END.
std::vector<FxToken> FX_Tokenize(const std::string &s);

// A type word: the numeric, object and matrix/vector types, or one of `structs` by name.
bool FX_ParseType(const std::string &word, const std::vector<FxType> &structs, FxType *t);

// The rewrites glslang needs that the reader finds in the tokens: untyped samplers retyped by
// their fetches, tex1D, vector-to-array casts (into model->replaces).
void FX_LowerForms(const std::vector<FxToken> &toks, FxModel *model);
