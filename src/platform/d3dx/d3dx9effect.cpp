// d3dx9effect.cpp: ID3DXEffect: creation (preprocess, read, compile every pass's shaders),
// parameters and their packed values, techniques, and the Begin/BeginPass/CommitChanges/End
// cycle that sets states, binds samplers and uploads constants.
// Platform layer (d3dx). Constants are written with SetVertexShaderConstantF /
// SetPixelShaderConstantF in the D3DX packing (one register per vector, matrix column or row,
// array element and struct member).
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect_local.h"
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/d3dx/d3dx9unknown.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

const GUID IID_ID3DXEffect = {0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

namespace {

// A compiled `compile` and what it reads.
struct FxShader
{
	bool pixel = false;
	DWORD version = 0;
	std::vector<DWORD> code;
	IDirect3DVertexShader9 *vs = nullptr;
	IDirect3DPixelShader9 *ps = nullptr;
	struct Bind
	{
		int param;
		UINT reg, count;
		D3DXPARAMETER_CLASS klass; // as the compiler laid the value out (its own for a struct)
		UINT packed;               // registers the packed value fills (count takes the first)
	};
	struct Literal
	{
		UINT reg;
		std::vector<float> regs;
	};
	struct Sampler
	{
		int param;
		UINT reg;
	};
	std::vector<Bind> binds;
	std::vector<Literal> literals;
	std::vector<Sampler> samplers;
};

struct Saved
{
	FxState::Kind kind;
	UINT index, state;
	DWORD value = 0;
	IUnknown *object = nullptr;
	D3DMATRIX matrix = {};
	std::vector<uint8_t> bytes; // lights, material, clip planes, FVF, shader constants
};

float AsFloat(const FxType &t, const uint8_t *p)
{
	if (t.type == D3DXPT_FLOAT) {
		float f;
		memcpy(&f, p, 4);
		return f;
	}
	int32_t n;
	memcpy(&n, p, 4);
	return t.type == D3DXPT_BOOL ? (n ? 1.0f : 0.0f) : float(n);
}

void StoreFloat(const FxType &t, float f, uint8_t *p)
{
	if (t.type == D3DXPT_FLOAT) {
		memcpy(p, &f, 4);
		return;
	}
	const int32_t n = t.type == D3DXPT_BOOL ? (f != 0.0f) : int32_t(f);
	memcpy(p, &n, 4);
}

// Float4 registers PackRegisters writes for one value of type t laid out as `klass`.
UINT PackedRegisters(const FxType &t, D3DXPARAMETER_CLASS klass)
{
	UINT per = 1;
	if (t.klass == D3DXPC_STRUCT) {
		per = 0;
		for (const auto &m : t.members)
			per += PackedRegisters(m.second, m.second.klass);
	} else if (klass == D3DXPC_MATRIX_COLUMNS) {
		per = t.cols;
	} else if (klass == D3DXPC_MATRIX_ROWS) {
		per = t.rows;
	}
	return per * (t.elements ? t.elements : 1);
}

// Packs one value of type t into float4 registers at `out` (PackedRegisters of them) and
// returns the end. `klass` overrides the matrix layout of the top-level value (the compiler's
// choice); struct members use their declared majorness.
float *PackRegisters(const FxType &t, D3DXPARAMETER_CLASS klass, const uint8_t *v, float *out)
{
	const UINT count = t.elements ? t.elements : 1;
	for (UINT e = 0; e < count; ++e) {
		if (t.klass == D3DXPC_STRUCT) {
			for (const auto &m : t.members) {
				out = PackRegisters(m.second, m.second.klass, v, out);
				v += m.second.Bytes();
			}
			continue;
		}
		if (klass == D3DXPC_MATRIX_COLUMNS || klass == D3DXPC_MATRIX_ROWS) {
			const bool byColumn = klass == D3DXPC_MATRIX_COLUMNS;
			const UINT vectors = byColumn ? t.cols : t.rows, lanes = byColumn ? t.rows : t.cols;
			for (UINT i = 0; i < vectors; ++i, out += 4) {
				out[0] = out[1] = out[2] = out[3] = 0;
				for (UINT l = 0; l < lanes && l < 4; ++l) {
					const UINT row = byColumn ? l : i, col = byColumn ? i : l;
					out[l] = AsFloat(t, v + 4 * (row * t.cols + col));
				}
			}
		} else {
			out[0] = out[1] = out[2] = out[3] = 0;
			for (UINT c = 0; c < t.cols && c < 4; ++c)
				out[c] = AsFloat(t, v + 4 * c);
			out += 4;
		}
		v += t.ElementBytes();
	}
	return out;
}

// Numbers of a literal compile argument ("2", "-1.5", "true", "float3(1, 2, 3)").
std::vector<float> LiteralNumbers(const std::string &arg)
{
	std::vector<float> out;
	for (size_t i = 0; i < arg.size();) {
		if (!arg.compare(i, 4, "true")) {
			out.push_back(1.0f);
			i += 4;
		} else if (!arg.compare(i, 5, "false")) {
			out.push_back(0.0f);
			i += 5;
		} else if (isdigit((unsigned char)arg[i]) || arg[i] == '.' ||
		           (arg[i] == '-' && i + 1 < arg.size() && (isdigit((unsigned char)arg[i + 1]) || arg[i + 1] == '.'))) {
			char *end = nullptr;
			const float f = strtof(arg.c_str() + i, &end);
			if (end == arg.c_str() + i) { // "." or "-." without digits: no number, move on
				++i;
				continue;
			}
			out.push_back(f);
			i = size_t(end - arg.c_str());
			while (i < arg.size() && isalpha((unsigned char)arg[i]))
				++i;
		} else if (isalpha((unsigned char)arg[i]) || arg[i] == '_') {
			while (i < arg.size() && (isalnum((unsigned char)arg[i]) || arg[i] == '_'))
				++i;
		} else {
			++i;
		}
	}
	return out;
}

class CEffect final : public D3DX_CUnknown<ID3DXEffect, IID_ID3DXEffect>
{
  public:
	explicit CEffect(IDirect3DDevice9 *dev) : m_dev(dev) { m_dev->AddRef(); }

	// Parses and compiles; false with the message in *log.
	HRESULT Init(const std::string &text, const char *name, std::string *log)
	{
		if (!FX_Parse(text, name, &m_model, log))
			return E_FAIL;
		for (const auto &p : m_model.params) {
			p->index = int(&p - m_model.params.data());
			m_paramSet.insert(p.get());
			m_paramByName.emplace(p->name, p.get()); // the first of a name wins, as in a search
			if (p->value.size() != p->type.Bytes() && p->type.Numeric())
				p->value.assign(p->type.Bytes(), 0);
		}
		for (const auto &t : m_model.techniques)
			m_techSet.insert(t.get());
		// All the compiles go to the compile child together; the first failure is reported.
		std::vector<D3DXLoweredShader> shaders(m_model.compiles.size());
		for (size_t i = 0; i < shaders.size(); ++i) {
			const FxCompile &c = m_model.compiles[i];
			shaders[i].src = FX_Lower(m_model, c.entry);
			shaders[i].entry = c.entry;
			shaders[i].profile = c.profile;
		}
		D3DX_CompileLoweredAll(&shaders);
		for (size_t i = 0; i < shaders.size(); ++i) {
			const HRESULT hr = CompileOne(m_model.compiles[i], &shaders[i], name, log);
			if (FAILED(hr))
				return hr;
		}
		// Every shader state must get the kind of shader its profile makes.
		for (const auto &t : m_model.techniques)
			for (const FxPass &p : t->passes)
				for (const FxState &s : p.states)
					for (const int sh : ShadersOf(s))
						if (m_shaders[size_t(sh)].pixel != (s.kind == FxState::PSHADER)) {
							*log += std::string(name) + "(" + std::to_string(s.line) + "): error: a " +
							        (s.kind == FxState::PSHADER ? "vertex" : "pixel") + " shader profile given to " +
							        (s.kind == FxState::PSHADER ? "PixelShader" : "VertexShader") + "\n";
							return E_FAIL;
						}
		m_technique = m_model.techniques.empty() ? -1 : 0;
		return S_OK;
	}

	// ---- descriptions -------------------------------------------------------------------
	HRESULT GetDesc(D3DXEFFECT_DESC *d) override
	{
		if (!d)
			return D3DERR_INVALIDCALL;
		d->Creator = "fire effect reader";
		d->Parameters = UINT(m_model.params.size());
		d->Techniques = UINT(m_model.techniques.size());
		d->Functions = UINT(m_model.functions.size());
		return S_OK;
	}
	HRESULT GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC *d) override
	{
		const FxParam *p = Param(h);
		if (!p || !d)
			return D3DERR_INVALIDCALL;
		const FxType &t = p->type;
		d->Name = p->name.c_str();
		d->Semantic = p->hasSemantic ? p->semantic.c_str() : nullptr;
		d->Class = t.klass;
		d->Type = t.type;
		d->Rows = t.klass == D3DXPC_STRUCT ? 1 : t.rows;
		d->Columns = t.klass == D3DXPC_STRUCT ? t.ElementBytes() / 4 : t.cols;
		d->Elements = t.elements;
		d->Annotations = p->annotations;
		d->StructMembers = UINT(t.members.size());
		d->Flags = 0;
		d->Bytes = (t.type >= D3DXPT_SAMPLER && t.type <= D3DXPT_VERTEXFRAGMENT) ? 0 : t.Bytes();
		return S_OK;
	}
	HRESULT GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC *d) override
	{
		const FxTechnique *t = Technique(h);
		if (!t || !d)
			return D3DERR_INVALIDCALL;
		d->Name = t->name.c_str();
		d->Passes = UINT(t->passes.size());
		d->Annotations = t->annotations;
		return S_OK;
	}
	HRESULT GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC *d) override
	{
		if (!d)
			return D3DERR_INVALIDCALL;
		for (const auto &t : m_model.techniques)
			for (const FxPass &p : t->passes)
				if (reinterpret_cast<D3DXHANDLE>(&p) == h) {
					d->Name = p.name.c_str();
					d->Annotations = p.annotations;
					d->pVertexShaderFunction = nullptr;
					d->pPixelShaderFunction = nullptr;
					for (const FxState &s : p.states) {
						const int sh = ShaderOf(s);
						if (sh < 0)
							continue;
						(s.kind == FxState::VSHADER ? d->pVertexShaderFunction : d->pPixelShaderFunction) =
						    m_shaders[size_t(sh)].code.data();
					}
					return S_OK;
				}
		return D3DERR_INVALIDCALL;
	}
	D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT i) override
	{
		if (parent || i >= m_model.params.size())
			return nullptr;
		return Handle(m_model.params[i].get());
	}
	D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override
	{
		if (parent || !name)
			return nullptr;
		for (const auto &p : m_model.params)
			if (p->name == name)
				return Handle(p.get());
		return nullptr;
	}
	D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR sem) override
	{
		if (parent || !sem)
			return nullptr;
		for (const auto &p : m_model.params)
			if (p->hasSemantic && strcasecmp(p->semantic.c_str(), sem) == 0)
				return Handle(p.get());
		return nullptr;
	}
	D3DXHANDLE GetTechnique(UINT i) override
	{
		return i < m_model.techniques.size() ? Handle(m_model.techniques[i].get()) : nullptr;
	}
	D3DXHANDLE GetTechniqueByName(LPCSTR name) override
	{
		if (!name)
			return nullptr;
		for (const auto &t : m_model.techniques)
			if (t->name == name)
				return Handle(t.get());
		return nullptr;
	}
	D3DXHANDLE GetPass(D3DXHANDLE ht, UINT i) override
	{
		const FxTechnique *t = Technique(ht);
		return t && i < t->passes.size() ? reinterpret_cast<D3DXHANDLE>(&t->passes[i]) : nullptr;
	}
	D3DXHANDLE GetPassByName(D3DXHANDLE ht, LPCSTR name) override
	{
		const FxTechnique *t = Technique(ht);
		if (!t || !name)
			return nullptr;
		for (const FxPass &p : t->passes)
			if (p.name == name)
				return reinterpret_cast<D3DXHANDLE>(&p);
		return nullptr;
	}

	// ---- values -------------------------------------------------------------------------
	HRESULT SetValue(D3DXHANDLE h, LPCVOID data, UINT bytes) override
	{
		FxParam *p = Param(h);
		if (!p || !data)
			return D3DERR_INVALIDCALL;
		const FxType &t = p->type;
		if (t.Numeric()) {
			if (bytes > p->value.size())
				return D3DERR_INVALIDCALL;
			memcpy(p->value.data(), data, bytes);
			Touch(p);
			return S_OK;
		}
		if (bytes < sizeof(void *))
			return D3DERR_INVALIDCALL;
		void *ptr;
		memcpy(&ptr, data, sizeof ptr);
		if (t.type == D3DXPT_STRING)
			return SetString(h, static_cast<const char *>(ptr));
		if (IsTexture(t))
			return SetTexture(h, static_cast<IDirect3DBaseTexture9 *>(ptr));
		return D3DERR_INVALIDCALL;
	}
	HRESULT GetValue(D3DXHANDLE h, LPVOID data, UINT bytes) override
	{
		const FxParam *p = Param(h);
		if (!p || !data)
			return D3DERR_INVALIDCALL;
		if (p->type.Numeric()) {
			if (bytes < p->value.size())
				return D3DERR_INVALIDCALL;
			memcpy(data, p->value.data(), p->value.size());
			return S_OK;
		}
		if (bytes < sizeof(void *))
			return D3DERR_INVALIDCALL;
		const void *ptr;
		if (p->type.type == D3DXPT_STRING)
			ptr = p->text.c_str();
		else if (IsTexture(p->type))
			ptr = p->texture;
		else
			return D3DERR_INVALIDCALL;
		memcpy(data, &ptr, sizeof ptr);
		return S_OK;
	}
	HRESULT SetBool(D3DXHANDLE h, BOOL b) override
	{
		const float f = b ? 1.0f : 0.0f;
		return SetFloats(h, &f, 1);
	}
	HRESULT SetInt(D3DXHANDLE h, INT n) override
	{
		const float f = float(n);
		return SetFloats(h, &f, 1);
	}
	HRESULT SetFloat(D3DXHANDLE h, FLOAT f) override { return SetFloats(h, &f, 1); }
	HRESULT GetFloat(D3DXHANDLE h, FLOAT *f) override { return GetFloats(h, f, 1); }
	HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT *f, UINT count) override
	{
		return f ? SetFloats(h, f, count) : D3DERR_INVALIDCALL;
	}
	HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4 *v) override
	{
		return v ? SetFloats(h, &v->x, 4) : D3DERR_INVALIDCALL;
	}
	HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4 *v) override
	{
		if (!v)
			return D3DERR_INVALIDCALL;
		*v = D3DXVECTOR4(0, 0, 0, 0);
		return GetFloats(h, &v->x, 4);
	}
	HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX *m) override { return SetMatrixImpl(h, m, false); }
	HRESULT SetMatrixTranspose(D3DXHANDLE h, const D3DXMATRIX *m) override { return SetMatrixImpl(h, m, true); }
	HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX *m) override
	{
		const FxParam *p = Param(h);
		if (!p || !m || (p->type.klass != D3DXPC_MATRIX_ROWS && p->type.klass != D3DXPC_MATRIX_COLUMNS))
			return D3DERR_INVALIDCALL;
		D3DXMatrixIdentity(m);
		const FxType &t = p->type;
		for (UINT r = 0; r < t.rows; ++r)
			for (UINT c = 0; c < t.cols; ++c)
				m->m[r][c] = AsFloat(t, p->value.data() + 4 * (r * t.cols + c));
		return S_OK;
	}
	HRESULT SetString(D3DXHANDLE h, LPCSTR s) override
	{
		FxParam *p = Param(h);
		if (!p || !s || p->type.type != D3DXPT_STRING)
			return D3DERR_INVALIDCALL;
		p->text = s;
		Touch(p);
		return S_OK;
	}
	HRESULT GetString(D3DXHANDLE h, LPCSTR *s) override
	{
		const FxParam *p = Param(h);
		if (!p || !s || p->type.type != D3DXPT_STRING)
			return D3DERR_INVALIDCALL;
		*s = p->text.c_str();
		return S_OK;
	}
	HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 *tex) override
	{
		FxParam *p = Param(h);
		if (!p || !IsTexture(p->type))
			return D3DERR_INVALIDCALL;
		if (tex)
			tex->AddRef();
		if (p->texture)
			p->texture->Release();
		p->texture = tex;
		Touch(p);
		return S_OK;
	}
	HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 **tex) override
	{
		const FxParam *p = Param(h);
		if (!p || !tex || !IsTexture(p->type))
			return D3DERR_INVALIDCALL;
		*tex = p->texture;
		if (*tex)
			(*tex)->AddRef();
		return S_OK;
	}

	// ---- techniques ---------------------------------------------------------------------
	HRESULT SetTechnique(D3DXHANDLE h) override
	{
		const FxTechnique *t = Technique(h);
		if (!t || m_inBegin)
			return D3DERR_INVALIDCALL;
		m_technique = IndexOf(t);
		return S_OK;
	}
	D3DXHANDLE GetCurrentTechnique() override
	{
		return m_technique >= 0 ? Handle(m_model.techniques[size_t(m_technique)].get()) : nullptr;
	}
	HRESULT ValidateTechnique(D3DXHANDLE h) override
	{
		const FxTechnique *t = Technique(h);
		if (!t)
			return D3DERR_INVALIDCALL;
		D3DCAPS9 caps = {};
		if (FAILED(m_dev->GetDeviceCaps(&caps)))
			return E_FAIL;
		const UINT stages = std::max<DWORD>(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
		for (const FxPass &p : t->passes)
			for (const FxState &s : p.states) {
				for (const int sh : ShadersOf(s)) {
					const DWORD v = m_shaders[size_t(sh)].version & 0xFFFF;
					const DWORD cap = (m_shaders[size_t(sh)].pixel ? caps.PixelShaderVersion : caps.VertexShaderVersion) &
					                  0xFFFF;
					if (v > cap)
						return E_FAIL;
				}
				if ((s.kind == FxState::STAGE || s.kind == FxState::TEXTURE) && s.index >= stages)
					return E_FAIL;
			}
		return S_OK;
	}
	HRESULT FindNextValidTechnique(D3DXHANDLE h, D3DXHANDLE *next) override
	{
		if (!next)
			return D3DERR_INVALIDCALL;
		*next = nullptr;
		size_t i = 0;
		if (h) {
			const FxTechnique *t = Technique(h);
			if (!t)
				return D3DERR_INVALIDCALL;
			i = size_t(IndexOf(t)) + 1;
		}
		for (; i < m_model.techniques.size(); ++i)
			if (ValidateTechnique(Handle(m_model.techniques[i].get())) == S_OK) {
				*next = Handle(m_model.techniques[i].get());
				break;
			}
		return S_OK;
	}
	BOOL IsParameterUsed(D3DXHANDLE hp, D3DXHANDLE ht) override
	{
		const FxParam *p = Param(hp);
		if (!p)
			return FALSE;
		const int pi = IndexOf(p);
		const FxTechnique *only = ht ? Technique(ht) : nullptr;
		if (ht && !only)
			return FALSE;
		for (const auto &t : m_model.techniques) {
			if (only && t.get() != only)
				continue;
			for (const FxPass &pass : t->passes)
				for (const FxState &s : pass.states) {
					if (s.param == pi || s.elementParam == pi)
						return TRUE;
					if (s.kind == FxState::SAMPLERSET && s.param >= 0 && SamplerReads(s.param, pi))
						return TRUE;
					for (const int sh : ShadersOf(s)) {
						for (const auto &b : m_shaders[size_t(sh)].binds)
							if (b.param == pi)
								return TRUE;
						for (const auto &sm : m_shaders[size_t(sh)].samplers)
							if (sm.param == pi || SamplerReads(sm.param, pi))
								return TRUE;
					}
				}
		}
		return FALSE;
	}

	// ---- drawing ------------------------------------------------------------------------
	HRESULT Begin(UINT *passes, DWORD flags) override
	{
		if (m_technique < 0 || m_inBegin)
			return D3DERR_INVALIDCALL;
		const FxTechnique &t = *m_model.techniques[size_t(m_technique)];
		m_inBegin = true;
		m_pass = -1;
		m_saved.clear();
		if (!(flags & D3DXFX_DONOTSAVESTATE))
			SaveStates(t, flags);
		if (passes)
			*passes = UINT(t.passes.size());
		return S_OK;
	}
	HRESULT BeginPass(UINT i) override
	{
		if (!m_inBegin || m_pass >= 0 || i >= m_model.techniques[size_t(m_technique)]->passes.size())
			return D3DERR_INVALIDCALL;
		const FxPass &p = m_model.techniques[size_t(m_technique)]->passes[i];
		if (!ElementsInRange(p))
			return E_FAIL;
		m_pass = int(i);
		ApplyPass(p);
		return S_OK;
	}
	// Sends what the parameters set since the last upload feed: the pass states that read them,
	// the samplers that take them, the constants they fill; nothing else is looked at.
	HRESULT CommitChanges() override
	{
		if (m_pass < 0)
			return D3DERR_INVALIDCALL;
		if (m_dirty.empty())
			return S_OK; // nothing was set since the last upload
		const FxPass &p = m_model.techniques[size_t(m_technique)]->passes[size_t(m_pass)];
		if (!ElementsInRange(p))
			return E_FAIL; // nothing sent; the parameters stay due
		m_due.clear();
		for (int pi : m_dirty) {
			m_model.params[size_t(pi)]->dirty = false;
			m_due.insert(m_due.end(), m_paramUses[size_t(pi)].begin(), m_paramUses[size_t(pi)].end());
		}
		m_dirty.clear();
		if (m_due.size() > 1) { // in the order BeginPass applied them, each once
			std::sort(m_due.begin(), m_due.end());
			m_due.erase(std::unique(m_due.begin(), m_due.end()), m_due.end());
		}
		for (UINT u : m_due)
			if (m_uses[u].kind == PassUse::SHADER) { // another element of an array of shaders
				ApplyPass(p);
				return S_OK;
			}
		for (UINT u : m_due) {
			const PassUse &use = m_uses[u];
			if (use.kind == PassUse::STATE) {
				Apply(p.states[use.index]);
				continue;
			}
			FxShader &s = m_shaders[size_t(use.shader)];
			if (use.kind == PassUse::SAMPLER)
				BindSampler(s.samplers[use.index].param,
				            (s.pixel ? 0 : D3DVERTEXTEXTURESAMPLER0) + s.samplers[use.index].reg);
			else
				UploadBind(s, s.binds[use.index]);
		}
		return S_OK;
	}
	HRESULT EndPass() override
	{
		if (m_pass < 0)
			return D3DERR_INVALIDCALL;
		m_pass = -1;
		m_active.clear();
		return S_OK;
	}
	HRESULT End() override
	{
		if (!m_inBegin)
			return D3DERR_INVALIDCALL;
		m_pass = -1;
		m_active.clear();
		for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
			Restore(*it);
		ReleaseSaved();
		m_inBegin = false;
		return S_OK;
	}
	HRESULT GetDevice(LPDIRECT3DDEVICE9 *pp) override
	{
		if (!pp)
			return D3DERR_INVALIDCALL;
		*pp = m_dev;
		m_dev->AddRef();
		return S_OK;
	}
	HRESULT OnLostDevice() override { return S_OK; }
	HRESULT OnResetDevice() override { return S_OK; }

  private:
	~CEffect() override
	{
		ReleaseSaved();
		for (auto &p : m_model.params)
			if (p->texture)
				p->texture->Release();
		for (FxShader &s : m_shaders) {
			if (s.vs)
				s.vs->Release();
			if (s.ps)
				s.ps->Release();
		}
		m_dev->Release();
	}

	static D3DXHANDLE Handle(const void *p) { return reinterpret_cast<D3DXHANDLE>(p); }
	static bool IsTexture(const FxType &t)
	{
		return t.klass == D3DXPC_OBJECT && t.type >= D3DXPT_TEXTURE && t.type <= D3DXPT_TEXTURECUBE;
	}
	FxParam *Param(D3DXHANDLE h) const
	{
		if (!h)
			return nullptr;
		auto *p = reinterpret_cast<FxParam *>(const_cast<char *>(h));
		if (m_paramSet.count(p))
			return p;
		const auto it = m_paramByName.find(std::string_view(h)); // a name in place of a handle
		return it != m_paramByName.end() ? it->second : nullptr;
	}
	const FxTechnique *Technique(D3DXHANDLE h) const
	{
		if (!h)
			return nullptr;
		auto *t = reinterpret_cast<const FxTechnique *>(h);
		if (m_techSet.count(t))
			return t;
		for (const auto &q : m_model.techniques)
			if (q->name == h)
				return q.get();
		return nullptr;
	}
	int IndexOf(const FxParam *p) const
	{
		for (size_t i = 0; i < m_model.params.size(); ++i)
			if (m_model.params[i].get() == p)
				return int(i);
		return -1;
	}
	int IndexOf(const FxTechnique *t) const
	{
		for (size_t i = 0; i < m_model.techniques.size(); ++i)
			if (m_model.techniques[i].get() == t)
				return int(i);
		return -1;
	}
	// The compiled shader a VertexShader/PixelShader state sets, -1 for none or NULL (or an
	// element index out of its array's range).
	int ShaderOf(const FxState &s) const
	{
		if (s.kind != FxState::VSHADER && s.kind != FxState::PSHADER)
			return -1;
		if (s.param < 0)
			return s.shader;
		const FxParam &p = *m_model.params[size_t(s.param)];
		if (p.shaders.empty())
			return p.shader;
		const int e = Element(s);
		return e >= 0 && size_t(e) < p.shaders.size() ? p.shaders[size_t(e)] : -1;
	}
	// The element of an array of shaders a state chooses now.
	int Element(const FxState &s) const
	{
		if (s.elementParam < 0)
			return s.element;
		const FxParam &ip = *m_model.params[size_t(s.elementParam)];
		const float f = AsFloat(ip.type, ip.value.data());
		return f >= 0.0f && f < 65536.0f ? int(f) : -1;
	}
	// Every compiled shader a state may set (each element of an array its parameter indexes).
	std::vector<int> ShadersOf(const FxState &s) const
	{
		std::vector<int> out;
		if (s.kind == FxState::VSHADER || s.kind == FxState::PSHADER) {
			const FxParam *p = s.param >= 0 ? m_model.params[size_t(s.param)].get() : nullptr;
			if (p && s.elementParam >= 0)
				out = p->shaders;
			else
				out.push_back(ShaderOf(s));
			out.erase(std::remove(out.begin(), out.end(), -1), out.end());
		}
		return out;
	}
	// Whether every array of shaders of the pass is indexed inside its range now.
	bool ElementsInRange(const FxPass &p) const
	{
		for (const FxState &s : p.states)
			if (s.param >= 0 && (s.kind == FxState::VSHADER || s.kind == FxState::PSHADER)) {
				const int e = Element(s);
				const size_t n = m_model.params[size_t(s.param)]->shaders.size();
				if (n && (e < 0 || size_t(e) >= n))
					return false;
			}
		return true;
	}
	// True when sampler parameter `sampler` takes its texture from parameter `param`.
	bool SamplerReads(int sampler, int param) const
	{
		for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
			if (s.kind == FxState::TEXTURE && s.param == param)
				return true;
		return false;
	}
	void Touch(FxParam *p)
	{
		if (!p->dirty) {
			p->dirty = true;
			m_dirty.push_back(p->index);
		}
	}

	HRESULT SetFloats(D3DXHANDLE h, const float *f, UINT count)
	{
		FxParam *p = Param(h);
		if (!p || p->type.klass > D3DXPC_MATRIX_COLUMNS)
			return D3DERR_INVALIDCALL;
		const UINT n = std::min<UINT>(count, UINT(p->value.size() / 4));
		for (UINT i = 0; i < n; ++i)
			StoreFloat(p->type, f[i], p->value.data() + 4 * i);
		Touch(p);
		return S_OK;
	}
	HRESULT GetFloats(D3DXHANDLE h, float *f, UINT count) const
	{
		const FxParam *p = Param(h);
		if (!p || !f || p->type.klass > D3DXPC_MATRIX_COLUMNS)
			return D3DERR_INVALIDCALL;
		const UINT n = std::min<UINT>(count, UINT(p->value.size() / 4));
		for (UINT i = 0; i < n; ++i)
			f[i] = AsFloat(p->type, p->value.data() + 4 * i);
		return S_OK;
	}
	HRESULT SetMatrixImpl(D3DXHANDLE h, const D3DXMATRIX *m, bool transpose)
	{
		FxParam *p = Param(h);
		if (!p || !m || p->type.klass > D3DXPC_MATRIX_COLUMNS)
			return D3DERR_INVALIDCALL;
		const FxType &t = p->type;
		if (t.type == D3DXPT_FLOAT && t.rows == 4 && t.cols == 4 && !transpose && p->value.size() >= sizeof *m &&
		    (t.klass == D3DXPC_MATRIX_ROWS || t.klass == D3DXPC_MATRIX_COLUMNS)) {
			memcpy(p->value.data(), m, sizeof *m); // the value keeps row after row, as the matrix
			Touch(p);
			return S_OK;
		}
		if (t.klass == D3DXPC_MATRIX_ROWS || t.klass == D3DXPC_MATRIX_COLUMNS) {
			for (UINT r = 0; r < t.rows; ++r)
				for (UINT c = 0; c < t.cols; ++c)
					StoreFloat(t, transpose ? m->m[c][r] : m->m[r][c], p->value.data() + 4 * (r * t.cols + c));
			Touch(p);
			return S_OK;
		}
		float v[16];
		for (int i = 0; i < 16; ++i)
			v[i] = transpose ? m->m[i % 4][i / 4] : m->m[i / 4][i % 4];
		return SetFloats(h, v, 16);
	}

	// Makes the device shader of a compiled pass shader and records what it reads.
	HRESULT CompileOne(const FxCompile &c, D3DXLoweredShader *compiled, const char *name, std::string *log)
	{
		if (!compiled->ok)
			*log += std::string(name) + "(" + std::to_string(c.line) + "): compiling " + c.entry + " for " +
			        c.profile + ":\n";
		*log += compiled->log;
		if (!compiled->ok)
			return E_FAIL;
		ID3DXConstantTable *table = D3DX_NewConstantTable(compiled->code.data());
		if (!table)
			return E_OUTOFMEMORY;
		FxShader s;
		s.code = std::move(compiled->code);
		s.version = D3DXGetShaderVersion(s.code.data());
		s.pixel = (s.version >> 16) == 0xFFFF;
		HRESULT hr = s.pixel ? m_dev->CreatePixelShader(s.code.data(), &s.ps) : m_dev->CreateVertexShader(s.code.data(), &s.vs);
		if (FAILED(hr)) {
			table->Release();
			*log += std::string(name) + ": the device refused the shader " + c.entry + "\n";
			return hr;
		}
		// What the shader reads: effect parameters by name, the entry's uniform arguments.
		const FxFunction *entry = nullptr;
		for (const FxFunction &f : m_model.functions)
			if (f.name == c.entry && f.end > f.begin)
				entry = &f;
		D3DXCONSTANTTABLE_DESC td = {};
		table->GetDesc(&td);
		for (UINT i = 0; i < td.Constants; ++i) {
			D3DXCONSTANT_DESC d = {};
			UINT n = 1;
			if (FAILED(table->GetConstantDesc(table->GetConstant(nullptr, i), &d, &n)))
				continue;
			const std::string cname = d.Name;
			int pi = -1;
			for (size_t k = 0; k < m_model.params.size(); ++k)
				if (m_model.params[k]->name == cname)
					pi = int(k);
			if (d.RegisterSet == D3DXRS_SAMPLER) {
				if (pi >= 0)
					s.samplers.push_back({pi, d.RegisterIndex});
				continue;
			}
			if (pi >= 0 && m_model.params[size_t(pi)]->type.Numeric()) {
				const FxType &t = m_model.params[size_t(pi)]->type;
				const D3DXPARAMETER_CLASS klass = d.Class == D3DXPC_STRUCT ? t.klass : d.Class;
				s.binds.push_back({pi, d.RegisterIndex, d.RegisterCount, klass, PackedRegisters(t, klass)});
				continue;
			}
			if (!entry)
				continue;
			for (size_t u = 0; u < entry->uniforms.size() && u < c.args.size(); ++u)
				if (entry->uniforms[u] == cname) {
					FxShader::Literal lit{d.RegisterIndex, {}};
					const std::vector<float> nums = LiteralNumbers(c.args[u]);
					lit.regs.assign(size_t(d.RegisterCount) * 4, 0.0f);
					for (size_t k = 0; k < nums.size() && k < d.Columns * d.Rows; ++k)
						lit.regs[k] = nums[k]; // scalars and vectors: one register
					s.literals.push_back(std::move(lit));
				}
		}
		table->Release();
		m_shaders.push_back(std::move(s));
		return S_OK;
	}

	// Sets one state on the device; parameter values are read now.
	void Apply(const FxState &s, UINT samplerStage = UINT(-1))
	{
		DWORD v = s.value;
		const FxParam *p = s.param >= 0 ? m_model.params[size_t(s.param)].get() : nullptr;
		if (p && p->type.Numeric() && !p->value.empty() && s.kind != FxState::TRANSFORM) {
			if (p->type.type == D3DXPT_FLOAT)
				memcpy(&v, p->value.data(), 4); // float states take the bits of the float
			else
				memcpy(&v, p->value.data(), 4);
		}
		const UINT stage = samplerStage != UINT(-1) ? samplerStage : s.index;
		switch (s.kind) {
		case FxState::RENDER:
			m_dev->SetRenderState(D3DRENDERSTATETYPE(s.state), v);
			break;
		case FxState::STAGE:
			m_dev->SetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.state), v);
			break;
		case FxState::SAMPLER:
			m_dev->SetSamplerState(stage, D3DSAMPLERSTATETYPE(s.state), v);
			break;
		case FxState::TEXTURE:
			m_dev->SetTexture(stage, p ? p->texture : nullptr);
			break;
		case FxState::SAMPLERSET:
			if (p)
				BindSampler(IndexOf(p), s.index);
			break;
		case FxState::TRANSFORM:
			if (p) {
				D3DXMATRIX m;
				GetMatrix(Handle(p), &m);
				m_dev->SetTransform(D3DTRANSFORMSTATETYPE(s.state), &m);
			}
			break;
		case FxState::LIGHTENABLE:
			m_dev->LightEnable(s.index, v != 0);
			break;
		case FxState::VSHADER: {
			const int sh = ShaderOf(s);
			m_dev->SetVertexShader(sh >= 0 ? m_shaders[size_t(sh)].vs : nullptr);
			break;
		}
		case FxState::PSHADER: {
			const int sh = ShaderOf(s);
			m_dev->SetPixelShader(sh >= 0 ? m_shaders[size_t(sh)].ps : nullptr);
			break;
		}
		default: { // lights, the material, clip planes, the FVF, shader constants
			std::vector<float> f = s.vec;
			if (p && p->type.Numeric())
				for (size_t i = 0; i + 4 <= p->value.size(); i += 4)
					f.push_back(AsFloat(p->type, p->value.data() + i));
			FX_ApplyDeviceState(m_dev, s, f.data(), f.size(), v);
			break;
		}
		}
	}

	// Sets every state of pass `p`, uploads what its shaders read and lists what reads each
	// parameter; nothing is due after it.
	void ApplyPass(const FxPass &p)
	{
		m_active.clear();
		for (const FxState &s : p.states) {
			Apply(s);
			const int sh = ShaderOf(s);
			if (sh >= 0)
				m_active.push_back(sh);
		}
		for (int sh : m_active)
			Upload(m_shaders[size_t(sh)]);
		for (int pi : m_dirty)
			m_model.params[size_t(pi)]->dirty = false;
		m_dirty.clear();
		FindUses(p);
	}

	// A sampler parameter's texture and states on device sampler `stage`.
	void BindSampler(int sampler, UINT stage)
	{
		// A sampler without a Texture state reads what the device has on the stage.
		for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
			Apply(s, stage);
	}

	// Everything a shader of the pass reads: its samplers, constants and literal arguments.
	void Upload(FxShader &s)
	{
		for (const auto &sm : s.samplers)
			BindSampler(sm.param, (s.pixel ? 0 : D3DVERTEXTEXTURESAMPLER0) + sm.reg);
		for (auto &b : s.binds)
			UploadBind(s, b);
		for (const auto &l : s.literals) {
			const UINT count = UINT(l.regs.size() / 4);
			if (s.pixel)
				m_dev->SetPixelShaderConstantF(l.reg, l.regs.data(), count);
			else
				m_dev->SetVertexShaderConstantF(l.reg, l.regs.data(), count);
		}
	}
	void UploadBind(const FxShader &s, const FxShader::Bind &b)
	{
		const FxParam &p = *m_model.params[size_t(b.param)];
		const UINT count = std::min<UINT>(b.count, b.packed);
		if (count == 0)
			return;
		if (m_regs.size() < size_t(b.packed) * 4)
			m_regs.resize(size_t(b.packed) * 4);
		PackRegisters(p.type, b.klass, p.value.data(), m_regs.data());
		if (s.pixel)
			m_dev->SetPixelShaderConstantF(b.reg, m_regs.data(), count);
		else
			m_dev->SetVertexShaderConstantF(b.reg, m_regs.data(), count);
	}
	// Lists, for each parameter, what pass `p` (its shaders in m_active) reads of it, in the order
	// BeginPass applies it: the pass's states, then each shader's samplers and constants.
	void FindUses(const FxPass &p)
	{
		m_uses.clear();
		m_paramUses.resize(m_model.params.size());
		for (auto &u : m_paramUses)
			u.clear();
		auto use = [&](int param, PassUse::Kind kind, int shader, UINT index) {
			m_paramUses[size_t(param)].push_back(UINT(m_uses.size()));
			m_uses.push_back({kind, shader, index});
		};
		for (size_t i = 0; i < p.states.size(); ++i) {
			const FxState &s = p.states[i];
			if (s.param >= 0 && s.kind != FxState::VSHADER && s.kind != FxState::PSHADER)
				use(s.param, PassUse::STATE, -1, UINT(i));
			else if (s.elementParam >= 0)
				use(s.elementParam, PassUse::SHADER, -1, UINT(i));
		}
		for (int sh : m_active) {
			const FxShader &s = m_shaders[size_t(sh)];
			for (size_t k = 0; k < s.samplers.size(); ++k) {
				const int sampler = s.samplers[k].param;
				use(sampler, PassUse::SAMPLER, sh, UINT(k));
				// The parameters its states read (its texture) re-bind it too.
				for (const FxState &st : m_model.params[size_t(sampler)]->samplerStates)
					if (st.param >= 0)
						m_paramUses[size_t(st.param)].push_back(UINT(m_uses.size() - 1));
			}
			for (size_t k = 0; k < s.binds.size(); ++k)
				use(s.binds[k].param, PassUse::BIND, sh, UINT(k));
		}
	}

	// ---- saving and restoring -----------------------------------------------------------
	void SaveOne(FxState::Kind kind, UINT index, UINT state, const FxState *from = nullptr)
	{
		for (const Saved &s : m_saved)
			if (s.kind == kind && s.index == index && s.state == state)
				return;
		Saved s;
		s.kind = kind;
		s.index = index;
		s.state = state;
		switch (kind) {
		case FxState::RENDER:
			m_dev->GetRenderState(D3DRENDERSTATETYPE(state), &s.value);
			break;
		case FxState::STAGE:
			m_dev->GetTextureStageState(index, D3DTEXTURESTAGESTATETYPE(state), &s.value);
			break;
		case FxState::SAMPLER:
			m_dev->GetSamplerState(index, D3DSAMPLERSTATETYPE(state), &s.value);
			break;
		case FxState::TEXTURE: {
			IDirect3DBaseTexture9 *t = nullptr;
			m_dev->GetTexture(index, &t);
			s.object = t;
			break;
		}
		case FxState::TRANSFORM:
			m_dev->GetTransform(D3DTRANSFORMSTATETYPE(state), &s.matrix);
			break;
		case FxState::LIGHTENABLE: {
			BOOL on = FALSE;
			m_dev->GetLightEnable(index, &on);
			s.value = DWORD(on);
			break;
		}
		case FxState::VSHADER: {
			IDirect3DVertexShader9 *v = nullptr;
			m_dev->GetVertexShader(&v);
			s.object = v;
			break;
		}
		case FxState::PSHADER: {
			IDirect3DPixelShader9 *p = nullptr;
			m_dev->GetPixelShader(&p);
			s.object = p;
			break;
		}
		case FxState::SAMPLERSET:
			return;
		default:
			if (from)
				s.bytes = FX_SaveDeviceState(m_dev, *from,
				                             from->param >= 0 ? m_model.params[size_t(from->param)]->value.size() / 4
				                                              : from->vec.size());
			break;
		}
		m_saved.push_back(s);
	}
	void SaveSampler(int sampler, UINT stage, DWORD flags)
	{
		if (flags & D3DXFX_DONOTSAVESAMPLERSTATE)
			return;
		SaveOne(FxState::TEXTURE, stage, 0);
		for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
			if (s.kind == FxState::SAMPLER)
				SaveOne(FxState::SAMPLER, stage, s.state);
	}
	void SaveStates(const FxTechnique &t, DWORD flags)
	{
		for (const FxPass &p : t.passes)
			for (const FxState &s : p.states) {
				if (s.kind == FxState::SAMPLERSET) {
					if (s.param >= 0)
						SaveSampler(s.param, s.index, flags);
					continue;
				}
				const bool shader = s.kind == FxState::VSHADER || s.kind == FxState::PSHADER;
				if (shader && (flags & D3DXFX_DONOTSAVESHADERSTATE))
					continue;
				if (!shader || !(flags & D3DXFX_DONOTSAVESHADERSTATE))
					SaveOne(s.kind, s.index, s.state, &s);
				for (const int sh : ShadersOf(s))
					for (const auto &sm : m_shaders[size_t(sh)].samplers)
						SaveSampler(sm.param, (m_shaders[size_t(sh)].pixel ? 0 : D3DVERTEXTEXTURESAMPLER0) + sm.reg,
						            flags);
			}
	}
	void Restore(const Saved &s)
	{
		switch (s.kind) {
		case FxState::RENDER:
			m_dev->SetRenderState(D3DRENDERSTATETYPE(s.state), s.value);
			break;
		case FxState::STAGE:
			m_dev->SetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.state), s.value);
			break;
		case FxState::SAMPLER:
			m_dev->SetSamplerState(s.index, D3DSAMPLERSTATETYPE(s.state), s.value);
			break;
		case FxState::TEXTURE:
			m_dev->SetTexture(s.index, static_cast<IDirect3DBaseTexture9 *>(s.object));
			break;
		case FxState::TRANSFORM:
			m_dev->SetTransform(D3DTRANSFORMSTATETYPE(s.state), &s.matrix);
			break;
		case FxState::LIGHTENABLE:
			m_dev->LightEnable(s.index, BOOL(s.value));
			break;
		case FxState::VSHADER:
			m_dev->SetVertexShader(static_cast<IDirect3DVertexShader9 *>(s.object));
			break;
		case FxState::PSHADER:
			m_dev->SetPixelShader(static_cast<IDirect3DPixelShader9 *>(s.object));
			break;
		case FxState::SAMPLERSET:
			break;
		default:
			FX_RestoreDeviceState(m_dev, s.kind, s.index, s.bytes);
			break;
		}
	}
	void ReleaseSaved()
	{
		for (Saved &s : m_saved)
			if (s.object)
				s.object->Release();
		m_saved.clear();
	}

	IDirect3DDevice9 *m_dev;
	FxModel m_model;
	std::vector<FxShader> m_shaders;
	std::unordered_set<const void *> m_paramSet, m_techSet;
	std::unordered_map<std::string_view, FxParam *> m_paramByName; // views of the parameters' names
	int m_technique = -1;
	bool m_inBegin = false;
	int m_pass = -1;
	std::vector<int> m_active; // shaders of the current pass
	std::vector<Saved> m_saved;
	// What the current pass reads, in BeginPass's order (FindUses), and per parameter the uses
	// that read it; the parameters set since the last upload, each once; CommitChanges' list.
	struct PassUse
	{
		enum Kind : uint8_t { STATE, SHADER, SAMPLER, BIND } kind; // SHADER: the element a state takes
		int shader; // m_shaders index (SAMPLER, BIND)
		UINT index; // of the pass's states, the shader's samplers or its binds
	};
	std::vector<PassUse> m_uses;
	std::vector<std::vector<UINT>> m_paramUses;
	std::vector<int> m_dirty;
	std::vector<UINT> m_due;
	std::vector<float> m_regs;
};

