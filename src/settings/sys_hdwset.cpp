// sys_hdwset.cpp: hardware detection, graphics caps, quality levels and the "hdw4.set" record.
// Settings, below the subsystems. Machine facts come from the platform layer (win_sysinfo); device facts
// from the Direct3D 9 layer's caps and format checks, so every answer here agrees with what
// the device will accept. The HDR float-texture check is the graphics layer's, called through
// the hook the shell installs.
#include "settings/sys_hdwset.h"

#include "platform/dxut/DXUTenum.h"
#include "platform/win32/win_sysinfo.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstring>
#include <strings.h>

// Keeps the saved hardware record, the device settings in use and the quality levels in shared
// globals, filled from the platform layer and Direct3D 9. The record is loaded or defaulted first,
// because the quality probe reads its noConfig, quality and deviceSettings. The probe then writes
// g_hdwDeviceSettings and g_hdwQuality, which the stencil and resolution changes edit on a copy
// and store only when DXUT accepts the result. Save copies these globals back into the record
// before writing it.
SYS_CHdwSet g_hdwSet;
SYS_gfx_caps_s g_gfxCaps;
int32_t g_gfxDetail[GFXDETAIL_COUNT];
DXUTDeviceSettings g_hdwDeviceSettings;
int g_hdwQuality;
// Only the leading entries, as many as SYS_ProbeQualityLevelsFor returned, hold settings accepted
// by the last probe.
DXUTDeviceSettings g_hdwQualityLevels[6];
uint8_t g_bAdvancedVideo[2] = {0, 1};
// May stay null: SYS_DetectGfxCaps then skips the call. Its return value is not used there, so a
// hook has to keep its result itself.
bool (*g_sysFloatTextureCheck)(const D3DCAPS9 &, D3DFORMAT, D3DFORMAT) = nullptr;
SYS_gfx_card_s g_gfxCards[10];
int g_gfxCardCount;

// Limits the card report and the assumed-memory message to the first SYS_DetectHardware call; the
// detection itself runs on each call.
static bool s_cardsLogged;

// ---- the record --------------------------------------------------------------------------

void SYS_CHdwSet::SetDefaults()
{
	// noConfig, quality, deviceSettings and reserved136 are not touched here, so a caller that
	// needs them in a known state sets them itself.
	fx = 1.0f;
	fxVol = 70.0f;
	music = 1.0f;
	musicVol = 60.0f;
	soundDevice = 0;
	reserved144 = 1;
	inputKind = 2;
	memset(detail, 0, sizeof(detail));
	// The guards must be in place before Validate runs below. With a wrong guard Validate would
	// call SetDefaults again, and the two would recurse without end.
	guardStart = HDWSET_GUARD;
	for (uint32_t &g : guardEnd)
		g = HDWSET_GUARD;
	Validate();
}

// The guard words stand first and last in the file image, so a record that was shifted or
// overwritten at either end shows up as a mismatch. One wrong word of the five is enough to put
// the defaults back.
void SYS_CHdwSet::Validate()
{
	if (guardStart != HDWSET_GUARD || guardEnd[0] != HDWSET_GUARD || guardEnd[1] != HDWSET_GUARD ||
	    guardEnd[2] != HDWSET_GUARD || guardEnd[3] != HDWSET_GUARD)
		SetDefaults();
}

namespace {

// Stores words lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
// There is no bounds check, so the caller's buffer must have room for every word written.
struct Writer
{
	uint8_t *p;
	void U32(uint32_t v)
	{
		p[0] = (uint8_t)v;
		p[1] = (uint8_t)(v >> 8);
		p[2] = (uint8_t)(v >> 16);
		p[3] = (uint8_t)(v >> 24);
		p += 4;
	}
	void F32(float f)
	{
		uint32_t v;
		// Copies the bit pattern; a cast would convert the value instead. 1.0f is stored as
		// 0x3F800000, not as 1.
		memcpy(&v, &f, 4);
		U32(v);
	}
};

struct Reader
{
	const uint8_t *p;
	uint32_t U32()
	{
		// The top byte is widened to unsigned before the shift, since a value of 0x80 or more
		// shifted by 24 would not fit a signed int. The lower three bytes fit as they are.
		const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
		p += 4;
		return v;
	}
	float F32()
	{
		const uint32_t v = U32();
		float f;
		memcpy(&f, &v, 4);
		return f;
	}
};

} // namespace

