// The in-memory image path on arbitrary bytes: image information, decoding (stb_image, DDS,
// PFM), format conversion, resampling and re-encoding, as a texture load and a save do them.
#include "fuzz_common.h"
#include "platform/d3dx/d3dx9tex_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	using namespace d3dximg;
	D3DXIMAGE_INFO info;
	if (FAILED(D3DXGetImageInfoFromFileInMemory(data, (UINT)size, &info)))
		return 0;
	if ((uint64_t)info.Width * info.Height > (1u << 20)) // keep each run small
		return 0;
	Image img;
	if (FAILED(Decode(data, size, img, false)))
		return 0;
	const Level &lv = img.levels[0];
	std::vector<Px> px((size_t)lv.w * lv.h), small(5 * 3);
	Unpack(img.fmt, lv.bytes.data(), RowBytes(img.fmt, lv.w), lv.w, lv.h, px.data());
	ApplyColorKey(px.data(), px.size(), 0xFF000000);
	Resample(px.data(), lv.w, lv.h, small.data(), 5, 3, D3DX_DEFAULT);
	std::vector<uint8_t> out(LevelBytes(D3DFMT_DXT5, 5, 3));
	Pack(D3DFMT_DXT5, small.data(), 5, 3, out.data(), RowBytes(D3DFMT_DXT5, 5));
	EncodePicture(D3DXIFF_PNG, small.data(), 5, 3, true, out);
	return 0;
}
