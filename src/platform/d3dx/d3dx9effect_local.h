// d3dx9effect_local.h: the effect reader's model, shared by the d3dx9effect*.cpp files only.
// Platform layer (d3dx). The reader (d3dx9effect_parse.cpp) turns preprocessed effect text into
// an FxModel (d3dx9effect_lex/_type/_parse/_function/_technique.cpp) and lowers it to plain HLSL per entry point
// (d3dx9effect_lower.cpp); the effect object (d3dx9effect_object.h) compiles and runs it.
#pragma once

#include "platform/d3dx/d3dx9effect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FxType
{
	D3DXPARAMETER_CLASS klass = D3DXPC_SCALAR;
	D3DXPARAMETER_TYPE type = D3DXPT_VOID;
	UINT rows = 1, cols = 1;
	UINT elements = 0; // array length, 0 = not an array
	bool rowMajor = false;
	std::string structName;
	std::vector<std::pair<std::string, FxType>> members; // struct members in order

	bool Numeric() const { return klass <= D3DXPC_MATRIX_COLUMNS || klass == D3DXPC_STRUCT; }
	// Packed bytes of one element (a float3 is 12, a struct the sum of its members).
	UINT ElementBytes() const;
	UINT Bytes() const { return ElementBytes() * (elements ? elements : 1); }
	// Float4 registers of the whole value as D3DX packs it into a shader.
	UINT Registers() const;
};

// One state assignment of a pass or of a sampler_state block.
struct FxState
{
	enum Kind
	{
		RENDER,     // SetRenderState(state)
		STAGE,      // SetTextureStageState(index, state)
		SAMPLER,    // SetSamplerState(index, state)
		TEXTURE,    // SetTexture(index, texture parameter)
		SAMPLERSET, // Sampler[index] = <sampler parameter>: its states and texture on stage index
		TRANSFORM,  // SetTransform(state, matrix parameter)
		LIGHTENABLE,
		VSHADER,
		PSHADER,
		LIGHT,     // SetLight(index) with one field (state) changed
		MATERIAL,  // SetMaterial with one field (state) changed
		CLIPPLANE, // SetClipPlane(index)
		FVF,       // SetFVF
		VCONST,    // SetVertexShaderConstantF(index); state = registers (0: as the value fills)
		PCONST,    // SetPixelShaderConstantF(index)
		NOOP,      // read and kept, nothing on our device
	};
	Kind kind = RENDER;
	UINT index = 0;
	UINT state = 0;
	DWORD value = 0;
	int param = -1;  // value read from this parameter at BeginPass/CommitChanges
	int shader = -1; // compiled shader (VSHADER/PSHADER), -1 with no param = NULL
	// An element of an array of shaders (`VertexShader = (g_vs[CurNumBones]);`): chosen by
	// the integer parameter elementParam when the pass begins and at CommitChanges, or fixed.
	int element = -1, elementParam = -1;
	int line = 0;
	std::vector<float> vec; // a vector value written in the pass ({ 1, 0, 0, 1 }, float4(...))
};

// How a state name takes its value (d3dx9effect_states.cpp).
struct FxStateInfo
{
	int category = 0; // the value names it knows
	bool isFloat = false;
	bool indexed = false;
	bool vector = false; // a vector or matrix: a parameter or a list of numbers
};

// The state called `name` (any case). False for an unknown name, or one a sampler_state block
// cannot hold.
bool FX_LookupState(const char *name, bool inSamplerBlock, FxState *out, FxStateInfo *info);
// A value name of `category`: short ("SrcAlpha") or full ("D3DBLEND_SRCALPHA"), any case, and
// true/false everywhere.
bool FX_LookupValue(int category, const char *name, DWORD *value);

// The states that go to the device through a read-modify-write (lights, the material) or a
// call of their own (clip planes, FVF, shader constants), from `n` floats (0: the DWORD v).
void FX_ApplyDeviceState(IDirect3DDevice9 *dev, const FxState &s, const float *f, size_t n, DWORD v);
// What FX_ApplyDeviceState would change, read back; `floats`: the value's size.
std::vector<uint8_t> FX_SaveDeviceState(IDirect3DDevice9 *dev, const FxState &s, size_t floats);
void FX_RestoreDeviceState(IDirect3DDevice9 *dev, FxState::Kind kind, UINT index, const std::vector<uint8_t> &saved);

struct FxParam
{
	std::string name, semantic;
	bool hasSemantic = false;
	FxType type;
	UINT annotations = 0;
	std::vector<uint8_t> value;         // packed numeric value (Bytes())
	std::string text;                   // string value
	IDirect3DBaseTexture9 *texture = 0; // texture value (held)
	std::vector<FxState> samplerStates; // sampler_state { ... }
	int shader = -1;                    // VertexShader/PixelShader variables: their compile
	std::vector<int> shaders;           // an array of them: each element's compile (-1: NULL)
	int index = -1;                     // its place in FxModel::params
	bool dirty = false;                 // set since the effect last sent it (on its dirty list)
	size_t typeBegin = 0, typeEnd = 0;  // the type word in the text (samplers: retyped by use)
};

struct FxPass
{
	std::string name;
	UINT annotations = 0;
	std::vector<FxState> states;
};

struct FxTechnique
{
	std::string name;
	UINT annotations = 0;
	std::vector<FxPass> passes;
};

// One `compile profile Entry(args)`.
struct FxCompile
{
	std::string profile, entry;
	std::vector<std::string> args; // literal arguments as written
	int line = 0;
};

struct FxFunction
{
	std::string name;
	size_t begin = 0, end = 0;          // text range of the whole definition
	std::vector<std::string> calls;     // identifiers it names that may be functions
	std::vector<std::string> uniforms;  // names of its `uniform` parameters, in order
};

struct FxModel
{
	std::vector<std::unique_ptr<FxParam>> params;
	std::vector<std::unique_ptr<FxTechnique>> techniques;
	std::vector<FxCompile> compiles;
	std::vector<FxFunction> functions;
	struct Blank
	{
		size_t begin, end;
		bool initialiser; // a parameter's initialiser (kept for plain shaders: their defaults)
	};
	std::vector<Blank> blanks; // text ranges glslang must not see
	struct Replace
	{
		size_t begin, end;
		std::string text;
	};
	std::vector<Replace> replaces; // rewrites glslang needs (untyped samplers, tex1D)
	std::map<std::string, double> constants;       // `static const` scalars with constant values
	std::string text;                              // the preprocessed source
};

// The default a constant of a shader compiled alone takes from its parameter's initialiser,
// packed into `registers` float4 registers as the compiler laid the value out (`klass`: its
// matrix layout). False when the parameter is unknown or has no initialiser.
bool FX_ParamDefault(const FxModel &model, const char *name, D3DXPARAMETER_CLASS klass, UINT registers,
                     std::vector<float> *regs);

// Reads preprocessed effect text. False with "name(line): error: ..." lines in *log.
bool FX_Parse(const std::string &text, const char *sourceName, FxModel *model, std::string *log);

// The model's text with every range glslang cannot take blanked (line structure kept) and
// only the functions reachable from `entry` left in.
// `plainShader`: initialisers are kept (a shader compiled alone takes its defaults from them).
std::string FX_Lower(const FxModel &model, const std::string &entry, bool plainShader = false);
