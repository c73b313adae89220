// d3dx9effect_parse.cpp: the effect reader: the top level, structs, parameters and their
// initialisers of preprocessed effect text (parser: d3dx9effect_parser.h; functions:
// d3dx9effect_function.cpp; techniques: d3dx9effect_technique.cpp; types: d3dx9effect_type.cpp;
// lexer: d3dx9effect_lex.cpp; lowering: d3dx9effect_lower.cpp).
// Platform layer (d3dx). Never throws; malformed input ends in a message with its line.
#include "platform/d3dx/d3dx9effect_parser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Reads effect text through one token cursor, m_pos, and fills the model with parameters and
// constants. Top picks the reader for each top-level item; Declaration then takes a variable's
// array size, bindings, annotations and initialiser in that order, each step starting where the
// last one stopped. Along the way the parser records edits to the text (Blank and the model's
// replaces), so that effect-only syntax doesn't reach the shader compiler. Errors are checked
// through Ok(), which the loops test before going on.
bool FxParser::SkipGroup()
{
	const std::string open = Peek().text;
	const char *close = open == "{" ? "}" : open == "(" ? ")" : open == "[" ? "]" : ">";
	const int line = Peek().line;
	int depth = 0;
	// The first pass consumes the opener itself and makes the depth 1. Only brackets of the
	// opener's own kind are counted.
	do {
		const Token &t = Next();
		if (t.kind == Token::END)
			return Error(line, "syntax error: unmatched '" + open + "'");
		if (t.kind == Token::PUNCT && t.text == open)
			++depth;
		else if (t.kind == Token::PUNCT && t.text == close)
			--depth;
	} while (depth > 0);
	return true;
}

UINT FxParser::Annotations()
{
	if (!Is("<"))
		return 0;
	// The start is kept so that the whole block, from `<` to `>`, can be blanked once it has been
	// read.
	const size_t begin = Peek().begin;
	Next();
	UINT n = 0;
	while (Ok() && !Is(">")) {
		if (Peek().kind == Token::END) {
			Error(Peek().line, "syntax error: unterminated annotation");
			return n;
		}
		if (Accept(";"))
			continue;
		// type name = value ;
		while (Ok() && !Is(";") && !Is(">") && Peek().kind != Token::END) {
			// A braced value is skipped as one group, so a `;` or `>` inside it doesn't end the
			// annotation.
			if (Is("{"))
				SkipGroup();
			else
				Next();
		}
		// The last annotation needs its `;` too. `<int a = 1; int b = 2;>` counts 2, and a stray
		// `;` adds nothing.
		if (!Expect(";"))
			return n;
		++n;
	}
	const size_t end = Peek().end;
	Expect(">");
	Blank(begin, end);
	return n;
}

// The returned function holds `this`, so it mustn't outlive the parser. The effect's own constants
// are looked up first and hide state value names; a negative category turns the second lookup off.
FxConstNames FxParser::ConstNames(int category) const
{
	return [this, category](const std::string &name, FxConst *out) {
		const auto it = m_consts.find(name);
		if (it != m_consts.end()) {
			*out = it->second;
			return true;
		}
		DWORD v = 0;
		if (category >= 0 && FX_LookupValue(category, name.c_str(), &v)) {
			*out = FxConst{double(v), true};
			return true;
		}
		return false;
	};
}

// Tries to read a constant expression that is followed by one of the characters in `ends`. On
// failure neither m_pos nor *out changes, so callers can go on to read the same tokens another
// way. On success the cursor rests on the ending character, which isn't consumed.
bool FxParser::Constant(FxConst *out, const char *ends, int category)
{
	size_t at = m_pos;
	FxConst c;
	if (!FX_EvalConst(m_toks, &at, ConstNames(category), &c))
		return false;
	const Token &after = m_toks[std::min(at, m_toks.size() - 1)];
	// The length test keeps a longer operator from matching by its first character, and an empty
	// text from matching the terminator that strchr also finds.
	if (after.kind != Token::PUNCT || after.text.size() != 1 || !strchr(ends, after.text[0]))
		return false;
	m_pos = at;
	*out = c;
	return true;
}

