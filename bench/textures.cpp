// textures.cpp: PNG textures per second, headless (SDL offscreen, llvmpipe without a GPU).
// 200 PNGs of 256 x 256 (written once with stb_image_write) are read from a ".mf" archive
// through the file search list and made into managed textures with a full mip chain by
// D3DXCreateTextureFromFileInMemoryEx; next to it a raw OpenGL loop (own context) over the same
// PNG bytes: stbi_load_from_memory, glTexImage2D, glGenerateMipmap. One iteration is all 200.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_window.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <SDL.h>
#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kCount = 200, kEdge = 256;

void AppendBytes(void *ctx, void *data, int size)
{
	auto *s = static_cast<std::string *>(ctx);
	s->append(static_cast<const char *>(data), (size_t)size);
}

// PNG i: gradients and a pattern that differ per image, with alpha.
std::string MakePng(int i)
{
	std::vector<uint8_t> px((size_t)kEdge * kEdge * 4);
	for (int y = 0; y < kEdge; ++y)
		for (int x = 0; x < kEdge; ++x) {
			uint8_t *p = &px[((size_t)y * kEdge + x) * 4];
			p[0] = (uint8_t)(x + i * 3);
			p[1] = (uint8_t)(y * 2 + i);
			p[2] = (uint8_t)(((x >> 4) ^ (y >> 4)) * 16 + i);
			p[3] = (uint8_t)(255 - ((x * y) >> 9));
		}
	std::string png;
	stbi_write_png_to_func(AppendBytes, &png, kEdge, kEdge, 4, px.data(), kEdge * 4);
	return png;
}

// The archive: header, directory of 88-byte records (key, scrambled name, offset, size), data.
void WriteArchive(const std::string &path, const std::vector<std::string> &pngs)
{
	std::string out(12 + 88 * pngs.size(), '\0');
	auto put = [&](size_t at, uint32_t v) {
		for (int k = 0; k < 4; k++)
			out[at + k] = (char)(v >> (8 * k));
	};
	put(0, 0xBABAFFBAu);
	put(8, (uint32_t)pngs.size());
	for (size_t i = 0; i < pngs.size(); i++) {
		const size_t r = 12 + 88 * i;
		uint8_t key[16];
		for (int k = 0; k < 16; k++)
			key[k] = (uint8_t)(i * 31 + k * 7 + 1);
		const std::string name = "tex" + std::to_string(i) + ".png";
		for (int k = 0; k < 16; k++)
			out[r + k] = (char)key[k];
		for (int u = 0; u < 32; u++) {
			const char16_t c = u < (int)name.size() ? (char16_t)name[u] : 0;
			out[r + 16 + 2 * u] = (char)((c & 0xFF) ^ key[(2 * u) % 16]);
			out[r + 17 + 2 * u] = (char)((c >> 8) ^ key[(2 * u + 1) % 16]);
		}
		put(r + 80, (uint32_t)out.size());
		put(r + 84, (uint32_t)pngs[i].size());
		std::string block = pngs[i];
		for (size_t j = 0; j < block.size(); j++)
			block[j] = (char)(block[j] ^ key[j % 16]);
		out += block;
	}
	FILE *f = fopen(path.c_str(), "wb");
	if (!f || fwrite(out.data(), 1, out.size(), f) != out.size())
		abort();
	fclose(f);
}

struct Setup
{
	BENCH_CDevice dx;
	SDL_Window *win = nullptr;
	IDirect3D9 *d3d = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	SDL_GLContext devCtx = nullptr, rawCtx = nullptr;
	std::vector<std::string> pngs;
	std::vector<std::u16string> names;
	std::string archive;
	bool ok = false;

	Setup()
	{
		if (!dx.Open("textures", 64, 64, false))
			return;
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		for (int i = 0; i < kCount; ++i) {
			pngs.push_back(MakePng(i));
			const std::string n = "tex" + std::to_string(i) + ".png";
			names.emplace_back(n.begin(), n.end());
		}
		archive = "/tmp/fire_bench_textures_" + std::to_string(getpid()) + ".mf";
		WriteArchive(archive, pngs);
		char16_t win16[MAX_PATH];
		if (!WIN_PathFromLinux(archive.c_str(), win16, MAX_PATH) || !g_fileSearch.AddMultiFile(win16))
			return;
		rawCtx = SDL_GL_CreateContext(win);
		SDL_GL_MakeCurrent(win, devCtx);
		ok = rawCtx != nullptr;
	}
	~Setup() { remove(archive.c_str()); }
};

Setup &TheSetup()
{
	static Setup s;
	return s;
}

void BM_TexturesOurs(benchmark::State &state)
{
	Setup &s = TheSetup();
	if (!s.ok) {
		state.SkipWithError("no device");
		return;
	}
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	for (auto _ : state) {
		for (const std::u16string &name : s.names) {
			void *where = nullptr, *data = nullptr;
			unsigned size = 0;
			if (g_fileSearch.Find(name.c_str(), &where, &size) != SYS_CFileSearch::FOUND_ARCHIVE ||
			    !static_cast<CMultiFile *>(where)->Load(name.c_str(), &data, &size)) {
				state.SkipWithError("not in the archive");
				return;
			}
			IDirect3DTexture9 *t = nullptr;
			const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
			    s.dev, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
			    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
			SYS_FileFree(&data);
			if (FAILED(hr)) {
				state.SkipWithError("texture not created");
				return;
			}
			t->Release();
		}
		glFinish();
	}
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TexturesOurs)->Unit(benchmark::kMillisecond);

void BM_TexturesRawGL(benchmark::State &state)
{
	Setup &s = TheSetup();
	if (!s.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	SDL_GL_MakeCurrent(s.win, s.rawCtx);
	for (auto _ : state) {
		for (const std::string &png : s.pngs) {
			int w = 0, h = 0, c = 0;
			stbi_uc *px = stbi_load_from_memory((const stbi_uc *)png.data(), (int)png.size(), &w, &h, &c, 4);
			GLuint tex = 0;
			glGenTextures(1, &tex);
			glBindTexture(GL_TEXTURE_2D, tex);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
			glGenerateMipmap(GL_TEXTURE_2D);
			stbi_image_free(px);
			glDeleteTextures(1, &tex);
		}
		glFinish();
	}
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TexturesRawGL)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
