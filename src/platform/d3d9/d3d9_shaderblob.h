// d3d9_shaderblob.h: the compiled-shader blob that D3DXCompileShader returns and that
// IDirect3DDevice9::CreateVertexShader/CreatePixelShader(const DWORD*) receive.
// Platform layer (d3d9). Pure data: no GL, no glslang. The blob carries GLSL 3.30 text plus the
// mapping of D3D registers (c#, s#) and vertex-input usages onto the GLSL names.
#pragma once

#include "platform/win32/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Binary layout. All fields are little-endian uint32; every offset counts bytes from the blob's
// first byte; the blob is a whole number of DWORDs. The device reads word 0 (magic) and word 2
// (total size) to learn the length from the pointer alone, then validates with D3D9_ParseShaderBlob.
//
//   D3D9ShaderBlobHeader
//   run records        D3D9ShaderBlobRun[runCount]
//   sampler records    D3D9ShaderBlobSampler[samplerCount]
//   attribute records  D3D9ShaderBlobAttrib[attribCount]
//   constant records   D3D9ShaderBlobConstant[constantCount]
//   default values     float[] referenced by constants
//   strings            NUL-terminated names, the GLSL text among them
//
// The checksum (FNV-1a 32 over bytes [sizeof header, totalSize)) lets the parser reject a blob
// whose size word was cut or whose body was damaged.
//
// Varying contract (vertex and pixel side follow it, so any vertex shader pairs with any pixel
// shader, including the device's own fixed-function vertex shader):
//   - vertex outputs / fragment inputs are `vec4` named v_COLOR0, v_COLOR1, v_TEXCOORD0 ..
//     v_TEXCOORD7 (other semantics: v_<SEMANTIC><index>, e.g. v_FOG0), declared without
//     locations, matched by name. A shader that declares fewer components reads .xy etc.; a vertex
//     shader that writes fewer components leaves the rest at (0, 0, 0, 1).
//   - a fragment shader writes `layout(location = N) out vec4 o_COLORN` (N = 0 normally; MRT 1-3).
//   - vertex inputs are named a_<USAGE><index> (a_POSITION0, a_NORMAL0, a_COLOR0, a_TEXCOORD0 ...),
//     declared without locations; the attribute records list them with their D3DDECLUSAGE and
//     usage index, so the device binds (glBindAttribLocation before link, or glGetAttribLocation).
//   - GAP: gl_Position is left exactly as the D3D shader wrote it (D3D clip space: z in [0, w],
//     y up, no half-pixel offset). The device does the D3D->GL clip-space fix-up
//     (glClipControl(GL_LOWER_LEFT or GL_UPPER_LEFT, GL_ZERO_TO_ONE), or its own transform).
//
// Constants: the shader's loose uniforms are members of one std140 uniform block (name in
// globalBlockName, normally "_Global", globalBlockSize bytes; absent when the shader has no
// constants). The device keeps a float4 register file per stage (SetXxxShaderConstantF writes it)
// and, before a draw, builds the block bytes from it with the run records:
//     for each run: for i in [0, components): block[glOffset + 4 * i] = regs[reg][i]
//     stored as float (kind FLOAT), int32 (kind INT: (int)value) or uint32 0/1 (kind BOOL: value != 0)
// then uploads the block (glBufferSubData + glBindBufferBase, block bound with
// glUniformBlockBinding). A D3D register the shader does not use has no run.
// Samplers: each sampler record names a GLSL sampler uniform and the texture stage (s#) it
// samples; the device sets glUniform1i(location(name), stage) or an equivalent unit mapping.
// ---------------------------------------------------------------------------------------------

#define D3D9_SHADERBLOB_MAGIC 0x42534946u // "FISB" in memory order
#define D3D9_SHADERBLOB_VERSION 1u
#define D3D9_SHADERBLOB_MAX_SIZE (16u << 20) // sanity bound for a size word read from a pointer

