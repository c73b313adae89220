// textures.cpp: PNG textures per second, headless (SDL offscreen, llvmpipe without a GPU).
// 200 PNGs of 256 x 256 (written once with stb_image_write) are read from a ".mf" archive
// through the file search list and made into managed textures with a full mip chain by
// D3DXCreateTextureFromFileInMemoryEx; next to it a raw OpenGL loop (own context) over the same
// PNG bytes: stbi_load_from_memory, glTexImage2D, glGenerateMipmap. One iteration is all 200.
// Then decoding alone, 50 files of 256 x 256 per kind into 32-bit BGRA pixels: ours
// (D3DXLoadSurfaceFromFileInMemory into a system-memory A8R8G8B8 surface) against
// ImageMagick's own loop (BlobToImage, ExportImagePixels) for BMP (24-bit, 8-bit palette, RLE8)
// and uncompressed DDS, and against stb_image's for TGA (the reader we use for it).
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
#include <magick/MagickCore.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Inputs are generated in memory by two lazily built statics: TheSetup() holds the device, both GL
// contexts, the PNGs and the archive, and Files() holds the images for the decoding runs and calls
// TheSetup() for its surface. The benchmarks share them, so the context left current by one run
// matters to the next. The BMP writers rely on kEdge being a multiple of 4, since they add no row
// padding.
const int kCount = 200, kEdge = 256;

// Callback for the stb writers, with `ctx` being the std::string to fill. It appends because a
// writer may deliver one file in several pieces.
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
			// The casts wrap modulo 256. Alpha does not wrap: the largest product, 255 * 255 >> 9,
			// is 127, so it stays between 128 and 255.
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
	// Reserving the zeroed directory first makes out.size() the offset of the next data block.
	// With 200 files the first block starts at 12 + 88 * 200 = 17612.
	std::string out(12 + 88 * pngs.size(), '\0');
	// Stores 32 bits little-endian whatever the host's byte order.
	auto put = [&](size_t at, uint32_t v) {
		for (int k = 0; k < 4; k++)
			out[at + k] = (char)(v >> (8 * k));
	};
	put(0, 0xBABAFFBAu);
	put(8, (uint32_t)pngs.size());
	for (size_t i = 0; i < pngs.size(); i++) {
		const size_t r = 12 + 88 * i;
		uint8_t key[16];
		// The key differs per entry but is reproducible. It is stored in clear at the start of the
		// record, and both the name and the data are XORed with it.
		for (int k = 0; k < 16; k++)
			key[k] = (uint8_t)(i * 31 + k * 7 + 1);
		const std::string name = "tex" + std::to_string(i) + ".png";
		for (int k = 0; k < 16; k++)
			out[r + k] = (char)key[k];
		// The name field is 32 UTF-16 units, bytes 16 to 79 of the record. The zero padding is
		// XORed too, and the key repeats every 8 characters.
		for (int u = 0; u < 32; u++) {
			const char16_t c = u < (int)name.size() ? (char16_t)name[u] : 0;
			out[r + 16 + 2 * u] = (char)((c & 0xFF) ^ key[(2 * u) % 16]);
			out[r + 17 + 2 * u] = (char)((c >> 8) ^ key[(2 * u + 1) % 16]);
		}
		// The offset must be taken before the block is appended below.
		put(r + 80, (uint32_t)out.size());
		put(r + 84, (uint32_t)pngs[i].size());
		std::string block = pngs[i];
		// The key index restarts at 0 for each file, so a block can be decoded without knowing its
		// place in the archive.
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
		// These are copies of the pointers in `dx`, kept for short access; the destructor here
		// does not release them.
		win = dx.win;
		d3d = dx.d3d;
		dev = dx.dev;
		devCtx = dx.devCtx;
		for (int i = 0; i < kCount; ++i) {
			pngs.push_back(MakePng(i));
			const std::string n = "tex" + std::to_string(i) + ".png";
			names.emplace_back(n.begin(), n.end());
		}
		// The process id keeps benchmark processes running at the same time from overwriting each
		// other's archive.
		archive = "/tmp/fire_bench_textures_" + std::to_string(getpid()) + ".mf";
		WriteArchive(archive, pngs);
		char16_t win16[MAX_PATH];
		if (!WIN_PathFromLinux(archive.c_str(), win16, MAX_PATH) || !g_fileSearch.AddMultiFile(win16))
			return;
		// Creating a context also makes it current, so the device's own context has to be put back
		// afterwards.
		rawCtx = SDL_GL_CreateContext(win);
		SDL_GL_MakeCurrent(win, devCtx);
		ok = rawCtx != nullptr;
	}
	~Setup() { remove(archive.c_str()); }
};

