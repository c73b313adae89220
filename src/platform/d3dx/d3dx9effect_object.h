// d3dx9effect_object.h: the ID3DXEffect object, shared by the files that make it only:
// d3dx9effect.cpp (creation, descriptions, parameter values, techniques), d3dx9effect_pass.cpp (a
// pass: its compiled shaders, and the states, samplers and constants sent to the device),
// d3dx9effect_save.cpp (the device states a technique changes, saved at Begin and restored at End)
// and d3dx9effect_pack.cpp (values packed into float4 registers, literal arguments).
// Platform layer (d3dx). Constants are written with SetVertexShaderConstantF /
// SetPixelShaderConstantF in the D3DX packing (one register per vector, matrix column or row,
// array element and struct member).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect_local.h"
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/d3dx/d3dx9unknown.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---- register packing and literals (d3dx9effect_pack.cpp) ---------------------------------------
// One component of a numeric value as a float (an int, a bool as 0 or 1), and back.
float FX_AsFloat(const FxType &t, const uint8_t *p);
void FX_StoreFloat(const FxType &t, float f, uint8_t *p);
// Float4 registers FX_PackRegisters writes for one value of type t laid out as `klass`.
UINT FX_PackedRegisters(const FxType &t, D3DXPARAMETER_CLASS klass);
// Packs one value of type t into float4 registers at `out` (FX_PackedRegisters of them) and
// returns the end. `klass` overrides the matrix layout of the top-level value (the compiler's
// choice); struct members use their declared majorness.
float *FX_PackRegisters(const FxType &t, D3DXPARAMETER_CLASS klass, const uint8_t *v, float *out);
// Numbers of a literal compile argument ("2", "-1.5", "true", "float3(1, 2, 3)").
std::vector<float> FX_LiteralNumbers(const std::string &arg);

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
	// The device sampler stage of sampler register `reg`.
	UINT Stage(UINT reg) const { return (pixel ? 0 : D3DVERTEXTEXTURESAMPLER0) + reg; }
};

// A device state as Begin found it, set back at End.
struct FxSaved
{
	FxState::Kind kind;
	UINT index, state;
	DWORD value = 0;
	IUnknown *object = nullptr;
	D3DMATRIX matrix = {};
	std::vector<uint8_t> bytes; // lights, material, clip planes, FVF, shader constants
};

class FxEffect final : public D3DX_CUnknown<ID3DXEffect, IID_ID3DXEffect>
{
  public:
	explicit FxEffect(IDirect3DDevice9 *dev) : m_dev(dev) { m_dev->AddRef(); }

	// Parses and compiles; false with the message in *log.
	HRESULT Init(const std::string &text, const char *name, std::string *log);