// The order of these calls is the file format. FromBytes reads the same words in the same order,
// so a field added, dropped or moved here has to change there too, together with HDWSET_FILE_SIZE.
void SYS_CHdwSet::ToBytes(uint8_t out[HDWSET_FILE_SIZE]) const
{
	Writer w{out};
	w.U32(guardStart);
	w.U32(noConfig);
	w.U32((uint32_t)quality);
	const DXUTD3D9DeviceSettings &d = deviceSettings.d3d9;
	w.U32((uint32_t)deviceSettings.ver);
	w.U32(d.AdapterOrdinal);
	w.U32((uint32_t)d.DeviceType);
	w.U32((uint32_t)d.AdapterFormat);
	w.U32(d.BehaviorFlags);
	w.U32(d.pp.BackBufferWidth);
	w.U32(d.pp.BackBufferHeight);
	w.U32((uint32_t)d.pp.BackBufferFormat);
	w.U32(d.pp.BackBufferCount);
	w.U32((uint32_t)d.pp.MultiSampleType);
	w.U32(d.pp.MultiSampleQuality);
	w.U32((uint32_t)d.pp.SwapEffect);
	w.U32(0); // GAP: the device window is a 32-bit handle on disk; a window is never kept
	w.U32((uint32_t)d.pp.Windowed);
	w.U32((uint32_t)d.pp.EnableAutoDepthStencil);
	w.U32((uint32_t)d.pp.AutoDepthStencilFormat);
	w.U32(d.pp.Flags);
	w.U32(d.pp.FullScreen_RefreshRateInHz);
	w.U32(d.pp.PresentationInterval);
	w.U32(deviceSettings.d3d10.CreateFlags);
	for (UINT r : deviceSettings.d3d10.Reserved)
		w.U32(r);
	for (int32_t v : detail)
		w.U32((uint32_t)v);
	w.U32(reserved136);
	w.U32(soundDevice);
	w.U32(reserved144);
	w.F32(fx);
	w.F32(fxVol);
	w.F32(music);
	w.F32(musicVol);
	w.U32(inputKind);
	for (uint32_t g : guardEnd)
		w.U32(g);
}

void SYS_CHdwSet::FromBytes(const uint8_t in[HDWSET_FILE_SIZE])
{
	Reader r{in};
	guardStart = r.U32();
	noConfig = r.U32();
	quality = (int32_t)r.U32();
	// Resets the whole structure first, so members that have no word in the file do not keep
	// values from an earlier record.
	deviceSettings = DXUTDeviceSettings{};
	DXUTD3D9DeviceSettings &d = deviceSettings.d3d9;
	deviceSettings.ver = (DXUTDeviceVersion)r.U32();
	d.AdapterOrdinal = r.U32();
	d.DeviceType = (D3DDEVTYPE)r.U32();
	d.AdapterFormat = (D3DFORMAT)r.U32();
	d.BehaviorFlags = r.U32();
	d.pp.BackBufferWidth = r.U32();
	d.pp.BackBufferHeight = r.U32();
	d.pp.BackBufferFormat = (D3DFORMAT)r.U32();
	d.pp.BackBufferCount = r.U32();
	d.pp.MultiSampleType = (D3DMULTISAMPLE_TYPE)r.U32();
	d.pp.MultiSampleQuality = r.U32();
	d.pp.SwapEffect = (D3DSWAPEFFECT)r.U32();
	// The call is still needed to step over the four bytes; without it Windowed and every later
	// field would be read one word too early.
	r.U32(); // the stored window handle means nothing in another run
	d.pp.hDeviceWindow = nullptr;
	d.pp.Windowed = (BOOL)r.U32();
	d.pp.EnableAutoDepthStencil = (BOOL)r.U32();
	d.pp.AutoDepthStencilFormat = (D3DFORMAT)r.U32();
	d.pp.Flags = r.U32();
	d.pp.FullScreen_RefreshRateInHz = r.U32();
	d.pp.PresentationInterval = r.U32();
	deviceSettings.d3d10.CreateFlags = r.U32();
	for (UINT &v : deviceSettings.d3d10.Reserved)
		v = r.U32();
	for (int32_t &v : detail)
		v = (int32_t)r.U32();
	reserved136 = r.U32();
	soundDevice = r.U32();
	reserved144 = r.U32();
	fx = r.F32();
	fxVol = r.F32();
	music = r.F32();
	musicVol = r.F32();
	inputKind = r.U32();
	for (uint32_t &g : guardEnd)
		g = r.U32();
}

