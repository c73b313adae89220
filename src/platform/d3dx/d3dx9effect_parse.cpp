// d3dx9effect_parse.cpp: the effect reader: parameters, structs, functions, techniques and
// passes of preprocessed effect text (lexer: d3dx9effect_lex.cpp, lowering: d3dx9effect_lower.cpp).
// Platform layer (d3dx). Never throws; malformed input ends in a message with its line.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

bool FX_ParseType(const std::string &word, const std::vector<FxType> &structs, FxType *t)
{
	std::string w = word;
	for (char &c : w)
		c = char(tolower((unsigned char)c));
	struct Obj
	{
		const char *name;
		D3DXPARAMETER_TYPE type;
	};
	static const Obj objs[] = {
	    {"string", D3DXPT_STRING},          {"texture", D3DXPT_TEXTURE},
	    {"texture1d", D3DXPT_TEXTURE1D},    {"texture2d", D3DXPT_TEXTURE2D},
	    {"texture3d", D3DXPT_TEXTURE3D},    {"texturecube", D3DXPT_TEXTURECUBE},
	    {"sampler", D3DXPT_SAMPLER},        {"sampler1d", D3DXPT_SAMPLER1D},
	    {"sampler2d", D3DXPT_SAMPLER2D},    {"sampler3d", D3DXPT_SAMPLER3D},
	    {"samplercube", D3DXPT_SAMPLERCUBE}, {"vertexshader", D3DXPT_VERTEXSHADER},
	    {"pixelshader", D3DXPT_PIXELSHADER}, {"void", D3DXPT_VOID},
	};
	for (const Obj &o : objs)
		if (w == o.name) {
			*t = FxType();
			t->klass = D3DXPC_OBJECT;
			t->type = o.type;
			return true;
		}
	for (const auto &s : structs)
		if (s.structName == word) {
			*t = s;
			return true;
		}
	if (w == "matrix") {
		*t = FxType();
		t->klass = D3DXPC_MATRIX_COLUMNS;
		t->type = D3DXPT_FLOAT;
		t->rows = t->cols = 4;
		return true;
	}
	if (w == "vector") {
		*t = FxType();
		t->klass = D3DXPC_VECTOR;
		t->type = D3DXPT_FLOAT;
		t->cols = 4;
		return true;
	}
	static const char *const bases[] = {"float", "half", "double", "int", "uint", "bool", "dword", "min16float"};
	for (const char *b : bases) {
		const size_t n = strlen(b);
		if (w.compare(0, n, b) != 0)
			continue;
		const std::string rest = w.substr(n);
		*t = FxType();
		t->type = (*b == 'b') ? D3DXPT_BOOL : (*b == 'i' || *b == 'u' || (*b == 'd' && b[1] == 'w')) ? D3DXPT_INT
		                                                                                           : D3DXPT_FLOAT;
		if (rest.empty()) {
			t->klass = D3DXPC_SCALAR;
			return true;
		}
		if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
			t->klass = D3DXPC_VECTOR;
			t->cols = UINT(rest[0] - '0');
			return true;
		}
		if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' &&
		    rest[2] <= '4') {
			t->klass = D3DXPC_MATRIX_COLUMNS;
			t->rows = UINT(rest[0] - '0');
			t->cols = UINT(rest[2] - '0');
			return true;
		}
	}
	return false;
}

UINT FxType::ElementBytes() const
{
	if (klass == D3DXPC_STRUCT) {
		UINT n = 0;
		for (const auto &m : members)
			n += m.second.Bytes();
		return n;
	}
	if (klass == D3DXPC_OBJECT)
		return (type == D3DXPT_STRING || (type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE))
		           ? UINT(sizeof(void *))
		           : 0;
	return 4 * rows * cols;
}

UINT FxType::Registers() const
{
	UINT per;
	if (klass == D3DXPC_STRUCT) {
		per = 0;
		for (const auto &m : members)
			per += m.second.Registers();
	} else if (klass == D3DXPC_MATRIX_ROWS) {
		per = rows;
	} else if (klass == D3DXPC_MATRIX_COLUMNS) {
		per = cols;
	} else {
		per = klass == D3DXPC_OBJECT ? 0 : 1;
	}
	return per * (elements ? elements : 1);
}