	// ---- descriptions -------------------------------------------------------------------
	HRESULT GetDesc(D3DXEFFECT_DESC *d) override;
	HRESULT GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC *d) override;
	HRESULT GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC *d) override;
	HRESULT GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC *d) override;
	D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT i) override;
	D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override;
	D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR sem) override;
	D3DXHANDLE GetTechnique(UINT i) override;
	D3DXHANDLE GetTechniqueByName(LPCSTR name) override;
	D3DXHANDLE GetPass(D3DXHANDLE ht, UINT i) override;
	D3DXHANDLE GetPassByName(D3DXHANDLE ht, LPCSTR name) override;

	// ---- values -------------------------------------------------------------------------
	HRESULT SetValue(D3DXHANDLE h, LPCVOID data, UINT bytes) override;
	HRESULT GetValue(D3DXHANDLE h, LPVOID data, UINT bytes) override;
	HRESULT SetBool(D3DXHANDLE h, BOOL b) override;
	HRESULT SetInt(D3DXHANDLE h, INT n) override;
	HRESULT SetFloat(D3DXHANDLE h, FLOAT f) override { return SetFloats(h, &f, 1); }
	HRESULT GetFloat(D3DXHANDLE h, FLOAT *f) override { return GetFloats(h, f, 1); }
	HRESULT SetFloatArray(D3DXHANDLE h, const FLOAT *f, UINT count) override;
	HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4 *v) override;
	HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4 *v) override;
	HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX *m) override { return SetMatrixImpl(h, m, false); }
	HRESULT SetMatrixTranspose(D3DXHANDLE h, const D3DXMATRIX *m) override
	{
		return SetMatrixImpl(h, m, true);
	}
	HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX *m) override;
	HRESULT SetString(D3DXHANDLE h, LPCSTR s) override;
	HRESULT GetString(D3DXHANDLE h, LPCSTR *s) override;
	HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 *tex) override;
	HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9 **tex) override;

	// ---- techniques ---------------------------------------------------------------------
	HRESULT SetTechnique(D3DXHANDLE h) override;
	D3DXHANDLE GetCurrentTechnique() override;
	HRESULT ValidateTechnique(D3DXHANDLE h) override;
	HRESULT FindNextValidTechnique(D3DXHANDLE h, D3DXHANDLE *next) override;
	BOOL IsParameterUsed(D3DXHANDLE hp, D3DXHANDLE ht) override;

	// ---- drawing ------------------------------------------------------------------------
	HRESULT Begin(UINT *passes, DWORD flags) override;
	HRESULT BeginPass(UINT i) override;
	// Sends what the parameters set since the last upload feed: the pass states that read them,
	// the samplers that take them, the constants they fill; nothing else is looked at.
	HRESULT CommitChanges() override;
	HRESULT EndPass() override;
	HRESULT End() override;
	HRESULT GetDevice(LPDIRECT3DDEVICE9 *pp) override;
	HRESULT OnLostDevice() override { return S_OK; }
	HRESULT OnResetDevice() override { return S_OK; }

  private:
	~FxEffect() override;

	static D3DXHANDLE Handle(const void *p) { return reinterpret_cast<D3DXHANDLE>(p); }
	static bool IsTexture(const FxType &t);
	FxParam *Param(D3DXHANDLE h) const;
	const FxTechnique *Technique(D3DXHANDLE h) const;
	int IndexOf(const FxParam *p) const;
	int IndexOf(const FxTechnique *t) const;
	// The compiled shader a VertexShader/PixelShader state sets, -1 for none or NULL (or an
	// element index out of its array's range).
	int ShaderOf(const FxState &s) const;
	// The element of an array of shaders a state chooses now.
	int Element(const FxState &s) const;
	// Every compiled shader a state may set (each element of an array its parameter indexes).
	std::vector<int> ShadersOf(const FxState &s) const;
	// Whether every array of shaders of the pass is indexed inside its range now.
	bool ElementsInRange(const FxPass &p) const;
	// True when sampler parameter `sampler` takes its texture from parameter `param`.
	bool SamplerReads(int sampler, int param) const;
	void Touch(FxParam *p);

	HRESULT SetFloats(D3DXHANDLE h, const float *f, UINT count);
	HRESULT GetFloats(D3DXHANDLE h, float *f, UINT count) const;
	HRESULT SetMatrixImpl(D3DXHANDLE h, const D3DXMATRIX *m, bool transpose);

	// Makes the device shader of a compiled pass shader and records what it reads.
	HRESULT CompileOne(const FxCompile &c, D3DXLoweredShader *compiled, const char *name, std::string *log);

	// Sets one state on the device; parameter values are read now.
	void Apply(const FxState &s, UINT samplerStage = UINT(-1));

	// Sets every state of pass `p`, uploads what its shaders read and lists what reads each
	// parameter; nothing is due after it.
	void ApplyPass(const FxPass &p);

	// A sampler parameter's texture and states on device sampler `stage`.
	void BindSampler(int sampler, UINT stage);

	// Everything a shader of the pass reads: its samplers, constants and literal arguments.
	void Upload(FxShader &s);
	void UploadBind(const FxShader &s, const FxShader::Bind &b);
	// Lists, for each parameter, what pass `p` (its shaders in m_active) reads of it, in the order
	// BeginPass applies it: the pass's states, then each shader's samplers and constants.
	void FindUses(const FxPass &p);

	// ---- saving and restoring -----------------------------------------------------------
	void SaveOne(FxState::Kind kind, UINT index, UINT state, const FxState *from = nullptr);
	void SaveSampler(int sampler, UINT stage, DWORD flags);
	void SaveStates(const FxTechnique &t, DWORD flags);
	void Restore(const FxSaved &s);
	void ReleaseSaved();

	IDirect3DDevice9 *m_dev;
	FxModel m_model;
	std::vector<FxShader> m_shaders;
	std::unordered_set<const void *> m_paramSet, m_techSet;
	std::unordered_map<std::string_view, FxParam *> m_paramByName; // views of the parameters' names
	int m_technique = -1;
	bool m_inBegin = false;
	int m_pass = -1;
	std::vector<int> m_active; // shaders of the current pass
	std::vector<FxSaved> m_saved;
	// What the current pass reads, in BeginPass's order (FindUses), and per parameter the uses
	// that read it; the parameters set since the last upload, each once; CommitChanges' list.
	struct PassUse
	{
		enum Kind : uint8_t
		{
			STATE,
			SHADER,
			SAMPLER,
			BIND
		} kind;     // SHADER: the element a state takes
		int shader; // m_shaders index (SAMPLER, BIND)
		UINT index; // of the pass's states, the shader's samplers or its binds
	};
	std::vector<PassUse> m_uses;
	std::vector<std::vector<UINT>> m_paramUses;
	std::vector<int> m_dirty;
	std::vector<UINT> m_due;
	std::vector<float> m_regs;
};
