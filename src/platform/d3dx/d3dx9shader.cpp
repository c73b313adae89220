// d3dx9shader.cpp: the D3DX shader entry points: compile from memory or file, blob queries.
// Platform layer (d3dx). Each compile runs in a child process (see CompileIsolated). Files are read through the win32 path boundary (WIN_PathToLinux), so
// "\" separators and case-insensitive names behave as on Windows.
#include "platform/d3dx/d3dx9effect_local.h"
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/win32/win_child.h"
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#define D3DX_FILE_NOT_FOUND ((HRESULT)0x80070002) // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

namespace {

// "ps_2_0" -> pixel stage, token 0xFFFF0200. ps_1_x and vs_1_1 are compiled with the 2.0 rules
// but keep their own version token; the letter profiles (2_a, 2_b, 2_sw) count as x.0.
bool ParseProfile(const char *p, D3D9ShaderStage *stage, uint32_t *token)
{
	if (!p || strlen(p) < 6 || p[2] != '_' || p[4] != '_')
		return false;
	if (!strncmp(p, "vs", 2))
		*stage = D3D9_SHADER_STAGE_VERTEX;
	else if (!strncmp(p, "ps", 2))
		*stage = D3D9_SHADER_STAGE_PIXEL;
	else
		return false;
	const int major = p[3] - '0';
	const char *minorText = p + 5;
	int minor;
	if (!strcmp(minorText, "a") || !strcmp(minorText, "b") || !strcmp(minorText, "sw"))
		minor = 0;
	else if (strlen(minorText) == 1 && isdigit((unsigned char)minorText[0]))
		minor = minorText[0] - '0';
	else
		return false;
	const bool ok =
	    *stage == D3D9_SHADER_STAGE_VERTEX
	        ? (major == 1 && minor == 1) || ((major == 2 || major == 3) && minor == 0)
	        : (major == 1 && minor >= 1 && minor <= 4) || ((major == 2 || major == 3) && minor == 0);
	if (!ok)
		return false;
	*token = (*stage == D3D9_SHADER_STAGE_VERTEX ? 0xFFFE0000u : 0xFFFF0000u) | uint32_t(major << 8) |
	         uint32_t(minor);
	return true;
}

bool ReadWholeFile(const std::string &path, std::string *out)
{
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return false;
	char buf[65536];
	size_t n;
	out->clear();
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out->append(buf, n);
	const bool ok = !ferror(f);
	fclose(f);
	return ok;
}

// The default #include handler of the file forms: names relative to the including file's
// folder, through the same path boundary.
class FolderInclude final : public ID3DXInclude
{
  public:
	explicit FolderInclude(std::u16string folder) : m_folder(std::move(folder)) {}
	~FolderInclude() override
	{
		for (auto &kv : m_open)
			delete kv.second;
	}
	HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, LPCVOID, LPCVOID *ppData, UINT *pBytes) override
	{
		std::u16string rel(strlen(name) + 1, u'\0');
		const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, &rel[0], int(rel.size()));
		if (n <= 0)
			return E_FAIL;
		rel.resize(n - 1);
		std::string path;
		std::string *text = new std::string;
		if (!WIN_PathToLinux((m_folder + rel).c_str(), path) || !ReadWholeFile(path, text)) {
			delete text;
			return E_FAIL;
		}
		*ppData = text->data();
		*pBytes = UINT(text->size());
		m_open[text->data()] = text;
		return S_OK;
	}
	HRESULT Close(LPCVOID data) override
	{
		auto it = m_open.find(data);
		if (it == m_open.end())
			return E_FAIL;
		delete it->second;
		m_open.erase(it);
		return S_OK;
	}

  private:
	std::u16string m_folder;
	std::map<LPCVOID, std::string *> m_open;
};

