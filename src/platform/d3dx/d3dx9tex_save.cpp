// d3dx9tex_save.cpp: saving surfaces and textures as image files: BMP, JPG, TGA, PNG and HDR
// through stb_image_write; DDS, PPM (binary P6), DIB (a BMP with a 40-byte header) and PFM
// (little-endian colour) through our own writers.
// Platform layer (d3dx). A partial file is removed when writing fails.
#include "platform/d3dx/d3dx9tex_local.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>

using namespace d3dximg;

namespace {

// Callback for the stbi_write_*_to_func writers, with ctx as the output vector. A writer may
// deliver an image in many pieces, so each call adds to the end, and EncodePicture must empty the
// vector beforehand.
void Append(void *ctx, void *data, int size)
{
	auto *out = static_cast<std::vector<uint8_t> *>(ctx);
	const uint8_t *b = static_cast<const uint8_t *>(data);
	out->insert(out->end(), b, b + size);
}

// Clamps before the cast, so out-of-range floats never reach the conversion to a byte; NaN fails v
// > 0 and gives 0. Adding 0.5 rounds: 0.5 becomes 127.5 + 0.5 = 128.
inline uint8_t To8(float v) { return (uint8_t)(v > 0.f ? (v < 1.f ? v * 255.f + 0.5f : 255.f) : 0.f); }

// Low byte first whatever the host's byte order. Higher bits are dropped, which lets Put32 hand
// over its whole value for the low half.
void Put16(std::vector<uint8_t> &o, uint32_t v)
{
	o.push_back((uint8_t)v);
	o.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t> &o, uint32_t v)
{
	Put16(o, v);
	Put16(o, v >> 16);
}

// The whole surface's own bytes, rows packed, when it can be locked; false otherwise.
bool RawLevel(IDirect3DSurface9 *s, Level &lv, D3DFORMAT &fmt)
{
	D3DSURFACE_DESC d;
	// R8G8B8 and formats for which LevelBytes gives 0 are turned away before the lock; the callers
	// then go through ReadSurface and its pixels.
	if (FAILED(s->GetDesc(&d)) || d.Format == D3DFMT_R8G8B8 || !LevelBytes(d.Format, d.Width, d.Height))
		return false;
	D3DLOCKED_RECT lr;
	if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
		return false;
	const size_t row = RowBytes(d.Format, d.Width);
	// Block formats store one row of bytes for four rows of pixels, rounded up: a height of 10
	// gives (10 + 3) / 4 = 3 rows.
	const UINT rows = IsBlock(d.Format) ? (d.Height + 3) / 4 : d.Height;
	lv.w = d.Width;
	lv.h = d.Height;
	lv.bytes.resize(row * rows);
	// Row by row, because the locked Pitch can be larger than the packed row that Level holds.
	for (UINT y = 0; y < rows; ++y)
		memcpy(lv.bytes.data() + y * row, static_cast<const uint8_t *>(lr.pBits) + (size_t)y * lr.Pitch, row);
	s->UnlockRect();
	fmt = d.Format;
	return true;
}

// A BMP with the 40-byte information header: 24-bit, or 32-bit BGRA when alpha is kept.
void WriteDib(const Px *px, UINT w, UINT h, bool alpha, std::vector<uint8_t> &o)
{
	const UINT bpp = alpha ? 4 : 3;
	// BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 +
	// 3) & ~3 gives 16.
	const uint32_t row = (w * bpp + 3) & ~3u, image = row * h;
	o.clear();
	o.reserve(54 + image);
	o.push_back('B');
	o.push_back('M');
	// 54 is the 14-byte file header plus the 40-byte information header, and so also the offset of
	// the pixels written below.
	Put32(o, 54 + image);
	Put32(o, 0);
	Put32(o, 54);
	Put32(o, 40);
	Put32(o, w);
	Put32(o, h); // positive: bottom-up rows
	Put16(o, 1);
	Put16(o, bpp * 8);
	Put32(o, 0);
	Put32(o, image);
	Put32(o, 2835); // 72 dpi
	Put32(o, 2835);
	Put32(o, 0);
	Put32(o, 0);
	// The test comes before the decrement, so the unsigned y runs from h - 1 down to 0 and a
	// height of 0 writes no rows.
	for (UINT y = h; y-- > 0;) {
		const Px *p = px + (size_t)y * w;
		for (UINT x = 0; x < w; ++x) {
			o.push_back(To8(p[x].b));
			o.push_back(To8(p[x].g));
			o.push_back(To8(p[x].r));
			if (alpha)
				o.push_back(To8(p[x].a));
		}
		for (UINT pad = w * bpp; pad < row; ++pad)
			o.push_back(0);
	}
}

} // namespace

