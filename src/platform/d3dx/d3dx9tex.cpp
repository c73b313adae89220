// d3dx9tex.cpp: D3DX textures from image files (2D and cube, from files and memory), empty
// textures, surface loading between surfaces, memory and image files, mip filtering.
// Platform layer (d3dx). Works through the device's public interface only: levels are written by
// locking them; default-pool targets are filled through a system-memory copy and
// UpdateTexture/UpdateSurface, render-target sources read through GetRenderTargetData.
#include "platform/d3dx/d3dx9tex_local.h"

#include <algorithm>
#include <cstring>

using namespace d3dximg;

namespace {

// A texture of either kind with its faces and levels.
struct AnyTexture
{
	// Exactly one of the two pointers is set once a texture has been made, and every method below
	// picks its branch by that. The struct has no destructor and copying it adds no reference, so
	// whoever holds the last copy must call Release or hand the pointer on.
	IDirect3DTexture9 *t2 = nullptr;
	IDirect3DCubeTexture9 *cube = nullptr;

	// A 2D texture counts as one face, so loops over faces and levels run the same way for both
	// kinds; Lock and Unlock ignore the face index for it.
	UINT Faces() const { return cube ? 6 : 1; }
	UINT Levels() const { return t2 ? t2->GetLevelCount() : cube->GetLevelCount(); }
	HRESULT Desc(UINT level, D3DSURFACE_DESC *d) const
	{
		return t2 ? t2->GetLevelDesc(level, d) : cube->GetLevelDesc(level, d);
	}
	HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT *lr, DWORD flags) const
	{
		return t2 ? t2->LockRect(level, lr, nullptr, flags)
		          : cube->LockRect((D3DCUBEMAP_FACES)face, level, lr, nullptr, flags);
	}
	HRESULT Unlock(UINT face, UINT level) const
	{
		return t2 ? t2->UnlockRect(level) : cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
	}
	// Clearing the pointers makes a second call harmless and leaves an empty value that can still
	// be copied, which CreateFromImage relies on after a failed upload.
	void Release()
	{
		if (t2)
			t2->Release();
		if (cube)
			cube->Release();
		t2 = nullptr;
		cube = nullptr;
	}
	// The two branches have unrelated pointer types, so each is cast to the shared base. No
	// reference is added: the result lives only as long as this struct's own reference.
	IDirect3DBaseTexture9 *Base() const
	{
		return t2 ? static_cast<IDirect3DBaseTexture9 *>(t2) : static_cast<IDirect3DBaseTexture9 *>(cube);
	}
};

// Zero counts as "not given" along with the D3DX constants. What replaces it is up to the caller:
// the image's size when loading, 256 when creating an empty texture.
bool IsDefaultSize(UINT v) { return v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE; }

// The format a colour-keyed image takes when the file's own has no alpha.
D3DFORMAT WithAlpha(D3DFORMAT fmt)
{
	// Keeps the pixel size where a layout with alpha exists: R5G6B5 gives up one green bit for a
	// one-bit alpha, enough for a key that is on or off. One- and two-channel floats widen to four
	// channels of the same depth, and everything not listed, block formats included, becomes
	// A8R8G8B8.
	switch (fmt) {
	case D3DFMT_R5G6B5:
	case D3DFMT_X1R5G5B5:
		return D3DFMT_A1R5G5B5;
	case D3DFMT_X4R4G4B4:
		return D3DFMT_A4R4G4B4;
	case D3DFMT_L8:
		return D3DFMT_A8L8;
	case D3DFMT_X8B8G8R8:
		return D3DFMT_A8B8G8R8;
	case D3DFMT_A16B16G16R16F:
	case D3DFMT_A32B32G32R32F:
		return fmt;
	case D3DFMT_R16F:
	case D3DFMT_G16R16F:
		return D3DFMT_A16B16G16R16F;
	case D3DFMT_R32F:
	case D3DFMT_G32R32F:
		return D3DFMT_A32B32G32R32F;
	default:
		return D3DFMT_A8R8G8B8;
	}
}

