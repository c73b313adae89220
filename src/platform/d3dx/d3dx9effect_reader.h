// d3dx9effect_reader.h: the effect reader's tokens and the steps its files share.
// Platform layer (d3dx). Private to the reader's files: d3dx9effect_lex.cpp, d3dx9effect_type.cpp,
// the parser's (d3dx9effect_parser.h) and d3dx9effect_lower.cpp.
#pragma once

#include "platform/d3dx/d3dx9effect_local.h"

#include <cmath>
#include <cstdint>
#include <functional>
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

// A folded constant: integer while every operand was an integer.
struct FxConst
{
	double v = 0.0;
	bool integer = true;
	// The value as an integer, truncated; 0 when it is not finite or past 64 bits (a huge or
	// infinite value does not convert).
	int64_t Int() const { return std::isfinite(v) && std::fabs(v) < 9.2e18 ? int64_t(v) : 0; }
};
// Resolves a name met in a constant expression (a `static const`, a state value name).
using FxConstNames = std::function<bool(const std::string &, FxConst *)>;
// Folds the constant expression starting at toks[*pos]: numbers, true/false, names, casts and
// scalar constructors, and the C operators with their precedence. On success *pos is past the
// expression; false when it is not constant (*pos then undefined).
bool FX_EvalConst(const std::vector<FxToken> &toks, size_t *pos, const FxConstNames &names, FxConst *out);
// The value of a number token ("0x1F", "2.5f", "3").
FxConst FX_Number(const std::string &text);

// A type word: the numeric, object and matrix/vector types, or one of `structs` by name.
bool FX_ParseType(const std::string &word, const std::vector<FxType> &structs, FxType *t);

// The rewrites glslang needs that the reader finds in the tokens: untyped samplers retyped by
// their fetches, tex1D, vector-to-array casts (into model->replaces).
void FX_LowerForms(const std::vector<FxToken> &toks, FxModel *model);
