// g_hdr.cpp: the HDR scene: device check, format picks, scene and composition textures, the
// final-pass shader, the render-target switch around the scene and the frame step (g_hdr.h).
#include "gfx/g_hdr.h"

#include "gfx/gs_render.h"
#include "platform/d3dx/d3dx9mesh.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_filesearch.h"
#include "sys/s_multifile.h"

// Redirects the scene into a half-float texture and turns that texture into the final back buffer
// image. HDR_CheckFloatTextures judges the device, HDR_OnCreateDevice picks a format, and
// HDRScene::CreateResources builds the textures and the final shader held in the file's statics.
// In a frame, HDRScene::RenderScene swaps render target 0 for the scene texture. HDR_RenderFrame
// then swaps it back, runs the luminance and bloom passes, composes into s_compTex and draws that
// over the back buffer. HDR_DestroyResources drops the statics and has to run before a device
// reset, because the textures live in the default pool.
int32_t g_hdrSupport = 0;
int32_t g_hdrCubemap = 0;
D3DFORMAT g_hdrFormatCreate = D3DFMT_UNKNOWN;
D3DFORMAT g_hdrFormatReset = D3DFMT_UNKNOWN;

static HDR_FormatCheckFn s_formatCheck = nullptr;
HDR_PassHookFn g_hdrPassHook = nullptr;

static IDirect3DTexture9 *s_sceneTex = nullptr;
static IDirect3DTexture9 *s_compTex = nullptr;
static IDirect3DPixelShader9 *s_finalShader = nullptr;
static ID3DXConstantTable *s_finalTable = nullptr;
// Holds a reference only between a successful RenderScene and the next RenderSceneEnd; null tells
// RenderSceneEnd that there is nothing to restore.
static IDirect3DSurface9 *s_keptTarget = nullptr;
static IDirect3DSurface9 *s_sceneSurface = nullptr;
static bool s_ready = false;

// Takes the pointer by reference and nulls it, so a second call on the same pointer does nothing.
template <class T> static void Release(T *&p)
{
	if (p) {
		p->Release();
		p = nullptr;
	}
}

void HDR_SetFormatCheck(HDR_FormatCheckFn fn)
{
	s_formatCheck = fn;
}

void HDR_SetPassHook(HDR_PassHookFn fn)
{
	g_hdrPassHook = fn;
}

// Without a hook and without a Direct3D object the answer is E_FAIL, which callers read as an
// unsupported format.
static HRESULT FormatCheck(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                           D3DRESOURCETYPE rtype, D3DFORMAT format)
{
	if (s_formatCheck)
		return s_formatCheck(adapter, type, adapterFormat, usage, rtype, format);
	IDirect3D9 *d3d = DXUTGetD3D9Object();
	return d3d ? d3d->CheckDeviceFormat(adapter, type, adapterFormat, usage, rtype, format) : E_FAIL;
}

// "Not found" is 1, a positive HRESULT that SUCCEEDED() accepts, so callers have to compare the
// result with 0.
HRESULT HDR_CompileShader(const char16_t *file, const char *entry, const char *profile, ID3DXBuffer **code,
                          ID3DXConstantTable **table)
{
	void *where = nullptr;
	unsigned size = 0;
	const int found = file ? g_fileSearch.Find(file, &where, &size) : SYS_CFileSearch::FOUND_NONE;
	if (found == SYS_CFileSearch::FOUND_NONE)
		return 1;
	ID3DXBuffer *errors = nullptr;
	HRESULT hr;
	// The search result decides what `where` points to: a wide path for a disk file, otherwise the
	// CMultiFile archive that holds the entry.
	if (found == SYS_CFileSearch::FOUND_DISK) {
		hr = D3DXCompileShaderFromFileW(static_cast<const char16_t *>(where), nullptr, nullptr, entry,
		                                profile, 4096, code, &errors, table);
	} else {
		void *data = nullptr;
		unsigned bytes = 0;
		if (!static_cast<CMultiFile *>(where)->Load(file, &data, &bytes))
			return 1;
		hr = D3DXCompileShader(static_cast<const char *>(data), bytes, nullptr, nullptr, entry, profile, 4096,
		                       code, &errors, table);
		// The source bytes are needed only during compilation; the result lives in the separate
		// `code` buffer, which the caller releases.
		SYS_FileFree(&data);
	}
	Release(errors);
	return hr;
}

