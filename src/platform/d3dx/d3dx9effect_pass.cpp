// d3dx9effect_pass.cpp: ID3DXEffect's passes: each `compile` made into a device shader with what
// it reads, and the Begin/BeginPass/CommitChanges/End cycle that sets states, binds samplers and
// uploads constants.
// Platform layer (d3dx).
#include "platform/d3dx/d3dx9effect_object.h"

#include <algorithm>
#include <cstring>

// Opens the selected technique; BeginPass, CommitChanges, EndPass and End depend on the flags set
// here. It is refused when no technique is selected (m_technique below 0) or a Begin is still
// open. The states are read now, before a pass changes the device, so that End can put them back.
HRESULT FxEffect::Begin(UINT *passes, DWORD flags)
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

// The element check comes before m_pass is set, so a pass that fails it stays closed and BeginPass
// may be called again.
HRESULT FxEffect::BeginPass(UINT i)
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

// Sends again what the changed parameters feed in the open pass: m_dirty names the parameters,
// m_paramUses gives their indices into m_uses, as FindUses left them.
HRESULT FxEffect::CommitChanges()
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
		// One use can be due twice, since a sampler is listed under its own parameter and under
		// its texture's. With both changed, m_due may hold 7, 2, 7 and becomes 2, 7.
		std::sort(m_due.begin(), m_due.end());
		m_due.erase(std::unique(m_due.begin(), m_due.end()), m_due.end());
	}
	for (UINT u : m_due)
		if (m_uses[u].kind == PassUse::SHADER) { // another element of an array of shaders
			// The return must follow at once: ApplyPass has FindUses rebuild m_uses, so the
			// indices still in m_due are stale.
			ApplyPass(p);
			return S_OK;
		}
	for (UINT u : m_due) {
		const PassUse &use = m_uses[u];
		if (use.kind == PassUse::STATE) {
			Apply(p.states[use.index]);
			continue;
		}
		// STATE uses carry shader -1 and have already been handled, so use.shader is a real index
		// from here on.
		FxShader &s = m_shaders[size_t(use.shader)];
		if (use.kind == PassUse::SAMPLER)
			BindSampler(s.samplers[use.index].param, s.Stage(s.samplers[use.index].reg));
		else
			UploadBind(s, s.binds[use.index]);
	}
	return S_OK;
}

HRESULT FxEffect::EndPass()
{
	if (m_pass < 0)
		return D3DERR_INVALIDCALL;
	m_pass = -1;
	m_active.clear();
	return S_OK;
}

HRESULT FxEffect::End()
{
	if (!m_inBegin)
		return D3DERR_INVALIDCALL;
	m_pass = -1;
	m_active.clear();
	// The objects are set back before ReleaseSaved drops the references that m_saved holds on
	// them.
	for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
		Restore(*it);
	ReleaseSaved();
	m_inBegin = false;
	return S_OK;
}

