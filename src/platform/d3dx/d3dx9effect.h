// d3dx9effect.h: the D3DX effect framework: effect files (parameters, techniques, passes and
// their states) read by our own reader; every `compile` of every pass goes through the HLSL
// compiler of d3dx9shader.h at creation.
// Platform layer (d3dx). Limits: no effect pools, no cloning, no state manager; handles of struct
// members and array elements are not given out (whole parameters only); annotations are parsed
// and counted but their values are not kept.
#pragma once

#include "platform/d3dx/d3dx9shader.h"

#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, 0x876, 2905)

// Creation flags (values as on Windows); only D3DXFX_NOT_CLONEABLE is meaningful here.
#define D3DXFX_DONOTSAVESTATE (1 << 0)
#define D3DXFX_DONOTSAVESHADERSTATE (1 << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1 << 2)
#define D3DXFX_NOT_CLONEABLE (1 << 11)
#define D3DXFX_LARGEADDRESSAWARE (1 << 17)

struct D3DXEFFECT_DESC
{
	LPCSTR Creator;
	UINT Parameters;
	UINT Techniques;
	UINT Functions;
};

struct D3DXPARAMETER_DESC
{
	LPCSTR Name;
	LPCSTR Semantic; // as written, null when none
	D3DXPARAMETER_CLASS Class;
	D3DXPARAMETER_TYPE Type;
	UINT Rows;
	UINT Columns;
	UINT Elements; // 0 for a parameter that is not an array
	UINT Annotations;
	UINT StructMembers;
	DWORD Flags;
	UINT Bytes; // packed numeric size; a pointer's size for strings and textures; 0 for samplers, shaders
};

struct D3DXTECHNIQUE_DESC
{
	LPCSTR Name;
	UINT Passes;
	UINT Annotations;
};

struct D3DXPASS_DESC
{
	LPCSTR Name;
	UINT Annotations;
	const DWORD *pVertexShaderFunction;
	const DWORD *pPixelShaderFunction;
};

// Effect pools are not supported: pass null.
struct ID3DXEffectPool;
typedef ID3DXEffectPool *LPD3DXEFFECTPOOL;

