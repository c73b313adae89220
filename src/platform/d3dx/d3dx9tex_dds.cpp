// d3dx9tex_dds.cpp: the DDS reader and writer: uncompressed RGB, luminance and alpha layouts
// by bit masks, DXT1 to DXT5, the 16-bit and float formats by number, mip chains and cube maps.
// Platform layer (d3dx). Every size in the header is checked against the bytes present before
// anything is allocated; volume textures and the extended ("DX10") header are not read.
#include "platform/d3dx/d3dx9tex_local.h"

#include <cstring>

namespace d3dximg {

namespace {

const uint32_t kHeaderBytes = 4 + 124;

// Header flags, pixel-format flags and capability bits.
const uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
               DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
const uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
               DDPF_LUMINANCE = 0x20000;
const uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
const uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// Uncompressed layouts by bit count and masks (red, green, blue, alpha).
struct MaskFormat
{
	D3DFORMAT fmt;
	uint32_t flags; // DDPF_RGB, DDPF_LUMINANCE or DDPF_ALPHA (DDPF_ALPHAPIXELS added when a != 0)
	uint32_t bits, r, g, b, a;
};
const MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, DDPF_RGB, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {D3DFMT_X8R8G8B8, DDPF_RGB, 32, 0xff0000, 0xff00, 0xff, 0},
    {D3DFMT_A8B8G8R8, DDPF_RGB, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {D3DFMT_X8B8G8R8, DDPF_RGB, 32, 0xff, 0xff00, 0xff0000, 0},
    {D3DFMT_A2B10G10R10, DDPF_RGB, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {D3DFMT_A2R10G10B10, DDPF_RGB, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {D3DFMT_G16R16, DDPF_RGB, 32, 0xffff, 0xffff0000, 0, 0},
    {D3DFMT_R8G8B8, DDPF_RGB, 24, 0xff0000, 0xff00, 0xff, 0},
    {D3DFMT_R5G6B5, DDPF_RGB, 16, 0xf800, 0x7e0, 0x1f, 0},
    {D3DFMT_A1R5G5B5, DDPF_RGB, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {D3DFMT_X1R5G5B5, DDPF_RGB, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {D3DFMT_A4R4G4B4, DDPF_RGB, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {D3DFMT_X4R4G4B4, DDPF_RGB, 16, 0xf00, 0xf0, 0xf, 0},
    {D3DFMT_A8R3G3B2, DDPF_RGB, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {D3DFMT_R3G3B2, DDPF_RGB, 8, 0xe0, 0x1c, 0x3, 0},
    {D3DFMT_L16, DDPF_LUMINANCE, 16, 0xffff, 0, 0, 0},
    {D3DFMT_A8L8, DDPF_LUMINANCE, 16, 0xff, 0, 0, 0xff00},
    {D3DFMT_L8, DDPF_LUMINANCE, 8, 0xff, 0, 0, 0},
    {D3DFMT_A4L4, DDPF_LUMINANCE, 8, 0xf, 0, 0, 0xf0},
    {D3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xff},
};

inline uint32_t Rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline void Wr32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
	p[2] = (uint8_t)(v >> 16);
	p[3] = (uint8_t)(v >> 24);
}

D3DFORMAT FormatFromPixelFormat(const uint8_t *pf)
{
	const uint32_t flags = Rd32(pf + 4), fourcc = Rd32(pf + 8), bits = Rd32(pf + 12);
	const uint32_t r = Rd32(pf + 16), g = Rd32(pf + 20), b = Rd32(pf + 24), a = Rd32(pf + 28);
	if (flags & DDPF_FOURCC) {
		switch (fourcc) {
		case D3DFMT_DXT1:
		case D3DFMT_DXT2:
		case D3DFMT_DXT3:
		case D3DFMT_DXT4:
		case D3DFMT_DXT5:
		case D3DFMT_A16B16G16R16:
		case D3DFMT_R16F:
		case D3DFMT_G16R16F:
		case D3DFMT_A16B16G16R16F:
		case D3DFMT_R32F:
		case D3DFMT_G32R32F:
		case D3DFMT_A32B32G32R32F:
			return (D3DFORMAT)fourcc;
		default:
			return D3DFMT_UNKNOWN;
		}
	}
	uint32_t kind = flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA);
	const bool alphaFlag = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
	const uint32_t alpha = alphaFlag ? a : 0;
	for (const MaskFormat &m : kMaskFormats)
		if (m.flags == kind && m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == alpha)
			return m.fmt;
	// Files from other tools: what Windows' loader still reads by the bit count where the masks
	// do not match exactly. No kind flag at all: the kind the masks suggest.
	if (!kind)
		kind = (!r && !g && !b) ? (a ? DDPF_ALPHA : 0) : ((!g && !b) || (r == g && g == b)) ? DDPF_LUMINANCE : DDPF_RGB;
	// Grey stored as RGB with one mask for all three channels.
	if (kind == DDPF_RGB && r && r == g && g == b)
		kind = DDPF_LUMINANCE;
	if (kind & DDPF_LUMINANCE) { // only the luminance and alpha masks count; zero masks: full width
		if (bits == 8)
			return alpha && alpha != 0xff ? D3DFMT_A4L4 : D3DFMT_L8;
		if (bits == 16)
			return alphaFlag && (alpha || !(r & 0xff00)) ? D3DFMT_A8L8 : D3DFMT_L16;
		return D3DFMT_UNKNOWN;
	}
	if (kind == DDPF_ALPHA)
		return bits == 8 ? D3DFMT_A8 : D3DFMT_UNKNOWN;
	if (kind == DDPF_RGB && !r && !g && !b) { // zero colour masks: the usual layout of the size
		switch (bits) {
		case 32:
			return alphaFlag ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
		case 24:
			return D3DFMT_R8G8B8;
		case 16:
			return alphaFlag ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
		case 8:
			return D3DFMT_R3G3B2;
		default:
			return D3DFMT_UNKNOWN;
		}
	}
	if (kind == DDPF_RGB && alphaFlag) // an alpha mask that fits no layout: read without alpha
		for (const MaskFormat &m : kMaskFormats)
			if (m.flags == kind && m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == 0)
				return m.fmt;
	return D3DFMT_UNKNOWN;
}

} // namespace

HRESULT DecodeDds(const uint8_t *data, size_t size, Image &img, bool infoOnly)
{
	if (size < kHeaderBytes || memcmp(data, "DDS ", 4) != 0)
		return D3DXERR_INVALIDDATA;
	const uint8_t *h = data + 4;
	if (Rd32(h) != 124 || Rd32(h + 72) != 32)
		return D3DXERR_INVALIDDATA;
	const UINT height = Rd32(h + 8), width = Rd32(h + 12);
	const uint32_t flags = Rd32(h + 4), caps2 = Rd32(h + 108);
	UINT mips = (flags & DDSD_MIPMAPCOUNT) ? Rd32(h + 24) : 1;
	if (mips == 0)
		mips = 1;
	if (width == 0 || height == 0 || width > 16384 || height > 16384 || mips > FullChain(width, height))
		return D3DXERR_INVALIDDATA;
	if (caps2 & DDSCAPS2_VOLUME)
		return D3DXERR_INVALIDDATA;
	const bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
	if (cube && ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || width != height))
		return D3DXERR_INVALIDDATA; // partial cube maps are not read
	const D3DFORMAT fmt = FormatFromPixelFormat(h + 72);
	if (fmt == D3DFMT_UNKNOWN)
		return D3DXERR_INVALIDDATA;
	const UINT faces = cube ? 6 : 1;
	// Every level of every face must be present.
	size_t need = 0;
	for (UINT l = 0, w = width, hh = height; l < mips; ++l) {
		need += LevelBytes(fmt, w, hh);
		w = w > 1 ? w / 2 : 1;
		hh = hh > 1 ? hh / 2 : 1;
	}
	if (need * faces > size - kHeaderBytes)
		return D3DXERR_INVALIDDATA;

	img.info = {width, height, 1, mips, fmt, cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE, D3DXIFF_DDS};
	img.fmt = fmt;
	img.faces = faces;
	img.levelCount = mips;
	img.levels.clear();
	if (infoOnly)
		return D3D_OK;
	img.levels.resize((size_t)faces * mips);
	const uint8_t *p = data + kHeaderBytes;
	for (UINT f = 0; f < faces; ++f)
		for (UINT l = 0, w = width, hh = height; l < mips; ++l) {
			Level &lv = img.levels[(size_t)f * mips + l];
			lv.w = w;
			lv.h = hh;
			const size_t n = LevelBytes(fmt, w, hh);
			lv.bytes.assign(p, p + n);
			p += n;
			w = w > 1 ? w / 2 : 1;
			hh = hh > 1 ? hh / 2 : 1;
		}
	return D3D_OK;
}

bool EncodeDds(D3DFORMAT fmt, UINT w, UINT h, UINT faces, UINT levelCount, const std::vector<Level> &levels,
               std::vector<uint8_t> &out)
{
	uint8_t hdr[kHeaderBytes] = {};
	memcpy(hdr, "DDS ", 4);
	uint8_t *d = hdr + 4;
	const bool block = IsBlock(fmt);
	uint32_t pfFlags = 0, fourcc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
	const MaskFormat *mf = nullptr;
	for (const MaskFormat &m : kMaskFormats)
		if (m.fmt == fmt)
			mf = &m;
	if (mf) {
		pfFlags = mf->flags | (mf->a && mf->flags != DDPF_ALPHA ? DDPF_ALPHAPIXELS : 0);
		bits = mf->bits;
		r = mf->r;
		g = mf->g;
		b = mf->b;
		a = mf->a;
	} else if (FormatSize(fmt).pixel || block) {
		pfFlags = DDPF_FOURCC;
		fourcc = fmt;
	} else {
		return false;
	}
	Wr32(d, 124);
	Wr32(d + 4, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (levelCount > 1 ? DDSD_MIPMAPCOUNT : 0) |
	                (block ? DDSD_LINEARSIZE : DDSD_PITCH));
	Wr32(d + 8, h);
	Wr32(d + 12, w);
	Wr32(d + 16, (uint32_t)(block ? LevelBytes(fmt, w, h) : RowBytes(fmt, w)));
	Wr32(d + 24, levelCount);
	Wr32(d + 72, 32);
	Wr32(d + 76, pfFlags);
	Wr32(d + 80, fourcc);
	Wr32(d + 84, bits);
	Wr32(d + 88, r);
	Wr32(d + 92, g);
	Wr32(d + 96, b);
	Wr32(d + 100, a);
	Wr32(d + 104, DDSCAPS_TEXTURE | (levelCount > 1 || faces > 1 ? DDSCAPS_COMPLEX : 0) |
	                  (levelCount > 1 ? DDSCAPS_MIPMAP : 0));
	Wr32(d + 108, faces == 6 ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES : 0);
	out.assign(hdr, hdr + kHeaderBytes);
	for (const Level &lv : levels)
		out.insert(out.end(), lv.bytes.begin(), lv.bytes.end());
	return true;
}

} // namespace d3dximg
