// firerun.cpp: running `fire` headless and reading its screenshots.
#include "common/firerun.h"

#include <filesystem>

namespace fire_test {

std::vector<std::string> FireEnv(const TempDir &dir)
{
	return {"SDL_VIDEODRIVER=offscreen",     "SDL_AUDIODRIVER=dummy",
	        "XDG_DATA_HOME=" + dir.Path(),   "XDG_CONFIG_HOME=" + dir.Path() + "/cfg",
	        "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"};
}

RunResult RunFire(const TempDir &dir, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, int timeoutSec)
{
	std::vector<std::string> argv = {FIRE_EXE};
	argv.insert(argv.end(), args.begin(), args.end());
	std::vector<std::string> all = FireEnv(dir);
	all.insert(all.end(), env.begin(), env.end());
	return Run(argv, dir.Path(), all, timeoutSec);
}

void CopyGame(const TempDir &dir)
{
	std::filesystem::copy(std::string(FIRE_SOURCE_DIR) + "/game", dir.Path(),
	                      std::filesystem::copy_options::recursive |
	                          std::filesystem::copy_options::overwrite_existing);
	std::error_code ec;
	std::filesystem::remove(dir.Path() + "/fire.log", ec);
}

bool Has(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

int Count(const std::string &text, const std::string &part)
{
	int n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

long Image::Pixel(int x, int y) const
{
	if (x < 0 || y < 0 || x >= w || y >= h)
		return -1;
	const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
	return (long)p[0] << 16 | (long)p[1] << 8 | p[2];
}

static uint32_t Le32(const std::string &b, size_t at)
{
	return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
	       (uint32_t)(uint8_t)b[at + 3] << 24;
}

Image ReadBmp(const std::string &b)
{
	Image img;
	if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
		return {};
	const uint32_t off = Le32(b, 10);
	const int w = (int)Le32(b, 18), h = (int)Le32(b, 22);
	const int bpp = (uint8_t)b[28] | (uint8_t)b[29] << 8;
	if (w <= 0 || h == 0 || (bpp != 24 && bpp != 32))
		return {};
	const int rows = h < 0 ? -h : h;
	const size_t stride = ((size_t)w * (bpp / 8) + 3) & ~(size_t)3;
	if (b.size() < off + stride * rows)
		return {};
	img.w = w, img.h = rows;
	img.rgb.resize((size_t)w * rows * 3);
	for (int y = 0; y < rows; y++) {
		const size_t src = off + stride * (h < 0 ? y : rows - 1 - y);
		for (int x = 0; x < w; x++) {
			const size_t p = src + (size_t)x * (bpp / 8);
			uint8_t *d = &img.rgb[((size_t)y * w + x) * 3];
			d[0] = b[p + 2], d[1] = b[p + 1], d[2] = b[p];
		}
	}
	return img;
}

Image FirstBmp(const std::string &folder)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	if (!fs::is_directory(folder, ec))
		return {};
	for (const auto &e : fs::directory_iterator(folder, ec))
		if (e.path().extension() == ".bmp")
			return ReadBmp(ReadFile(e.path().string()));
	return {};
}

} // namespace fire_test
