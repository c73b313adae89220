// effect_draw.cpp: 10,000 draws per frame of a small textured quad, each with its own world
// matrix, headless (SDL offscreen, llvmpipe without a GPU). Ours: one effect pass, SetMatrix +
// CommitChanges + DrawPrimitive per draw. Anchor: a direct OpenGL loop (own context) with the
// equivalent GLSL, glUniformMatrix4fv + glDrawArrays per draw. Each iteration is one frame.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// DRAWS fixes both the number of stored matrices and the length of both draw loops, so the two
// benchmarks submit the same quads.
const int W = 256, H = 256, DRAWS = 10000;

const char kEffect[] = "float4x4 g_mWorldViewProjection;\n"
                       "texture g_tx;\n"
                       "sampler2D s = sampler_state { Texture = <g_tx>; MinFilter = Point; MagFilter = Point; };\n"
                       "void VS(float4 p : POSITION, float2 uv : TEXCOORD0, out float4 o : POSITION,\n"
                       "        out float2 t : TEXCOORD0) { o = mul(p, g_mWorldViewProjection); t = uv; }\n"
                       "float4 PS(float2 t : TEXCOORD0) : COLOR0 { return tex2D(s, t); }\n"
                       "technique T { pass P { CullMode = None; ZEnable = false;\n"
                       "  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }\n";

// Five packed floats, 20 bytes, with the position at 0 and the texture coordinate at 12. The FVF
// code and the GL attribute offsets both rely on this order.
struct Vertex
{
	float x, y, z, u, v;
};
// Strip order: two left corners, then two right ones, so four vertices make two triangles. v is 0
// at the top edge, where y is 1.
const Vertex kQuad[4] = {{-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};

// World matrix of draw i: a small quad somewhere on the target.
D3DXMATRIX World(int i)
{
	D3DXMATRIX s, t;
	D3DXMatrixScaling(&s, 0.02f, 0.02f, 1);
	// The remainders run from 0 to 189, so offsets stay within -0.95 to 0.94 and the quad, 0.02 to
	// either side, stays inside clip space. For i = 1 the centre is (-0.58, -0.42).
	D3DXMatrixTranslation(&t, float((i * 37) % 190) / 100.0f - 0.95f, float((i * 53) % 190) / 100.0f - 0.95f, 0);
	// With row vectors the left factor applies first: scale, then move. The other order would
	// shrink the offset too and pile the quads up at the centre.
	return s * t;
}

// One window with two GL contexts, the device's and a plain one, both drawing the same matrices.
// ok becomes true only if the constructor reaches RawInit and that succeeds; the benchmarks test
// it before touching anything else.
struct Setup
{
	BENCH_CDevice dx;
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	ID3DXEffect *fx = nullptr;
	IDirect3DTexture9 *tex = nullptr;
	IDirect3DVertexBuffer9 *vb = nullptr;
	GLuint prog = 0, vao = 0, vbo = 0, glTex = 0, fbo = 0, rb = 0;
	GLint uWvp = -1;
	std::vector<D3DXMATRIX> worlds;
	bool ok = false;

	Setup()
	{
		if (!dx.Open("effect draw", W, H, false))
			return;
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		ID3DXBuffer *errors = nullptr;
		// The length leaves out the string's terminating zero.
		if (FAILED(D3DXCreateEffect(dev, kEffect, sizeof kEffect - 1, nullptr, nullptr, 0, nullptr, &fx, &errors))) {
			fprintf(stderr, "%s\n", errors ? (const char *)errors->GetBufferPointer() : "effect failed");
			return;
		}
		dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
		D3DLOCKED_RECT lr;
		tex->LockRect(0, &lr, nullptr, 0);
		// Rows are stepped by Pitch, which may exceed the 16 bytes of four texels. The parity of x
		// ^ y gives a checkerboard: (0,0) is 0xFF0040FF and (1,0) is 0xFFFF8000.
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				((DWORD *)((uint8_t *)lr.pBits + y * lr.Pitch))[x] = ((x ^ y) & 1) ? 0xFFFF8000 : 0xFF0040FF;
		tex->UnlockRect(0);
		fx->SetTexture("g_tx", tex);
		dev->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb,
		                        nullptr);
		void *p = nullptr;
		vb->Lock(0, 0, &p, 0);
		memcpy(p, kQuad, sizeof kQuad);
		vb->Unlock();
		// The matrices are built ahead, so their cost stays out of both timings.
		for (int i = 0; i < DRAWS; ++i)
			worlds.push_back(World(i));
		ok = RawInit();
	}

	bool RawInit()
	{
		rawCtx = BENCH_RawContext(win);
		if (!rawCtx)
			return false;
		// The effect's shaders in GLSL: D3D's row vector times the matrix, a texture fetch.
		static const char *vs = "#version 330\n"
		                        "layout(location = 0) in vec3 pos; layout(location = 1) in vec2 uv;\n"
		                        "uniform mat4 wvp; out vec2 t;\n"
		                        "void main() { t = uv; gl_Position = wvp * vec4(pos, 1.0); }\n";
		static const char *fs = "#version 330\n"
		                        "in vec2 t; uniform sampler2D s; out vec4 o;\n"
		                        "void main() { o = texture(s, t); }\n";
		prog = BENCH_Program(vs, fs);
		if (!prog)
			return false;
		glUseProgram(prog);
		uWvp = glGetUniformLocation(prog, "wvp");
		glUniform1i(glGetUniformLocation(prog, "s"), 0);
		// The same checkerboard as the D3D texture, written out row by row.
		const DWORD texels[16] = {0xFF0040FF, 0xFFFF8000, 0xFF0040FF, 0xFFFF8000, 0xFFFF8000, 0xFF0040FF,
		                          0xFFFF8000, 0xFF0040FF, 0xFF0040FF, 0xFFFF8000, 0xFF0040FF, 0xFFFF8000,
		                          0xFFFF8000, 0xFF0040FF, 0xFFFF8000, 0xFF0040FF};
		glGenTextures(1, &glTex);
		glBindTexture(GL_TEXTURE_2D, glTex);
		// A little-endian ARGB DWORD lies in memory as B, G, R, A, hence GL_BGRA. Only level 0
		// exists, so the minifying filter must be one without mipmaps.
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		BENCH_ColourTarget(W, H, &fbo, &rb);
		glGenVertexArrays(1, &vao);
		glBindVertexArray(vao);
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
		// The attribute pointers record the buffer bound at this moment, so vbo has to be bound
		// first.
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)0);
		glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)12);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		return glGetError() == GL_NO_ERROR;
	}
};

