// g_textur.cpp: G_CTexture: finding a texture's file by extension, D3DX creation arguments, bump
// maps made into normal maps, UV frame lists, the GUI's loader hook, screenshots and image
// conversion in memory.
// Subsystem: resources. Depends on the D3DX image layer and the file search list.
#include "gfx/g_textur.h"
#include "gfx/g_hdr.h"
#include "base/T_memalloc.h"
#include "gfx/gs_renderState.h"
#include "platform/dxut/DXUT.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Loads 2D and cube textures through D3DX, turns height images into normal maps, keeps UV frame
// lists and writes images back out. A load goes from InitDeviceObjects to TryExtensions, which
// swaps the extension, then to CreateAttempt, which picks memory, disk or archive, and to
// CreateWithArgs, which sizes and creates the texture. Success in this chain is exactly 0, because
// "not found" is the positive value 1, which SUCCEEDED would accept. The object owns its textures
// and the frame lists, and m_current points at one of those lists, so AddFrameList has to precede
// Add.
G_CTexture::~G_CTexture()
{
	Release();
	for (int i = 0; i < m_frames.Count(); i++)
		delete m_frames[i];
	m_frames.SetMax(0);
	m_current = nullptr;
}

void G_CTexture::Release()
{
	// Clearing both pointers lets this run repeatedly, as InitDeviceObjects does before loading
	// and after a failure. The frame lists are not touched, so UV frames survive a reload.
	if (m_texture)
		m_texture->Release();
	if (m_cube)
		m_cube->Release();
	m_texture = nullptr;
	m_cube = nullptr;
}

HRESULT G_CTexture::InitDeviceObjects(const char16_t *path, const void *data, unsigned size,
                                      const G_TextureParams *params, IDirect3DTexture9 *normalSource, bool log)
{
	// The old texture has to go first, since the loaders write straight into m_texture or m_cube
	// and would otherwise lose the reference.
	Release();
	HRESULT hr;
	if (params && params->type == G_TEX_CUBEMAP) {
		hr = LoadByExtCube(path, data, size, &m_cube, params);
		// Success without a texture counts as a failure, while a real error code is kept.
		if (hr != 0 || !m_cube)
			hr = hr ? hr : E_FAIL;
	} else {
		hr = LoadByExt(path, data, size, &m_texture, params, normalSource);
		if (hr == 0 && !m_texture)
			hr = E_FAIL; // a bump map whose post-processing gave nothing
	}
	// Compares with 0 instead of using FAILED, so that the 1 for "not found" counts as an error
	// too. `log` governs this message alone; the helpers print their own.
	if (hr != 0) {
		Release();
		if (log)
			S_LOG_ERR(u"Texture [%s] not created\n", path ? path : u"");
		return G_TEXTURE_NOT_CREATED;
	}
	return 0;
}

HRESULT G_CTexture::CreateBlank(const G_TextureParams *params)
{
	Release();
	const float w = params ? params->width : 0, h = params ? params->height : 0;
	const D3DFORMAT format = params && params->format ? (D3DFORMAT)params->format : D3DFMT_X8R8G8B8;
	// To D3DX the default means a full mip chain; here it becomes a single level. An explicit 0
	// still asks D3DX for the full chain.
	const UINT levels = !params || params->mipLevels == D3DX_DEFAULT ? 1 : params->mipLevels;
	IDirect3DDevice9 *device = G_Device();
	// The fill below writes whole 2-byte or 4-byte pixels, so a format outside these two groups is
	// refused. A new one needs its group here and its opaque black value below.
	const bool bits32 = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
	const bool bits16 = format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
	                    format == D3DFMT_A4R4G4B4;
	// The comparisons are false for NaN.
	if (!(bits32 || bits16) || !(w >= 1.0f && w <= 16384.0f && h >= 1.0f && h <= 16384.0f) || !device ||
	    FAILED(D3DXCreateTexture(device, (UINT)w, (UINT)h, levels, 0, format, D3DPOOL_MANAGED, &m_texture)) ||
	    !m_texture) {
		Release();
		return G_TEXTURE_NOT_CREATED;
	}
	// Black, opaque where the format has alpha.
	const uint32_t black32 = format == D3DFMT_A8R8G8B8 ? 0xFF000000u : 0u;
	// Just the alpha bits are set: the top bit for 1-bit alpha, the top four for 4-bit alpha. The
	// other 16-bit formats get 0.
	const uint16_t black16 = format == D3DFMT_A1R5G5B5 ? 0x8000u : format == D3DFMT_A4R4G4B4 ? 0xF000u : 0u;
	for (DWORD level = 0; level < m_texture->GetLevelCount(); level++) {
		D3DSURFACE_DESC desc;
		D3DLOCKED_RECT lr;
		if (FAILED(m_texture->GetLevelDesc(level, &desc)) || FAILED(m_texture->LockRect(level, &lr, nullptr, 0)))
			continue;
		// Rows are stepped by Pitch, not by width times pixel size, because the driver may pad
		// them.
		for (UINT y = 0; y < desc.Height; y++) {
			uint8_t *row = static_cast<uint8_t *>(lr.pBits) + (size_t)y * (size_t)lr.Pitch;
			for (UINT x = 0; x < desc.Width; x++) {
				if (bits32)
					reinterpret_cast<uint32_t *>(row)[x] = black32;
				else
					reinterpret_cast<uint16_t *>(row)[x] = black16;
			}
		}
		m_texture->UnlockRect(level);
	}
	return 0;
}