// Gives 0 when the file was read and 1 when it was not. A null path, a missing or short file and a
// failed read all count as not loaded.
int SYS_CHdwSet::Load(const char16_t *path)
{
	static const uint8_t zero[HDWSET_FILE_SIZE] = {};
	// Clears the record before the file is looked at, so a failed load leaves it all zero, guards
	// included. noConfig is then 0 as well, which the probe would take as a saved configuration;
	// SYS_HdwSetLoadOrDefaults therefore sets it to 1 after a failure.
	FromBytes(zero);
	uint8_t bytes[HDWSET_FILE_SIZE] = {};
	// A shorter file would leave zeros in the device settings that the probe then takes as a
	// valid record: it counts as not loaded.
	if (!path || !SYS_FileIsPresent(path) || SYS_FileGetSize(path) < HDWSET_FILE_SIZE ||
	    SYS_FileLoadRaw(path, bytes, HDWSET_FILE_SIZE, -1) != 0)
		return 1;
	FromBytes(bytes);
	Validate();
	// Copied after Validate, so a record with bad guards hands over the cleared details rather
	// than those from the file. A failed load returns earlier and leaves g_gfxDetail alone.
	memcpy(g_gfxDetail, detail, sizeof(detail));
	return 0;
}

// The live globals win over whatever the record held for these fields. Sound, input and guard
// values are written as the record has them, and the result is that of SYS_FileSaveRaw.
int SYS_CHdwSet::Save(const char16_t *path)
{
	deviceSettings = g_hdwDeviceSettings;
	quality = g_hdwQuality;
	memcpy(detail, g_gfxDetail, sizeof(detail));
	// Marks the record as holding real settings, so that the probe in the next run starts from
	// them instead of picking a level itself.
	noConfig = 0;
	uint8_t bytes[HDWSET_FILE_SIZE];
	ToBytes(bytes);
	return SYS_FileSaveRaw(path, bytes, HDWSET_FILE_SIZE);
}

// The buffer must hold MAX_PATH units. Without a user directory the path is left empty and the
// result is false, which the loader treats like a missing file.
bool SYS_HdwSetPath(char16_t *path)
{
	path[0] = 0;
	if (!g_dirUser[0])
		return false;
	// g_dirUser ends in "\": the name follows directly.
	return SYS_StrCatW(path, MAX_PATH, g_dirUser, HDWSET_NAME);
}

void SYS_HdwSetLoadOrDefaults()
{
	char16_t path[MAX_PATH];
	if (!SYS_HdwSetPath(path) || g_hdwSet.Load(path) != 0) {
		g_hdwSet.SetDefaults();
		g_hdwSet.noConfig = 1;
	}
}

// Clears the record's copy only. g_gfxDetail keeps its values, and Save copies those into the
// record again.
void SYS_ClearGfxDetail()
{
	memset(g_hdwSet.detail, 0, sizeof(g_hdwSet.detail));
}

// ---- machine ------------------------------------------------------------------------------

uint32_t SYS_BytesToMB16(uint64_t bytes)
{
	// Rounded up to 16 MB in 64 bits: the 32-bit form with its 0xFF0 mask lost everything above
	// 4 GB.
	const uint64_t mb = ((bytes + 0xFFFFFFull) >> 20) & ~(uint64_t)0xF;
	// Adding 16 MB less one byte before the mask rounds up: 17 MB gives 32, while exactly 16 MB
	// stays 16. The cap is itself a multiple of 16, so the result keeps that property even when
	// the count exceeds 32 bits.
	return mb > 0xFFFFFFF0ull ? 0xFFFFFFF0u : (uint32_t)mb;
}

// Turns a measured clock into a usual nominal one by its last two digits. 2394 gives 2400, 867
// gives 866 and 785 gives 800.
unsigned SYS_RoundCpuMHz(unsigned mhz)
{
	// Above 1000 the value becomes a multiple of 100, so r is 0 and the function ends at the last
	// return.
	if (mhz > 1000)
		mhz = ((mhz + 50) / 100) * 100;
	const unsigned r = mhz % 100, b = mhz - r;
	// Below 200 only values close to a usual step are moved, such as 165 to 166 or 198 to 200.
	// Others are kept: 180 stays 180.
	if (mhz < 200) {
		if (r > 95)
			return b + 100;
		if (r >= 62 && r <= 70)
			return b + 66;
		if (r >= 46 && r <= 54)
			return b + 50;
		if (r >= 29 && r <= 37)
			return b + 33;
		return mhz;
	}
	if (r >= 85)
		return b + 100;
	if (r >= 59)
		return b + 66;
	if (r >= 43)
		return b + 50;
	if (r >= 17)
		return b + 33;
	// A remainder of 16 is the one kept unsnapped in this range: 816 stays 816, while 815 gives
	// 800 and 817 gives 833.
	if (r == 16)
		return mhz;
	return b;
}

