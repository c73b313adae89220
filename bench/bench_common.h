// bench_common.h: what the benchmarks share: a hidden window holding a Direct3D device
// (SDL's offscreen driver without a display), a second raw OpenGL context on the same window
// for the anchors, and the anchors' shader program.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

struct BENCH_CDevice
{
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr; // the device's own context

	// A w × h window with an X8R8G8B8 device (D24S8 depth when `depth`), presenting at once.
	// False, with a line on stderr, when there is none.
	bool Open(const char *title, int w, int h, bool depth = true)
	{
		if (!getenv("DISPLAY"))
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
		if (SDL_Init(SDL_INIT_VIDEO) != 0)
		{
			fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
			return false;
		}
		win = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
		d3d = Direct3DCreate9(D3D_SDK_VERSION);
		D3DPRESENT_PARAMETERS pp = {};
		pp.BackBufferWidth = w;
		pp.BackBufferHeight = h;
		pp.BackBufferFormat = D3DFMT_X8R8G8B8;
		pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
		pp.Windowed = TRUE;
		pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
		pp.AutoDepthStencilFormat = D3DFMT_D24S8;
		pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
		if (!win || !d3d ||
		    d3d->CreateDevice(0, D3DDEVTYPE_HAL, WIN_HwndFromSdl(win), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
		                      &dev) != D3D_OK)
		{
			fprintf(stderr, "no Direct3D device\n");
			return false;
		}
		devCtx = SDL_GL_GetCurrentContext();
		return true;
	}
};

// A second context on the window, made current; null when none.
inline SDL_GLContext BENCH_RawContext(SDL_Window *win)
{
	SDL_GLContext ctx = SDL_GL_CreateContext(win);
	if (ctx)
		SDL_GL_MakeCurrent(win, ctx);
	return ctx;
}

// The anchors' program from GLSL 3.30 sources, in use; 0 when it does not link.
inline GLuint BENCH_Program(const char *vs, const char *fs)
{
	GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
	glShaderSource(v, 1, &vs, nullptr);
	glShaderSource(f, 1, &fs, nullptr);
	glCompileShader(v);
	glCompileShader(f);
	GLuint prog = glCreateProgram();
	glAttachShader(prog, v);
	glAttachShader(prog, f);
	glLinkProgram(prog);
	glDeleteShader(v);
	glDeleteShader(f);
	GLint linked = 0;
	glGetProgramiv(prog, GL_LINK_STATUS, &linked);
	if (!linked)
	{
		glDeleteProgram(prog);
		return 0;
	}
	glUseProgram(prog);
	return prog;
}

// The anchors' colour target: a w × h RGBA8 renderbuffer on a new framebuffer, bound, with the
// viewport over it. `fbo` and `rb` receive the names.
inline void BENCH_ColourTarget(int w, int h, GLuint *fbo, GLuint *rb)
{
	glGenFramebuffers(1, fbo);
	glGenRenderbuffers(1, rb);
	glBindRenderbuffer(GL_RENDERBUFFER, *rb);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
	glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *rb);
	glViewport(0, 0, w, h);
}

// Draws one frame untimed (programs compiled, caches filled), then times frames of `items` items.
template <class Frame> void BENCH_TimeFrames(benchmark::State &st, int64_t items, Frame frame)
{
	frame();
	for (auto _ : st)
		frame();
	st.SetItemsProcessed(st.iterations() * items);
}