// `path` without the extension of its file name (cut at the last dot after the last folder
// separator). The folder part stays: the search list finds the bare name in archives and search
// folders, and the name as given on disk, as every other loader asks it. False when it does not
// fit in `cap` units with its NUL.
static bool PathStem(const char16_t *path, char16_t *out, size_t cap)
{
	const char16_t *whole = path ? path : u"";
	const char16_t *base = SYS_BaseName(whole);
	size_t n = SYS_StrLenW(whole);
	// Searches backwards for the last dot and stops at the file name, so a dot in a folder is left
	// alone: "ui.v2\logo.big.tga" becomes "ui.v2\logo.big", and "ui.v2\logo" stays whole.
	for (size_t i = n; i > (size_t)(base - whole); i--)
		if (whole[i - 1] == u'.') {
			n = i - 1;
			break;
		}
	if (n >= cap)
		return false;
	memcpy(out, whole, n * sizeof(char16_t));
	out[n] = 0;
	return true;
}

// Tries the stem of `path` with five extensions in turn until `one` returns 0. The extension the
// caller gave is dropped: "wall.bmp" with the 2D list asks for "wall.png" first. `exts` must have
// five entries. The result is that of the last attempt made, or 1 when there was none.
template <class TEX, class ONE>
static HRESULT TryExtensions(const char16_t *path, const char16_t *const *exts, ONE one, TEX **out)
{
	char16_t stem[MAX_PATH];
	HRESULT hr = 1;
	if (!PathStem(path, stem, MAX_PATH))
		return hr;
	for (int i = 0; i < 5; i++) {
		char16_t name[MAX_PATH];
		if (!SYS_StrCatW(name, MAX_PATH, stem, exts[i]))
			continue;
		// Any nonzero result moves on to the next extension, so a damaged .png does not stop a
		// good .tga from being found.
		hr = one(name, out);
		if (hr == 0)
			break;
	}
	return hr;
}

HRESULT G_CTexture::LoadByExt(const char16_t *path, const void *data, unsigned size, IDirect3DTexture9 **out,
                              const G_TextureParams *params, IDirect3DTexture9 *normalSource)
{
	// The order is the priority when several files share a name; for 2D textures .dds comes last,
	// for cubes first.
	static const char16_t *const exts[5] = {u".png", u".tga", u".jpg", u".bmp", u".dds"};
	*out = nullptr;
	HRESULT hr = TryExtensions(
	    path, exts,
	    [&](const char16_t *name, IDirect3DTexture9 **o) {
		    return CreateFromFile(name, data, size, o, params);
	    },
	    out);
	// A bumpiness of 0 leaves the loaded image as it is.
	if (params && params->type == G_TEX_BUMPMAP && params->bumpiness != 0.0f) {
		if (hr != 0) {
			// With no file to load, the normal map is made from the caller's texture, which stays
			// the caller's and is not released here.
			if (normalSource) {
				*out = PostProcess(normalSource, params);
				if (*out)
					hr = 0;
			}
		} else {
			// The file was loaded into system memory as a mere source; PostProcess makes a
			// separate managed texture, so the source is released. If that gives null, hr is still
			// 0 and InitDeviceObjects turns the pair into a failure.
			IDirect3DTexture9 *loaded = *out;
			*out = PostProcess(loaded, params);
			loaded->Release();
			hr = 0;
		}
	}
	return hr;
}