// Returns 0 when there are no brackets, but also after an error, so callers have to test Ok() to
// tell the two apart. Each call resets m_unsized.
UINT FxParser::ArraySize()
{
	m_unsized = false;
	if (!Is("["))
		return 0;
	const int line = Next().line;
	const size_t first = m_pos;
	// The 1 returned here is a placeholder. Initializer or ShaderList puts in the real count once
	// the list has been read, and the saved offsets span both brackets.
	if (Is("]") && Is("=", 1)) { // `[]`: sized by its initialiser
		m_unsizedBegin = m_toks[first - 1].begin;
		m_unsizedEnd = Next().end;
		m_unsized = true;
		return 1;
	}
	FxConst c;
	if (!Constant(&c, "]")) {
		Error(line, "array size must be an integer constant expression (at '" + Describe(Peek()) + "')");
		return 0;
	}
	// Constant stopped on the `]`, so the token before it is the last one of the expression.
	const size_t last = m_pos - 1;
	Expect("]");
	if (!c.integer || c.v < 1 || c.v > 65536) {
		Error(line, "bad array size " + std::to_string(c.Int()));
		return 0;
	}
	// A single-token size stays as written, while `[2 * 4]` becomes 8 in the text. An expression
	// that runs over a line break is left alone; when no line break follows at all, find returns
	// npos, which passes the test.
	const UINT n = UINT(c.v);
	// glslang folds macros and literals but not every form: give it the number.
	if (last > first && m_model->text.find('\n', m_toks[first].begin) >= m_toks[last].end)
		m_model->replaces.push_back({m_toks[first].begin, m_toks[last].end, std::to_string(n)});
	return n;
}

// Reads the `: name`, `: register(...)` and `: packoffset(...)` parts after a declared name. It
// works on token index *at, not on m_pos, and moves *at only on success. `end` is exclusive, and
// `semantic` may be null when the caller doesn't want the name.
bool FxParser::Bindings(size_t *at, size_t end, std::string *semantic, const std::string &where)
{
	auto punct = [&](size_t k, const char *text) {
		return k < end && m_toks[k].kind == Token::PUNCT && m_toks[k].text == text;
	};
	auto ident = [&](size_t k) { return k < end && m_toks[k].kind == Token::IDENT; };
	// A register's name: its set's letters, then its number ("c5", "s0").
	auto registerName = [&](size_t k, bool floatsOnly) {
		if (!ident(k))
			return false;
		const std::string &r = m_toks[k].text;
		size_t letters = 0;
		while (letters < r.size() && isalpha((unsigned char)r[letters]))
			++letters;
		// Letters and digits must both be present: `c5` passes and `c` fails here, while `c5x`
		// fails in the digit loop below. packoffset takes only the letter c.
		if (letters == 0 || letters == r.size() || (floatsOnly && (letters != 1 || tolower((unsigned char)r[0]) != 'c')))
			return false;
		for (size_t c = letters; c < r.size(); ++c)
			if (!isdigit((unsigned char)r[c]))
				return false;
		return true;
	};
	size_t i = *at;
	bool named = false;
	while (punct(i, ":")) {
		if (!ident(i + 1))
			return Error(m_toks[i].line, "syntax error: semantic expected" + where);
		const Token &w = m_toks[i + 1];
		// Registers and offsets are checked for form only and their numbers aren't kept; just the
		// semantic is handed back.
		const bool reg = w.text == "register", pack = w.text == "packoffset";
		if (!reg && !pack) {
			if (named)
				return Error(w.line, "syntax error: a second semantic '" + w.text + "'" + where);
			named = true;
			if (semantic)
				*semantic = w.text;
			i += 2;
			continue;
		}
		// register([profile,] xN[[k]]) or packoffset(cN[.component])
		size_t k = i + 2;
		// `k` walks the tokens inside the parentheses. For `: register(c5)` with the colon at i,
		// `(` is at i + 2, c5 at i + 3 and `)` at i + 4, so reading resumes at i + 5.
		bool ok = punct(k++, "(");
		if (ok && reg && ident(k) && punct(k + 1, ","))
			k += 2; // the profile it is for: `register(ps_3_0, s1)`
		ok = ok && registerName(k++, pack);
		if (ok && reg && punct(k, "[")) {
			ok = k + 2 < end && m_toks[k + 1].kind == Token::NUMBER && punct(k + 2, "]");
			k += 3;
		} else if (ok && pack && punct(k, ".")) {
			ok = ident(k + 1) && m_toks[k + 1].text.size() == 1 && strchr("xyzwrgba", m_toks[k + 1].text[0]);
			k += 2;
		}
		if (!ok || !punct(k, ")"))
			return Error(w.line, "syntax error: " + w.text + "(...) takes " +
			                         (reg ? "a register such as c5 or s0" : "a register such as c5 or c5.y") + where);
		i = k + 1;
	}
	*at = i;
	return true;
}