namespace d3dximg {

// Turns float pixels, top row first, into a complete file in out. False means that the format has
// no case here (DDS goes through EncodeDds) or that stb_image_write failed, in which case out may
// hold part of a file.
bool EncodePicture(D3DXIMAGE_FILEFORMAT ff, const Px *px, UINT w, UINT h, bool alpha, std::vector<uint8_t> &out)
{
	out.clear();
	const size_t n = (size_t)w * h;
	if (ff == D3DXIFF_DIB) {
		WriteDib(px, w, h, alpha, out);
		return true;
	}
	// The two float formats skip To8, so values above 1 or below 0 are not clamped here; alpha is
	// dropped.
	if (ff == D3DXIFF_HDR || ff == D3DXIFF_PFM) {
		std::vector<float> rgb(n * 3);
		for (size_t i = 0; i < n; ++i) {
			rgb[i * 3] = px[i].r;
			rgb[i * 3 + 1] = px[i].g;
			rgb[i * 3 + 2] = px[i].b;
		}
		if (ff == D3DXIFF_HDR)
			return stbi_write_hdr_to_func(Append, &out, (int)w, (int)h, 3, rgb.data()) != 0;
		char head[64];
		// The minus sign of the scale declares little-endian samples, which DecodePfm also relies
		// on. The floats below are copied as they lie in memory, so this holds on little-endian
		// hosts.
		int len = snprintf(head, sizeof head, "PF\n%u %u\n-1.0\n", w, h);
		out.assign(head, head + len);
		for (UINT y = h; y-- > 0;) { // bottom row first
			const uint8_t *b = reinterpret_cast<const uint8_t *>(rgb.data() + (size_t)y * w * 3);
			out.insert(out.end(), b, b + (size_t)w * 12);
		}
		return true;
	}
	// Alpha is kept for PNG and TGA alone; BMP, JPG and PPM get three channels even when the
	// surface has alpha. A 32-bit bitmap comes from the DIB branch above.
	const int comp = (alpha && (ff == D3DXIFF_PNG || ff == D3DXIFF_TGA)) ? 4 : 3;
	std::vector<uint8_t> rgb(n * comp);
	for (size_t i = 0; i < n; ++i) {
		uint8_t *o = rgb.data() + i * comp;
		o[0] = To8(px[i].r);
		o[1] = To8(px[i].g);
		o[2] = To8(px[i].b);
		if (comp == 4)
			o[3] = To8(px[i].a);
	}
	switch (ff) {
	case D3DXIFF_BMP:
		return stbi_write_bmp_to_func(Append, &out, (int)w, (int)h, comp, rgb.data()) != 0;
	case D3DXIFF_JPG:
		// 90 is the JPEG quality, on stb_image_write's scale of 1 to 100.
		return stbi_write_jpg_to_func(Append, &out, (int)w, (int)h, comp, rgb.data(), 90) != 0;
	case D3DXIFF_TGA:
		return stbi_write_tga_to_func(Append, &out, (int)w, (int)h, comp, rgb.data()) != 0;
	case D3DXIFF_PNG:
		// The last argument is the distance between rows in bytes; rgb has no padding, so it is
		// the plain row length.
		return stbi_write_png_to_func(Append, &out, (int)w, (int)h, comp, rgb.data(), (int)w * comp) != 0;
	// comp is 3 here, so rgb already is the body of a P6 file and only the text header goes before
	// it.
	case D3DXIFF_PPM: {
		char head[64];
		int len = snprintf(head, sizeof head, "P6\n%u %u\n255\n", w, h);
		out.assign(head, head + len);
		out.insert(out.end(), rgb.begin(), rgb.end());
		return true;
	}
	default:
		return false;
	}
}

} // namespace d3dximg

