// particles.cpp: 45 emitters x 1000 live particles updated and drawn per frame at 640x480,
// headless (SDL offscreen, llvmpipe without a GPU): the engine's particle pool (emitter update,
// camera-facing quads built on the processor, the shared dynamic buffer refilled with
// D3DLOCK_DISCARD in batches of 1024) against a minimal direct OpenGL loop drawing the same
// 45,000 quads (positions moved by the same velocity step, quads built from the same view axes)
// from one orphaned buffer with glDrawElements. Each iteration is one frame: clear, update,
// draw, finish; frames per second are reported as items per second.
#include "gfx/g_particle.h"
#include "gfx/gs_renderState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_window.h"
#include "sys/s_random.h"

#include <SDL.h>
#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int W = 640, H = 480, EMITTERS = 45, PARTICLES = 1000;
// A fixed step rather than measured time, so both benchmarks advance the particles equally per
// frame however long a frame takes.
const float DT = 1.0f / 60;

// 32 bytes: position at offset 0, colour at 12, two texture coordinate pairs from 16. RawInit
// hard-codes the 12, so a member added before color must change it there too.
struct Vertex
{
	float x, y, z;
	uint32_t color;
	float u0, v0, u1, v1;
};

// Holds two contexts on one window, one for the engine's device and one for direct OpenGL. The
// pool is spawned before RawInit runs, because the index buffer is sized from the particles copied
// out of it.
struct Setup
{
	BENCH_CDevice dx;
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	G_particle_desc_s desc{};
	// Direct OpenGL objects (in rawCtx) and the anchor's particles.
	GLuint prog = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, rb = 0;
	// Parallel arrays, one entry per particle. They are copied before any Update, so both sides
	// start from the same positions.
	std::vector<D3DXVECTOR3> pos, vel;
	std::vector<Vertex> verts;
	// Stays false on any early return, and both benchmarks then skip instead of touching null
	// pointers.
	bool ok = false;

	Setup()
	{
		if (!dx.Open("particles", W, H, false))
			return;
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		G_SetDevice(dev);
		G_CParticleQuads::RestoreDeviceObjects(PARTICLE_BATCH);
		SYS_RandTableFill(SYS_RAND_TABLE_SIZE);

		// A blast of 1000 particles per emitter, spread over the screen, drifting slowly, alive
		// for ever; a constant colour and size (the plainest drawing variant).
		desc.emission = PARTICLE_EMIT_BLAST;
		desc.emit_at_once.start.base = PARTICLES;
		desc.emit_at_once.Finish();
		desc.speed.start.base = 0.05f;
		desc.speed.Finish();
		desc.size.start.base = 0.01f;
		desc.size.Finish();
		desc.color.start.base = 0xFFFFC040;
		desc.color.Finish();
		desc.emiter_pos.start.random_kind = 1;
		desc.emiter_pos.start.base = D3DXVECTOR3(-1, -1, 0.5f);
		desc.emiter_pos.start.spread = D3DXVECTOR3(2, 2, 0);
		desc.emiter_pos.Finish();
		desc.emiter_direction.start.spread = D3DXVECTOR3(0, 6.2831853f, 0);
		desc.emiter_direction.Finish();
		g_particlePool.Init(EMITTERS, PARTICLES + 1);
		for (int i = 0; i < EMITTERS; i++)
			g_particlePool.Spawn(&desc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
		for (int i = 0; i < EMITTERS; i++)
			for (int k = 0; k < g_particlePool.Get(i)->Count(); k++) {
				pos.push_back(g_particlePool.Get(i)->particles[k].pos);
				// The 0.05 repeats the base of desc.speed; change them together or the two sides
				// drift at different rates.
				vel.push_back(g_particlePool.Get(i)->states[k].velocity * 0.05f);
			}
		verts.resize(pos.size() * 4);
		ok = RawInit() && pos.size() == (size_t)EMITTERS * PARTICLES;
		if (pos.size() != (size_t)EMITTERS * PARTICLES)
			fprintf(stderr, "%zu particles live\n", pos.size());
	}

	// Leaves the program, vertex array and buffers bound in rawCtx. BM_DirectOpenGL binds nothing
	// itself and relies on this.
	bool RawInit()
	{
		rawCtx = BENCH_RawContext(win);
		if (!rawCtx)
			return false;
		static const char *vs = "#version 330\n"
		                        "layout(location = 0) in vec3 pos; layout(location = 1) in vec4 col;\n"
		                        "out vec4 c; void main() { c = col; gl_Position = vec4(pos, 1.0); }\n";
		static const char *fs = "#version 330\n in vec4 c; out vec4 o; void main() { o = c; }\n";
		GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
		glShaderSource(v, 1, &vs, nullptr);
		glShaderSource(f, 1, &fs, nullptr);
		glCompileShader(v);
		glCompileShader(f);
		prog = glCreateProgram();
		glAttachShader(prog, v);
		glAttachShader(prog, f);
		glLinkProgram(prog);
		glUseProgram(prog);
		BENCH_ColourTarget(W, H, &fbo, &rb);
		glGenVertexArrays(1, &vao);
		// Bound before the attribute and index buffer calls, since the vertex array records both.
		glBindVertexArray(vao);
		glGenBuffers(1, &vbo);
		glBindBuffer(GL_ARRAY_BUFFER, vbo);
		glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void *)0);
		// GL_BGRA matches Direct3D's colour order: 0xFFFFC040 lies in little-endian memory as 40
		// C0 FF FF and reads as red 1.0, green 0.75, blue 0.25, alpha 1.0.
		glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void *)12);
		glEnableVertexAttribArray(0);
		glEnableVertexAttribArray(1);
		// 32-bit indices are needed: 45,000 quads have 180,000 vertices, beyond the 65,536 that 16
		// bits can address.
		std::vector<uint32_t> idx(pos.size() * 6);
		for (size_t q = 0; q < pos.size(); q++) {
			const uint32_t b = (uint32_t)(4 * q);
			// Two triangles sharing the diagonal b to b + 2; quad 1 gives 4, 5, 6 and 7, 4, 6.
			const uint32_t quad[6] = {b, b + 1, b + 2, b + 3, b, b + 2};
			std::copy(quad, quad + 6, &idx[q * 6]);
		}
		glGenBuffers(1, &ibo);
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
		glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
		// Compile and link status is not queried; a program that failed to link shows up here,
		// through the error glUseProgram raises.
		return glGetError() == GL_NO_ERROR;
	}
};

