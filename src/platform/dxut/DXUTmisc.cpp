// DXUTmisc.cpp: the framework's timer, format names and result-code names (see DXUTmisc.h).
#include "platform/dxut/DXUTmisc.h"

#include <cstdio>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_msg.h"
#include "sys/dbg_console.h"

namespace {

// Null selects the real clock. Ticks and PerSecond both switch on this one pointer, so a tick
// count is never paired with the other clock's rate.
long long (*testTicks)() = nullptr;
long long testPerSecond = 1;

long long Ticks()
{
	return testTicks ? testTicks() : WIN_PerfCounter();
}

long long PerSecond()
{
	return testTicks ? testPerSecond : WIN_PerfFrequency();
}

} // namespace

// A rate of zero or less becomes 1, so the divisions in CDXUTTimer never divide by zero. Timers
// cache the rate, so one that already exists keeps its old rate until its next Reset or Start;
// install the clock before calling those.
void DXUTSetClockForTest(long long (*ticks)(), long long perSecond)
{
	testTicks = ticks;
	testPerSecond = perSecond > 0 ? perSecond : 1;
}

// Caching the rate here lets the time queries divide by it even before the first Reset or Start.
CDXUTTimer::CDXUTTimer()
{
	m_llQPFTicksPerSec = PerSecond();
}

// A nonzero stop time stands in for the clock. That is how GetTime, GetTimeValues and
// GetElapsedTime freeze together, while GetAbsoluteTime bypasses this method and keeps moving.
long long CDXUTTimer::GetAdjustedCurrentTime()
{
	return m_llStopTime != 0 ? m_llStopTime : Ticks();
}

// A single clock sample feeds both marks, so total and elapsed time are counted from the same
// tick. The timer is running afterwards, even if it was stopped before.
void CDXUTTimer::Reset()
{
	m_llQPFTicksPerSec = PerSecond();
	long long now = GetAdjustedCurrentTime();
	m_llBaseTime = now;
	m_llLastElapsedTime = now;
	m_llStopTime = 0;
	m_bTimerStopped = false;
}

// Shifts the base forward by the length of the pause instead of keeping a separate pause total. At
// 10 ticks per second with base 100, a stop at 150 and a start at 250 move the base to 200; at
// tick 260 GetTime gives 6.0 s, 5 from before the pause and 1 after. On a running timer the base
// stays put and only the elapsed mark moves.
void CDXUTTimer::Start()
{
	m_llQPFTicksPerSec = PerSecond();
	long long now = Ticks();
	if (m_bTimerStopped)
		m_llBaseTime += now - m_llStopTime;
	// Must follow the base shift, which still needs the old stop time. Zero hands
	// GetAdjustedCurrentTime back to the live clock.
	m_llStopTime = 0;
	m_llLastElapsedTime = now;
	m_bTimerStopped = false;
}

void CDXUTTimer::Stop()
{
	// A second Stop must not take a later stop time, or the frozen time would jump ahead and part
	// of the pause would count as running time.
	if (m_bTimerStopped)
		return;
	long long now = Ticks();
	m_llStopTime = now;
	// With the elapsed mark equal to the stop time, elapsed queries give 0 while the timer is
	// stopped, until Advance moves the stop time.
	m_llLastElapsedTime = now;
	m_bTimerStopped = true;
}

// Meant for a stopped timer, because the stop time is what GetAdjustedCurrentTime returns in place
// of the clock. At 1000 ticks per second each call adds 100 ticks, and the next elapsed query
// reports 0.1 s.
void CDXUTTimer::Advance()
{
	m_llStopTime += m_llQPFTicksPerSec / 10;
}

double CDXUTTimer::GetAbsoluteTime()
{
	return (double)Ticks() / (double)m_llQPFTicksPerSec;
}

double CDXUTTimer::GetTime()
{
	return (double)(GetAdjustedCurrentTime() - m_llBaseTime) / (double)m_llQPFTicksPerSec;
}

// Any of the pointers may be null, but the elapsed mark moves on every call. Two callers polling
// the same timer therefore split the elapsed time between them.
void CDXUTTimer::GetTimeValues(double *pfTime, double *pfAbsoluteTime, float *pfElapsedTime)
{
	long long now = GetAdjustedCurrentTime();
	// The subtraction is done in whole ticks and the division in double; narrowing to float comes
	// last, so large tick counts don't cost the small difference its precision.
	float elapsed = (float)((double)(now - m_llLastElapsedTime) / (double)m_llQPFTicksPerSec);
	// Moves even when the clock stepped back, so the next interval is measured from the new
	// reading.
	m_llLastElapsedTime = now;
	// A clock that steps back (another core, a changed test clock) never gives negative time.
	if (elapsed < 0.0f)
		elapsed = 0.0f;
	if (pfAbsoluteTime)
		*pfAbsoluteTime = (double)now / (double)m_llQPFTicksPerSec;
	if (pfTime)
		*pfTime = (double)(now - m_llBaseTime) / (double)m_llQPFTicksPerSec;
	if (pfElapsedTime)
		*pfElapsedTime = elapsed;
}