namespace {

// The bytes of an image file holding the surface rectangle.
HRESULT EncodeSurface(IDirect3DSurface9 *s, D3DXIMAGE_FILEFORMAT ff, const RECT *rect, std::vector<uint8_t> &out)
{
	if (!s || ff > D3DXIFF_PFM)
		return D3DERR_INVALIDCALL;
	D3DSURFACE_DESC sd;
	std::vector<Level> raw(1);
	D3DFORMAT rawFmt;
	// Order matters: GetDesc fills sd before the rectangle is compared with it, and RawLevel,
	// which locks and copies, runs last. A rectangle covering the whole surface counts as none. If
	// any test fails, the pixel path below takes over.
	if (ff == D3DXIFF_DDS && SUCCEEDED(s->GetDesc(&sd)) &&
	    (!rect || (rect->left == 0 && rect->top == 0 && rect->right == (LONG)sd.Width &&
	               rect->bottom == (LONG)sd.Height)) &&
	    RawLevel(s, raw[0], rawFmt)) // the surface's bytes unchanged (compressed blocks stay as they are)
		return EncodeDds(rawFmt, raw[0].w, raw[0].h, 1, 1, raw, out) ? D3D_OK : D3DERR_INVALIDCALL;
	std::vector<Px> px;
	UINT w = 0, h = 0;
	D3DFORMAT fmt = D3DFMT_UNKNOWN;
	HRESULT hr = ReadSurface(s, rect, px, w, h, fmt);
	if (FAILED(hr))
		return hr;
	if (ff == D3DXIFF_DDS) {
		// The surface's own format; a rectangle of a compressed surface that does not fall on
		// whole blocks, and formats without a DDS layout, are saved as A8R8G8B8.
		D3DFORMAT dfmt = fmt;
		// w | h tests both sides at once: 8 x 6 gives 14 & 3 = 2, so the rectangle is saved
		// uncompressed, while 8 x 4 gives 12 & 3 = 0 and keeps the block format. Without a
		// rectangle, a compressed surface of any size keeps its format.
		if (dfmt == D3DFMT_R8G8B8 || (IsBlock(dfmt) && ((w | h) & 3) != 0 && rect))
			dfmt = D3DFMT_A8R8G8B8;
		std::vector<Level> levels(1);
		levels[0].w = w;
		levels[0].h = h;
		levels[0].bytes.resize(LevelBytes(dfmt, w, h));
		Pack(dfmt, px.data(), w, h, levels[0].bytes.data(), RowBytes(dfmt, w));
		return EncodeDds(dfmt, w, h, 1, 1, levels, out) ? D3D_OK : D3DERR_INVALIDCALL;
	}
	// Alpha is kept according to the surface's format, not the pixel values.
	return EncodePicture(ff, px.data(), w, h, HasAlpha(fmt), out) ? D3D_OK : E_FAIL;
}

} // namespace

// The result pointer is cleared first, so a caller passing a valid ppDestBuf gets null on every
// failure. On success the caller owns the buffer and must release it. The palette is ignored.
HRESULT D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER *ppDestBuf, D3DXIMAGE_FILEFORMAT DestFormat,
                                      LPDIRECT3DSURFACE9 pSrcSurface, const PALETTEENTRY *, const RECT *pSrcRect)
{
	if (!ppDestBuf)
		return D3DERR_INVALIDCALL;
	*ppDestBuf = nullptr;
	std::vector<uint8_t> bytes;
	HRESULT hr = EncodeSurface(pSrcSurface, DestFormat, pSrcRect, bytes);
	if (FAILED(hr))
		return hr;
	ID3DXBuffer *buf = nullptr;
	hr = D3DXCreateBuffer((DWORD)bytes.size(), &buf);
	if (FAILED(hr))
		return hr;
	memcpy(buf->GetBufferPointer(), bytes.data(), bytes.size());
	*ppDestBuf = buf;
	return D3D_OK;
}

