// d3dx9shader.h: the D3DX HLSL shader compiler and shader constant tables.
// Platform layer (d3dx). HLSL (DX9 style: sampler2D + tex2D, float4x4, semantics) is compiled by
// glslang's HLSL front end to SPIR-V and turned into GLSL 3.30 by SPIRV-Cross; the result is the
// blob of platform/d3d9/d3d9_shaderblob.h, which CreateVertexShader/CreatePixelShader accept.
// Limits: every numeric constant lives in float registers (c#), bools and ints included; no
// preshaders; instruction-count limits of the profiles are not enforced.
#pragma once

#include "platform/d3dx/d3dx9core.h"
#include "platform/d3dx/d3dx9math.h"

#include <cstdint>

// A constant handle: points at a constant record of one table. Wherever D3DX takes a handle it
// also takes the constant's name instead (a plain string), as on Windows.
typedef LPCSTR D3DXHANDLE;

struct D3DXMACRO
{
	LPCSTR Name;
	LPCSTR Definition;
};
typedef const D3DXMACRO *LPD3DXMACRO_CONST;

enum D3DXINCLUDE_TYPE : uint32_t
{
	D3DXINC_LOCAL = 0,
	D3DXINC_SYSTEM = 1,
};

// #include handler. Open returns the file's bytes (owned by the handler until Close).
struct ID3DXInclude
{
	virtual HRESULT Open(D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, LPCVOID pParentData, LPCVOID *ppData,
	                     UINT *pBytes) = 0;
	virtual HRESULT Close(LPCVOID pData) = 0;

  protected:
	virtual ~ID3DXInclude() = default;
};
typedef ID3DXInclude *LPD3DXINCLUDE;

// Compile flags (values as on Windows). Only PACKMATRIX_ROWMAJOR/COLUMNMAJOR change the result;
// the others are accepted and have no effect here.
#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXSHADER_SKIPVALIDATION (1 << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1 << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1 << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1 << 4)
#define D3DXSHADER_PARTIALPRECISION (1 << 5)
#define D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT (1 << 6)
#define D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT (1 << 7)
#define D3DXSHADER_NO_PRESHADER (1 << 8)
#define D3DXSHADER_AVOID_FLOW_CONTROL (1 << 9)
#define D3DXSHADER_PREFER_FLOW_CONTROL (1 << 10)
#define D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY (1 << 12)
#define D3DXSHADER_IEEE_STRICTNESS (1 << 13)
#define D3DXSHADER_OPTIMIZATION_LEVEL0 (1 << 14)
#define D3DXSHADER_OPTIMIZATION_LEVEL1 0
#define D3DXSHADER_OPTIMIZATION_LEVEL2 ((1 << 14) | (1 << 15))
#define D3DXSHADER_OPTIMIZATION_LEVEL3 (1 << 15)

