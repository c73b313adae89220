// d3dx9effect_parser.h: the effect reader's parser: its place in the tokens, what it has read so
// far and its steps, shared by the files that read each part of effect text
// (d3dx9effect_parse.cpp: the top level, structs, declarations and initialisers;
// d3dx9effect_function.cpp: function definitions and their parameters; d3dx9effect_technique.cpp:
// techniques, passes, state assignments and compile clauses).
// Platform layer (d3dx). Private to those files. Never throws.
#pragma once

#include "platform/d3dx/d3dx9effect_reader.h"

#include <algorithm>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

class FxParser
{
  public:
	FxParser(const std::string &text, const char *name, FxModel *model, std::string *log)
	    : m_toks(FX_Tokenize(text)), m_name(name), m_model(model), m_log(log)
	{
	}

	bool Run()
	{
		while (Ok() && Peek().kind != Token::END)
			Top();
		if (Ok())
			Resolve();
		return Ok();
	}

  private:
	using Token = FxToken;

	static bool IEq(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

	// ---- tokens ---------------------------------------------------------------------------
	const Token &Peek(size_t ahead = 0) const
	{
		const size_t i = std::min(m_pos + ahead, m_toks.size() - 1);
		return m_toks[i];
	}
	const Token &Next()
	{
		const Token &t = Peek();
		if (m_pos < m_toks.size() - 1)
			++m_pos;
		return t;
	}
	bool Is(const char *text, size_t ahead = 0) const
	{
		const Token &t = Peek(ahead);
		return t.kind != Token::END && t.kind != Token::STRING && t.text == text;
	}
	bool Accept(const char *text)
	{
		if (!Is(text))
			return false;
		Next();
		return true;
	}
	bool Expect(const char *text)
	{
		if (Accept(text))
			return true;
		return Error(Peek().line, std::string("syntax error: '") + text + "' expected before '" + Describe(Peek()) +
		                              "'");
	}
	static std::string Describe(const Token &t) { return t.kind == Token::END ? "end of file" : t.text; }
	bool Error(int line, const std::string &msg)
	{
		if (m_failed)
			return false;
		m_failed = true;
		*m_log += m_name + "(" + std::to_string(line) + "): error: " + msg + "\n";
		return false;
	}
	bool Ok() const { return !m_failed; }

	// Skips a balanced group opened by the current token ("{", "(", "[", "<"); returns the
	// index one past its closing token.
	bool SkipGroup();
	void Blank(size_t begin, size_t end, bool initialiser = false)
	{
		m_model->blanks.push_back({begin, end, initialiser});
	}

	// `< ... >` annotations: parsed as declarations up to the closing '>'; counted.
	UINT Annotations();

	// ---- types ----------------------------------------------------------------------------
	bool ParseType(const std::string &word, FxType *t) { return FX_ParseType(word, m_structs, t); }

	// ---- constants -------------------------------------------------------------------------
	// Names a constant expression may use: `static const` scalars read so far, then (in a
	// state's value) the value names of the state's category.
	FxConstNames ConstNames(int category = -1) const;
	// A constant expression at the current token; false (nothing consumed) when it is not one
	// or when it does not end at one of `ends`.
	bool Constant(FxConst *out, const char *ends, int category = -1);
	// `[N]` after a name, N a constant expression (folded into the text glslang gets); 0 without.
	UINT ArraySize();
	// The `: ...` after a declared name and its array size, from m_toks[*at] up to index `end`: at
	// most one semantic, and any number of `register([profile,] xN[k])` and `packoffset(cN[.x])`
	// bindings, in any order, as the Windows compiler reads them. The semantic, when there is one,
	// goes to *semantic (may be null). On success *at is past them; false (logged, with `where`
	// after the message) for a malformed one.
	bool Bindings(size_t *at, size_t end, std::string *semantic, const std::string &where);

	// ---- top level ------------------------------------------------------------------------
	void Top();
	void Struct();
	void Declaration();
	// Everything after '=' up to the declaration's ',' or ';'.
	void Initializer(FxParam *p, bool isStatic);
	// `{ compile vs_2_0 VS(1), compile vs_2_0 VS(2), NULL }`: the elements of an array of shaders.
	void ShaderList(FxParam *p);
	// Packs numbers in declaration order into a value of type t.
	static void FillValue(const FxType &t, const std::vector<double> &nums, size_t *at, uint8_t *out);

	// ---- functions ------------------------------------------------------------------------
	void Function(size_t declBegin);
	// One parameter of a function's list (tokens at the list's top level, brackets included).
	void Parameter(FxFunction &f, const std::vector<const Token *> &seg, bool mayBeEmpty);

	// ---- techniques and passes -------------------------------------------------------------
	// compile profile Entry(args) -> index in the model's compiles.
	int Compile();
	// A state block: `{ Name[index] = value; ... }` (sampler_state and the sampler form).
	void StateBlock(std::vector<FxState> *out);
	// Numbers of a vector value: `{ 1, 0, 0, 1 }`, `float4(1, 0, 0, 1)`, nested, or one constant.
	bool Numbers(std::vector<float> *out);
	// Name[index] = value ;
	void StateAssignment(std::vector<FxState> *out, bool samplerBlock);
	// At a shader state's value: `(a[i])`, `<a[i]>` or `a[i]`, a an array of shaders.
	bool IsShaderElement() const;
	// Reads `(a[i])`: i an integer constant, or a scalar parameter read when the pass begins.
	bool ShaderElement(FxState *s, const std::string &state);
	void Technique();
	// `technique10 Name <annotations> { ... }` (or technique11): a Direct3D 10/11 technique of a
	// file written for both APIs. It is not a technique of the D3D9 effect: read over and blanked.
	void SkipTechnique();
	// Checks after the whole text is read: parameters named by states exist in the right kind.
	void Resolve();

	int FindParam(const std::string &name) const
	{
		for (size_t i = 0; i < m_model->params.size(); ++i)
			if (m_model->params[i]->name == name)
				return int(i);
		return -1;
	}

	std::vector<Token> m_toks;
	size_t m_pos = 0;
	std::string m_name;
	FxModel *m_model;
	std::string *m_log;
	bool m_failed = false;
	std::vector<FxType> m_structs;
	std::map<std::string, FxConst> m_consts; // `static const` scalars read so far
	bool m_unsized = false;                  // the last array size read was `[]`
	size_t m_unsizedBegin = 0, m_unsizedEnd = 0;
	FxType m_pendingType;
	bool m_havePending = false;
};
