// d3dx9tex.h: D3DX images: reading image files into textures and surfaces, converting between
// surfaces, and saving surfaces to image files.
// Platform layer (d3dx). PNG, JPG, TGA, BMP, HDR and PPM are read with stb_image; DDS (the
// device's uncompressed formats, DXT1/3/5, the float formats, mip chains, cube maps) with our own
// reader. Saving writes BMP, JPG, TGA, PNG and HDR with stb_image_write and DDS, PPM, DIB and PFM
// with our own writers. Main thread only (the device is).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9core.h"

#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif
#define D3DX_DEFAULT_NONPOW2 ((UINT)-2)
#define D3DX_FROM_FILE ((UINT)-3)
#define D3DFMT_FROM_FILE ((D3DFORMAT)-3)

// Filters: the low byte picks the kind; the option bits (mirror, dither, sRGB) are accepted and
// ignored. NONE does not scale (the source's top-left part; transparent black past it); POINT
// takes the nearest texel; LINEAR interpolates; TRIANGLE and BOX (and D3DX_DEFAULT) average the
// texels under each target texel when shrinking and interpolate when enlarging.
#define D3DX_FILTER_NONE (1u << 0)
#define D3DX_FILTER_POINT (2u << 0)
#define D3DX_FILTER_LINEAR (3u << 0)
#define D3DX_FILTER_TRIANGLE (4u << 0)
#define D3DX_FILTER_BOX (5u << 0)
#define D3DX_FILTER_MIRROR_U (1u << 16)
#define D3DX_FILTER_MIRROR_V (2u << 16)
#define D3DX_FILTER_MIRROR_W (4u << 16)
#define D3DX_FILTER_MIRROR (7u << 16)
#define D3DX_FILTER_DITHER (1u << 19)
#define D3DX_FILTER_DITHER_DIFFUSION (2u << 19)
#define D3DX_FILTER_SRGB_IN (1u << 21)
#define D3DX_FILTER_SRGB_OUT (2u << 21)
#define D3DX_FILTER_SRGB (3u << 21)

// The D3DX result codes (facility 0x876, codes 2900 on).
#define D3DXERR_CANNOTMODIFYINDEXBUFFER MAKE_HRESULT(1, 0x876, 2900)
#define D3DXERR_INVALIDMESH MAKE_HRESULT(1, 0x876, 2901)
#define D3DXERR_CANNOTATTRSORT MAKE_HRESULT(1, 0x876, 2902)
#define D3DXERR_SKINNINGNOTSUPPORTED MAKE_HRESULT(1, 0x876, 2903)
#define D3DXERR_TOOMANYINFLUENCES MAKE_HRESULT(1, 0x876, 2904)
#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, 0x876, 2905)
#define D3DXERR_LOADEDMESHASNODATA MAKE_HRESULT(1, 0x876, 2906)
#define D3DXERR_DUPLICATENAMEDFRAGMENT MAKE_HRESULT(1, 0x876, 2907)
#define D3DXERR_CANNOTREMOVELASTITEM MAKE_HRESULT(1, 0x876, 2908)

#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif

enum D3DXIMAGE_FILEFORMAT : uint32_t
{
	D3DXIFF_BMP = 0,
	D3DXIFF_JPG = 1,
	D3DXIFF_TGA = 2,
	D3DXIFF_PNG = 3,
	D3DXIFF_DDS = 4,
	D3DXIFF_PPM = 5,
	D3DXIFF_DIB = 6,
	D3DXIFF_HDR = 7,
	D3DXIFF_PFM = 8,
	D3DXIFF_FORCE_DWORD = 0x7fffffff
};

struct D3DXIMAGE_INFO
{
	UINT Width;
	UINT Height;
	UINT Depth;
	UINT MipLevels;
	D3DFORMAT Format;
	D3DRESOURCETYPE ResourceType;
	D3DXIMAGE_FILEFORMAT ImageFileFormat;
};


// Image information without creating anything. The format is the nearest device format of the
// file's pixels (PNG/TGA/BMP/JPG/PPM: X8R8G8B8 or A8R8G8B8, L8/A8L8 for grey; DDS: its own;
// HDR/PFM: A32B32G32R32F). GIF and the kinds D3DX has no file format for are not images here. D3DXERR_INVALIDDATA for data that is no image we read;
// D3DERR_INVALIDCALL for null arguments; D3DERR_NOTFOUND for a file that cannot be read.
HRESULT D3DXGetImageInfoFromFileW(LPCWSTR pSrcFile, D3DXIMAGE_INFO *pSrcInfo);
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO *pSrcInfo);