unsigned SYS_RoundVideoMemoryMB(unsigned mb)
{
	// Rounds up in steps that grow with the size: 12 gives 16, 48 gives 64 and 250 gives 256. Zero
	// stays zero, so an unknown size must be replaced before the call.
	const unsigned step = mb <= 16 ? 8 : mb <= 64 ? 32 : 64;
	return (mb + step - 1) / step * step;
}

uint32_t SYS_GetAvailPhysMemory()
{
	uint64_t total = 0, avail = 0;
	WIN_QueryMemory(&total, &avail);
	return SYS_BytesToMB16(avail);
}

// caps may be null, in which case adapter 0 is described. The output pointers are written without
// a check and must all be valid.
void SYS_DetectHardware(const D3DCAPS9 *caps, uint32_t *totalMB, uint32_t *availMB, uint32_t *cpuMHz,
                        uint32_t *videoBytes, uint32_t *cpuCount)
{
	uint64_t total = 0, avail = 0;
	WIN_QueryMemory(&total, &avail);
	*totalMB = SYS_BytesToMB16(total);
	*availMB = SYS_BytesToMB16(avail);
	*cpuCount = WIN_ProcessorCount();
	*cpuMHz = SYS_RoundCpuMHz(WIN_MeasureCpuMHz(250));

	// GAP: no DirectDraw card list; the one card is the GL adapter, its memory as the driver
	// reports it, else what the device offers for textures, else a stated default.
	D3DADAPTER_IDENTIFIER9 id = {};
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	const UINT adapter = caps ? caps->AdapterOrdinal : 0;
	const bool haveId = d3d && SUCCEEDED(d3d->GetAdapterIdentifier(adapter, 0, &id));
	// Zero means the driver gave no figure. The device's free texture memory, shifted from bytes
	// to MB, is tried next, and 256 is used when there is no device or it reports less than 1 MB.
	unsigned mb = WIN_QueryVideoMemoryMB();
	if (!mb) {
		IDirect3DDevice9 *dev = DXUTGetD3D9Device();
		mb = dev ? dev->GetAvailableTextureMem() >> 20 : 0;
		if (!mb)
			mb = 256;
		if (!s_cardsLogged)
			S_ConsolePrintfI("\tvideo memory not reported by the driver: %dMB assumed\n", (int)mb);
	}
	mb = SYS_RoundVideoMemoryMB(mb);
	memset(g_gfxCards, 0, sizeof(g_gfxCards));
	g_gfxCardCount = 1;
	// strncpy adds no terminator when it cuts a long name; the memset above and the size less one
	// leave a zero in the last byte.
	strncpy(g_gfxCards[0].driver, haveId ? id.DeviceName : "", sizeof(g_gfxCards[0].driver) - 1);
	// Card memory is a 32-bit byte count: cards of 4 GB or more report the largest it holds.
	g_gfxCards[0].videoMemory = mb >= 4095 ? 0xFFF00000u : (uint32_t)mb << 20;
	*videoBytes = g_gfxCards[0].videoMemory;
	for (int i = 0; haveId && i < g_gfxCardCount; i++)
		if (strcasecmp(g_gfxCards[i].driver, id.DeviceName) == 0)
			*videoBytes = g_gfxCards[i].videoMemory;
	if (!s_cardsLogged) {
		s_cardsLogged = true;
		S_ConsolePrintfI("\tCardInUse:\n\t\tname:%s\n\t\tdriver:%s\n\t\tdesc:%s\n", id.DeviceName, id.Driver,
		                 id.Description);
		for (int i = 0; i < g_gfxCardCount; i++)
			S_ConsolePrintfI("\tGFXCard no.%d videomemory:%dMB name:%s \n", i,
			                 (int)(g_gfxCards[i].videoMemory >> 20), g_gfxCards[i].driver);
	}
}

// ---- device caps ----------------------------------------------------------------------------

static bool FormatOk(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                     D3DRESOURCETYPE rtype, D3DFORMAT format)
{
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	return d3d && SUCCEEDED(d3d->CheckDeviceFormat(adapter, type, adapterFormat, usage, rtype, format));
}

int SYS_CheckDepthFormat(D3DFORMAT depth, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat)
{
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	if (!d3d)
		return 0;
	// Three things must hold on adapter 0: the depth format works as a depth buffer, the back
	// buffer format works as a render target, and the two can be used together.
	return FormatOk(0, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth) &&
	               FormatOk(0, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
	                        backBufferFormat) &&
	               SUCCEEDED(
	                   d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, adapterFormat, backBufferFormat, depth))
	           ? 1
	           : 0;
}

