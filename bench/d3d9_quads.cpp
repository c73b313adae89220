// d3d9_quads.cpp: textured, alpha-blended quads per second at 640x480, headless (SDL offscreen,
// llvmpipe on a machine without a GPU). Three ways of drawing the same quads, one call per quad:
// the Direct3D device's DrawPrimitiveUP; the device's dynamic vertex buffer filled with
// D3DLOCK_NOOVERWRITE and renewed with D3DLOCK_DISCARD when full (the device gathers both into
// runs of few GL draws); and two direct OpenGL anchors (own context, one program): a minimal loop
// with one streaming buffer written unsynchronised and one GL draw per quad, and the batched form,
// every quad of the frame written into the buffer at once and drawn with one indexed GL draw, the
// physical limit of any layer that takes one call per quad.
// Each iteration is one frame: clear, N quads, finish. The argument pair is (quads per frame,
// quad edge in pixels): small quads show the cost per call, large ones the cost per pixel.
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int W = 640, H = 480, TEX = 64;

struct Vertex
{
	float x, y, z, rhw;
	DWORD color;
	float u, v;
};
const DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Quad i of a frame: positions spread over the target, colours half transparent.
void MakeQuad(int i, int edge, Vertex *v)
{
	float x = (float)((i * 37) % (W - edge)), y = (float)((i * 53) % (H - edge)), e = (float)edge;
	DWORD c = 0x80000000u | (DWORD)((i * 0x3f1f7) & 0xffffff);
	v[0] = {x, y, 0.5f, 1.f, c, 0.f, 0.f};
	v[1] = {x + e, y, 0.5f, 1.f, c, 1.f, 0.f};
	v[2] = {x, y + e, 0.5f, 1.f, c, 0.f, 1.f};
	v[3] = {x + e, y + e, 0.5f, 1.f, c, 1.f, 1.f};
}

std::vector<uint8_t> Checker()
{
	std::vector<uint8_t> p(TEX * TEX * 4);
	for (int y = 0; y < TEX; ++y)
		for (int x = 0; x < TEX; ++x) {
			uint8_t *q = &p[(y * TEX + x) * 4];
			bool on = ((x >> 3) ^ (y >> 3)) & 1;
			q[0] = on ? 255 : 40, q[1] = on ? 200 : 90, q[2] = on ? 100 : 160, q[3] = on ? 255 : 128;
		}
	return p;
}

struct Setup
{
	BENCH_CDevice dx;
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	IDirect3DTexture9 *tex = nullptr;
	IDirect3DVertexBuffer9 *vb = nullptr;
	UINT vbVerts = 4096, vbPos = 0;
	// Direct OpenGL objects (in rawCtx).
	GLuint prog = 0, vao = 0, vbo = 0, glTex = 0, fbo = 0, rbColor = 0;
	UINT glPos = 0, glCap = 1u << 20;
	bool ok = false;

	Setup()
	{
		if (!dx.Open("d3d9 quads", W, H))
			return;
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		std::vector<uint8_t> img = Checker();
		dev->CreateTexture(TEX, TEX, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
		D3DLOCKED_RECT lr;
		tex->LockRect(0, &lr, nullptr, 0);
		for (int y = 0; y < TEX; ++y)
			memcpy((uint8_t *)lr.pBits + y * lr.Pitch, &img[y * TEX * 4], TEX * 4);
		tex->UnlockRect(0);
		dev->CreateVertexBuffer(vbVerts * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
		                        D3DPOOL_DEFAULT, &vb, nullptr);
		ok = RawInit(img) && tex && vb;
	}

	bool RawInit(const std::vector<uint8_t> &img)
	{
		rawCtx = BENCH_RawContext(win);
		if (!rawCtx)
			return false;
		static const char *vs = "#version 330\n"
		                        "layout(location = 0) in vec4 pos; layout(location = 1) in vec4 col;\n"
		                        "layout(location = 2) in vec2 uv; uniform vec2 size;\n"
		                        "out vec4 c; out vec2 t;\n"
		                        "void main() { c = col; t = uv;\n"
		                        "  gl_Position = vec4((pos.x + 0.5) / size.x * 2.0 - 1.0,\n"
		                        "                     (pos.y + 0.5) / size.y * 2.0 - 1.0, pos.z, 1.0); }\n";
		static const char *fs = "#version 330\n"
		                        "in vec4 c; in vec2 t; uniform sampler2D s; out vec4 o;\n"
		                        "void main() { o = texture(s, t) * c; }\n";
		prog = BENCH_Program(vs, fs);
		if (!prog)
			return false;
		glUseProgram(prog);
		glUniform2f(glGetUniformLocation(prog, "size"), (float)W, (float)H);
		glUniform1i(glGetUniformLocation(prog, "s"), 0);
		glGenTextures(1, &glTex);
		glBindTexture(GL_TEXTURE_2D, glTex);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEX, TEX, 0, GL_BGRA, GL_UNSIGNED_BYTE, img.data());
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		BENCH_ColourTarget(W, H, &fbo, &rbColor);
		glGenVertexArrays(1, &vao);
		glBindVertexArray(vao);
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, glCap, nullptr, GL_STREAM_DRAW);
		glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)0);
		glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void *)16);
		glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)20);
		for (int i = 0; i < 3; ++i)
			glEnableVertexAttribArray(i);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		return glGetError() == GL_NO_ERROR;
	}

	void DeviceStates()
	{
		SDL_GL_MakeCurrent(win, devCtx);
		dev->SetFVF(kFvf);
		dev->SetTexture(0, tex);
		dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
		dev->SetRenderState(D3DRS_LIGHTING, FALSE);
		dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
		dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
		dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
		dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
		dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
	}
};

