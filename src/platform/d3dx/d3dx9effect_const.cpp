// d3dx9effect_const.cpp: constant folding for the effect reader: array sizes, state values and
// indexes, parameter defaults and `static const` scalars, as the effect compiler folds them.
// Platform layer (d3dx). Never throws; recursion is bounded, division by zero is not constant.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Folds constant expressions from the token list into a double plus an integer flag, and that flag
// selects integer or floating arithmetic at each operator. FX_EvalConst starts an Eval at the
// caller's token, and Eval works by recursive descent: Ternary calls Binary, which steps through
// ten precedence levels to Unary and Primary, and Primary re-enters Ternary for brackets. Literals
// are read by FX_Number and other names by the caller's callback. Any failure returns false all
// the way up, so the caller's position and result change only on success.
FxConst FX_Number(const std::string &text)
{
	FxConst c;
	// Hex goes first because its digits may include e or f, which the test below would take as
	// marks of a float.
	if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		c.v = double(strtoull(text.c_str(), nullptr, 16));
		return c;
	}
	c.v = strtod(text.c_str(), nullptr);
	c.integer = text.find_first_of(".eEfFhH") == std::string::npos;
	// A leading zero followed by a digit means octal, so 010 gives 8.
	if (c.integer && text.size() > 1 && text[0] == '0' && isdigit((unsigned char)text[1]))
		c.v = double(strtoull(text.c_str(), nullptr, 8));
	return c;
}

namespace {

class Eval
{
  public:
	Eval(const std::vector<FxToken> &t, size_t pos, const FxConstNames &names) : m_t(t), m_p(pos), m_names(names) {}

	bool Run(FxConst *out) { return Ternary(out); }
	size_t Pos() const { return m_p; }

  private:
	// Lookahead past the end yields the last token again. The list must not be empty, or size() -
	// 1 would wrap; FX_EvalConst checks that first.
	const FxToken &Tok(size_t ahead = 0) const { return m_t[std::min(m_p + ahead, m_t.size() - 1)]; }
	bool Punct(const char *s, size_t ahead = 0) const
	{
		const FxToken &t = Tok(ahead);
		return t.kind == FxToken::PUNCT && t.text == s;
	}
	// A two-character operator (the lexer gives punctuation one character at a time).
	bool Op2(const char *s) const
	{
		// The two characters must touch in the text: "<<" is a shift, "< <" is not.
		const char a[2] = {s[0], 0}, b[2] = {s[1], 0};
		return Punct(a) && Punct(b, 1) && Tok().end == Tok(1).begin;
	}
	// The one-character operator `c` that does not start a two-character one.
	bool Op1(const char *c, const char *notFollowedBy) const
	{
		if (!Punct(c))
			return false;
		for (const char *f = notFollowedBy; *f; ++f) {
			const char b[2] = {*f, 0};
			if (Punct(b, 1) && Tok().end == Tok(1).begin)
				return false;
		}
		return true;
	}
	// Counts live Ternary and Unary calls; the destructor undoes the count on every return path.
	struct Depth
	{
		explicit Depth(int *d) : d(d) { ++*d; }
		~Depth() { --*d; }
		int *d;
	};

	static int64_t I(const FxConst &c) { return c.Int(); }
	static FxConst Int(int64_t v) { return FxConst{double(v), true}; }

	bool Ternary(FxConst *out)
	{
		Depth d(&m_depth);
		// Each bracket pair costs two levels, one here and one in Unary, so 31 nested pairs still
		// fold and a 32nd fails.
		if (m_depth > 64 || !Binary(0, out))
			return false;
		if (!Punct("?"))
			return true;
		++m_p;
		FxConst a, b;
		// Both branches are parsed and must fold, even the one not chosen: 1 ? 2 : 1/0 is not
		// constant.
		if (!Ternary(&a) || !Punct(":"))
			return false;
		++m_p;
		if (!Ternary(&b))
			return false;
		*out = out->v != 0.0 ? a : b;
		return true;
	}

