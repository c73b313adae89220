// DXUTenum.cpp: the device enumeration (see DXUTenum.h). Everything is asked of the Direct3D
// object (which reads SDL's displays), in fixed orders, so the lists are deterministic.
#include "platform/dxut/DXUTenum.h"

#include <algorithm>
#include <cstdio>

#include "platform/dxut/DXUT.h"
#include "platform/win32/win_text.h"

namespace {

// Asks the Direct3D object what it supports and keeps the answers as a tree of adapters, device
// types and format combinations that the lookups at the end search. Enumerate drops the old tree,
// gathers each adapter's modes and formats, then passes them down through EnumerateDevices to
// EnumerateDeviceCombos, which tests each combination and fills its lists. A branch that ends up
// empty is deleted instead of stored. The limits and candidate lists are read during this walk, so
// they must be set before Enumerate. Pointers into the tree die at the next successful Enumerate
// or at ClearAdapterInfoList.
const D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
// Combinations are stored in this order within each adapter format, so reordering the table
// reorders the results.
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                        D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

// Strict ordering for std::sort: width, then height, format and refresh rate. In one format,
// 800x600 at 60 Hz comes before 800x600 at 75 Hz, and both come before 1024x768.
bool ModeLess(const D3DDISPLAYMODE &a, const D3DDISPLAYMODE &b)
{
	if (a.Width != b.Width)
		return a.Width < b.Width;
	if (a.Height != b.Height)
		return a.Height < b.Height;
	if (a.Format != b.Format)
		return a.Format < b.Format;
	return a.RefreshRate < b.RefreshRate;
}

} // namespace

// The list holds raw pointers, so the devices are deleted one by one; each device then deletes its
// own combinations.
CD3D9EnumAdapterInfo::~CD3D9EnumAdapterInfo()
{
	for (int i = 0; i < deviceInfoList.GetSize(); i++)
		delete deviceInfoList[i];
	deviceInfoList.RemoveAll();
}

// A combination's pAdapterInfo and pDeviceInfo only point back up the tree, so nothing is freed
// through them.
CD3D9EnumDeviceInfo::~CD3D9EnumDeviceInfo()
{
	for (int i = 0; i < deviceSettingsComboList.GetSize(); i++)
		delete deviceSettingsComboList[i];
	deviceSettingsComboList.RemoveAll();
}

// Fills the candidate lists so that Enumerate works without setup. With an empty multisample list
// every combination would be dropped.
CD3D9Enumeration::CD3D9Enumeration()
{
	ResetPossibleDepthStencilFormats();
	ResetPossibleMultisampleTypeList();
	ResetPossiblePresentIntervalList();
}

CD3D9Enumeration::~CD3D9Enumeration()
{
	ClearAdapterInfoList();
}

// Frees the whole tree through the nested destructors. HasEnumerated keeps its answer, since the
// flag is not touched here.
void CD3D9Enumeration::ClearAdapterInfoList()
{
	for (int i = 0; i < m_AdapterInfoList.GetSize(); i++)
		delete m_AdapterInfoList[i];
	m_AdapterInfoList.RemoveAll();
}

// Discards any edits a caller made to the list. The order here carries over into each
// combination's depthStencilFormatList.
void CD3D9Enumeration::ResetPossibleDepthStencilFormats()
{
	m_DepthStencilPossibleList.RemoveAll();
	const D3DFORMAT f[] = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
	for (D3DFORMAT x : f)
		m_DepthStencilPossibleList.Add(x);
}

void CD3D9Enumeration::ResetPossibleMultisampleTypeList()
{
	m_MultiSampleTypeList.RemoveAll();
	// The enum values run without gaps: 0 is no multisampling, 1 is the non-maskable type, and 2
	// to 16 are sample counts.
	for (int t = 0; t <= 16; t++)
		m_MultiSampleTypeList.Add((D3DMULTISAMPLE_TYPE)t);
}

