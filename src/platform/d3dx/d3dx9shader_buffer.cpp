// d3dx9shader_buffer.cpp: ID3DXBuffer, a reference-counted block of bytes.
// Platform layer (d3dx).
#include "platform/d3dx/d3dx9shader_local.h"
#include "platform/d3dx/d3dx9unknown.h"

#include <atomic>
#include <cstring>
#include <new>

// Allocates zero-filled byte blocks behind ID3DXBuffer; the creation functions all go through
// D3DX_NewBuffer, which returns null when memory runs out, and callers give the block back with
// Release.
const GUID IID_ID3DXBuffer = {0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};

namespace {

class CD3DXBuffer final : public D3DX_CUnknown<ID3DXBuffer, IID_ID3DXBuffer>
{
  public:
	explicit CD3DXBuffer(size_t size) : m_size(size)
	{
		// One extra byte so that an empty buffer still has a valid pointer.
		m_data = new (std::nothrow) uint8_t[size + 1]();
	}
	// The constructor cannot report a failed nothrow allocation, so check this before using the
	// pointer.
	bool Ok() const { return m_data != nullptr; }

	LPVOID GetBufferPointer() override { return m_data; }
	// Leaves out the extra byte: a buffer made with size 0 reports 0.
	DWORD GetBufferSize() override { return DWORD(m_size); }

  private:
	~CD3DXBuffer() override { delete[] m_data; }
	uint8_t *m_data = nullptr;
	size_t m_size;
};

} // namespace

ID3DXBuffer *D3DX_NewBuffer(const void *bytes, size_t size)
{
	auto *b = new (std::nothrow) CD3DXBuffer(size);
	if (!b)
		return nullptr;
	if (!b->Ok()) {
		// The destructor is private, so Release disposes of it; delete[] accepts the null m_data.
		b->Release();
		return nullptr;
	}
	// With null bytes the block keeps its zeros.
	if (bytes && size)
		memcpy(b->GetBufferPointer(), bytes, size);
	return b;
}

ID3DXBuffer *D3DX_NewTextBuffer(const std::string &text)
{
	// Counts the NUL: "abc" gives a 4-byte buffer.
	return D3DX_NewBuffer(text.c_str(), text.size() + 1);
}

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER *ppBuffer)
{
	if (!ppBuffer)
		return D3DERR_INVALIDCALL;
	*ppBuffer = D3DX_NewBuffer(nullptr, NumBytes);
	return *ppBuffer ? S_OK : E_OUTOFMEMORY;
}