	// Binary operators by level, loosest first: || && | ^ & (== !=) (< <= > >=) (<< >>) (+ -) (* / %).
	int Operator(int level)
	{
		// The result is the operator's length in tokens, which Binary skips; 0 ends its loop at
		// this level.
		switch (level) {
		case 0: return Op2("||") ? 2 : 0;
		case 1: return Op2("&&") ? 2 : 0;
		case 2: return Op1("|", "|=") ? 1 : 0;
		case 3: return Op1("^", "=") ? 1 : 0;
		case 4: return Op1("&", "&=") ? 1 : 0;
		case 5: return Op2("==") || Op2("!=") ? 2 : 0;
		case 6: return Op2("<=") || Op2(">=") ? 2 : Op1("<", "<=") || Op1(">", ">=") ? 1 : 0;
		case 7: return Op2("<<") || Op2(">>") ? 2 : 0;
		case 8: return Op1("+", "+=") || Op1("-", "-=") ? 1 : 0;
		case 9: return Op1("*", "=") || Op1("/", "=") || Op1("%", "=") ? 1 : 0;
		}
		return 0;
	}

	bool Binary(int level, FxConst *out)
	{
		if (level == 10)
			return Unary(out);
		if (!Binary(level + 1, out))
			return false;
		// Looping here makes operators left-associative, while the right operand comes from the
		// next tighter level: 8-3-2 gives 3, and in 1+2*3 the 2*3 is folded before the addition.
		for (int len; (len = Operator(level)) != 0;) {
			const std::string op = len == 2 ? Tok().text + Tok(1).text : Tok().text;
			m_p += size_t(len);
			FxConst r;
			if (!Binary(level + 1, &r) || !Apply(op, *out, r, out))
				return false;
		}
		return true;
	}

	// The operands are taken by value because Binary passes the same object as left operand and as
	// result.
	static bool Apply(const std::string &op, FxConst a, FxConst b, FxConst *out)
	{
		const bool ints = a.integer && b.integer;
		// There is no short circuit: the right operand has already been folded, so 1 || 1/0 fails.
		if (op == "||" || op == "&&") {
			*out = Int(op == "||" ? (a.v != 0.0 || b.v != 0.0) : (a.v != 0.0 && b.v != 0.0));
		} else if (op == "|" || op == "^" || op == "&" || op == "<<" || op == ">>") {
			const int64_t x = I(a), y = I(b);
			// C++ leaves shifts of a 64-bit value by a negative count or by more than 63
			// undefined, so they count as not constant.
			if ((op == "<<" || op == ">>") && (y < 0 || y > 63))
				return false;
			*out = Int(op == "|"    ? (x | y)
			           : op == "^"  ? (x ^ y)
			           : op == "&"  ? (x & y)
			           : op == "<<" ? int64_t(uint64_t(x) << y)
			                        : (x >> y));
		} else if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
			const bool r = op == "==" ? a.v == b.v : op == "!=" ? a.v != b.v : op == "<" ? a.v < b.v
			               : op == "<=" ? a.v <= b.v : op == ">" ? a.v > b.v : a.v >= b.v;
			*out = Int(r);
		} else if (op == "+" || op == "-" || op == "*") {
			// Integer sums and products go through unsigned arithmetic, where overflow wraps
			// instead of being undefined.
			if (ints) {
				const int64_t x = I(a), y = I(b);
				*out = Int(op == "+" ? int64_t(uint64_t(x) + uint64_t(y))
				           : op == "-" ? int64_t(uint64_t(x) - uint64_t(y))
				                       : int64_t(uint64_t(x) * uint64_t(y)));
			} else {
				*out = FxConst{op == "+" ? a.v + b.v : op == "-" ? a.v - b.v : a.v * b.v, false};
			}
		} else if (op == "/" || op == "%") {
			if (b.v == 0.0)
				return false;
			if (ints) {
				const int64_t x = I(a), y = I(b);
				// INT64_MIN / -1 does not fit in 64 bits and is undefined, so it is refused like a
				// zero divisor.
				if (y == 0 || (y == -1 && x == INT64_MIN))
					return false;
				*out = Int(op == "/" ? x / y : x % y);
			} else {
				*out = FxConst{op == "/" ? a.v / b.v : std::fmod(a.v, b.v), false};
			}
		} else {
			return false;
		}
		return true;
	}

