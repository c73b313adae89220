// d3dx9tex_read.cpp: reading image files: the kind from the first bytes; JPG, TGA, HDR and PPM
// through stb_image, PNG through libpng, BMP, DDS and PFM through our own readers; image
// information.
// Platform layer (d3dx). GIF, PSD and the other kinds stb_image also knows are refused, as D3DX
// has no file format for them. Images larger than 16384 on a side or 2^26 pixels are refused
// before their pixels are decoded.
#include "platform/d3dx/d3dx9tex_local.h"
#include "platform/win32/win_file.h"

#include <stb/stb_image.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>

namespace d3dximg {

namespace {

const UINT kMaxSide = 16384;
const uint64_t kMaxPixels = 1ull << 26;

bool Starts(const uint8_t *d, size_t n, const char *magic)
{
	size_t m = strlen(magic);
	return n >= m && memcmp(d, magic, m) == 0;
}

// The file format by its first bytes; TGA has no signature and is what stb_image accepts last.
D3DXIMAGE_FILEFORMAT Sniff(const uint8_t *d, size_t n, bool &known)
{
	known = true;
	if (Starts(d, n, "\x89PNG"))
		return D3DXIFF_PNG;
	if (Starts(d, n, "\xFF\xD8"))
		return D3DXIFF_JPG;
	if (Starts(d, n, "BM"))
		return D3DXIFF_BMP;
	if (Starts(d, n, "#?RADIANCE") || Starts(d, n, "#?RGBE"))
		return D3DXIFF_HDR;
	if (Starts(d, n, "P5") || Starts(d, n, "P6"))
		return D3DXIFF_PPM;
	if (Starts(d, n, "GIF") || Starts(d, n, "8BPS") || Starts(d, n, "\x53\x80\xF6\x34"))
		known = false; // GIF, PSD, PIC: no D3DX file format
	return D3DXIFF_TGA;
}

struct StbFree
{
	void operator()(void *p) const { stbi_image_free(p); }
};

// A decoded 8-bit image into the nearest device format: grey L8, grey and alpha A8L8, colour
// X8R8G8B8, colour and alpha A8R8G8B8.
void From8Bit(const uint8_t *px, int comp, UINT w, UINT h, Image &img)
{
	static const D3DFORMAT byComp[5] = {D3DFMT_UNKNOWN, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
	img.fmt = byComp[comp];
	Level &lv = img.levels[0];
	lv.w = w;
	lv.h = h;
	const size_t n = (size_t)w * h;
	if (comp <= 2) {
		lv.bytes.assign(px, px + n * comp);
		return;
	}
	lv.bytes.resize(n * 4);
	uint8_t *o = lv.bytes.data();
	if (comp == 4) { // RGBA to BGRA: red and blue change places, a word at a time
		for (size_t i = 0; i < n; ++i) {
			uint32_t v;
			memcpy(&v, px + i * 4, 4);
			v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
			memcpy(o + i * 4, &v, 4);
		}
		return;
	}
	for (size_t i = 0; i < n; ++i, px += 3, o += 4) {
		o[0] = px[2];
		o[1] = px[1];
		o[2] = px[0];
		o[3] = 0xff;
	}
}

} // namespace

HRESULT DecodePfm(const uint8_t *data, size_t size, Image &img, bool infoOnly)
{
	// "PF" (colour) or "Pf" (grey), then width, height and the scale (negative: little-endian),
	// each ended by white space; rows bottom to top.
	if (size < 3 || data[0] != 'P' || (data[1] != 'F' && data[1] != 'f'))
		return D3DXERR_INVALIDDATA;
	const int chans = data[1] == 'F' ? 3 : 1;
	char head[96];
	size_t pos = 2, fields = 0;
	double val[3] = {};
	while (fields < 3) {
		while (pos < size && (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t'))
			++pos;
		size_t n = 0;
		while (pos < size && n < sizeof(head) - 1 && data[pos] > ' ')
			head[n++] = (char)data[pos++];
		if (n == 0 || n == sizeof(head) - 1 || pos >= size)
			return D3DXERR_INVALIDDATA;
		head[n] = 0;
		char *end = nullptr;
		val[fields++] = strtod(head, &end);
		if (*end)
			return D3DXERR_INVALIDDATA;
	}
	++pos; // the one white-space byte before the data
	// (Written so that NaN fails every test before the casts.)
	if (!(val[0] >= 1 && val[0] <= kMaxSide && val[1] >= 1 && val[1] <= kMaxSide) || !(val[2] != 0) ||
	    val[0] != (double)(UINT)val[0] || val[1] != (double)(UINT)val[1])
		return D3DXERR_INVALIDDATA;
	const UINT w = (UINT)val[0], h = (UINT)val[1];
	const bool big = val[2] > 0;
	const size_t rowBytes = (size_t)w * chans * 4;
	if (pos > size || (size - pos) / rowBytes < h)
		return D3DXERR_INVALIDDATA;
	img.info = {w, h, 1, 1, D3DFMT_A32B32G32R32F, D3DRTYPE_TEXTURE, D3DXIFF_PFM};
	img.fmt = D3DFMT_A32B32G32R32F;
	img.faces = img.levelCount = 1;
	img.levels.assign(infoOnly ? 0 : 1, Level());
	if (infoOnly)
		return D3D_OK;
	Level &lv = img.levels[0];
	lv.w = w;
	lv.h = h;
	lv.bytes.resize((size_t)w * h * 16);
	float *o = reinterpret_cast<float *>(lv.bytes.data());
	for (UINT y = 0; y < h; ++y) {
		const uint8_t *row = data + pos + (size_t)(h - 1 - y) * rowBytes;
		for (UINT x = 0; x < w; ++x) {
			float c[3];
			for (int k = 0; k < chans; ++k) {
				const uint8_t *p = row + ((size_t)x * chans + k) * 4;
				uint32_t bits = big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
				                    : (uint32_t)p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0];
				memcpy(&c[k], &bits, 4);
			}
			float *q = o + ((size_t)y * w + x) * 4;
			q[0] = c[0];
			q[1] = chans == 3 ? c[1] : c[0];
			q[2] = chans == 3 ? c[2] : c[0];
			q[3] = 1.f;
		}
	}
	return D3D_OK;
}

HRESULT Decode(const void *data, size_t size, Image &img, bool infoOnly)
{
	if (!data || size == 0)
		return D3DXERR_INVALIDDATA;
	const uint8_t *d = static_cast<const uint8_t *>(data);
	if (Starts(d, size, "DDS "))
		return DecodeDds(d, size, img, infoOnly);
	if (Starts(d, size, "PF") || Starts(d, size, "Pf"))
		return DecodePfm(d, size, img, infoOnly);
	if (Starts(d, size, "BM"))
		return DecodeBmp(d, size, img, infoOnly);
	if (Starts(d, size, "\x89PNG\r\n\x1a\n"))
		return DecodePng(d, size, img, infoOnly);
	bool known;
	const D3DXIMAGE_FILEFORMAT ff = Sniff(d, size, known);
	if (!known || size > 0x7fffffff)
		return D3DXERR_INVALIDDATA;
	int w = 0, h = 0, comp = 0;
	if (!stbi_info_from_memory(d, (int)size, &w, &h, &comp) || w <= 0 || h <= 0 || comp < 1 || comp > 4)
		return D3DXERR_INVALIDDATA;
	if ((UINT)w > kMaxSide || (UINT)h > kMaxSide || (uint64_t)w * (uint64_t)h > kMaxPixels)
		return D3DXERR_INVALIDDATA;
	const bool hdr = ff == D3DXIFF_HDR;
	const D3DFORMAT infoFmt = hdr ? D3DFMT_A32B32G32R32F
	                              : (comp == 1 ? D3DFMT_L8
	                                           : comp == 2 ? D3DFMT_A8L8 : comp == 3 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8);
	img.info = {(UINT)w, (UINT)h, 1, 1, infoFmt, D3DRTYPE_TEXTURE, ff};
	img.fmt = infoFmt;
	img.faces = img.levelCount = 1;
	img.levels.assign(infoOnly ? 0 : 1, Level());
	if (infoOnly)
		return D3D_OK;
	int w2 = 0, h2 = 0, c2 = 0;
	if (hdr) {
		std::unique_ptr<float, StbFree> px(stbi_loadf_from_memory(d, (int)size, &w2, &h2, &c2, 4));
		if (!px || w2 != w || h2 != h)
			return D3DXERR_INVALIDDATA;
		Level &lv = img.levels[0];
		lv.w = (UINT)w;
		lv.h = (UINT)h;
		const uint8_t *b = reinterpret_cast<const uint8_t *>(px.get());
		lv.bytes.assign(b, b + (size_t)w * h * 16);
		return D3D_OK;
	}
	std::unique_ptr<uint8_t, StbFree> px(stbi_load_from_memory(d, (int)size, &w2, &h2, &c2, 0));
	if (!px || w2 != w || h2 != h || c2 != comp)
		return D3DXERR_INVALIDDATA;
	From8Bit(px.get(), comp, (UINT)w, (UINT)h, img);
	// GAP: stb_image reads a TGA's top/bottom origin bit but not its right/left one (bit 4 of the
	// descriptor byte): rows stored right to left are turned round here.
	if (ff == D3DXIFF_TGA && size > 17 && (d[17] & 0x10)) {
		Level &lv = img.levels[0];
		const size_t px = FormatSize(img.fmt).pixel;
		for (UINT y = 0; y < lv.h; ++y) {
			uint8_t *row = lv.bytes.data() + (size_t)y * lv.w * px;
			for (UINT a = 0, b = lv.w - 1; a < b; ++a, --b)
				std::swap_ranges(row + a * px, row + (a + 1) * px, row + b * px);
		}
	}
	return D3D_OK;
}

HRESULT ReadImageFile(LPCWSTR path, std::vector<uint8_t> &out)
{
	std::string p;
	if (!path || !WIN_PathToLinux(path, p))
		return D3DERR_INVALIDCALL;
	FILE *f = WIN_FopenRegular(p.c_str(), "rb");
	if (!f)
		return D3DERR_NOTFOUND;
	out.clear();
	uint8_t buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		out.insert(out.end(), buf, buf + n);
	const bool bad = ferror(f) != 0;
	fclose(f);
	if (bad)
		return D3DERR_NOTFOUND;
	return out.empty() ? D3DXERR_INVALIDDATA : D3D_OK;
}

HRESULT WriteFileW(LPCWSTR path, const std::vector<uint8_t> &bytes)
{
	std::string p;
	if (!path || !WIN_PathToLinux(path, p))
		return D3DERR_INVALIDCALL;
	FILE *f = fopen(p.c_str(), "wb");
	if (!f)
		return E_FAIL;
	bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	ok = (fclose(f) == 0) && ok;
	if (!ok)
		remove(p.c_str());
	return ok ? D3D_OK : E_FAIL;
}

} // namespace d3dximg

using namespace d3dximg;

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO *pSrcInfo)
{
	if (!pSrcData || !SrcDataSize || !pSrcInfo)
		return D3DERR_INVALIDCALL;
	Image img;
	HRESULT hr = Decode(pSrcData, SrcDataSize, img, true);
	if (SUCCEEDED(hr))
		*pSrcInfo = img.info;
	return hr;
}

HRESULT D3DXGetImageInfoFromFileW(LPCWSTR pSrcFile, D3DXIMAGE_INFO *pSrcInfo)
{
	if (!pSrcFile || !pSrcInfo)
		return D3DERR_INVALIDCALL;
	std::vector<uint8_t> bytes;
	HRESULT hr = ReadImageFile(pSrcFile, bytes);
	if (FAILED(hr))
		return hr;
	return D3DXGetImageInfoFromFileInMemory(bytes.data(), (UINT)bytes.size(), pSrcInfo);
}