// An effect. Handles (D3DXHANDLE) are stable pointers for the effect's life; wherever a handle
// is taken, the parameter's or technique's name works too. Values are packed bytes (a float3 is
// 12 bytes, a struct the sum of its members); a string's value is its `const char *`, a
// texture's its IDirect3DBaseTexture9 pointer. Bad handles and null pointers give
// D3DERR_INVALIDCALL.
struct ID3DXEffect : public IUnknown
{
	virtual HRESULT GetDesc(D3DXEFFECT_DESC *pDesc) = 0;
	virtual HRESULT GetParameterDesc(D3DXHANDLE hParameter, D3DXPARAMETER_DESC *pDesc) = 0;
	virtual HRESULT GetTechniqueDesc(D3DXHANDLE hTechnique, D3DXTECHNIQUE_DESC *pDesc) = 0;
	virtual HRESULT GetPassDesc(D3DXHANDLE hPass, D3DXPASS_DESC *pDesc) = 0;
	// hParameter must be null (top-level parameters only).
	virtual D3DXHANDLE GetParameter(D3DXHANDLE hParameter, UINT Index) = 0;
	virtual D3DXHANDLE GetParameterByName(D3DXHANDLE hParameter, LPCSTR pName) = 0;
	virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE hParameter, LPCSTR pSemantic) = 0;
	virtual D3DXHANDLE GetTechnique(UINT Index) = 0;
	virtual D3DXHANDLE GetTechniqueByName(LPCSTR pName) = 0;
	virtual D3DXHANDLE GetPass(D3DXHANDLE hTechnique, UINT Index) = 0;
	virtual D3DXHANDLE GetPassByName(D3DXHANDLE hTechnique, LPCSTR pName) = 0;

	virtual HRESULT SetValue(D3DXHANDLE hParameter, LPCVOID pData, UINT Bytes) = 0;
	virtual HRESULT GetValue(D3DXHANDLE hParameter, LPVOID pData, UINT Bytes) = 0;
	virtual HRESULT SetBool(D3DXHANDLE hParameter, BOOL b) = 0;
	virtual HRESULT SetInt(D3DXHANDLE hParameter, INT n) = 0;
	virtual HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) = 0;
	virtual HRESULT GetFloat(D3DXHANDLE hParameter, FLOAT *pf) = 0;
	virtual HRESULT SetFloatArray(D3DXHANDLE hParameter, const FLOAT *pf, UINT Count) = 0;
	virtual HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4 *pVector) = 0;
	virtual HRESULT GetVector(D3DXHANDLE hParameter, D3DXVECTOR4 *pVector) = 0;
	virtual HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX *pMatrix) = 0;
	virtual HRESULT GetMatrix(D3DXHANDLE hParameter, D3DXMATRIX *pMatrix) = 0;
	virtual HRESULT SetMatrixTranspose(D3DXHANDLE hParameter, const D3DXMATRIX *pMatrix) = 0;
	virtual HRESULT SetString(D3DXHANDLE hParameter, LPCSTR pString) = 0;
	virtual HRESULT GetString(D3DXHANDLE hParameter, LPCSTR *ppString) = 0;
	// Holds a reference to the texture until another is set or the effect is released.
	virtual HRESULT SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9 *pTexture) = 0;
	// AddRefs the texture it returns (null when none).
	virtual HRESULT GetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9 **ppTexture) = 0;

	virtual HRESULT SetTechnique(D3DXHANDLE hTechnique) = 0;
	virtual D3DXHANDLE GetCurrentTechnique() = 0;
	// S_OK when the technique's passes fit the device caps (shader profiles, texture stages),
	// E_FAIL when they do not, D3DERR_INVALIDCALL for a null or unknown handle.
	virtual HRESULT ValidateTechnique(D3DXHANDLE hTechnique) = 0;
	// The first valid technique after hTechnique (null: from the start); *pNext null after the last.
	virtual HRESULT FindNextValidTechnique(D3DXHANDLE hTechnique, D3DXHANDLE *pNextTechnique) = 0;
	// True when a pass of the technique (null: any technique) reads the parameter: through its
	// shaders' constants, a sampler's texture, or a state.
	virtual BOOL IsParameterUsed(D3DXHANDLE hParameter, D3DXHANDLE hTechnique) = 0;

	// Begin saves the states the current technique's passes touch (unless D3DXFX_DONOTSAVESTATE),
	// End restores them. BeginPass sets the pass's states and shaders, binds the samplers its
	// shaders use and uploads the parameters they read; CommitChanges uploads what changed since.
	virtual HRESULT Begin(UINT *pPasses, DWORD Flags) = 0;
	virtual HRESULT BeginPass(UINT Pass) = 0;
	virtual HRESULT CommitChanges() = 0;
	virtual HRESULT EndPass() = 0;
	virtual HRESULT End() = 0;

	virtual HRESULT GetDevice(LPDIRECT3DDEVICE9 *ppDevice) = 0;
	// Device loss and reset: nothing is held that a reset loses; both succeed.
	virtual HRESULT OnLostDevice() = 0;
	virtual HRESULT OnResetDevice() = 0;
};
typedef ID3DXEffect *LPD3DXEFFECT;

extern const GUID IID_ID3DXEffect;

// Creates an effect from effect source in memory. pInclude resolves #include (none: #include
// fails); pDefines is ended by a null Name. Returns S_OK (warnings, if any, in *ppCompilationErrors),
// E_FAIL with the compiler's or reader's message in *ppCompilationErrors, D3DXERR_INVALIDDATA
// for data that is not effect text, D3DERR_INVALIDCALL for bad arguments, E_OUTOFMEMORY.
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                         LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors);

// The same from a file; without an include handler #include "x" is read beside the file. A file
// that cannot be read: 0x80070002 with "<path>: cannot open file" in the error buffer.
HRESULT D3DXCreateEffectFromFileW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors);
HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, const D3DXMACRO *pDefines,
                                  LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXEFFECTPOOL pPool,
                                  LPD3DXEFFECT *ppEffect, LPD3DXBUFFER *ppCompilationErrors);