enum D3D9ShaderStage : uint32_t
{
	D3D9_SHADER_STAGE_VERTEX = 0,
	D3D9_SHADER_STAGE_PIXEL = 1,
};

// Header flags.
#define D3D9_SHADERBLOB_FLAG_POSITION_AS_D3D 0x1u // gl_Position is in D3D clip space (always set)

enum D3D9ShaderRunKind : uint32_t
{
	D3D9_RUN_FLOAT = 0,
	D3D9_RUN_INT = 1,
	D3D9_RUN_BOOL = 2,
};

struct D3D9ShaderBlobHeader
{
	uint32_t magic;              // D3D9_SHADERBLOB_MAGIC
	uint32_t version;            // D3D9_SHADERBLOB_VERSION
	uint32_t totalSize;          // bytes of the whole blob, multiple of 4
	uint32_t checksum;           // FNV-1a 32 of bytes [sizeof(D3D9ShaderBlobHeader), totalSize)
	uint32_t stage;              // D3D9ShaderStage
	uint32_t shaderVersion;      // D3D version token: 0xFFFE0300 = vs_3_0, 0xFFFF0200 = ps_2_0
	uint32_t flags;              // D3D9_SHADERBLOB_FLAG_*
	uint32_t glslOffset;         // GLSL 3.30 source, NUL-terminated
	uint32_t glslSize;           // its length without the NUL
	uint32_t globalBlockName;    // string offset of the uniform block name, 0 = no block
	uint32_t globalBlockSize;    // bytes of the std140 block
	uint32_t floatRegisterCount; // 1 + highest c# used (0 = none)
	uint32_t runOffset, runCount;
	uint32_t samplerOffset, samplerCount;
	uint32_t attribOffset, attribCount;
	uint32_t constantOffset, constantCount;
	uint32_t reserved[4]; // zero
};
static_assert(sizeof(D3D9ShaderBlobHeader) == 96, "blob header is 24 DWORDs");

// One D3D float4 register (or its first `components` lanes) copied into the uniform block.
struct D3D9ShaderBlobRun
{
	uint32_t reg;        // c# index
	uint32_t glOffset;   // byte offset in the uniform block
	uint32_t components; // 1..4
	uint32_t kind;       // D3D9ShaderRunKind
};

// Texture stage `stage` (s#) is sampled through the GLSL sampler uniform `name`.
struct D3D9ShaderBlobSampler
{
	uint32_t stage;       // s# index, 0..15
	uint32_t name;        // string offset
	uint32_t textureType; // D3DXPT_SAMPLER2D = 12, D3DXPT_SAMPLER3D = 13, D3DXPT_SAMPLERCUBE = 14
};

// Vertex input `name` takes the stream element with this D3DDECLUSAGE and usage index.
struct D3D9ShaderBlobAttrib
{
	uint32_t usage; // D3DDECLUSAGE_POSITION = 0, NORMAL = 3, TEXCOORD = 5, COLOR = 10 ...
	uint32_t usageIndex;
	uint32_t name;       // string offset ("a_POSITION0")
	uint32_t components; // 1..4 as declared in the shader (the GLSL input is that size)
};

// Reflection of one top-level constant, as the constant table describes it (D3DXCONSTANT_DESC).
// Kept in the blob so a table can be rebuilt from the shader code alone.
struct D3D9ShaderBlobConstant
{
	uint32_t name;        // string offset (HLSL name)
	uint32_t registerSet; // D3DXRS_BOOL 0, INT4 1, FLOAT4 2, SAMPLER 3
	uint32_t registerIndex;
	uint32_t registerCount;
	uint32_t klass; // D3DXPC_SCALAR 0, VECTOR 1, MATRIX_ROWS 2, MATRIX_COLUMNS 3, OBJECT 4, STRUCT 5
	uint32_t type;  // D3DXPT_BOOL 1, INT 2, FLOAT 3, SAMPLER2D 12 ...
	uint32_t rows, columns, elements;
	uint32_t bytes;         // rows * columns * elements * 4 (samplers: 4)
	uint32_t defaultOffset; // byte offset of registerCount float4 defaults, 0 = none
};