HRESULT G_CTexture::LoadByExtCube(const char16_t *path, const void *data, unsigned size,
                                  IDirect3DCubeTexture9 **out, const G_TextureParams *params)
{
	// A .dds can hold all six faces, so it is tried first for cubes.
	static const char16_t *const exts[5] = {u".dds", u".png", u".tga", u".jpg", u".bmp"};
	*out = nullptr;
	return TryExtensions(
	    path, exts,
	    [&](const char16_t *name, IDirect3DCubeTexture9 **o) {
		    return CreateCubeFromFile(name, data, size, o, params);
	    },
	    out);
}

void G_CTexture::CreateArgs(const D3DXIMAGE_INFO &info, const G_TextureParams *params, UINT *width,
                            UINT *height, UINT *mipLevels, D3DFORMAT *format, D3DPOOL *pool)
{
	const int change = g_gfxDetail[GFXDETAIL_TEXTURE_SIZE_CHANGE];
	const int shift = g_gfxCaps.textureSizeShift;
	// Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, so the
	// count is kept within 0 to 31.
	auto clampShift = [](int s) { return s < 0 ? 0 : (s > 31 ? 31 : s); };
	UINT w = info.Width, h = info.Height;
	// The sign of the caps shift picks the direction. With change 1 and shift 1, 256 becomes 256
	// >> 2 = 64; with change 0 and shift -1 it becomes 256 << 1 = 512.
	if (shift < 0) {
		const int s = clampShift(change - shift);
		w <<= s;
		h <<= s;
	} else {
		const int s = clampShift(change + shift);
		w >>= s;
		h >>= s;
	}
	// Each side is limited on its own, so the proportions can change: with limits of 2048, 4096 x
	// 1024 becomes 2048 x 1024.
	if (w > (UINT)g_gfxCaps.textureMaxX)
		w = (UINT)g_gfxCaps.textureMaxX;
	if (h > (UINT)g_gfxCaps.textureMaxY)
		h = (UINT)g_gfxCaps.textureMaxY;
	*width = w;
	*height = h;
	*mipLevels = params ? params->mipLevels : D3DX_DEFAULT;
	*format = D3DFMT_UNKNOWN;
	*pool = D3DPOOL_MANAGED;
	// The six float formats have consecutive numbers, so a range test covers them all.
	if (info.Format >= D3DFMT_R16F && info.Format <= D3DFMT_A32B32G32R32F) {
		// The HDR scene's float format when the device has float cube textures, else the
		// back-buffer format.
		*format = g_hdrCubemap ? g_hdrFormatReset : DXUTGetDeviceSettings().d3d9.pp.BackBufferFormat;
	}
	// Stands last because it overrides the float format and the caller's mip count. The bump
	// source is just read back to build the normal map, so it stays in system memory and has four
	// bytes per pixel.
	if (params && params->type == G_TEX_BUMPMAP) {
		*mipLevels = 0;
		*format = D3DFMT_X8R8G8B8;
		*pool = D3DPOOL_SYSTEMMEM;
	}
}

// The creation arguments for `info`, then make(width, height, mips, format, pool, key, out); a
// texture left behind by a failure is released.
template <class TEX, class MAKE>
static HRESULT CreateWithArgs(const D3DXIMAGE_INFO &info, const G_TextureParams *params, MAKE make, TEX **out)
{
	UINT w, h, mips;
	D3DFORMAT fmt;
	D3DPOOL pool;
	G_CTexture::CreateArgs(info, params, &w, &h, &mips, &fmt, &pool);
	// A colour key of 0 switches colour keying off in D3DX.
	const HRESULT hr = make(w, h, mips, fmt, pool, params ? params->colorKey : 0, out);
	if (FAILED(hr) && *out) {
		(*out)->Release();
		*out = nullptr;
	}
	return hr;
}