void CD3D9Enumeration::ResetPossiblePresentIntervalList()
{
	m_PresentIntervalList.RemoveAll();
	const UINT p[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
	                  D3DPRESENT_INTERVAL_TWO,       D3DPRESENT_INTERVAL_THREE,   D3DPRESENT_INTERVAL_FOUR};
	for (UINT x : p)
		m_PresentIntervalList.Add(x);
}

// A null pointer skips that flag, so a caller can ask for just one.
void CD3D9Enumeration::GetPossibleVertexProcessingList(bool *sw, bool *hw, bool *pure, bool *mixed)
{
	if (sw)
		*sw = m_bSoftwareVP;
	if (hw)
		*hw = m_bHardwareVP;
	if (pure)
		*pure = m_bPureHarewareVP;
	if (mixed)
		*mixed = m_bMixedVP;
}

// Only stores the flags. The enumeration walk does not read them, so changing them needs no new
// Enumerate.
void CD3D9Enumeration::SetPossibleVertexProcessingList(bool sw, bool hw, bool pure, bool mixed)
{
	m_bSoftwareVP = sw;
	m_bHardwareVP = hw;
	m_bPureHarewareVP = pure;
	m_bMixedVP = mixed;
}

// Both bounds are inclusive. Modes already listed stay until the next Enumerate.
void CD3D9Enumeration::SetResolutionMinMax(UINT minW, UINT minH, UINT maxW, UINT maxH)
{
	m_nMinWidth = minW;
	m_nMinHeight = minH;
	m_nMaxWidth = maxW;
	m_nMaxHeight = maxH;
}

void CD3D9Enumeration::SetRefreshMinMax(UINT nMin, UINT nMax)
{
	m_nRefreshMin = nMin;
	m_nRefreshMax = nMax;
}

// The cap keeps the later "+ 1" in BuildMultiSampleTypeList from wrapping: UINT_MAX + 1 would give
// 0, while 0xFFFF + 1 gives 0x10000.
void CD3D9Enumeration::SetMultisampleQualityMax(UINT nMax)
{
	m_nMultisampleQualityMax = std::min(nMax, 0xFFFFu);
}