// What stands in for a file format the device cannot hold.
D3DFORMAT Fallback(D3DFORMAT fmt)
{
	// Floats go to the widest float format so that no range is lost; everything else becomes
	// 32-bit, with or without alpha as the file had it. A format may map to itself, which the
	// caller checks before trying again.
	if (IsFloat(fmt))
		return D3DFMT_A32B32G32R32F;
	return HasAlpha(fmt) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

// Writes packed rows into a locked area.
void CopyRows(const uint8_t *src, size_t rowBytes, UINT rows, const D3DLOCKED_RECT &lr)
{
	// The source is tightly packed while the locked area's rows are Pitch bytes apart, which can
	// be more than rowBytes. For block formats a row here is a row of 4x4 blocks, so rows is the
	// block count and not the pixel height.
	for (UINT y = 0; y < rows; ++y)
		memcpy(static_cast<uint8_t *>(lr.pBits) + (size_t)y * lr.Pitch, src + (size_t)y * rowBytes, rowBytes);
}

// The next mip level of 8-bit BGRA/BGRX pixels when each side halves (or stays 1).
bool HalfBox8(const uint8_t *src, UINT sw, UINT sh, uint8_t *dst, UINT dw, UINT dh)
{
	// Only exact halving is handled. A 5x4 level going to 2x2 fails because 5 is not 2 * 2, and
	// the caller then falls back to the float filter.
	if (!((sw == 1 && dw == 1) || sw == 2 * dw) || !((sh == 1 && dh == 1) || sh == 2 * dh))
		return false;
	for (UINT y = 0; y < dh; ++y) {
		// The clamp matters when a side is already 1: both source rows are then row 0, so a 4x1
		// level averages pairs of pixels and not groups of four.
		const uint8_t *a = src + (size_t)std::min(2 * y, sh - 1) * sw * 4;
		const uint8_t *b = src + (size_t)std::min(2 * y + 1, sh - 1) * sw * 4;
		uint8_t *o = dst + (size_t)y * dw * 4;
		for (UINT x = 0; x < dw; ++x) {
			const size_t i0 = (size_t)std::min(2 * x, sw - 1) * 4, i1 = (size_t)std::min(2 * x + 1, sw - 1) * 4;
			// Adding 2 before the shift rounds to nearest: 10, 11, 11 and 11 sum to 43, and (43 +
			// 2) >> 2 gives 11 where plain truncation would give 10. The fourth byte is averaged
			// like the others, so channel order does not matter.
			for (int c = 0; c < 4; ++c)
				o[x * 4 + c] = (uint8_t)((a[i0 + c] + a[i1 + c] + b[i0 + c] + b[i1 + c] + 2) >> 2);
		}
	}
	return true;
}

// One level's pixels, decoded.
bool ImagePixels(const Image &img, UINT face, UINT level, std::vector<Px> &out)
{
	// File levels are stored without row padding, so the pitch is simply RowBytes of the width. A
	// false result means Unpack did not accept the format.
	const Level &lv = img.At(face, level);
	out.resize((size_t)lv.w * lv.h);
	return Unpack(img.fmt, lv.bytes.data(), RowBytes(img.fmt, lv.w), lv.w, lv.h, out.data());
}

// Fills every face and level of `tex` from the image: file levels that fit are copied or
// converted, the others are made from the level above with the mip filter.
HRESULT FillTexture(const AnyTexture &tex, const Image &img, DWORD filter, DWORD mipFilter, D3DCOLOR key)
{
	const UINT levels = tex.Levels();
	// The low byte of a D3DX filter value selects the filter and the higher bits are modifiers
	// such as mirroring or sRGB, hence the 0xff masks here and below.
	const DWORD mf = mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter;
	const bool boxMips = (mf & 0xff) == D3DX_FILTER_BOX || (mf & 0xff) == D3DX_FILTER_TRIANGLE;
	std::vector<Px> prev, cur, src;
	std::vector<uint8_t> prevBytes, curBytes;
	for (UINT f = 0; f < tex.Faces(); ++f) {
		// A plain image loaded into a cube texture fills all six faces with the same picture.
		const UINT sf = img.faces == 6 ? f : 0;
		UINT pw = 0, ph = 0; // the level above: size; its pixels are in `prev` or `prevBytes`
		for (UINT l = 0; l < levels; ++l) {
			D3DSURFACE_DESC d;
			HRESULT hr = tex.Desc(l, &d);
			if (FAILED(hr))
				return hr;
			const size_t rowBytes = RowBytes(d.Format, d.Width);
			// Block formats round up to whole blocks: a height of 10 gives (10 + 3) / 4 = 3 block
			// rows, and a height of 1 still gives 1.
			const UINT rows = IsBlock(d.Format) ? (d.Height + 3) / 4 : d.Height;
			// Levels are matched by index and exact size. With a 256x256 file and a 128x128
			// texture, level 0 compares 256 with 128 and is resampled from the file's level 0;
			// level 1 compares 128 with 64, fails as well, and is filtered from the level above.
			const bool fileLevel = l < img.levelCount && img.At(sf, l).w == d.Width && img.At(sf, l).h == d.Height;
			const bool bgra = d.Format == D3DFMT_A8R8G8B8 || d.Format == D3DFMT_X8R8G8B8;
			if (l > 0 && !fileLevel && (mf & 0xff) == D3DX_FILTER_NONE)
				break; // no filtering: the remaining levels are left as created
			// Copying the bytes avoids a lossy decode and encode, which matters most for block
			// formats. A colour key rules it out because the pixels have to change.
			if (fileLevel && !key && img.fmt == d.Format) {
				const std::vector<uint8_t> &b = img.At(sf, l).bytes; // the file's own bytes
				curBytes.assign(b.begin(), b.end());
				// An empty cur records that this level exists only as bytes. After the swap at the
				// end of the loop, prev is then empty and the next level knows it must decode
				// prevBytes.
				cur.clear();
			} else if (l > 0 && !fileLevel && bgra && boxMips && !prevBytes.empty() &&
			           (curBytes.resize(rowBytes * rows), true) &&
			           HalfBox8(prevBytes.data(), pw, ph, curBytes.data(), d.Width, d.Height)) {
				// The byte filter has already filled curBytes, so only the pixel copy has to be
				// marked as absent. The resize inside the condition gives HalfBox8 room to write;
				// if it declines, the branch below sizes and fills the buffer again.
				cur.clear();
			} else {
				if (l == 0 || fileLevel) {
					// Level 0 with a size the file does not have is scaled from the file's largest
					// level; a matching level is read from its own data.
					const UINT il = fileLevel ? l : 0;
					if (!ImagePixels(img, sf, il, src))
						return D3DXERR_INVALIDDATA;
					// The key is applied to the file's own texels, before resampling can blend
					// key-coloured ones with their neighbours and make them unrecognisable.
					if (key)
						ApplyColorKey(src.data(), src.size(), key);
					const Level &lv = img.At(sf, il);
					cur.resize((size_t)d.Width * d.Height);
					Resample(src.data(), lv.w, lv.h, cur.data(), d.Width, d.Height, filter);
				} else {
					// prevBytes is in d.Format because all levels of one texture share a format,
					// so the current level's description can decode the level above.
					if (prev.empty()) { // the level above is only bytes: decode them
						prev.resize((size_t)pw * ph);
						Unpack(d.Format, prevBytes.data(), RowBytes(d.Format, pw), pw, ph, prev.data());
					}
					cur.resize((size_t)d.Width * d.Height);
					if (boxMips)
						HalfBox(prev.data(), pw, ph, cur.data(), d.Width, d.Height);
					else
						Resample(prev.data(), pw, ph, cur.data(), d.Width, d.Height, mf);
				}
				// The bytes are kept even when cur holds pixels, since they are both what gets
				// uploaded and the input of the byte filter for the next level.
				curBytes.resize(rowBytes * rows);
				if (!Pack(d.Format, cur.data(), d.Width, d.Height, curBytes.data(), rowBytes))
					return D3DERR_INVALIDCALL;
			}
			D3DLOCKED_RECT lr;
			hr = tex.Lock(f, l, &lr, 0);
			if (FAILED(hr))
				return hr;
			CopyRows(curBytes.data(), rowBytes, rows, lr);
			tex.Unlock(f, l);
			// Swapping passes this level on as "the level above" and recycles the old buffers.
			// Whatever is left in cur and curBytes afterwards is stale and is overwritten or
			// cleared on the next pass.
			prev.swap(cur);
			prevBytes.swap(curBytes);
			pw = d.Width;
			ph = d.Height;
		}
	}
	return D3D_OK;
}

HRESULT MakeTexture(IDirect3DDevice9 *dev, bool cube, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt,
                    D3DPOOL pool, AnyTexture &out)
{
	return cube ? dev->CreateCubeTexture(w, levels, usage, fmt, pool, &out.cube, nullptr)
	            : dev->CreateTexture(w, h, levels, usage, fmt, pool, &out.t2, nullptr);
}

HRESULT CreateFromImage(IDirect3DDevice9 *dev, const Image &img, bool cube, UINT width, UINT height, UINT mips,
                        DWORD usage, D3DFORMAT fmt, D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR key,
                        AnyTexture &out)
{
	// A cube takes its edge from the width alone; the height argument is ignored for it.
	UINT w = IsDefaultSize(width) ? img.info.Width : width;
	UINT h = cube ? w : (IsDefaultSize(height) ? img.info.Height : height);
	D3DCAPS9 caps;
	if (SUCCEEDED(dev->GetDeviceCaps(&caps))) {
		// Each side is clamped separately, so the proportions can change: 4096x1024 on a device
		// limited to 2048 becomes 2048x1024. The inner max keeps a reported limit of 0 from
		// producing a size of 0.
		w = std::min(w, (UINT)std::max(1ul, (unsigned long)caps.MaxTextureWidth));
		h = std::min(h, (UINT)std::max(1ul, (unsigned long)caps.MaxTextureHeight));
		if (cube)
			w = h = std::min(w, h);
	}
	const bool fromFile = fmt == D3DFMT_UNKNOWN || fmt == D3DFMT_FROM_FILE;
	if (fromFile) {
		// 24-bit pixels are widened to 32 bits, and a keyed image is moved to a format with alpha,
		// as otherwise the keyed pixels would have nowhere to store their transparency. A format
		// named by the caller is left alone.
		fmt = img.fmt == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : img.fmt;
		if (key && !HasAlpha(fmt))
			fmt = WithAlpha(fmt);
	}
	const bool sameSize = w == img.info.Width && h == img.info.Height;
	UINT levels = mips;
	// The file's level count only applies at the file's own size; after scaling, its smaller
	// levels would no longer line up, so a single level is made.
	if (mips == D3DX_FROM_FILE)
		levels = sameSize ? img.levelCount : 1;
	else if (mips == 0 || mips == D3DX_DEFAULT)
		levels = FullChain(w, h);
	// An explicit request for more levels than the size allows is cut down here, because device
	// creation would reject it.
	levels = std::min(levels, FullChain(w, h));
	// The device generates the lower levels itself, so only the top one is created and filled.
	if (usage & D3DUSAGE_AUTOGENMIPMAP)
		levels = 1;

	// Default-pool textures that cannot be locked are filled through a system-memory twin.
	const bool staged = pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC);
	const D3DPOOL fillPool = staged ? D3DPOOL_SYSTEMMEM : pool;
	// The twin is only an upload source, so flags such as render target, which are not valid for
	// system memory, are dropped from it.
	const DWORD fillUsage = staged ? 0 : usage;
	AnyTexture fill;
	HRESULT hr = MakeTexture(dev, cube, w, h, levels, fillUsage, fmt, fillPool, fill);
	// Only a format taken from the file may be replaced; one the caller asked for fails with the
	// device's error. The changed fmt is used again for the staged target below, since
	// UpdateTexture needs both textures to have the same format.
	if (FAILED(hr) && fromFile && Fallback(fmt) != fmt) {
		fmt = Fallback(fmt);
		hr = MakeTexture(dev, cube, w, h, levels, fillUsage, fmt, fillPool, fill);
	}
	if (FAILED(hr))
		return hr;
	hr = FillTexture(fill, img, filter, mipFilter, key);
	if (SUCCEEDED(hr) && staged) {
		AnyTexture target;
		hr = MakeTexture(dev, cube, w, h, levels, usage, fmt, pool, target);
		if (SUCCEEDED(hr))
			hr = dev->UpdateTexture(fill.Base(), target.Base());
		// The twin is released whether or not the upload worked. On failure the target is emptied
		// too, so fill becomes an empty value and the release further down does nothing.
		fill.Release();
		if (FAILED(hr))
			target.Release();
		fill = target;
	}
	if (FAILED(hr)) {
		fill.Release();
		return hr;
	}
	// The output is written only on success, so a caller's empty AnyTexture stays empty on every
	// failure. The reference moves with the copy.
	out = fill;
	return D3D_OK;
}