// Image data in memory: the information, then the texture (2D or cube).
template <class TEX, class CREATE>
static HRESULT CreateFromMemory(const void *data, unsigned size, const G_TextureParams *params, bool quiet,
                                CREATE create, TEX **out)
{
	D3DXIMAGE_INFO info;
	// The header is read first because CreateArgs works out the size and format from it, before
	// any pixels are decoded.
	HRESULT hr = D3DXGetImageInfoFromFileInMemory(data, size, &info);
	if (FAILED(hr)) {
		// CreateAttempt passes `quiet` for archive contents and not for data handed in by the
		// caller.
		if (!quiet)
			S_ConsolePrintfE("get image from memory info\n");
		return hr;
	}
	auto make = [&](UINT w, UINT h, UINT mips, D3DFORMAT fmt, D3DPOOL pool, D3DCOLOR key, TEX **o) {
		return create(data, size, w, h, mips, fmt, pool, key, o);
	};
	return CreateWithArgs(info, params, make, out);
}

// One attempt through the file search list; `mem` handles data in memory, `disk` a file on disk.
template <class TEX, class MEM, class DISK>
static HRESULT CreateAttempt(const char16_t *name, const void *data, unsigned size,
                             const G_TextureParams *params, MEM mem, DISK disk, TEX **out)
{
	*out = nullptr;
	// Data in memory takes precedence, and the name then plays no part in the search.
	if (data)
		return mem(data, size, false, out);
	void *where = nullptr;
	unsigned stored = 0;
	// `where` changes meaning with the result: a full path for a file on disk, the archive object
	// for one found in an archive. Each case has to cast it accordingly.
	switch (g_fileSearch.Find(name, &where, &stored)) {
	case SYS_CFileSearch::FOUND_DISK: {
		const char16_t *full = (const char16_t *)where;
		D3DXIMAGE_INFO info;
		HRESULT hr = D3DXGetImageInfoFromFileW(full, &info);
		if (FAILED(hr)) {
			S_ConsolePrintfE("\t....Texture not created !!!\n");
			return hr;
		}
		return disk(full, info, out);
	}
	case SYS_CFileSearch::FOUND_ARCHIVE: {
		void *buf = nullptr;
		unsigned n = 0;
		if (!((CMultiFile *)where)->Load(name, &buf, &n) || !buf)
			return D3DXERR_INVALIDDATA;
		HRESULT hr = mem(buf, n, true, out);
		// The decoded texture does not refer to the file bytes, so the buffer can be freed at
		// once, whether decoding worked or not.
		SYS_FileFree(&buf);
		return hr;
	}
	default:
		// Not found: nonzero, so the next extension is tried, but not a FAILED code.
		return 1;
	}
}

HRESULT G_CTexture::CreateFromFile(const char16_t *name, const void *data, unsigned size,
                                   IDirect3DTexture9 **out, const G_TextureParams *params)
{
	IDirect3DDevice9 *device = G_Device();
	// The lambdas adapt two D3DX calls to one path: `create` decodes from memory, `disk` reads a
	// file, and both take their arguments from CreateWithArgs. CreateAttempt decides which one
	// runs.
	auto create = [device](const void *d, unsigned n, UINT w, UINT h, UINT mips, D3DFORMAT fmt, D3DPOOL pool,
	                       D3DCOLOR key, IDirect3DTexture9 **o) {
		return D3DXCreateTextureFromFileInMemoryEx(device, d, n, w, h, mips, 0, fmt, pool, D3DX_DEFAULT,
		                                           D3DX_DEFAULT, key, nullptr, nullptr, o);
	};
	auto mem = [&](const void *d, unsigned n, bool quiet, IDirect3DTexture9 **o) {
		return CreateFromMemory(d, n, params, quiet, create, o);
	};
	auto disk = [&](const char16_t *full, const D3DXIMAGE_INFO &info, IDirect3DTexture9 **o) {
		auto make = [&](UINT w, UINT h, UINT mips, D3DFORMAT fmt, D3DPOOL pool, D3DCOLOR key,
		                IDirect3DTexture9 **t) {
			return D3DXCreateTextureFromFileExW(device, full, w, h, mips, 0, fmt, pool, D3DX_DEFAULT,
			                                    D3DX_DEFAULT, key, nullptr, nullptr, t);
		};
		return CreateWithArgs(info, params, make, o);
	};
	return CreateAttempt(name, data, size, params, mem, disk, out);
}

