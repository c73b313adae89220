// d3dx9tex_pixels.cpp: pixel formats for the image layer: reading and writing rows of every
// format the device stores (8-bit, packed 16-bit, 10-bit, 16-bit, half and single float, DXT1 to
// DXT5), resampling with the D3DX filters and the colour key.
// Platform layer (d3dx). DXT blocks are encoded with stb_dxt. Bytes are in Direct3D order
// (A8R8G8B8 is B, G, R, A in memory); channels a format lacks read as 1, except A8's colour (0).
#include "platform/d3dx/d3dx9tex_local.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dximg {

// Exactly one field is non-zero for a handled format, and callers use that to tell pixel formats
// from block formats. Both zero makes RowBytes return 0 and makes Unpack and Pack return false. A
// pixel format added here also needs a case in UnpackPixel and PackPixel: without one it would
// read as transparent black and its bytes would be left unwritten.
FormatBytes FormatSize(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_A8R8G8B8:
	case D3DFMT_X8R8G8B8:
	case D3DFMT_A8B8G8R8:
	case D3DFMT_X8B8G8R8:
	case D3DFMT_A2B10G10R10:
	case D3DFMT_A2R10G10B10:
	case D3DFMT_G16R16:
	case D3DFMT_G16R16F:
	case D3DFMT_R32F:
		return {4, 0};
	case D3DFMT_R8G8B8:
		return {3, 0};
	case D3DFMT_R5G6B5:
	case D3DFMT_X1R5G5B5:
	case D3DFMT_A1R5G5B5:
	case D3DFMT_A4R4G4B4:
	case D3DFMT_X4R4G4B4:
	case D3DFMT_A8R3G3B2:
	case D3DFMT_A8L8:
	case D3DFMT_L16:
	case D3DFMT_R16F:
		return {2, 0};
	case D3DFMT_R3G3B2:
	case D3DFMT_A8:
	case D3DFMT_L8:
	case D3DFMT_A4L4:
		return {1, 0};
	case D3DFMT_A16B16G16R16:
	case D3DFMT_A16B16G16R16F:
	case D3DFMT_G32R32F:
		return {8, 0};
	case D3DFMT_A32B32G32R32F:
		return {16, 0};
	case D3DFMT_DXT1:
		return {0, 8};
	case D3DFMT_DXT2:
	case D3DFMT_DXT3:
	case D3DFMT_DXT4:
	case D3DFMT_DXT5:
		return {0, 16};
	default:
		return {0, 0};
	}
}

// DXT1 counts as having alpha because its three-colour mode has a transparent index. The X formats
// fall to the default: their spare bits are filled on writing and ignored on reading.
bool HasAlpha(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_A8R8G8B8:
	case D3DFMT_A8B8G8R8:
	case D3DFMT_A2B10G10R10:
	case D3DFMT_A2R10G10B10:
	case D3DFMT_A1R5G5B5:
	case D3DFMT_A4R4G4B4:
	case D3DFMT_A8R3G3B2:
	case D3DFMT_A8L8:
	case D3DFMT_A8:
	case D3DFMT_A4L4:
	case D3DFMT_A16B16G16R16:
	case D3DFMT_A16B16G16R16F:
	case D3DFMT_A32B32G32R32F:
	case D3DFMT_DXT1:
	case D3DFMT_DXT2:
	case D3DFMT_DXT3:
	case D3DFMT_DXT4:
	case D3DFMT_DXT5:
		return true;
	default:
		return false;
	}
}

// Relies on the Direct3D enum numbering the six float formats consecutively, from R16F to
// A32B32G32R32F.
bool IsFloat(D3DFORMAT fmt) { return fmt >= D3DFMT_R16F && fmt <= D3DFMT_A32B32G32R32F; }

// A partly covered block still takes its full bytes, so the width is rounded up: a DXT1 row 5
// pixels wide is (5 + 3) / 4 = 2 blocks, or 16 bytes.
size_t RowBytes(D3DFORMAT fmt, UINT w)
{
	FormatBytes fb = FormatSize(fmt);
	return fb.block ? (size_t)((w + 3) / 4) * fb.block : (size_t)w * fb.pixel;
}

// For block formats RowBytes covers a row of blocks, so the height is counted in blocks too: 5 x 5
// in DXT5 is 2 rows of 32 bytes, 64 in all.
size_t LevelBytes(D3DFORMAT fmt, UINT w, UINT h)
{
	return RowBytes(fmt, w) * (IsBlock(fmt) ? (h + 3) / 4 : h);
}

// Each side halves, rounding down, and stays at 1 once it gets there while the other goes on: 8 x
// 2, 4 x 1, 2 x 1, 1 x 1 gives 4.
UINT FullChain(UINT w, UINT h)
{
	UINT n = 1;
	while (w > 1 || h > 1) {
		w = w > 1 ? w / 2 : 1;
		h = h > 1 ? h / 2 : 1;
		++n;
	}
	return n;
}

