// d3d9_shader.cpp: vertex and pixel shaders from compiled-shader blobs, their constants, and the
// programs that link them (with the fixed-function side where one stage is unset).
// Platform layer (d3d9). Blob format and varying contract: d3d9_shaderblob.h.
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>
#include <cstring>

namespace d3d9gl {

Shader::Shader(Device *dev, const DWORD *code, UINT size) : m_dev(dev), m_code(code, code + size / 4)
{
	HoldDevice(dev);
}

Shader::~Shader()
{
	m_dev->ForgetObject(this);
	if (m_glShader)
		glDeleteShader(m_glShader);
	delete static_cast<VShader *>(m_vsIface);
}

HRESULT Shader::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	m_dev->AddRef();
	*pp = m_dev;
	return D3D_OK;
}

HRESULT Shader::GetFunction(void *pData, UINT *pSize)
{
	if (!pSize)
		return D3DERR_INVALIDCALL;
	UINT bytes = (UINT)m_code.size() * 4;
	if (pData) {
		if (*pSize < bytes)
			return D3DERR_INVALIDCALL;
		memcpy(pData, m_code.data(), bytes);
	}
	*pSize = bytes;
	return D3D_OK;
}

Shader *AsShader(IDirect3DVertexShader9 *s)
{
	return s ? static_cast<VShader *>(s)->m_s : nullptr;
}

void Device::ForgetObject(void *obj)
{
	for (auto it = m_linked.begin(); it != m_linked.end();) {
		if (it->first.first.first == obj || it->first.first.second == obj) {
			if (m_curProg == it->second.get())
				m_curProg = nullptr;
			if (m_lastLinked == it->second.get())
				m_lastLinked = nullptr;
			for (GLuint *bound : {&m_uboBound[0], &m_uboBound[1], &m_uboGeneric})
				if (*bound == it->second->vsUbo || *bound == it->second->psUbo)
					*bound = 0;
			glDeleteProgram(it->second->prog);
			const GLuint ubos[2] = {it->second->vsUbo, it->second->psUbo};
			glDeleteBuffers(2, ubos); // 0 names are ignored
			it = m_linked.erase(it);
		} else {
			++it;
		}
	}
}

// Word search over generated GLSL (identifiers are [A-Za-z0-9_]; a word is not part of a longer
// identifier). Plain scans: a regex per shader cost more than the rest of creating it.
static bool IsWordChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first whole-word `word` at or after `from`; npos when there is none.
static size_t FindWord(const std::string &text, const std::string &word, size_t from = 0)
{
	for (size_t at = text.find(word, from); at != std::string::npos; at = text.find(word, at + 1))
		if ((at == 0 || !IsWordChar(text[at - 1])) &&
		    (at + word.size() == text.size() || !IsWordChar(text[at + word.size()])))
			return at;
	return std::string::npos;
}

static void ReplaceWord(std::string &text, const std::string &word, const std::string &with)
{
	if (word.empty())
		return;
	for (size_t at = FindWord(text, word); at != std::string::npos; at = FindWord(text, word, at + with.size()))
		text.replace(at, word.size(), with);
}

static size_t SkipSpace(const std::string &text, size_t at)
{
	while (at < text.size() && isspace((unsigned char)text[at]))
		at++;
	return at;
}

// Renames every `void main()` (any spacing) to `void d3d9_main()`; false when there is none.
static bool RenameMain(std::string &glsl)
{
	bool found = false;
	for (size_t at = FindWord(glsl, "void"); at != std::string::npos; at = FindWord(glsl, "void", at + 1)) {
		size_t p = SkipSpace(glsl, at + 4);
		if (p == at + 4 || glsl.compare(p, 4, "main") != 0)
			continue;
		p = SkipSpace(glsl, p + 4);
		if (p >= glsl.size() || glsl[p] != '(')
			continue;
		p = SkipSpace(glsl, p + 1);
		if (p >= glsl.size() || glsl[p] != ')')
			continue;
		glsl.replace(at, p + 1 - at, "void d3d9_main()");
		found = true;
	}
	return found;
}