HRESULT G_CTexture::CreateCubeFromFile(const char16_t *name, const void *data, unsigned size,
                                       IDirect3DCubeTexture9 **out, const G_TextureParams *params)
{
	IDirect3DDevice9 *device = G_Device();
	// A cube face is square, so the width serves as the edge length and the height is dropped.
	auto create = [device](const void *d, unsigned n, UINT w, UINT, UINT mips, D3DFORMAT fmt, D3DPOOL pool,
	                       D3DCOLOR key, IDirect3DCubeTexture9 **o) {
		return D3DXCreateCubeTextureFromFileInMemoryEx(device, d, n, w, mips, 0, fmt, pool, D3DX_DEFAULT,
		                                               D3DX_DEFAULT, key, nullptr, nullptr, o);
	};
	auto mem = [&](const void *d, unsigned n, bool quiet, IDirect3DCubeTexture9 **o) {
		return CreateFromMemory(d, n, params, quiet, create, o);
	};
	auto disk = [&](const char16_t *full, const D3DXIMAGE_INFO &info, IDirect3DCubeTexture9 **o) {
		auto make = [&](UINT w, UINT, UINT mips, D3DFORMAT fmt, D3DPOOL pool, D3DCOLOR key,
		                IDirect3DCubeTexture9 **t) {
			return D3DXCreateCubeTextureFromFileExW(device, full, w, mips, 0, fmt, pool, D3DX_DEFAULT,
			                                        D3DX_DEFAULT, key, nullptr, nullptr, t);
		};
		return CreateWithArgs(info, params, make, o);
	};
	return CreateAttempt(name, data, size, params, mem, disk, out);
}

IDirect3DTexture9 *G_CTexture::Copy(IDirect3DTexture9 *source, UINT width, UINT height, D3DFORMAT format,
                                    D3DPOOL pool)
{
	if (!source)
		return nullptr;
	D3DSURFACE_DESC desc;
	if (FAILED(source->GetLevelDesc(0, &desc)))
		return nullptr;
	// A zero size or an unknown format means "as in the source".
	if (width == 0)
		width = desc.Width;
	if (height == 0)
		height = desc.Height;
	if (format == D3DFMT_UNKNOWN)
		format = desc.Format;
	IDirect3DTexture9 *copy = nullptr;
	// 0 levels asks for the full mip chain, however many levels the source has.
	if (FAILED(D3DXCreateTexture(G_Device(), width, height, 0, 0, format, pool, &copy)) || !copy)
		return nullptr;
	IDirect3DSurface9 *src = nullptr;
	source->GetSurfaceLevel(0, &src);
	// Every level is scaled from the source's top level, not copied from its own mips. A level
	// that fails is logged and the copy is still returned, owned by the caller.
	for (int level = (int)copy->GetLevelCount() - 1; level >= 0; level--) {
		IDirect3DSurface9 *dst = nullptr;
		if (SUCCEEDED(copy->GetSurfaceLevel((UINT)level, &dst)) && dst) {
			if (!src || FAILED(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr,
			                                              D3DX_DEFAULT, 0)))
				S_ConsolePrintfE("Error Copy Texture\n");
			dst->Release();
		}
	}
	if (src)
		src->Release();
	return copy;
}

uint8_t G_HeightSample(uint8_t b, uint8_t g, uint8_t r)
{
	// The weights 28, 151 and 77 add up to 256, so this is an inverted grey value: black gives
	// 65408 >> 8 = 255, white gives 128 >> 8 = 0. The next line squeezes that to 178 for black and
	// 12 for white. The result never reaches 0, which G_HeightToNormal relies on.
	const int v = (65408 - 28 * b - 151 * g - 77 * r) >> 8;
	return (uint8_t)(int)(0.65f * (float)(uint8_t)v + 12.75f);
}