// ---- scalar helpers ------------------------------------------------------------------------
static inline float Clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; } // NaN -> 0
// Rounds to nearest after clamping, so the result never exceeds `max` and the packing code can
// shift and OR fields without masking them. For example 0.5 with max 255 is 127.5 + 0.5 = 128.
static inline uint32_t ToBits(float v, uint32_t max) { return (uint32_t)(Clamp01(v) * (float)max + 0.5f); }
static inline float FromBits(uint32_t v, uint32_t max) { return (float)v / (float)max; }
static inline uint16_t Rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise move into the sign bit of an int.
static inline uint32_t Rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static inline void Wr16(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
}
static inline void Wr32(uint8_t *p, uint32_t v)
{
	Wr16(p, v);
	Wr16(p + 2, v >> 16);
}
// Goes through memcpy because pixel data need not be aligned for a float.
static inline float RdF(const uint8_t *p)
{
	float f;
	memcpy(&f, p, 4);
	return f;
}
static inline void WrF(uint8_t *p, float f) { memcpy(p, &f, 4); }

// Exponent 0 marks zero and subnormals, counted in steps of 2^-24; exponent 31 marks infinity and
// NaN. Other values get their implied leading bit back: 0x3C00 has e = 15 and m = 0, so it is 1024
// * 2^(15 - 25) = 1.
static float HalfToFloat(uint16_t h)
{
	const uint32_t sign = (uint32_t)(h >> 15) << 31;
	const uint32_t e = (h >> 10) & 0x1f, m = h & 0x3ff;
	float f;
	if (e == 0)
		f = std::ldexp((float)m, -24);
	else if (e == 31)
		f = m ? NAN : INFINITY;
	else
		f = std::ldexp((float)(m | 0x400), (int)e - 25);
	// The sign is set in the bits rather than by negating, which gives negative zero and NaN their
	// sign as well.
	uint32_t bits;
	memcpy(&bits, &f, 4);
	bits |= sign;
	memcpy(&f, &bits, 4);
	return f;
}

// Takes the special ranges first (NaN, overflow, subnormal), so the code after them sees only
// values that are normal numbers in half precision. For 1.5, frexp gives m = 0.75 and e = 1, so
// mant = 512 and he = 15, which packs to 0x3E00.
static uint16_t FloatToHalf(float f)
{
	uint32_t bits;
	memcpy(&bits, &f, 4);
	const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
	if (std::isnan(f))
		return (uint16_t)(sign | 0x7e00);
	float a = std::fabs(f);
	// 65504 is the largest finite half, and 65520 lies midway between it and 65536, the next step.
	if (a >= 65520.f)
		return (uint16_t)(sign | 0x7c00); // overflows to infinity, as the hardware rounds
	if (a < std::ldexp(1.f, -14)) {       // subnormal
		// Counts in steps of 2^-24. A value just under 2^-14 may round up to 1024, which is the
		// bit pattern of the smallest normal half, so the carry comes out right by itself.
		return (uint16_t)(sign | (uint16_t)std::lrint(a * std::ldexp(1.f, 24)));
	}
	int e;
	float m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
	long mant = std::lrint((m * 2.f - 1.f) * 1024.f);
	int he = e - 1 + 15;
	// A mantissa that rounds up to 1024 does not fit its 10 bits, so it carries into the exponent:
	// 1.9999 becomes 2.0. Without this the OR below would mix bit 10 into the exponent field.
	if (mant == 1024) {
		mant = 0;
		++he;
	}
	if (he >= 31)
		return (uint16_t)(sign | 0x7c00);
	return (uint16_t)(sign | he << 10 | (uint16_t)mant);
}

// ---- DXT -----------------------------------------------------------------------------------
static void Colour565(uint16_t c, float &r, float &g, float &b)
{
	r = FromBits(c >> 11, 31);
	g = FromBits((c >> 5) & 63, 63);
	b = FromBits(c & 31, 31);
}