// Built on the first call, outside the timed loops, and shared by both benchmarks. A failed setup
// is not retried.
Setup &Get()
{
	static Setup s;
	return s;
}

void BM_ParticlePool(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	// Setup creates the raw context last, so the device's own must be made current before any
	// device call.
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	// With identity view and projection, positions are already clip coordinates, -1 to 1 across
	// the target, as in the raw vertex shader.
	D3DXMATRIX id;
	D3DXMatrixIdentity(&id);
	G_renderState.view = id;
	s.dev->SetTransform(D3DTS_VIEW, &id);
	s.dev->SetTransform(D3DTS_PROJECTION, &id);
	s.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
	s.dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
	// Takes the vertex colour alone, like the raw fragment shader.
	s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	s.dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
	auto frame = [&] {
		s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
		s.dev->BeginScene();
		for (int i = 0; i < EMITTERS; i++) {
			G_CParticleEmitter *e = g_particlePool.Get(i);
			e->Update(DT, nullptr, nullptr, nullptr);
			G_ParticlePoolRender(i, nullptr);
		}
		s.dev->EndScene();
		// Waits for the drawing to end; otherwise a frame would time little more than queueing
		// commands.
		glFinish();
	};
	// One untimed frame keeps first-use costs out of the measurement.
	frame();
	for (auto _ : st)
		frame();
	st.SetItemsProcessed(st.iterations());
	st.counters["quads"] = (double)EMITTERS * g_particlePool.Get(0)->Count();
}

void BM_DirectOpenGL(benchmark::State &st)
{
	Setup &s = Get();
	if (!s.ok)
		return st.SkipWithError("no device");
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	const D3DXVECTOR3 r(1, 0, 0), u(0, 1, 0);
	// Size and colour repeat desc.size and desc.color from Setup and must follow them for the
	// drawing to match.
	const float size = 0.01f;
	const uint32_t colour = 0xFFFFC040;
	auto frame = [&] {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		Vertex *v = s.verts.data();
		for (size_t i = 0; i < s.pos.size(); i++, v += 4) {
			// Positions carry over from frame to frame and between calls of the benchmark.
			s.pos[i] += s.vel[i] * DT;
			const D3DXVECTOR3 &p = s.pos[i];
			// A diamond with corners left, top, right and bottom of the centre. At size 0.01 it
			// spans 0.02 clip units each way, about 6.4 by 4.8 pixels at 640x480.
			const D3DXVECTOR3 c[4] = {p - r * size, p + u * size, p + r * size, p - u * size};
			for (int k = 0; k < 4; k++)
				v[k] = {c[k].x, c[k].y, c[k].z, colour, 0, 0, 0, 0};
		}
		// 180,000 vertices of 32 bytes, so 5,760,000 bytes are uploaded each frame.
		const GLsizeiptr bytes = (GLsizeiptr)(s.verts.size() * sizeof(Vertex));
		glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW); // orphan
		glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, s.verts.data());
		glDrawElements(GL_TRIANGLES, (GLsizei)(s.pos.size() * 6), GL_UNSIGNED_INT, nullptr);
		glFinish();
	};
	frame();
	for (auto _ : st)
		frame();
	st.SetItemsProcessed(st.iterations());
	st.counters["quads"] = (double)s.pos.size();
}

// Wall time, because processor time of the calling thread misses the wait in glFinish and work
// done on the renderer's own threads.
BENCHMARK(BM_ParticlePool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