// The result is 0 on every path, so it does not tell whether detection ran. With a null device
// g_gfxCaps keeps its earlier values.
int SYS_DetectGfxCaps(IDirect3DDevice9 *device, void *, D3DFORMAT backBufferFormat)
{
	if (!device)
		return 0;
	D3DCAPS9 caps = {};
	device->GetDeviceCaps(&caps);
	const DXUTDeviceSettings fw = DXUTGetDeviceSettings();
	const D3DFORMAT adapterFormat = fw.d3d9.AdapterFormat;
	const D3DSURFACE_DESC *bb = DXUTGetD3D9BackBufferSurfaceDesc();
	// The format of the back buffer that exists takes precedence; the argument serves only when
	// DXUT has no description of one.
	const D3DFORMAT bbFormat = bb ? bb->Format : backBufferFormat;

	g_gfxCaps.textureMaxX = (int)caps.MaxTextureWidth;
	g_gfxCaps.textureMaxY = (int)caps.MaxTextureHeight;
	g_gfxCaps.textureMemory = device->GetAvailableTextureMem();
	g_gfxCaps.dxt1 = FormatOk(0, D3DDEVTYPE_HAL, bbFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1);
	g_gfxCaps.dxt5 = FormatOk(0, D3DDEVTYPE_HAL, bbFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5);

	g_gfxCaps.screenX = bb ? (int)bb->Width : 0;
	g_gfxCaps.screenY = bb ? (int)bb->Height : 0;
	// The height test avoids a division by zero. 1024x768 (1.33) and 1280x1024 (1.25) are not
	// wide, 1440x900 (1.6) is.
	g_gfxCaps.wideScreen =
	    g_gfxCaps.screenY > 0 && (float)g_gfxCaps.screenX / (float)g_gfxCaps.screenY > 1.45f;

	g_gfxCaps.maxAnisotropy = (int)caps.MaxAnisotropy;
	g_gfxCaps.maxLights = (int)caps.MaxActiveLights;
	g_gfxCaps.hwTandL = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0;
	g_gfxCaps.shaderVertex = (int)D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion);
	g_gfxCaps.shaderPixel = (int)D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion);
	g_gfxCaps.textureSizeShift = 0;
	S_ConsolePrintf("GFXCard[vs:%d.%d][ps:%d.%d]\n", g_gfxCaps.shaderVertex,
	                (int)(caps.VertexShaderVersion & 0xFF), g_gfxCaps.shaderPixel,
	                (int)(caps.PixelShaderVersion & 0xFF));

	// Bump-map format, in the order of preference of the back buffer's depth.
	const UINT a = caps.AdapterOrdinal;
	const D3DDEVTYPE t = caps.DeviceType;
	// A format counts only if the device also has the texture operation that uses it: plain bump
	// mapping for V8U8, bump mapping with luminance for the two formats that carry luminance.
	const bool v8u8 = FormatOk(a, t, adapterFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8) &&
	                  (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP);
	const bool lum = (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) != 0;
	const bool l6 = lum && FormatOk(a, t, adapterFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_L6V5U5);
	const bool x8 = lum && FormatOk(a, t, adapterFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_X8L8V8U8);
	const bool bits16 =
	    bbFormat == D3DFMT_R5G6B5 || bbFormat == D3DFMT_X1R5G5B5 || bbFormat == D3DFMT_A1R5G5B5;
	// A 16-bit back buffer prefers the 16-bit L6V5U5, others the 32-bit X8L8V8U8. V8U8 comes
	// second in both cases, and 0 means no bump format is available.
	if (bits16)
		g_gfxCaps.bumpFormat = l6     ? (int)D3DFMT_L6V5U5
		                       : v8u8 ? (int)D3DFMT_V8U8
		                       : x8   ? (int)D3DFMT_X8L8V8U8
		                              : 0;
	else
		g_gfxCaps.bumpFormat = x8     ? (int)D3DFMT_X8L8V8U8
		                       : v8u8 ? (int)D3DFMT_V8U8
		                       : l6   ? (int)D3DFMT_L6V5U5
		                              : 0;

	g_gfxCaps.cubeMap = (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? 1 : 0;
	g_gfxCaps.cubeMapRenderTarget = FormatOk(0, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_RENDERTARGET,
	                                         D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8);
	// The stencil flag follows the settings chosen in g_hdwDeviceSettings, while the shadow test
	// below uses those DXUT currently runs with; the two can differ until a change has been
	// applied.
	const D3DPRESENT_PARAMETERS &cur = g_hdwDeviceSettings.d3d9.pp;
	g_gfxCaps.stencil = cur.EnableAutoDepthStencil && cur.AutoDepthStencilFormat == D3DFMT_D24S8;
	g_gfxCaps.hwShadow = fw.d3d9.pp.EnableAutoDepthStencil && (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED)
	                         ? SYS_CheckDepthFormat(fw.d3d9.pp.AutoDepthStencilFormat, adapterFormat,
	                                                fw.d3d9.pp.BackBufferFormat)
	                         : 0;
	if (g_sysFloatTextureCheck)
		g_sysFloatTextureCheck(caps, adapterFormat, bbFormat);

	// The settings dialog never offers modes below 600 x 399.
	if (CD3D9Enumeration *e = DXUTGetD3D9Enumeration()) {
		if (CD3D9EnumAdapterInfo *info = e->GetAdapterInfo(a)) {
			// Runs from the end because Remove moves later entries down; a forward loop would skip
			// the mode after each removed one.
			for (int i = info->displayModeList.GetSize() - 1; i >= 0; i--) {
				const D3DDISPLAYMODE &m = info->displayModeList[i];
				if (m.Width < 600 || m.Height < 399)
					info->displayModeList.Remove(i);
			}
		}
	}
	return 0;
}

