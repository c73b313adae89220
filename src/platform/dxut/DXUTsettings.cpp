// DXUTsettings.cpp: DXUTFindValidDeviceSettings: from wanted settings and match options to
// settings the enumeration offers. Three steps: the optimal settings (input where it counts,
// framework defaults where it is ignored), the best-ranked settings combination among those
// that meet every PRESERVE option (first in enumeration order on a tie), and the concrete
// values taken from that combination nearest to the optimal ones.
#include <algorithm>
#include <cstdlib>

#include "platform/dxut/DXUT.h"
#include "platform/dxut/DXUT_local.h"

namespace {

// The bits that choose the kind of vertex processing. They are replaced as a group, so other
// creation flags in BehaviorFlags survive.
const DWORD kVpMask = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                      D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;

int Bits(D3DFORMAT f)
{
	return (int)DXUTGetD3D9ColorChannelBits(f);
}

// Pure device is tested first because it is normally combined with the hardware flag and needs
// both capabilities. Software, or no flag at all, passes on any device.
bool CapsAllowVp(const D3DCAPS9 &caps, DWORD flags)
{
	bool hwtl = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
	if (flags & D3DCREATE_PUREDEVICE)
		return hwtl && (caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
	if (flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING))
		return hwtl;
	return true;
}

// Only modes in the combination's own adapter format count, since the adapter's list holds modes
// of several formats. With checkRefresh false the refresh argument is ignored.
bool HasMode(CD3D9EnumDeviceSettingsCombo *c, UINT w, UINT h, UINT refresh, bool checkRefresh)
{
	CGrowableArray<D3DDISPLAYMODE> &modes = c->pAdapterInfo->displayModeList;
	for (int i = 0; i < modes.GetSize(); i++) {
		const D3DDISPLAYMODE &m = modes[i];
		if (m.Format == c->AdapterFormat && m.Width == w && m.Height == h &&
		    (!checkRefresh || m.RefreshRate == refresh))
			return true;
	}
	return false;
}

bool HasRefresh(CD3D9EnumDeviceSettingsCombo *c, UINT refresh)
{
	CGrowableArray<D3DDISPLAYMODE> &modes = c->pAdapterInfo->displayModeList;
	for (int i = 0; i < modes.GetSize(); i++)
		if (modes[i].Format == c->AdapterFormat && modes[i].RefreshRate == refresh)
			return true;
	return false;
}

// The returned index also selects the matching entry in multiSampleQualityList, so the two lists
// must stay parallel; -1 means the type is not offered.
int MultiSampleIndex(CD3D9EnumDeviceSettingsCombo *c, D3DMULTISAMPLE_TYPE t)
{
	for (int i = 0; i < c->multiSampleTypeList.GetSize(); i++)
		if (c->multiSampleTypeList[i] == t)
			return i;
	return -1;
}

bool Conflicts(CD3D9EnumDeviceSettingsCombo *c, D3DFORMAT ds, D3DMULTISAMPLE_TYPE t)
{
	for (int i = 0; i < c->DSMSConflictList.GetSize(); i++)
		if (c->DSMSConflictList[i].DSFormat == ds && c->DSMSConflictList[i].MSType == t)
			return true;
	return false;
}

// Only options set to ignore are replaced; for the others the input value stays. The order
// matters, as later defaults read earlier results: the adapter picks the desktop mode, windowed
// decides format, size and refresh, and the back-buffer format decides the depth format.
DXUTD3D9DeviceSettings BuildOptimal(const DXUTD3D9DeviceSettings &in, const DXUTMatchOptions &o)
{
	DXUTD3D9DeviceSettings s = in;
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	if (o.eAdapterOrdinal == DXUTMT_IGNORE_INPUT)
		s.AdapterOrdinal = D3DADAPTER_DEFAULT;
	// These values serve as the desktop mode if the query fails, since its result is not checked.
	D3DDISPLAYMODE desktop = {640, 480, 0, D3DFMT_X8R8G8B8};
	d3d->GetAdapterDisplayMode(s.AdapterOrdinal, &desktop);
	if (o.eDeviceType == DXUTMT_IGNORE_INPUT)
		s.DeviceType = D3DDEVTYPE_HAL;
	if (o.eWindowed == DXUTMT_IGNORE_INPUT)
		s.pp.Windowed = TRUE;
	// A window has to live with the desktop's format. Full screen keeps it only from 8 bits per
	// channel up, so an R5G6B5 desktop (5 bits) leads to X8R8G8B8.
	if (o.eAdapterFormat == DXUTMT_IGNORE_INPUT)
		s.AdapterFormat = (s.pp.Windowed || Bits(desktop.Format) >= 8) ? desktop.Format : D3DFMT_X8R8G8B8;
	// Needs the adapter and device type settled above. The zeroed caps make a failed query fall to
	// software processing.
	if (o.eVertexProcessing == DXUTMT_IGNORE_INPUT) {
		D3DCAPS9 caps = {};
		d3d->GetDeviceCaps(s.AdapterOrdinal, s.DeviceType, &caps);
		DWORD vp = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
		                                                           : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
		s.BehaviorFlags = (in.BehaviorFlags & ~kVpMask) | vp;
	}
	if (o.eResolution == DXUTMT_IGNORE_INPUT) {
		if (s.pp.Windowed) {
			s.pp.BackBufferWidth = 640;
			s.pp.BackBufferHeight = 480;
		} else {
			s.pp.BackBufferWidth = desktop.Width;
			s.pp.BackBufferHeight = desktop.Height;
		}
	}
	if (o.eBackBufferFormat == DXUTMT_IGNORE_INPUT)
		s.pp.BackBufferFormat = s.AdapterFormat;
	if (o.eBackBufferCount == DXUTMT_IGNORE_INPUT)
		s.pp.BackBufferCount = 1;
	if (o.eMultiSample == DXUTMT_IGNORE_INPUT) {
		s.pp.MultiSampleType = D3DMULTISAMPLE_NONE;
		s.pp.MultiSampleQuality = 0;
	}
	if (o.eSwapEffect == DXUTMT_IGNORE_INPUT)
		s.pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
	// Replaced only when both parts are ignored, because one format carries both. If just one is
	// ignored the input format stays and WantedDepthStencil overrides that part's bit count.
	if (o.eDepthFormat == DXUTMT_IGNORE_INPUT && o.eStencilFormat == DXUTMT_IGNORE_INPUT) {
		s.pp.EnableAutoDepthStencil = TRUE;
		s.pp.AutoDepthStencilFormat = Bits(s.pp.BackBufferFormat) >= 8 ? D3DFMT_D32 : D3DFMT_D16;
	}
	if (o.ePresentFlags == DXUTMT_IGNORE_INPUT)
		s.pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
	if (o.eRefreshRate == DXUTMT_IGNORE_INPUT)
		s.pp.FullScreen_RefreshRateInHz = s.pp.Windowed ? 0 : desktop.RefreshRate;
	if (o.ePresentInterval == DXUTMT_IGNORE_INPUT)
		s.pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
	return s;
}

// Wanted depth and stencil bits: the input's for the non-ignored parts, the optimal otherwise.
void WantedDepthStencil(const DXUTD3D9DeviceSettings &opt, const DXUTMatchOptions &o, int *depth,
                        int *stencil)
{
	*depth = (int)DXUTGetDepthBits(opt.pp.AutoDepthStencilFormat);
	*stencil = (int)DXUTGetStencilBits(opt.pp.AutoDepthStencilFormat);
	// Same 8-bit threshold as BuildOptimal: an 8-bit back buffer asks for 32 depth bits, a 5-bit
	// one for 16.
	if (o.eDepthFormat == DXUTMT_IGNORE_INPUT)
		*depth = Bits(opt.pp.BackBufferFormat) >= 8 ? 32 : 16;
	if (o.eStencilFormat == DXUTMT_IGNORE_INPUT)
		*stencil = 0;
}

// A hard filter run before ranking, where one failed option rejects the combination. Back-buffer
// count and swap effect depend on the input alone, so a bad value there rejects every combination
// and the search finds nothing.
bool MeetsPreserve(CD3D9EnumDeviceSettingsCombo *c, const DXUTD3D9DeviceSettings &in,
                   const DXUTMatchOptions &o)
{
	if (o.eAdapterOrdinal == DXUTMT_PRESERVE_INPUT && c->AdapterOrdinal != in.AdapterOrdinal)
		return false;
	if (o.eDeviceType == DXUTMT_PRESERVE_INPUT && c->DeviceType != in.DeviceType)
		return false;
	// Both sides are reduced to true or false first, since a BOOL may hold any nonzero value for
	// true.
	if (o.eWindowed == DXUTMT_PRESERVE_INPUT && (c->Windowed != 0) != (in.pp.Windowed != 0))
		return false;
	if (o.eAdapterFormat == DXUTMT_PRESERVE_INPUT && c->AdapterFormat != in.AdapterFormat)
		return false;
	if (o.eVertexProcessing == DXUTMT_PRESERVE_INPUT && !CapsAllowVp(c->pDeviceInfo->Caps, in.BehaviorFlags))
		return false;
	// A windowed combination passes with any size, as a window is not bound to display modes.
	if (o.eResolution == DXUTMT_PRESERVE_INPUT && !c->Windowed &&
	    !HasMode(c, in.pp.BackBufferWidth, in.pp.BackBufferHeight, 0, false))
		return false;
	if (o.eBackBufferFormat == DXUTMT_PRESERVE_INPUT && c->BackBufferFormat != in.pp.BackBufferFormat)
		return false;
	if (o.eBackBufferCount == DXUTMT_PRESERVE_INPUT && (in.pp.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX))
		return false;
	if (o.eMultiSample == DXUTMT_PRESERVE_INPUT) {
		int i = MultiSampleIndex(c, in.pp.MultiSampleType);
		// Valid quality levels run from 0 to count - 1, so a count of 2 accepts 0 and 1 but not 2.
		if (i < 0 || in.pp.MultiSampleQuality >= c->multiSampleQualityList[i])
			return false;
	}
	if (o.eSwapEffect == DXUTMT_PRESERVE_INPUT &&
	    (in.pp.SwapEffect < D3DSWAPEFFECT_DISCARD || in.pp.SwapEffect > D3DSWAPEFFECT_COPY))
		return false;
	// Skipped when the input wants no automatic depth buffer. Otherwise a single format must
	// satisfy every preserved part; matching depth in one entry and stencil in another is not
	// enough. Bits are compared rather than formats, so D24FS8 can satisfy a preserved D24S8.
	if ((o.eDepthFormat == DXUTMT_PRESERVE_INPUT || o.eStencilFormat == DXUTMT_PRESERVE_INPUT) &&
	    in.pp.EnableAutoDepthStencil) {
		bool found = false;
		for (int i = 0; i < c->depthStencilFormatList.GetSize(); i++) {
			D3DFORMAT f = c->depthStencilFormatList[i];
			if (o.eDepthFormat == DXUTMT_PRESERVE_INPUT &&
			    DXUTGetDepthBits(f) != DXUTGetDepthBits(in.pp.AutoDepthStencilFormat))
				continue;
			if (o.eStencilFormat == DXUTMT_PRESERVE_INPUT &&
			    DXUTGetStencilBits(f) != DXUTGetStencilBits(in.pp.AutoDepthStencilFormat))
				continue;
			found = true;
		}
		if (!found)
			return false;
	}
	// A rate of 0 asks for no particular rate, so it never rejects a combination.
	if (o.eRefreshRate == DXUTMT_PRESERVE_INPUT && !c->Windowed && in.pp.FullScreen_RefreshRateInHz != 0 &&
	    !HasRefresh(c, in.pp.FullScreen_RefreshRateInHz))
		return false;
	if (o.ePresentInterval == DXUTMT_PRESERVE_INPUT &&
	    !c->presentIntervalList.Contains(in.pp.PresentationInterval))
		return false;
	return true;
}

// The weights form tiers. Without the adapter's 1000 the rest adds up to at most 226, so the right
// adapter always wins. Likewise the terms below device type and windowed total at most 26, too
// little to outweigh either 100.
float Rank(CD3D9EnumDeviceSettingsCombo *c, const DXUTD3D9DeviceSettings &opt)
{
	float r = 0.0f;
	if (c->AdapterOrdinal == opt.AdapterOrdinal)
		r += 1000.0f;
	if (c->DeviceType == opt.DeviceType)
		r += 100.0f;
	if ((c->Windowed != 0) == (opt.pp.Windowed != 0))
		r += 100.0f;
	if (c->AdapterFormat == opt.AdapterFormat)
		r += 10.0f;
	else
		r += std::max(0.0f, 5.0f - (float)std::abs(Bits(c->AdapterFormat) - Bits(opt.AdapterFormat)));
	if ((opt.BehaviorFlags & kVpMask) && CapsAllowVp(c->pDeviceInfo->Caps, opt.BehaviorFlags))
		r += 1.0f;
	if (c->Windowed || HasMode(c, opt.pp.BackBufferWidth, opt.pp.BackBufferHeight, 0, false))
		r += 1.0f;
	if (c->BackBufferFormat == opt.pp.BackBufferFormat) {
		r += 10.0f;
	} else {
		r +=
		    std::max(0.0f, 5.0f - (float)std::abs(Bits(c->BackBufferFormat) - Bits(opt.pp.BackBufferFormat)));
		// Small enough only to separate back-buffer formats of equal colour depth, favouring the
		// one with the wanted alpha bits.
		if (DXUTGetAlphaChannelBits(c->BackBufferFormat) != DXUTGetAlphaChannelBits(opt.pp.BackBufferFormat))
			r -= 0.1f;
	}
	int ms = MultiSampleIndex(c, opt.pp.MultiSampleType);
	if (ms >= 0 && opt.pp.MultiSampleQuality < c->multiSampleQualityList[ms])
		r += 1.0f;
	if (c->depthStencilFormatList.Contains(opt.pp.AutoDepthStencilFormat))
		r += 1.0f;
	if (!c->Windowed && HasRefresh(c, opt.pp.FullScreen_RefreshRateInHz))
		r += 1.0f;
	if (c->presentIntervalList.Contains(opt.pp.PresentationInterval))
		r += 1.0f;
	return r;
}

// Identity and formats come from the chosen combination; everything else starts from the optimal
// settings and is then fitted to what the combination offers. The window handle always comes from
// the input.
DXUTD3D9DeviceSettings BuildValid(CD3D9EnumDeviceSettingsCombo *c, const DXUTD3D9DeviceSettings &in,
                                  const DXUTD3D9DeviceSettings &opt, const DXUTMatchOptions &o)
{
	DXUTD3D9DeviceSettings s = opt;
	s.AdapterOrdinal = c->AdapterOrdinal;
	s.DeviceType = c->DeviceType;
	s.AdapterFormat = c->AdapterFormat;
	s.pp.BackBufferFormat = c->BackBufferFormat;
	s.pp.Windowed = c->Windowed;
	s.pp.hDeviceWindow = in.pp.hDeviceWindow;

	// Vertex processing: the wanted kind when the device allows it, else software.
	CD3D9Enumeration *e = DXUTGetD3D9Enumeration();
	bool sw, hw, pure, mixed;
	// What the enumeration permits, which is separate from what the device can do; the wanted kind
	// must pass both tests.
	e->GetPossibleVertexProcessingList(&sw, &hw, &pure, &mixed);
	DWORD vp = opt.BehaviorFlags & kVpMask;
	// The hardware clause excludes pure device, so hardware plus pure is refused when pure is not
	// permitted, even if hardware is. The fallback below then drops the pure flag and can still
	// choose hardware.
	bool allowed = CapsAllowVp(c->pDeviceInfo->Caps, vp) &&
	               (((vp & D3DCREATE_PUREDEVICE) && pure) ||
	                ((vp & D3DCREATE_HARDWARE_VERTEXPROCESSING) && hw && !(vp & D3DCREATE_PUREDEVICE)) ||
	                ((vp & D3DCREATE_MIXED_VERTEXPROCESSING) && mixed) ||
	                ((vp & D3DCREATE_SOFTWARE_VERTEXPROCESSING) && sw));
	if (!allowed)
		vp = (hw && CapsAllowVp(c->pDeviceInfo->Caps, D3DCREATE_HARDWARE_VERTEXPROCESSING))
		         ? D3DCREATE_HARDWARE_VERTEXPROCESSING
		         : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
	s.BehaviorFlags = (opt.BehaviorFlags & ~kVpMask) | vp;

	// Resolution: any size in a window; full screen takes a display mode of the adapter format.
	if (c->Windowed) {
		// A zero in either dimension replaces both, so the default keeps its shape.
		if (s.pp.BackBufferWidth == 0 || s.pp.BackBufferHeight == 0) {
			s.pp.BackBufferWidth = 640;
			s.pp.BackBufferHeight = 480;
		}
		// Direct3D 9 requires a refresh rate of 0 for windowed devices.
		s.pp.FullScreen_RefreshRateInHz = 0;
	} else {
		CGrowableArray<D3DDISPLAYMODE> &modes = c->pAdapterInfo->displayModeList;
		int best = -1;
		long long bestDist = 0;
		for (int i = 0; i < modes.GetSize(); i++) {
			const D3DDISPLAYMODE &m = modes[i];
			if (m.Format != c->AdapterFormat)
				continue;
			// Widening to a signed 64-bit type before subtracting lets a smaller mode give a
			// negative difference instead of wrapping round.
			long long d = std::llabs((long long)m.Width - opt.pp.BackBufferWidth) +
			              std::llabs((long long)m.Height - opt.pp.BackBufferHeight);
			// The factor 1000 puts size ahead of refresh rate. For a wanted 1280x720 at 60 Hz,
			// 1280x720 at 75 Hz scores 15 while 1280x768 at 60 Hz scores 48000.
			d = d * 1000 + std::llabs((long long)m.RefreshRate - opt.pp.FullScreen_RefreshRateInHz);
			if (best < 0 || d < bestDist) {
				best = i;
				bestDist = d;
			}
		}
		// With no mode in the adapter format, the optimal size and rate stay as they are.
		if (best >= 0) {
			UINT w = modes[best].Width, h = modes[best].Height;
			s.pp.BackBufferWidth = w;
			s.pp.BackBufferHeight = h;
			// Among the modes of that size, the refresh rate nearest the wanted one.
			UINT rate = modes[best].RefreshRate;
			for (int i = 0; i < modes.GetSize(); i++)
				if (modes[i].Format == c->AdapterFormat && modes[i].Width == w && modes[i].Height == h &&
				    modes[i].RefreshRate == opt.pp.FullScreen_RefreshRateInHz)
					rate = modes[i].RefreshRate;
			s.pp.FullScreen_RefreshRateInHz = rate;
		}
	}

	// Clamped to 1 through D3DPRESENT_BACK_BUFFERS_MAX, so a requested 0 becomes 1.
	s.pp.BackBufferCount =
	    std::min<UINT>(std::max<UINT>(opt.pp.BackBufferCount, 1), D3DPRESENT_BACK_BUFFERS_MAX);

	// Depth/stencil: nearest depth bits, then nearest stencil bits; first in list order on a tie.
	int wantDepth, wantStencil;
	WantedDepthStencil(opt, o, &wantDepth, &wantStencil);
	// Must be settled before multisampling, because the conflict test there depends on the final
	// depth format and on whether there is a depth buffer at all.
	if (c->depthStencilFormatList.GetSize() == 0) {
		s.pp.EnableAutoDepthStencil = FALSE;
	} else if (s.pp.EnableAutoDepthStencil) {
		int best = -1, bestScore = 0;
		for (int i = 0; i < c->depthStencilFormatList.GetSize(); i++) {
			D3DFORMAT f = c->depthStencilFormatList[i];
			if (o.eDepthFormat == DXUTMT_PRESERVE_INPUT && (int)DXUTGetDepthBits(f) != wantDepth)
				continue;
			if (o.eStencilFormat == DXUTMT_PRESERVE_INPUT && (int)DXUTGetStencilBits(f) != wantStencil)
				continue;
			// One depth bit outweighs any stencil difference, which is at most 8. Wanting 32 and
			// 0, D24X8 scores 800, D24S8 808 and D16 1600, so D24X8 is taken.
			int score = std::abs((int)DXUTGetDepthBits(f) - wantDepth) * 100 +
			            std::abs((int)DXUTGetStencilBits(f) - wantStencil);
			if (best < 0 || score < bestScore) {
				best = i;
				bestScore = score;
			}
		}
		s.pp.AutoDepthStencilFormat =
		    best >= 0 ? c->depthStencilFormatList[best] : c->depthStencilFormatList[0];
	}

	// Multisampling: the wanted type when offered (and free of conflict), else the highest below it.
	D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE;
	DWORD quality = 0;
	for (int i = 0; i < c->multiSampleTypeList.GetSize(); i++) {
		D3DMULTISAMPLE_TYPE t = c->multiSampleTypeList[i];
		if (t > opt.pp.MultiSampleType)
			continue;
		if (s.pp.EnableAutoDepthStencil && Conflicts(c, s.pp.AutoDepthStencilFormat, t))
			continue;
		// Keeps the highest type that passed, whatever the list order. If none passes, the result
		// stays at no multisampling with quality 0.
		if (t >= ms) {
			ms = t;
			DWORD count = c->multiSampleQualityList[i];
			// Lowers the wanted quality to the last valid level: 3 with a count of 2 gives 1. The
			// zero test keeps the unsigned count - 1 from wrapping to a huge value.
			quality = count == 0 ? 0 : std::min(opt.pp.MultiSampleQuality, count - 1);
		}
	}
	s.pp.MultiSampleType = ms;
	s.pp.MultiSampleQuality = quality;

	// Direct3D 9 accepts only the discard swap effect with multisampling, so this has to follow
	// the final choice of type. An out-of-range effect is replaced as well.
	if (s.pp.SwapEffect < D3DSWAPEFFECT_DISCARD || s.pp.SwapEffect > D3DSWAPEFFECT_COPY ||
	    ms != D3DMULTISAMPLE_NONE)
		s.pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
	// A multisampled back buffer cannot be lockable in Direct3D 9, so the flag is dropped even if
	// the input asked for it.
	if (ms != D3DMULTISAMPLE_NONE)
		s.pp.Flags &= ~(DWORD)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

	// An interval that is not offered becomes the default one, then the first in the list, then 0
	// if the list is empty.
	if (!c->presentIntervalList.Contains(s.pp.PresentationInterval))
		s.pp.PresentationInterval = c->presentIntervalList.Contains(D3DPRESENT_INTERVAL_DEFAULT)
		                                ? D3DPRESENT_INTERVAL_DEFAULT
		                                : (c->presentIntervalList.GetSize() ? c->presentIntervalList[0] : 0);
	return s;
}

} // namespace