HRESULT D3DXSaveSurfaceToFileW(LPCWSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, LPDIRECT3DSURFACE9 pSrcSurface,
                               const PALETTEENTRY *, const RECT *pSrcRect)
{
	if (!pDestFile)
		return D3DERR_INVALIDCALL;
	std::vector<uint8_t> bytes;
	// The image is encoded in full before the file is opened, so a surface that cannot be encoded
	// leaves an existing file at that path untouched.
	HRESULT hr = EncodeSurface(pSrcSurface, DestFormat, pSrcRect, bytes);
	if (FAILED(hr))
		return hr;
	return WriteFileW(pDestFile, bytes);
}

HRESULT D3DXSaveTextureToFileW(LPCWSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, LPDIRECT3DBASETEXTURE9 pSrcTexture,
                               const PALETTEENTRY *pPalette)
{
	if (!pDestFile || !pSrcTexture)
		return D3DERR_INVALIDCALL;
	IDirect3DTexture9 *t2 = nullptr;
	IDirect3DCubeTexture9 *cube = nullptr;
	// The cube interface is asked for only when the 2D one is refused, so exactly one of t2 and
	// cube is set from here on; a texture with neither, such as a volume, is refused. The
	// reference gained is released at the end.
	if (FAILED(pSrcTexture->QueryInterface(IID_IDirect3DTexture9, (void **)&t2)) &&
	    FAILED(pSrcTexture->QueryInterface(IID_IDirect3DCubeTexture9, (void **)&cube)))
		return D3DERR_INVALIDCALL;
	HRESULT hr = D3D_OK;
	if (DestFormat == D3DXIFF_DDS) {
		// Every face and level in the texture's own format.
		const UINT levels = pSrcTexture->GetLevelCount(), faces = cube ? 6 : 1;
		std::vector<Level> all;
		D3DSURFACE_DESC top = {};
		// DDS stores all levels of one face before the next face, so the face loop must be the
		// outer one.
		for (UINT f = 0; f < faces && SUCCEEDED(hr); ++f)
			for (UINT l = 0; l < levels && SUCCEEDED(hr); ++l) {
				IDirect3DSurface9 *s = nullptr;
				hr = cube ? cube->GetCubeMapSurface((D3DCUBEMAP_FACES)f, l, &s) : t2->GetSurfaceLevel(l, &s);
				if (FAILED(hr))
					break;
				D3DSURFACE_DESC d;
				s->GetDesc(&d);
				// The first level of the first face supplies the format and size that EncodeDds
				// gets for the whole file.
				if (f == 0 && l == 0)
					top = d;
				Level lv;
				D3DFORMAT fmt;
				if (!RawLevel(s, lv, fmt)) { // a render target: through its pixels
					std::vector<Px> px;
					hr = ReadSurface(s, nullptr, px, lv.w, lv.h, fmt);
					lv.bytes.resize(LevelBytes(d.Format, lv.w, lv.h));
					if (SUCCEEDED(hr))
						Pack(d.Format, px.data(), lv.w, lv.h, lv.bytes.data(), RowBytes(d.Format, lv.w));
				}
				// Released before hr is tested, so a failed read does not leak the surface.
				s->Release();
				if (FAILED(hr))
					break;
				all.push_back(std::move(lv));
			}
		std::vector<uint8_t> bytes;
		if (SUCCEEDED(hr))
			hr = EncodeDds(top.Format, top.Width, top.Height, faces, levels, all, bytes) ? D3D_OK
			                                                                              : D3DERR_INVALIDCALL;
		if (SUCCEEDED(hr))
			hr = WriteFileW(pDestFile, bytes);
	} else {
		// The other formats hold one picture: the top level is saved, and for a cube just its
		// positive X face.
		IDirect3DSurface9 *s = nullptr;
		hr = cube ? cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &s) : t2->GetSurfaceLevel(0, &s);
		if (SUCCEEDED(hr)) {
			hr = D3DXSaveSurfaceToFileW(pDestFile, DestFormat, s, pPalette, nullptr);
			s->Release();
		}
	}
	if (t2)
		t2->Release();
	if (cube)
		cube->Release();
	return hr;
}
