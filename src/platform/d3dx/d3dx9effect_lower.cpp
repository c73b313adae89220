// d3dx9effect_lower.cpp: the lowering of read effect text to plain HLSL for glslang: blanks
// what glslang cannot take, keeps only an entry's call graph, and rewrites D3D9-era forms.
// Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// D3D9 has no 1D textures and lets an untyped `sampler` take any fetch: such samplers get
// the type their fetches need, and tex1D becomes a fetch from row 0.5 of a 2D texture.
void RetypeSamplers(const std::vector<FxToken> &toks, FxModel *model)
{
	bool tex1D = false;
	std::map<size_t, size_t> typeWords; // `sampler a, b;`: one type word, rewritten once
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
		const auto seen = typeWords.find(p->typeBegin);
		if (seen == typeWords.end()) {
			typeWords[p->typeBegin] = model->replaces.size();
			model->replaces.push_back({p->typeBegin, p->typeEnd, want});
		} else if (strcmp(want, "sampler2D") != 0) {
			model->replaces[seen->second].text = want; // a 3D or cube fetch needs that type
		}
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

// `float2 o[4] = { 1, 0, -1, 0, 0, 1, 0, -1 };`: HLSL fills an array of vectors or matrices from
// a flat list, element by element; glslang wants one constructor per element, so each run of
// components is wrapped in `float2(...)` (insertions only: lines stay where they were).
void FlatArrayLists(const std::vector<FxToken> &toks, FxModel *model)
{
	const FxConstNames names = [model](const std::string &name, FxConst *out) {
		const auto it = model->constants.find(name);
		if (it == model->constants.end())
			return false;
		*out = FxConst{it->second, true};
		out->integer = double(out->Int()) == it->second;
		return true;
	};
	for (size_t i = 0; i + 4 < toks.size(); ++i) {
		if (toks[i].kind != FxToken::IDENT || toks[i + 1].kind != FxToken::IDENT || toks[i + 2].text != "[")
			continue;
		FxType ty;
		if (!FX_ParseType(toks[i].text, {}, &ty) || (ty.klass != D3DXPC_VECTOR && ty.klass != D3DXPC_MATRIX_COLUMNS))
			continue;
		const size_t components = size_t(ty.rows) * ty.cols;
		// The size: a constant, or none (`[]`), or one the reader cannot fold (a local constant:
		// `const int n = 4; float2 o[n] = { ... };`), which is left to the list's numbers.
		size_t at = i + 3;
		double count = 0;
		if (toks[at].text != "]") {
			FxConst c;
			if (FX_EvalConst(toks, &at, names, &c) && toks[at].text == "]") {
				if (!c.integer || c.v < 1 || c.v > 65536)
					continue;
				count = c.v;
			} else {
				at = i + 3;
				while (at < toks.size() && toks[at].kind != FxToken::END && toks[at].text != "]" &&
				       toks[at].text != ";" && toks[at].text != "{")
					++at;
			}
		}
		if (toks[at].text != "]" || toks[at + 1].text != "=" || toks[at + 2].text != "{")
			continue;
		// The list's items at its top level.
		std::vector<std::pair<size_t, size_t>> items; // first and last token
		bool nested = false, numbers = true;
		size_t j = at + 3, first = j;
		int depth = 0;
		for (; j < toks.size() && toks[j].kind != FxToken::END; ++j) {
			const std::string &x = toks[j].text;
			if (toks[j].kind == FxToken::PUNCT && (x == "(" || x == "[" || x == "{")) {
				if (depth == 0 && x == "{" && j == first)
					nested = true;
				++depth;
			} else if (toks[j].kind == FxToken::PUNCT && (x == ")" || x == "]" || x == "}") && depth > 0) {
				--depth;
			} else if (depth == 0 && (x == "," || x == "}")) {
				if (j > first)
					items.push_back({first, j - 1});
				first = j + 1;
				if (x == "}")
					break;
				continue;
			}
			if (toks[j].kind != FxToken::NUMBER &&
			    !(toks[j].kind == FxToken::PUNCT && (x == "-" || x == "+")) &&
			    !(toks[j].kind == FxToken::IDENT && model->constants.count(x)))
				numbers = false;
		}
		if (j >= toks.size() || toks[j].text != "}" || nested || items.empty() || items.size() % components)
			continue;
		if (count ? items.size() != size_t(count) * components : !numbers)
			continue;
		for (size_t k = 0; k < items.size(); k += components) {
			model->replaces.push_back({toks[items[k].first].begin, toks[items[k].first].begin, toks[i].text + "("});
			model->replaces.push_back({toks[items[k + components - 1].second].end,
			                           toks[items[k + components - 1].second].end, ")"});
		}
		i = j;
	}
}

} // namespace

void FX_LowerForms(const std::vector<FxToken> &toks, FxModel *model)
{
	RetypeSamplers(toks, model);
	ArrayCasts(toks, model);
	FlatArrayLists(toks, model);
}

std::string FX_Lower(const FxModel &model, const std::string &entry, bool plainShader)
{
	std::string out = model.text;
	auto blank = [&out](size_t b, size_t e) {
		for (size_t i = b; i < e && i < out.size(); ++i)
			if (out[i] != '\n')
				out[i] = ' ';
	};
	std::vector<std::pair<size_t, size_t>> blanked;
	for (const auto &r : model.blanks)
		if (!(plainShader && r.initialiser)) {
			blank(r.begin, r.end);
			blanked.push_back({r.begin, r.end});
		}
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
		if (!reach.count(f.name)) {
			blank(f.begin, f.end);
			blanked.push_back({f.begin, f.end});
		}
	// Rewrites, last first so earlier positions hold; none inside a blanked range.
	std::vector<FxModel::Replace> rs = model.replaces;
	std::sort(rs.begin(), rs.end(), [](const FxModel::Replace &a, const FxModel::Replace &b) {
		return a.begin != b.begin ? a.begin > b.begin : a.end > b.end; // an insertion after a rewrite there
	});
	auto inBlank = [&blanked](const FxModel::Replace &r) {
		for (const auto &b : blanked)
			if (r.begin == r.end ? (r.begin > b.first && r.begin < b.second) : (r.begin < b.second && r.end > b.first))
				return true;
		return false;
	};
	for (const auto &r : rs)
		if (!inBlank(r))
			out.replace(r.begin, r.end - r.begin, r.text);
	return out;
}