// Both flags are cleared first, so an early return leaves HDR reported as unsupported even if an
// earlier check had passed.
bool HDR_CheckFloatTextures(const D3DCAPS9 &caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, int,
                            int)
{
	g_hdrSupport = 0;
	g_hdrCubemap = 0;
	if (caps.PixelShaderVersion < D3DPS_VERSION(2, 0))
		return false;
	const UINT a = caps.AdapterOrdinal;
	const D3DDEVTYPE t = caps.DeviceType;
	const DWORD blend = D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
	if (FAILED(FormatCheck(a, t, adapterFormat, blend, D3DRTYPE_TEXTURE, backBufferFormat)))
		return false;
	if (FAILED(FormatCheck(a, t, adapterFormat, blend | D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
	                       backBufferFormat)))
		return false;
	if (FAILED(FormatCheck(a, t, adapterFormat, blend | D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
	                       D3DFMT_A16B16G16R16F))) {
		S_ConsolePrintfI(u"no FP texture blending\n");
		return false;
	}
	// Fails only if both float formats are refused as render targets; one of the two is enough.
	if (FAILED(FormatCheck(a, t, adapterFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
	                       D3DFMT_A32B32G32R32F)) &&
	    FAILED(
	        FormatCheck(a, t, adapterFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F)))
		return false;
	// Cube map support is only published in the flag and does not affect the return value; a
	// sampling-only check of either float format sets it.
	g_hdrCubemap =
	    SUCCEEDED(FormatCheck(a, t, adapterFormat, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A16B16G16R16F)) ||
	    SUCCEEDED(FormatCheck(a, t, adapterFormat, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A32B32G32R32F));
	g_hdrSupport = 1;
	return true;
}

// Asks about the adapter and device type in the current DXUT settings, so the answer follows the
// device in use.
static HRESULT CheckRenderTexture(DWORD usage, D3DFORMAT format)
{
	const DXUTDeviceSettings s = DXUTGetDeviceSettings();
	return FormatCheck(s.d3d9.AdapterOrdinal, s.d3d9.DeviceType, s.d3d9.AdapterFormat,
	                   D3DUSAGE_RENDERTARGET | usage, D3DRTYPE_TEXTURE, format);
}

// Blending is required while filtering is only preferred: a device that blends but cannot filter
// passes on the second query with the same format. On failure *format is left untouched, so the
// caller's variable keeps its previous value.
HRESULT HDR_GetBestHdrFormat(D3DFORMAT *format)
{
	if (SUCCEEDED(CheckRenderTexture(D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING,
	                                 D3DFMT_A16B16G16R16F)) ||
	    SUCCEEDED(CheckRenderTexture(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DFMT_A16B16G16R16F))) {
		*format = D3DFMT_A16B16G16R16F;
		return S_OK;
	}
	return E_FAIL;
}

// Unlike the scene format, blending is not asked for here. Plain render-target support is enough,
// and *format is again unchanged on failure.
HRESULT HDR_GetLuminanceFormat(D3DFORMAT *format)
{
	if (SUCCEEDED(CheckRenderTexture(D3DUSAGE_QUERY_FILTER, D3DFMT_G16R16F)) ||
	    SUCCEEDED(CheckRenderTexture(0, D3DFMT_G16R16F))) {
		*format = D3DFMT_G16R16F;
		return S_OK;
	}
	return E_FAIL;
}

// A failed pick is only logged and S_OK is still returned, so missing HDR support does not stop
// device creation.
HRESULT HDR_OnCreateDevice(IDirect3DDevice9 *)
{
	const HRESULT hr = HDR_GetBestHdrFormat(&g_hdrFormatCreate);
	if (FAILED(hr))
		S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
	g_hdrFormatReset = g_hdrFormatCreate;
	return S_OK;
}