// ---------------------------------------------------------------------------------------------
// Parsed view. Pointers point into the blob memory and stay valid as long as it does.
struct D3D9ShaderBlob
{
	const uint8_t *base = nullptr;
	uint32_t totalSize = 0;
	D3D9ShaderStage stage = D3D9_SHADER_STAGE_VERTEX;
	uint32_t shaderVersion = 0;
	uint32_t flags = 0;
	const char *glsl = nullptr;
	uint32_t glslSize = 0;
	const char *globalBlockName = nullptr; // null when the shader has no constants block
	uint32_t globalBlockSize = 0;
	uint32_t floatRegisterCount = 0;
	const D3D9ShaderBlobRun *runs = nullptr;
	uint32_t runCount = 0;
	const D3D9ShaderBlobSampler *samplers = nullptr;
	uint32_t samplerCount = 0;
	const D3D9ShaderBlobAttrib *attribs = nullptr;
	uint32_t attribCount = 0;
	const D3D9ShaderBlobConstant *constants = nullptr;
	uint32_t constantCount = 0;

	// A validated string of the blob (offset from a record); "" for offset 0.
	const char *String(uint32_t offset) const
	{
		return offset ? reinterpret_cast<const char *>(base + offset) : "";
	}
	// Default values of a constant (registerCount float4s) or null.
	const float *Defaults(const D3D9ShaderBlobConstant &c) const
	{
		return c.defaultOffset ? reinterpret_cast<const float *>(base + c.defaultOffset) : nullptr;
	}
};

// Size of a blob from its first words, without trusting the rest: 0 when the pointer is null,
// the magic or version is wrong or the size word is out of range. Reads 3 DWORDs.
uint32_t D3D9_ShaderBlobSize(const DWORD *code);

// Validates and parses a blob. `maxBytes` is how many bytes are known to be readable at `code`
// (SIZE_MAX when only the pointer is known, as in CreatePixelShader). Fails (false, reason in
// *error when given) on: null, bad magic or version, size word out of range or over maxBytes,
// checksum mismatch, a section or string outside the blob, unterminated strings, counts or
// values out of range (stage, components, kind, sampler stage), a GLSL text that is empty.
bool D3D9_ParseShaderBlob(const DWORD *code, size_t maxBytes, D3D9ShaderBlob *out,
                          std::string *error = nullptr);

// ---------------------------------------------------------------------------------------------
// Building a blob (used by the shader compiler; device tests can hand-write GLSL with it).
struct D3D9ShaderBlobDesc
{
	struct Run
	{
		uint32_t reg, glOffset, components, kind;
	};
	struct Sampler
	{
		uint32_t stage;
		std::string name;
		uint32_t textureType = 12;
	};
	struct Attrib
	{
		uint32_t usage, usageIndex;
		std::string name;
		uint32_t components = 4;
	};
	struct Constant
	{
		std::string name;
		uint32_t registerSet, registerIndex, registerCount;
		uint32_t klass, type, rows, columns, elements, bytes;
		std::vector<float> defaults; // empty or registerCount * 4 floats
	};

	D3D9ShaderStage stage = D3D9_SHADER_STAGE_PIXEL;
	uint32_t shaderVersion = 0xFFFF0200;
	uint32_t flags = D3D9_SHADERBLOB_FLAG_POSITION_AS_D3D;
	std::string glsl;
	std::string globalBlockName; // empty = no block
	uint32_t globalBlockSize = 0;
	uint32_t floatRegisterCount = 0;
	std::vector<Run> runs;
	std::vector<Sampler> samplers;
	std::vector<Attrib> attribs;
	std::vector<Constant> constants;
};

// Serialises `desc`; the result is DWORD-aligned data (pass .data() as const DWORD*).
std::vector<DWORD> D3D9_BuildShaderBlob(const D3D9ShaderBlobDesc &desc);