HRESULT CreateFromMemory(IDirect3DDevice9 *dev, const void *data, size_t size, bool cube, UINT width, UINT height,
                         UINT mips, DWORD usage, D3DFORMAT fmt, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                         D3DCOLOR key, D3DXIMAGE_INFO *info, AnyTexture &out)
{
	if (!dev || !data || !size)
		return D3DERR_INVALIDCALL;
	Image img;
	HRESULT hr = Decode(data, size, img, false);
	if (FAILED(hr))
		return hr;
	if (!cube && img.faces == 6)
		img.faces = 1; // a cube map read as a 2D texture: its first face
	hr = CreateFromImage(dev, img, cube, width, height, mips, usage, fmt, pool, filter, mipFilter, key, out);
	// The image description is also reported only on success, and gives the file's size and format
	// even when the texture was made with others.
	if (SUCCEEDED(hr) && info)
		*info = img.info;
	return hr;
}

// The pixels of a surface rectangle. Render targets that cannot be locked are read through a
// system-memory copy.
HRESULT SurfacePixels(IDirect3DSurface9 *s, const RECT *rect, std::vector<Px> &out, UINT &w, UINT &h,
                      D3DFORMAT *fmtOut = nullptr)
{
	D3DSURFACE_DESC d;
	HRESULT hr = s->GetDesc(&d);
	if (FAILED(hr))
		return hr;
	if (!FormatSize(d.Format).pixel && !IsBlock(d.Format))
		return D3DERR_INVALIDCALL;
	// The rectangle is checked before anything is locked or allocated. Right and bottom are
	// exclusive, and an empty rectangle is refused.
	RECT r = rect ? *rect : RECT{0, 0, (LONG)d.Width, (LONG)d.Height};
	if (r.left < 0 || r.top < 0 || r.right > (LONG)d.Width || r.bottom > (LONG)d.Height || r.left >= r.right ||
	    r.top >= r.bottom)
		return D3DERR_INVALIDCALL;
	IDirect3DSurface9 *src = s, *copy = nullptr;
	D3DLOCKED_RECT lr;
	hr = s->LockRect(&lr, nullptr, D3DLOCK_READONLY);
	// GetRenderTargetData needs a system-memory surface of the same size and format. If any step
	// here fails, hr still holds the failed lock, so the error exit below is taken and nothing is
	// left locked.
	if (FAILED(hr) && (d.Usage & D3DUSAGE_RENDERTARGET)) {
		IDirect3DDevice9 *dev = nullptr;
		if (SUCCEEDED(s->GetDevice(&dev))) {
			if (SUCCEEDED(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy,
			                                               nullptr)) &&
			    SUCCEEDED(dev->GetRenderTargetData(s, copy))) {
				src = copy;
				hr = copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
			}
			dev->Release();
		}
	}
	if (FAILED(hr)) {
		if (copy)
			copy->Release();
		return hr;
	}
	// The whole surface is decoded before cropping, because a block format cannot be addressed by
	// single pixels.
	std::vector<Px> all((size_t)d.Width * d.Height);
	Unpack(d.Format, static_cast<const uint8_t *>(lr.pBits), (size_t)lr.Pitch, d.Width, d.Height, all.data());
	src->UnlockRect();
	if (copy)
		copy->Release();
	w = (UINT)(r.right - r.left);
	h = (UINT)(r.bottom - r.top);
	out.resize((size_t)w * h);
	for (UINT y = 0; y < h; ++y)
		std::copy_n(all.data() + (size_t)(r.top + y) * d.Width + r.left, w, out.data() + (size_t)y * w);
	if (fmtOut)
		*fmtOut = d.Format;
	return D3D_OK;
}