// A failing step returns at once and leaves the earlier objects in the statics with s_ready false;
// the next call or HDR_DestroyResources releases them.
HRESULT HDRScene::CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *bb)
{
	HDR_DestroyResources(); // a second creation without a loss in between leaks nothing
	if (!device || !bb)
		return D3DERR_INVALIDCALL;
	HRESULT hr = device->CreateTexture(bb->Width, bb->Height, 1, D3DUSAGE_RENDERTARGET, bb->Format,
	                                   D3DPOOL_DEFAULT, &s_compTex, nullptr);
	if (FAILED(hr))
		return hr;
	ID3DXBuffer *code = nullptr;
	// A missing or uncompilable shader is tolerated: s_finalShader stays null and the composition
	// shows the scene texture as it is. Only a failure to create the shader from compiled code
	// ends the setup.
	if (HDR_CompileShader(u"FinalPass.psh", "main", "ps_2_0", &code, &s_finalTable) == 0 && code) {
		hr = device->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &s_finalShader);
		Release(code);
		if (FAILED(hr))
			return hr;
	}
	// Does nothing after the branch above, which already nulled `code`; it matters when the
	// compiler returned a nonzero result together with a buffer.
	Release(code);
	hr = HDR_GetBestHdrFormat(&g_hdrFormatReset);
	if (FAILED(hr)) {
		S_ConsolePrintfI(u"HDRScene::CreateResources() - Current hardware does not support HDR rendering!\n");
		return hr;
	}
	hr = device->CreateTexture(bb->Width, bb->Height, 1, D3DUSAGE_RENDERTARGET, g_hdrFormatReset,
	                           D3DPOOL_DEFAULT, &s_sceneTex, nullptr);
	if (FAILED(hr)) {
		S_ConsolePrintfI(
		    u"HDRScene::CreateResources() - Could not create floating point render target. Examine "
		    u"D3D Debug Output for details.\n");
		return hr;
	}
	S_ConsolePrintfI(u"\nHDRScene::CreateResources() - Texture Created %dx%d\n", (int)bb->Width,
	                 (int)bb->Height);
	hr = Luminance::CreateResources(device, bb);
	// Stricter than FAILED(): a positive code also stops the setup before s_ready is set.
	if (hr != S_OK)
		return hr;
	hr = PostProcess::CreateResources(device, bb);
	if (hr != S_OK)
		return hr;
	s_ready = true;
	return S_OK;
}

void HDR_DestroyResources()
{
	s_ready = false;
	Release(s_sceneSurface);
	Release(s_keptTarget);
	Release(s_compTex);
	Release(s_finalShader);
	Release(s_finalTable);
	Release(s_sceneTex);
	Luminance::DestroyResources();
	PostProcess::DestroyResources();
}

bool HDR_ResourcesReady()
{
	return s_ready;
}

// *texture must be null or a reference the caller owns, because it is released first; an
// uninitialised pointer would crash. On failure with a valid argument it ends up null.
HRESULT HDRScene::GetSceneTexture(IDirect3DTexture9 **texture)
{
	if (!texture)
		return E_FAIL;
	Release(*texture);
	*texture = s_sceneTex;
	if (!s_sceneTex)
		return E_FAIL;
	s_sceneTex->AddRef();
	return S_OK;
}

// Each failure path releases what was fetched so far, so a following RenderSceneEnd finds no kept
// target and leaves the device alone.
HRESULT HDRScene::RenderScene(IDirect3DDevice9 *device)
{
	Release(s_keptTarget);
	Release(s_sceneSurface);
	if (FAILED(device->GetRenderTarget(0, &s_keptTarget))) {
		S_ConsolePrintfE(u"HDRScene::RenderScene() - Could not retrieve a reference to the previous render "
		                 u"target.\n");
		return E_FAIL;
	}
	if (!s_sceneTex || FAILED(s_sceneTex->GetSurfaceLevel(0, &s_sceneSurface))) {
		S_ConsolePrintfE(u"HDRScene::RenderScene() - Could not get the top level surface for the HDR render "
		                 u"target\n");
		Release(s_keptTarget);
		return E_FAIL;
	}
	if (FAILED(device->SetRenderTarget(0, s_sceneSurface))) {
		S_ConsolePrintfE(
		    u"HDRScene::RenderScene() - Could not set the HDR texture as a new render target.\n");
		Release(s_sceneSurface);
		Release(s_keptTarget);
		return E_FAIL;
	}
	return S_OK;
}

// The references are dropped even when the switch back fails, so a second call is harmless.
// HDR_RenderFrame relies on this and calls it without knowing whether a scene was begun.
HRESULT HDRScene::RenderSceneEnd(IDirect3DDevice9 *device)
{
	HRESULT result = S_OK;
	if (s_keptTarget) {
		const HRESULT hr = device->SetRenderTarget(0, s_keptTarget);
		if (FAILED(hr)) {
			S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
			S_ConsolePrintfE(u"HDRScene::RenderSceneEnd() - RENDER THE HDR CUBE.\n");
			result = E_FAIL;
		}
	}
	Release(s_sceneSurface);
	Release(s_keptTarget);
	return result;
}