// Uses up the interval through the same mark as GetTimeValues, so mixing the two calls shortens
// what each one reports.
float CDXUTTimer::GetElapsedTime()
{
	float e;
	GetTimeValues(nullptr, nullptr, &e);
	return e;
}

// Built on the first call, which is also when it caches the clock rate. The timer is static, so
// callers must not delete it.
CDXUTTimer *DXUTGetGlobalTimer()
{
	static CDXUTTimer timer;
	return &timer;
}

namespace {

struct FormatName
{
	D3DFORMAT f;
	const char16_t *name; // with the "D3DFMT_" prefix
};

// Searched from the top by DXUTD3DFormatToString. Each name must keep the seven-character prefix,
// because the short form is a pointer into the same literal.
const FormatName kFormats[] = {
    {D3DFMT_UNKNOWN, u"D3DFMT_UNKNOWN"},
    {D3DFMT_R8G8B8, u"D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, u"D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, u"D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, u"D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, u"D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, u"D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, u"D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, u"D3DFMT_R3G3B2"},
    {D3DFMT_A8, u"D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, u"D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, u"D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, u"D3DFMT_A2B10G10R10"},
    {D3DFMT_A8B8G8R8, u"D3DFMT_A8B8G8R8"},
    {D3DFMT_X8B8G8R8, u"D3DFMT_X8B8G8R8"},
    {D3DFMT_G16R16, u"D3DFMT_G16R16"},
    {D3DFMT_A2R10G10B10, u"D3DFMT_A2R10G10B10"},
    {D3DFMT_A16B16G16R16, u"D3DFMT_A16B16G16R16"},
    {D3DFMT_A8P8, u"D3DFMT_A8P8"},
    {D3DFMT_P8, u"D3DFMT_P8"},
    {D3DFMT_L8, u"D3DFMT_L8"},
    {D3DFMT_A8L8, u"D3DFMT_A8L8"},
    {D3DFMT_A4L4, u"D3DFMT_A4L4"},
    {D3DFMT_V8U8, u"D3DFMT_V8U8"},
    {D3DFMT_L6V5U5, u"D3DFMT_L6V5U5"},
    {D3DFMT_X8L8V8U8, u"D3DFMT_X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, u"D3DFMT_Q8W8V8U8"},
    {D3DFMT_V16U16, u"D3DFMT_V16U16"},
    {D3DFMT_A2W10V10U10, u"D3DFMT_A2W10V10U10"},
    {D3DFMT_UYVY, u"D3DFMT_UYVY"},
    {D3DFMT_YUY2, u"D3DFMT_YUY2"},
    {D3DFMT_DXT1, u"D3DFMT_DXT1"},
    {D3DFMT_DXT2, u"D3DFMT_DXT2"},
    {D3DFMT_DXT3, u"D3DFMT_DXT3"},
    {D3DFMT_DXT4, u"D3DFMT_DXT4"},
    {D3DFMT_DXT5, u"D3DFMT_DXT5"},
    {D3DFMT_D16_LOCKABLE, u"D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, u"D3DFMT_D32"},
    {D3DFMT_D15S1, u"D3DFMT_D15S1"},
    {D3DFMT_D24S8, u"D3DFMT_D24S8"},
    {D3DFMT_D24X8, u"D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, u"D3DFMT_D24X4S4"},
    {D3DFMT_D16, u"D3DFMT_D16"},
    {D3DFMT_L16, u"D3DFMT_L16"},
    {D3DFMT_D32F_LOCKABLE, u"D3DFMT_D32F_LOCKABLE"},
    {D3DFMT_D24FS8, u"D3DFMT_D24FS8"},
    {D3DFMT_VERTEXDATA, u"D3DFMT_VERTEXDATA"},
    {D3DFMT_INDEX16, u"D3DFMT_INDEX16"},
    {D3DFMT_INDEX32, u"D3DFMT_INDEX32"},
    {D3DFMT_Q16W16V16U16, u"D3DFMT_Q16W16V16U16"},
    {D3DFMT_R16F, u"D3DFMT_R16F"},
    {D3DFMT_G16R16F, u"D3DFMT_G16R16F"},
    {D3DFMT_A16B16G16R16F, u"D3DFMT_A16B16G16R16F"},
    {D3DFMT_R32F, u"D3DFMT_R32F"},
    {D3DFMT_G32R32F, u"D3DFMT_G32R32F"},
    {D3DFMT_A32B32G32R32F, u"D3DFMT_A32B32G32R32F"},
};

struct ErrorName
{
	HRESULT hr;
	const char *name;
	const char16_t *wname;
	const char *text;
};

// The # operator takes the argument as written, before macro expansion, so ERR_ROW(E_FAIL, ...)
// stores the name "E_FAIL" and not its numeric value.
#define ERR_ROW(code, text)                                                                                  \
	{                                                                                                        \
		code, #code, u## #code, text                                                                         \
	}
const ErrorName kErrors[] = {
    ERR_ROW(S_OK, "The call succeeded."),
    ERR_ROW(S_FALSE, "The call succeeded with a false result."),
    ERR_ROW(E_FAIL, "An undetermined error occurred."),
    ERR_ROW(E_NOTIMPL, "Not implemented."),
    ERR_ROW(E_NOINTERFACE, "No such interface supported."),
    ERR_ROW(E_POINTER, "Invalid pointer."),
    ERR_ROW(E_ABORT, "Operation aborted."),
    ERR_ROW(E_OUTOFMEMORY, "Ran out of memory."),
    ERR_ROW(E_INVALIDARG, "An invalid parameter was passed to the returning function."),
    ERR_ROW(E_ACCESSDENIED, "General access denied error."),
    ERR_ROW(D3DERR_WRONGTEXTUREFORMAT, "Wrong texture format."),
    ERR_ROW(D3DERR_UNSUPPORTEDCOLOROPERATION, "Unsupported color operation."),
    ERR_ROW(D3DERR_UNSUPPORTEDCOLORARG, "Unsupported color argument."),
    ERR_ROW(D3DERR_UNSUPPORTEDALPHAOPERATION, "Unsupported alpha operation."),
    ERR_ROW(D3DERR_UNSUPPORTEDALPHAARG, "Unsupported alpha argument."),
    ERR_ROW(D3DERR_TOOMANYOPERATIONS, "Too many operations."),
    ERR_ROW(D3DERR_CONFLICTINGTEXTUREFILTER, "Conflicting texture filter."),
    ERR_ROW(D3DERR_UNSUPPORTEDFACTORVALUE, "Unsupported factor value."),
    ERR_ROW(D3DERR_CONFLICTINGRENDERSTATE, "Conflicting render state."),
    ERR_ROW(D3DERR_UNSUPPORTEDTEXTUREFILTER, "Unsupported texture filter."),
    ERR_ROW(D3DERR_CONFLICTINGTEXTUREPALETTE, "Conflicting texture palette."),
    ERR_ROW(D3DERR_DRIVERINTERNALERROR, "Driver internal error."),
    ERR_ROW(D3DERR_NOTFOUND, "The requested item was not found."),
    ERR_ROW(D3DERR_MOREDATA, "There is more data available than the specified buffer size can hold."),
    ERR_ROW(D3DERR_DEVICELOST, "The device has been lost but cannot be reset at this time."),
    ERR_ROW(D3DERR_DEVICENOTRESET, "The device has been lost but can be reset at this time."),
    ERR_ROW(D3DERR_NOTAVAILABLE, "This device does not support the queried technique."),
    ERR_ROW(D3DERR_OUTOFVIDEOMEMORY, "Out of video memory."),
    ERR_ROW(D3DERR_INVALIDDEVICE, "The requested device type is not valid."),
    ERR_ROW(D3DERR_INVALIDCALL, "The method call is invalid."),
    ERR_ROW(D3DERR_DRIVERINVALIDCALL, "Driver invalid call."),
    ERR_ROW(D3DERR_WASSTILLDRAWING, "The previous blit operation is still incomplete."),
    ERR_ROW(DXUTERR_NODIRECT3D, "Could not initialize Direct3D."),
    ERR_ROW(DXUTERR_NOCOMPATIBLEDEVICES, "Could not find any compatible Direct3D devices."),
    ERR_ROW(DXUTERR_MEDIATYPENOTSUPPORTED, "Media type not supported."),
    ERR_ROW(DXUTERR_NONZEROREFCOUNT, "The device still has references when it was released."),
    ERR_ROW(DXUTERR_CREATINGDEVICE, "Failed creating the Direct3D device."),
    ERR_ROW(DXUTERR_RESETTINGDEVICE, "Failed resetting the Direct3D device."),
    ERR_ROW(DXUTERR_CREATINGDEVICEOBJECTS, "The device-created callback failed."),
    ERR_ROW(DXUTERR_RESETTINGDEVICEOBJECTS, "The device-reset callback failed."),
    ERR_ROW(DXUTERR_DEVICEREMOVED, "The device was removed."),
};
#undef ERR_ROW

// Matches the exact code, not its severity or facility. Null means not listed, and each caller
// supplies its own fallback text.
const ErrorName *FindError(HRESULT hr)
{
	for (const ErrorName &e : kErrors)
		if (e.hr == hr)
			return &e;
	return nullptr;
}

} // namespace

const WCHAR *DXUTD3DFormatToString(D3DFORMAT format, bool bWithPrefix)
{
	for (const FormatName &f : kFormats)
		if (f.f == format)
			return bWithPrefix ? f.name : f.name + 7; // 7 = length of "D3DFMT_"
	return u"Unknown format";
}

const char *DXUTGetErrorString(HRESULT hr)
{
	const ErrorName *e = FindError(hr);
	return e ? e->name : "Unknown";
}

const WCHAR *DXUTGetErrorStringW(HRESULT hr)
{
	const ErrorName *e = FindError(hr);
	return e ? e->wname : u"Unknown";
}

const char *DXUTGetErrorDescription(HRESULT hr)
{
	const ErrorName *e = FindError(hr);
	return e ? e->text : "n/a";
}

// The unnamed last parameter is ignored, so DXUT_ERR_MSGBOX only logs, just like DXUT_ERR. Passing
// hr through lets V_RETURN log and return in one expression. A null file prints as "?" and a null
// message as empty text.
HRESULT DXUTTrace(const char *file, DWORD line, HRESULT hr, const char *msg, bool)
{
	S_ConsolePrintfE("%s(%u): %s hr=%s (0x%08x)\n", file ? file : "?", (unsigned)line, msg ? msg : "",
	                 DXUTGetErrorString(hr), (unsigned)hr);
	return hr;
}

// Gives the narrowest colour channel, not the total: R5G6B5 counts as 5 and R3G3B2 as 2.
// DXUTsettings.cpp uses it to measure how far apart two formats are, and unlisted formats, such as
// the floating-point ones, count as 0.
UINT DXUTGetD3D9ColorChannelBits(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_R8G8B8:
	case D3DFMT_A8R8G8B8:
	case D3DFMT_X8R8G8B8:
	case D3DFMT_A8B8G8R8:
	case D3DFMT_X8B8G8R8:
		return 8;
	case D3DFMT_R5G6B5:
	case D3DFMT_X1R5G5B5:
	case D3DFMT_A1R5G5B5:
		return 5;
	case D3DFMT_A4R4G4B4:
	case D3DFMT_X4R4G4B4:
		return 4;
	case D3DFMT_R3G3B2:
	case D3DFMT_A8R3G3B2:
		return 2;
	case D3DFMT_A2B10G10R10:
	case D3DFMT_A2R10G10B10:
		return 10;
	case D3DFMT_A16B16G16R16:
		return 16;
	default:
		return 0;
	}
}

// Formats with X bits, such as X8R8G8B8, fall to 0 because those bits hold no alpha.
UINT DXUTGetAlphaChannelBits(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_A8R8G8B8:
	case D3DFMT_A8B8G8R8:
	case D3DFMT_A8R3G3B2:
		return 8;
	case D3DFMT_A1R5G5B5:
		return 1;
	case D3DFMT_A4R4G4B4:
		return 4;
	case D3DFMT_A2B10G10R10:
	case D3DFMT_A2R10G10B10:
		return 2;
	case D3DFMT_A16B16G16R16:
		return 16;
	default:
		return 0;
	}
}

// Counts depth bits alone, so D24S8 and D24X8 both give 24 and only DXUTGetStencilBits tells them
// apart.
UINT DXUTGetDepthBits(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_D32F_LOCKABLE:
	case D3DFMT_D32:
		return 32;
	case D3DFMT_D24X8:
	case D3DFMT_D24S8:
	case D3DFMT_D24X4S4:
	case D3DFMT_D24FS8:
		return 24;
	case D3DFMT_D16_LOCKABLE:
	case D3DFMT_D16:
		return 16;
	case D3DFMT_D15S1:
		return 15;
	default:
		return 0;
	}
}

// Unused X bits don't count: D24X4S4 gives 4, and depth-only formats such as D32 give 0.
UINT DXUTGetStencilBits(D3DFORMAT fmt)
{
	switch (fmt) {
	case D3DFMT_D24S8:
	case D3DFMT_D24FS8:
		return 8;
	case D3DFMT_D24X4S4:
		return 4;
	case D3DFMT_D15S1:
		return 1;
	default:
		return 0;
	}
}