// Writes a sw x sh picture (a crop of it by `srcRect`) into the destination rectangle of a
// surface; the surface's other pixels keep their values.
HRESULT LoadSurface(IDirect3DSurface9 *dst, const RECT *dstRect, std::vector<Px> &src, UINT sw, UINT sh,
                    const RECT *srcRect, DWORD filter, D3DCOLOR key)
{
	// The picture is passed by reference and is changed in place: cropping replaces its contents
	// and the key alters its pixels, so callers must not use it afterwards.
	if (srcRect) {
		const RECT &r = *srcRect;
		if (r.left < 0 || r.top < 0 || r.right > (LONG)sw || r.bottom > (LONG)sh || r.left >= r.right ||
		    r.top >= r.bottom)
			return D3DERR_INVALIDCALL;
		const UINT cw = (UINT)(r.right - r.left), ch = (UINT)(r.bottom - r.top);
		std::vector<Px> crop((size_t)cw * ch);
		for (UINT y = 0; y < ch; ++y)
			std::copy_n(src.data() + (size_t)(r.top + y) * sw + r.left, cw, crop.data() + (size_t)y * cw);
		src.swap(crop);
		sw = cw;
		sh = ch;
	}
	// Keying comes after the crop, so only pixels in use are visited, and before scaling, so key
	// colours are still exact.
	if (key)
		ApplyColorKey(src.data(), src.size(), key);
	D3DSURFACE_DESC d;
	HRESULT hr = dst->GetDesc(&d);
	if (FAILED(hr))
		return hr;
	if (!FormatSize(d.Format).pixel && !IsBlock(d.Format))
		return D3DERR_INVALIDCALL;
	const RECT r = dstRect ? *dstRect : RECT{0, 0, (LONG)d.Width, (LONG)d.Height};
	if (r.left < 0 || r.top < 0 || r.right > (LONG)d.Width || r.bottom > (LONG)d.Height || r.left >= r.right ||
	    r.top >= r.bottom)
		return D3DERR_INVALIDCALL;
	const UINT rw = (UINT)(r.right - r.left), rh = (UINT)(r.bottom - r.top);
	std::vector<Px> scaled((size_t)rw * rh);
	Resample(src.data(), sw, sh, scaled.data(), rw, rh, filter);

	// The rectangle has been checked to lie inside the surface, so equal sizes also mean that it
	// starts at 0, 0.
	const bool whole = rw == d.Width && rh == d.Height;
	// Default-pool surfaces that cannot be locked are written through a system-memory twin.
	IDirect3DSurface9 *target = dst, *twin = nullptr;
	IDirect3DDevice9 *dev = nullptr;
	D3DLOCKED_RECT lr;
	const bool block = IsBlock(d.Format);
	hr = dst->LockRect(&lr, nullptr, 0);
	// The device reference obtained here is kept until the end, as UpdateSurface needs it once the
	// twin has been written.
	if (FAILED(hr) && d.Pool == D3DPOOL_DEFAULT && SUCCEEDED(dst->GetDevice(&dev))) {
		if (SUCCEEDED(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &twin,
		                                               nullptr))) {
			target = twin;
			hr = twin->LockRect(&lr, nullptr, 0);
		}
	}
	if (FAILED(hr)) {
		if (twin)
			twin->Release();
		if (dev)
			dev->Release();
		return hr;
	}
	uint8_t *bits = static_cast<uint8_t *>(lr.pBits);
	if (block && !whole) {
		// Blocks cover pixels outside the rectangle: decode the surface, change it, encode it.
		std::vector<Px> all((size_t)d.Width * d.Height);
		Unpack(d.Format, bits, (size_t)lr.Pitch, d.Width, d.Height, all.data());
		for (UINT y = 0; y < rh; ++y)
			std::copy_n(scaled.data() + (size_t)y * rw, rw, all.data() + (size_t)(r.top + y) * d.Width + r.left);
		Pack(d.Format, all.data(), d.Width, d.Height, bits, (size_t)lr.Pitch);
	} else if (block) {
		Pack(d.Format, scaled.data(), rw, rh, bits, (size_t)lr.Pitch);
	} else {
		const UINT bpp = FormatSize(d.Format).pixel;
		// The lock covers the whole surface, so the rectangle's start is worked out by hand: left
		// 8, top 2, pitch 1024 and 4 bytes a pixel give 2 * 1024 + 8 * 4 = 2080.
		Pack(d.Format, scaled.data(), rw, rh, bits + (size_t)r.top * lr.Pitch + (size_t)r.left * bpp,
		     (size_t)lr.Pitch);
	}
	target->UnlockRect();
	if (twin) {
		// For per-pixel formats just the rectangle is copied, to the same place in the
		// destination; outside it the twin was never filled.
		const POINT at = {r.left, r.top};
		RECT from = r;
		if (block) { // whole blocks
			from = {0, 0, (LONG)d.Width, (LONG)d.Height};
		}
		hr = dev->UpdateSurface(twin, &from, dst, block ? nullptr : &at);
		twin->Release();
	}
	if (dev)
		dev->Release();
	return hr;
}

} // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *, LPDIRECT3DTEXTURE9 *ppTexture)
{
	if (!ppTexture)
		return D3DERR_INVALIDCALL;
	*ppTexture = nullptr;
	AnyTexture t;
	HRESULT hr = CreateFromMemory(pDevice, pSrcData, SrcDataSize, false, Width, Height, MipLevels, Usage, Format,
	                              Pool, Filter, MipFilter, ColorKey, pSrcInfo, t);
	*ppTexture = t.t2;
	return hr;
}

