// d3dx9tex_local.h: the image layer's own types (private to the d3dx9tex* files): decoded
// images, the pixel formats it converts between, the DDS and the other codecs.
// Platform layer (d3dx). Pixels move between formats through rows of linear float RGBA.
#pragma once

#include "platform/d3dx/d3dx9tex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dximg {

// One pixel as four floats: red, green, blue, alpha (8-bit formats map to 0..1).
struct Px
{
	float r, g, b, a;
};

// Bytes of a format: per pixel, or per 4 x 4 block for the compressed ones. 0: not handled.
struct FormatBytes
{
	UINT pixel;
	UINT block;
};
FormatBytes FormatSize(D3DFORMAT fmt);
inline bool IsBlock(D3DFORMAT fmt) { return FormatSize(fmt).block != 0; }
bool HasAlpha(D3DFORMAT fmt);
bool IsFloat(D3DFORMAT fmt);
// Bytes of one row / one level of a format at the given size (0 for a format not handled).
size_t RowBytes(D3DFORMAT fmt, UINT w);
size_t LevelBytes(D3DFORMAT fmt, UINT w, UINT h);
// Levels of a full mip chain down to 1 x 1.
UINT FullChain(UINT w, UINT h);

// The pixels of a w x h area of `fmt` (rows `pitch` bytes apart; for block formats `src` is
// the first block row and the area starts on a block corner) as w * h pixels. False for a
// format not handled.
bool Unpack(D3DFORMAT fmt, const uint8_t *src, size_t pitch, UINT w, UINT h, Px *out);
// The reverse: w * h pixels into `fmt`, clamped to the format's range. For block formats the
// area is padded to whole blocks by repeating its edge.
bool Pack(D3DFORMAT fmt, const Px *in, UINT w, UINT h, uint8_t *dst, size_t pitch);

// Resamples a sw x sh picture into dw x dh with a D3DX filter (low byte of `filter`).
void Resample(const Px *src, UINT sw, UINT sh, Px *dst, UINT dw, UINT dh, DWORD filter);
// Half-size box filter of a picture for the next mip level.
void HalfBox(const Px *src, UINT sw, UINT sh, Px *dst, UINT dw, UINT dh);
// Pixels equal to the colour key (compared as 8-bit A8R8G8B8) become transparent black.
void ApplyColorKey(Px *px, size_t n, D3DCOLOR key);

// One surface of a decoded image, in the image's format, rows packed (RowBytes apart).
struct Level
{
	UINT w = 0, h = 0;
	std::vector<uint8_t> bytes;
};

// A decoded image file: levels[face * levelCount + level].
struct Image
{
	D3DXIMAGE_INFO info = {};
	D3DFORMAT fmt = D3DFMT_UNKNOWN; // the format of `levels` (the info's, or what stands in for it)
	UINT faces = 1;
	UINT levelCount = 1;
	std::vector<Level> levels;
	const Level &At(UINT face, UINT level) const { return levels[face * levelCount + level]; }
};

// Reads an image held in memory. With `infoOnly` only `info` is filled. D3DXERR_INVALIDDATA for
// anything that is not a complete image of a kind we read.
HRESULT Decode(const void *data, size_t size, Image &img, bool infoOnly);
// DDS: the same for data that starts with "DDS ".
HRESULT DecodeDds(const uint8_t *data, size_t size, Image &img, bool infoOnly);
// BMP (all Windows and OS/2 variants) and PNG (through libpng): the same for data that starts
// with "BM" / the PNG signature.
HRESULT DecodeBmp(const uint8_t *data, size_t size, Image &img, bool infoOnly);
HRESULT DecodePng(const uint8_t *data, size_t size, Image &img, bool infoOnly);
// PFM ("PF" colour, "Pf" grey).
HRESULT DecodePfm(const uint8_t *data, size_t size, Image &img, bool infoOnly);

// Writes `faces` x `levelCount` surfaces (face-major, each packed in `fmt`) as a DDS file.
bool EncodeDds(D3DFORMAT fmt, UINT w, UINT h, UINT faces, UINT levelCount, const std::vector<Level> &levels,
               std::vector<uint8_t> &out);
// Encodes a w x h picture in an image file format other than DDS. `alpha`: keep alpha where the
// format can hold it.
bool EncodePicture(D3DXIMAGE_FILEFORMAT ff, const Px *px, UINT w, UINT h, bool alpha, std::vector<uint8_t> &out);

// The pixels of a surface rectangle (null: whole) and the surface's format; render targets that
// cannot be locked are read through a system-memory copy.
HRESULT ReadSurface(IDirect3DSurface9 *s, const RECT *rect, std::vector<Px> &out, UINT &w, UINT &h, D3DFORMAT &fmt);

// Reads a whole image file (Windows path) into memory: D3DERR_NOTFOUND when it cannot be read,
// D3DXERR_INVALIDDATA when it is empty, D3DERR_INVALIDCALL for a null or overlong path.
HRESULT ReadImageFile(LPCWSTR path, std::vector<uint8_t> &out);
// Writes bytes to a file (Windows path); a failed write removes the partial file.
HRESULT WriteFileW(LPCWSTR path, const std::vector<uint8_t> &bytes);

} // namespace d3dximg