void FxParser::Top()
{
	const Token &t = Peek();
	if (Accept(";"))
		return;
	if (t.kind != Token::IDENT) {
		Error(t.line, "syntax error: unexpected '" + Describe(t) + "'");
		return;
	}
	// Technique keywords match in any case, whereas `struct` and `typedef` below must be lower
	// case.
	if (IEq(t.text, "technique") || IEq(t.text, "technique9")) {
		Technique();
		return;
	}
	if (IEq(t.text, "technique10") || IEq(t.text, "technique11")) {
		SkipTechnique();
		return;
	}
	if (t.text == "struct") {
		Struct();
		return;
	}
	if (t.text == "typedef") {
		while (Ok() && !Is(";") && Peek().kind != Token::END)
			Next();
		Expect(";");
		return;
	}
	Declaration();
}

void FxParser::Struct()
{
	Next();
	if (Peek().kind != Token::IDENT) {
		Error(Peek().line, "syntax error: struct name expected");
		return;
	}
	FxType st;
	st.klass = D3DXPC_STRUCT;
	st.type = D3DXPT_VOID;
	st.structName = Next().text;
	if (!Expect("{"))
		return;
	while (Ok() && !Is("}")) {
		// Majorness is reset for each member declaration, so `row_major` covers only the names up
		// to the next `;`.
		bool rowMajor = false;
		for (;;) {
			const std::string &w = Peek().text;
			if (Peek().kind != Token::IDENT)
				break;
			if (w == "row_major")
				rowMajor = true;
			else if (w != "column_major" && w != "linear" && w != "centroid" && w != "nointerpolation" &&
			         w != "noperspective" && w != "sample" && w != "precise" && w != "const")
				break;
			Next();
		}
		const Token &tt = Next();
		FxType mt;
		// Object types such as textures and samplers are refused as members, so a struct's bytes
		// are numeric values throughout.
		if (tt.kind != Token::IDENT || !ParseType(tt.text, &mt) || mt.klass == D3DXPC_OBJECT) {
			Error(tt.line, "unknown type '" + Describe(tt) + "' in struct " + st.structName);
			return;
		}
		if (rowMajor && mt.klass == D3DXPC_MATRIX_COLUMNS)
			mt.klass = D3DXPC_MATRIX_ROWS;
		do {
			if (Peek().kind != Token::IDENT) {
				Error(Peek().line, "syntax error: member name expected");
				return;
			}
			const std::string name = Next().text;
			// Each name starts from a fresh copy of the type: in `float2 a, b[3];` the array size
			// belongs to b alone.
			FxType m = mt;
			m.elements = ArraySize();
			// A member's semantic is read past and not stored.
			if (Accept(":")) {
				Next();
				if (Is("("))
					SkipGroup();
			}
			st.members.push_back({name, m});
		} while (Ok() && Accept(","));
		Expect(";");
	}
	Expect("}");
	if (Ok() && st.members.empty())
		Error(Peek().line, "struct " + st.structName + " has no members");
	m_structs.push_back(st);
	// A variable may follow the struct: `struct S { ... } s;`
	if (Peek().kind == Token::IDENT) {
		// The type is handed over through m_pendingType, since Declaration would otherwise expect
		// a type name at the cursor. Declaration also reads the closing `;`, hence the return
		// without an Expect.
		m_pendingType = st;
		m_havePending = true;
		Declaration();
		return;
	}
	Expect(";");
}