HRESULT D3DXCreateTextureFromFileExW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo,
                                     PALETTEENTRY *pPalette, LPDIRECT3DTEXTURE9 *ppTexture)
{
	if (!ppTexture)
		return D3DERR_INVALIDCALL;
	*ppTexture = nullptr;
	std::vector<uint8_t> bytes;
	HRESULT hr = ReadImageFile(pSrcFile, bytes);
	if (FAILED(hr))
		return hr;
	// The file's bytes need to live only for this call, since the texture is filled by copying
	// before it returns.
	return D3DXCreateTextureFromFileInMemoryEx(pDevice, bytes.data(), (UINT)bytes.size(), Width, Height, MipLevels,
	                                           Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo, pPalette,
	                                           ppTexture);
}

HRESULT D3DXCreateTextureFromFileW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, LPDIRECT3DTEXTURE9 *ppTexture)
{
	return D3DXCreateTextureFromFileExW(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
	                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
	                                    nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          LPDIRECT3DTEXTURE9 *ppTexture)
{
	return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
	                                           D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
	                                           D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *,
                                                LPDIRECT3DCUBETEXTURE9 *ppCubeTexture)
{
	if (!ppCubeTexture)
		return D3DERR_INVALIDCALL;
	*ppCubeTexture = nullptr;
	AnyTexture t;
	// Size is given for both sides, though only the width is used for a cube.
	HRESULT hr = CreateFromMemory(pDevice, pSrcData, SrcDataSize, true, Size, Size, MipLevels, Usage, Format, Pool,
	                              Filter, MipFilter, ColorKey, pSrcInfo, t);
	*ppCubeTexture = t.cube;
	return hr;
}

HRESULT D3DXCreateCubeTextureFromFileExW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, UINT Size, UINT MipLevels,
                                         DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                         D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                         LPDIRECT3DCUBETEXTURE9 *ppCubeTexture)
{
	if (!ppCubeTexture)
		return D3DERR_INVALIDCALL;
	*ppCubeTexture = nullptr;
	std::vector<uint8_t> bytes;
	HRESULT hr = ReadImageFile(pSrcFile, bytes);
	if (FAILED(hr))
		return hr;
	return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, bytes.data(), (UINT)bytes.size(), Size, MipLevels,
	                                               Usage, Format, Pool, Filter, MipFilter, ColorKey, pSrcInfo,
	                                               pPalette, ppCubeTexture);
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE9 *ppTexture)
{
	if (!ppTexture)
		return D3DERR_INVALIDCALL;
	*ppTexture = nullptr;
	if (!pDevice)
		return D3DERR_INVALIDCALL;
	// There is no image to take a size from, so a missing side becomes 256, each side on its own.
	const UINT w = IsDefaultSize(Width) ? 256 : Width, h = IsDefaultSize(Height) ? 256 : Height;
	// The device takes 0 levels as a request for the full chain, so D3DX_DEFAULT is translated to
	// that.
	const UINT levels = MipLevels == D3DX_DEFAULT ? 0 : MipLevels;
	const D3DFORMAT fmt = (Format == D3DFMT_UNKNOWN || Format == D3DFMT_FROM_FILE) ? D3DFMT_A8R8G8B8 : Format;
	HRESULT hr = pDevice->CreateTexture(w, h, levels, Usage, fmt, Pool, ppTexture, nullptr);
	if (FAILED(hr))
		*ppTexture = nullptr;
	return hr;
}