// Decodes one block into 16 pixels (row by row).
static void DecodeBlock(D3DFORMAT fmt, const uint8_t *blk, Px *out)
{
	// DXT2 to DXT5 put 8 bytes of alpha ahead of the colour half; DXT1 has the colour half alone.
	const uint8_t *colour = fmt == D3DFMT_DXT1 ? blk : blk + 8;
	uint16_t c0 = Rd16(colour), c1 = Rd16(colour + 2);
	Px pal[4];
	Colour565(c0, pal[0].r, pal[0].g, pal[0].b);
	Colour565(c1, pal[1].r, pal[1].g, pal[1].b);
	pal[0].a = pal[1].a = pal[2].a = pal[3].a = 1.f;
	// Endpoint order selects the mode only in DXT1. The other formats use four colours whatever
	// the order, because their alpha is stored separately.
	if (c0 > c1 || fmt != D3DFMT_DXT1) {
		pal[2] = {(2 * pal[0].r + pal[1].r) / 3, (2 * pal[0].g + pal[1].g) / 3, (2 * pal[0].b + pal[1].b) / 3, 1.f};
		pal[3] = {(pal[0].r + 2 * pal[1].r) / 3, (pal[0].g + 2 * pal[1].g) / 3, (pal[0].b + 2 * pal[1].b) / 3, 1.f};
	} else {
		pal[2] = {(pal[0].r + pal[1].r) / 2, (pal[0].g + pal[1].g) / 2, (pal[0].b + pal[1].b) / 2, 1.f};
		pal[3] = {0.f, 0.f, 0.f, 0.f};
	}
	// Two bits per texel, lowest bits first: texel 5 (second row, second column) reads bits 10 and
	// 11.
	uint32_t idx = Rd32(colour + 4);
	for (int i = 0; i < 16; ++i)
		out[i] = pal[(idx >> (2 * i)) & 3];
	// Explicit alpha, 4 bits per texel with the even texel in the low half of each byte; it
	// replaces the 1 that came from the palette. DXT2 is decoded just like DXT3, so its colours
	// stay premultiplied, and the same holds for DXT4 beside DXT5.
	if (fmt == D3DFMT_DXT2 || fmt == D3DFMT_DXT3) {
		for (int i = 0; i < 16; ++i)
			out[i].a = FromBits((blk[i / 2] >> (4 * (i & 1))) & 15, 15);
	} else if (fmt == D3DFMT_DXT4 || fmt == D3DFMT_DXT5) {
		float a[8];
		a[0] = FromBits(blk[0], 255);
		a[1] = FromBits(blk[1], 255);
		// The order of the two alpha endpoints picks the table: first greater gives six steps
		// between them, otherwise four steps plus exact 0 and 1. With 255 and 0, a[2] is 6/7 and
		// a[7] is 1/7.
		if (blk[0] > blk[1]) {
			for (int i = 1; i <= 6; ++i)
				a[1 + i] = ((7 - i) * a[0] + i * a[1]) / 7.f;
		} else {
			for (int i = 1; i <= 4; ++i)
				a[1 + i] = ((5 - i) * a[0] + i * a[1]) / 5.f;
			a[6] = 0.f;
			a[7] = 1.f;
		}
		// The sixteen 3-bit indices fill 48 bits and some straddle a 32-bit boundary (texel 10
		// uses bits 30 to 32), so they are gathered in one 64-bit value.
		uint64_t bits = 0;
		for (int i = 0; i < 6; ++i)
			bits |= (uint64_t)blk[2 + i] << (8 * i);
		for (int i = 0; i < 16; ++i)
			out[i].a = a[(bits >> (3 * i)) & 7];
	}
}

// DXT1 keeps 1-bit alpha in its three-colour mode: when a texel of the block is under half
// alpha, the block is re-indexed with the endpoints in the order c0 <= c1, its middle colour and
// index 3 for transparent black.
static void EncodeDxt1Alpha(const Px *in, uint8_t *blk)
{
	bool any = false;
	for (int i = 0; i < 16; ++i)
		any = any || in[i].a < 0.5f;
	// An opaque block keeps what stb_dxt wrote.
	if (!any)
		return;
	// Reuses the endpoints already in the block, so the compressor has to run first. The swap must
	// come before the palette is built, because the new indices refer to the swapped order; equal
	// endpoints also select the three-colour mode.
	uint16_t c0 = Rd16(blk), c1 = Rd16(blk + 2);
	if (c0 > c1)
		std::swap(c0, c1);
	Px pal[3];
	Colour565(c0, pal[0].r, pal[0].g, pal[0].b);
	Colour565(c1, pal[1].r, pal[1].g, pal[1].b);
	pal[2] = {(pal[0].r + pal[1].r) / 2, (pal[0].g + pal[1].g) / 2, (pal[0].b + pal[1].b) / 2, 1.f};
	uint32_t idx = 0;
	for (int i = 0; i < 16; ++i) {
		// Index 3 is the starting value and the search below tries only 0 to 2, so a texel under
		// half alpha stays transparent and an opaque one normally takes the nearest of the three
		// colours.
		uint32_t best = 3;
		if (in[i].a >= 0.5f) {
			float bestD = 1e30f;
			for (uint32_t k = 0; k < 3; ++k) {
				const float dr = in[i].r - pal[k].r, dg = in[i].g - pal[k].g, db = in[i].b - pal[k].b;
				const float d = dr * dr + dg * dg + db * db;
				if (d < bestD) {
					bestD = d;
					best = k;
				}
			}
		}
		idx |= best << (2 * i);
	}
	// All 8 bytes are replaced, since the old indices were chosen for the other palette.
	Wr16(blk, c0);
	Wr16(blk + 2, c1);
	Wr32(blk + 4, idx);
}

