// DXUTenum.h: what devices can be made: adapters, display modes, device types, format
// combinations, depth/stencil formats and multisample types; and the search that turns wanted
// device settings into valid ones. Platform layer (dxut). Adapters and display modes come from
// SDL's displays; formats and capabilities from the Direct3D object. Results are deterministic:
// the same machine and the same input give the same answer.
#pragma once

#include <climits>

#include "platform/d3d9/d3d9.h"
#include "platform/dxut/DXUTmisc.h"

struct DXUTDeviceSettings;

typedef bool (*LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE)(D3DCAPS9 *pCaps, D3DFORMAT AdapterFormat,
                                                     D3DFORMAT BackBufferFormat, bool bWindowed,
                                                     void *pUserContext);

class CD3D9EnumDeviceInfo;
class CD3D9EnumDeviceSettingsCombo;

// A depth/stencil format and a multisample type that cannot be used together.
struct CD3D9EnumDSMSConflict
{
	D3DFORMAT DSFormat;
	D3DMULTISAMPLE_TYPE MSType;
};

// One display adapter (one SDL display) and its display modes.
class CD3D9EnumAdapterInfo
{
  public:
	~CD3D9EnumAdapterInfo();
	UINT AdapterOrdinal = 0;
	D3DADAPTER_IDENTIFIER9 AdapterIdentifier = {};
	WCHAR szUniqueDescription[256] = {};
	// Editable: callers may remove modes they never want offered (smallest first order kept).
	CGrowableArray<D3DDISPLAYMODE> displayModeList;
	CGrowableArray<CD3D9EnumDeviceInfo *> deviceInfoList; // owned
};

// One device type on one adapter, with its capabilities and format combinations.
class CD3D9EnumDeviceInfo
{
  public:
	~CD3D9EnumDeviceInfo();
	UINT AdapterOrdinal = 0;
	D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
	D3DCAPS9 Caps = {};
	CGrowableArray<CD3D9EnumDeviceSettingsCombo *> deviceSettingsComboList; // owned
};

// One usable (adapter format, back-buffer format, windowed) combination of a device.
class CD3D9EnumDeviceSettingsCombo
{
  public:
	UINT AdapterOrdinal = 0;
	D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
	D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
	D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
	BOOL Windowed = FALSE;
	CGrowableArray<D3DFORMAT> depthStencilFormatList;
	CGrowableArray<D3DMULTISAMPLE_TYPE> multiSampleTypeList;
	CGrowableArray<DWORD> multiSampleQualityList; // quality count per multisample type
	CGrowableArray<UINT> presentIntervalList;
	CGrowableArray<CD3D9EnumDSMSConflict> DSMSConflictList;
	CD3D9EnumAdapterInfo *pAdapterInfo = nullptr;
	CD3D9EnumDeviceInfo *pDeviceInfo = nullptr;
};

class CD3D9Enumeration
{
  public:
	CD3D9Enumeration();
	~CD3D9Enumeration();

	// Lists everything the Direct3D object `d3d` offers (not referenced: it must outlive the
	// enumeration), keeping only combinations the callback accepts (all when null). Replaces an
	// earlier enumeration. E_FAIL without a Direct3D object.
	HRESULT Enumerate(IDirect3D9 *d3d, LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE isAcceptable = nullptr,
	                  void *pUserContext = nullptr);
	bool HasEnumerated() const { return m_bHasEnumerated; }

	CGrowableArray<CD3D9EnumAdapterInfo *> *GetAdapterInfoList() { return &m_AdapterInfoList; }
	CD3D9EnumAdapterInfo *GetAdapterInfo(UINT AdapterOrdinal);                      // null: none
	CD3D9EnumDeviceInfo *GetDeviceInfo(UINT AdapterOrdinal, D3DDEVTYPE DeviceType); // null: none
	CD3D9EnumDeviceSettingsCombo *GetDeviceSettingsCombo(UINT AdapterOrdinal, D3DDEVTYPE DeviceType,
	                                                     D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat,
	                                                     BOOL Windowed);

	// Which vertex-processing kinds the search may use (all four by default).
	void GetPossibleVertexProcessingList(bool *pbSoftwareVP, bool *pbHardwareVP, bool *pbPureHarewareVP,
	                                     bool *pbMixedVP);
	void SetPossibleVertexProcessingList(bool bSoftwareVP, bool bHardwareVP, bool bPureHarewareVP,
	                                     bool bMixedVP);
	// Limits applied by the next Enumerate.
	void SetResolutionMinMax(UINT nMinWidth, UINT nMinHeight, UINT nMaxWidth, UINT nMaxHeight);
	void SetRefreshMinMax(UINT nMin, UINT nMax);
	void SetMultisampleQualityMax(UINT nMax);
	CGrowableArray<D3DFORMAT> *GetPossibleDepthStencilFormatList() { return &m_DepthStencilPossibleList; }
	CGrowableArray<D3DMULTISAMPLE_TYPE> *GetPossibleMultisampleTypeList() { return &m_MultiSampleTypeList; }
	CGrowableArray<UINT> *GetPossiblePresentIntervalList() { return &m_PresentIntervalList; }
	void ResetPossibleDepthStencilFormats();
	void ResetPossibleMultisampleTypeList();
	void ResetPossiblePresentIntervalList();
	void ClearAdapterInfoList();