HRESULT D3DXCreateCubeTexture(LPDIRECT3DDEVICE9 pDevice, UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, LPDIRECT3DCUBETEXTURE9 *ppCubeTexture)
{
	if (!ppCubeTexture)
		return D3DERR_INVALIDCALL;
	*ppCubeTexture = nullptr;
	if (!pDevice)
		return D3DERR_INVALIDCALL;
	const UINT e = IsDefaultSize(Size) ? 256 : Size;
	const UINT levels = MipLevels == D3DX_DEFAULT ? 0 : MipLevels;
	const D3DFORMAT fmt = (Format == D3DFMT_UNKNOWN || Format == D3DFMT_FROM_FILE) ? D3DFMT_A8R8G8B8 : Format;
	HRESULT hr = pDevice->CreateCubeTexture(e, levels, Usage, fmt, Pool, ppCubeTexture, nullptr);
	if (FAILED(hr))
		*ppCubeTexture = nullptr;
	return hr;
}

HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *, const RECT *pDestRect,
                                   LPDIRECT3DSURFACE9 pSrcSurface, const PALETTEENTRY *, const RECT *pSrcRect,
                                   DWORD Filter, D3DCOLOR ColorKey)
{
	if (!pDestSurface || !pSrcSurface)
		return D3DERR_INVALIDCALL;
	std::vector<Px> px;
	UINT w = 0, h = 0;
	// The source is fully read and unlocked before the destination is locked, so both may be the
	// same surface, even with overlapping rectangles. Cropping is done here, which is why no
	// source rectangle is passed on.
	HRESULT hr = SurfacePixels(pSrcSurface, pSrcRect, px, w, h);
	if (FAILED(hr))
		return hr;
	return LoadSurface(pDestSurface, pDestRect, px, w, h, nullptr, Filter, ColorKey);
}

