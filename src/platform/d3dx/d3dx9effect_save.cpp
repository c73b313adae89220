// d3dx9effect_save.cpp: the device states a technique's passes change (its states, the samplers
// and shaders of its passes), read at Begin and set back at End.
// Platform layer (d3dx).
#include "platform/d3dx/d3dx9effect_object.h"

// Reads one state from the device into m_saved. SaveStates runs it for the whole technique before
// a pass is applied, so the values are the caller's own.
void FxEffect::SaveOne(FxState::Kind kind, UINT index, UINT state, const FxState *from)
{
	// The first read is kept: two passes that both set ZEnable share one entry.
	for (const FxSaved &s : m_saved)
		if (s.kind == kind && s.index == index && s.state == state)
			return;
	FxSaved s;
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
	// GetTexture and the shader getters add a reference, which s.object owns until ReleaseSaved.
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
	// A sampler set has no device value of its own; SaveSampler records its texture and states
	// instead.
	case FxState::SAMPLERSET:
		return;
	default:
		// The size tells how many constant registers to read: a 64-byte matrix parameter counts as
		// 16 floats, so four registers.
		if (from)
			s.bytes = FX_SaveDeviceState(
			    m_dev, *from,
			    from->param >= 0 ? m_model.params[size_t(from->param)]->value.size() / 4 : from->vec.size());
		break;
	}
	m_saved.push_back(s);
}

// The stage's texture is saved even when the sampler has no Texture state. Texture entries use
// state 0, so a pass's own Texture state on that stage finds the same entry.
void FxEffect::SaveSampler(int sampler, UINT stage, DWORD flags)
{
	if (flags & D3DXFX_DONOTSAVESAMPLERSTATE)
		return;
	SaveOne(FxState::TEXTURE, stage, 0);
	for (const FxState &s : m_model.params[size_t(sampler)]->samplerStates)
		if (s.kind == FxState::SAMPLER)
			SaveOne(FxState::SAMPLER, stage, s.state);
}

// Goes through all passes, because at Begin it is not known which of them will be run.
void FxEffect::SaveStates(const FxTechnique &t, DWORD flags)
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
			SaveOne(s.kind, s.index, s.state, &s);
			auto saveSamplers = [&](int sh) {
				const FxShader &fs = m_shaders[size_t(sh)];
				for (const auto &sm : fs.samplers)
					SaveSampler(sm.param, fs.Stage(sm.reg), flags);
			};
			// The element is chosen when the pass begins and may change between passes, so the
			// samplers of all the array's shaders are saved.
			if (shader && s.param >= 0 && s.elementParam >= 0) { // any element of an array of shaders
				for (const int sh : m_model.params[size_t(s.param)]->shaders)
					if (sh >= 0)
						saveSamplers(sh);
			} else if (const int sh = ShaderOf(s); sh >= 0)
				saveSamplers(sh);
		}
}

// The counterpart of SaveOne: a null object unbinds the texture or shader, as it was at Begin.
void FxEffect::Restore(const FxSaved &s)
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

// Must run after the Restore calls, since these references may be the last ones keeping the
// objects alive.
void FxEffect::ReleaseSaved()
{
	for (FxSaved &s : m_saved)
		if (s.object)
			s.object->Release();
	m_saved.clear();
}