HRESULT DXUTFindValidDeviceSettings(DXUTDeviceSettings *pOut, DXUTDeviceSettings *pIn,
                                    DXUTMatchOptions *pMatchOptions)
{
	if (!pOut)
		return E_INVALIDARG;
	// Has to come first, because BuildOptimal calls the Direct3D object without a null check.
	if (FAILED(DXUT_PrepareD3D9()))
		return DXUTERR_NODIRECT3D;
	CD3D9Enumeration *e = DXUTGetD3D9Enumeration();
	if (!e || !e->HasEnumerated())
		return DXUTERR_NOCOMPATIBLEDEVICES;

	// A null options or input pointer is treated as an all-zero structure.
	DXUTMatchOptions o = {};
	if (pMatchOptions)
		o = *pMatchOptions;
	DXUTDeviceSettings in = {};
	if (pIn)
		in = *pIn;
	DXUTD3D9DeviceSettings opt = BuildOptimal(in.d3d9, o);

	CD3D9EnumDeviceSettingsCombo *best = nullptr;
	// Below any possible rank, the lowest being about -0.1 from the alpha penalty, so the first
	// combination to pass the filter is always accepted.
	float bestRank = -1.0f;
	CGrowableArray<CD3D9EnumAdapterInfo *> *adapters = e->GetAdapterInfoList();
	for (int a = 0; a < adapters->GetSize(); a++) {
		CD3D9EnumAdapterInfo *ai = (*adapters)[a];
		for (int d = 0; d < ai->deviceInfoList.GetSize(); d++) {
			CD3D9EnumDeviceInfo *di = ai->deviceInfoList[d];
			for (int k = 0; k < di->deviceSettingsComboList.GetSize(); k++) {
				CD3D9EnumDeviceSettingsCombo *c = di->deviceSettingsComboList[k];
				if (!MeetsPreserve(c, in.d3d9, o))
					continue;
				float r = Rank(c, opt);
				if (r > bestRank) {
					bestRank = r;
					best = c;
				}
			}
		}
	}
	if (!best)
		return DXUTERR_NOCOMPATIBLEDEVICES;

	// Built in a local copy, so pOut may point to the same structure as pIn, and every failure
	// return leaves *pOut untouched.
	DXUTDeviceSettings out = in;
	out.ver = DXUT_D3D9_DEVICE;
	out.d3d9 = BuildValid(best, in.d3d9, opt, o);
	*pOut = out;
	return S_OK;
}