namespace {

// The whole first level of `img` written 1:1 into a lockable surface of the same pixel layout
// (or X8R8G8B8 into A8R8G8B8, alpha made opaque), skipping the float conversion that gives the
// same bytes. False, nothing written, when that does not apply.
bool CopyLevelAsIs(IDirect3DSurface9 *dst, const RECT *dstRect, const Image &img, DWORD filter)
{
	D3DSURFACE_DESC d;
	// Block formats cannot be written row by row at pixel positions, and an sRGB filter flag may
	// ask for values to change, so both go through the full conversion.
	if (img.levels.empty() || FAILED(dst->GetDesc(&d)) || IsBlock(d.Format) || (filter & D3DX_FILTER_SRGB))
		return false;
	const Level &lv = img.levels[0];
	const RECT r = dstRect ? *dstRect : RECT{0, 0, (LONG)d.Width, (LONG)d.Height};
	// The size must match exactly because nothing is scaled here. An inverted rectangle fails too:
	// its negative width becomes a huge unsigned number.
	if (r.left < 0 || r.top < 0 || r.right > (LONG)d.Width || r.bottom > (LONG)d.Height ||
	    (UINT)(r.right - r.left) != lv.w || (UINT)(r.bottom - r.top) != lv.h)
		return false;
	const bool same = img.fmt == d.Format && FormatSize(d.Format).pixel;
	const bool opaque = img.fmt == D3DFMT_X8R8G8B8 && d.Format == D3DFMT_A8R8G8B8;
	if (!same && !opaque)
		return false;
	D3DLOCKED_RECT lr;
	// Locking just the rectangle makes pBits point at its top-left pixel, so no offset is added
	// below. A surface that cannot be locked returns false, and LoadSurface then takes its
	// system-memory route.
	if (FAILED(dst->LockRect(&lr, &r, 0)))
		return false;
	const size_t rowBytes = RowBytes(img.fmt, lv.w);
	for (UINT y = 0; y < lv.h; ++y) {
		uint8_t *o = static_cast<uint8_t *>(lr.pBits) + (size_t)y * lr.Pitch;
		memcpy(o, lv.bytes.data() + y * rowBytes, rowBytes);
		// The X byte of the source has no defined value, so it is overwritten; byte 3 of each
		// little-endian pixel is the alpha.
		if (opaque)
			for (UINT x = 0; x < lv.w; ++x)
				o[x * 4 + 3] = 0xff;
	}
	dst->UnlockRect();
	return true;
}

} // namespace

HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *, const RECT *pDestRect,
                                        LPCVOID pSrcData, UINT SrcDataSize, const RECT *pSrcRect, DWORD Filter,
                                        D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo)
{
	if (!pDestSurface || !pSrcData || !SrcDataSize)
		return D3DERR_INVALIDCALL;
	Image img;
	HRESULT hr = Decode(pSrcData, SrcDataSize, img, false);
	if (FAILED(hr))
		return hr;
	// A crop or a key needs decoded pixels, so only an unmodified picture can try the direct copy.
	// False means nothing was written, so carrying on below is fine.
	if (!pSrcRect && !ColorKey && CopyLevelAsIs(pDestSurface, pDestRect, img, Filter)) {
		if (pSrcInfo)
			*pSrcInfo = img.info;
		return D3D_OK;
	}
	std::vector<Px> px;
	if (!ImagePixels(img, 0, 0, px))
		return D3DXERR_INVALIDDATA;
	// px was sized from level 0 while the size passed is the one in img.info, so the two must
	// agree.
	hr = LoadSurface(pDestSurface, pDestRect, px, img.info.Width, img.info.Height, pSrcRect, Filter, ColorKey);
	if (SUCCEEDED(hr) && pSrcInfo)
		*pSrcInfo = img.info;
	return hr;
}

HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *, const RECT *pDestRect,
                                  LPCVOID pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch, const PALETTEENTRY *,
                                  const RECT *pSrcRect, DWORD Filter, D3DCOLOR ColorKey)
{
	if (!pDestSurface || !pSrcMemory || !pSrcRect)
		return D3DERR_INVALIDCALL;
	const RECT &r = *pSrcRect;
	// The extent of the memory is unknown, so right and bottom cannot be checked against it: the
	// caller must supply enough rows. Formats without a byte size per pixel are refused because
	// the start address is computed per pixel.
	if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || (!FormatSize(SrcFormat).pixel))
		return D3DERR_INVALIDCALL;
	// The rectangle is where the pixels sit in memory; rows are SrcPitch bytes apart.
	const UINT w = (UINT)(r.right - r.left), h = (UINT)(r.bottom - r.top);
	// For a rectangle from 4, 2 to 12, 6 with a pitch of 256 and 4-byte pixels, reading starts at
	// 2 * 256 + 4 * 4 = 528 and covers 8x4 pixels.
	const uint8_t *base = static_cast<const uint8_t *>(pSrcMemory) + (size_t)r.top * SrcPitch +
	                      (size_t)r.left * FormatSize(SrcFormat).pixel;
	std::vector<Px> px((size_t)w * h);
	Unpack(SrcFormat, base, SrcPitch, w, h, px.data());
	return LoadSurface(pDestSurface, pDestRect, px, w, h, nullptr, Filter, ColorKey);
}

HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE9 pBaseTexture, const PALETTEENTRY *, UINT SrcLevel, DWORD MipFilter)
{
	if (!pBaseTexture)
		return D3DERR_INVALIDCALL;
	AnyTexture t;
	// The cube interface is asked for only when the 2D one is refused. A successful query adds a
	// reference, which the Release at the end gives back; the caller's own is untouched.
	if (FAILED(pBaseTexture->QueryInterface(IID_IDirect3DTexture9, (void **)&t.t2)) &&
	    FAILED(pBaseTexture->QueryInterface(IID_IDirect3DCubeTexture9, (void **)&t.cube)))
		return D3DERR_INVALIDCALL;
	const UINT src = SrcLevel == D3DX_DEFAULT ? 0 : SrcLevel;
	// An out-of-range source level is turned into an error without returning, so the loop is
	// skipped and the reference is still released.
	HRESULT hr = src < t.Levels() ? D3D_OK : D3DERR_INVALIDCALL;
	const DWORD mf = MipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : MipFilter;
	for (UINT f = 0; SUCCEEDED(hr) && f < t.Faces(); ++f) {
		D3DSURFACE_DESC d;
		t.Desc(src, &d);
		D3DLOCKED_RECT lr;
		// A level that cannot be locked ends the call with that error. Levels and faces written
		// before it keep their new contents.
		hr = t.Lock(f, src, &lr, D3DLOCK_READONLY);
		if (FAILED(hr))
			break;
		std::vector<Px> prev((size_t)d.Width * d.Height), cur;
		Unpack(d.Format, static_cast<uint8_t *>(lr.pBits), (size_t)lr.Pitch, d.Width, d.Height, prev.data());
		t.Unlock(f, src);
		UINT pw = d.Width, ph = d.Height;
		// Each level is made from the unpacked pixels of the one before and not read back from the
		// texture, so rounding to the texture's format does not build up down the chain.
		for (UINT l = src + 1; SUCCEEDED(hr) && l < t.Levels(); ++l) {
			t.Desc(l, &d);
			cur.resize((size_t)d.Width * d.Height);
			if ((mf & 0xff) == D3DX_FILTER_BOX || (mf & 0xff) == D3DX_FILTER_TRIANGLE)
				HalfBox(prev.data(), pw, ph, cur.data(), d.Width, d.Height);
			else
				Resample(prev.data(), pw, ph, cur.data(), d.Width, d.Height, mf);
			hr = t.Lock(f, l, &lr, 0);
			if (FAILED(hr))
				break;
			Pack(d.Format, cur.data(), d.Width, d.Height, static_cast<uint8_t *>(lr.pBits), (size_t)lr.Pitch);
			t.Unlock(f, l);
			prev.swap(cur);
			pw = d.Width;
			ph = d.Height;
		}
	}
	t.Release();
	return hr;
}

namespace d3dximg {
// Used by the save functions: the pixels of a surface rectangle.
HRESULT ReadSurface(IDirect3DSurface9 *s, const RECT *rect, std::vector<Px> &out, UINT &w, UINT &h, D3DFORMAT &fmt)
{
	return SurfacePixels(s, rect, out, w, h, &fmt);
}
} // namespace d3dximg
