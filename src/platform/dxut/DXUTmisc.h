// DXUTmisc.h: the window framework's small services: the growable array, the timer, the
// format and result-code names. Platform layer (dxut); no SDL or GL here.
// The timer reads SDL's performance counter through DXUTmisc.cpp; tests may replace its clock.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/win_types.h"

// The framework's own result codes (facility ITF, codes 0x901 and up).
#define DXUTERR_NODIRECT3D ((HRESULT)0x80040901)
#define DXUTERR_NOCOMPATIBLEDEVICES ((HRESULT)0x80040902)
#define DXUTERR_MEDIATYPENOTSUPPORTED ((HRESULT)0x80040903)
#define DXUTERR_NONZEROREFCOUNT ((HRESULT)0x80040904)
#define DXUTERR_CREATINGDEVICE ((HRESULT)0x80040905)
#define DXUTERR_RESETTINGDEVICE ((HRESULT)0x80040906)
#define DXUTERR_CREATINGDEVICEOBJECTS ((HRESULT)0x80040907)
#define DXUTERR_RESETTINGDEVICEOBJECTS ((HRESULT)0x80040908)
#define DXUTERR_DEVICEREMOVED ((HRESULT)0x8004090A)

// A growable array of plain values (copied with memcpy-like assignment). Indexes outside
// 0..size-1 give E_INVALIDARG from the checked operations; GetAt/operator[] assume a valid index.
// Growth failures give E_OUTOFMEMORY and leave the array as it was.
template <typename TYPE> class CGrowableArray
{
  public:
	CGrowableArray() = default;
	CGrowableArray(const CGrowableArray &a)
	{
		for (int i = 0; i < a.m_nSize; i++)
			Add(a.m_pData[i]);
	}
	CGrowableArray &operator=(const CGrowableArray &a)
	{
		if (this != &a) {
			RemoveAll();
			for (int i = 0; i < a.m_nSize; i++)
				Add(a.m_pData[i]);
		}
		return *this;
	}
	~CGrowableArray() { RemoveAll(); }

	const TYPE &operator[](int i) const { return GetAt(i); }
	TYPE &operator[](int i) { return GetAt(i); }
	TYPE &GetAt(int i) const { return m_pData[i]; }
	int GetSize() const { return m_nSize; }
	TYPE *GetData() { return m_pData; }
	bool Contains(const TYPE &v) const { return IndexOf(v) != -1; }

	HRESULT SetSize(int n)
	{
		if (n < 0)
			return E_INVALIDARG;
		if (n < m_nSize) {
			for (int i = n; i < m_nSize; i++)
				m_pData[i].~TYPE();
			m_nSize = n;
			return S_OK;
		}
		HRESULT hr = SetSizeInternal(n);
		if (FAILED(hr))
			return hr;
		for (int i = m_nSize; i < n; i++)
			::new (&m_pData[i]) TYPE;
		m_nSize = n;
		return S_OK;
	}
	HRESULT Add(const TYPE &v)
	{
		HRESULT hr = SetSizeInternal(m_nSize + 1);
		if (FAILED(hr))
			return hr;
		::new (&m_pData[m_nSize]) TYPE(v);
		m_nSize++;
		return S_OK;
	}
	HRESULT Insert(int at, const TYPE &v)
	{
		if (at < 0 || at > m_nSize)
			return E_INVALIDARG;
		HRESULT hr = SetSizeInternal(m_nSize + 1);
		if (FAILED(hr))
			return hr;
		::new (&m_pData[m_nSize]) TYPE;
		for (int i = m_nSize; i > at; i--)
			m_pData[i] = m_pData[i - 1];
		m_pData[at] = v;
		m_nSize++;
		return S_OK;
	}
	HRESULT SetAt(int at, const TYPE &v)
	{
		if (at < 0 || at >= m_nSize)
			return E_INVALIDARG;
		m_pData[at] = v;
		return S_OK;
	}
	int IndexOf(const TYPE &v) const { return IndexOf(v, 0, m_nSize); }
	int IndexOf(const TYPE &v, int start, int count) const
	{
		if (start < 0 || count < 0 || start + count > m_nSize)
			return -1;
		for (int i = start; i < start + count; i++)
			if (std::memcmp(&m_pData[i], &v, sizeof(TYPE)) == 0)
				return i;
		return -1;
	}
	HRESULT Remove(int at)
	{
		if (at < 0 || at >= m_nSize)
			return E_INVALIDARG;
		for (int i = at; i < m_nSize - 1; i++)
			m_pData[i] = m_pData[i + 1];
		m_pData[m_nSize - 1].~TYPE();
		m_nSize--;
		return S_OK;
	}
	void RemoveAll()
	{
		for (int i = 0; i < m_nSize; i++)
			m_pData[i].~TYPE();
		std::free(m_pData);
		m_pData = nullptr;
		m_nSize = m_nMaxSize = 0;
	}

  private:
	// Only plain values live here, so the storage moves with realloc.
	HRESULT SetSizeInternal(int n)
	{
		if (n <= m_nMaxSize)
			return S_OK;
		int grow = m_nMaxSize == 0 ? 16 : m_nMaxSize;
		if (m_nMaxSize > 0x3fffffff - grow)
			return E_OUTOFMEMORY;
		int newMax = m_nMaxSize + grow < n ? n : m_nMaxSize + grow;
		TYPE *p = (TYPE *)std::realloc((void *)m_pData, sizeof(TYPE) * (size_t)newMax);
		if (!p)
			return E_OUTOFMEMORY;
		m_pData = p;
		m_nMaxSize = newMax;
		return S_OK;
	}

	TYPE *m_pData = nullptr;
	int m_nSize = 0;
	int m_nMaxSize = 0;
};