static void EncodeBlock(D3DFORMAT fmt, const Px *in, uint8_t *blk)
{
	// stb_dxt takes 16 RGBA texels of 8 bits each, in that channel order rather than Direct3D's.
	uint8_t rgba[64];
	for (int i = 0; i < 16; ++i) {
		rgba[i * 4 + 0] = (uint8_t)ToBits(in[i].r, 255);
		rgba[i * 4 + 1] = (uint8_t)ToBits(in[i].g, 255);
		rgba[i * 4 + 2] = (uint8_t)ToBits(in[i].b, 255);
		rgba[i * 4 + 3] = (uint8_t)ToBits(in[i].a, 255);
	}
	switch (fmt) {
	case D3DFMT_DXT1:
		// The order matters: EncodeDxt1Alpha reads back the endpoints this call leaves in `blk`.
		stb_compress_dxt_block(blk, rgba, 0, STB_DXT_HIGHQUAL);
		EncodeDxt1Alpha(in, blk);
		break;
	case D3DFMT_DXT2:
	case D3DFMT_DXT3:
		// Alpha is quantised to 4 bits straight from the floats, not from the 8-bit copy, which
		// avoids rounding twice. The compressor then fills only the colour half at offset 8.
		for (int i = 0; i < 8; ++i)
			blk[i] = (uint8_t)(ToBits(in[2 * i].a, 15) | ToBits(in[2 * i + 1].a, 15) << 4);
		stb_compress_dxt_block(blk + 8, rgba, 0, STB_DXT_HIGHQUAL);
		break;
	default: // DXT4, DXT5
		// With the alpha argument set, stb_dxt writes all 16 bytes, the interpolated alpha half
		// first.
		stb_compress_dxt_block(blk, rgba, 1, STB_DXT_HIGHQUAL);
		break;
	}
}

