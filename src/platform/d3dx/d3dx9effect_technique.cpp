// d3dx9effect_technique.cpp: the effect reader's techniques and passes: state assignments and
// their values, sampler state blocks, compile clauses, and the checks made once the whole text is
// read (part of the parser, d3dx9effect_parser.h). Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_parser.h"

#include <cstring>

// Turns effect tokens into FxState records, one per "name = value;" statement. Technique walks the
// passes and StateBlock a sampler's braces; both hand each statement to StateAssignment, which
// looks ahead to choose the value form and calls Compile, ShaderElement, Numbers or Constant to
// read it. Shaders and parameters are stored as indexes into m_model, so the order of its lists
// matters. Loops and final steps test Ok(), so a recorded error ends the parse. Resolve belongs
// last, because it checks parameter types across the finished model.
int FxParser::Compile()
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
	// Each argument is rebuilt as its token texts joined without spaces. Commas split only at
	// depth 0: "(f(a,b), 2)" gives "f(a,b)" and "2", since the inner comma is met at depth 1 and
	// the inner ")" brings depth back to 0 before being appended.
	std::string arg;
	int depth = 0;
	while (Ok()) {
		const Token &tk = Next();
		if (tk.kind == Token::END) {
			Error(line, "syntax error: unterminated compile arguments");
			return -1;
		}
		if (depth == 0 && (tk.text == ")" || tk.text == ",")) {
			// An empty argument is an error before a comma but not before the closing bracket, so
			// "()" yields no arguments.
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
	// Equal profile, entry and arguments share one entry, so several states can hold the same
	// index. The line is not compared; a shared entry keeps the line of its first use.
	for (size_t i = 0; i < m_model->compiles.size(); ++i) {
		const FxCompile &o = m_model->compiles[i];
		if (o.profile == c.profile && o.entry == c.entry && o.args == c.args)
			return int(i);
	}
	m_model->compiles.push_back(c);
	return int(m_model->compiles.size() - 1);
}

void FxParser::StateBlock(std::vector<FxState> *out)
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

bool FxParser::Numbers(std::vector<float> *out)
{
	// Lists and constructors nest and are flattened in reading order: "{1, float2(2, 3)}" appends
	// 1, 2, 3. The constructor's type only serves to recognise the form; ctor is not used further.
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
	// A constructor has two tokens to pass, its type name and the bracket; a brace list has only
	// the brace, taken by the Next() below.
	if (call)
		Next();
	const char *close = brace ? "}" : ")";
	Next();
	while (Ok() && !Is(close)) {
		if (!Numbers(out))
			return false;
		// The loop tests for the closing token again after a comma, so a trailing comma as in "{1,
		// 2,}" is accepted.
		if (!Accept(","))
			break;
	}
	return Accept(close);
}

void FxParser::StateAssignment(std::vector<FxState> *out, bool samplerBlock)
{
	const Token &nt = Next();
	if (nt.kind != Token::IDENT) {
		Error(nt.line, "syntax error: state name expected before '" + Describe(nt) + "'");
		return;
	}
	FxState s;
	s.line = nt.line;
	FxStateInfo info;
	// The lookup fills in the state's kind and number as well as info, which later decides whether
	// an index, a vector or a float is allowed.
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
		// The index must be an integer from 0 to 255 on a state that takes one. A bad value
		// already copied to s.index does no harm, because s is dropped on return.
		if (Ok() && (!info.indexed || !c.integer || c.v < 0 || c.v > 255)) {
			Error(nt.line, "bad index for state '" + nt.text + "'");
			return;
		}
	}
	// The index becomes part of the state number here: 256 with index 3 is stored as 259, and 16
	// with index 2 as 18.
	if (s.kind == FxState::TRANSFORM && (s.state == 256 || s.state == 16))
		s.state += s.index; // WorldTransform[n], TextureTransform[n]
	if (!Expect("="))
		return;
	// The value forms are tried from the most specific to the most general, with a constant
	// expression last. Moving a branch can change what an ambiguous name means.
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
		// A bracketed name gets here only if it is a parameter and not a value name of this
		// state's category; otherwise it is left to the constant expression. After "<" nothing has
		// been checked yet, hence the tests below.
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
		// A bare name is a parameter only when ";" follows directly and neither a value name nor a
		// constant has the same spelling; those two win.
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
				// Names followed by "(" are passed over as calls, as are known constants and
				// booleans, so the first word left is the one to report. Is() counts from m_pos,
				// hence the subtraction.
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
			// The float's bits are copied, not converted, because value is a DWORD: 1.0 is stored
			// as 0x3F800000.
			memcpy(&s.value, &f, 4);
		} else {
			s.value = DWORD(c.Int());
		}
	}
	if (!Expect(";"))
		return;
	// Shader parameters are checked here because Resolve lets both shader kinds through. A whole
	// array is refused unless ShaderElement has set a constant or parameter index.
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
	// Reached only when every check has passed, so a rejected statement adds nothing to the list.
	out->push_back(s);
}

bool FxParser::IsShaderElement() const
{
	// Only peeks, so the caller can still try other forms. k steps over an optional opening
	// bracket: in "(a[0])" the name is at 1 and "[" at 2.
	const size_t k = Is("(") || Is("<") ? 1 : 0;
	if (Peek(k).kind != Token::IDENT || !Is("[", k + 1))
		return false;
	const int p = FindParam(Peek(k).text);
	return p >= 0 && !m_model->params[size_t(p)]->shaders.empty();
}

bool FxParser::ShaderElement(FxState *s, const std::string &state)
{
	const char *close = Is("(") ? ")" : Is("<") ? ">" : nullptr;
	if (close)
		Next();
	// Relies on IsShaderElement having returned true: the name is then known to be a parameter
	// with a non-empty shader list.
	s->param = FindParam(Next().text);
	const FxParam &array = *m_model->params[size_t(s->param)];
	const int line = Next().line; // '['
	// A lone name is taken as an index parameter only if it is not also a constant; anything else
	// is read as a constant expression.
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
		// A constant must be a whole number within the list: three shaders allow 0 to 2. The list
		// is not empty, so the subtraction cannot wrap.
		return Error(line, "the index of '" + array.name +
		                       "' must be a parameter or a constant from 0 to " +
		                       std::to_string(array.shaders.size() - 1) + " (state '" + state + "')");
	}
	return Expect("]") && (!close || Expect(close));
}

void FxParser::Technique()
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
	// Read before the brace is consumed, so the range given to Blank runs from the technique
	// keyword through the closing "}".
	const size_t end = Peek().end;
	Expect("}");
	Blank(begin, end);
	if (Ok())
		m_model->techniques.push_back(std::move(t));
}

void FxParser::SkipTechnique()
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
	// After SkipGroup the token before m_pos is the last one skipped, so its end closes the
	// blanked range.
	Blank(begin, m_toks[m_pos - 1].end);
}

void FxParser::Resolve()
{
	FX_LowerForms(m_toks, m_model);
	auto check = [&](const FxState &s) {
		if (s.param < 0)
			return true;
		const FxType &t = m_model->params[size_t(s.param)]->type;
		// Starts true so that shader kinds, which match no branch, pass. The range tests rely on
		// the D3DX enums listing texture types, and likewise sampler types, consecutively, and on
		// scalar and vector being the lowest classes.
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
	// Sampler states held by parameters are checked before those in passes, and the first mismatch
	// ends the whole check.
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