namespace {

using Token = FxToken;

bool IEq(const std::string &a, const char *b)
{
	return strcasecmp(a.c_str(), b) == 0;
}

class Parser
{
  public:
	Parser(const std::string &text, const char *name, FxModel *model, std::string *log)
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
	bool SkipGroup()
	{
		const std::string open = Peek().text;
		const char *close = open == "{" ? "}" : open == "(" ? ")" : open == "[" ? "]" : ">";
		const int line = Peek().line;
		int depth = 0;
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
	void Blank(size_t begin, size_t end, bool initialiser = false)
	{
		m_model->blanks.push_back({begin, end, initialiser});
	}

	// `< ... >` annotations: parsed as declarations up to the closing '>'; counted.
	UINT Annotations()
	{
		if (!Is("<"))
			return 0;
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
				if (Is("{"))
					SkipGroup();
				else
					Next();
			}
			if (!Expect(";"))
				return n;
			++n;
		}
		const size_t end = Peek().end;
		Expect(">");
		Blank(begin, end);
		return n;
	}

	// ---- types ----------------------------------------------------------------------------
	bool ParseType(const std::string &word, FxType *t) { return FX_ParseType(word, m_structs, t); }

	// ---- constants -------------------------------------------------------------------------
	// Names a constant expression may use: `static const` scalars read so far, then (in a
	// state's value) the value names of the state's category.
	FxConstNames ConstNames(int category = -1) const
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

	// A constant expression at the current token; false (nothing consumed) when it is not one
	// or when it does not end at one of `ends`.
	bool Constant(FxConst *out, const char *ends, int category = -1)
	{
		size_t at = m_pos;
		FxConst c;
		if (!FX_EvalConst(m_toks, &at, ConstNames(category), &c))
			return false;
		const Token &after = m_toks[std::min(at, m_toks.size() - 1)];
		if (after.kind != Token::PUNCT || after.text.size() != 1 || !strchr(ends, after.text[0]))
			return false;
		m_pos = at;
		*out = c;
		return true;
	}

	// `[N]` after a name, N a constant expression (folded into the text glslang gets); 0 without.
	UINT ArraySize()
	{
		m_unsized = false;
		if (!Is("["))
			return 0;
		const int line = Next().line;
		const size_t first = m_pos;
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
		const size_t last = m_pos - 1;
		Expect("]");
		if (!c.integer || c.v < 1 || c.v > 65536) {
			Error(line, "bad array size " + std::to_string(c.Int()));
			return 0;
		}
		const UINT n = UINT(c.v);
		// glslang folds macros and literals but not every form: give it the number.
		if (last > first && m_model->text.find('\n', m_toks[first].begin) >= m_toks[last].end)
			m_model->replaces.push_back({m_toks[first].begin, m_toks[last].end, std::to_string(n)});
		return n;
	}