// ---- rows ----------------------------------------------------------------------------------
static void UnpackPixel(D3DFORMAT fmt, const uint8_t *p, Px &o)
{
	uint32_t v;
	switch (fmt) {
	case D3DFMT_A8R8G8B8:
		o = {FromBits(p[2], 255), FromBits(p[1], 255), FromBits(p[0], 255), FromBits(p[3], 255)};
		break;
	case D3DFMT_X8R8G8B8:
	case D3DFMT_R8G8B8:
		o = {FromBits(p[2], 255), FromBits(p[1], 255), FromBits(p[0], 255), 1.f};
		break;
	case D3DFMT_A8B8G8R8:
		o = {FromBits(p[0], 255), FromBits(p[1], 255), FromBits(p[2], 255), FromBits(p[3], 255)};
		break;
	case D3DFMT_X8B8G8R8:
		o = {FromBits(p[0], 255), FromBits(p[1], 255), FromBits(p[2], 255), 1.f};
		break;
	case D3DFMT_R5G6B5:
		v = Rd16(p);
		o = {FromBits(v >> 11, 31), FromBits((v >> 5) & 63, 63), FromBits(v & 31, 31), 1.f};
		break;
	case D3DFMT_X1R5G5B5:
	case D3DFMT_A1R5G5B5:
		v = Rd16(p);
		o = {FromBits((v >> 10) & 31, 31), FromBits((v >> 5) & 31, 31), FromBits(v & 31, 31),
		     fmt == D3DFMT_A1R5G5B5 ? (float)(v >> 15) : 1.f};
		break;
	case D3DFMT_A4R4G4B4:
	case D3DFMT_X4R4G4B4:
		v = Rd16(p);
		o = {FromBits((v >> 8) & 15, 15), FromBits((v >> 4) & 15, 15), FromBits(v & 15, 15),
		     fmt == D3DFMT_A4R4G4B4 ? FromBits(v >> 12, 15) : 1.f};
		break;
	case D3DFMT_R3G3B2:
	case D3DFMT_A8R3G3B2:
		// The low byte has the same 3-3-2 layout in both formats, so the shifts are shared; only
		// the two-byte one has alpha above it.
		v = fmt == D3DFMT_R3G3B2 ? p[0] : Rd16(p);
		o = {FromBits((v >> 5) & 7, 7), FromBits((v >> 2) & 7, 7), FromBits(v & 3, 3),
		     fmt == D3DFMT_A8R3G3B2 ? FromBits(v >> 8, 255) : 1.f};
		break;
	case D3DFMT_A2B10G10R10:
		v = Rd32(p);
		// Red sits in the lowest ten bits here and blue in A2R10G10B10, so the two cases differ
		// only in which end is red.
		o = {FromBits(v & 1023, 1023), FromBits((v >> 10) & 1023, 1023), FromBits((v >> 20) & 1023, 1023),
		     FromBits(v >> 30, 3)};
		break;
	case D3DFMT_A2R10G10B10:
		v = Rd32(p);
		o = {FromBits((v >> 20) & 1023, 1023), FromBits((v >> 10) & 1023, 1023), FromBits(v & 1023, 1023),
		     FromBits(v >> 30, 3)};
		break;
	case D3DFMT_G16R16:
		o = {FromBits(Rd16(p), 65535), FromBits(Rd16(p + 2), 65535), 1.f, 1.f};
		break;
	case D3DFMT_A16B16G16R16:
		o = {FromBits(Rd16(p), 65535), FromBits(Rd16(p + 2), 65535), FromBits(Rd16(p + 4), 65535),
		     FromBits(Rd16(p + 6), 65535)};
		break;
	case D3DFMT_L8:
		o.r = o.g = o.b = FromBits(p[0], 255);
		o.a = 1.f;
		break;
	case D3DFMT_L16:
		o.r = o.g = o.b = FromBits(Rd16(p), 65535);
		o.a = 1.f;
		break;
	case D3DFMT_A8L8:
		o.r = o.g = o.b = FromBits(p[0], 255);
		o.a = FromBits(p[1], 255);
		break;
	case D3DFMT_A4L4:
		o.r = o.g = o.b = FromBits(p[0] & 15, 15);
		o.a = FromBits(p[0] >> 4, 15);
		break;
	case D3DFMT_A8:
		o = {0.f, 0.f, 0.f, FromBits(p[0], 255)};
		break;
	case D3DFMT_R16F:
		o = {HalfToFloat(Rd16(p)), 1.f, 1.f, 1.f};
		break;
	case D3DFMT_G16R16F:
		o = {HalfToFloat(Rd16(p)), HalfToFloat(Rd16(p + 2)), 1.f, 1.f};
		break;
	case D3DFMT_A16B16G16R16F:
		o = {HalfToFloat(Rd16(p)), HalfToFloat(Rd16(p + 2)), HalfToFloat(Rd16(p + 4)), HalfToFloat(Rd16(p + 6))};
		break;
	case D3DFMT_R32F:
		o = {RdF(p), 1.f, 1.f, 1.f};
		break;
	case D3DFMT_G32R32F:
		o = {RdF(p), RdF(p + 4), 1.f, 1.f};
		break;
	case D3DFMT_A32B32G32R32F:
		o = {RdF(p), RdF(p + 4), RdF(p + 8), RdF(p + 12)};
		break;
	default:
		// Unpack turns away formats that FormatSize does not know, and each pixel format it does
		// know has a case above.
		o = {0.f, 0.f, 0.f, 0.f};
		break;
	}
}

