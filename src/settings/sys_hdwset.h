// sys_hdwset.h: hardware detection, graphics caps, the six quality levels and "hdw4.set".
// Settings, below the subsystems that read them. Depends on the window framework (device settings, enumeration, settings
// search), the Direct3D 9 layer (caps, format checks), the file helpers and the platform's
// machine queries. The record is written to disk field by field (little-endian, 188 bytes),
// never as an in-memory struct. Main thread only.
#pragma once

#include "platform/dxut/DXUT.h"

#include <cstdint>

#define HDWSET_FILE_SIZE 188
#define HDWSET_GUARD 0xBABABEBEu
#define HDWSET_NAME u"hdw4.set"

// Detail value slots of SYS_CHdwSet::detail and g_gfxDetail (the uc_gfx_detail keys).
enum
{
	GFXDETAIL_QUALITY = 0,
	GFXDETAIL_DETAIL,
	GFXDETAIL_MESH_DETAIL,
	GFXDETAIL_SHADOW,
	GFXDETAIL_TEXTURE_QUALITY,
	GFXDETAIL_TEXTURE_SIZE_CHANGE,
	GFXDETAIL_TEXTURE_ONLY_DIFFUSE,
	GFXDETAIL_COUNT
};

// The hardware-settings record: in-memory settings and file image.
class SYS_CHdwSet
{
  public:
	uint32_t guardStart = HDWSET_GUARD;
	uint32_t noConfig = 1; // never loaded counts as not loaded
	int32_t quality = 0;
	DXUTDeviceSettings deviceSettings = {};
	int32_t detail[GFXDETAIL_COUNT] = {};
	uint32_t reserved136 = 0;
	uint32_t soundDevice = 0;
	uint32_t reserved144 = 1;
	float fx = 1.0f, fxVol = 70.0f, music = 1.0f, musicVol = 60.0f;
	uint32_t inputKind = 2;
	uint32_t guardEnd[5] = {HDWSET_GUARD, HDWSET_GUARD, HDWSET_GUARD, HDWSET_GUARD, HDWSET_GUARD};

	// Defaults for the sound values, offset 144, input kind, the detail values and every
	// guard, then Validate. Quality, device settings and offsets 4 and 136 are kept.
	void SetDefaults();
	// SetDefaults when a checked guard (0, 168, 172, 176, 180) is damaged; 184 is not checked.
	void Validate();
	// Zeroes the record, reads the file: 1 (record zeroed) when it is missing or shorter than
	// 188 bytes; else Validate, the detail values copied into g_gfxDetail, 0.
	int Load(const char16_t *path);
	// Takes the current device settings, quality and live detail values, noConfig 0, and
	// replaces the file with the 188 bytes: SYS_FileSaveRaw's result (0 written, 1 error).
	int Save(const char16_t *path);

	// The file image, field by field. FromBytes never checks: Validate does.
	void ToBytes(uint8_t out[HDWSET_FILE_SIZE]) const;
	void FromBytes(const uint8_t in[HDWSET_FILE_SIZE]);
};

extern SYS_CHdwSet g_hdwSet;

// The measured graphics capabilities (uc_gfx_caps keys in the comments).
struct SYS_gfx_caps_s
{
	int screenX, screenY;         // screen_x, screen_y: the back buffer's size
	float desktopAspect;          // desktop width / height, from the quality probe
	int wideScreen;               // screen_aspect: width / height > 1.45
	uint32_t textureMemory;       // bytes (video_memory_texture is this >> 20)
	int textureMaxX, textureMaxY; // texture_max_x, texture_max_y
	int dxt1, dxt5;               // texture_dxt1, texture_dxt5
	int hwTandL;                  // hdw_TandL
	int shaderVertex, shaderPixel;
	int cubeMap, cubeMapRenderTarget;
	int hwShadow; // hdw_shadow
	int stencil;  // the current settings have a D24S8 depth-stencil buffer
	int textureSizeShift;
	int maxAnisotropy;
	int maxLights;  // hdw_lights_max
	int bumpFormat; // 0 or D3DFMT_V8U8 / D3DFMT_L6V5U5 / D3DFMT_X8L8V8U8
};

