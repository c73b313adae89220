// d3dx9unknown.h: the IUnknown part every D3DX object shares: a reference count that deletes the
// object at zero, and QueryInterface answering the object's own interface and IUnknown.
// Platform layer (d3dx), private to its objects. Counts are atomic, so an object may be
// released on another thread than the one that made it.
#pragma once

#include "platform/d3dx/d3dx9core.h"

#include <atomic>

// IUnknown's id, written here so D3DX objects do not depend on the device library.
inline constexpr GUID D3DX_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};

// I: the D3DX interface; Iid: its interface id; Also: the ids of the interfaces I derives from.
template <class I, const GUID &Iid, const GUID &...Also> class D3DX_CUnknown : public I
{
  public:
	HRESULT QueryInterface(REFIID riid, void **ppv) override
	{
		if (!ppv)
			return E_POINTER;
		if (riid == Iid || riid == D3DX_IID_IUnknown || ((riid == Also) || ...)) {
			AddRef();
			*ppv = this;
			return S_OK;
		}
		*ppv = nullptr;
		return E_NOINTERFACE;
	}
	ULONG AddRef() override { return ++m_refs; }
	ULONG Release() override
	{
		const ULONG r = --m_refs;
		if (r == 0)
			delete this;
		return r;
	}

  private:
	std::atomic<ULONG> m_refs{1};
};
