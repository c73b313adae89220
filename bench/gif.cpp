// gif.cpp: converting a 1024 x 1024 GIF (256 colours, written once by giflib's encoder) into an
// 8-bit BMP per second: our converter, next to giflib's DGifSlurp decoding the same file plus
// writing the same BMP (headers, palette, rows bottom-up).
#include "gfx/g_gif.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int N = 1024;

// Writes the input once and removes both files at exit. The process id in the name keeps parallel
// runs apart; both converters overwrite the same BMP.
struct Files
{
	std::string gif, bmp;
	Files()
	{
		const std::string base = "/tmp/fire_bench_gif_" + std::to_string(getpid());
		gif = base + ".gif";
		bmp = base + ".bmp";
		int err = 0;
		GifFileType *g = EGifOpenFileName(gif.c_str(), false, &err);
		if (!g)
			abort();
		GifColorType colours[256];
		// The third channel wraps at 256: i = 40 gives 280, stored as 24.
		for (int i = 0; i < 256; ++i)
			colours[i] = {(GifByteType)i, (GifByteType)(255 - i), (GifByteType)(i * 7)};
		ColorMapObject *map = GifMakeMapObject(256, colours);
		EGifPutScreenDesc(g, N, N, 8, 0, map);
		EGifPutImageDesc(g, 0, 0, N, N, false, nullptr);
		std::vector<GifPixelType> line(N);
		for (int y = 0; y < N; ++y) {
			// The sum is cut to eight bits, which makes the rings repeat: at (0,0) it is 524288 /
			// 997 = 525, stored as 13.
			for (int x = 0; x < N; ++x) // smooth rings with a texture: neither trivial nor noise
				line[x] = (GifPixelType)(((x - 512) * (x - 512) + (y - 512) * (y - 512)) / 997 + ((x ^ y) & 7));
			EGifPutLine(g, line.data(), N);
		}
		EGifCloseFile(g, &err);
		// giflib works from its own copy of the map, so this one is ours to free.
		GifFreeMapObject(map);
	}
	~Files()
	{
		remove(gif.c_str());
		remove(bmp.c_str());
	}
};

Files &TheFiles()
{
	static Files f;
	return f;
}

// Stores the low byte first, as BMP headers need: 1078 becomes 36 04 00 00 in hex.
void Put32(uint8_t *p, uint32_t v)
{
	for (int k = 0; k < 4; ++k)
		p[k] = (uint8_t)(v >> (8 * k));
}

// The anchor: giflib decodes the whole file, then the BMP is written as ours writes it.
bool GiflibToBmp(const char *src, const char *dst)
{
	int err = 0;
	GifFileType *g = DGifOpenFileName(src, &err);
	if (!g)
		return false;
	bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount > 0;
	FILE *out = ok ? fopen(dst, "wb") : nullptr;
	if (out) {
		const SavedImage &im = g->SavedImages[0];
		// BMP rows are padded to a multiple of four bytes: a width of 5 takes 8, while 1024 stays
		// as it is. An image's own colour map takes precedence over the screen's.
		const int w = im.ImageDesc.Width, h = im.ImageDesc.Height, row = (w + 3) & ~3;
		const ColorMapObject *map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
		// 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of four
		// bytes. Fields not set below stay zero.
		uint8_t head[1078] = {'B', 'M'};
		Put32(head + 2, 1078 + row * h);
		Put32(head + 10, 1078);
		Put32(head + 14, 40);
		Put32(head + 18, w);
		Put32(head + 22, h);
		head[26] = 1;
		head[28] = 8;
		Put32(head + 34, row * h);
		Put32(head + 46, 256);
		Put32(head + 50, 256);
		// Palette entries start at byte 54 in the order blue, green, red, with the fourth byte
		// left zero.
		for (int i = 0; map && i < map->ColorCount; ++i) {
			head[54 + 4 * i] = map->Colors[i].Blue;
			head[55 + 4 * i] = map->Colors[i].Green;
			head[56 + 4 * i] = map->Colors[i].Red;
		}
		fwrite(head, 1, sizeof head, out);
		std::vector<uint8_t> line(row, 0);
		// A positive height means bottom row first, so y runs from h - 1 down to 0. Only w bytes
		// are replaced, which keeps the padding zero.
		for (int y = h; y-- > 0;) {
			std::copy(im.RasterBits + (size_t)y * w, im.RasterBits + (size_t)(y + 1) * w, line.begin());
			fwrite(line.data(), 1, row, out);
		}
		// Buffered data may reach the disk only here, so a failed close counts as a failed
		// conversion.
		ok = fclose(out) == 0;
	}
	DGifCloseFile(g, &err);
	return ok;
}

void BM_GifOurs(benchmark::State &state)
{
	Files &f = TheFiles();
	for (auto _ : state)
		if (GIF_ConvertToBmp(f.gif.c_str(), f.bmp.c_str()) != GIF_CONVERT_OK)
			state.SkipWithError("conversion failed");
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GifOurs)->Unit(benchmark::kMillisecond);

void BM_GifGiflib(benchmark::State &state)
{
	Files &f = TheFiles();
	for (auto _ : state)
		if (!GiflibToBmp(f.gif.c_str(), f.bmp.c_str()))
			state.SkipWithError("giflib failed");
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GifGiflib)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
