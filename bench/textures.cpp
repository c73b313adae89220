// textures.cpp: 256 x 256 PNG textures loaded per second, headless (SDL offscreen, llvmpipe).
// Ours: 200 PNGs found by name in a ".mf" archive and made into managed textures with a full
// mip chain through G_CTexture (search list, archive entry, D3DX decode, mips, upload). The
// anchor: the same PNG bytes (already in memory) through stbi_load_from_memory, glTexImage2D and
// glGenerateMipmap in a plain OpenGL context of its own, finished with glFinish.
#include "common/mf_writer.h"
#include "common/testcommon.h"
#include "gfx/g_textur.h"
#include "platform/dxut/DXUT.h"
#include "platform/win32/win_window.h"
#include "sys/s_file.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kCount = 200, kEdge = 256;

void Append(void *ctx, void *data, int size)
{
	((std::string *)ctx)->append((const char *)data, (size_t)size);
}

struct Setup
{
	fire_test::TempDir dir;
	std::vector<std::string> pngs;
	SDL_Window *win = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	bool ok = false;

	Setup()
	{
		setenv("SDL_VIDEODRIVER", "offscreen", 0);
		std::vector<uint8_t> px(kEdge * kEdge * 3);
		fire_test::MfWriter mf;
		for (int i = 0; i < kCount; i++) {
			for (int y = 0; y < kEdge; y++)
				for (int x = 0; x < kEdge; x++) {
					uint8_t *p = &px[(y * kEdge + x) * 3];
					p[0] = (uint8_t)(x + i), p[1] = (uint8_t)(y * 3 + (x >> 4)),
					p[2] = (uint8_t)((x ^ y) + i * 7);
				}
			std::string png;
			stbi_write_png_to_func(Append, &png, kEdge, kEdge, 3, px.data(), kEdge * 3);
			pngs.push_back(png);
			char name[32];
			snprintf(name, sizeof name, "tex%03d.png", i);
			mf.Add(fire_test::U16(name), png);
		}
		const std::string archive = dir.Path() + "/textures.mf";
		if (!mf.Save(archive) || !g_fileSearch.AddMultiFile(fire_test::WinPath(archive).c_str()))
			return;
		if (DXUTInit(true, false, nullptr, false) != S_OK || DXUTCreateWindow(u"textures") != S_OK ||
		    DXUTCreateDevice(D3DADAPTER_DEFAULT, true, 64, 64) != S_OK)
			return;
		win = WIN_SdlWindow(DXUTGetHWND());
		devCtx = SDL_GL_GetCurrentContext();
		rawCtx = SDL_GL_CreateContext(win);
		SDL_GL_MakeCurrent(win, devCtx);
		ok = win && devCtx && rawCtx;
	}
};

Setup &S()
{
	static Setup s;
	return s;
}

void BM_OursFromArchive(benchmark::State &state)
{
	Setup &s = S();
	if (!s.ok) {
		state.SkipWithError("no device");
		return;
	}
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	for (auto _ : state) {
		for (int i = 0; i < kCount; i++) {
			char16_t name[32];
			char a[32];
			snprintf(a, sizeof a, "tex%03d.png", i);
			for (int k = 0; k < 32; k++)
				name[k] = (char16_t)a[k];
			G_CTexture tex;
			if (tex.InitDeviceObjects(name, nullptr, 0, nullptr, nullptr) != 0) {
				state.SkipWithError("texture not created");
				return;
			}
		}
		glFinish();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_RawGLFromMemory(benchmark::State &state)
{
	Setup &s = S();
	if (!s.ok) {
		state.SkipWithError("no device");
		return;
	}
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	for (auto _ : state) {
		for (int i = 0; i < kCount; i++) {
			int w, h, c;
			stbi_uc *px = stbi_load_from_memory((const stbi_uc *)s.pngs[i].data(), (int)s.pngs[i].size(), &w,
			                                    &h, &c, 4);
			GLuint t;
			glGenTextures(1, &t);
			glBindTexture(GL_TEXTURE_2D, t);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
			glGenerateMipmap(GL_TEXTURE_2D);
			glDeleteTextures(1, &t);
			stbi_image_free(px);
		}
		glFinish();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
	SDL_GL_MakeCurrent(s.win, s.devCtx);
}

BENCHMARK(BM_OursFromArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RawGLFromMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