// ---- quality levels and settings changes ----------------------------------------------------

static DXUTMatchOptions Options(DXUT_MATCH_TYPE all)
{
	DXUTMatchOptions o;
	o.eAPIVersion = DXUTMT_IGNORE_INPUT;
	o.eAdapterOrdinal = o.eOutput = o.eDeviceType = o.eWindowed = o.eAdapterFormat = o.eVertexProcessing =
	    o.eResolution = o.eBackBufferFormat = o.eBackBufferCount = o.eMultiSample = o.eSwapEffect =
	        o.eDepthFormat = o.eStencilFormat = o.ePresentFlags = o.eRefreshRate = o.ePresentInterval = all;
	// Has to follow the chain above, which also sets eOutput.
	o.eOutput = DXUTMT_IGNORE_INPUT;
	return o;
}

double SYS_QualitySizes(unsigned w, unsigned h, unsigned *minW, unsigned *minH, unsigned *midW,
                        unsigned *midH)
{
	// Working with the longer and shorter side gives a portrait desktop the same ratio as a
	// landscape one. A zero side gives a ratio of 1.
	const unsigned big = w > h ? w : h, small = w > h ? h : w;
	const double ratio = small ? (double)big / (double)small : 1.0;
	// 1920x1080 (1.78) gives 848x480 and 1280x800 (1.6) gives 640x400, each for both sizes.
	// 1280x1024 (1.25) takes the other branch with 640x480 and 800x600.
	if (ratio >= 1.55) {
		*minW = *midW = ratio >= 1.7 ? 848 : 640;
		*minH = *midH = ratio >= 1.7 ? 480 : 400;
	} else {
		*minW = 640;
		*minH = 480;
		*midW = 800;
		*midH = 600;
		// On an 800x600 desktop the middle size would equal the full size, so it drops to the
		// minimum.
		if (w == 800 && h == 600) {
			*midW = 640;
			*midH = 480;
		}
	}
	return ratio;
}

int SYS_ProbeQualityLevels()
{
	UINT w = 0, h = 0;
	DXUTGetDesktopResolution(0, &w, &h);
	return SYS_ProbeQualityLevelsFor(w, h);
}

