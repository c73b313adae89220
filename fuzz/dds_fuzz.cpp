// The DDS reader on arbitrary bytes, and the decoding of every level it accepts.
#include "fuzz_common.h"
#include "platform/d3dx/d3dx9tex_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace d3dximg;
	Image img;
	if (FAILED(DecodeDds(data, size, img, false)))
		return 0;
	std::vector<Px> px;
	for (const Level &lv : img.levels) {
		if ((uint64_t)lv.w * lv.h > (1u << 22))
			continue;
		px.resize((size_t)lv.w * lv.h);
		Unpack(img.fmt, lv.bytes.data(), RowBytes(img.fmt, lv.w), lv.w, lv.h, px.data());
	}
	return 0;
}