void G_HeightToNormal(uint8_t *pixels, int pitch, int w, int h, const uint8_t *heights, float z)
{
	// Two 5 x 5 slope kernels, each a difference across one axis smoothed along the other by 1 4 6
	// 4 1: KA works across columns, KB across rows. Both sum to 0, so a flat area gives no slope.
	static const int KA[5][5] = {
	    {1, 2, 0, -2, -1}, {4, 8, 0, -8, -4}, {6, 12, 0, -12, -6}, {4, 8, 0, -8, -4}, {1, 2, 0, -2, -1}};
	static const int KB[5][5] = {
	    {1, 4, 6, 4, 1}, {2, 8, 12, 8, 2}, {0, 0, 0, 0, 0}, {-2, -8, -12, -8, -2}, {-1, -4, -6, -4, -1}};
	// These masks wrap coordinates at the edges so that the map tiles: for w = 256, column -2
	// becomes 254. That needs width and height to be powers of two.
	const int mx = w - 1, my = h - 1;
	for (int y = 0; y < h; y++) {
		uint8_t *row = pixels + (size_t)y * (size_t)pitch;
		for (int x = 0; x < w; x++) {
			int sa = 0, sb = 0;
			for (int r = 0; r < 5; r++) {
				// `heights` is packed at w bytes per row, with no pitch. It has to be a separate
				// buffer, because the pixels it came from are overwritten as the loop runs.
				const uint8_t *hrow = heights + (size_t)((y - 2 + r) & my) * (size_t)w;
				for (int c = 0; c < 5; c++) {
					const int hv = hrow[(x - 2 + c) & mx];
					sa += KA[r][c] * hv;
					sb += KB[r][c] * hv;
				}
			}
			const float len2 = (float)sa * (float)sa + (float)sb * (float)sb + z * z;
			uint8_t *p = row + (size_t)x * 4;
			// Reached when z is 0 and the area is flat; the negated test also catches NaN. Without
			// it the division below would have no valid length.
			if (!(len2 > 0.0f)) {
				// A zero-length normal points straight up.
				p[0] = 255;
				p[1] = 127;
				p[3] = 127;
			} else {
				// Maps -1..1 to 0..255, with z in the first byte, the row slope in the second and
				// the column slope in the fourth. For z = 5000, sa = 5000 and sb = 0 the bytes are
				// 217, 127 and 217. A flat spot with positive z gives 255, 127 and 127.
				const float inv = 1.0f / std::sqrt(len2);
				p[0] = (uint8_t)(int)((z * inv + 1.0f) * 127.5f);
				p[1] = (uint8_t)(int)(((float)sb * inv + 1.0f) * 127.5f);
				p[3] = (uint8_t)(int)(((float)sa * inv + 1.0f) * 127.5f);
			}
			// The third byte carries the height turned round again, so bright source pixels are
			// high: 256 - 12 = 244 for white, 256 - 178 = 78 for black. A height of 0 would wrap
			// to 0, but G_HeightSample gives 12 at least.
			p[2] = (uint8_t)(256 - heights[(size_t)y * (size_t)w + (size_t)x]);
		}
	}
}

void G_CTexture::MakeNormalMap(IDirect3DTexture9 *texture, float bumpiness)
{
	if (!texture)
		return;
	// A smaller z lets the slopes weigh more: bumpiness 0 gives 10000 and a nearly flat map, 5
	// gives 5000, and 10 gives 0, where slopes alone count.
	const float z = 10000.0f - 1000.0f * bumpiness;
	D3DSURFACE_DESC top;
	if (FAILED(texture->GetLevelDesc(0, &top)) || top.Width == 0 || top.Height == 0)
		return;
	// Sized for the top level and reused for the smaller ones. Pixels are read as four bytes, so
	// the texture must be in a 32-bit format and lockable.
	uint8_t *heights = (uint8_t *)g_memWork.Malloc((int)(top.Width * top.Height));
	if (!heights)
		return;
	// Each level is turned into normals from its own image pixels, all of which are read into
	// `heights` before they are overwritten.
	for (int level = (int)texture->GetLevelCount() - 1; level >= 0; level--) {
		D3DSURFACE_DESC desc;
		D3DLOCKED_RECT lr;
		if (FAILED(texture->GetLevelDesc((UINT)level, &desc)) ||
		    FAILED(texture->LockRect((UINT)level, &lr, nullptr, 0)))
			continue;
		const int w = (int)desc.Width, h = (int)desc.Height;
		uint8_t *bits = (uint8_t *)lr.pBits;
		for (int y = 0; y < h; y++) {
			const uint8_t *p = bits + (size_t)y * (size_t)lr.Pitch;
			for (int x = 0; x < w; x++)
				heights[(size_t)y * (size_t)w + (size_t)x] =
				    G_HeightSample(p[x * 4], p[x * 4 + 1], p[x * 4 + 2]);
		}
		G_HeightToNormal(bits, lr.Pitch, w, h, heights, z);
		texture->UnlockRect((UINT)level);
	}
	g_memWork.Free(heights);
}