// Returns how many levels in a row were accepted, from 0 to 6. The caller passes the desktop size,
// which becomes the size of the top two levels.
int SYS_ProbeQualityLevelsFor(unsigned w, unsigned h)
{
	bool loadedValid = false;
	if (g_hdwSet.noConfig == 0) {
		g_hdwQuality = g_hdwSet.quality;
		DXUTMatchOptions o = Options(DXUTMT_CLOSEST_TO_INPUT);
		DXUTDeviceSettings in = g_hdwSet.deviceSettings;
		// When the saved settings can be matched, they stay in g_hdwDeviceSettings and the loop
		// below only fills the level table. Otherwise the loop chooses.
		loadedValid = SUCCEEDED(DXUTFindValidDeviceSettings(&g_hdwDeviceSettings, &in, &o));
	}
	g_gfxCaps.desktopAspect = h ? (float)w / (float)h : 0.0f;
	unsigned minW, minH, midW, midH;
	const double ratio = SYS_QualitySizes(w, h, &minW, &minH, &midW, &midH);
	S_ConsolePrintf("aspect(%f),screen::max(%d,%d)::mid(%d,%d)::min(%d,%d)\n", ratio, (int)w, (int)h,
	                (int)midW, (int)midH, (int)minW, (int)minH);

	DXUTDeviceSettings base = DXUTGetDeviceSettings();
	base.ver = DXUT_D3D9_DEVICE;
	base.d3d9.DeviceType = D3DDEVTYPE_HAL;
	base.d3d9.BehaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
	base.d3d9.pp.Windowed = FALSE;
	base.d3d9.pp.AutoDepthStencilFormat = D3DFMT_D16;
	base.d3d9.pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
	DXUTMatchOptions o = Options(DXUTMT_CLOSEST_TO_INPUT);
	// Device type and full screen are fixed, so a level cannot pass by turning into a windowed
	// mode or another device type.
	o.eDeviceType = DXUTMT_PRESERVE_INPUT;
	o.eWindowed = DXUTMT_PRESERVE_INPUT;

	int valid = 0;
	// base and o carry over from one level to the next, so each case sets only what changes. Level
	// 1 still asks for software vertex processing from level 0, and the format set at level 1
	// holds up to level 5.
	for (int level = 0; level < 6; level++) {
		UINT bw = midW, bh = midH;
		switch (level) {
		case 0:
			base.d3d9.BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
			base.d3d9.pp.BackBufferFormat = D3DFMT_R5G6B5;
			bw = minW;
			bh = minH;
			break;
		case 1:
			base.d3d9.pp.BackBufferFormat = D3DFMT_X8R8G8B8;
			break;
		case 2:
			base.d3d9.BehaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
			// From here on hardware vertex processing is required rather than preferred. A device
			// without it fails at level 2, which ends the loop with two valid levels.
			o.eVertexProcessing = DXUTMT_PRESERVE_INPUT;
			break;
		case 3:
			break;
		default:
			bw = w;
			bh = h;
			break;
		}
		base.d3d9.pp.BackBufferWidth = bw;
		base.d3d9.pp.BackBufferHeight = bh;
		DXUTDeviceSettings in = base;
		if (FAILED(DXUTFindValidDeviceSettings(&g_hdwQualityLevels[level], &in, &o))) {
			S_ConsolePrintfE("LastQuality = %d,", level);
			break;
		}
		S_ConsolePrintf("%dx%d,", (int)g_hdwQualityLevels[level].d3d9.pp.BackBufferWidth,
		                (int)g_hdwQualityLevels[level].d3d9.pp.BackBufferHeight);
		valid = level + 1;
		// Each accepted level replaces the one before, so the highest wins, but level 5 is never
		// chosen this way. With all six accepted the quality is 4 and the function returns 6.
		if (!loadedValid && level < 5) {
			g_hdwDeviceSettings = g_hdwQualityLevels[level];
			g_hdwQuality = level;
		}
	}
	S_ConsolePrintf("\n");
	// Lowered to the last valid level: the count itself names a level that failed (or none).
	if (g_hdwQuality > valid - 1)
		g_hdwQuality = valid > 0 ? valid - 1 : 0;
	// A saved quality can be negative, since the file value is not range-checked on loading.
	if (g_hdwQuality < 0)
		g_hdwQuality = 0;
	return valid;
}