// Built on the first call and shared by both benchmarks; a failed setup is kept and not tried
// again.
Setup &Get()
{
	static Setup s;
	return s;
}

void BM_EffectSetMatrixCommitDraw(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	// The other benchmark leaves its own context current, so each one selects its context before
	// drawing.
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	s.dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
	s.dev->SetStreamSource(0, s.vb, 0, sizeof(Vertex));
	auto frame = [&] {
		s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff202020, 1.f, 0);
		s.dev->BeginScene();
		UINT passes = 0;
		s.fx->Begin(&passes, 0);
		s.fx->BeginPass(0);
		for (int i = 0; i < DRAWS; ++i) {
			s.fx->SetMatrix("g_mWorldViewProjection", &s.worlds[i]);
			// Inside a pass, a parameter set on the effect reaches the device only on
			// CommitChanges; without it the draw would use an earlier matrix.
			s.fx->CommitChanges();
			s.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
		}
		s.fx->EndPass();
		s.fx->End();
		s.dev->EndScene();
		// Waits for the rendering to end, so the time covers drawing and not just queueing
		// commands.
		glFinish();
	};
	BENCH_TimeFrames(st, DRAWS, frame);
}

void BM_DirectOpenGLUniformMatrix(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	auto frame = [&] {
		// 0.125 is stored as 32 in eight bits, the 0x20 of the D3D clear.
		glClearColor(0.125f, 0.125f, 0.125f, 1.f);
		glClear(GL_COLOR_BUFFER_BIT);
		for (int i = 0; i < DRAWS; ++i) {
			// No transpose is asked for: GL reads the D3D rows as columns, which makes wvp * v in
			// GLSL equal to the row vector times the matrix.
			glUniformMatrix4fv(s.uWvp, 1, GL_FALSE, &s.worlds[i].m[0][0]);
			glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		}
		glFinish();
	};
	BENCH_TimeFrames(st, DRAWS, frame);
}

// Wall time is used because a software rasteriser works in threads that the calling thread's CPU
// time leaves out.
BENCHMARK(BM_EffectSetMatrixCommitDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectOpenGLUniformMatrix)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