static Shader *MakeShader(Device *dev, const DWORD *code, D3D9ShaderStage stage)
{
	uint32_t size = D3D9_ShaderBlobSize(code);
	if (!size) {
		S_LOG_ERR("Create%sShader: not a compiled shader of this platform\n", stage ? "Pixel" : "Vertex");
		return nullptr;
	}
	Shader *s = new Shader(dev, code, size);
	std::string err;
	if (!D3D9_ParseShaderBlob(s->m_code.data(), size, &s->m_blob, &err) || s->m_blob.stage != stage) {
		S_LOG_ERR("Create%sShader: bad shader: %s\n", stage ? "Pixel" : "Vertex",
		          err.empty() ? "wrong stage" : err.c_str());
		s->Release();
		return nullptr;
	}
	std::string glsl(s->m_blob.glsl, s->m_blob.glslSize);
	if (stage == D3D9_SHADER_STAGE_VERTEX && s->m_blob.globalBlockName) {
		// Both stages name their constants block alike; GL would merge them, so the vertex
		// side's block gets its own name.
		const std::string name = s->m_blob.globalBlockName;
		ReplaceWord(glsl, name, name + "_VS");
	}
	s->m_vertex = stage == D3D9_SHADER_STAGE_VERTEX;
	// The shader's own main runs first; the device's main then does what D3D does after it.
	if (RenameMain(glsl)) {
		if (s->m_vertex) {
			// GAP: the shader leaves gl_Position in D3D clip space. The half-pixel move (xy, in NDC
			// per w) is D3D's pixel-centre rule; z = 1 flips y and maps depth [0, w] onto [-w, w]
			// where glClipControl is missing.
			glsl += "uniform vec4 u_d3d9PosFix;\n"
			        "void main() {\n"
			        "  d3d9_main();\n"
			        "  gl_Position.xy += u_d3d9PosFix.xy * gl_Position.w;\n"
			        "  if (u_d3d9PosFix.z != 0.0) {\n"
			        "    gl_Position.y = -gl_Position.y;\n"
			        "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
			        "  }\n"
			        "}\n";
		} else if (glsl.find("o_COLOR0") != std::string::npos) {
			// GAP: GL 3.3 core has no alpha test; D3D applies it to a pixel shader's output too.
			// x: D3DCMPFUNC (0: test off), y: reference 0..255.
			glsl += "uniform vec4 u_d3d9AlphaTest;\n"
			        "void main() {\n"
			        "  d3d9_main();\n"
			        "  int f = int(u_d3d9AlphaTest.x), a = int(clamp(o_COLOR0.a, 0.0, 1.0) * 255.0 + 0.5),\n"
			        "      r = int(u_d3d9AlphaTest.y);\n"
			        "  bool pass = f == 0 || f == 8 || (f == 2 && a < r) || (f == 3 && a == r) ||\n"
			        "              (f == 4 && a <= r) || (f == 5 && a > r) || (f == 6 && a != r) ||\n"
			        "              (f == 7 && a >= r);\n"
			        "  if (!pass) discard;\n"
			        "}\n";
		}
	}
	s->m_glShader = CompileShader(s->m_vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, glsl);
	if (s->m_vertex) {
		s->m_texcoords = DeclaredTexcoords(glsl);
		s->m_glsl = glsl; // recompiled with renamed outputs under a wrapping geometry stage
	} else {
		for (int i = 0; i < 8; ++i)
			if (FindWord(glsl, "v_TEXCOORD" + std::to_string(i)) != std::string::npos)
				s->m_texcoords |= 1 << i;
	}
	if (!s->m_glShader) {
		s->Release();
		return nullptr;
	}
	return s;
}

HRESULT Device::CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **pp)
{
	if (!pFunction || !pp)
		return D3DERR_INVALIDCALL;
	Shader *s = MakeShader(this, pFunction, D3D9_SHADER_STAGE_VERTEX);
	if (s)
		s->m_vsIface = new VShader(s); // deleted with the shader
	*pp = s ? s->m_vsIface : nullptr;
	return s ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **pp)
{
	if (!pFunction || !pp)
		return D3DERR_INVALIDCALL;
	Shader *s = MakeShader(this, pFunction, D3D9_SHADER_STAGE_PIXEL);
	*pp = s;
	return s ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9 *pShader)
{
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	if (m_recording)
		m_recording->m_mask.vs = true;
	else if (s.vs != AsShader(pShader))
		Changing();
	BindPtr(s.vs, AsShader(pShader));
	return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = m_s.vs ? m_s.vs->m_vsIface : nullptr;
	if (*pp)
		(*pp)->AddRef();
	return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9 *pShader)
{
	StateMirror &s = m_recording ? m_recording->m_s : m_s;
	if (m_recording)
		m_recording->m_mask.ps = true;
	else if (s.ps != static_cast<Shader *>(pShader))
		Changing();
	BindPtr(s.ps, static_cast<Shader *>(pShader));
	return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = m_s.ps;
	if (m_s.ps)
		m_s.ps->AddRef();
	return D3D_OK;
}