static void PackPixel(D3DFORMAT fmt, const Px &i, uint8_t *p)
{
	// The weights add up to 1, so a grey pixel keeps its value and a luminance format survives
	// being read and written again. The sum is taken before clamping, so a channel above 1 still
	// counts in full.
	const float lum = 0.2126f * i.r + 0.7152f * i.g + 0.0722f * i.b;
	switch (fmt) {
	case D3DFMT_A8R8G8B8:
	case D3DFMT_X8R8G8B8:
	case D3DFMT_R8G8B8:
		p[0] = (uint8_t)ToBits(i.b, 255);
		p[1] = (uint8_t)ToBits(i.g, 255);
		p[2] = (uint8_t)ToBits(i.r, 255);
		// R8G8B8 has three bytes per pixel; a fourth would land on the next pixel, or past the end
		// of the last one.
		if (fmt != D3DFMT_R8G8B8)
			p[3] = fmt == D3DFMT_A8R8G8B8 ? (uint8_t)ToBits(i.a, 255) : 0xff;
		break;
	case D3DFMT_A8B8G8R8:
	case D3DFMT_X8B8G8R8:
		p[0] = (uint8_t)ToBits(i.r, 255);
		p[1] = (uint8_t)ToBits(i.g, 255);
		p[2] = (uint8_t)ToBits(i.b, 255);
		p[3] = fmt == D3DFMT_A8B8G8R8 ? (uint8_t)ToBits(i.a, 255) : 0xff;
		break;
	case D3DFMT_R5G6B5:
		Wr16(p, ToBits(i.r, 31) << 11 | ToBits(i.g, 63) << 5 | ToBits(i.b, 31));
		break;
	case D3DFMT_X1R5G5B5:
	case D3DFMT_A1R5G5B5:
		// One-bit alpha switches at one half: 0.5 gives (uint32_t)(0.5 + 0.5) = 1, and anything
		// lower gives 0. The unused bit of X1R5G5B5 is written as 1.
		Wr16(p, (fmt == D3DFMT_A1R5G5B5 ? ToBits(i.a, 1) : 1u) << 15 | ToBits(i.r, 31) << 10 |
		            ToBits(i.g, 31) << 5 | ToBits(i.b, 31));
		break;
	case D3DFMT_A4R4G4B4:
	case D3DFMT_X4R4G4B4:
		Wr16(p, (fmt == D3DFMT_A4R4G4B4 ? ToBits(i.a, 15) : 15u) << 12 | ToBits(i.r, 15) << 8 |
		            ToBits(i.g, 15) << 4 | ToBits(i.b, 15));
		break;
	case D3DFMT_R3G3B2:
		p[0] = (uint8_t)(ToBits(i.r, 7) << 5 | ToBits(i.g, 7) << 2 | ToBits(i.b, 3));
		break;
	case D3DFMT_A8R3G3B2:
		Wr16(p, ToBits(i.a, 255) << 8 | ToBits(i.r, 7) << 5 | ToBits(i.g, 7) << 2 | ToBits(i.b, 3));
		break;
	case D3DFMT_A2B10G10R10:
		Wr32(p, ToBits(i.a, 3) << 30 | ToBits(i.b, 1023) << 20 | ToBits(i.g, 1023) << 10 | ToBits(i.r, 1023));
		break;
	case D3DFMT_A2R10G10B10:
		Wr32(p, ToBits(i.a, 3) << 30 | ToBits(i.r, 1023) << 20 | ToBits(i.g, 1023) << 10 | ToBits(i.b, 1023));
		break;
	case D3DFMT_G16R16:
		Wr16(p, ToBits(i.r, 65535));
		Wr16(p + 2, ToBits(i.g, 65535));
		break;
	case D3DFMT_A16B16G16R16:
		Wr16(p, ToBits(i.r, 65535));
		Wr16(p + 2, ToBits(i.g, 65535));
		Wr16(p + 4, ToBits(i.b, 65535));
		Wr16(p + 6, ToBits(i.a, 65535));
		break;
	case D3DFMT_L8:
		p[0] = (uint8_t)ToBits(lum, 255);
		break;
	case D3DFMT_L16:
		Wr16(p, ToBits(lum, 65535));
		break;
	case D3DFMT_A8L8:
		p[0] = (uint8_t)ToBits(lum, 255);
		p[1] = (uint8_t)ToBits(i.a, 255);
		break;
	case D3DFMT_A4L4:
		p[0] = (uint8_t)(ToBits(i.a, 15) << 4 | ToBits(lum, 15));
		break;
	case D3DFMT_A8:
		p[0] = (uint8_t)ToBits(i.a, 255);
		break;
	// The float formats skip ToBits, so negative values and values above 1 are kept; halves become
	// infinity from 65520 up.
	case D3DFMT_R16F:
		Wr16(p, FloatToHalf(i.r));
		break;
	case D3DFMT_G16R16F:
		Wr16(p, FloatToHalf(i.r));
		Wr16(p + 2, FloatToHalf(i.g));
		break;
	case D3DFMT_A16B16G16R16F:
		Wr16(p, FloatToHalf(i.r));
		Wr16(p + 2, FloatToHalf(i.g));
		Wr16(p + 4, FloatToHalf(i.b));
		Wr16(p + 6, FloatToHalf(i.a));
		break;
	case D3DFMT_R32F:
		WrF(p, i.r);
		break;
	case D3DFMT_G32R32F:
		WrF(p, i.r);
		WrF(p + 4, i.g);
		break;
	case D3DFMT_A32B32G32R32F:
		WrF(p, i.r);
		WrF(p + 4, i.g);
		WrF(p + 8, i.b);
		WrF(p + 12, i.a);
		break;
	default:
		break;
	}
}

// `pitch` applies to the source only; the output is packed, `w` pixels to a row. For block formats
// one pitch step covers four pixel rows.
bool Unpack(D3DFORMAT fmt, const uint8_t *src, size_t pitch, UINT w, UINT h, Px *out)
{
	const FormatBytes fb = FormatSize(fmt);
	if (!fb.pixel && !fb.block)
		return false;
	if (fb.block) {
		Px blk[16];
		for (UINT by = 0; by < h; by += 4) {
			const uint8_t *row = src + (size_t)(by / 4) * pitch;
			for (UINT bx = 0; bx < w; bx += 4) {
				DecodeBlock(fmt, row + (size_t)(bx / 4) * fb.block, blk);
				// Blocks at the right and bottom edges are decoded whole but only the texels
				// inside the area are stored: at width 5 the second block supplies one column.
				for (UINT y = 0; y < 4 && by + y < h; ++y)
					for (UINT x = 0; x < 4 && bx + x < w; ++x)
						out[(size_t)(by + y) * w + bx + x] = blk[y * 4 + x];
			}
		}
		return true;
	}
	if (fmt == D3DFMT_A8R8G8B8 || fmt == D3DFMT_X8R8G8B8) { // the common case, without the switch
		// Multiplying by the reciprocal can differ from FromBits in the last float bit, which is
		// far too little to change the byte ToBits gives back.
		const float k = 1.f / 255.f;
		const bool x = fmt == D3DFMT_X8R8G8B8;
		for (UINT y = 0; y < h; ++y) {
			const uint8_t *p = src + (size_t)y * pitch;
			Px *o = out + (size_t)y * w;
			for (UINT i = 0; i < w; ++i, p += 4)
				o[i] = {p[2] * k, p[1] * k, p[0] * k, x ? 1.f : p[3] * k};
		}
		return true;
	}
	for (UINT y = 0; y < h; ++y) {
		const uint8_t *p = src + (size_t)y * pitch;
		for (UINT x = 0; x < w; ++x, p += fb.pixel)
			UnpackPixel(fmt, p, out[(size_t)y * w + x]);
	}
	return true;
}

