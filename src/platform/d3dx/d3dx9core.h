// d3dx9core.h: ID3DXBuffer, the D3DX block of bytes that carries compiled code and messages.
// Platform layer (d3dx). Reference counted like every D3DX object; the memory is owned by the
// buffer and freed by the last Release.
#pragma once

#if __has_include("platform/d3d9/d3d9.h")
#include "platform/d3d9/d3d9.h"
#else
#include "platform/win32/win_types.h"
#ifndef FIRE_IUNKNOWN_DECLARED
#define FIRE_IUNKNOWN_DECLARED
// The COM base (the same declaration as the device header's, which takes precedence).
struct IUnknown
{
	virtual HRESULT QueryInterface(REFIID riid, void **ppvObj) = 0;
	virtual ULONG AddRef() = 0;
	virtual ULONG Release() = 0;

  protected:
	virtual ~IUnknown() = default;
};
#endif
struct IDirect3DDevice9;
typedef IDirect3DDevice9 *LPDIRECT3DDEVICE9;
#endif
#ifndef D3DERR_INVALIDCALL
#define D3DERR_INVALIDCALL MAKE_HRESULT(1, 0x876, 2156)
#endif

struct ID3DXBuffer : public IUnknown
{
	virtual LPVOID GetBufferPointer() = 0;
	virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer *LPD3DXBUFFER;

extern const GUID IID_ID3DXBuffer;

// A new zero-filled buffer of `NumBytes` bytes (0 is allowed: GetBufferPointer is then still a
// valid, empty block). D3DERR_INVALIDCALL when ppBuffer is null; E_OUTOFMEMORY when the memory
// cannot be had. The returned buffer holds one reference.
HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER *ppBuffer);