extern SYS_gfx_caps_s g_gfxCaps;
extern int32_t g_gfxDetail[GFXDETAIL_COUNT];
// The current device settings (used when the settings dialog gives none), the current
// quality and the six quality levels the probe found.
extern DXUTDeviceSettings g_hdwDeviceSettings;
extern int g_hdwQuality;
extern DXUTDeviceSettings g_hdwQualityLevels[6];
// The start-up switch "_ADVENCEDVIDEO_": {0, 1}, both 1 when given (the settings dialog offers
// the advanced modes by it). Set by the shell's command-line parse.
extern uint8_t g_bAdvancedVideo[2];
// The graphics layer's float-texture (HDR) check, run by SYS_DetectGfxCaps once the caps are
// read. The shell installs it at start; null skips it.
extern bool (*g_sysFloatTextureCheck)(const D3DCAPS9 &caps, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat);

// Display-card table: the cards found by SYS_DetectHardware (here: the GL adapter, one).
struct SYS_gfx_card_s
{
	GUID guid;
	char driver[256];
	uint32_t videoMemory; // bytes, at most 0xFFF00000
};
extern SYS_gfx_card_s g_gfxCards[10];
extern int g_gfxCardCount;

// Pure helpers (tests use them directly).
// Megabytes rounded up to a multiple of 16, computed in 64 bits (no 4 GB wrap).
uint32_t SYS_BytesToMB16(uint64_t bytes);
// The processor-speed rounding of the detection (2394 -> 2400, 166 -> 166, 149 -> 150).
unsigned SYS_RoundCpuMHz(unsigned mhz);
// Card memory rounding: up to 16 MB to a multiple of 8, up to 64 to 32, above to 64.
unsigned SYS_RoundVideoMemoryMB(unsigned mb);
// The quality probe's requested minimum and medium sizes for a desktop of w x h; returns the
// ratio max / min.
double SYS_QualitySizes(unsigned w, unsigned h, unsigned *minW, unsigned *minH, unsigned *midW,
                        unsigned *midH);

// Available physical memory in megabytes (SYS_BytesToMB16).
uint32_t SYS_GetAvailPhysMemory();
// Memory, processor speed (MHz, rounded), video memory (bytes) and processor count; fills the
// card table and logs it on the first call. `caps` (may be null) names the adapter in use.
void SYS_DetectHardware(const D3DCAPS9 *caps, uint32_t *totalMB, uint32_t *availMB, uint32_t *cpuMHz,
                        uint32_t *videoBytes, uint32_t *cpuCount);
// Reads the device's caps into g_gfxCaps (every reset). Nothing without a device. 0.
int SYS_DetectGfxCaps(IDirect3DDevice9 *device, void *unused, D3DFORMAT backBufferFormat);
// 1 when the depth format works as a depth-stencil surface with the back-buffer format as a
// render target on adapter 0 (HAL) and the two match; else 0.
int SYS_CheckDepthFormat(D3DFORMAT depth, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);
// The probe against the desktop of adapter 0; SYS_ProbeQualityLevelsFor with a given desktop.
// The number of valid levels (0..6); the current quality is lowered to the last valid one.
int SYS_ProbeQualityLevels();
int SYS_ProbeQualityLevelsFor(unsigned desktopW, unsigned desktopH);
// Stencil on (on > 0) or off in the current settings; false when the validation failed.
bool SYS_SetStencil(int on);
// Validates in place (resolution, interval and windowed kept); true on success.
bool SYS_ValidateDeviceSettings(DXUTDeviceSettings *settings);
// The current settings' size; true when they validate.
bool SYS_GetCurrentResolution(int *width, int *height);
// 0 done or not applicable (a size of 0, or windowed), 1 failed.
int SYS_ChangeResolution(D3DFORMAT format, int width, int height);
// Zeroes the record's seven detail values.
void SYS_ClearGfxDetail();
// The record's path in the user folder into `path` (MAX_PATH units); false without a user
// folder (nothing is loaded or saved then).
bool SYS_HdwSetPath(char16_t *path);
// What the script's LoadHdwSet does: load; on failure the defaults with noConfig 1.
void SYS_HdwSetLoadOrDefaults();