HRESULT CD3D9Enumeration::Enumerate(IDirect3D9 *d3d, LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE isAcceptable,
                                    void *pUserContext)
{
	m_pD3D = d3d;
	// Fails before the list is cleared, so an earlier enumeration's results stay in place.
	if (!m_pD3D)
		return E_FAIL;
	// Set before the walk, so it is true even when no adapter survives.
	m_bHasEnumerated = true;
	m_IsD3D9DeviceAcceptableFunc = isAcceptable;
	m_pIsD3D9DeviceAcceptableFuncUserContext = pUserContext;
	ClearAdapterInfoList();

	UINT adapters = m_pD3D->GetAdapterCount();
	for (UINT a = 0; a < adapters; a++) {
		CD3D9EnumAdapterInfo *info = new CD3D9EnumAdapterInfo;
		info->AdapterOrdinal = a;
		m_pD3D->GetAdapterIdentifier(a, 0, &info->AdapterIdentifier);

		// Distinct formats of the modes that pass the limits, in the order found; a format whose
		// modes are all filtered out is not added here.
		CGrowableArray<D3DFORMAT> adapterFormats;
		for (D3DFORMAT f : kAdapterFormats) {
			UINT n = m_pD3D->GetAdapterModeCount(a, f);
			for (UINT m = 0; m < n; m++) {
				D3DDISPLAYMODE mode;
				if (FAILED(m_pD3D->EnumAdapterModes(a, f, m, &mode)))
					continue;
				if (mode.Width < m_nMinWidth || mode.Height < m_nMinHeight || mode.Width > m_nMaxWidth ||
				    mode.Height > m_nMaxHeight || mode.RefreshRate < m_nRefreshMin ||
				    mode.RefreshRate > m_nRefreshMax)
					continue;
				info->displayModeList.Add(mode);
				if (!adapterFormats.Contains(mode.Format))
					adapterFormats.Add(mode.Format);
			}
		}
		D3DDISPLAYMODE desktop;
		// The desktop format is added even when none of its modes passed, because windowed
		// combinations depend on it.
		if (SUCCEEDED(m_pD3D->GetAdapterDisplayMode(a, &desktop)) && !adapterFormats.Contains(desktop.Format))
			adapterFormats.Add(desktop.Format);
		std::sort(info->displayModeList.GetData(),
		          info->displayModeList.GetData() + info->displayModeList.GetSize(), ModeLess);

		// A dropped adapter leaves no gap, so list index and ordinal can differ: if adapter 0 is
		// dropped, adapter 1 sits at index 0.
		if (FAILED(EnumerateDevices(info, &adapterFormats)) || info->deviceInfoList.GetSize() == 0) {
			delete info;
			continue;
		}
		m_AdapterInfoList.Add(info);
	}

	// Descriptions name the adapter; a repeated one gets its ordinal so each stays unique.
	for (int i = 0; i < m_AdapterInfoList.GetSize(); i++) {
		CD3D9EnumAdapterInfo *ai = m_AdapterInfoList[i];
		std::u16string d = WIN_Utf8ToUtf16(ai->AdapterIdentifier.Description);
		bool repeated = false;
		// Compares the identifiers, not the finished text, so every copy gets a suffix: two
		// adapters named "X" become "X (#0)" and "X (#1)".
		for (int j = 0; j < m_AdapterInfoList.GetSize(); j++)
			if (j != i && !strcmp(ai->AdapterIdentifier.Description,
			                      m_AdapterInfoList[j]->AdapterIdentifier.Description))
				repeated = true;
		if (repeated) {
			char num[16];
			// The longest result is 3 + 10 digits + 1 characters plus the terminator, 15 in all,
			// which fits.
			snprintf(num, sizeof num, " (#%u)", ai->AdapterOrdinal);
			d += WIN_Utf8ToUtf16(num);
		}
		// Leaves room for the terminator in the 256-unit array.
		size_t n = std::min(d.size(), (size_t)255);
		std::copy(d.begin(), d.begin() + n, ai->szUniqueDescription);
		ai->szUniqueDescription[n] = 0;
	}
	return S_OK;
}

// Returns S_OK even when no device type works; the caller detects that by the empty
// deviceInfoList.
HRESULT CD3D9Enumeration::EnumerateDevices(CD3D9EnumAdapterInfo *pAdapterInfo,
                                           CGrowableArray<D3DFORMAT> *pAdapterFormatList)
{
	for (D3DDEVTYPE t : kDeviceTypes) {
		CD3D9EnumDeviceInfo *di = new CD3D9EnumDeviceInfo;
		di->AdapterOrdinal = pAdapterInfo->AdapterOrdinal;
		di->DeviceType = t;
		if (FAILED(m_pD3D->GetDeviceCaps(pAdapterInfo->AdapterOrdinal, t, &di->Caps))) {
			delete di;
			continue;
		}
		EnumerateDeviceCombos(pAdapterInfo, di, pAdapterFormatList);
		if (di->deviceSettingsComboList.GetSize() == 0) {
			delete di;
			continue;
		}
		pAdapterInfo->deviceInfoList.Add(di);
	}
	return S_OK;
}

