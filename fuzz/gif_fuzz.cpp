// The GIF to BMP converter on arbitrary bytes: reader, LZW decoder and BMP writer.
#include "fuzz_common.h"
#include "gfx/g_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::u16string src16 = FUZZ_WriteScratch(data, size, ".gif");
	const std::string src(src16.begin(), src16.end()), dst = src + ".bmp";
	GIF_ConvertToBmp(src.c_str(), dst.c_str());
	remove(dst.c_str()); // a hostile header makes a large (sparse) bitmap: leave none behind
	return 0;
}