template <int N>
static HRESULT SetConsts(float (&regs)[N][4], std::vector<bool> *mask, UINT start, const float *data,
                         UINT count)
{
	if (!data || start > (UINT)N || count > (UINT)N - start)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Set*ShaderConstantF: registers %u..%u outside 0..%d\n", start,
		          start + count, N - 1);
	memcpy(regs[start], data, (size_t)count * 16);
	if (mask)
		for (UINT i = 0; i < count; ++i)
			(*mask)[start + i] = true;
	return D3D_OK;
}

void Device::ConstantsChanged(bool vertex, UINT start, UINT count)
{
	uint64_t *at = vertex ? m_vsConstAt : m_psConstAt;
	const uint64_t now = ++m_constClock;
	for (UINT i = 0; i < count; ++i)
		at[start + i] = now;
	(vertex ? m_vsConstLast : m_psConstLast) = now;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float *data, UINT count)
{
	if (m_recording)
		return SetConsts(m_recording->m_s.vsConst, &m_recording->m_mask.vsConst, start, data, count);
	if (data && start <= D3D9_MAX_VS_CONST && count <= D3D9_MAX_VS_CONST - start &&
	    memcmp(m_s.vsConst[start], data, (size_t)count * 16) != 0) {
		ChangingConstants();
		ConstantsChanged(true, start, count);
	}
	return SetConsts(m_s.vsConst, nullptr, start, data, count);
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float *data, UINT count)
{
	if (!data || start > D3D9_MAX_VS_CONST || count > D3D9_MAX_VS_CONST - start)
		return D3DERR_INVALIDCALL;
	memcpy(data, m_s.vsConst[start], (size_t)count * 16);
	return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float *data, UINT count)
{
	if (m_recording)
		return SetConsts(m_recording->m_s.psConst, &m_recording->m_mask.psConst, start, data, count);
	if (data && start <= D3D9_MAX_PS_CONST && count <= D3D9_MAX_PS_CONST - start &&
	    memcmp(m_s.psConst[start], data, (size_t)count * 16) != 0) {
		ChangingConstants();
		ConstantsChanged(false, start, count);
	}
	return SetConsts(m_s.psConst, nullptr, start, data, count);
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float *data, UINT count)
{
	if (!data || start > D3D9_MAX_PS_CONST || count > D3D9_MAX_PS_CONST - start)
		return D3DERR_INVALIDCALL;
	memcpy(data, m_s.psConst[start], (size_t)count * 16);
	return D3D_OK;
}

// Integer and boolean constants: the compiler maps them onto float registers (run kinds INT and
// BOOL), so the integer and boolean register files are not used by its shaders.
HRESULT Device::SetVertexShaderConstantI(UINT, const int *, UINT)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetVertexShaderConstantI: integer registers are not built\n");
}
HRESULT Device::GetVertexShaderConstantI(UINT, int *, UINT)
{
	return D3DERR_INVALIDCALL;
}
HRESULT Device::SetVertexShaderConstantB(UINT, const BOOL *, UINT)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetVertexShaderConstantB: boolean registers are not built\n");
}
HRESULT Device::GetVertexShaderConstantB(UINT, BOOL *, UINT)
{
	return D3DERR_INVALIDCALL;
}
HRESULT Device::SetPixelShaderConstantI(UINT, const int *, UINT)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetPixelShaderConstantI: integer registers are not built\n");
}
HRESULT Device::GetPixelShaderConstantI(UINT, int *, UINT)
{
	return D3DERR_INVALIDCALL;
}
HRESULT Device::SetPixelShaderConstantB(UINT, const BOOL *, UINT)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetPixelShaderConstantB: boolean registers are not built\n");
}
HRESULT Device::GetPixelShaderConstantB(UINT, BOOL *, UINT)
{
	return D3DERR_INVALIDCALL;
}

