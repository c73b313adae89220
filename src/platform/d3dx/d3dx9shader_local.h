// d3dx9shader_local.h: helpers shared by the d3dx9shader*.cpp files only.
// Platform layer (d3dx). Not for use outside the shader compiler and constant table.
#pragma once

#include "platform/d3d9/d3d9_shaderblob.h"
#include "platform/d3dx/d3dx9shader.h"

#include <functional>
#include <string>
#include <vector>

// A buffer holding a copy of `bytes` (plus nothing). Null when out of memory.
ID3DXBuffer *D3DX_NewBuffer(const void *bytes, size_t size);
// A buffer holding `text` and its NUL (GetBufferSize counts the NUL), as D3DX error buffers do.
ID3DXBuffer *D3DX_NewTextBuffer(const std::string &text);

// A constant table over a copy of a validated blob. Null when the blob does not parse.
ID3DXConstantTable *D3DX_NewConstantTable(const DWORD *blob);

// Default values for the float4 constants of a blob that has none: `defaultOf` (name, the
// compiler's class, register count) fills the registers of one constant and answers true, or
// answers false when the constant has no default. *blob is rebuilt only when one was added;
// false when it does not parse.
using D3DXShaderDefaultSource =
    std::function<bool(const char *name, D3DXPARAMETER_CLASS klass, UINT registers, std::vector<float> *regs)>;
bool D3DX_AddShaderDefaults(std::vector<DWORD> *blob, const D3DXShaderDefaultSource &defaultOf);

// HLSL source to blob description. On failure returns false with the compiler's text in *log;
// on success *log holds the warnings (maybe empty).
bool D3DX_CompileHlsl(const char *src, size_t len, const D3DXMACRO *defines, ID3DXInclude *include,
                      const char *entry, D3D9ShaderStage stage, uint32_t versionToken, DWORD flags,
                      D3D9ShaderBlobDesc *out, std::string *log);

// One shader of D3DX_CompileLoweredAll: source already preprocessed and lowered, its entry,
// profile and flags; then what came back: ok, the blob, and the compiler's text (the error when
// not ok, the warnings or nothing when ok).
struct D3DXLoweredShader
{
	std::string src, entry, profile;
	DWORD flags = 0;
	bool ok = false;
	std::vector<DWORD> code;
	std::string log;
};
// Compiles them all in the compile child, in one exchange (an effect's passes).
void D3DX_CompileLoweredAll(std::vector<D3DXLoweredShader> *shaders);

// D3DXCompileShader's second half, for source already preprocessed and lowered: the compile in
// the compile child, the code buffer and the constant table.
// `defaults`: where the constants' default values come from (none: the blob has none).
HRESULT D3DX_CompileLowered(const std::string &src, const char *entry, const char *profile, DWORD flags,
                            LPD3DXBUFFER *ppShader, LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable,
                            const D3DXShaderDefaultSource &defaults = nullptr);

// Runs the preprocessor alone (macros, #include through `include`, none: #include fails) over
// HLSL source. On failure returns false with the message in *log; on success *out holds the
// text with line structure kept (#line marks the included files).
bool D3DX_PreprocessHlsl(const char *src, size_t len, const D3DXMACRO *defines, ID3DXInclude *include,
                         std::string *out, std::string *log);

// Reads a source file through the path boundary and calls `use` with its text and an include
// handler that reads #include "x" beside it. A file that cannot be read: 0x80070002 with
// "<path>: cannot open file" in *ppErrorMsgs (when given), `use` not called.
HRESULT D3DX_WithSourceFile(LPCWSTR pSrcFile, LPD3DXBUFFER *ppErrorMsgs,
                            const std::function<HRESULT(const std::string &, ID3DXInclude *)> &use);

// A path in the ANSI code page as UTF-16; false for null or an unconvertible path.
bool D3DX_WidenPath(const char *path, std::u16string *wide);