// The field order has to match D3DFVF_XYZRHW | D3DFVF_TEX1: four position floats, then two texture
// coordinates, 24 bytes per vertex.
struct HDR_quad_vertex_s
{
	float x, y, z, rhw, u, v;
};

// Positions are already in pixels. Direct3D 9 puts pixel centres on whole coordinates, so the
// half-pixel shift lines texels up with pixels: a 1280 x 720 target gets corners from (-0.5, -0.5)
// to (1279.5, 719.5). If the target cannot be read, the size stays 0, all corners coincide and
// nothing is drawn.
static void DrawQuad(IDirect3DDevice9 *device)
{
	IDirect3DSurface9 *rt = nullptr;
	D3DSURFACE_DESC d = {};
	if (SUCCEEDED(device->GetRenderTarget(0, &rt)) && rt) {
		rt->GetDesc(&d);
		rt->Release();
	}
	const float w = (float)d.Width - 0.5f, h = (float)d.Height - 0.5f;
	const HDR_quad_vertex_s v[4] = {
	    {-0.5f, -0.5f, 0, 1, 0, 0}, {w, -0.5f, 0, 1, 1, 0}, {-0.5f, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
	device->SetVertexShader(nullptr);
	device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
	const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(HDR_quad_vertex_s));
	if (FAILED(hr))
		S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
}

// The linear filters stay set on sampler 0 afterwards; nothing here restores them.
void HDR_DrawScreenQuad(IDirect3DDevice9 *device)
{
	device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
	device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
	DrawQuad(device);
}

void HDR_DrawFullScreenQuad(IDirect3DDevice9 *device)
{
	DrawQuad(device);
}

// Sets a constant by name when the table has it (a constant the compiler dropped is skipped).
static void SetFloat(ID3DXConstantTable *table, IDirect3DDevice9 *device, const char *name, float v)
{
	if (D3DXHANDLE h = table->GetConstantByName(nullptr, name))
		table->SetFloat(device, h, v);
}

// The index ties each state to its slot in m_saved, so constructor and destructor must walk the
// same order.
static const D3DRENDERSTATETYPE kPassStates[4] = {D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE, D3DRS_ZENABLE,
                                                   D3DRS_ZWRITEENABLE};

// Keeps the raw device pointer without adding a reference, so the device has to outlive this
// object.
HDR_PassStates::HDR_PassStates(IDirect3DDevice9 *device) : m_device(device)
{
	for (int i = 0; i < 4; i++) {
		m_saved[i] = FALSE;
		m_device->GetRenderState(kPassStates[i], &m_saved[i]);
		m_device->SetRenderState(kPassStates[i], FALSE);
	}
}

HDR_PassStates::~HDR_PassStates()
{
	for (int i = 0; i < 4; i++)
		m_device->SetRenderState(kPassStates[i], m_saved[i]);
}

HRESULT HDR_RenderFrame(IDirect3DDevice9 *device, double, float, void *)
{
	// Has to come before GetRenderTarget: until the kept target is restored, target 0 is the scene
	// texture, which the passes below need to read.
	HDRScene::RenderSceneEnd(device);
	IDirect3DSurface9 *backBuffer = nullptr;
	device->GetRenderTarget(0, &backBuffer);
	HRESULT hr = device->BeginScene();
	if (FAILED(hr)) {
		S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
		Release(backBuffer);
		return hr;
	}

	// The composition and the final quad too draw over what they find, not blended with it.
	const HDR_PassStates states(device);
	// The passes draw without depth; a depth buffer smaller than a pass's target (the 243 x 243
	// luminance map on a small back buffer) would clip it.
	IDirect3DSurface9 *depth = nullptr;
	device->GetDepthStencilSurface(&depth);
	device->SetDepthStencilSurface(nullptr);
	// Quads drawn without a pixel shader (the composition without a final pass, the final image)
	// show the texture of stage 0 as it is, whatever the layers left in the stages.
	DWORD stage[5];
	device->GetTextureStageState(0, D3DTSS_COLOROP, &stage[0]);
	device->GetTextureStageState(0, D3DTSS_COLORARG1, &stage[1]);
	device->GetTextureStageState(0, D3DTSS_ALPHAOP, &stage[2]);
	device->GetTextureStageState(0, D3DTSS_ALPHAARG1, &stage[3]);
	device->GetTextureStageState(1, D3DTSS_COLOROP, &stage[4]);
	// SELECTARG1 with the texture as argument passes the texel through without mixing in vertex
	// colour. Disabling stage 1 ends the chain there, so the luminance and bloom textures on
	// stages 1 and 2 do not affect a draw without a shader.
	device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
	device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
	device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
	device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

	// Luminance and bloom run before the composition because it samples both results.
	D3DPERF_BeginEvent(0xFF0000FF, u"Luminance Rendering");
	Luminance::MeasureLuminance(device);
	D3DPERF_EndEvent();

	D3DPERF_BeginEvent(0xFFFF0000, u"Post-Processing Rendering");
	PostProcess::PerformPostProcessing(device);
	D3DPERF_EndEvent();

	D3DPERF_BeginEvent(0xFFFF00FF, u"Final Image Composition");
	IDirect3DSurface9 *compSurface = nullptr;
	IDirect3DTexture9 *scene = nullptr, *lum = nullptr, *bloom = nullptr;
	if (s_compTex && SUCCEEDED(s_compTex->GetSurfaceLevel(0, &compSurface))) {
		device->SetRenderTarget(0, compSurface);
		HDRScene::GetSceneTexture(&scene);
		Luminance::GetLuminanceTexture(&lum);
		PostProcess::GetOutputTexture(&bloom);
		device->SetTexture(0, scene);
		device->SetTexture(1, lum);
		device->SetTexture(2, bloom);
		device->SetPixelShader(s_finalShader);
		if (s_finalTable) {
			D3DSURFACE_DESC bd = {};
			if (bloom)
				bloom->GetLevelDesc(0, &bd);
			// The size stays 0 without a bloom texture, and the tests avoid dividing by it. A
			// 256-texel width gives 1/256 = 0.00390625, the step from one texel to the next.
			if (bd.Width)
				SetFloat(s_finalTable, device, "g_rcp_bloom_tex_w", 1.0f / (float)bd.Width);
			if (bd.Height)
				SetFloat(s_finalTable, device, "g_rcp_bloom_tex_h", 1.0f / (float)bd.Height);
			SetFloat(s_finalTable, device, "fExposure", G_hdrParams.exposure);
			SetFloat(s_finalTable, device, "fGaussianScalar", PostProcess::GetGaussianScalar());
		}
		HDR_DrawScreenQuad(device);
		if (g_hdrPassHook)
			g_hdrPassHook("Final", device);
		device->SetPixelShader(nullptr);
		for (DWORD i = 0; i < 3; i++)
			device->SetTexture(i, nullptr);
		// s_compTex must stop being the render target before the last quad samples it.
		device->SetRenderTarget(0, backBuffer);
		Release(scene);
		Release(lum);
		Release(bloom);
		Release(compSurface);
	}
	D3DPERF_EndEvent();

	// Repeated outside the branch so the last quad reaches the back buffer even when the
	// composition was skipped.
	device->SetRenderTarget(0, backBuffer);
	// The depth buffer is bound again here, but `states` keeps depth testing and writing off until
	// the function returns, so the last quad leaves its contents alone.
	device->SetDepthStencilSurface(depth);
	Release(depth);
	device->SetTexture(0, s_compTex);
	HDR_DrawScreenQuad(device);
	if (g_hdrPassHook)
		g_hdrPassHook("Screen", device);
	device->SetTexture(0, nullptr);
	device->SetTextureStageState(0, D3DTSS_COLOROP, stage[0]);
	device->SetTextureStageState(0, D3DTSS_COLORARG1, stage[1]);
	device->SetTextureStageState(0, D3DTSS_ALPHAOP, stage[2]);
	device->SetTextureStageState(0, D3DTSS_ALPHAARG1, stage[3]);
	device->SetTextureStageState(1, D3DTSS_COLOROP, stage[4]);
	// A failure here is only logged; the caller sees an error only when BeginScene fails.
	hr = device->EndScene();
	if (FAILED(hr))
		S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
	Release(backBuffer);
	return S_OK;
}
