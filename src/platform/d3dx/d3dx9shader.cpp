// d3dx9shader.cpp: the D3DX shader entry points: compile from memory or file, blob queries.
// Platform layer (d3dx). Compiles run in a child process (see ServeCompiles). Files are read
// through the win32 path boundary (WIN_PathToLinux), so "\" separators and case-insensitive
// names behave as on Windows.
#include "platform/d3dx/d3dx9effect_local.h"
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/win32/win_child.h"
#include "platform/win32/win_codepage.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"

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
	FILE *f = WIN_FopenRegular(path.c_str(), "rb");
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
// Every shader of a call (all the compiles of an effect) goes in one request and comes back in
// one answer: each exchange costs both processes a sleep and a wake, as much as a small compile.
// Request, one framed block: count (u32), then per shader stage, version token, flags, entry
// length, source length (u32 each), the entry, the source. Answer, one framed block: per shader
// ok (u8), message length, blob length (u32 each), the compiler's messages, the blob.
const uint64_t kRequestLimit = 1u << 30;

// Little readers over a received block; false past its end.
struct Cursor
{
	const char *p, *end;
	bool Take(void *out, size_t n)
	{
		if (size_t(end - p) < n)
			return false;
		memcpy(out, p, n);
		p += n;
		return true;
	}
	bool Take(std::string *out, uint32_t n)
	{
		if (size_t(end - p) < n)
			return false;
		out->assign(p, n);
		p += n;
		return true;
	}
};

void Append(std::string *to, uint32_t v)
{
	to->append(reinterpret_cast<const char *>(&v), sizeof v);
}

// A block framed as WIN_SendBlock frames it, built whole so that it leaves in one send.
void StartBlock(std::string *block)
{
	block->assign(sizeof(uint64_t), '\0');
}
void EndBlock(std::string *block)
{
	const uint64_t n = block->size() - sizeof(uint64_t);
	memcpy(&(*block)[0], &n, sizeof n);
}

void ServeCompiles(int fd)
{
	std::string request, answer, entry, src, text;
	for (;;) {
		if (!WIN_RecvBlock(fd, &request, kRequestLimit))
			return;
		Cursor in{request.data(), request.data() + request.size()};
		uint32_t count = 0;
		if (!in.Take(&count, sizeof count))
			return;
		StartBlock(&answer);
		for (uint32_t i = 0; i < count; ++i) {
			uint32_t head[5]; // stage, version token, flags, entry length, source length
			if (!in.Take(head, sizeof head) || !in.Take(&entry, head[3]) || !in.Take(&src, head[4]))
				return;
			D3D9ShaderBlobDesc desc;
			text.clear();
			const bool ok = D3DX_CompileHlsl(src.data(), src.size(), nullptr, nullptr, entry.c_str(),
			                                 D3D9ShaderStage(head[0]), head[1], head[2], &desc, &text);
			std::vector<DWORD> words;
			if (ok)
				words = D3D9_BuildShaderBlob(desc);
			answer += char(ok ? 1 : 0);
			Append(&answer, uint32_t(text.size()));
			Append(&answer, uint32_t(words.size() * sizeof(DWORD)));
			answer += text;
			answer.append(reinterpret_cast<const char *>(words.data()), words.size() * sizeof(DWORD));
		}
		EndBlock(&answer);
		if (!WIN_SendAll(fd, answer.data(), answer.size()))
			return;
	}
}

std::mutex serverMutex;
WIN_CChildServer compiler("shader", ServeCompiles);

// One shader for the compile child, and what came back.
struct CompileJob
{
	const std::string *src;
	const char *entry;
	D3D9ShaderStage stage;
	uint32_t token;
	DWORD flags;
	bool ok = false;
	std::vector<DWORD> blob;
	std::string log;
};

// Sends `jobs` in one request and reads their answers; false when the child died or stopped
// answering (it was stopped then).
bool ExchangeLocked(CompileJob *const *jobs, size_t count)
{
	std::string request, answer;
	StartBlock(&request);
	Append(&request, uint32_t(count));
	for (size_t i = 0; i < count; ++i) {
		const CompileJob &j = *jobs[i];
		const uint32_t head[5] = {uint32_t(j.stage), j.token, uint32_t(j.flags), uint32_t(strlen(j.entry)),
		                          uint32_t(j.src->size())};
		request.append(reinterpret_cast<const char *>(head), sizeof head);
		request += j.entry;
		request += *j.src;
	}
	EndBlock(&request);
	if (request.size() - sizeof(uint64_t) > kRequestLimit)
		return false;
	if (!compiler.Request({WIN_Field(request.data(), request.size())}) ||
	    !compiler.AnswerBlock(&answer, uint64_t(count) * ((1u << 30) + D3D9_SHADERBLOB_MAX_SIZE + 9)))
		return false;
	Cursor in{answer.data(), answer.data() + answer.size()};
	for (size_t i = 0; i < count; ++i) {
		CompileJob &j = *jobs[i];
		uint8_t ok = 0;
		uint32_t sizes[2] = {}; // messages, blob
		std::string bytes;
		if (!in.Take(&ok, 1) || !in.Take(sizes, sizeof sizes) || !in.Take(&j.log, sizes[0]) ||
		    !in.Take(&bytes, sizes[1])) {
			compiler.Stop(); // an answer that does not parse: this child is not to be trusted
			return false;
		}
		j.ok = ok && !bytes.empty() && bytes.size() % sizeof(DWORD) == 0 &&
		       bytes.size() <= D3D9_SHADERBLOB_MAX_SIZE;
		if (j.ok) {
			j.blob.resize(bytes.size() / sizeof(DWORD));
			memcpy(j.blob.data(), bytes.data(), bytes.size());
		}
	}
	return true;
}