// Positive turns the stencil on, zero or negative turns it off. If it is already in the wanted
// state, nothing is searched and the result is true. Only the stored settings change; the device
// is not reset here.
bool SYS_SetStencil(int on)
{
	DXUTMatchOptions o = Options(DXUTMT_CLOSEST_TO_INPUT);
	o.eAdapterOrdinal = o.eDeviceType = o.eAdapterFormat = o.eVertexProcessing = o.eResolution =
	    o.eMultiSample = o.eDepthFormat = o.eWindowed = DXUTMT_PRESERVE_INPUT;
	DXUTDeviceSettings s = g_hdwDeviceSettings;
	const bool stencilOn =
	    s.d3d9.pp.EnableAutoDepthStencil && s.d3d9.pp.AutoDepthStencilFormat == D3DFMT_D24S8;
	if (!stencilOn && on > 0) {
		// The windowed field is left as it is: turning the stencil on must not switch a
		// windowed game to full screen.
		s.d3d9.pp.EnableAutoDepthStencil = TRUE;
		s.d3d9.pp.AutoDepthStencilFormat = D3DFMT_D24S8;
		// The depth format may now move to another one, but the stencil part must be kept, so a
		// match without stencil bits is refused.
		o.eDepthFormat = DXUTMT_CLOSEST_TO_INPUT;
		o.eStencilFormat = DXUTMT_PRESERVE_INPUT;
		DXUTDeviceSettings in = s;
		if (FAILED(DXUTFindValidDeviceSettings(&s, &in, &o))) {
			// A refused stencil also sets the shadow detail to 0, while g_hdwDeviceSettings stays
			// as it was.
			g_gfxDetail[GFXDETAIL_SHADOW] = 0;
			S_ConsolePrintfE("STENCIL:TurnOn FAILED\n");
			return false;
		}
		S_ConsolePrintf("STENCIL:TurnOn SUCCESS\n");
		g_hdwDeviceSettings = s;
	} else if (stencilOn && on <= 0) {
		// Turning off keeps the automatic depth buffer and swaps its format for D16, which has no
		// stencil bits. The depth format is preserved in this search, so it fails if D16 cannot be
		// used.
		s.d3d9.pp.AutoDepthStencilFormat = D3DFMT_D16;
		DXUTDeviceSettings in = s;
		if (FAILED(DXUTFindValidDeviceSettings(&s, &in, &o))) {
			S_ConsolePrintfE("STENCIL:TurnOff FAILED\n");
			return false;
		}
		S_ConsolePrintf("STENCIL:TurnOff SUCCESS\n");
		g_hdwDeviceSettings = s;
	}
	return true;
}

// Adjusts the caller's settings in place. Size, present interval and windowed state must be
// accepted as given; the other matched fields may move to the closest valid value.
bool SYS_ValidateDeviceSettings(DXUTDeviceSettings *settings)
{
	if (!settings)
		return false;
	DXUTMatchOptions o = Options(DXUTMT_CLOSEST_TO_INPUT);
	o.eResolution = o.ePresentInterval = o.eWindowed = DXUTMT_PRESERVE_INPUT;
	DXUTDeviceSettings in = *settings;
	return DXUTFindValidDeviceSettings(settings, &in, &o) == S_OK;
}

// Shared by the resolution query and the change, so both judge a mode by the same rules. The size
// is preserved: an unsupported one fails instead of becoming a neighbouring mode.
static DXUTMatchOptions ResolutionOptions()
{
	DXUTMatchOptions o = Options(DXUTMT_CLOSEST_TO_INPUT);
	o.eAdapterOrdinal = o.eDeviceType = o.eAdapterFormat = o.eWindowed = o.eVertexProcessing = o.eResolution =
	    o.eMultiSample = o.eDepthFormat = DXUTMT_PRESERVE_INPUT;
	return o;
}

// The size is written in either case; the result says whether DXUT still accepts the stored
// settings. The matched settings in out are dropped.
bool SYS_GetCurrentResolution(int *width, int *height)
{
	*width = (int)g_hdwDeviceSettings.d3d9.pp.BackBufferWidth;
	*height = (int)g_hdwDeviceSettings.d3d9.pp.BackBufferHeight;
	DXUTMatchOptions o = ResolutionOptions();
	DXUTDeviceSettings in = g_hdwDeviceSettings, out;
	return SUCCEEDED(DXUTFindValidDeviceSettings(&out, &in, &o));
}

// Returns 1 only when the search fails. A zero size or a windowed game also gives 0, although
// nothing was changed.
int SYS_ChangeResolution(D3DFORMAT format, int width, int height)
{
	if (width == 0 || height == 0 || g_hdwDeviceSettings.d3d9.pp.Windowed)
		return 0;
	DXUTDeviceSettings s = g_hdwDeviceSettings;
	if (format)
		s.d3d9.AdapterFormat = format;
	// A zero format leaves the adapter format alone but still goes in here, where the back buffer
	// format is matched to the closest rather than preserved.
	s.d3d9.pp.BackBufferFormat = format;
	s.d3d9.pp.BackBufferWidth = (UINT)width;
	s.d3d9.pp.BackBufferHeight = (UINT)height;
	s.d3d9.pp.Windowed = FALSE;
	DXUTMatchOptions o = ResolutionOptions();
	DXUTDeviceSettings in = s;
	if (FAILED(DXUTFindValidDeviceSettings(&s, &in, &o))) {
		S_ConsolePrintfE("Resolution change FAILED\n");
		return 1;
	}
	S_ConsolePrintf("Resolution change OK\n");
	// Stored only after success, so a refused mode leaves the previous resolution in force.
	g_hdwDeviceSettings = s;
	return 0;
}
