// d3dx9tex_png.cpp: the PNG reader, over libpng: every colour type and depth, interlacing, and
// the transparency chunk on palette, grey and RGB pictures (it becomes an alpha channel).
// Platform layer (d3dx). Colours are taken as stored (no gamma applied), 16-bit samples keep their
// high byte, and damaged checksums are let through, as our earlier reader did. libpng reports
// errors by longjmp: the two functions that call it hold no object with a destructor.
#include "platform/d3dx/d3dx9tex_local.h"

#include <png.h>

#include <cstring>

namespace d3dximg {

namespace {

const UINT kMaxSide = 16384;
const uint64_t kMaxPixels = 1ull << 26;

struct PngSource
{
	const uint8_t *data;
	size_t size, pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n)
{
	PngSource *s = static_cast<PngSource *>(png_get_io_ptr(png));
	if (n > s->size - s->pos)
		png_error(png, "truncated");
	memcpy(out, s->data + s->pos, n);
	s->pos += n;
}

void Quiet(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Reads the header and sets the transforms to 8-bit grey, grey + alpha, RGB or RGBA. False on
// any error.
bool ReadHeader(png_structp png, png_infop info, UINT &w, UINT &h, int &channels)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
	png_set_user_limits(png, kMaxSide, kMaxSide);
	png_read_info(png, info);
	const int type = png_get_color_type(png, info);
	if (type == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(png);
	if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
		png_set_expand_gray_1_2_4_to_8(png);
	if (png_get_valid(png, info, PNG_INFO_tRNS))
		png_set_tRNS_to_alpha(png);
	png_set_strip_16(png);
	png_set_interlace_handling(png);
	png_read_update_info(png, info);
	w = png_get_image_width(png, info);
	h = png_get_image_height(png, info);
	channels = png_get_channels(png, info);
	return png_get_bit_depth(png, info) == 8;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows)
{
	if (setjmp(png_jmpbuf(png)))
		return false;
	png_read_image(png, rows);
	return true;
}

struct PngReader
{
	png_structp png = nullptr;
	png_infop info = nullptr;
	~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

} // namespace

HRESULT DecodePng(const uint8_t *data, size_t size, Image &img, bool infoOnly)
{
	PngReader r;
	r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
	if (!r.png)
		return E_OUTOFMEMORY;
	r.info = png_create_info_struct(r.png);
	if (!r.info)
		return E_OUTOFMEMORY;
	PngSource src = {data, size, 0};
	png_set_read_fn(r.png, &src, ReadFromMemory);
	UINT w = 0, h = 0;
	int comp = 0;
	if (!ReadHeader(r.png, r.info, w, h, comp) || w < 1 || h < 1 || comp < 1 || comp > 4 ||
	    (uint64_t)w * h > kMaxPixels)
		return D3DXERR_INVALIDDATA;
	static const D3DFORMAT byComp[5] = {D3DFMT_UNKNOWN, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
	img.info = {w, h, 1, 1, byComp[comp], D3DRTYPE_TEXTURE, D3DXIFF_PNG};
	img.fmt = byComp[comp];
	img.faces = img.levelCount = 1;
	img.levels.assign(infoOnly ? 0 : 1, Level());
	if (infoOnly)
		return D3D_OK;
	std::vector<uint8_t> px((size_t)w * h * comp);
	std::vector<png_bytep> rows(h);
	for (UINT y = 0; y < h; ++y)
		rows[y] = px.data() + (size_t)y * w * comp;
	if (!ReadRows(r.png, r.info, rows.data()))
		return D3DXERR_INVALIDDATA;
	Level &lv = img.levels[0];
	lv.w = w;
	lv.h = h;
	if (comp <= 2) {
		lv.bytes.swap(px);
		return D3D_OK;
	}
	lv.bytes.resize((size_t)w * h * 4);
	const uint8_t *p = px.data();
	uint8_t *o = lv.bytes.data();
	for (size_t i = 0, n = (size_t)w * h; i < n; ++i, p += comp, o += 4) {
		o[0] = p[2];
		o[1] = p[1];
		o[2] = p[0];
		o[3] = comp == 4 ? p[3] : 0xff;
	}
	return D3D_OK;
}

} // namespace d3dximg