HRESULT CD3D9Enumeration::EnumerateDeviceCombos(CD3D9EnumAdapterInfo *pAdapterInfo,
                                                CD3D9EnumDeviceInfo *pDeviceInfo,
                                                CGrowableArray<D3DFORMAT> *pAdapterFormatList)
{
	UINT a = pAdapterInfo->AdapterOrdinal;
	// Zeroed so that a failed query leaves D3DFMT_UNKNOWN, which matches none of the known formats
	// and so rules out their windowed combinations.
	D3DDISPLAYMODE desktop = {};
	m_pD3D->GetAdapterDisplayMode(a, &desktop);
	for (int i = 0; i < pAdapterFormatList->GetSize(); i++) {
		D3DFORMAT af = (*pAdapterFormatList)[i];
		for (D3DFORMAT bb : kBackBufferFormats) {
			for (int windowed = 0; windowed < 2; windowed++) {
				// A window shares the desktop, so its adapter format is the desktop's.
				if (windowed && af != desktop.Format)
					continue;
				if (!windowed) {
					// A format that came only from the desktop may have no listed mode, and full
					// screen needs one.
					bool hasMode = false;
					for (int m = 0; m < pAdapterInfo->displayModeList.GetSize(); m++)
						if (pAdapterInfo->displayModeList[m].Format == af)
							hasMode = true;
					if (!hasMode)
						continue;
				}
				if (FAILED(m_pD3D->CheckDeviceType(a, pDeviceInfo->DeviceType, af, bb, windowed)))
					continue;
				if (m_bRequirePostPixelShaderBlending &&
				    FAILED(m_pD3D->CheckDeviceFormat(a, pDeviceInfo->DeviceType, af,
				                                     D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
				                                     D3DRTYPE_TEXTURE, bb)))
					continue;
				// Asked last, so the application's callback sees only combinations that Direct3D
				// has already accepted.
				if (m_IsD3D9DeviceAcceptableFunc &&
				    !m_IsD3D9DeviceAcceptableFunc(&pDeviceInfo->Caps, af, bb, windowed != 0,
				                                  m_pIsD3D9DeviceAcceptableFuncUserContext))
					continue;
				CD3D9EnumDeviceSettingsCombo *c = new CD3D9EnumDeviceSettingsCombo;
				c->AdapterOrdinal = a;
				c->DeviceType = pDeviceInfo->DeviceType;
				c->AdapterFormat = af;
				c->BackBufferFormat = bb;
				c->Windowed = windowed;
				c->pAdapterInfo = pAdapterInfo;
				c->pDeviceInfo = pDeviceInfo;
				BuildDepthStencilFormatList(c);
				BuildMultiSampleTypeList(c);
				// Not even the non-multisampled type was accepted, so the combination is unusable.
				// An empty depth/stencil list, by contrast, does not drop it.
				if (c->multiSampleTypeList.GetSize() == 0) {
					delete c;
					continue;
				}
				// Must run after the depth/stencil and multisample lists are built, since it pairs
				// their entries.
				BuildDSMSConflictList(c);
				BuildPresentIntervalList(pDeviceInfo, c);
				pDeviceInfo->deviceSettingsComboList.Add(c);
			}
		}
	}
	return S_OK;
}

// A format must pass twice: as a depth/stencil surface under the adapter format, and as a partner
// for this back-buffer format.
void CD3D9Enumeration::BuildDepthStencilFormatList(CD3D9EnumDeviceSettingsCombo *c)
{
	for (int i = 0; i < m_DepthStencilPossibleList.GetSize(); i++) {
		D3DFORMAT ds = m_DepthStencilPossibleList[i];
		if (SUCCEEDED(m_pD3D->CheckDeviceFormat(c->AdapterOrdinal, c->DeviceType, c->AdapterFormat,
		                                        D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, ds)) &&
		    SUCCEEDED(m_pD3D->CheckDepthStencilMatch(c->AdapterOrdinal, c->DeviceType, c->AdapterFormat,
		                                             c->BackBufferFormat, ds)))
			c->depthStencilFormatList.Add(ds);
	}
}

void CD3D9Enumeration::BuildMultiSampleTypeList(CD3D9EnumDeviceSettingsCombo *c)
{
	for (int i = 0; i < m_MultiSampleTypeList.GetSize(); i++) {
		DWORD quality = 0;
		D3DMULTISAMPLE_TYPE t = m_MultiSampleTypeList[i];
		if (SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(c->AdapterOrdinal, c->DeviceType,
		                                                 c->BackBufferFormat, c->Windowed, t, &quality))) {
			// The two lists are parallel: index i in one belongs to index i in the other, so both
			// must grow together.
			c->multiSampleTypeList.Add(t);
			// The stored value is a count of levels, while the limit is the highest level allowed,
			// hence the "+ 1". A limit of 0 with 4 levels reported stores 1, meaning level 0 only.
			c->multiSampleQualityList.Add(std::min<DWORD>(quality, m_nMultisampleQualityMax + 1));
		}
	}
}