Program *Device::ShaderProgram(VertexDecl *decl, GLenum mode)
{
	// The fixed-function side of a half-shader program depends on the state key; a program of two
	// shaders only on the wrapping states, which stand while m_keyEpoch does.
	const std::pair<Shader *, Shader *> shaders(m_s.vs, m_s.ps);
	if (m_s.vs && m_s.ps && m_lastLinked && m_lastLinkedEpoch == m_keyEpoch && m_lastLinkedMode == mode &&
	    m_lastLinkedShaders == shaders)
		return m_lastLinked;
	m_lastLinkedEpoch = m_keyEpoch;
	m_lastLinkedMode = mode;
	FfpKey key;
	if (m_s.vs && m_s.ps) {
		memset(&key, 0, sizeof key);
	} else {
		key = MakeFfpKey(m_s, decl, !m_s.vs, !m_s.ps);
		if (!m_clipControl)
			key.words[0] |= 1 << 12;
	}
	WrapKey(m_s, mode, m_s.vs, m_s.ps, key);
	if (m_lastLinked && m_lastLinkedShaders == shaders && memcmp(&m_lastLinkedKey, &key, sizeof key) == 0)
		return m_lastLinked;
	auto id = std::make_pair(shaders, key);
	auto it = m_linked.find(id);
	if (it != m_linked.end()) {
		m_lastLinked = it->second.get(), m_lastLinkedShaders = shaders, m_lastLinkedKey = key;
		return it->second.get();
	}
	std::unique_ptr<Program> p(new Program);
	p->vs = m_s.vs;
	p->ps = m_s.ps;
	p->ffVs = !m_s.vs;
	p->ffPs = !m_s.ps;
	// Under a wrapping geometry stage the vertex side is compiled anew with renamed outputs.
	bool wrap = key.words[D3D9_KEY_WRAP] != 0;
	GLuint vs = 0, gs = 0;
	if (wrap)
		CompileWrapStages(m_s.vs ? m_s.vs->m_glsl : FfpVertexSource(key), key, vs, gs);
	else
		vs = m_s.vs ? m_s.vs->m_glShader : CompileShader(GL_VERTEX_SHADER, FfpVertexSource(key));
	GLuint fs = m_s.ps ? m_s.ps->m_glShader : CompileShader(GL_FRAGMENT_SHADER, FfpFragmentSource(key));
	p->prog = LinkProgram(vs, fs, decl, m_s.vs ? &m_s.vs->m_blob : nullptr, gs);
	if ((wrap || !m_s.vs) && vs)
		glDeleteShader(vs);
	if (gs)
		glDeleteShader(gs);
	if (!m_s.ps && fs)
		glDeleteShader(fs);
	if (p->prog) {
		ResolveFfLocations(p.get());
		p->posFixLoc = glGetUniformLocation(p->prog, "u_d3d9PosFix");
		p->alphaTestLoc = glGetUniformLocation(p->prog, "u_d3d9AlphaTest");
		glUseProgram(p->prog);
		for (Shader *s : {m_s.vs, m_s.ps}) {
			if (!s)
				continue;
			for (uint32_t i = 0; i < s->m_blob.samplerCount; ++i) {
				GLint l = glGetUniformLocation(p->prog, s->m_blob.String(s->m_blob.samplers[i].name));
				if (l >= 0)
					glUniform1i(l, (GLint)s->m_blob.samplers[i].stage);
			}
			if (s->m_blob.globalBlockName) {
				std::string name = s->m_blob.globalBlockName;
				if (s->m_vertex)
					name += "_VS";
				GLuint bi = glGetUniformBlockIndex(p->prog, name.c_str());
				GLuint &ubo = s->m_vertex ? p->vsUbo : p->psUbo;
				(s->m_vertex ? p->vsBlockIndex : p->psBlockIndex) = bi;
				if (bi != GL_INVALID_INDEX) {
					glUniformBlockBinding(p->prog, bi, s->m_vertex ? 0 : 1);
					glGenBuffers(1, &ubo);
					glBindBuffer(GL_UNIFORM_BUFFER, ubo);
					m_uboGeneric = ubo;
					glBufferData(GL_UNIFORM_BUFFER, s->m_blob.globalBlockSize, nullptr, GL_STREAM_DRAW);
				}
			}
		}
		m_curProg = nullptr;
	}
	Program *r = p.get();
	m_linked[id] = std::move(p);
	m_lastLinked = r, m_lastLinkedShaders = shaders, m_lastLinkedKey = key;
	return r;
}