bool Pack(D3DFORMAT fmt, const Px *in, UINT w, UINT h, uint8_t *dst, size_t pitch)
{
	const FormatBytes fb = FormatSize(fmt);
	if (!fb.pixel && !fb.block)
		return false;
	if (fb.block) {
		Px blk[16];
		for (UINT by = 0; by < h; by += 4) {
			uint8_t *row = dst + (size_t)(by / 4) * pitch;
			for (UINT bx = 0; bx < w; bx += 4) {
				// Clamping the coordinates repeats the last row and column: at width 5 the second
				// block takes column 4 four times. Padding this way brings no foreign colour into
				// the block's endpoints.
				for (UINT y = 0; y < 4; ++y)
					for (UINT x = 0; x < 4; ++x)
						blk[y * 4 + x] = in[(size_t)std::min(by + y, h - 1) * w + std::min(bx + x, w - 1)];
				EncodeBlock(fmt, blk, row + (size_t)(bx / 4) * fb.block);
			}
		}
		return true;
	}
	for (UINT y = 0; y < h; ++y) {
		uint8_t *p = dst + (size_t)y * pitch;
		for (UINT x = 0; x < w; ++x, p += fb.pixel)
			PackPixel(fmt, in[(size_t)y * w + x], p);
	}
	return true;
}

// ---- resampling ----------------------------------------------------------------------------
// The source taps of one destination index along one axis.
struct Taps
{
	std::vector<UINT> first;   // first tap of each destination index in `src`/`wt`
	std::vector<UINT> src;     // source index of each tap
	std::vector<float> weight; // weight of each tap (the taps of one index sum to 1)
};

// Both sizes must be at least 1, as `dn` is a divisor and `sn - 1` would wrap at 0. Texel centres
// lie at half positions, which is where the 0.5 terms come from.
static Taps MakeTaps(UINT sn, UINT dn, DWORD kind)
{
	Taps t;
	t.first.reserve(dn + 1);
	const double scale = (double)sn / (double)dn;
	for (UINT d = 0; d < dn; ++d) {
		t.first.push_back((UINT)t.src.size());
		if (kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE) {
			// Takes the source texel under the destination centre: from 4 to 2, scale is 2 and the
			// picks are texels 1 and 3.
			t.src.push_back(std::min(sn - 1, (UINT)((d + 0.5) * scale)));
			t.weight.push_back(1.f);
		} else if (kind == D3DX_FILTER_LINEAR || scale <= 1.0) {
			// Bilinear between the two nearest source centres, clamped at the edges.
			double c = (d + 0.5) * scale - 0.5;
			// When enlarging, the first centres fall before source centre 0. From 2 to 4, d = 0
			// gives -0.25, held at 0, and d = 1 gives 0.25, so texels 0 and 1 weigh 0.75 and 0.25.
			if (c < 0)
				c = 0;
			UINT i0 = std::min(sn - 1, (UINT)c);
			// At the far edge both taps land on the last texel, and their weights still add up to
			// 1.
			UINT i1 = std::min(sn - 1, i0 + 1);
			float f = (float)(c - i0);
			t.src.push_back(i0);
			t.weight.push_back(1.f - f);
			t.src.push_back(i1);
			t.weight.push_back(f);
		} else {
			// Box / triangle when shrinking: the source texels under the destination texel,
			// each weighted by how much of it is covered.
			const double lo = d * scale, hi = (d + 1) * scale;
			// From 3 to 2, scale is 1.5: the first destination texel covers source 0 fully and
			// half of source 1, giving weights 2/3 and 1/3.
			for (UINT s = (UINT)lo; s < sn && s < hi; ++s) {
				double cover = std::min(hi, (double)s + 1) - std::max(lo, (double)s);
				// Skips slivers that appear when rounding puts a bound a hair across a texel edge.
				if (cover > 1e-9) {
					t.src.push_back(s);
					t.weight.push_back((float)(cover / scale));
				}
			}
		}
	}
	// One closing entry, so that first[d + 1] also ends the taps of the last index.
	t.first.push_back((UINT)t.src.size());
	return t;
}

