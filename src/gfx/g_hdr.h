// g_hdr.h: HDR scene rendering: the scene is drawn into a half-float texture, its average
// luminance is measured by down-sampling to 1 x 1, its bright parts are extracted and blurred
// into a bloom texture, and the final image is composed with an exposure. The passes are the
// game's own ps_2_0 pixel shaders ("FinalPass.psh", "Luminance.psh", "PostProcessing.psh"),
// found through the file search list (disk or archive).
// Subsystem: rendering. The render queue drives it (scene begin/end with the HDR flag, the HDR
// frame item); the device callbacks create and release its resources.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9shader.h"

#include <cstdint>

// Caps flags of the device check (published in uc_gfx_caps as hdr_support and hdr_cubemap).
extern int32_t g_hdrSupport;
extern int32_t g_hdrCubemap;
// The HDR format picked at device creation and at the last reset (float textures read the
// latter; it starts as the creation-time pick).
extern D3DFORMAT g_hdrFormatCreate;
extern D3DFORMAT g_hdrFormatReset;

// Test seam: the format check the device check and the format picks ask (null: the Direct3D
// object's CheckDeviceFormat).
typedef HRESULT (*HDR_FormatCheckFn)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE rtype, D3DFORMAT format);
void HDR_SetFormatCheck(HDR_FormatCheckFn fn);
// Test seam: called after every pass's draw with the pass's shader entry name ("Final" for the
// composition, "Screen" for the final quad), while its render target and constants are set.
typedef void (*HDR_PassHookFn)(const char *pass, IDirect3DDevice9 *device);
void HDR_SetPassHook(HDR_PassHookFn fn);

// Compiles `entry` of the shader file found through the file search list: 0, 1 when not found
// (or an archive entry that cannot be read), else the compiler's code.
HRESULT HDR_CompileShader(const char16_t *file, const char *entry, const char *profile, ID3DXBuffer **code,
                          ID3DXConstantTable **table);
// The device-acceptance check: sets the caps flags; true when HDR rendering is usable.
bool HDR_CheckFloatTextures(const D3DCAPS9 &caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            int unused1 = 0, int unused2 = 0);
// D3DFMT_A16B16G16R16F / D3DFMT_G16R16F when the device takes them as render targets, else E_FAIL.
HRESULT HDR_GetBestHdrFormat(D3DFORMAT *format);
HRESULT HDR_GetLuminanceFormat(D3DFORMAT *format);
// Device created: picks the HDR format. 0.
HRESULT HDR_OnCreateDevice(IDirect3DDevice9 *device);
// Releases every HDR resource (device lost, destroyed, or a failed creation).
void HDR_DestroyResources();
// True while the last resource creation succeeded and nothing was released since.
bool HDR_ResourcesReady();
// The HDR frame step: composes the final image of the scene texture into the back buffer.
HRESULT HDR_RenderFrame(IDirect3DDevice9 *device, double time, float elapsed, void *user);
// The states every HDR pass draws without (alpha blending and testing, depth testing and writing):
// whatever the layers left, a pass writes its result as it is (blending would add each frame's
// measurement to the last). The constructor saves and turns them off, the destructor puts back
// what it saved, so a pass leaves the device as it found it.
class HDR_PassStates
{
public:
	explicit HDR_PassStates(IDirect3DDevice9 *device);
	~HDR_PassStates();
	HDR_PassStates(const HDR_PassStates &) = delete;
	HDR_PassStates &operator=(const HDR_PassStates &) = delete;

private:
	IDirect3DDevice9 *m_device;
	DWORD m_saved[4];
};

// A textured quad over the whole current render target (linear filtering on stage 0).
void HDR_DrawScreenQuad(IDirect3DDevice9 *device);
// The same quad without touching sampler states.
void HDR_DrawFullScreenQuad(IDirect3DDevice9 *device);

namespace HDRScene {
HRESULT CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer);
// Releases what *texture held and hands out the scene texture with a new reference.
HRESULT GetSceneTexture(IDirect3DTexture9 **texture);
// Makes the scene texture render target 0, keeping the current one; 0 or E_FAIL.
HRESULT RenderScene(IDirect3DDevice9 *device);
// Restores the kept render target; 0 or E_FAIL. Without a kept target nothing happens.
HRESULT RenderSceneEnd(IDirect3DDevice9 *device);
} // namespace HDRScene

namespace Luminance {
HRESULT CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer);
void DestroyResources();
HRESULT GetLuminanceTexture(IDirect3DTexture9 **texture); // the 1 x 1 texture
HRESULT MeasureLuminance(IDirect3DDevice9 *device);
} // namespace Luminance

namespace PostProcess {
HRESULT CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *backBuffer);
void DestroyResources();
HRESULT GetOutputTexture(IDirect3DTexture9 **texture); // the vertical bloom texture
float GetGaussianScalar();
// The normal density at x, in single precision; 0 for a deviation <= 0.
float GaussianWeight(float x, float mean, float deviation);
HRESULT PerformPostProcessing(IDirect3DDevice9 *device);
} // namespace PostProcess