// The multisample types were accepted for the back buffer only. Here each is tried with each depth
// format, and failing pairs are recorded; the quality count is not needed, so null is passed.
void CD3D9Enumeration::BuildDSMSConflictList(CD3D9EnumDeviceSettingsCombo *c)
{
	for (int i = 0; i < c->depthStencilFormatList.GetSize(); i++) {
		D3DFORMAT ds = c->depthStencilFormatList[i];
		for (int j = 0; j < c->multiSampleTypeList.GetSize(); j++) {
			D3DMULTISAMPLE_TYPE t = c->multiSampleTypeList[j];
			if (FAILED(m_pD3D->CheckDeviceMultiSampleType(c->AdapterOrdinal, c->DeviceType, ds, c->Windowed,
			                                              t, nullptr)))
				c->DSMSConflictList.Add(CD3D9EnumDSMSConflict{ds, t});
		}
	}
}

void CD3D9Enumeration::BuildPresentIntervalList(CD3D9EnumDeviceInfo *di, CD3D9EnumDeviceSettingsCombo *c)
{
	for (int i = 0; i < m_PresentIntervalList.GetSize(); i++) {
		UINT p = m_PresentIntervalList[i];
		// Intervals above one are full-screen only, and only when the caps list them.
		if (c->Windowed &&
		    (p == D3DPRESENT_INTERVAL_TWO || p == D3DPRESENT_INTERVAL_THREE || p == D3DPRESENT_INTERVAL_FOUR))
			continue;
		// D3DPRESENT_INTERVAL_DEFAULT is 0, so the mask test could never accept it and it is let
		// through by name. A windowed combination whose caps list immediate, one and two gets
		// immediate, default and one.
		if (p == D3DPRESENT_INTERVAL_DEFAULT || (di->Caps.PresentationIntervals & p))
			c->presentIntervalList.Add(p);
	}
}

// Searches by ordinal instead of indexing, because dropped adapters shift the list positions.
CD3D9EnumAdapterInfo *CD3D9Enumeration::GetAdapterInfo(UINT AdapterOrdinal)
{
	for (int i = 0; i < m_AdapterInfoList.GetSize(); i++)
		if (m_AdapterInfoList[i]->AdapterOrdinal == AdapterOrdinal)
			return m_AdapterInfoList[i];
	return nullptr;
}

CD3D9EnumDeviceInfo *CD3D9Enumeration::GetDeviceInfo(UINT AdapterOrdinal, D3DDEVTYPE DeviceType)
{
	CD3D9EnumAdapterInfo *ai = GetAdapterInfo(AdapterOrdinal);
	if (!ai)
		return nullptr;
	for (int i = 0; i < ai->deviceInfoList.GetSize(); i++)
		if (ai->deviceInfoList[i]->DeviceType == DeviceType)
			return ai->deviceInfoList[i];
	return nullptr;
}

CD3D9EnumDeviceSettingsCombo *
CD3D9Enumeration::GetDeviceSettingsCombo(UINT AdapterOrdinal, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                         D3DFORMAT BackBufferFormat, BOOL Windowed)
{
	CD3D9EnumDeviceInfo *di = GetDeviceInfo(AdapterOrdinal, DeviceType);
	if (!di)
		return nullptr;
	for (int i = 0; i < di->deviceSettingsComboList.GetSize(); i++) {
		CD3D9EnumDeviceSettingsCombo *c = di->deviceSettingsComboList[i];
		// Windowed is a BOOL, so both sides are reduced to true or false first; 1 and 2 then count
		// as equal.
		if (c->AdapterFormat == AdapterFormat && c->BackBufferFormat == BackBufferFormat &&
		    (c->Windowed != 0) == (Windowed != 0))
			return c;
	}
	return nullptr;
}