// glslang's HLSL front end can crash on malformed source (a null node after an error), so
// compiles run in a compile-server child process (WIN_CChildServer: forked once, and again after
// one dies). A child that dies is a failed compile. Macros and includes were applied before, in
// this process, so include handlers run here.
// Request: stage, version token, flags (u32 each), the entry and the source as blocks. Answer:
// ok (u8), the compiler's messages and the blob as blocks.
void ServeCompiles(int fd)
{
	for (;;) {
		uint32_t head[3];
		std::string entry, src;
		if (!WIN_RecvAll(fd, head, sizeof head) || !WIN_RecvBlock(fd, &entry, 1 << 20) ||
		    !WIN_RecvBlock(fd, &src, 1u << 30))
			return;
		D3D9ShaderBlobDesc desc;
		std::string text;
		const bool ok = D3DX_CompileHlsl(src.data(), src.size(), nullptr, nullptr, entry.c_str(),
		                                 D3D9ShaderStage(head[0]), head[1], head[2], &desc, &text);
		std::string blob;
		if (ok) {
			const std::vector<DWORD> words = D3D9_BuildShaderBlob(desc);
			blob.assign(reinterpret_cast<const char *>(words.data()), words.size() * sizeof(DWORD));
		}
		const uint8_t flag = ok ? 1 : 0;
		if (!WIN_SendAll(fd, &flag, 1) || !WIN_SendBlock(fd, text.data(), text.size()) ||
		    !WIN_SendBlock(fd, blob.data(), blob.size()))
			return;
	}
}

std::mutex serverMutex;
WIN_CChildServer compiler("shader", ServeCompiles);

bool CompileIsolated(const std::string &src, const char *entry, D3D9ShaderStage stage, uint32_t token, DWORD flags,
                     std::vector<DWORD> *blob, std::string *log)
{
	std::lock_guard<std::mutex> lock(serverMutex);
	if (!compiler.Start()) {
		*log = "error: cannot start the shader compiler\n";
		return false;
	}
	const uint32_t head[3] = {uint32_t(stage), token, uint32_t(flags)};
	uint8_t ok = 0;
	std::string bytes;
	// A child that died or stopped answering was stopped; a new child is asked once more, since a
	// child forked while another thread held a lock can hang before it reads anything.
	bool answered = false;
	for (int attempt = 0; attempt < 2 && !answered; attempt++)
		answered = compiler.Request({WIN_Field(head, sizeof head), WIN_Block(entry, strlen(entry)),
		                             WIN_Block(src.data(), src.size())}) &&
		           compiler.Answer(&ok, 1) && compiler.AnswerBlock(log, 1u << 30) &&
		           compiler.AnswerBlock(&bytes, D3D9_SHADERBLOB_MAX_SIZE);
	if (!answered) {
		*log = "error: the shader compiler stopped on this source\n";
		return false;
	}
	if (!ok || bytes.empty() || bytes.size() % sizeof(DWORD) != 0)
		return false;
	blob->resize(bytes.size() / sizeof(DWORD));
	memcpy(blob->data(), bytes.data(), bytes.size());
	return true;
}

void SetOut(LPD3DXBUFFER *pp, ID3DXBuffer *b)
{
	if (pp)
		*pp = b;
	else if (b)
		b->Release();
}

} // namespace

HRESULT D3DX_CompileLowered(const std::string &src, const char *entry, const char *profile, DWORD flags,
                            LPD3DXBUFFER *ppShader, LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable,
                            const D3DXShaderDefaultSource &defaults)
{
	D3D9ShaderStage stage;
	uint32_t token;
	if (!ParseProfile(profile, &stage, &token)) {
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(std::string("error X3501: invalid profile '") + profile + "'\n"));
		return E_FAIL;
	}
	std::vector<DWORD> blob;
	std::string log;
	if (!CompileIsolated(src, entry, stage, token, flags, &blob, &log)) {
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(log.empty() ? "error: compilation failed\n" : log));
		return E_FAIL;
	}
	if (defaults)
		D3DX_AddShaderDefaults(&blob, defaults);
	ID3DXBuffer *code = D3DX_NewBuffer(blob.data(), blob.size() * sizeof(DWORD));
	ID3DXConstantTable *table = ppConstantTable ? D3DX_NewConstantTable(blob.data()) : nullptr;
	if (!code || (ppConstantTable && !table)) {
		if (code)
			code->Release();
		if (table)
			table->Release();
		return E_OUTOFMEMORY;
	}
	SetOut(ppShader, code);
	if (ppConstantTable)
		*ppConstantTable = table;
	if (!log.empty())
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(log));
	return S_OK;
}

