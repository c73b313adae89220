// d3dx9tex_bmp.cpp: the BMP reader, every variant Windows' image loading reads: the Windows
// headers (40, 52, 56, 108 and 124 bytes) and the OS/2 ones (12 bytes, and 16 to 64 bytes),
// 1, 2, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bit-field masks of any width (alpha from an
// alpha mask), rows stored top-down. Platform layer (d3dx). A palette may be shorter than its
// bit depth allows; indices past it read black, as the zero-filled colour table of Windows does.
// Pixels skipped by an RLE delta or end of line read palette entry 0. Huffman, RLE24, JPEG and
// PNG payloads are refused.
#include "platform/d3dx/d3dx9tex_local.h"

#include <cstring>

namespace d3dximg {

namespace {

const UINT kMaxSide = 16384;
const uint64_t kMaxPixels = 1ull << 26;

enum
{
	BI_RGB = 0,
	BI_RLE8 = 1,
	BI_RLE4 = 2,
	BI_BITFIELDS = 3,
	BI_ALPHABITFIELDS = 6
};

inline uint32_t Rd16(const uint8_t *p) { return p[0] | p[1] << 8; }
inline uint32_t Rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// One channel of a bit-field mask: the value is (pixel & mask) >> shift, `bits` wide. A field of
// 8 bits or fewer is widened to 8 by repeating its bits below themselves (a 2-bit 3 is 0xFF, a
// 3-bit 5 is 0xB6), as image libraries widen; a wider one keeps its top 8 bits. A zero mask
// reads `none`.
struct Field
{
	uint32_t mask = 0, shift = 0, bits = 0;
	uint8_t none = 0;
	uint8_t widen[256] = {};
	void Set(uint32_t m, uint8_t absent)
	{
		mask = m;
		none = absent;
		shift = bits = 0;
		if (!m)
			return;
		while (!((m >> shift) & 1))
			++shift;
		while (bits < 32 - shift && (m >> shift) >> bits)
			++bits;
		if (bits > 8)
			return;
		for (uint32_t v = 0; v < (1u << bits); ++v) {
			uint32_t o = 0;
			for (int s = 8 - (int)bits; s > -(int)bits; s -= (int)bits)
				o |= s >= 0 ? v << s : v >> -s;
			widen[v] = (uint8_t)o;
		}
	}
	uint8_t Get(uint32_t px) const
	{
		if (!mask)
			return none;
		const uint32_t v = (px & mask) >> shift;
		return bits <= 8 ? widen[v] : (uint8_t)(v >> (bits - 8));
	}
};

// RLE8 / RLE4 into one palette index per pixel, rows in file order (bottom-up unless top-down).
// Runs past the right edge are cut; anything past the last row ends the picture.
void DecodeRle(const uint8_t *p, const uint8_t *end, bool four, UINT w, UINT h, std::vector<uint8_t> &idx)
{
	idx.assign((size_t)w * h, 0);
	UINT x = 0, y = 0;
	auto put = [&](uint8_t v) {
		if (x < w && y < h)
			idx[(size_t)y * w + x] = v;
		++x;
	};
	while (p + 2 <= end && y < h) {
		const uint8_t n = p[0], v = p[1];
		p += 2;
		if (n) {
			for (UINT i = 0; i < n; ++i)
				put(four ? (i & 1 ? v & 15 : v >> 4) : v);
			continue;
		}
		if (v == 0) { // end of line
			x = 0;
			++y;
		} else if (v == 1) { // end of picture
			break;
		} else if (v == 2) { // delta
			if (p + 2 > end)
				break;
			x += p[0];
			y += p[1];
			p += 2;
		} else { // v literal pixels, padded to a 16-bit boundary
			const size_t bytes = four ? (v + 1u) / 2 : v;
			if ((size_t)(end - p) < bytes)
				break;
			for (UINT i = 0; i < v; ++i)
				put(four ? (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
			p += (bytes + 1) & ~(size_t)1;
		}
	}
}

} // namespace

HRESULT DecodeBmp(const uint8_t *data, size_t size, Image &img, bool infoOnly)
{
	if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M')
		return D3DXERR_INVALIDDATA;
	const uint32_t offBits = Rd32(data + 10);
	const uint8_t *h = data + 14;
	const uint32_t hsz = Rd32(h);
	if (hsz < 12 || hsz > size - 14)
		return D3DXERR_INVALIDDATA;
	int64_t width, height;
	uint32_t bpp, comp = BI_RGB, clrUsed = 0, palEntry = 4;
	bool os2 = false;
	if (hsz == 12) { // OS/2 1.x: 16-bit sizes, 3-byte palette entries
		width = Rd16(h + 4);
		height = (int16_t)Rd16(h + 6);
		bpp = Rd16(h + 10);
		palEntry = 3;
	} else {
		if (hsz < 16)
			return D3DXERR_INVALIDDATA;
		// OS/2 2.x headers are 16 to 64 bytes; fields past the stored size are 0. The Windows ones
		// are 40 bytes and more (64 is OS/2's).
		os2 = hsz < 40 || hsz == 64;
		uint8_t f[40] = {};
		memcpy(f, h, hsz < 40 ? hsz : 40);
		width = (int32_t)Rd32(f + 4);
		height = (int32_t)Rd32(f + 8);
		bpp = Rd16(f + 14);
		comp = Rd32(f + 16);
		clrUsed = Rd32(f + 32);
		if (os2 && comp == BI_BITFIELDS)
			return D3DXERR_INVALIDDATA; // OS/2's 3 is Huffman 1D
	}
	const bool topDown = height < 0;
	if (topDown)
		height = -height;
	if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
	    (uint64_t)width * (uint64_t)height > kMaxPixels)
		return D3DXERR_INVALIDDATA;
	const UINT w = (UINT)width, hh = (UINT)height;
	const bool rle = comp == BI_RLE8 || comp == BI_RLE4;
	if (comp == BI_RLE8 && bpp != 8)
		return D3DXERR_INVALIDDATA;
	if (comp == BI_RLE4 && bpp != 4)
		return D3DXERR_INVALIDDATA;
	if ((comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS) && bpp != 16 && bpp != 32)
		return D3DXERR_INVALIDDATA;
	if (!rle && comp != BI_RGB && comp != BI_BITFIELDS && comp != BI_ALPHABITFIELDS)
		return D3DXERR_INVALIDDATA;
	if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
		return D3DXERR_INVALIDDATA;

	// Masks: in the header from 52 bytes on, else right after a 40-byte header.
	const uint8_t *after = h + hsz;
	uint32_t masks[4] = {0, 0, 0, 0};
	bool alpha = false;
	if (comp == BI_BITFIELDS || comp == BI_ALPHABITFIELDS) {
		const int n = comp == BI_ALPHABITFIELDS ? 4 : 3;
		if (hsz >= 52) {
			for (int i = 0; i < 4 && 40u + 4 * i + 4 <= hsz; ++i)
				masks[i] = Rd32(h + 40 + 4 * i);
			if (comp == BI_BITFIELDS && hsz < 56)
				masks[3] = 0;
		} else {
			if ((size_t)(data + size - after) < (size_t)n * 4)
				return D3DXERR_INVALIDDATA;
			for (int i = 0; i < n; ++i)
				masks[i] = Rd32(after + 4 * i);
			after += n * 4;
		}
		alpha = masks[3] != 0;
	} else if (bpp == 16) {
		masks[0] = 0x7c00, masks[1] = 0x3e0, masks[2] = 0x1f;
	} else if (bpp == 32) {
		masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
	}

	const D3DFORMAT fmt = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
	img.info = {w, hh, 1, 1, fmt, D3DRTYPE_TEXTURE, D3DXIFF_BMP};
	img.fmt = fmt;
	img.faces = img.levelCount = 1;

	// The palette: as many entries as the header says (all the depth allows when it says 0),
	// no more than the depth allows and no more than lie before the pixels.
	uint8_t pal[256][4] = {};
	for (auto &e : pal)
		e[3] = 0xff;
	const uint8_t *bits = offBits >= 14 + hsz && offBits < size ? data + offBits : after;
	if (bpp <= 8) {
		const uint32_t most = 1u << bpp;
		uint32_t n = clrUsed && clrUsed < most ? clrUsed : most;
		const uint8_t *palEnd = bits > after ? bits : data + size;
		if ((size_t)(palEnd - after) / palEntry < n)
			n = (uint32_t)((palEnd - after) / palEntry);
		for (uint32_t i = 0; i < n; ++i)
			memcpy(pal[i], after + (size_t)i * palEntry, 3);
		if (bits <= after)
			bits = after + (size_t)n * palEntry;
	}
	if (bits >= data + size)
		return D3DXERR_INVALIDDATA;
	const uint8_t *end = data + size;

	// Uncompressed pixels must all be there; the last row may lack its padding.
	const size_t rowBytes = (((size_t)w * bpp + 31) / 32) * 4;
	if (!rle && (size_t)(end - bits) < rowBytes * (hh - 1) + ((size_t)w * bpp + 7) / 8)
		return D3DXERR_INVALIDDATA;
	img.levels.assign(infoOnly ? 0 : 1, Level());
	if (infoOnly)
		return D3D_OK;

	Level &lv = img.levels[0];
	lv.w = w;
	lv.h = hh;
	lv.bytes.resize((size_t)w * hh * 4);
	std::vector<uint8_t> rleIdx;
	if (rle)
		DecodeRle(bits, end, comp == BI_RLE4, w, hh, rleIdx);
	Field f[4];
	f[0].Set(masks[0], 0);
	f[1].Set(masks[1], 0);
	f[2].Set(masks[2], 0);
	f[3].Set(masks[3], 0xff);
	for (UINT y = 0; y < hh; ++y) {
		const UINT fileRow = topDown ? y : hh - 1 - y;
		uint8_t *o = lv.bytes.data() + (size_t)y * w * 4;
		if (rle) {
			const uint8_t *r = rleIdx.data() + (size_t)fileRow * w;
			for (UINT x = 0; x < w; ++x, o += 4)
				memcpy(o, pal[r[x]], 4);
			continue;
		}
		const uint8_t *r = bits + (size_t)fileRow * rowBytes;
		for (UINT x = 0; x < w; ++x, o += 4) {
			if (bpp <= 8) {
				const size_t bit = (size_t)x * bpp;
				const uint8_t i = (uint8_t)((r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
				memcpy(o, pal[i], 4);
			} else if (bpp == 24) {
				o[0] = r[x * 3];
				o[1] = r[x * 3 + 1];
				o[2] = r[x * 3 + 2];
				o[3] = 0xff;
			} else {
				const uint32_t px = bpp == 16 ? Rd16(r + x * 2) : Rd32(r + x * 4);
				o[0] = f[2].Get(px);
				o[1] = f[1].Get(px);
				o[2] = f[0].Get(px);
				o[3] = f[3].Get(px);
			}
		}
	}
	return D3D_OK;
}

} // namespace d3dximg