void FxParser::Declaration()
{
	// The start of the declaration is needed later, either by Function or to blank the whole
	// declaration.
	const size_t declBegin = Peek().begin;
	bool isStatic = false, isConst = false, rowMajor = false;
	size_t typeBegin = 0, typeEnd = 0;
	FxType type;
	if (m_havePending) {
		type = m_pendingType;
		m_havePending = false;
	} else {
		for (;;) {
			const Token &w = Peek();
			if (w.kind != Token::IDENT)
				break;
			if (w.text == "static")
				isStatic = true;
			else if (w.text == "const")
				isConst = true;
			else if (w.text == "row_major")
				rowMajor = true;
			else if (w.text != "uniform" && w.text != "extern" && w.text != "shared" && w.text != "volatile" &&
			         w.text != "column_major" && w.text != "inline" && w.text != "precise")
				break;
			Next();
		}
		const Token &tt = Next();
		if (tt.kind != Token::IDENT || !ParseType(tt.text, &type)) {
			Error(tt.line, "unknown type '" + Describe(tt) + "'");
			return;
		}
		typeBegin = tt.begin;
		typeEnd = tt.end;
		if (Is("<") && type.klass != D3DXPC_OBJECT && type.klass != D3DXPC_STRUCT) // float<...> forms
			SkipGroup();
		if (rowMajor && type.klass == D3DXPC_MATRIX_COLUMNS)
			type.klass = D3DXPC_MATRIX_ROWS;
	}
	if (Peek().kind != Token::IDENT) {
		Error(Peek().line, "syntax error: name expected before '" + Describe(Peek()) + "'");
		return;
	}
	// The test looks one token ahead and leaves the name unread for Function.
	if (Is("(", 1)) {
		Function(declBegin);
		return;
	}
	// Textures, strings and shader variables are cut from the text altogether, while samplers stay
	// declared and lose only their state block. The range test relies on the sampler types being
	// consecutive in D3DXPARAMETER_TYPE.
	const bool blankWhole = type.klass == D3DXPC_OBJECT &&
	                        !(type.type >= D3DXPT_SAMPLER && type.type <= D3DXPT_SAMPLERCUBE);
	do {
		const Token &nt = Next();
		if (nt.kind != Token::IDENT) {
			Error(nt.line, "syntax error: name expected");
			return;
		}
		auto p = std::make_unique<FxParam>();
		p->name = nt.text;
		p->type = type;
		p->typeBegin = typeBegin;
		p->typeEnd = typeEnd;
		p->type.elements = ArraySize();
		// Bindings advances a copy of the cursor, and the last token is kept out of its range.
		size_t after = m_pos;
		if (!Bindings(&after, m_toks.size() - 1, &p->semantic, ""))
			return;
		p->hasSemantic = !p->semantic.empty();
		m_pos = after;
		p->annotations = Annotations();
		if (!Ok())
			return;
		if (Is("{") && p->type.klass == D3DXPC_OBJECT && p->type.type >= D3DXPT_SAMPLER &&
		    p->type.type <= D3DXPT_SAMPLERCUBE) {
			// `sampler2D s { ... };`: the state block straight after the name.
			const size_t blockBegin = Peek().begin;
			StateBlock(&p->samplerStates);
			if (!Ok())
				return;
			Blank(blockBegin, m_toks[m_pos - 1].end);
		} else if (Is("=")) {
			const size_t initBegin = Peek().begin;
			Next();
			FxConst c;
			const size_t at = m_pos;
			// Scalar constants are evaluated at once so that later array sizes and expressions can
			// use them. One that can't be evaluated is simply not entered, and Initializer still
			// reads it.
			if ((isStatic || isConst) && p->type.klass == D3DXPC_SCALAR && !p->type.elements &&
			    Constant(&c, ",;")) {
				// The declared type decides whether the constant counts as an integer. After
				// `static const float N = 4;` N isn't one, so ArraySize rejects `[N]`.
				if (p->type.type != D3DXPT_FLOAT)
					c = FxConst{double(c.Int()), true};
				else
					c.integer = false;
				m_consts[p->name] = c;
				m_model->constants[p->name] = c.v;
				m_pos = at; // the initialiser is read again below
			}
			// Statics go through here as well, so their initialiser is checked and an unsized
			// array gets its size, but no value is stored for them.
			Initializer(p.get(), isStatic);
			if (!Ok())
				return;
			// glslang takes neither sampler_state nor flat lists; values come from the effect.
			if (!isStatic && !isConst && !blankWhole)
				Blank(initBegin, m_toks[m_pos - 1].end, p->samplerStates.empty());
		}
		// A static isn't a parameter and is dropped here, while a plain `const` still becomes one.
		// `p` is empty after the move, so nothing below may use it.
		if (!isStatic)
			m_model->params.push_back(std::move(p));
	} while (Ok() && Accept(","));
	if (!Ok())
		return;
	// The end offset is taken while the `;` is still the current token, so that blanking covers
	// it.
	const size_t declEnd = Peek().end;
	Expect(";");
	if (blankWhole)
		Blank(declBegin, declEnd);
}

