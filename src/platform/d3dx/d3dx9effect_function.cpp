// d3dx9effect_function.cpp: the effect reader's function definitions: their parameter lists,
// the uniform parameters among them, and the names their bodies use (part of the parser,
// d3dx9effect_parser.h). Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_parser.h"

#include <set>

void FxParser::Function(size_t declBegin)
{
	FxFunction f;
	f.name = Next().text;
	f.begin = declBegin;
	// Parameters: note the `uniform` ones, in order.
	const size_t paramStart = m_pos;
	if (!SkipGroup())
		return;
	const size_t paramEnd = m_pos;
	// Each top-level comma-separated parameter: [modifiers] type name [ [N] ] [: SEMANTIC]
	// [: register(...)] [: packoffset(...)] [= value]. Malformed lists are refused here: the
	// shader compiler does not always survive them.
	{
		std::vector<const Token *> seg;
		int depth = 0;
		for (size_t i = paramStart + 1; i < paramEnd && Ok(); ++i) {
			const Token &tk = m_toks[i];
			const bool last = i + 1 == paramEnd; // the closing ')'
			if (!last && tk.kind == Token::PUNCT && (tk.text == "(" || tk.text == "["))
				++depth;
			else if (!last && tk.kind == Token::PUNCT && (tk.text == ")" || tk.text == "]"))
				--depth;
			if (depth > 0 || (!last && !(tk.kind == Token::PUNCT && tk.text == ","))) {
				seg.push_back(&tk);
				continue;
			}
			Parameter(f, seg, last && f.uniforms.empty() && seg.size() <= 1);
			seg.clear();
		}
		if (Ok() && depth != 0)
			Error(m_toks[paramStart].line, "syntax error: unbalanced brackets in the parameters of " + f.name);
		if (!Ok())
			return;
	}
	if (Accept(":")) {
		Next();
		if (Is("("))
			SkipGroup();
	}
	if (Accept(";")) { // a prototype
		f.end = m_toks[m_pos - 1].end;
		return;
	}
	if (!Is("{")) {
		Error(Peek().line, "syntax error: function body expected");
		return;
	}
	const size_t bodyStart = m_pos;
	if (!SkipGroup())
		return;
	f.end = m_toks[m_pos - 1].end;
	std::set<std::string> seen;
	for (size_t i = bodyStart; i < m_pos; ++i)
		if (m_toks[i].kind == Token::IDENT && seen.insert(m_toks[i].text).second)
			f.calls.push_back(m_toks[i].text);
	for (size_t i = paramStart; i < paramEnd; ++i) // types named in the signature
		if (m_toks[i].kind == Token::IDENT && seen.insert(m_toks[i].text).second)
			f.calls.push_back(m_toks[i].text);
	m_model->functions.push_back(std::move(f));
}

void FxParser::Parameter(FxFunction &f, const std::vector<const Token *> &seg, bool mayBeEmpty)
{
	if (seg.empty() || (seg.size() == 1 && seg[0]->text == "void")) {
		if (!mayBeEmpty)
			Error(seg.empty() ? Peek().line : seg[0]->line, "syntax error: empty parameter in " + f.name);
		return;
	}
	size_t i = 0;
	bool uniform = false;
	std::vector<const Token *> words;
	for (; i < seg.size() && seg[i]->kind == Token::IDENT; ++i) {
		uniform |= seg[i]->text == "uniform";
		words.push_back(seg[i]);
	}
	if (words.size() < 2 || (i < seg.size() && seg[i]->text != "[" && seg[i]->text != ":" && seg[i]->text != "=")) {
		Error(seg[std::min(i, seg.size() - 1)]->line, "syntax error in the parameters of " + f.name);
		return;
	}
	if (i < seg.size() && seg[i]->text == "[") { // [N], N a constant expression
		size_t at = size_t(seg[i] - m_toks.data()) + 1;
		FxConst c;
		if (i + 2 >= seg.size() || !FX_EvalConst(m_toks, &at, ConstNames(), &c) || m_toks[at].text != "]" ||
		    !c.integer || c.v < 1) {
			Error(seg[i]->line, "array size must be an integer constant expression in the parameters of " + f.name);
			return;
		}
		while (i < seg.size() && seg[i] != &m_toks[at])
			++i;
		++i;
	}
	if (i < seg.size() && seg[i]->text == ":") { // the tokens of seg are consecutive in m_toks
		const size_t first = size_t(seg[i] - m_toks.data());
		size_t at = first;
		if (!Bindings(&at, size_t(seg.back() - m_toks.data()) + 1, nullptr, " in the parameters of " + f.name))
			return;
		i += at - first;
	}
	if (i < seg.size() && (seg[i]->text != "=" || i + 1 >= seg.size())) {
		Error(seg[i]->line, "syntax error in the parameters of " + f.name);
		return;
	}
	if (uniform)
		f.uniforms.push_back(words.back()->text);
}
