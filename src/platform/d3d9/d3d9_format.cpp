// d3d9_format.cpp: Direct3D surface formats and their OpenGL storage.
// Platform layer (d3d9). GAP: locked bytes are in Direct3D order (A8R8G8B8 = B,G,R,A in memory);
// GL reads them unchanged through BGRA/_REV pixel types, so no per-pixel swap is needed except
// for the bump formats, which have no GL equivalent and are widened to floats on upload.
#include "platform/d3d9/d3d9_local.h"

namespace d3d9gl {

// Braces four GL swizzle sources so that one macro argument fills the whole `swizzle` array of a
// row.
#define SW(r, g, b, a)                                                                                       \
	{                                                                                                        \
		r, g, b, a                                                                                           \
	}
// The identity swizzle, for formats whose GL channels already read as Direct3D's do.
#define RGBA SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA)

// Rows fill FormatInfo by position, so a field added or moved there must be changed in every row
// here. `bpp` measures the Direct3D bytes, not the upload: L6V5U5 says 2 although its converted
// pixels take 16. The X formats share storage with their A twins and read alpha as one through the
// swizzle, so whatever the unused bits hold never reaches a sample. Block formats leave `format`,
// `type` and `bpp` at 0, and the size functions below branch on `blockBytes` instead.
static const FormatInfo formats[] = {
    // fmt, internal, format, type, bpp, block, swizzle, convert, renderable, depth, stencil
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, RGBA, false, true, false, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0,
     SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), false, true, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, RGBA, false, true, false, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0,
     SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), false, true, false, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, RGBA, false, true, false,
     false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, RGBA, false, true, false,
     false},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0,
     SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), false, true, false, false},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, RGBA, false, true, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false, false,
     false, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, SW(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED), false, false,
     false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, SW(GL_RED, GL_RED, GL_RED, GL_GREEN), false, false,
     false, false},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false, false,
     false, false},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false, false,
     false, false},
    {D3DFMT_L6V5U5, GL_RGBA16F, GL_RGBA, GL_FLOAT, 2, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), true, false,
     false, false},
    {D3DFMT_X8L8V8U8, GL_RGBA16F, GL_RGBA, GL_FLOAT, 4, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), true, false,
     false, false},
    {D3DFMT_Q8W8V8U8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, 0, RGBA, false, false, false, false},
    {D3DFMT_V16U16, GL_RG16_SNORM, GL_RG, GL_SHORT, 4, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false, false,
     false, false},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false,
     true, false, false},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 0, RGBA, false, true, false, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, RGBA, false, false, false, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, RGBA, false, false, false, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, RGBA, false, false, false, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, RGBA, false, false, false, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, RGBA, false, false, false, false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), false, true,
     false, false},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false, true,
     false, false},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, RGBA, false, true, false, false},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, 0, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), false, true, false,
     false},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false, true,
     false, false},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, RGBA, false, true, false, false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, RGBA, false, false, true,
     false},
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, RGBA, false,
     false, true, false},
    {D3DFMT_D24X8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, RGBA, false, false,
     true, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, RGBA, false, false,
     true, true},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 0, RGBA, false, false, true,
     false},
};

// Linear search of the table. The pointer refers to static data, so it stays valid and is not to
// be freed; a format without a row gives null, which callers must test.
const FormatInfo *FindFormat(D3DFORMAT fmt)
{
	for (const FormatInfo &f : formats)
		if (f.fmt == fmt)
			return &f;
	return nullptr;
}

// An unknown format answers false, just like an uncompressed one.
bool IsCompressed(D3DFORMAT fmt)
{
	const FormatInfo *f = FindFormat(fmt);
	return f && f->blockBytes;
}

// Rows are packed with no padding: 3 pixels of R5G6B5 take 6 bytes, not 8. An unknown format gives
// 0.
UINT RowPitch(D3DFORMAT fmt, UINT width)
{
	const FormatInfo *f = FindFormat(fmt);
	if (!f)
		return 0;
	// Rounds up to whole 4-pixel blocks, so a 1-pixel mip level still takes one block. DXT1 at
	// width 5: (5 + 3) / 4 = 2 blocks, 16 bytes.
	if (f->blockBytes)
		return ((width + 3) / 4) * f->blockBytes;
	return width * f->bpp;
}

UINT LevelBytes(D3DFORMAT fmt, UINT width, UINT height)
{
	const FormatInfo *f = FindFormat(fmt);
	if (!f)
		return 0;
	// For block formats the pitch covers four pixel rows, so the height is rounded up to block
	// rows too. DXT5 at 10x6: 3 blocks of 16 bytes by 2 rows is 96 bytes.
	UINT rows = f->blockBytes ? (height + 3) / 4 : height;
	return RowPitch(fmt, width) * rows;
}

// Maps a 5-bit two's complement field to [-1, 1]. `v` must already be masked to five bits.
static float Signed5(uint32_t v)
{
	// Bit 4 is the sign: 0x1f becomes 31 - 32 = -1, and 0x10 becomes -16.
	int s = (v & 0x10) ? (int)v - 32 : (int)v;
	// -16 has no positive counterpart and would fall below -1, so it is clamped; 15 gives exactly
	// 1.
	return s < -15 ? -1.f : s / 15.f;
}

// The 8-bit counterpart of Signed5: 0x7f gives 1, while 0x81 (-127) and 0x80 (-128) both give -1.
static float Signed8(uint8_t v)
{
	int s = (int8_t)v;
	return s < -127 ? -1.f : s / 127.f;
}

// Meant only for rows with `convert` set: any format other than L6V5U5 is read as X8L8V8U8. `src`
// must hold `h` rows spaced `pitch` bytes apart.
void ConvertForUpload(D3DFORMAT fmt, const uint8_t *src, UINT pitch, UINT w, UINT h,
                      std::vector<uint8_t> &out)
{
	// Four floats per pixel, matching the GL_RGBA/GL_FLOAT upload of the converted rows. The cast
	// comes first so the product is computed in size_t rather than UINT.
	out.resize((size_t)w * h * 16);
	float *o = reinterpret_cast<float *>(out.data());
	for (UINT y = 0; y < h; ++y) {
		const uint8_t *row = src + (size_t)y * pitch;
		// `o` runs on across rows while `row` restarts from the pitch, which drops any source
		// padding from the output.
		for (UINT x = 0; x < w; ++x, o += 4) {
			if (fmt == D3DFMT_L6V5U5) {
				// Built from single bytes, low byte first, so the source needs no 16-bit
				// alignment.
				uint16_t v = (uint16_t)(row[x * 2] | (row[x * 2 + 1] << 8));
				o[0] = Signed5(v & 0x1f);
				o[1] = Signed5((v >> 5) & 0x1f);
				// Luminance is unsigned, unlike the two fields below it: 0x7c1f gives U = -1/15, V
				// = 0 and L = 31/63.
				o[2] = ((v >> 10) & 0x3f) / 63.f;
			} else { // X8L8V8U8: bytes U, V, L, X
				o[0] = Signed8(row[x * 4]);
				o[1] = Signed8(row[x * 4 + 1]);
				o[2] = row[x * 4 + 2] / 255.f;
			}
			// Written for every pixel because `out` may be a reused vector still holding old
			// bytes.
			o[3] = 1.f;
		}
	}
}

} // namespace d3d9gl