// Built on the first call and then shared. The benchmarks call it before their timing loop, so
// making the PNGs and the archive is not measured.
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
			// Only FOUND_ARCHIVE lets `where` be cast to CMultiFile; any other result ends the
			// run. Load then sets `data` and writes `size` again.
			if (g_fileSearch.Find(name.c_str(), &where, &size) != SYS_CFileSearch::FOUND_ARCHIVE ||
			    !static_cast<CMultiFile *>(where)->Load(name.c_str(), &data, &size)) {
				state.SkipWithError("not in the archive");
				return;
			}
			IDirect3DTexture9 *t = nullptr;
			const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
			    s.dev, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
			    D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
			// Freed before the result is checked, so the failure path releases the file bytes too.
			SYS_FileFree(&data);
			if (FAILED(hr)) {
				state.SkipWithError("texture not created");
				return;
			}
			t->Release();
		}
		// Waits for the GL work still queued, so that it counts towards this iteration.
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
			// The final 4 asks for RGBA whatever the file holds, which matches the GL_RGBA upload
			// below.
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
	// Gives the device its context back: BM_DecodeOurs does not make one current itself, unlike
	// BM_TexturesOurs.
	SDL_GL_MakeCurrent(s.win, s.devCtx);
	state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TexturesRawGL)->Unit(benchmark::kMillisecond);

// ---- decoding --------------------------------------------------------------------------------

const int kFiles = 50;