	// A scalar type word of a cast or constructor: int-like (true) or float-like (false).
	static bool ScalarType(const std::string &w, bool *integer)
	{
		static const char *const ints[] = {"int", "uint", "dword", "bool"};
		static const char *const floats[] = {"float", "half", "double", "min16float", "float1", "half1", "int1"};
		for (const char *n : ints)
			if (w == n) {
				*integer = true;
				return true;
			}
		for (const char *n : floats)
			if (w == n) {
				*integer = w == "int1";
				return true;
			}
		return false;
	}

	bool Unary(FxConst *out)
	{
		Depth d(&m_depth);
		if (m_depth > 64)
			return false;
		// The reference stays valid while m_p advances, since it points into the token vector and
		// not at the current position.
		const FxToken &t = Tok();
		if (t.kind == FxToken::PUNCT && (t.text == "-" || t.text == "+" || t.text == "!" || t.text == "~")) {
			++m_p;
			if (!Unary(out))
				return false;
			if (t.text == "-")
				out->v = out->integer ? double(-I(*out)) : -out->v;
			else if (t.text == "!")
				*out = Int(out->v == 0.0);
			else if (t.text == "~")
				*out = Int(~I(*out));
			return true;
		}
		bool integer = false;
		// (type) cast
		if (Punct("(") && Tok(1).kind == FxToken::IDENT && ScalarType(Tok(1).text, &integer) && Punct(")", 2)) {
			// The cast applies to the next unary operand only: (float)7/2 clears the integer flag
			// of 7 first, then divides to 3.5.
			m_p += 3;
			if (!Unary(out))
				return false;
			Convert(integer, out);
			return true;
		}
		return Primary(out);
	}

	void Convert(bool integer, FxConst *out)
	{
		// Going to float only clears the flag; the value itself is kept.
		if (integer && !out->integer)
			*out = Int(I(*out));
		else if (!integer)
			out->integer = false;
	}

	bool Primary(FxConst *out)
	{
		const FxToken &t = Tok();
		if (t.kind == FxToken::NUMBER) {
			++m_p;
			*out = FX_Number(t.text);
			return true;
		}
		if (Punct("(")) {
			++m_p;
			if (!Ternary(out) || !Punct(")"))
				return false;
			++m_p;
			return true;
		}
		if (t.kind != FxToken::IDENT)
			return false;
		bool integer = false;
		// Must come before the function call test below, which would reject it. Just one argument
		// is accepted, as the closing bracket has to follow the expression.
		if (Punct("(", 1) && ScalarType(t.text, &integer)) { // int(x), float(x)
			m_p += 2;
			if (!Ternary(out) || !Punct(")"))
				return false;
			++m_p;
			Convert(integer, out);
			return true;
		}
		if (Punct("(", 1))
			return false; // a function call
		++m_p;
		if (!strcasecmp(t.text.c_str(), "true") || !strcasecmp(t.text.c_str(), "false")) {
			*out = Int(!strcasecmp(t.text.c_str(), "true"));
			return true;
		}
		// Without a callback an unknown name is simply not constant.
		return m_names && m_names(t.text, out);
	}

	// Tokens and callback are held by reference and must outlive the evaluator.
	const std::vector<FxToken> &m_t;
	size_t m_p;
	const FxConstNames &m_names;
	int m_depth = 0;
};

} // namespace

bool FX_EvalConst(const std::vector<FxToken> &toks, size_t *pos, const FxConstNames &names, FxConst *out)
{
	if (toks.empty() || *pos >= toks.size())
		return false;
	Eval e(toks, *pos, names);
	FxConst c;
	// An overflow to infinity, as in 1e308*10, is refused here. On success *pos is left at the
	// first unused token, such as the "]" after an array size, which the caller must check itself.
	if (!e.Run(&c) || !std::isfinite(c.v))
		return false;
	*out = c;
	*pos = e.Pos();
	return true;
}