  private:
	HRESULT EnumerateDevices(CD3D9EnumAdapterInfo *pAdapterInfo,
	                         CGrowableArray<D3DFORMAT> *pAdapterFormatList);
	HRESULT EnumerateDeviceCombos(CD3D9EnumAdapterInfo *pAdapterInfo, CD3D9EnumDeviceInfo *pDeviceInfo,
	                              CGrowableArray<D3DFORMAT> *pAdapterFormatList);
	void BuildDepthStencilFormatList(CD3D9EnumDeviceSettingsCombo *pCombo);
	void BuildMultiSampleTypeList(CD3D9EnumDeviceSettingsCombo *pCombo);
	void BuildDSMSConflictList(CD3D9EnumDeviceSettingsCombo *pCombo);
	void BuildPresentIntervalList(CD3D9EnumDeviceInfo *pDeviceInfo, CD3D9EnumDeviceSettingsCombo *pCombo);

	IDirect3D9 *m_pD3D = nullptr;
	LPDXUTCALLBACKISD3D9DEVICEACCEPTABLE m_IsD3D9DeviceAcceptableFunc = nullptr;
	void *m_pIsD3D9DeviceAcceptableFuncUserContext = nullptr;
	bool m_bHasEnumerated = false;
	bool m_bRequirePostPixelShaderBlending = true;
	CGrowableArray<D3DFORMAT> m_DepthStencilPossibleList;
	CGrowableArray<D3DMULTISAMPLE_TYPE> m_MultiSampleTypeList;
	CGrowableArray<UINT> m_PresentIntervalList;
	bool m_bSoftwareVP = true, m_bHardwareVP = true, m_bPureHarewareVP = true, m_bMixedVP = true;
	UINT m_nMinWidth = 0, m_nMaxWidth = UINT_MAX, m_nMinHeight = 0, m_nMaxHeight = UINT_MAX;
	UINT m_nRefreshMin = 0, m_nRefreshMax = UINT_MAX;
	UINT m_nMultisampleQualityMax = 0xFFFF;
	CGrowableArray<CD3D9EnumAdapterInfo *> m_AdapterInfoList; // owned
};

// The framework's enumeration, enumerated on first use (and again when bForceEnumerate).
CD3D9Enumeration *DXUTGetD3D9Enumeration(bool bForceEnumerate = false);

// How DXUTFindValidDeviceSettings treats each field of the wanted settings:
// IGNORE uses the framework's default, PRESERVE must be met exactly (else the search fails),
// CLOSEST_TO_INPUT prefers the nearest available value.
enum DXUT_MATCH_TYPE
{
	DXUTMT_IGNORE_INPUT = 0,
	DXUTMT_PRESERVE_INPUT,
	DXUTMT_CLOSEST_TO_INPUT
};

struct DXUTMatchOptions
{
	DXUT_MATCH_TYPE eAPIVersion;
	DXUT_MATCH_TYPE eAdapterOrdinal;
	DXUT_MATCH_TYPE eOutput;
	DXUT_MATCH_TYPE eDeviceType;
	DXUT_MATCH_TYPE eWindowed;
	DXUT_MATCH_TYPE eAdapterFormat;
	DXUT_MATCH_TYPE eVertexProcessing;
	DXUT_MATCH_TYPE eResolution;
	DXUT_MATCH_TYPE eBackBufferFormat;
	DXUT_MATCH_TYPE eBackBufferCount;
	DXUT_MATCH_TYPE eMultiSample;
	DXUT_MATCH_TYPE eSwapEffect;
	DXUT_MATCH_TYPE eDepthFormat;
	DXUT_MATCH_TYPE eStencilFormat;
	DXUT_MATCH_TYPE ePresentFlags;
	DXUT_MATCH_TYPE eRefreshRate;
	DXUT_MATCH_TYPE ePresentInterval;
};

// Fills *pOut with valid settings closest to *pIn under the match options (pIn null: all
// defaults; pMatchOptions null: everything ignored). pOut may equal pIn. Returns S_OK, or
// DXUTERR_NOCOMPATIBLEDEVICES when nothing meets the PRESERVE options, DXUTERR_NODIRECT3D
// without a Direct3D object, E_INVALIDARG when pOut is null. *pOut is untouched on failure.
HRESULT DXUTFindValidDeviceSettings(DXUTDeviceSettings *pOut, DXUTDeviceSettings *pIn = nullptr,
                                    DXUTMatchOptions *pMatchOptions = nullptr);