// Sends what changed since this program's last draw: the two wrapper uniforms when their values
// differ, and of each constant block only the registers set to new values since the program's
// last upload, as one range from the first to the last (a draw that moves one matrix sends 64
// bytes; a draw after no change sends nothing and converts nothing). Uniform locations were
// found once, at link.
void Device::UploadShaderConstants(Program *p)
{
	if (p->posFixLoc >= 0) {
		const D3DVIEWPORT9 &vp = m_s.viewport;
		const float v[4] = {2.f * kHalfPixelX / vp.Width, -2.f * kHalfPixelY / vp.Height, m_clipControl ? 0.f : 1.f,
		                    0.f};
		if (!p->posFixValid || memcmp(v, p->posFixSent, sizeof v) != 0) {
			glUniform4fv(p->posFixLoc, 1, v);
			memcpy(p->posFixSent, v, sizeof v);
			p->posFixValid = true;
		}
	}
	if (p->alphaTestLoc >= 0) {
		DWORD func = m_s.rs[D3DRS_ALPHATESTENABLE] ? m_s.rs[D3DRS_ALPHAFUNC] : 0;
		const float v[4] = {(float)(func >= 1 && func <= 8 ? func : 8), (float)(m_s.rs[D3DRS_ALPHAREF] & 0xff), 0.f,
		                    0.f};
		if (!p->alphaTestValid || memcmp(v, p->alphaTestSent, sizeof v) != 0) {
			glUniform4fv(p->alphaTestLoc, 1, v);
			memcpy(p->alphaTestSent, v, sizeof v);
			p->alphaTestValid = true;
		}
	}
	for (Shader *s : {p->vs, p->ps}) {
		if (!s || !s->m_blob.globalBlockName)
			continue;
		const bool vertex = s->m_vertex;
		GLuint ubo = vertex ? p->vsUbo : p->psUbo;
		if (!ubo)
			continue;
		std::vector<uint8_t> &block = vertex ? p->vsSent : p->psSent;
		uint64_t &seen = vertex ? p->vsSeen : p->psSeen;
		// The first upload sends the whole block: registers never set read as zeros.
		const bool all = seen == 0 || block.size() != s->m_blob.globalBlockSize;
		if (all) {
			block.assign(s->m_blob.globalBlockSize, 0);
			seen = 0;
		}
		if (all || seen < (vertex ? m_vsConstLast : m_psConstLast)) {
			const float(*regs)[4] = vertex ? m_s.vsConst : m_s.psConst;
			const uint64_t *at = vertex ? m_vsConstAt : m_psConstAt;
			const UINT nregs = vertex ? D3D9_MAX_VS_CONST : D3D9_MAX_PS_CONST;
			size_t lo = all ? 0 : block.size(), hi = all ? block.size() : 0;
			for (uint32_t i = 0; i < s->m_blob.runCount; ++i) {
				const D3D9ShaderBlobRun &r = s->m_blob.runs[i];
				if (r.reg >= nregs || (at[r.reg] <= seen && !all))
					continue;
				uint32_t c = 0;
				for (; c < r.components && c < 4; ++c) {
					size_t to = r.glOffset + 4 * c;
					if (to + 4 > block.size())
						break;
					float v = regs[r.reg][c];
					if (r.kind == D3D9_RUN_INT) {
						int32_t iv = (int32_t)v;
						memcpy(&block[to], &iv, 4);
					} else if (r.kind == D3D9_RUN_BOOL) {
						uint32_t bv = v != 0.f;
						memcpy(&block[to], &bv, 4);
					} else {
						memcpy(&block[to], &v, 4);
					}
				}
				if (c) {
					lo = std::min<size_t>(lo, r.glOffset);
					hi = std::max<size_t>(hi, r.glOffset + 4 * c);
				}
			}
			if (lo < hi) {
				lo &= ~(size_t)15; // whole registers
				hi = std::min(block.size(), (hi + 15) & ~(size_t)15);
				if (m_uboGeneric != ubo) {
					glBindBuffer(GL_UNIFORM_BUFFER, ubo);
					m_uboGeneric = ubo;
				}
				glBufferSubData(GL_UNIFORM_BUFFER, (GLintptr)lo, (GLsizeiptr)(hi - lo), block.data() + lo);
			}
			seen = m_constClock;
		}
		GLuint &bound = m_uboBound[vertex ? 0 : 1];
		if (bound != ubo) {
			glBindBufferBase(GL_UNIFORM_BUFFER, vertex ? 0 : 1, ubo);
			bound = m_uboGeneric = ubo;
		}
	}
}

} // namespace d3d9gl