// The first token picks the form: a sampler block, a compiled shader, a list of shaders, a string
// or numbers. `t` refers to p->type itself, so a size set further down shows in t.Bytes() as well.
void FxParser::Initializer(FxParam *p, bool isStatic)
{
	const FxType &t = p->type;
	const int line = Peek().line;
	if (IEq(Peek().text, "sampler_state")) {
		Next();
		StateBlock(&p->samplerStates);
		return;
	}
	if (Is("compile")) {
		const int c = Compile();
		if (t.klass != D3DXPC_OBJECT || (t.type != D3DXPT_VERTEXSHADER && t.type != D3DXPT_PIXELSHADER))
			Error(line, "'compile' initialises only a VertexShader or PixelShader");
		p->shader = c;
		return;
	}
	if (Is("{") && t.klass == D3DXPC_OBJECT &&
	    (t.type == D3DXPT_VERTEXSHADER || t.type == D3DXPT_PIXELSHADER)) {
		ShaderList(p);
		return;
	}
	if (Peek().kind == Token::STRING) {
		// The token still has its quotes: for a 5-character `"abc"` the 3 characters from index 1
		// are kept.
		const std::string s = Next().text;
		p->text = s.substr(1, s.size() >= 2 ? s.size() - 2 : 0);
		if (t.type != D3DXPT_STRING)
			Error(line, "a string initialises only a string");
		return;
	}
	// Numbers: flat or nested lists, constructors, single values. Anything else (an
	// expression) leaves the value at zero; the shader compiler checks the expression.
	std::vector<double> nums;
	// Stays true as long as the tokens are numbers, true or false, brackets, commas, signs or
	// known type constructors. A call such as `sin(` clears it, and then no value is stored.
	bool literal = true;
	int depth = 0;
	bool negate = false;
	while (Ok()) {
		const Token &tk = Peek();
		if (tk.kind == Token::END) {
			Error(tk.line, "syntax error: unterminated initialiser");
			return;
		}
		// Only a `,` or `;` outside all brackets ends the initialiser, and it is left for
		// Declaration to read.
		if (depth == 0 && (Is(",") || Is(";")))
			break;
		// A constant expression (`1.0 / 3.0`, `-N`, `(float)2`, a static const) at a value's start.
		const bool valueStart = tk.kind == Token::NUMBER || (tk.kind == Token::IDENT && !Is("(", 1)) ||
		                        (tk.kind == Token::PUNCT && strchr("(-+!~", tk.text[0]));
		// An expression is tried only directly after `=`, `{`, `(` or `,`, so one that failed
		// isn't tried again from its middle. `{1.0 / 3.0, 2}` yields two numbers, about 0.333 and
		// 2.
		const Token &before = m_toks[m_pos ? m_pos - 1 : 0];
		FxConst c;
		if (valueStart && !negate && (before.text == "=" || before.text == "{" || before.text == "(" || before.text == ",") &&
		    Constant(&c, ",;})")) {
			nums.push_back(c.v);
			continue;
		}
		Next();
		if (tk.kind == Token::PUNCT && (tk.text == "{" || tk.text == "("))
			++depth;
		else if (tk.kind == Token::PUNCT && (tk.text == "}" || tk.text == ")"))
			--depth;
		else if (tk.kind == Token::PUNCT && tk.text == "-")
			negate = !negate;
		else if (tk.kind == Token::NUMBER) {
			// Hexadecimal goes through strtoul, so 0x10 gives 16. strtod stops at a suffix, so
			// `1.5f` gives 1.5.
			const double v = tk.text.size() > 1 && (tk.text[1] == 'x' || tk.text[1] == 'X')
			                     ? double(strtoul(tk.text.c_str(), nullptr, 16))
			                     : strtod(tk.text.c_str(), nullptr);
			// A pending minus applies to one number and is then cleared; two minus signs cancel
			// out.
			nums.push_back(negate ? -v : v);
			negate = false;
		} else if (tk.kind == Token::IDENT && (tk.text == "true" || tk.text == "false")) {
			nums.push_back(tk.text == "true" ? 1.0 : 0.0);
		} else if (tk.kind == Token::IDENT && Is("(")) {
			FxType ctor;
			if (!ParseType(tk.text, &ctor))
				literal = false;
		} else if (tk.kind != Token::PUNCT || tk.text != ",") {
			literal = false;
		}
		if (depth < 0) {
			Error(tk.line, "syntax error: unbalanced initialiser");
			return;
		}
	}
	// The division drops an incomplete last element: `float2 a[]` with 5 numbers gets 5 / 2 = 2
	// elements. The result is held between 1 and 65536, the limits ArraySize sets for written
	// sizes.
	if (m_unsized && literal && t.Numeric() && t.klass != D3DXPC_STRUCT && !nums.empty()) {
		// `a[] = { ... }`: the size the list gives, also for glslang.
		p->type.elements = std::max<UINT>(1, UINT(std::min<size_t>(nums.size() / (t.rows * t.cols), 65536)));
		m_model->replaces.push_back({m_unsizedBegin, m_unsizedEnd, "[" + std::to_string(p->type.elements) + "]"});
	}
	m_unsized = false;
	// The value stays empty in these cases, which FX_ParamDefault reports as having no default.
	if (isStatic || !literal || !t.Numeric())
		return;
	// The bytes are zeroed first because FillValue stops writing when the numbers run out: `float4
	// c = {1, 2}` ends as 1, 2, 0, 0.
	p->value.assign(t.Bytes(), 0);
	size_t at = 0;
	FillValue(t, nums, &at, p->value.data());
}

