// d3dx9effect.cpp: ID3DXEffect: creation (preprocess, read, compile every pass's shaders),
// descriptions, handles, parameter values and techniques. Passes are in d3dx9effect_pass.cpp.
// Platform layer (d3dx).
#include "platform/d3dx/d3dx9effect_object.h"

#include <algorithm>
#include <cstring>
#include <new>

// Turns effect text into an effect object and then serves its parameters, techniques and passes to
// callers. Creation preprocesses the source, parses it into m_model and compiles the shaders into
// m_shaders; states and parameters then refer to those shaders by index. Handles are the addresses
// of objects inside m_model, so its lists must keep their contents in place once Init has run.
// Parameter setters write the stored value and queue the parameter in m_dirty through Touch.
const GUID IID_ID3DXEffect = {0xf6ceb4b3, 0x4e4c, 0x40dd, {0xb8, 0x83, 0x8d, 0x8d, 0xe5, 0xea, 0x0c, 0xd5}};

HRESULT FxEffect::Init(const std::string &text, const char *name, std::string *log)
{
	// Parsing must come first: the lookup sets, the compile list and the shader checks below are
	// all built from the model it fills.
	if (!FX_Parse(text, name, &m_model, log))
		return E_FAIL;
	for (const auto &p : m_model.params) {
		// The loop variable is a reference to the vector's own element, so subtracting data()
		// gives the position. Touch later queues this number.
		p->index = int(&p - m_model.params.data());
		m_paramSet.insert(p.get());
		m_paramByName.emplace(p->name, p.get()); // the first of a name wins, as in a search
		// A numeric value whose size does not match its type is replaced whole by zeros, not
		// padded. Later code can then rely on value.size() being type.Bytes() for numeric
		// parameters.
		if (p->value.size() != p->type.Bytes() && p->type.Numeric())
			p->value.assign(p->type.Bytes(), 0);
	}
	for (const auto &t : m_model.techniques)
		m_techSet.insert(t.get());
	// All the compiles go to the compile child together; the first failure is reported.
	std::vector<D3DXLoweredShader> shaders(m_model.compiles.size());
	// Slot i of shaders stays paired with compile i, which is how the second loop matches each
	// result to its request.
	for (size_t i = 0; i < shaders.size(); ++i) {
		const FxCompile &c = m_model.compiles[i];
		shaders[i].src = FX_Lower(m_model, c.entry);
		shaders[i].entry = c.entry;
		shaders[i].profile = c.profile;
	}
	D3DX_CompileLoweredAll(&shaders);
	// Results are taken in source order, so the failure reported is the first in the list,
	// whichever compile finished first.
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
						        (s.kind == FxState::PSHADER ? "vertex" : "pixel") +
						        " shader profile given to " +
						        (s.kind == FxState::PSHADER ? "PixelShader" : "VertexShader") + "\n";
						// This check has to wait until the compiles are done, because the pixel
						// flag is read from the finished shader. ShadersOf covers each element a
						// run-time index could pick, so a wrong kind deep in a shader array fails
						// at creation and not at draw time.
						return E_FAIL;
					}
	// The first technique is current by default; -1 means there is none, and GetCurrentTechnique
	// then returns null.
	m_technique = m_model.techniques.empty() ? -1 : 0;
	return S_OK;
}

HRESULT FxEffect::GetDesc(D3DXEFFECT_DESC *d)
{
	if (!d)
		return D3DERR_INVALIDCALL;
	d->Creator = "fire effect reader";
	d->Parameters = UINT(m_model.params.size());
	d->Techniques = UINT(m_model.techniques.size());
	d->Functions = UINT(m_model.functions.size());
	return S_OK;
}

// The strings handed out point into the parameter itself, so they live no longer than the effect.
HRESULT FxEffect::GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC *d)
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
	// A struct is described as one row of 4-byte columns: a 32-byte element gives Rows 1 and
	// Columns 8.
	d->Columns = t.klass == D3DXPC_STRUCT ? t.ElementBytes() / 4 : t.cols;
	d->Elements = t.elements;
	d->Annotations = p->annotations;
	d->StructMembers = UINT(t.members.size());
	d->Flags = 0;
	// The enum range from sampler to vertex fragment also spans the shader types; these have no
	// value bytes to report, so the size is 0.
	d->Bytes = (t.type >= D3DXPT_SAMPLER && t.type <= D3DXPT_VERTEXFRAGMENT) ? 0 : t.Bytes();
	return S_OK;
}