Setup &Get()
{
	static Setup s;
	return s;
}

// Vertices of every quad of a frame, made once so the loops measure drawing only.
const std::vector<Vertex> &Quads(int n, int edge)
{
	static std::vector<Vertex> v;
	static int madeN = -1, madeEdge = -1;
	if (madeN != n || madeEdge != edge) {
		v.resize((size_t)n * 4);
		for (int i = 0; i < n; ++i)
			MakeQuad(i, edge, &v[(size_t)i * 4]);
		madeN = n, madeEdge = edge;
	}
	return v;
}

void BM_DeviceDrawPrimitiveUP(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	const int n = (int)st.range(0);
	const std::vector<Vertex> &q = Quads(n, (int)st.range(1));
	s.DeviceStates();
	auto frame = [&] {
		s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff202020, 1.f, 0);
		s.dev->BeginScene();
		for (int i = 0; i < n; ++i)
			s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &q[(size_t)i * 4], sizeof(Vertex));
		s.dev->EndScene();
		glFinish();
	};
	BENCH_TimeFrames(st, n, frame);
}

void BM_DeviceDynamicVertexBuffer(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	const int n = (int)st.range(0);
	const std::vector<Vertex> &q = Quads(n, (int)st.range(1));
	s.DeviceStates();
	s.dev->SetStreamSource(0, s.vb, 0, sizeof(Vertex));
	auto frame = [&] {
		s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff202020, 1.f, 0);
		s.dev->BeginScene();
		for (int i = 0; i < n; ++i) {
			DWORD flags = D3DLOCK_NOOVERWRITE;
			if (s.vbPos + 4 > s.vbVerts) {
				s.vbPos = 0;
				flags = D3DLOCK_DISCARD;
			}
			void *p = nullptr;
			s.vb->Lock(s.vbPos * sizeof(Vertex), 4 * sizeof(Vertex), &p, flags);
			memcpy(p, &q[(size_t)i * 4], 4 * sizeof(Vertex));
			s.vb->Unlock();
			s.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, s.vbPos, 2);
			s.vbPos += 4;
		}
		s.dev->EndScene();
		glFinish();
	};
	BENCH_TimeFrames(st, n, frame);
}

void BM_DirectOpenGL(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	const int n = (int)st.range(0);
	const std::vector<Vertex> &q = Quads(n, (int)st.range(1));
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	const UINT bytes = 4 * sizeof(Vertex);
	auto frame = [&] {
		glClearColor(0.125f, 0.125f, 0.125f, 1.f);
		glClear(GL_COLOR_BUFFER_BIT);
		for (int i = 0; i < n; ++i) {
			if (s.glPos + bytes > s.glCap) {
				glBufferData(GL_ARRAY_BUFFER, s.glCap, nullptr, GL_STREAM_DRAW);
				s.glPos = 0;
			}
			void *p =
			    glMapBufferRange(GL_ARRAY_BUFFER, s.glPos, bytes,
			                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
			memcpy(p, &q[(size_t)i * 4], bytes);
			glUnmapBuffer(GL_ARRAY_BUFFER);
			glDrawArrays(GL_TRIANGLE_STRIP, s.glPos / sizeof(Vertex), 4);
			s.glPos += bytes;
		}
		glFinish();
	};
	BENCH_TimeFrames(st, n, frame);
}

void BM_DirectOpenGLBatched(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	const int n = (int)st.range(0);
	const std::vector<Vertex> &q = Quads(n, (int)st.range(1));
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	// Two triangles per quad from its four corners, made once.
	std::vector<GLuint> idx((size_t)n * 6);
	for (int i = 0; i < n; ++i) {
		const GLuint b = (GLuint)i * 4, tri[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
		memcpy(&idx[(size_t)i * 6], tri, sizeof tri);
	}
	GLuint ibo = 0;
	glGenBuffers(1, &ibo);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(GLuint), idx.data(), GL_STATIC_DRAW);
	const UINT bytes = (UINT)(q.size() * sizeof(Vertex));
	auto frame = [&] {
		glClearColor(0.125f, 0.125f, 0.125f, 1.f);
		glClear(GL_COLOR_BUFFER_BIT);
		// A fresh store each frame: the draw of the last frame may still read the old one.
		glBufferData(GL_ARRAY_BUFFER, std::max(bytes, s.glCap), nullptr, GL_STREAM_DRAW);
		void *p = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
		memcpy(p, q.data(), bytes);
		glUnmapBuffer(GL_ARRAY_BUFFER);
		glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, nullptr);
		glFinish();
	};
	BENCH_TimeFrames(st, n, frame);
	s.glPos = s.glCap; // the streaming loop renews the store before its next quad
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glDeleteBuffers(1, &ibo);
}

#define QUAD_ARGS ->Args({1000, 8})->Args({1000, 32})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_DeviceDrawPrimitiveUP) QUAD_ARGS;
BENCHMARK(BM_DeviceDynamicVertexBuffer) QUAD_ARGS;
BENCHMARK(BM_DirectOpenGL) QUAD_ARGS;
BENCHMARK(BM_DirectOpenGLBatched) QUAD_ARGS;

} // namespace

BENCHMARK_MAIN();