void FxParser::ShaderList(FxParam *p)
{
	const int line = Next().line;
	while (Ok() && !Is("}")) {
		if (Is("compile")) {
			p->shaders.push_back(Compile());
		} else if (Peek().kind == Token::IDENT && IEq(Peek().text, "NULL")) {
			Next();
			// NULL takes a slot as -1, so later shaders keep the index they have in the list.
			p->shaders.push_back(-1);
		} else {
			Error(Peek().line, "syntax error: 'compile' or NULL expected in the shaders of '" + p->name +
			                       "' before '" + Describe(Peek()) + "'");
			return;
		}
		// After a comma the loop tests for `}` again, so a trailing comma is accepted.
		if (!Accept(","))
			break;
	}
	if (!Expect("}"))
		return;
	const size_t n = p->shaders.size();
	if (m_unsized)
		p->type.elements = UINT(n);
	m_unsized = false;
	// The list must match the size exactly. A variable without brackets counts as 1, and an empty
	// list fails even for `[]`.
	if (n == 0 || n != (p->type.elements ? p->type.elements : 1)) {
		Error(line, "'" + p->name + "' takes " + std::to_string(p->type.elements ? p->type.elements : 1) +
		                " shaders, its list has " + std::to_string(n));
		return;
	}
	// A variable that isn't an array keeps its one shader in `shader`, as a plain `compile`
	// initialiser does, and leaves `shaders` empty.
	if (!p->type.elements) { // `VertexShader vs = { compile ... };`
		p->shader = p->shaders[0];
		p->shaders.clear();
	}
}

// Spreads a flat list of numbers over a value in storage order. `at` is shared by the recursive
// calls, so each member or element takes up where the previous one stopped; the nesting of the
// source braces plays no part.
void FxParser::FillValue(const FxType &t, const std::vector<double> &nums, size_t *at, uint8_t *out)
{
	const UINT count = t.elements ? t.elements : 1;
	for (UINT e = 0; e < count; ++e) {
		if (t.klass == D3DXPC_STRUCT) {
			for (const auto &m : t.members) {
				FillValue(m.second, nums, at, out);
				// `out` was passed by value, so the member's whole size is added here.
				out += m.second.Bytes();
			}
			continue;
		}
		for (UINT i = 0; i < t.rows * t.cols; ++i, out += 4) {
			// With the numbers used up, the remaining components keep the bytes the caller put
			// there.
			if (*at >= nums.size())
				continue;
			const double v = nums[(*at)++];
			if (t.type == D3DXPT_FLOAT) {
				const float f = float(v);
				memcpy(out, &f, 4);
			} else {
				const int32_t n = t.type == D3DXPT_BOOL ? (v != 0.0) : int32_t(v);
				memcpy(out, &n, 4);
			}
		}
	}
}

bool FX_Parse(const std::string &text, const char *sourceName, FxModel *model, std::string *log)
{
	// The text is copied before the parser is built on it, because token offsets index
	// model->text. That string has to stay unchanged while the parser runs; edits are queued in
	// the model's replaces.
	model->text = text;
	FxParser p(model->text, sourceName ? sourceName : "memory", model, log);
	return p.Run();
}