	// ---- top level ------------------------------------------------------------------------
	void Top()
	{
		const Token &t = Peek();
		if (Accept(";"))
			return;
		if (t.kind != Token::IDENT) {
			Error(t.line, "syntax error: unexpected '" + Describe(t) + "'");
			return;
		}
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

	void Struct()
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
				FxType m = mt;
				m.elements = ArraySize();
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
			m_pendingType = st;
			m_havePending = true;
			Declaration();
			return;
		}
		Expect(";");
	}

	void Declaration()
	{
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
		if (Is("(", 1)) {
			Function(declBegin);
			return;
		}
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
			if (Accept(":")) {
				// A semantic, or register(...) / packoffset(...) placement.
				const Token &st = Next();
				if (st.kind != Token::IDENT) {
					Error(st.line, "syntax error: semantic expected");
					return;
				}
				if (Is("("))
					SkipGroup();
				else {
					p->semantic = st.text;
					p->hasSemantic = true;
				}
				if (Accept(":")) { // semantic followed by a register
					Next();
					if (Is("("))
						SkipGroup();
				}
			}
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
				if ((isStatic || isConst) && p->type.klass == D3DXPC_SCALAR && !p->type.elements &&
				    Constant(&c, ",;")) {
					if (p->type.type != D3DXPT_FLOAT)
						c = FxConst{double(c.Int()), true};
					else
						c.integer = false;
					m_consts[p->name] = c;
					m_model->constants[p->name] = c.v;
					m_pos = at; // the initialiser is read again below
				}
				Initializer(p.get(), isStatic);
				if (!Ok())
					return;
				// glslang takes neither sampler_state nor flat lists; values come from the effect.
				if (!isStatic && !isConst && !blankWhole)
					Blank(initBegin, m_toks[m_pos - 1].end, p->samplerStates.empty());
			}
			if (!isStatic)
				m_model->params.push_back(std::move(p));
		} while (Ok() && Accept(","));
		if (!Ok())
			return;
		const size_t declEnd = Peek().end;
		Expect(";");
		if (blankWhole)
			Blank(declBegin, declEnd);
	}

	// Everything after '=' up to the declaration's ',' or ';'.
	void Initializer(FxParam *p, bool isStatic)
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
			const std::string s = Next().text;
			p->text = s.substr(1, s.size() >= 2 ? s.size() - 2 : 0);
			if (t.type != D3DXPT_STRING)
				Error(line, "a string initialises only a string");
			return;
		}
		// Numbers: flat or nested lists, constructors, single values. Anything else (an
		// expression) leaves the value at zero; the shader compiler checks the expression.
		std::vector<double> nums;
		bool literal = true;
		int depth = 0;
		bool negate = false;
		while (Ok()) {
			const Token &tk = Peek();
			if (tk.kind == Token::END) {
				Error(tk.line, "syntax error: unterminated initialiser");
				return;
			}
			if (depth == 0 && (Is(",") || Is(";")))
				break;
			// A constant expression (`1.0 / 3.0`, `-N`, `(float)2`, a static const) at a value's start.
			const bool valueStart = tk.kind == Token::NUMBER || (tk.kind == Token::IDENT && !Is("(", 1)) ||
			                        (tk.kind == Token::PUNCT && strchr("(-+!~", tk.text[0]));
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
				const double v = tk.text.size() > 1 && (tk.text[1] == 'x' || tk.text[1] == 'X')
				                     ? double(strtoul(tk.text.c_str(), nullptr, 16))
				                     : strtod(tk.text.c_str(), nullptr);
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
		if (m_unsized && literal && t.Numeric() && t.klass != D3DXPC_STRUCT && !nums.empty()) {
			// `a[] = { ... }`: the size the list gives, also for glslang.
			p->type.elements = std::max<UINT>(1, UINT(std::min<size_t>(nums.size() / (t.rows * t.cols), 65536)));
			m_model->replaces.push_back({m_unsizedBegin, m_unsizedEnd, "[" + std::to_string(p->type.elements) + "]"});
		}
		m_unsized = false;
		if (isStatic || !literal || !t.Numeric())
			return;
		p->value.assign(t.Bytes(), 0);
		size_t at = 0;
		FillValue(t, nums, &at, p->value.data());
	}

	// `{ compile vs_2_0 VS(1), compile vs_2_0 VS(2), NULL }`: the elements of an array of shaders.
	void ShaderList(FxParam *p)
	{
		const int line = Next().line;
		while (Ok() && !Is("}")) {
			if (Is("compile")) {
				p->shaders.push_back(Compile());
			} else if (Peek().kind == Token::IDENT && IEq(Peek().text, "NULL")) {
				Next();
				p->shaders.push_back(-1);
			} else {
				Error(Peek().line, "syntax error: 'compile' or NULL expected in the shaders of '" + p->name +
				                       "' before '" + Describe(Peek()) + "'");
				return;
			}
			if (!Accept(","))
				break;
		}
		if (!Expect("}"))
			return;
		const size_t n = p->shaders.size();
		if (m_unsized)
			p->type.elements = UINT(n);
		m_unsized = false;
		if (n == 0 || n != (p->type.elements ? p->type.elements : 1)) {
			Error(line, "'" + p->name + "' takes " + std::to_string(p->type.elements ? p->type.elements : 1) +
			                " shaders, its list has " + std::to_string(n));
			return;
		}
		if (!p->type.elements) { // `VertexShader vs = { compile ... };`
			p->shader = p->shaders[0];
			p->shaders.clear();
		}
	}

	// Packs numbers in declaration order into a value of type t.
	static void FillValue(const FxType &t, const std::vector<double> &nums, size_t *at, uint8_t *out)
	{
		const UINT count = t.elements ? t.elements : 1;
		for (UINT e = 0; e < count; ++e) {
			if (t.klass == D3DXPC_STRUCT) {
				for (const auto &m : t.members) {
					FillValue(m.second, nums, at, out);
					out += m.second.Bytes();
				}
				continue;
			}
			for (UINT i = 0; i < t.rows * t.cols; ++i, out += 4) {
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

	void Function(size_t declBegin)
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
		// [= value]. Malformed lists are refused here: the shader compiler does not always
		// survive them.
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

	// One parameter of a function's list (tokens at the list's top level, brackets included).
	void Parameter(FxFunction &f, const std::vector<const Token *> &seg, bool mayBeEmpty)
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
		if (i < seg.size() && seg[i]->text == ":") {
			if (i + 1 >= seg.size() || seg[i + 1]->kind != Token::IDENT) {
				Error(seg[i]->line, "syntax error: semantic expected in the parameters of " + f.name);
				return;
			}
			i += 2;
		}
		if (i < seg.size() && (seg[i]->text != "=" || i + 1 >= seg.size())) {
			Error(seg[i]->line, "syntax error in the parameters of " + f.name);
			return;
		}
		if (uniform)
			f.uniforms.push_back(words.back()->text);
	}

	// compile profile Entry(args) -> index in the model's compiles.
	int Compile()
	{
		const int line = Next().line;
		FxCompile c;
		c.line = line;
		if (Peek().kind != Token::IDENT) {
			Error(line, "syntax error: shader profile expected after 'compile'");
			return -1;
		}
		c.profile = Next().text;
		if (Peek().kind != Token::IDENT) {
			Error(line, "syntax error: entry point expected after '" + c.profile + "'");
			return -1;
		}
		c.entry = Next().text;
		if (!Expect("("))
			return -1;
		std::string arg;
		int depth = 0;
		while (Ok()) {
			const Token &tk = Next();
			if (tk.kind == Token::END) {
				Error(line, "syntax error: unterminated compile arguments");
				return -1;
			}
			if (depth == 0 && (tk.text == ")" || tk.text == ",")) {
				if (!arg.empty())
					c.args.push_back(arg);
				else if (tk.text == ",")
					Error(line, "syntax error: empty argument");
				arg.clear();
				if (tk.text == ")")
					break;
				continue;
			}
			if (tk.text == "(")
				++depth;
			if (tk.text == ")")
				--depth;
			arg += tk.text;
		}
		for (size_t i = 0; i < m_model->compiles.size(); ++i) {
			const FxCompile &o = m_model->compiles[i];
			if (o.profile == c.profile && o.entry == c.entry && o.args == c.args)
				return int(i);
		}
		m_model->compiles.push_back(c);
		return int(m_model->compiles.size() - 1);
	}

	// A state block: `{ Name[index] = value; ... }` (sampler_state and the sampler form).
	void StateBlock(std::vector<FxState> *out)
	{
		if (!Expect("{"))
			return;
		while (Ok() && !Is("}")) {
			if (Peek().kind == Token::END) {
				Error(Peek().line, "syntax error: unterminated sampler state block");
				return;
			}
			if (Accept(";"))
				continue;
			StateAssignment(out, true);
		}
		Expect("}");
	}

	// Numbers of a vector value: `{ 1, 0, 0, 1 }`, `float4(1, 0, 0, 1)`, nested, or one constant.
	bool Numbers(std::vector<float> *out)
	{
		const bool brace = Is("{");
		FxType ctor;
		const bool call = !brace && Peek().kind == Token::IDENT && Is("(", 1) && ParseType(Peek().text, &ctor);
		if (!brace && !call) {
			FxConst c;
			if (!Constant(&c, ",;})"))
				return false;
			out->push_back(float(c.v));
			return true;
		}
		if (call)
			Next();
		const char *close = brace ? "}" : ")";
		Next();
		while (Ok() && !Is(close)) {
			if (!Numbers(out))
				return false;
			if (!Accept(","))
				break;
		}
		return Accept(close);
	}

	// Name[index] = value ;
	void StateAssignment(std::vector<FxState> *out, bool samplerBlock)
	{
		const Token &nt = Next();
		if (nt.kind != Token::IDENT) {
			Error(nt.line, "syntax error: state name expected before '" + Describe(nt) + "'");
			return;
		}
		FxState s;
		s.line = nt.line;
		FxStateInfo info;
		if (!FX_LookupState(nt.text.c_str(), samplerBlock, &s, &info)) {
			Error(nt.line, samplerBlock ? "unknown sampler state '" + nt.text + "'" : "unknown state '" + nt.text + "'");
			return;
		}
		if (Is("[")) {
			Next();
			FxConst c;
			if (!Constant(&c, "]")) {
				Error(nt.line, "the index of state '" + nt.text + "' must be an integer constant expression");
				return;
			}
			s.index = UINT(c.Int());
			Expect("]");
			if (Ok() && (!info.indexed || !c.integer || c.v < 0 || c.v > 255)) {
				Error(nt.line, "bad index for state '" + nt.text + "'");
				return;
			}
		}
		if (s.kind == FxState::TRANSFORM && (s.state == 256 || s.state == 16))
			s.state += s.index; // WorldTransform[n], TextureTransform[n]
		if (!Expect("="))
			return;
		const Token &vt = Peek();
		const bool shaderState = s.kind == FxState::VSHADER || s.kind == FxState::PSHADER;
		DWORD named = 0;
		FxType ctor;
		if (Is("compile")) {
			if (!shaderState) {
				Error(vt.line, "'compile' is a value only for VertexShader and PixelShader");
				return;
			}
			s.shader = Compile();
		} else if (shaderState && IsShaderElement()) {
			if (!ShaderElement(&s, nt.text))
				return;
		} else if (vt.kind == Token::IDENT && IEq(vt.text, "asm")) {
			Error(vt.line, "asm shader blocks are not supported (state '" + nt.text + "')");
			return;
		} else if (Is("<") ||
		           (Is("(") && Peek(1).kind == Token::IDENT && Is(")", 2) && FindParam(Peek(1).text) >= 0 &&
		            !FX_LookupValue(info.category, Peek(1).text.c_str(), &named))) {
			const bool angle = Is("<");
			Next();
			const Token &pt = Next();
			if (pt.kind != Token::IDENT) {
				Error(pt.line, "syntax error: parameter name expected");
				return;
			}
			s.param = FindParam(pt.text);
			if (s.param < 0) {
				Error(pt.line, "undeclared identifier '" + pt.text + "'");
				return;
			}
			if (Is("[")) { // an element of an array: arrays of objects are not supported
				Error(pt.line, "state values from array elements are not supported");
				return;
			}
			Expect(angle ? ">" : ")");
		} else if (vt.kind == Token::IDENT && (IEq(vt.text, "NULL"))) {
			Next();
			if (!shaderState && s.kind != FxState::TEXTURE) {
				Error(vt.line, "NULL is not a value for state '" + nt.text + "'");
				return;
			}
		} else if (vt.kind == Token::IDENT && Is(";", 1) &&
		           !FX_LookupValue(info.category, vt.text.c_str(), &named) && !m_consts.count(vt.text) &&
		           FindParam(vt.text) >= 0) {
			s.param = FindParam(Next().text);
		} else if (info.vector && (Is("{") || (vt.kind == Token::IDENT && Is("(", 1) &&
		                                       ParseType(vt.text, &ctor) && ctor.klass != D3DXPC_SCALAR))) {
			if (!Numbers(&s.vec) || !Is(";")) {
				Error(vt.line, "syntax error: a list of constant numbers expected for state '" + nt.text + "'");
				return;
			}
		} else {
			FxConst c;
			if (!Constant(&c, ";", info.category)) {
				// Name what could not be read: an unknown value name, or the expression.
				for (size_t i = m_pos; m_toks[i].kind != Token::END && m_toks[i].text != ";"; ++i) {
					const Token &w = m_toks[i];
					FxConst dummy;
					if (w.kind == Token::IDENT && !Is("(", i + 1 - m_pos) && !ConstNames(info.category)(w.text, &dummy) &&
					    !IEq(w.text, "true") && !IEq(w.text, "false")) {
						Error(w.line, FindParam(w.text) >= 0
						                  ? "state '" + nt.text + "' takes parameter '" + w.text + "' only on its own"
						                  : "unknown value '" + w.text + "' for state '" + nt.text + "'");
						return;
					}
				}
				Error(vt.line, "syntax error: value expected for state '" + nt.text + "' before '" + Describe(vt) + "'");
				return;
			}
			if (info.isFloat) {
				const float f = float(c.v);
				memcpy(&s.value, &f, 4);
			} else {
				s.value = DWORD(c.Int());
			}
		}
		if (!Expect(";"))
			return;
		if (shaderState && s.param >= 0) {
			const FxParam &sp = *m_model->params[size_t(s.param)];
			const D3DXPARAMETER_TYPE want = s.kind == FxState::VSHADER ? D3DXPT_VERTEXSHADER : D3DXPT_PIXELSHADER;
			if (sp.type.type != want) {
				Error(s.line, "'" + sp.name + "' is not a " + (s.kind == FxState::VSHADER ? "VertexShader" : "PixelShader"));
				return;
			}
			if (sp.type.elements && s.element < 0 && s.elementParam < 0) {
				Error(s.line,
				      "'" + sp.name + "' is an array of shaders: state '" + nt.text + "' takes one element");
				return;
			}
		}
		out->push_back(s);
	}

	// At a shader state's value: `(a[i])`, `<a[i]>` or `a[i]`, a an array of shaders.
	bool IsShaderElement() const
	{
		const size_t k = Is("(") || Is("<") ? 1 : 0;
		if (Peek(k).kind != Token::IDENT || !Is("[", k + 1))
			return false;
		const int p = FindParam(Peek(k).text);
		return p >= 0 && !m_model->params[size_t(p)]->shaders.empty();
	}

	// Reads `(a[i])`: i an integer constant, or a scalar parameter read when the pass begins.
	bool ShaderElement(FxState *s, const std::string &state)
	{
		const char *close = Is("(") ? ")" : Is("<") ? ">" : nullptr;
		if (close)
			Next();
		s->param = FindParam(Next().text);
		const FxParam &array = *m_model->params[size_t(s->param)];
		const int line = Next().line; // '['
		const int ip = Peek().kind == Token::IDENT && Is("]", 1) && !m_consts.count(Peek().text)
		                   ? FindParam(Peek().text)
		                   : -1;
		FxConst c;
		if (ip >= 0) {
			const FxType &t = m_model->params[size_t(ip)]->type;
			Next();
			if (t.klass != D3DXPC_SCALAR || t.elements ||
			    (t.type != D3DXPT_INT && t.type != D3DXPT_FLOAT && t.type != D3DXPT_BOOL))
				return Error(line, "'" + m_model->params[size_t(ip)]->name + "' cannot index '" + array.name +
				                       "': an integer parameter is needed (state '" + state + "')");
			s->elementParam = ip;
		} else if (Constant(&c, "]") && c.integer && c.v >= 0 && c.v < double(array.shaders.size())) {
			s->element = int(c.v);
		} else {
			return Error(line, "the index of '" + array.name +
			                       "' must be a parameter or a constant from 0 to " +
			                       std::to_string(array.shaders.size() - 1) + " (state '" + state + "')");
		}
		return Expect("]") && (!close || Expect(close));
	}

	int FindParam(const std::string &name) const
	{
		for (size_t i = 0; i < m_model->params.size(); ++i)
			if (m_model->params[i]->name == name)
				return int(i);
		return -1;
	}

	void Technique()
	{
		const size_t begin = Peek().begin;
		Next();
		auto t = std::make_unique<FxTechnique>();
		if (Peek().kind == Token::IDENT)
			t->name = Next().text;
		t->annotations = Annotations();
		if (!Expect("{"))
			return;
		while (Ok() && !Is("}")) {
			if (Accept(";"))
				continue;
			if (!IEq(Peek().text, "pass") || Peek().kind != Token::IDENT) {
				Error(Peek().line, "syntax error: 'pass' expected before '" + Describe(Peek()) + "'");
				return;
			}
			Next();
			FxPass p;
			if (Peek().kind == Token::IDENT)
				p.name = Next().text;
			p.annotations = Annotations();
			if (!Expect("{"))
				return;
			while (Ok() && !Is("}")) {
				if (Accept(";"))
					continue;
				StateAssignment(&p.states, false);
			}
			Expect("}");
			t->passes.push_back(std::move(p));
		}
		const size_t end = Peek().end;
		Expect("}");
		Blank(begin, end);
		if (Ok())
			m_model->techniques.push_back(std::move(t));
	}

	// `technique10 Name <annotations> { ... }` (or technique11): a Direct3D 10/11 technique of a
	// file written for both APIs. It is not a technique of the D3D9 effect: read over and blanked.
	void SkipTechnique()
	{
		const size_t begin = Peek().begin;
		const int line = Next().line;
		if (Peek().kind == Token::IDENT)
			Next();
		Annotations();
		if (!Ok())
			return;
		if (!Is("{")) {
			Error(line, "syntax error: '{' expected before '" + Describe(Peek()) + "'");
			return;
		}
		SkipGroup();
		Blank(begin, m_toks[m_pos - 1].end);
	}

	// Checks after the whole text is read: parameters named by states exist in the right kind.
	void Resolve()
	{
		FX_LowerForms(m_toks, m_model);
		auto check = [&](const FxState &s) {
			if (s.param < 0)
				return true;
			const FxType &t = m_model->params[size_t(s.param)]->type;
			bool ok = true;
			if (s.kind == FxState::TEXTURE)
				ok = t.type >= D3DXPT_TEXTURE && t.type <= D3DXPT_TEXTURECUBE;
			else if (s.kind == FxState::SAMPLERSET)
				ok = t.type >= D3DXPT_SAMPLER && t.type <= D3DXPT_SAMPLERCUBE;
			else if (s.kind == FxState::TRANSFORM)
				ok = t.klass == D3DXPC_MATRIX_ROWS || t.klass == D3DXPC_MATRIX_COLUMNS;
			else if (s.kind == FxState::LIGHT || s.kind == FxState::MATERIAL || s.kind == FxState::CLIPPLANE ||
			         s.kind == FxState::VCONST || s.kind == FxState::PCONST || s.kind == FxState::NOOP)
				ok = t.Numeric() && t.klass != D3DXPC_STRUCT;
			else if (s.kind != FxState::VSHADER && s.kind != FxState::PSHADER)
				ok = t.klass <= D3DXPC_VECTOR;
			if (!ok)
				Error(s.line, "parameter '" + m_model->params[size_t(s.param)]->name + "' has the wrong type for its state");
			return ok;
		};
		for (const auto &p : m_model->params)
			for (const FxState &s : p->samplerStates)
				if (!check(s))
					return;
		for (const auto &t : m_model->techniques)
			for (const FxPass &p : t->passes)
				for (const FxState &s : p.states)
					if (!check(s))
						return;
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

} // namespace

bool FX_Parse(const std::string &text, const char *sourceName, FxModel *model, std::string *log)
{
	model->text = text;
	Parser p(model->text, sourceName ? sourceName : "memory", model, log);
	return p.Run();
}