IDirect3DTexture9 *G_CTexture::PostProcess(IDirect3DTexture9 *source, const G_TextureParams *params)
{
	// Works on a copy, so the source keeps its image and its owner; a null source gives null back.
	IDirect3DTexture9 *copy = Copy(source, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
	if (copy)
		MakeNormalMap(copy, params ? params->bumpiness : 0.0f);
	return copy;
}

void G_CTexture::AddFrameList(int n)
{
	auto *list = new TCArray<G_uv_frame_s>;
	if (n > 0)
		list->SetMax(n);
	// m_frames takes ownership of the list, and m_current makes it the target of Add and
	// AddFromString until the next call.
	m_frames.Add(list);
	m_current = list;
}

void G_CTexture::Add(float width, float height, float left, float top)
{
	// Without a list the frame is dropped silently. The far edges are stored as well: left 0.5 and
	// width 0.25 give right 0.75.
	if (m_current)
		m_current->Add(G_uv_frame_s{width, height, left, top, left + width, top + height});
}

void G_CTexture::AddFromString(float left, float top, float right, float bottom)
{
	if (!m_current)
		return;
	// The edges are given here, so the size is derived from them, the other way round from Add.
	const float width = right - left, height = bottom - top;
	S_ConsolePrintfI("w%f,h%f,x%f,y%f\n", width, height, left, top);
	m_current->Add(G_uv_frame_s{width, height, left, top, right, bottom});
}

int G_CTexture::FrameCount(int list) const
{
	return list >= 0 && list < m_frames.Count() ? m_frames[list]->Count() : 0;
}

const G_uv_frame_s *G_CTexture::GetFrame(int list, int frame) const
{
	if (list < 0 || list >= m_frames.Count() || frame < 0 || frame >= m_frames[list]->Count())
		return nullptr;
	// Points into the list's own storage, not at a copy, so it must not outlive the list.
	return &m_frames[list]->m_data[frame];
}

void G_CTexture::GetFrame(uint32_t list, uint32_t frame, float rect[4]) const
{
	// The whole texture is the answer for an unknown or empty list. Past the end the last frame is
	// used: with 4 frames, number 9 gives frame 3. A negative number converted to unsigned takes
	// the same routes, where the pointer version returns null.
	rect[0] = rect[1] = 0.0f;
	rect[2] = rect[3] = 1.0f;
	if (list >= (uint32_t)m_frames.Count())
		return;
	const uint32_t n = (uint32_t)m_frames[(int)list]->Count();
	if (n == 0)
		return;
	const G_uv_frame_s &f = m_frames[(int)list]->m_data[frame >= n ? n - 1 : frame];
	rect[0] = f.left;
	rect[1] = f.top;
	rect[2] = f.right;
	rect[3] = f.bottom;
}

HRESULT G_TextureLoaderHook(const char16_t *path, IDirect3DTexture9 **out)
{
	// No parameters means a full mip chain, no colour key and a managed texture; as in any
	// LoadByExt call the extension of `path` is replaced.
	return G_CTexture::LoadByExt(path, nullptr, 0, out, nullptr, nullptr);
}

// The folders of `path` (everything before each backslash) made when missing.
static void MakeFolders(const char16_t *path)
{
	char16_t dir[MAX_PATH];
	for (size_t i = 0; path[i] && i < MAX_PATH - 1; i++) {
		dir[i] = path[i];
		// Cuts the path at each separator in turn, so parents come before children:
		// "logs\pics\a.png" makes "logs", then "logs\pics". A separator at the very start is
		// skipped, as nothing stands before it.
		if ((path[i] == u'\\' || path[i] == u'/') && i > 0) {
			dir[i] = 0;
			SYS_DirCreate(dir); // (false for one that exists)
			dir[i] = path[i];
		}
	}
}

// Candidate `n` for a screenshot at `path`: `path` itself for 1, else "name_N.ext"; false when
// too long.
static bool ShotName(const char16_t *path, int n, char16_t *out, size_t outMax)
{
	if (n == 1)
		return SYS_StrCatW(out, outMax, path, u"");
	size_t len = 0, dot = 0, slash = 0;
	for (; path[len]; len++) {
		if (path[len] == u'.')
			dot = len;
		if (path[len] == u'\\' || path[len] == u'/')
			slash = len;
	}
	// The last dot lies in a folder name or there is none, so the number goes at the very end.
	// Otherwise "pics\shot.png" with 2 becomes "pics\shot_2.png".
	if (dot <= slash)
		dot = len;
	char16_t tail[8];
	size_t t = 0;
	tail[t++] = u'_';
	// Room for three digits and the NUL, which matches the loop limit of 999 in G_SaveScreenShot;
	// raising that limit needs a larger buffer here.
	char digits[4];
	snprintf(digits, sizeof digits, "%d", n);
	for (const char *d = digits; *d; d++)
		tail[t++] = (char16_t)*d;
	if (dot + t + (len - dot) + 1 > outMax)
		return false;
	memcpy(out, path, dot * sizeof(char16_t));
	memcpy(out + dot, tail, t * sizeof(char16_t));
	// The extra unit copies the terminating NUL along with the extension.
	memcpy(out + dot + t, path + dot, (len - dot + 1) * sizeof(char16_t));
	return true;
}

bool G_SaveScreenShot(const char16_t *path, D3DXIMAGE_FILEFORMAT format)
{
	// A screenshot never replaces a file and is never written through a link: it is created new
	// under the first name not taken by anything (`path`, then "name_2.ext" to "name_999.ext"), and
	// the log gives the name it is saved under. Its folder is made when missing (a fresh game
	// folder has no "logs\pics\").
	IDirect3DDevice9 *device = G_Device();
	IDirect3DSurface9 *surface = nullptr;
	ID3DXBuffer *image = nullptr;
	HRESULT hr = device ? device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) : D3DERR_INVALIDCALL;
	// The image is encoded once in memory, so trying further names needs no new capture.
	if (SUCCEEDED(hr) && surface)
		hr = D3DXSaveSurfaceToFileInMemory(&image, format, surface, nullptr, nullptr);
	if (surface)
		surface->Release();
	if (FAILED(hr) || !image || !path) {
		S_LOG_ERR(u"screenshot not saved [%s] hr = 0x%x\n", path ? path : u"", (unsigned)hr);
		if (image)
			image->Release();
		return false;
	}
	MakeFolders(path);
	char16_t name[MAX_PATH];
	// 2 means the name is taken and keeps the loop going, 1 is any other failure, and the rest
	// counts as saved. Starting at 2 makes a path too long for the buffer end in the "no free
	// name" message.
	int saved = 2;
	for (int n = 1; n < 1000 && saved == 2; n++) {
		if (!ShotName(path, n, name, MAX_PATH))
			break;
		saved = SYS_FileSaveNew(name, image->GetBufferPointer(), image->GetBufferSize());
	}
	image->Release();
	if (saved == 2) {
		S_LOG_ERR(u"screenshot not saved [%s]: no free name\n", path);
		return false;
	}
	if (saved == 1) {
		S_LOG_ERR(u"screenshot not saved [%s]\n", name);
		return false;
	}
	S_ConsolePrintfI(u"%s\n", name);
	return true;
}