void SetOut(LPD3DXBUFFER *pp, const std::string &text)
{
	if (pp && !text.empty())
		*pp = D3DX_NewTextBuffer(text);
}

} // namespace

bool FX_ParamDefault(const FxModel &model, const char *name, D3DXPARAMETER_CLASS klass, UINT registers,
                     std::vector<float> *regs)
{
	for (const auto &p : model.params) {
		if (p->name != name)
			continue;
		if (p->value.empty() || !p->type.Numeric())
			return false;
		if (klass == D3DXPC_STRUCT)
			klass = p->type.klass;
		regs->assign(size_t(PackedRegisters(p->type, klass)) * 4, 0.0f);
		PackRegisters(p->type, klass, p->value.data(), regs->data());
		regs->resize(size_t(registers) * 4, 0.0f); // the registers the compiler kept
		return true;
	}
	return false;
}

static HRESULT CreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines,
                            LPD3DXINCLUDE pInclude, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT *ppEffect,
                            LPD3DXBUFFER *ppErrors, const char *name)
{
	if (ppErrors)
		*ppErrors = nullptr;
	if (ppEffect)
		*ppEffect = nullptr;
	if (!pDevice || !pSrcData || !ppEffect || pPool)
		return D3DERR_INVALIDCALL;
	// Effect text: no NUL bytes (a trailing terminator aside). Anything else is not an effect.
	const char *src = static_cast<const char *>(pSrcData);
	size_t len = SrcDataLen;
	while (len > 0 && src[len - 1] == '\0')
		--len;
	if (len == 0 || memchr(src, 0, len)) {
		SetOut(ppErrors, std::string(name) + ": error: the data is not effect text\n");
		return D3DXERR_INVALIDDATA;
	}
	std::string text, log;
	if (!D3DX_PreprocessHlsl(src, len, pDefines, pInclude, &text, &log)) {
		SetOut(ppErrors, log);
		return E_FAIL;
	}
	log.clear();
	CEffect *fx = new (std::nothrow) CEffect(pDevice);
	if (!fx)
		return E_OUTOFMEMORY;
	const HRESULT hr = fx->Init(text, name, &log);
	SetOut(ppErrors, log);
	if (FAILED(hr)) {
		fx->Release();
		return hr;
	}
	*ppEffect = fx;
	return S_OK;
}

HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines,
                         LPD3DXINCLUDE pInclude, DWORD, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT *ppEffect,
                         LPD3DXBUFFER *ppCompilationErrors)
{
	return CreateEffect(pDevice, pSrcData, SrcDataLen, pDefines, pInclude, pPool, ppEffect, ppCompilationErrors,
	                    "memory");
}

HRESULT D3DXCreateEffectFromFileW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT *ppEffect,
                                  LPD3DXBUFFER *ppCompilationErrors)
{
	if (ppEffect)
		*ppEffect = nullptr;
	if (ppCompilationErrors)
		*ppCompilationErrors = nullptr;
	if (!pDevice || !pSrcFile || !ppEffect || pPool)
		return D3DERR_INVALIDCALL;
	std::u16string wpath(pSrcFile);
	const size_t slash = wpath.find_last_of(u"\\/");
	std::string name(wpath.size() - (slash == std::u16string::npos ? 0 : slash + 1), ' ');
	for (size_t i = 0; i < name.size(); ++i) // the file name for messages (ASCII kept)
		name[i] = char(wpath[(slash == std::u16string::npos ? 0 : slash + 1) + i] < 128
		                   ? wpath[(slash == std::u16string::npos ? 0 : slash + 1) + i]
		                   : '?');
	return D3DX_WithSourceFile(pSrcFile, ppCompilationErrors, [&](const std::string &src, ID3DXInclude *folder) {
		return CreateEffect(pDevice, src.data(), UINT(src.size()), pDefines, pInclude ? pInclude : folder, pPool,
		                    ppEffect, ppCompilationErrors, name.c_str());
	});
}

HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool, LPD3DXEFFECT *ppEffect,
                                  LPD3DXBUFFER *ppCompilationErrors)
{
	std::u16string wide;
	if (!D3DX_WidenPath(pSrcFile, &wide))
		return D3DERR_INVALIDCALL;
	return D3DXCreateEffectFromFileW(pDevice, wide.c_str(), pDefines, pInclude, Flags, pPool, ppEffect,
	                                 ppCompilationErrors);
}
