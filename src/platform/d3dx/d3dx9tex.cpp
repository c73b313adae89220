// d3dx9tex.cpp: D3DX images (not written yet: every call fails).
#include "platform/d3dx/d3dx9tex.h"

HRESULT D3DXGetImageInfoFromFileW(LPCWSTR, D3DXIMAGE_INFO *) { return E_NOTIMPL; }
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID, UINT, D3DXIMAGE_INFO *) { return E_NOTIMPL; }
HRESULT D3DXCreateTextureFromFileExW(LPDIRECT3DDEVICE9, LPCWSTR, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, DWORD,
                                     DWORD, D3DCOLOR, D3DXIMAGE_INFO *, PALETTEENTRY *, LPDIRECT3DTEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9, LPCVOID, UINT, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                            D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO *, PALETTEENTRY *,
                                            LPDIRECT3DTEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateTextureFromFileW(LPDIRECT3DDEVICE9, LPCWSTR, LPDIRECT3DTEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE9, LPCVOID, UINT, LPDIRECT3DTEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateCubeTextureFromFileExW(LPDIRECT3DDEVICE9, LPCWSTR, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, DWORD,
                                         DWORD, D3DCOLOR, D3DXIMAGE_INFO *, PALETTEENTRY *,
                                         LPDIRECT3DCUBETEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(LPDIRECT3DDEVICE9, LPCVOID, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                                D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO *, PALETTEENTRY *,
                                                LPDIRECT3DCUBETEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, LPDIRECT3DTEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXCreateCubeTexture(LPDIRECT3DDEVICE9, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, LPDIRECT3DCUBETEXTURE9 *pp)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE9, const PALETTEENTRY *, const RECT *, LPDIRECT3DSURFACE9,
                                   const PALETTEENTRY *, const RECT *, DWORD, D3DCOLOR)
{
	return E_NOTIMPL;
}
HRESULT D3DXLoadSurfaceFromFileInMemory(LPDIRECT3DSURFACE9, const PALETTEENTRY *, const RECT *, LPCVOID, UINT,
                                        const RECT *, DWORD, D3DCOLOR, D3DXIMAGE_INFO *)
{
	return E_NOTIMPL;
}
HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE9, const PALETTEENTRY *, const RECT *, LPCVOID, D3DFORMAT, UINT,
                                  const PALETTEENTRY *, const RECT *, DWORD, D3DCOLOR)
{
	return E_NOTIMPL;
}
HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE9, const PALETTEENTRY *, UINT, DWORD) { return E_NOTIMPL; }
HRESULT D3DXSaveSurfaceToFileW(LPCWSTR, D3DXIMAGE_FILEFORMAT, LPDIRECT3DSURFACE9, const PALETTEENTRY *, const RECT *)
{
	return E_NOTIMPL;
}
HRESULT D3DXSaveSurfaceToFileInMemory(LPD3DXBUFFER *pp, D3DXIMAGE_FILEFORMAT, LPDIRECT3DSURFACE9,
                                      const PALETTEENTRY *, const RECT *)
{
	if (pp)
		*pp = nullptr;
	return E_NOTIMPL;
}
HRESULT D3DXSaveTextureToFileW(LPCWSTR, D3DXIMAGE_FILEFORMAT, LPDIRECT3DBASETEXTURE9, const PALETTEENTRY *)
{
	return E_NOTIMPL;
}