enum D3DXREGISTER_SET : uint32_t
{
	D3DXRS_BOOL = 0,
	D3DXRS_INT4 = 1,
	D3DXRS_FLOAT4 = 2,
	D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS : uint32_t
{
	D3DXPC_SCALAR = 0,
	D3DXPC_VECTOR = 1,
	D3DXPC_MATRIX_ROWS = 2,
	D3DXPC_MATRIX_COLUMNS = 3,
	D3DXPC_OBJECT = 4,
	D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : uint32_t
{
	D3DXPT_VOID = 0,
	D3DXPT_BOOL = 1,
	D3DXPT_INT = 2,
	D3DXPT_FLOAT = 3,
	D3DXPT_STRING = 4,
	D3DXPT_TEXTURE = 5,
	D3DXPT_TEXTURE1D = 6,
	D3DXPT_TEXTURE2D = 7,
	D3DXPT_TEXTURE3D = 8,
	D3DXPT_TEXTURECUBE = 9,
	D3DXPT_SAMPLER = 10,
	D3DXPT_SAMPLER1D = 11,
	D3DXPT_SAMPLER2D = 12,
	D3DXPT_SAMPLER3D = 13,
	D3DXPT_SAMPLERCUBE = 14,
	D3DXPT_PIXELSHADER = 15,
	D3DXPT_VERTEXSHADER = 16,
	D3DXPT_PIXELFRAGMENT = 17,
	D3DXPT_VERTEXFRAGMENT = 18,
};

struct D3DXCONSTANTTABLE_DESC
{
	LPCSTR Creator;
	DWORD Version; // D3DPS_VERSION / D3DVS_VERSION token of the compiled profile
	UINT Constants;
};

struct D3DXCONSTANT_DESC
{
	LPCSTR Name;
	D3DXREGISTER_SET RegisterSet;
	UINT RegisterIndex;
	UINT RegisterCount;
	D3DXPARAMETER_CLASS Class;
	D3DXPARAMETER_TYPE Type;
	UINT Rows;
	UINT Columns;
	UINT Elements;
	UINT StructMembers;
	UINT Bytes;
	LPCVOID DefaultValue;
};

// The constants of one compiled shader and the registers they occupy. Set* write through
// SetVertexShaderConstantF/SetPixelShaderConstantF of the given device (the shader's stage),
// packing values as the Windows D3DX does: one register per scalar/vector/array element, a
// column_major matrix one register per column (SetMatrix transposes), a row_major matrix one
// register per row; lanes the constant does not use are written as 0. A handle is a
// D3DXHANDLE from this table or a constant's name ("name" or "name[i]"). Unknown handles and
// null pointers give D3DERR_INVALIDCALL. The buffer part holds the compiled blob.
struct ID3DXConstantTable : public ID3DXBuffer
{
	virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *pDesc) = 0;
	// Fills up to *pCount descs (one for a plain constant) and sets *pCount to the number filled.
	virtual HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC *pConstantDesc, UINT *pCount) = 0;
	// The sampler register (s#) of a sampler constant, (UINT)-1 otherwise.
	virtual UINT GetSamplerIndex(D3DXHANDLE hConstant) = 0;
	// hConstant null: top-level constant Index; else element Index of an array constant. Null on failure.
	virtual D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) = 0;
	virtual D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, LPCSTR pName) = 0;
	virtual D3DXHANDLE GetConstantElement(D3DXHANDLE hConstant, UINT Index) = 0;

	// Writes the initial values the source gave (constants without one are left alone).
	virtual HRESULT SetDefaults(LPDIRECT3DDEVICE9 pDevice) = 0;
	virtual HRESULT SetValue(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, LPCVOID pData, UINT Bytes) = 0;
	virtual HRESULT SetBool(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, BOOL b) = 0;
	virtual HRESULT SetBoolArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const BOOL *pb,
	                             UINT Count) = 0;
	virtual HRESULT SetInt(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, INT n) = 0;
	virtual HRESULT SetIntArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const INT *pn,
	                            UINT Count) = 0;
	virtual HRESULT SetFloat(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, FLOAT f) = 0;
	virtual HRESULT SetFloatArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const FLOAT *pf,
	                              UINT Count) = 0;
	virtual HRESULT SetVector(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant,
	                          const D3DXVECTOR4 *pVector) = 0;
	virtual HRESULT SetVectorArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant,
	                               const D3DXVECTOR4 *pVector, UINT Count) = 0;
	virtual HRESULT SetMatrix(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix) = 0;
	virtual HRESULT SetMatrixArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant, const D3DXMATRIX *pMatrix,
	                               UINT Count) = 0;
	virtual HRESULT SetMatrixPointerArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant,
	                                      const D3DXMATRIX **ppMatrix, UINT Count) = 0;
	virtual HRESULT SetMatrixTranspose(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant,
	                                   const D3DXMATRIX *pMatrix) = 0;
	virtual HRESULT SetMatrixTransposeArray(LPDIRECT3DDEVICE9 pDevice, D3DXHANDLE hConstant,
	                                        const D3DXMATRIX *pMatrix, UINT Count) = 0;
};
typedef ID3DXConstantTable *LPD3DXCONSTANTTABLE;

// Compiles the entry point `pFunctionName` of HLSL source for `pProfile` ("vs_1_1".."vs_3_0",
// "ps_1_1".."ps_3_0"; ps_1_x and vs_1_1 compile as 2.0). `pDefines` is an array ended by a null
// Name. `pInclude` resolves #include (none: #include fails). On success S_OK, *ppShader the blob
// (d3d9_shaderblob.h), *ppConstantTable the table, and *ppErrorMsgs the warnings when there were
// any (else null). On a compile error E_FAIL with the compiler's text in *ppErrorMsgs (a
// NUL-terminated string; GetBufferSize counts the NUL). Bad arguments: D3DERR_INVALIDCALL.
// Each out pointer may be null.
HRESULT D3DXCompileShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                          LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                          LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable);

// The same from a file. Without an include handler, #include "x" is read relative to the file's
// folder. A file that cannot be read: 0x80070002 (the Win32 file-not-found code) with
// "<path>: cannot open file" in *ppErrorMsgs. The W form takes a UTF-16 path.
HRESULT D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                                   LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                                   LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable);
HRESULT D3DXCompileShaderFromFileW(LPCWSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                                   LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                                   LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable);

// The constant table of compiled code (a blob from D3DXCompileShader). D3DERR_INVALIDCALL when
// the code is not a valid blob.
HRESULT D3DXGetShaderConstantTable(const DWORD *pFunction, LPD3DXCONSTANTTABLE *ppConstantTable);

// Size in bytes of compiled code, 0 when it is not a valid blob.
UINT D3DXGetShaderSize(const DWORD *pFunction);

// Version token of compiled code (0xFFFF0200 for ps_2_0), 0 when it is not a valid blob.
DWORD D3DXGetShaderVersion(const DWORD *pFunction);

// Test seam: every constant write of every table goes through `writer` (null restores the
// device calls). `pixel` tells SetPixelShaderConstantF from SetVertexShaderConstantF.
typedef HRESULT (*D3DXShaderConstantWriter)(LPDIRECT3DDEVICE9 device, bool pixel, UINT startRegister,
                                            const float *data, UINT vector4fCount);
void D3DX_SetShaderConstantWriter(D3DXShaderConstantWriter writer);