// Scaling is separable: rows are resized into `mid` (dw x sh), then columns from `mid` into `dst`.
// This costs the sum of the two tap counts per pixel instead of their product.
void Resample(const Px *src, UINT sw, UINT sh, Px *dst, UINT dw, UINT dh, DWORD filter)
{
	// Flags above the low byte, such as mirroring and dithering, have no effect here.
	DWORD kind = filter & 0xff;
	// D3DX_DEFAULT has all bits set, so its low byte 0xff lands here and becomes the triangle
	// filter, as does 0.
	if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX)
		kind = D3DX_FILTER_TRIANGLE;
	if (kind == D3DX_FILTER_NONE) {
		// No scaling: what lies outside the source is transparent black.
		for (UINT y = 0; y < dh; ++y)
			for (UINT x = 0; x < dw; ++x)
				dst[(size_t)y * dw + x] = (x < sw && y < sh) ? src[(size_t)y * sw + x] : Px{0, 0, 0, 0};
		return;
	}
	if (sw == dw && sh == dh) {
		std::copy(src, src + (size_t)sw * sh, dst);
		return;
	}
	const Taps tx = MakeTaps(sw, dw, kind), ty = MakeTaps(sh, dh, kind);
	std::vector<Px> mid((size_t)dw * sh);
	for (UINT y = 0; y < sh; ++y) {
		const Px *row = src + (size_t)y * sw;
		for (UINT x = 0; x < dw; ++x) {
			Px acc = {0, 0, 0, 0};
			for (UINT k = tx.first[x]; k < tx.first[x + 1]; ++k) {
				const Px &p = row[tx.src[k]];
				const float wk = tx.weight[k];
				acc.r += p.r * wk;
				acc.g += p.g * wk;
				acc.b += p.b * wk;
				acc.a += p.a * wk;
			}
			mid[(size_t)y * dw + x] = acc;
		}
	}
	for (UINT y = 0; y < dh; ++y) {
		Px *out = dst + (size_t)y * dw;
		// The row is cleared first because the loop below adds one weighted source row at a time,
		// which walks memory in order rather than down columns.
		for (UINT x = 0; x < dw; ++x)
			out[x] = {0, 0, 0, 0};
		for (UINT k = ty.first[y]; k < ty.first[y + 1]; ++k) {
			const Px *row = mid.data() + (size_t)ty.src[k] * dw;
			const float wk = ty.weight[k];
			for (UINT x = 0; x < dw; ++x) {
				out[x].r += row[x].r * wk;
				out[x].g += row[x].g * wk;
				out[x].b += row[x].b * wk;
				out[x].a += row[x].a * wk;
			}
		}
	}
}

// Odd sizes and sides already at 1 take the general path. From 5 to 2 the weights are 0.4, 0.4 and
// 0.2; a side that stays at 1 is passed through with weight 1.
void HalfBox(const Px *src, UINT sw, UINT sh, Px *dst, UINT dw, UINT dh)
{
	if (sw == dw * 2 && sh == dh * 2) { // the usual power-of-two step: 2 x 2 averages
		for (UINT y = 0; y < dh; ++y) {
			const Px *a = src + (size_t)(2 * y) * sw, *b = a + sw;
			for (UINT x = 0; x < dw; ++x) {
				const Px &p = a[2 * x], &q = a[2 * x + 1], &r = b[2 * x], &s = b[2 * x + 1];
				dst[(size_t)y * dw + x] = {(p.r + q.r + r.r + s.r) * 0.25f, (p.g + q.g + r.g + s.g) * 0.25f,
				                           (p.b + q.b + r.b + s.b) * 0.25f, (p.a + q.a + r.a + s.a) * 0.25f};
			}
		}
		return;
	}
	Resample(src, sw, sh, dst, dw, dh, D3DX_FILTER_BOX);
}

void ApplyColorKey(Px *px, size_t n, D3DCOLOR key)
{
	for (size_t i = 0; i < n; ++i) {
		const Px &p = px[i];
		// Alpha takes part in the comparison, so 0xFF000000 matches opaque black only. Pixels from
		// formats without alpha were read with alpha 1, and so need a key whose top byte is 0xFF.
		D3DCOLOR c = ToBits(p.a, 255) << 24 | ToBits(p.r, 255) << 16 | ToBits(p.g, 255) << 8 | ToBits(p.b, 255);
		if (c == key)
			px[i] = {0.f, 0.f, 0.f, 0.f};
	}
}

} // namespace d3dximg