HRESULT D3DXCompileShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                          LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                          LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable)
{
	if (ppShader)
		*ppShader = nullptr;
	if (ppErrorMsgs)
		*ppErrorMsgs = nullptr;
	if (ppConstantTable)
		*ppConstantTable = nullptr;
	if (!pSrcData || !pFunctionName || !pProfile)
		return D3DERR_INVALIDCALL;

	D3D9ShaderStage stage;
	uint32_t token;
	if (!ParseProfile(pProfile, &stage, &token)) {
		SetOut(ppErrorMsgs,
		       D3DX_NewTextBuffer(std::string("error X3501: invalid profile '") + pProfile + "'\n"));
		return E_FAIL;
	}
	std::string src, log;
	if (!D3DX_PreprocessHlsl(pSrcData, SrcDataLen, pDefines, pInclude, &src, &log)) {
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(log));
		return E_FAIL;
	}
	// The same lowering as effects: only the entry's call graph, samplers typed by their use.
	// Source the effect reader cannot follow goes to the compiler as it is.
	FxModel model;
	std::string readerLog;
	if (!FX_Parse(src, "memory", &model, &readerLog))
		return D3DX_CompileLowered(src, pFunctionName, pProfile, Flags, ppShader, ppErrorMsgs, ppConstantTable);
	// Constants declared with an initialiser take it as their default, as the table reports it.
	return D3DX_CompileLowered(FX_Lower(model, pFunctionName, true), pFunctionName, pProfile, Flags, ppShader,
	                           ppErrorMsgs, ppConstantTable,
	                           [&model](const char *name, D3DXPARAMETER_CLASS klass, UINT registers,
	                                    std::vector<float> *regs) {
		                           return FX_ParamDefault(model, name, klass, registers, regs);
	                           });
}

HRESULT D3DXCompileShaderFromFileW(LPCWSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                                   LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                                   LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable)
{
	if (ppShader)
		*ppShader = nullptr;
	if (ppErrorMsgs)
		*ppErrorMsgs = nullptr;
	if (ppConstantTable)
		*ppConstantTable = nullptr;
	if (!pSrcFile || !pFunctionName || !pProfile)
		return D3DERR_INVALIDCALL;

	return D3DX_WithSourceFile(pSrcFile, ppErrorMsgs, [&](const std::string &src, ID3DXInclude *folder) {
		return D3DXCompileShader(src.data(), UINT(src.size()), pDefines, pInclude ? pInclude : folder,
		                         pFunctionName, pProfile, Flags, ppShader, ppErrorMsgs, ppConstantTable);
	});
}

HRESULT D3DX_WithSourceFile(LPCWSTR pSrcFile, LPD3DXBUFFER *ppErrorMsgs,
                            const std::function<HRESULT(const std::string &, ID3DXInclude *)> &use)
{
	const std::u16string wpath(pSrcFile);
	std::string path, src;
	if (!WIN_PathToLinux(pSrcFile, path) || !ReadWholeFile(path, &src)) {
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(path + ": cannot open file\n"));
		return D3DX_FILE_NOT_FOUND;
	}
	const size_t slash = wpath.find_last_of(u"\\/");
	FolderInclude folder(slash == std::u16string::npos ? std::u16string() : wpath.substr(0, slash + 1));
	return use(src, &folder);
}

bool D3DX_WidenPath(const char *path, std::u16string *wide)
{
	if (!path)
		return false;
	wide->assign(strlen(path) + 1, u'\0');
	const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, &(*wide)[0], int(wide->size()));
	if (n <= 0)
		return false;
	wide->resize(size_t(n - 1));
	return true;
}

HRESULT D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
                                   LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
                                   LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable)
{
	std::u16string wide;
	if (!D3DX_WidenPath(pSrcFile, &wide))
		return D3DERR_INVALIDCALL;
	return D3DXCompileShaderFromFileW(wide.c_str(), pDefines, pInclude, pFunctionName, pProfile, Flags,
	                                  ppShader, ppErrorMsgs, ppConstantTable);
}

HRESULT D3DXGetShaderConstantTable(const DWORD *pFunction, LPD3DXCONSTANTTABLE *ppConstantTable)
{
	if (!ppConstantTable)
		return D3DERR_INVALIDCALL;
	*ppConstantTable = D3DX_NewConstantTable(pFunction);
	return *ppConstantTable ? S_OK : D3DERR_INVALIDCALL;
}

UINT D3DXGetShaderSize(const DWORD *pFunction)
{
	return D3D9_ParseShaderBlob(pFunction, SIZE_MAX, nullptr) ? D3D9_ShaderBlobSize(pFunction) : 0;
}

DWORD D3DXGetShaderVersion(const DWORD *pFunction)
{
	D3D9ShaderBlob blob;
	return D3D9_ParseShaderBlob(pFunction, SIZE_MAX, &blob) ? blob.shaderVersion : 0;
}