// Compiles every job in the compile child. A child that died or stopped answering was stopped;
// each shader of that request is then asked once more alone, on a new child, since a child forked
// while another thread held a lock can hang before it reads anything. A shader that fails that
// second time too gets "the shader compiler stopped on this source".
void CompileIsolated(std::vector<CompileJob> *jobs)
{
	std::lock_guard<std::mutex> lock(serverMutex);
	std::vector<CompileJob *> all;
	for (CompileJob &j : *jobs)
		all.push_back(&j);
	bool first = true;
	for (size_t next = 0; next < all.size();) {
		const size_t count = first ? all.size() : 1;
		const char *failure = nullptr;
		if (!compiler.Start())
			failure = "error: cannot start the shader compiler\n";
		else if (!ExchangeLocked(&all[next], count))
			failure = first ? nullptr : "error: the shader compiler stopped on this source\n";
		else
			next += count;
		if (failure) {
			all[next]->ok = false;
			all[next]->log = failure;
			++next;
		}
		first = false;
	}
}

void SetOut(LPD3DXBUFFER *pp, ID3DXBuffer *b)
{
	if (pp)
		*pp = b;
	else if (b)
		b->Release();
}

} // namespace

void D3DX_CompileLoweredAll(std::vector<D3DXLoweredShader> *shaders)
{
	std::vector<CompileJob> jobs;
	std::vector<D3DXLoweredShader *> sent;
	for (D3DXLoweredShader &s : *shaders) {
		s.ok = false;
		s.code.clear();
		s.log.clear();
		CompileJob j{&s.src, s.entry.c_str(), D3D9_SHADER_STAGE_VERTEX, 0, s.flags};
		if (!ParseProfile(s.profile.c_str(), &j.stage, &j.token)) {
			s.log = "error X3501: invalid profile '" + s.profile + "'\n";
			continue;
		}
		jobs.push_back(std::move(j));
		sent.push_back(&s);
	}
	CompileIsolated(&jobs);
	for (size_t i = 0; i < jobs.size(); ++i) {
		D3DXLoweredShader &s = *sent[i];
		s.ok = jobs[i].ok;
		s.code = std::move(jobs[i].blob);
		s.log = std::move(jobs[i].log);
		if (!s.ok && s.log.empty())
			s.log = "error: compilation failed\n";
	}
}

HRESULT D3DX_CompileLowered(const std::string &src, const char *entry, const char *profile, DWORD flags,
                            LPD3DXBUFFER *ppShader, LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable,
                            const D3DXShaderDefaultSource &defaults)
{
	std::vector<D3DXLoweredShader> one(1);
	D3DXLoweredShader &s = one[0];
	s.src = src;
	s.entry = entry;
	s.profile = profile;
	s.flags = flags;
	D3DX_CompileLoweredAll(&one);
	if (!s.ok) {
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(s.log));
		return E_FAIL;
	}
	if (defaults)
		D3DX_AddShaderDefaults(&s.code, defaults);
	ID3DXBuffer *code = D3DX_NewBuffer(s.code.data(), s.code.size() * sizeof(DWORD));
	ID3DXConstantTable *table = ppConstantTable ? D3DX_NewConstantTable(s.code.data()) : nullptr;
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
	if (!s.log.empty())
		SetOut(ppErrorMsgs, D3DX_NewTextBuffer(s.log));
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
	if (!FX_Parse(src, "memory", &model, &readerLog)) {
		const std::string why = readerLog.substr(0, readerLog.find('\n'));
		S_ConsolePrintfI("D3DXCompileShader: the effect reader cannot follow the source of '%s' (%s); it is "
		                 "compiled as it stands, without the reader's lowering\n",
		                 pFunctionName, why.c_str());
		return D3DX_CompileLowered(src, pFunctionName, pProfile, Flags, ppShader, ppErrorMsgs, ppConstantTable);
	}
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
