// bench_common.h: what the benchmarks share: a hidden window holding a Direct3D device
// (SDL's offscreen driver without a display), a second raw OpenGL context on the same window
// for the anchors, and the anchors' shader program; files read whole, and the anchors' Ogg
// decoding (vorbisfile over bytes in memory; Theora and Vorbis over libogg's pages).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The whole file at `path`; empty when it cannot be read.
inline std::string BENCH_ReadFile(const std::string &path)
{
	std::string out;
	FILE *f = fopen(path.c_str(), "rb");
	if (!f)
		return out;
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out.append(buf, n);
	fclose(f);
	return out;
}

// Bytes in memory read by vorbisfile: ov_open_callbacks(&cursor, &vf, nullptr, 0, BENCH_CursorCallbacks()).
struct BENCH_cursor_s
{
	const std::string *data;
	size_t pos;
};

inline const ov_callbacks &BENCH_CursorCallbacks()
{
	static const ov_callbacks cb = {
	    [](void *p, size_t size, size_t count, void *src) -> size_t {
		    BENCH_cursor_s *c = static_cast<BENCH_cursor_s *>(src);
		    const size_t n = std::min(size * count, c->data->size() - c->pos);
		    memcpy(p, c->data->data() + c->pos, n);
		    c->pos += n;
		    return size ? n / size : 0;
	    },
	    [](void *src, ogg_int64_t off, int whence) -> int {
		    BENCH_cursor_s *c = static_cast<BENCH_cursor_s *>(src);
		    const int64_t base = whence == SEEK_SET   ? 0
		                         : whence == SEEK_CUR ? (int64_t)c->pos
		                                              : (int64_t)c->data->size();
		    if (base + off < 0 || base + off > (int64_t)c->data->size())
			    return -1;
		    c->pos = (size_t)(base + off);
		    return 0;
	    },
	    nullptr, [](void *src) -> long { return (long)static_cast<BENCH_cursor_s *>(src)->pos; }};
	return cb;
}

// An Ogg file with a Theora and a Vorbis stream decoded by the libraries alone (libogg's pages,
// th_decode_*, libvorbis's synthesis), as the anchors do: bytes are fed in, and every page they
// complete is decoded, each picture handed to `picture(const th_ycbcr_buffer &)`, each run of
// sound to `sound(float **pcm, int frames, int channels)`.
class BENCH_COggAV
{
  public:
	// `maxPostprocessing`: the Theora decoder at its highest post-processing level.
	explicit BENCH_COggAV(bool maxPostprocessing = false) : m_maxPp(maxPostprocessing)
	{
		ogg_sync_init(&m_sync);
		th_info_init(&m_ti);
		th_comment_init(&m_tc);
		vorbis_info_init(&m_vi);
		vorbis_comment_init(&m_vc);
	}
	~BENCH_COggAV()
	{
		if (m_dec)
			th_decode_free(m_dec);
		th_setup_free(m_setup);
		if (m_vHeaders == 3) {
			vorbis_block_clear(&m_vb);
			vorbis_dsp_clear(&m_vd);
		}
		if (m_haveV)
			ogg_stream_clear(&m_vs);
		if (m_haveT)
			ogg_stream_clear(&m_ts);
		vorbis_comment_clear(&m_vc);
		vorbis_info_clear(&m_vi);
		th_comment_clear(&m_tc);
		th_info_clear(&m_ti);
		ogg_sync_clear(&m_sync);
	}
	BENCH_COggAV(const BENCH_COggAV &) = delete;
	BENCH_COggAV &operator=(const BENCH_COggAV &) = delete;

	template <class Picture, class Sound>
	void Feed(const char *data, size_t size, Picture picture, Sound sound)
	{
		memcpy(ogg_sync_buffer(&m_sync, (long)size), data, size);
		ogg_sync_wrote(&m_sync, (long)size);
		ogg_page page;
		ogg_packet op;
		while (ogg_sync_pageout(&m_sync, &page) > 0) {
			const int serial = ogg_page_serialno(&page);
			if (ogg_page_bos(&page)) {
				if (!m_haveT) {
					ogg_stream_init(&m_ts, serial);
					ogg_stream_pagein(&m_ts, &page);
					if (ogg_stream_packetout(&m_ts, &op) == 1 &&
					    th_decode_headerin(&m_ti, &m_tc, &m_setup, &op) > 0) {
						m_haveT = true;
						m_tHeaders = 1;
						continue;
					}
					ogg_stream_clear(&m_ts);
				}
				if (!m_haveV) {
					ogg_stream_init(&m_vs, serial);
					ogg_stream_pagein(&m_vs, &page);
					if (ogg_stream_packetout(&m_vs, &op) == 1 &&
					    vorbis_synthesis_headerin(&m_vi, &m_vc, &op) == 0) {
						m_haveV = true;
						m_vHeaders = 1;
						continue;
					}
					ogg_stream_clear(&m_vs);
				}
				continue;
			}
			if (m_haveT && serial == m_ts.serialno) {
				ogg_stream_pagein(&m_ts, &page);
				while (ogg_stream_packetout(&m_ts, &op) == 1) {
					if (m_tHeaders < 3) {
						th_decode_headerin(&m_ti, &m_tc, &m_setup, &op);
						if (++m_tHeaders == 3 && (m_dec = th_decode_alloc(&m_ti, m_setup)) && m_maxPp) {
							int pp = 0;
							th_decode_ctl(m_dec, TH_DECCTL_GET_PPLEVEL_MAX, &pp, sizeof pp);
							th_decode_ctl(m_dec, TH_DECCTL_SET_PPLEVEL, &pp, sizeof pp);
						}
						continue;
					}
					if (!m_dec || th_decode_packetin(m_dec, &op, nullptr) != 0)
						continue;
					th_ycbcr_buffer yuv;
					th_decode_ycbcr_out(m_dec, yuv);
					picture(yuv);
					pictures++;
				}
			} else if (m_haveV && serial == m_vs.serialno) {
				ogg_stream_pagein(&m_vs, &page);
				while (ogg_stream_packetout(&m_vs, &op) == 1) {
					if (m_vHeaders < 3) {
						vorbis_synthesis_headerin(&m_vi, &m_vc, &op);
						if (++m_vHeaders == 3) {
							vorbis_synthesis_init(&m_vd, &m_vi);
							vorbis_block_init(&m_vd, &m_vb);
						}
						continue;
					}
					if (vorbis_synthesis(&m_vb, &op) == 0)
						vorbis_synthesis_blockin(&m_vd, &m_vb);
					float **p;
					int n;
					while ((n = vorbis_synthesis_pcmout(&m_vd, &p)) > 0) {
						sound(p, n, m_vi.channels);
						samples += n;
						vorbis_synthesis_read(&m_vd, n);
					}
				}
			}
		}
	}

	int pictures = 0; // decoded so far
	long samples = 0; // frames of sound so far

  private:
	bool m_maxPp;
	ogg_sync_state m_sync;
	ogg_stream_state m_ts, m_vs;
	bool m_haveT = false, m_haveV = false;
	int m_tHeaders = 0, m_vHeaders = 0;
	th_info m_ti;
	th_comment m_tc;
	th_setup_info *m_setup = nullptr;
	th_dec_ctx *m_dec = nullptr;
	vorbis_info m_vi;
	vorbis_comment m_vc;
	vorbis_dsp_state m_vd;
	vorbis_block m_vb;
};