bool G_StartConvertImgInMemory(ID3DXBuffer **out, const void *data, unsigned size, unsigned edge,
                               D3DXIMAGE_FILEFORMAT format)
{
	*out = nullptr;
	IDirect3DTexture9 *texture = nullptr;
	if (FAILED(D3DXCreateTexture(G_Device(), edge, edge, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
	                             &texture)) ||
	    !texture)
		return false;
	IDirect3DSurface9 *surface = nullptr;
	bool ok = false;
	D3DXIMAGE_INFO info;
	if (SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface &&
	    SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, size, &info)) && info.Width && info.Height) {
		// The image is fitted into the square with its proportions kept and centred. For edge 128,
		// a 512 x 256 image has a = 0.5 and fills rows 32 to 96; a 256 x 512 one has a = 2 and
		// fills columns 32 to 96. The zero tests above protect both divisions.
		const float a = (float)info.Height / (float)info.Width;
		const LONG e = (LONG)edge;
		RECT r = {0, 0, e, e};
		if (a < 1.0f) {
			const LONG top = (LONG)(((float)e - a * (float)e) * 0.5f);
			r = {0, top, e, e - top};
		} else if (a > 1.0f) {
			const LONG left = (LONG)(((float)e - (float)e / a) * 0.5f);
			r = {left, 0, e - left, e};
		}
		// Encoding runs only after the pixels were loaded, so *out stays null if loading fails. On
		// success the caller owns the buffer.
		ok = SUCCEEDED(D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &r, data, size, nullptr,
		                                               D3DX_DEFAULT, 0, nullptr)) &&
		     SUCCEEDED(D3DXSaveSurfaceToFileInMemory(out, format, surface, nullptr, nullptr));
	}
	if (surface)
		surface->Release();
	texture->Release();
	return ok;
}
