// d3dx9effect_lower.cpp: the lowering of read effect text to plain HLSL for glslang: blanks
// what glslang cannot take, keeps only an entry's call graph, and rewrites D3D9-era forms.
// Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// D3D9 has no 1D textures and lets an untyped `sampler` take any fetch: such samplers get
// the type their fetches need, and tex1D becomes a fetch from row 0.5 of a 2D texture.
void RetypeSamplers(const std::vector<FxToken> &toks, FxModel *model)
{
	bool tex1D = false;
	for (const auto &p : model->params) {
		const D3DXPARAMETER_TYPE t = p->type.type;
		if (p->type.klass != D3DXPC_OBJECT || (t != D3DXPT_SAMPLER && t != D3DXPT_SAMPLER1D) || !p->typeEnd)
			continue;
		const char *want = "sampler2D";
		for (size_t i = 0; i + 2 < toks.size(); ++i) {
			const FxToken &f = toks[i];
			if (f.kind != FxToken::IDENT || toks[i + 1].text != "(" || toks[i + 2].text != p->name)
				continue;
			if (f.text.compare(0, 5, "tex3D") == 0)
				want = "sampler3D";
			else if (f.text.compare(0, 7, "texCUBE") == 0)
				want = "samplerCUBE";
		}
		model->replaces.push_back({p->typeBegin, p->typeEnd, want});
	}
	for (size_t i = 0; i + 1 < toks.size(); ++i)
		if (toks[i].kind == FxToken::IDENT && toks[i].text == "tex1D" && toks[i + 1].text == "(") {
			model->replaces.push_back({toks[i].begin, toks[i].end, "_fx_tex1D"});
			tex1D = true;
		}
	if (tex1D && !toks.empty()) // on the first declaration's line: line numbers stay
		model->replaces.push_back(
		    {toks[0].begin, toks[0].begin,
		     "float4 _fx_tex1D(sampler2D s, float x) { return tex2D(s, float2(x, 0.5)); } "});
}

// `T a[N] = (T[N])v;`: glslang has no vector-to-array cast; the initialiser becomes the list
// of v's components, { (v)[0], ... }.
void ArrayCasts(const std::vector<FxToken> &toks, FxModel *model)
{
	for (size_t i = 1; i + 6 < toks.size(); ++i) {
		const FxToken *t = &toks[i];
		if (toks[i - 1].text != "=" || t[0].text != "(" || t[1].kind != FxToken::IDENT || t[2].text != "[" ||
		    t[3].kind != FxToken::NUMBER || t[4].text != "]" || t[5].text != ")")
			continue;
		FxType ty;
		if (!FX_ParseType(t[1].text, {}, &ty) || ty.klass != D3DXPC_SCALAR)
			continue;
		// The operand: a name with members, indexes and calls, up to the declaration's end.
		size_t j = i + 6, depth = 0;
		for (; j < toks.size() && toks[j].kind != FxToken::END; ++j) {
			const std::string &x = toks[j].text;
			if (x == "(" || x == "[")
				++depth;
			else if ((x == ")" || x == "]") && depth > 0)
				--depth;
			else if (depth == 0 && (x == ";" || x == "," || x == ")" || x == "}"))
				break;
		}
		if (j == i + 6 || j >= toks.size())
			continue;
		const size_t begin = t[0].begin, end = toks[j - 1].end;
		const std::string operand = model->text.substr(t[6].begin, end - t[6].begin);
		if (model->text.find('\n', begin) < end)
			continue; // keep line numbers: single-line casts only
		const unsigned n = unsigned(strtoul(t[3].text.c_str(), nullptr, 0));
		std::string list = "{";
		for (unsigned k = 0; k < n && k < 16; ++k)
			list += (k ? ", (" : " (") + operand + ")[" + std::to_string(k) + "]";
		model->replaces.push_back({begin, end, list + " }"});
	}
}

} // namespace

void FX_LowerForms(const std::vector<FxToken> &toks, FxModel *model)
{
	RetypeSamplers(toks, model);
	ArrayCasts(toks, model);
}

std::string FX_Lower(const FxModel &model, const std::string &entry, bool plainShader)
{
	std::string out = model.text;
	auto blank = [&out](size_t b, size_t e) {
		for (size_t i = b; i < e && i < out.size(); ++i)
			if (out[i] != '\n')
				out[i] = ' ';
	};
	for (const auto &r : model.blanks)
		if (!(plainShader && r.initialiser))
			blank(r.begin, r.end);
	// Only the entry's call graph: glslang type-checks every function it is given.
	std::set<std::string> reach{entry};
	std::vector<std::string> work{entry};
	while (!work.empty()) {
		const std::string name = work.back();
		work.pop_back();
		for (const FxFunction &f : model.functions)
			if (f.name == name)
				for (const std::string &c : f.calls)
					if (!reach.count(c)) {
						reach.insert(c);
						work.push_back(c);
					}
	}
	for (const FxFunction &f : model.functions)
		if (!reach.count(f.name))
			blank(f.begin, f.end);
	// Rewrites, last first so earlier positions hold; none inside a blanked range.
	std::vector<FxModel::Replace> rs = model.replaces;
	std::sort(rs.begin(), rs.end(), [](const FxModel::Replace &a, const FxModel::Replace &b) {
		return a.begin != b.begin ? a.begin > b.begin : a.end > b.end; // an insertion after a rewrite there
	});
	for (const auto &r : rs)
		if (out.compare(r.begin, r.end - r.begin, model.text, r.begin, r.end - r.begin) == 0)
			out.replace(r.begin, r.end - r.begin, r.text);
	return out;
}