// The shader joins m_shaders as the last step, so a failure leaves the list and its indices as
// they were. The compiler's log is passed on after a success too.
HRESULT FxEffect::CompileOne(const FxCompile &c, D3DXLoweredShader *compiled, const char *name,
                             std::string *log)
{
	if (!compiled->ok)
		*log += std::string(name) + "(" + std::to_string(c.line) + "): compiling " + c.entry + " for " +
		        c.profile + ":\n";
	*log += compiled->log;
	if (!compiled->ok)
		return E_FAIL;
	// The table is built while the code is still in `compiled`; the code is moved into s just
	// below.
	ID3DXConstantTable *table = D3DX_NewConstantTable(compiled->code.data());
	if (!table)
		return E_OUTOFMEMORY;
	FxShader s;
	s.code = std::move(compiled->code);
	s.version = D3DXGetShaderVersion(s.code.data());
	// The high word of the version is 0xFFFF for a pixel shader and 0xFFFE for a vertex shader:
	// ps_2_0 is 0xFFFF0200.
	s.pixel = (s.version >> 16) == 0xFFFF;
	HRESULT hr = s.pixel ? m_dev->CreatePixelShader(s.code.data(), &s.ps)
	                     : m_dev->CreateVertexShader(s.code.data(), &s.vs);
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
			// A struct constant takes the class of the parameter's type; otherwise the table's
			// class decides, as it tells which way round the shader wants a matrix.
			const D3DXPARAMETER_CLASS klass = d.Class == D3DXPC_STRUCT ? t.klass : d.Class;
			s.binds.push_back({pi, d.RegisterIndex, d.RegisterCount, klass, FX_PackedRegisters(t, klass)});
			continue;
		}
		if (!entry)
			continue;
		// Arguments pair with the entry's uniforms by position, up to the end of the shorter list.
		for (size_t u = 0; u < entry->uniforms.size() && u < c.args.size(); ++u)
			if (entry->uniforms[u] == cname) {
				FxShader::Literal lit{d.RegisterIndex, {}};
				const std::vector<float> nums = FX_LiteralNumbers(c.args[u]);
				// Components without a number stay 0: the numbers 0.5 and 2 in one register give
				// 0.5, 2, 0, 0.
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

// A samplerStage other than UINT(-1) replaces the state's own index for SAMPLER and TEXTURE
// states, so the states of one sampler serve whichever stage it is bound to.
void FxEffect::Apply(const FxState &s, UINT samplerStage)
{
	DWORD v = s.value;
	const FxParam *p = s.param >= 0 ? m_model.params[size_t(s.param)].get() : nullptr;
	if (p && p->type.Numeric() && !p->value.empty() && s.kind != FxState::TRANSFORM)
		memcpy(&v, p->value.data(), 4); // float states take the bits of the float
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
		// The parameter's components follow the literal numbers, four bytes each. If there are
		// neither, f stays empty and FX_ApplyDeviceState uses v.
		std::vector<float> f = s.vec;
		if (p && p->type.Numeric())
			for (size_t i = 0; i + 4 <= p->value.size(); i += 4)
				f.push_back(FX_AsFloat(p->type, p->value.data() + i));
		FX_ApplyDeviceState(m_dev, s, f.data(), f.size(), v);
		break;
	}
	}
}

void FxEffect::ApplyPass(const FxPass &p)
{
	m_active.clear();
	for (const FxState &s : p.states) {
		Apply(s);
		const int sh = ShaderOf(s);
		if (sh >= 0)
			m_active.push_back(sh);
	}
	// Uploading after all the states lets a shader's samplers override what the pass itself set on
	// the same stage.
	for (int sh : m_active)
		Upload(m_shaders[size_t(sh)]);
	for (int pi : m_dirty)
		m_model.params[size_t(pi)]->dirty = false;
	m_dirty.clear();
	// This comes last because it reads the m_active list filled above.
	FindUses(p);
}

void FxEffect::BindSampler(int sampler, UINT stage)
{
	// A sampler without a Texture state reads what the device has on the stage.
	for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
		Apply(s, stage);
}

namespace {

// Sets `count` float4 constants of shader `s` from register `reg`.
void SetConstants(IDirect3DDevice9 *dev, const FxShader &s, UINT reg, const float *f, UINT count)
{
	if (s.pixel)
		dev->SetPixelShaderConstantF(reg, f, count);
	else
		dev->SetVertexShaderConstantF(reg, f, count);
}

} // namespace

void FxEffect::Upload(FxShader &s)
{
	for (const auto &sm : s.samplers)
		BindSampler(sm.param, s.Stage(sm.reg));
	for (auto &b : s.binds)
		UploadBind(s, b);
	for (const auto &l : s.literals)
		SetConstants(m_dev, s, l.reg, l.regs.data(), UINT(l.regs.size() / 4));
}

void FxEffect::UploadBind(const FxShader &s, const FxShader::Bind &b)
{
	const FxParam &p = *m_model.params[size_t(b.param)];
	// The shader may use fewer registers than the parameter packs into: with count 3 and packed 4,
	// three are sent. The scratch buffer is still sized for all four.
	const UINT count = std::min<UINT>(b.count, b.packed);
	if (count == 0)
		return;
	if (m_regs.size() < size_t(b.packed) * 4)
		m_regs.resize(size_t(b.packed) * 4);
	FX_PackRegisters(p.type, b.klass, p.value.data(), m_regs.data());
	SetConstants(m_dev, s, b.reg, m_regs.data(), count);
}

// Uses are numbered in the order ApplyPass sends them, which is why sorting the indices in
// CommitChanges restores that order. Literals are left out because no parameter changes them.
void FxEffect::FindUses(const FxPass &p)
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
		// A shader state is listed under the parameter that selects its array element, not under
		// the array itself.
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