// A stopwatch in seconds. Starts stopped at construction time 0 until Reset/Start.
class CDXUTTimer
{
  public:
	CDXUTTimer();
	void Reset();             // elapsed and base times restart now
	void Start();             // runs again; time spent stopped is not counted
	void Stop();              // freezes GetTime
	void Advance();           // while stopped, moves the frozen time 0.1 s forward
	double GetAbsoluteTime(); // seconds of the clock, whether stopped or not
	double GetTime();         // seconds since Reset, stopped time excluded
	float GetElapsedTime();   // seconds since the last GetElapsedTime/GetTimeValues
	void GetTimeValues(double *pfTime, double *pfAbsoluteTime, float *pfElapsedTime);
	bool IsStopped() const { return m_bTimerStopped; }
	void LimitThreadAffinityToCurrentProc() {} // one clock for all cores here

  private:
	long long GetAdjustedCurrentTime();
	bool m_bTimerStopped = true;
	long long m_llQPFTicksPerSec = 0;
	long long m_llStopTime = 0;
	long long m_llLastElapsedTime = 0;
	long long m_llBaseTime = 0;
};

// The framework's one global timer (frame times, loading screen).
CDXUTTimer *DXUTGetGlobalTimer();

// Test seam: replace the clock behind every CDXUTTimer with `ticks` counting `perSecond`
// per second (null restores the real clock). Used for deterministic frame times.
void DXUTSetClockForTest(long long (*ticks)(), long long perSecond);

// "D3DFMT_X8R8G8B8" with the prefix, "X8R8G8B8" without; "Unknown format" for others.
const WCHAR *DXUTD3DFormatToString(D3DFORMAT format, bool bWithPrefix);
// The name of a result code ("D3DERR_DEVICELOST", "E_FAIL", "DXUTERR_NOCOMPATIBLEDEVICES"),
// "Unknown" for codes it does not know. The text lives for the program's life.
const char *DXUTGetErrorString(HRESULT hr);
const WCHAR *DXUTGetErrorStringW(HRESULT hr);
// A one-line description of a result code; "n/a" for codes it does not know.
const char *DXUTGetErrorDescription(HRESULT hr);
// Logs "<file>(<line>): <msg> hr=<name> (0x...)" and returns hr (DXUT_ERR style).
HRESULT DXUTTrace(const char *file, DWORD line, HRESULT hr, const char *msg, bool bPopMsgBox);
#define DXUT_ERR(str, hr) DXUTTrace(__FILE__, (DWORD)__LINE__, hr, str, false)
#define DXUT_ERR_MSGBOX(str, hr) DXUTTrace(__FILE__, (DWORD)__LINE__, hr, str, true)

// Bits per colour channel of a back-buffer or adapter format (0 for unknown formats).
UINT DXUTGetD3D9ColorChannelBits(D3DFORMAT fmt);
UINT DXUTGetAlphaChannelBits(D3DFORMAT fmt);
UINT DXUTGetDepthBits(D3DFORMAT fmt);
UINT DXUTGetStencilBits(D3DFORMAT fmt);

#ifndef SAFE_RELEASE
#define SAFE_RELEASE(p)                                                                                      \
	do {                                                                                                     \
		if (p) {                                                                                             \
			(p)->Release();                                                                                  \
			(p) = nullptr;                                                                                   \
		}                                                                                                    \
	} while (0)
#endif
#ifndef SAFE_DELETE
#define SAFE_DELETE(p)                                                                                       \
	do {                                                                                                     \
		delete (p);                                                                                          \
		(p) = nullptr;                                                                                       \
	} while (0)
#endif
#ifndef SAFE_DELETE_ARRAY
#define SAFE_DELETE_ARRAY(p)                                                                                 \
	do {                                                                                                     \
		delete[](p);                                                                                         \
		(p) = nullptr;                                                                                       \
	} while (0)
#endif
#ifndef V_RETURN
#define V_RETURN(x)                                                                                          \
	do {                                                                                                     \
		HRESULT hr_ = (x);                                                                                   \
		if (FAILED(hr_))                                                                                     \
			return DXUT_ERR(#x, hr_);                                                                        \
	} while (0)
#endif