void Put16(std::string &s, uint32_t v) { s += (char)v, s += (char)(v >> 8); }
void Put32(std::string &s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// The picture of file i as BGRA, with few colours (so palettes and runs apply).
uint8_t Channel(int i, int x, int y, int c) { return (uint8_t)((((x >> 3) + (y >> 4) * 3 + i + c * 5) % 12) * 21); }

// Headers take 14 + 40 = 54 bytes and the palette 12 * 4 = 48, so 8-bit pixels start at byte 102.
// Rows are 768 or 256 bytes, already multiples of 4 as BMP demands.
std::string Bmp(int i, int bits) // 24 bits, or 8 bits with a 12-grey palette (RLE8 when `rle`)
{
	std::string px;
	// A positive height in the header means bottom-up rows, so the last row is written first.
	for (int y = kEdge - 1; y >= 0; --y) {
		for (int x = 0; x < kEdge; ++x) {
			// Channel yields multiples of 21 from 0 to 231, so dividing by 21 gives palette index
			// 0 to 11. At i = 0, x = 8, y = 16, channel 0 is (1 + 3) * 21 = 84, index 4, whose
			// palette entry is grey 84.
			if (bits == 24)
				for (int c = 0; c < 3; ++c)
					px += (char)Channel(i, x, y, c);
			else
				px += (char)(Channel(i, x, y, 0) / 21);
		}
	}
	std::string pal;
	if (bits == 8)
		for (int k = 0; k < 12; ++k)
			Put32(pal, (uint32_t)(k * 21) * 0x010101u);
	std::string f = "BM";
	Put32(f, (uint32_t)(54 + pal.size() + px.size()));
	Put32(f, 0);
	Put32(f, (uint32_t)(54 + pal.size()));
	Put32(f, 40), Put32(f, kEdge), Put32(f, kEdge), Put16(f, 1), Put16(f, (uint32_t)bits), Put32(f, 0);
	// The colour count must say 12, because zero would mean a full 256-entry palette.
	Put32(f, (uint32_t)px.size()), Put32(f, 2835), Put32(f, 2835), Put32(f, bits == 8 ? 12 : 0), Put32(f, 0);
	return f + pal + px;
}

std::string Rle8(int i) // the 8-bit picture with RLE8 runs
{
	std::string data;
	for (int y = kEdge - 1; y >= 0; --y) {
		for (int x = 0; x < kEdge;) {
			const uint8_t v = Channel(i, x, y, 0) / 21;
			int n = 1;
			// A run stops at the row's end and at 255, the most its count byte can hold. The
			// picture changes every 8 pixels, so here a row is 32 runs, or 64 bytes.
			while (x + n < kEdge && n < 255 && Channel(i, x + n, y, 0) / 21 == v)
				++n;
			data += (char)n, data += (char)v;
			x += n;
		}
		// A zero count is an escape: 0, 0 ends a row, and 0, 1 after the loop ends the bitmap.
		// That makes 256 * 66 + 2 = 16898 bytes.
		data += '\0', data += '\0';
	}
	data += '\0', data += '\1';
	// Reuses the headers and palette of the uncompressed file, then patches compression, image
	// size and file size. Byte 37, the top of the image size, is already zero.
	std::string f = Bmp(i, 8).substr(0, 54 + 48);
	f[30] = 1; // BI_RLE8
	f[34] = (char)data.size(), f[35] = (char)(data.size() >> 8), f[36] = (char)(data.size() >> 16);
	f += data;
	// Taken after the data is appended, as the field covers the whole file: 102 + 16898 = 17000.
	const size_t n = f.size();
	f[2] = (char)n, f[3] = (char)(n >> 8), f[4] = (char)(n >> 16), f[5] = (char)(n >> 24);
	return f;
}

std::string Dds(int i) // A8R8G8B8 by masks
{
	std::string f = "DDS ";
	// 31 words make the 124-byte header that follows the magic, so pixels start at byte 128. The
	// masks put blue in the lowest byte, hence the B, G, R, A order written below.
	const uint32_t h[31] = {124, 0x100F, kEdge, kEdge, kEdge * 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	                        32,  0x41,   0,     32,    0xFF0000,  0xFF00, 0xFF, 0xFF000000u, 0x1000, 0, 0, 0, 0};
	for (uint32_t v : h)
		Put32(f, v);
	for (int y = 0; y < kEdge; ++y)
		for (int x = 0; x < kEdge; ++x)
			for (int c = 0; c < 4; ++c)
				f += (char)(c == 3 ? 255 - Channel(i, x, y, 1) : Channel(i, x, y, c));
	return f;
}

// The stb writer takes RGBA, so channel 0 is red here, while in the BMP and DDS files it is blue.
std::string Tga(int i)
{
	std::vector<uint8_t> px((size_t)kEdge * kEdge * 4);
	for (int y = 0; y < kEdge; ++y)
		for (int x = 0; x < kEdge; ++x)
			for (int c = 0; c < 4; ++c)
				px[((size_t)y * kEdge + x) * 4 + c] = Channel(i, x, y, c);
	std::string tga;
	stbi_write_tga_to_func(AppendBytes, &tga, kEdge, kEdge, 4, px.data());
	return tga;
}

struct DecodeFiles
{
	std::vector<std::string> bmp24, bmp8, rle8, dds, tga;
	IDirect3DSurface9 *surface = nullptr;
	std::vector<uint8_t> out = std::vector<uint8_t>((size_t)kEdge * kEdge * 4);
	DecodeFiles()
	{
		for (int i = 0; i < kFiles; ++i) {
			bmp24.push_back(Bmp(i, 24));
			bmp8.push_back(Bmp(i, 8));
			rle8.push_back(Rle8(i));
			dds.push_back(Dds(i));
			tga.push_back(Tga(i));
		}
		// Without a device `surface` stays null and BM_DecodeOurs skips itself; the other decoders
		// need no device and still run.
		Setup &s = TheSetup();
		if (s.ok)
			s.dev->CreateOffscreenPlainSurface(kEdge, kEdge, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr);
		// Must come before other MagickCore calls; MagickFalse keeps it from installing its signal
		// handlers.
		MagickCoreGenesis("bench", MagickFalse);
	}
};

DecodeFiles &Files()
{
	static DecodeFiles f;
	return f;
}

// The numbers are the benchmark arguments. They must stay in step with kKindNames, the DenseRange
// limits and the test for 3 in BM_DecodeImageMagick.
const std::vector<std::string> &Kind(DecodeFiles &f, int kind)
{
	switch (kind) {
	case 0:
		return f.bmp24;
	case 1:
		return f.bmp8;
	case 2:
		return f.rle8;
	case 3:
		return f.dds;
	default:
		return f.tga;
	}
}
const char *const kKindNames[] = {"bmp24", "bmp8", "rle8", "dds", "tga"};

void BM_DecodeOurs(benchmark::State &state)
{
	DecodeFiles &f = Files();
	if (!f.surface) {
		state.SkipWithError("no device");
		return;
	}
	const std::vector<std::string> &files = Kind(f, (int)state.range(0));
	state.SetLabel(kKindNames[state.range(0)]);
	// Files and surface are both kEdge square, so D3DX_FILTER_NONE suffices and no scaling is
	// timed.
	for (auto _ : state)
		for (const std::string &file : files)
			if (FAILED(D3DXLoadSurfaceFromFileInMemory(f.surface, nullptr, nullptr, file.data(), (UINT)file.size(),
			                                           nullptr, D3DX_FILTER_NONE, 0, nullptr))) {
				state.SkipWithError("not decoded");
				return;
			}
	state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DecodeOurs)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// ImageMagick's decoding of the same bytes into BGRA bytes.
void BM_DecodeImageMagick(benchmark::State &state)
{
	DecodeFiles &f = Files();
	const std::vector<std::string> &files = Kind(f, (int)state.range(0));
	state.SetLabel(kKindNames[state.range(0)]);
	ImageInfo *info = CloneImageInfo(nullptr);
	ExceptionInfo *ex = AcquireExceptionInfo();
	// Names the decoder explicitly, since a blob has no file name to take the format from. Kinds 0
	// to 2 are all BMP.
	const char *magick = state.range(0) == 3 ? "DDS" : "BMP";
	for (auto _ : state)
		for (const std::string &file : files) {
			snprintf(info->magick, sizeof info->magick, "%s", magick);
			Image *img = BlobToImage(info, file.data(), file.size(), ex);
			// Exporting is part of the measurement, so that the result is plain BGRA bytes as in
			// our surface. `out` holds exactly kEdge * kEdge * 4 bytes.
			if (!img || !ExportImagePixels(img, 0, 0, kEdge, kEdge, "BGRA", CharPixel, f.out.data(), ex)) {
				state.SkipWithError("not decoded");
				break;
			}
			DestroyImage(img);
		}
	DestroyExceptionInfo(ex);
	DestroyImageInfo(info);
	state.SetItemsProcessed(state.iterations() * kFiles);
}
// Stops at 3 to leave out TGA, which is compared in BM_DecodeStbTga.
BENCHMARK(BM_DecodeImageMagick)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// stb_image's decoding of the TGA files into RGBA bytes (the library our TGA reading uses).
void BM_DecodeStbTga(benchmark::State &state)
{
	DecodeFiles &f = Files();
	for (auto _ : state)
		for (const std::string &file : f.tga) {
			int w, h, c;
			stbi_uc *px = stbi_load_from_memory((const stbi_uc *)file.data(), (int)file.size(), &w, &h, &c, 4);
			if (!px) {
				state.SkipWithError("not decoded");
				return;
			}
			stbi_image_free(px);
		}
	state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DecodeStbTga)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