// A texture from an image. Width/Height 0 or D3DX_DEFAULT: the file's size (a power of two is not
// required); D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE likewise; other values resize with `Filter`.
// MipLevels 0 or D3DX_DEFAULT: a full chain, box filtered with `MipFilter`; D3DX_FROM_FILE: the
// file's levels. Format D3DFMT_UNKNOWN or D3DFMT_FROM_FILE: the file's format (24-bit RGB becomes
// X8R8G8B8; a colour-keyed file without alpha takes a format with alpha; a format the device
// cannot hold becomes A8R8G8B8/X8R8G8B8, float ones A32B32G32R32F). Pixels equal to `ColorKey`
// (compared as A8R8G8B8; 0 = no key) become transparent black. Pools MANAGED, SYSTEMMEM, SCRATCH and DEFAULT. `pSrcInfo` (optional) receives the file's
// information; `pPalette` is ignored. On failure *ppTexture is null and nothing stays allocated.
HRESULT D3DXCreateTextureFromFileExW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo,
                                     PALETTEENTRY *pPalette, LPDIRECT3DTEXTURE9 *ppTexture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                            LPDIRECT3DTEXTURE9 *ppTexture);
// The defaults of the Ex forms: file size, full chain, file format, MANAGED, box filters, no key.
HRESULT D3DXCreateTextureFromFileW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, LPDIRECT3DTEXTURE9 *ppTexture);
HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          LPDIRECT3DTEXTURE9 *ppTexture);

// A cube texture: a DDS cube map fills its faces; any 2D image fills all six faces alike.
// `Size` is the edge length (0 / D3DX_DEFAULT: the image's width).
HRESULT D3DXCreateCubeTextureFromFileExW(LPDIRECT3DDEVICE9 pDevice, LPCWSTR pSrcFile, UINT Size, UINT MipLevels,
                                         DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                         D3DCOLOR ColorKey, D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                         LPDIRECT3DCUBETEXTURE9 *ppCubeTexture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9 pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO *pSrcInfo, PALETTEENTRY *pPalette,
                                                LPDIRECT3DCUBETEXTURE9 *ppCubeTexture);

// An empty texture. Width/Height 0 or D3DX_DEFAULT: 256; MipLevels 0 or D3DX_DEFAULT: full chain;
// D3DFMT_UNKNOWN: A8R8G8B8.
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                          D3DFORMAT Format, D3DPOOL Pool, LPDIRECT3DTEXTURE9 *ppTexture);
// An empty cube texture (Size 0 or D3DX_DEFAULT: 256).
HRESULT D3DXCreateCubeTexture(LPDIRECT3DDEVICE9 pDevice, UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, LPDIRECT3DCUBETEXTURE9 *ppCubeTexture);

// Copies the source rectangle (null: whole surface) into the destination rectangle (null: whole
// surface), resampling with `Filter` and converting formats (8-bit and float, clamped); pixels of
// the destination outside its rectangle stay as they were. Palettes are ignored.
HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *pDestPalette,
                                   const RECT *pDestRect, LPDIRECT3DSURFACE9 pSrcSurface,
                                   const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey);
// The same from an image file in memory (the first surface of a DDS); `pSrcInfo` optional.
HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *pDestPalette,
                                        const RECT *pDestRect, LPCVOID pSrcData, UINT SrcDataSize,
                                        const RECT *pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                        D3DXIMAGE_INFO *pSrcInfo);
// The same from pixels in memory of a given format, rows `SrcPitch` bytes apart; `pSrcRect`
// (required) is where the pixels lie in that memory.
HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE9 pDestSurface, const PALETTEENTRY *pDestPalette,
                                  const RECT *pDestRect, LPCVOID pSrcMemory, D3DFORMAT SrcFormat, UINT SrcPitch,
                                  const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect, DWORD Filter,
                                  D3DCOLOR ColorKey);

// Fills the levels below `SrcLevel` of a texture from that level (D3DX_DEFAULT: level 0) with
// `MipFilter` (D3DX_DEFAULT: box).
HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE9 pBaseTexture, const PALETTEENTRY *pPalette, UINT SrcLevel,
                          DWORD MipFilter);

// Saves the rectangle (null: whole surface) of a surface to a file or to a new buffer in the given
// format. BMP (24-bit), JPG (quality 90), TGA, PNG, PPM and DIB are written as 8-bit colour, with
// alpha in PNG and TGA, and DIB as 32-bit BGRA, when the surface has alpha; HDR and PFM as float
// RGB; DDS in the surface's own format (its bytes unchanged when it is saved whole). D3DERR_INVALIDCALL for bad arguments or a surface that cannot be read;
// E_FAIL when the file cannot be written (the partial file is removed).
HRESULT D3DXSaveSurfaceToFileW(LPCWSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat, LPDIRECT3DSURFACE9 pSrcSurface,
                               const PALETTEENTRY *pSrcPalette, const RECT *pSrcRect);
HRESULT D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER *ppDestBuf, D3DXIMAGE_FILEFORMAT DestFormat,
                                      LPDIRECT3DSURFACE9 pSrcSurface, const PALETTEENTRY *pSrcPalette,
                                      const RECT *pSrcRect);
// Level 0 of a texture saved the same way; a cube texture saves its +X face, or in DDS all faces
// and levels.
HRESULT D3DXSaveTextureToFileW(LPCWSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               LPDIRECT3DBASETEXTURE9 pSrcTexture, const PALETTEENTRY *pSrcPalette);