HRESULT FxEffect::GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC *d)
{
	const FxTechnique *t = Technique(h);
	if (!t || !d)
		return D3DERR_INVALIDCALL;
	d->Name = t->name.c_str();
	d->Passes = UINT(t->passes.size());
	d->Annotations = t->annotations;
	return S_OK;
}

HRESULT FxEffect::GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC *d)
{
	if (!d)
		return D3DERR_INVALIDCALL;
	// The handle is compared with the address of each pass and not dereferenced, so an unknown one
	// ends in the error below. Unlike parameters and techniques, a pass cannot be given by name
	// here.
	for (const auto &t : m_model.techniques)
		for (const FxPass &p : t->passes)
			if (reinterpret_cast<D3DXHANDLE>(&p) == h) {
				d->Name = p.name.c_str();
				d->Annotations = p.annotations;
				d->pVertexShaderFunction = nullptr;
				d->pPixelShaderFunction = nullptr;
				for (const FxState &s : p.states) {
					// For a shader array with a parameter as index, this resolves to the element
					// chosen by the parameter's present value, so the answer can change after a
					// setter call.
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

D3DXHANDLE FxEffect::GetParameter(D3DXHANDLE parent, UINT i)
{
	// Only top-level parameters can be reached: a parent handle is refused, as is an index past
	// the end.
	if (parent || i >= m_model.params.size())
		return nullptr;
	return Handle(m_model.params[i].get());
}

D3DXHANDLE FxEffect::GetParameterByName(D3DXHANDLE parent, LPCSTR name)
{
	if (parent || !name)
		return nullptr;
	for (const auto &p : m_model.params)
		if (p->name == name)
			return Handle(p.get());
	return nullptr;
}

D3DXHANDLE FxEffect::GetParameterBySemantic(D3DXHANDLE parent, LPCSTR sem)
{
	if (parent || !sem)
		return nullptr;
	// Semantics are matched without regard to case, while names in GetParameterByName must match
	// exactly. The first match wins in both.
	for (const auto &p : m_model.params)
		if (p->hasSemantic && strcasecmp(p->semantic.c_str(), sem) == 0)
			return Handle(p.get());
	return nullptr;
}

D3DXHANDLE FxEffect::GetTechnique(UINT i)
{
	return i < m_model.techniques.size() ? Handle(m_model.techniques[i].get()) : nullptr;
}

D3DXHANDLE FxEffect::GetTechniqueByName(LPCSTR name)
{
	if (!name)
		return nullptr;
	for (const auto &t : m_model.techniques)
		if (t->name == name)
			return Handle(t.get());
	return nullptr;
}

D3DXHANDLE FxEffect::GetPass(D3DXHANDLE ht, UINT i)
{
	// A null technique handle gives null here; it does not stand for the current technique.
	const FxTechnique *t = Technique(ht);
	return t && i < t->passes.size() ? reinterpret_cast<D3DXHANDLE>(&t->passes[i]) : nullptr;
}

D3DXHANDLE FxEffect::GetPassByName(D3DXHANDLE ht, LPCSTR name)
{
	const FxTechnique *t = Technique(ht);
	if (!t || !name)
		return nullptr;
	for (const FxPass &p : t->passes)
		if (p.name == name)
			return reinterpret_cast<D3DXHANDLE>(&p);
	return nullptr;
}

HRESULT FxEffect::SetValue(D3DXHANDLE h, LPCVOID data, UINT bytes)
{
	FxParam *p = Param(h);
	if (!p || !data)
		return D3DERR_INVALIDCALL;
	const FxType &t = p->type;
	if (t.Numeric()) {
		// Fewer bytes than the value holds are accepted and overwrite just its front: 8 bytes into
		// a 16-byte float4 change x and y and leave z and w. The bytes are copied raw, without the
		// type conversion SetFloats does.
		if (bytes > p->value.size())
			return D3DERR_INVALIDCALL;
		memcpy(p->value.data(), data, bytes);
		Touch(p);
		return S_OK;
	}
	if (bytes < sizeof(void *))
		return D3DERR_INVALIDCALL;
	void *ptr;
	// For strings and textures, data points at a pointer, not at the object. Copying it with
	// memcpy puts no alignment demand on the caller's memory.
	memcpy(&ptr, data, sizeof ptr);
	if (t.type == D3DXPT_STRING)
		return SetString(h, static_cast<const char *>(ptr));
	if (IsTexture(t))
		return SetTexture(h, static_cast<IDirect3DBaseTexture9 *>(ptr));
	return D3DERR_INVALIDCALL;
}

HRESULT FxEffect::GetValue(D3DXHANDLE h, LPVOID data, UINT bytes)
{
	const FxParam *p = Param(h);
	if (!p || !data)
		return D3DERR_INVALIDCALL;
	if (p->type.Numeric()) {
		// The bound is the reverse of SetValue's: the caller's block must hold the whole value, as
		// it is always copied in full.
		if (bytes < p->value.size())
			return D3DERR_INVALIDCALL;
		memcpy(data, p->value.data(), p->value.size());
		return S_OK;
	}
	if (bytes < sizeof(void *))
		return D3DERR_INVALIDCALL;
	const void *ptr;
	// What is copied out is the address of the stored text, which a later SetString can make
	// stale.
	if (p->type.type == D3DXPT_STRING)
		ptr = p->text.c_str();
	else if (IsTexture(p->type))
		ptr = p->texture;
	else
		return D3DERR_INVALIDCALL;
	memcpy(data, &ptr, sizeof ptr);
	return S_OK;
}

HRESULT FxEffect::SetBool(D3DXHANDLE h, BOOL b)
{
	// Bools and ints travel as one float, and FX_StoreFloat is given the parameter's type to store
	// it by. With a count of 1, only the first component of a vector changes.
	const float f = b ? 1.0f : 0.0f;
	return SetFloats(h, &f, 1);
}

HRESULT FxEffect::SetInt(D3DXHANDLE h, INT n)
{
	const float f = float(n);
	return SetFloats(h, &f, 1);
}

HRESULT FxEffect::SetFloatArray(D3DXHANDLE h, const FLOAT *f, UINT count)
{
	return f ? SetFloats(h, f, count) : D3DERR_INVALIDCALL;
}

HRESULT FxEffect::SetVector(D3DXHANDLE h, const D3DXVECTOR4 *v)
{
	return v ? SetFloats(h, &v->x, 4) : D3DERR_INVALIDCALL;
}

HRESULT FxEffect::GetVector(D3DXHANDLE h, D3DXVECTOR4 *v)
{
	if (!v)
		return D3DERR_INVALIDCALL;
	*v = D3DXVECTOR4(0, 0, 0, 0);
	// GetFloats writes only as many components as the parameter has, so the zeroing above fills
	// the rest: a float2 reads back as (x, y, 0, 0).
	return GetFloats(h, &v->x, 4);
}

HRESULT FxEffect::GetMatrix(D3DXHANDLE h, D3DXMATRIX *m)
{
	const FxParam *p = Param(h);
	if (!p || !m || (p->type.klass != D3DXPC_MATRIX_ROWS && p->type.klass != D3DXPC_MATRIX_COLUMNS))
		return D3DERR_INVALIDCALL;
	// Starting from identity gives the cells a smaller matrix lacks a sensible value: a 3x4
	// parameter leaves the last row as 0, 0, 0, 1. The value is stored row after row for both
	// matrix classes, so with 3 columns the cell at row 1, column 2 is at byte 4 * (1 * 3 + 2) =
	// 20.
	D3DXMatrixIdentity(m);
	const FxType &t = p->type;
	for (UINT r = 0; r < t.rows; ++r)
		for (UINT c = 0; c < t.cols; ++c)
			m->m[r][c] = FX_AsFloat(t, p->value.data() + 4 * (r * t.cols + c));
	return S_OK;
}

HRESULT FxEffect::SetString(D3DXHANDLE h, LPCSTR s)
{
	FxParam *p = Param(h);
	if (!p || !s || p->type.type != D3DXPT_STRING)
		return D3DERR_INVALIDCALL;
	p->text = s;
	Touch(p);
	return S_OK;
}

HRESULT FxEffect::GetString(D3DXHANDLE h, LPCSTR *s)
{
	const FxParam *p = Param(h);
	if (!p || !s || p->type.type != D3DXPT_STRING)
		return D3DERR_INVALIDCALL;
	*s = p->text.c_str();
	return S_OK;
}

HRESULT FxEffect::SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 *tex)
{
	FxParam *p = Param(h);
	if (!p || !IsTexture(p->type))
		return D3DERR_INVALIDCALL;
	// The new reference is taken before the old one is dropped. Setting the texture that is
	// already held could otherwise destroy it between the two calls. A null texture just clears
	// the parameter.
	if (tex)
		tex->AddRef();
	if (p->texture)
		p->texture->Release();
	p->texture = tex;
	Touch(p);
	return S_OK;
}

HRESULT FxEffect::GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 **tex)
{
	const FxParam *p = Param(h);
	if (!p || !tex || !IsTexture(p->type))
		return D3DERR_INVALIDCALL;
	*tex = p->texture;
	// The caller receives its own reference and must release it; a parameter with no texture
	// yields null and S_OK.
	if (*tex)
		(*tex)->AddRef();
	return S_OK;
}

HRESULT FxEffect::SetTechnique(D3DXHANDLE h)
{
	const FxTechnique *t = Technique(h);
	// The technique cannot be switched while m_inBegin is set. A null or unknown handle is refused
	// too, leaving the current technique as it was.
	if (!t || m_inBegin)
		return D3DERR_INVALIDCALL;
	m_technique = IndexOf(t);
	return S_OK;
}

D3DXHANDLE FxEffect::GetCurrentTechnique()
{
	return m_technique >= 0 ? Handle(m_model.techniques[size_t(m_technique)].get()) : nullptr;
}

HRESULT FxEffect::ValidateTechnique(D3DXHANDLE h)
{
	const FxTechnique *t = Technique(h);
	if (!t)
		return D3DERR_INVALIDCALL;
	D3DCAPS9 caps = {};
	if (FAILED(m_dev->GetDeviceCaps(&caps)))
		return E_FAIL;
	// The larger of the two caps is the limit, so with 8 blend stages and 16 simultaneous textures
	// the indexes 0 to 15 pass.
	const UINT stages = std::max<DWORD>(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
	for (const FxPass &p : t->passes)
		for (const FxState &s : p.states) {
			// Each shader a run-time index might select has to fit the device, not just the one
			// selected now.
			for (const int sh : ShadersOf(s)) {
				// The high half of a version token tells vertex from pixel shaders, so only the
				// low half, major then minor, is compared. Shader model 3.0 is 0x0300 and fails
				// against a cap of 0x0200.
				const DWORD v = m_shaders[size_t(sh)].version & 0xFFFF;
				const DWORD cap =
				    (m_shaders[size_t(sh)].pixel ? caps.PixelShaderVersion : caps.VertexShaderVersion) &
				    0xFFFF;
				if (v > cap)
					return E_FAIL;
			}
			if ((s.kind == FxState::STAGE || s.kind == FxState::TEXTURE) && s.index >= stages)
				return E_FAIL;
		}
	return S_OK;
}

HRESULT FxEffect::FindNextValidTechnique(D3DXHANDLE h, D3DXHANDLE *next)
{
	if (!next)
		return D3DERR_INVALIDCALL;
	*next = nullptr;
	// A null handle starts the search at the first technique; otherwise it starts just after the
	// given one, so feeding each result back in walks through the valid techniques. When none is
	// left the result is still S_OK, with *next null.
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

BOOL FxEffect::IsParameterUsed(D3DXHANDLE hp, D3DXHANDLE ht)
{
	const FxParam *p = Param(hp);
	if (!p)
		return FALSE;
	const int pi = IndexOf(p);
	// A null technique handle means search them all, but a handle that names no technique gives
	// FALSE instead of widening the search.
	const FxTechnique *only = ht ? Technique(ht) : nullptr;
	if (ht && !only)
		return FALSE;
	for (const auto &t : m_model.techniques) {
		if (only && t.get() != only)
			continue;
		for (const FxPass &pass : t->passes)
			for (const FxState &s : pass.states) {
				// A parameter counts as used when a state names it or takes its array index from
				// it, when a sampler set by a state reads it as a texture, or when a shader binds
				// it as a constant, a sampler or a sampler's texture.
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

HRESULT FxEffect::GetDevice(LPDIRECT3DDEVICE9 *pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = m_dev;
	// The caller owns this added reference; the effect keeps its own until the destructor.
	m_dev->AddRef();
	return S_OK;
}

FxEffect::~FxEffect()
{
	// Saved state goes first and the device last, so the device reference is held while the
	// textures and shaders are released.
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

bool FxEffect::IsTexture(const FxType &t)
{
	// This relies on the texture types being consecutive in the enum, from the untyped one through
	// 1D, 2D and 3D to cube.
	return t.klass == D3DXPC_OBJECT && t.type >= D3DXPT_TEXTURE && t.type <= D3DXPT_TEXTURECUBE;
}

FxParam *FxEffect::Param(D3DXHANDLE h) const
{
	if (!h)
		return nullptr;
	auto *p = reinterpret_cast<FxParam *>(const_cast<char *>(h));
	// The address is looked up by value, without reading through it. Only when it is unknown is
	// the handle read as a NUL-terminated name, so whatever a caller passes must be a live handle
	// or a real string.
	if (m_paramSet.count(p))
		return p;
	const auto it = m_paramByName.find(std::string_view(h)); // a name in place of a handle
	return it != m_paramByName.end() ? it->second : nullptr;
}

const FxTechnique *FxEffect::Technique(D3DXHANDLE h) const
{
	if (!h)
		return nullptr;
	// Works as Param does: first a known address, then a name, the first technique of that name
	// winning.
	auto *t = reinterpret_cast<const FxTechnique *>(h);
	if (m_techSet.count(t))
		return t;
	for (const auto &q : m_model.techniques)
		if (q->name == h)
			return q.get();
	return nullptr;
}

int FxEffect::IndexOf(const FxParam *p) const
{
	for (size_t i = 0; i < m_model.params.size(); ++i)
		if (m_model.params[i].get() == p)
			return int(i);
	return -1;
}

int FxEffect::IndexOf(const FxTechnique *t) const
{
	for (size_t i = 0; i < m_model.techniques.size(); ++i)
		if (m_model.techniques[i].get() == t)
			return int(i);
	return -1;
}

// Gives the index into m_shaders that a state selects now, or -1 when the state is not a shader
// state or selects nothing. The shader comes from the state itself, from a single shader
// parameter, or from one element of a shader array parameter.
int FxEffect::ShaderOf(const FxState &s) const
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

int FxEffect::Element(const FxState &s) const
{
	if (s.elementParam < 0)
		return s.element;
	const FxParam &ip = *m_model.params[size_t(s.elementParam)];
	const float f = FX_AsFloat(ip.type, ip.value.data());
	// The index parameter's first component is truncated, so 2.9 picks element 2. Negative values,
	// NaN and anything from 65536 up give -1; the range test comes first because converting an
	// out-of-range float to int is undefined.
	return f >= 0.0f && f < 65536.0f ? int(f) : -1;
}

std::vector<int> FxEffect::ShadersOf(const FxState &s) const
{
	std::vector<int> out;
	if (s.kind == FxState::VSHADER || s.kind == FxState::PSHADER) {
		const FxParam *p = s.param >= 0 ? m_model.params[size_t(s.param)].get() : nullptr;
		// With an index known only at run time, any element might be picked, so the whole array is
		// returned. In the other case the choice is fixed and ShaderOf gives it.
		if (p && s.elementParam >= 0)
			out = p->shaders;
		else
			out.push_back(ShaderOf(s));
		// Callers index m_shaders with these numbers directly, so the -1 entries must be taken
		// out.
		out.erase(std::remove(out.begin(), out.end(), -1), out.end());
	}
	return out;
}

// ShaderOf turns a bad index into -1, the same as no shader at all; this tells the two apart. With
// 3 shaders, elements 0 to 2 pass, and parameters that hold no array are skipped.
bool FxEffect::ElementsInRange(const FxPass &p) const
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

// Both arguments are parameter indexes. This link is what lets IsParameterUsed follow a texture
// through the sampler that reads it.
bool FxEffect::SamplerReads(int sampler, int param) const
{
	for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
		if (s.kind == FxState::TEXTURE && s.param == param)
			return true;
	return false;
}

void FxEffect::Touch(FxParam *p)
{
	// The flag keeps a parameter from being queued twice, however often it is set. Whatever
	// empties m_dirty must clear the flags too, or later changes to those parameters would not be
	// queued.
	if (!p->dirty) {
		p->dirty = true;
		m_dirty.push_back(p->index);
	}
}

HRESULT FxEffect::SetFloats(D3DXHANDLE h, const float *f, UINT count)
{
	FxParam *p = Param(h);
	// The class enum runs scalar, vector, row matrix, column matrix, object, struct, so this
	// comparison lets through just the numeric classes that are not structs.
	if (!p || p->type.klass > D3DXPC_MATRIX_COLUMNS)
		return D3DERR_INVALIDCALL;
	// Surplus input is dropped without an error and short input leaves the tail alone: 4 floats
	// into a 12-byte float3 store 3, while 1 float changes only the first.
	const UINT n = std::min<UINT>(count, UINT(p->value.size() / 4));
	for (UINT i = 0; i < n; ++i)
		FX_StoreFloat(p->type, f[i], p->value.data() + 4 * i);
	Touch(p);
	return S_OK;
}

HRESULT FxEffect::GetFloats(D3DXHANDLE h, float *f, UINT count) const
{
	const FxParam *p = Param(h);
	if (!p || !f || p->type.klass > D3DXPC_MATRIX_COLUMNS)
		return D3DERR_INVALIDCALL;
	// Entries of f past the value's end are left untouched, so a caller that needs them defined
	// must set them beforehand, as GetVector does.
	const UINT n = std::min<UINT>(count, UINT(p->value.size() / 4));
	for (UINT i = 0; i < n; ++i)
		f[i] = FX_AsFloat(p->type, p->value.data() + 4 * i);
	return S_OK;
}

HRESULT FxEffect::SetMatrixImpl(D3DXHANDLE h, const D3DXMATRIX *m, bool transpose)
{
	FxParam *p = Param(h);
	if (!p || !m || p->type.klass > D3DXPC_MATRIX_COLUMNS)
		return D3DERR_INVALIDCALL;
	const FxType &t = p->type;
	// A plain float4x4 has the same layout as D3DXMATRIX and can be copied in one go. Any
	// transpose, other size or other element type needs the cell-by-cell path below.
	if (t.type == D3DXPT_FLOAT && t.rows == 4 && t.cols == 4 && !transpose && p->value.size() >= sizeof *m &&
	    (t.klass == D3DXPC_MATRIX_ROWS || t.klass == D3DXPC_MATRIX_COLUMNS)) {
		memcpy(p->value.data(), m, sizeof *m); // the value keeps row after row, as the matrix
		Touch(p);
		return S_OK;
	}
	if (t.klass == D3DXPC_MATRIX_ROWS || t.klass == D3DXPC_MATRIX_COLUMNS) {
		// Only the cells the parameter has are taken, from the top left. For a transposed
		// float3x4, row 0, column 3 reads m[3][0] and lands at byte 4 * (0 * 4 + 3) = 12. In a
		// matrix array this fills the first element only.
		for (UINT r = 0; r < t.rows; ++r)
			for (UINT c = 0; c < t.cols; ++c)
				FX_StoreFloat(t, transpose ? m->m[c][r] : m->m[r][c], p->value.data() + 4 * (r * t.cols + c));
		Touch(p);
		return S_OK;
	}
	// Scalars and vectors take the matrix as 16 floats in row order, and SetFloats cuts them to
	// size. A float4 thus gets the first row, or the first column when transposed.
	float v[16];
	for (int i = 0; i < 16; ++i)
		v[i] = transpose ? m->m[i % 4][i / 4] : m->m[i / 4][i % 4];
	return SetFloats(h, v, 16);
}

namespace {

void SetOut(LPD3DXBUFFER *pp, const std::string &text)
{
	// With no text the caller's pointer stays at the null CreateEffect gave it, so a non-null
	// buffer means there is something to read.
	if (pp && !text.empty())
		*pp = D3DX_NewTextBuffer(text);
}

} // namespace

static HRESULT CreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                            const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude, LPD3DXEFFECTPOOL pPool,
                            LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppErrors, const char *name)
{
	// Both outputs are cleared before any check, so each failure below leaves the effect pointer
	// null.
	if (ppErrors)
		*ppErrors = nullptr;
	if (ppEffect)
		*ppEffect = nullptr;
	// Effect pools are not supported: a non-null pool is refused like a missing argument.
	if (!pDevice || !pSrcData || !ppEffect || pPool)
		return D3DERR_INVALIDCALL;
	// Effect text: no NUL bytes (a trailing terminator aside). Anything else is not an effect.
	const char *src = static_cast<const char *>(pSrcData);
	size_t len = SrcDataLen;
	// Callers may count the string's terminator in the length, so "abc" passed as 4 bytes is
	// trimmed to 3. A NUL that remains inside the text marks the data as something other than
	// source.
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
	// Preprocessor messages are dropped once it succeeds, so the error buffer carries only what
	// Init reports.
	log.clear();
	FxEffect *fx = new (std::nothrow) FxEffect(pDevice);
	if (!fx)
		return E_OUTOFMEMORY;
	const HRESULT hr = fx->Init(text, name, &log);
	// The log is handed over before the result is looked at, so messages reach the caller on
	// success as well.
	SetOut(ppErrors, log);
	if (FAILED(hr)) {
		// Release runs the destructor, which frees whatever Init had built and drops the device
		// reference.
		fx->Release();
		return hr;
	}
	*ppEffect = fx;
	return S_OK;
}

HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude, DWORD, LPD3DXEFFECTPOOL pPool,
                         LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors)
{
	// There is no file name for source in memory, so "memory" takes its place at the front of
	// messages. The unnamed flags argument is ignored.
	return CreateEffect(pDevice, pSrcData, SrcDataLen, pDefines, pInclude, pPool, ppEffect,
	                    ppCompilationErrors, "memory");
}

HRESULT D3DXCreateEffectFromFileW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors)
{
	// The outputs are cleared here too, because this function can fail before CreateEffect is
	// reached.
	if (ppEffect)
		*ppEffect = nullptr;
	if (ppCompilationErrors)
		*ppCompilationErrors = nullptr;
	if (!pDevice || !pSrcFile || !ppEffect || pPool)
		return D3DERR_INVALIDCALL;
	std::u16string wpath(pSrcFile);
	const size_t slash = wpath.find_last_of(u"\\/");
	// Only the part after the last slash of either kind is kept: for an 11-character path with its
	// slash at position 2, the name has 11 - 3 = 8 characters. Without a slash the whole path is
	// the name.
	std::string name(wpath.size() - (slash == std::u16string::npos ? 0 : slash + 1), ' ');
	for (size_t i = 0; i < name.size(); ++i) // the file name for messages (ASCII kept)
		name[i] = char(wpath[(slash == std::u16string::npos ? 0 : slash + 1) + i] < 128
		                   ? wpath[(slash == std::u16string::npos ? 0 : slash + 1) + i]
		                   : '?');
	return D3DX_WithSourceFile(
	    pSrcFile, ppCompilationErrors, [&](const std::string &src, ID3DXInclude *folder) {
		    // The caller's include handler takes precedence; the one supplied with the source file
		    // is used only when none was given.
		    return CreateEffect(pDevice, src.data(), UINT(src.size()), pDefines, pInclude ? pInclude : folder,
		                        pPool, ppEffect, ppCompilationErrors, name.c_str());
	    });
}

HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors)
{
	std::u16string wide;
	// The path is widened and the wide version does all the work, so both entry points behave
	// alike once the path converts.
	if (!D3DX_WidenPath(pSrcFile, &wide))
		return D3DERR_INVALIDCALL;
	return D3DXCreateEffectFromFileW(pDevice, wide.c_str(), pDefines, pInclude, Flags, pPool, ppEffect,
	                                 ppCompilationErrors);
}
