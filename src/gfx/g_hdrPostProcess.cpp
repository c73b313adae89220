// g_hdrPostProcess.cpp: the HDR luminance measurement (down-sampling the scene to 1 x 1) and the
// bright-pass and bloom chain (g_hdr.h).
#include "gfx/g_hdr.h"

#include "gfx/gs_render.h"
#include "platform/d3dx/d3dx9math.h"
#include "sys/dbg_console.h"

#include <cmath>

// Measures scene brightness and builds the bloom image with full-screen Direct3D 9 passes, where
// each pass draws into a texture that the next one samples. Luminance turns the scene grey into a
// 243 x 243 target and shrinks it by thirds to 1 x 1; PostProcess runs bright pass, down-sample,
// horizontal blur and vertical blur. Textures and shaders are file statics, so CreateResources
// must succeed before a chain is run, and DestroyResources empties them again. The getters hand
// out the last texture of each chain with a reference that the caller must release.
extern HDR_PassHookFn g_hdrPassHook;

// Accepts null and clears the pointer, so the destroy functions may run twice or after a creation
// that stopped halfway.
template <class T> static void Release(T *&p)
{
	if (p) {
		p->Release();
		p = nullptr;
	}
}

// A pixel shader and its constant table.
struct HDR_shader_s
{
	IDirect3DPixelShader9 *shader = nullptr;
	ID3DXConstantTable *table = nullptr;
	void Free()
	{
		Release(shader);
		Release(table);
	}
};

// Compiles `entry` of `file` and creates its shader; logs `compileMsg` or `createMsg` on failure.
static HRESULT MakeShader(IDirect3DDevice9 *device, const char16_t *file, const char *entry,
                          HDR_shader_s *out, const char16_t *compileMsg, const char16_t *createMsg)
{
	ID3DXBuffer *code = nullptr;
	HRESULT hr = HDR_CompileShader(file, entry, "ps_2_0", &code, &out->table);
	// A result other than S_OK counts as failure here, and S_OK without code becomes E_FAIL, which
	// is why callers compare with S_OK instead of using FAILED. The constant table may already be
	// in `out` at this point; it stays there until Free.
	if (hr != S_OK || !code) {
		Release(code);
		S_ConsolePrintfI(compileMsg);
		return hr == S_OK ? E_FAIL : hr;
	}
	hr = device->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &out->shader);
	// The device keeps its own copy of the byte code, so the buffer goes before the result is
	// checked and neither path leaks it.
	Release(code);
	if (FAILED(hr)) {
		S_ConsolePrintfI(createMsg);
		return hr;
	}
	return S_OK;
}

// Looks the constant up by name on each call and silently does nothing when the table is null or
// lacks the name. `n` counts four-float vectors, not floats.
static void SetVectors(const HDR_shader_s &s, IDirect3DDevice9 *device, const char *name,
                       const D3DXVECTOR4 *v, UINT n)
{
	if (D3DXHANDLE h = s.table ? s.table->GetConstantByName(nullptr, name) : nullptr)
		s.table->SetVectorArray(device, h, v, n);
}

// Same lookup as SetVectors, but `n` counts single floats.
static void SetFloats(const HDR_shader_s &s, IDirect3DDevice9 *device, const char *name, const float *v,
                      UINT n)
{
	if (D3DXHANDLE h = s.table ? s.table->GetConstantByName(nullptr, name) : nullptr)
		s.table->SetFloatArray(device, h, v, n);
}

// Draws with the target, texture, shader and constants the caller has already set, so it must come
// last in a pass. The hook, when set, runs after the draw and before the caller moves to the next
// target.
static void Pass(IDirect3DDevice9 *device, const char *name)
{
	HDR_DrawFullScreenQuad(device);
	if (g_hdrPassHook)
		g_hdrPassHook(name, device);
}

// Bilinear filtering lets a tap that falls between texels return their blend instead of the
// nearest one.
static void LinearStage0(IDirect3DDevice9 *device)
{
	device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
	device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

// The four half-texel offsets around a sample of a W x H texture.
static void HalfTexelOffsets(IDirect3DTexture9 *tex, D3DXVECTOR4 out[4])
{
	D3DSURFACE_DESC d = {};
	tex->GetLevelDesc(0, &d);
	// Texture coordinates run from 0 to 1, so half a texel is 0.5 / size: for 1024 x 768, x is
	// about 0.00049 and y about 0.00065.
	const float x = 0.5f / (float)d.Width, y = 0.5f / (float)d.Height;
	out[0] = D3DXVECTOR4(-x, y, 0, 0);
	out[1] = D3DXVECTOR4(x, y, 0, 0);
	out[2] = D3DXVECTOR4(-x, -y, 0, 0);
	out[3] = D3DXVECTOR4(x, -y, 0, 0);
}

// ---- Luminance ----

static const int kLumCount = 6;
// Each size is three times the one before, which the 3 x 3 taps of the down-sampling loop rely on.
// Index 0 is the final result and the last index the first target drawn.
static const UINT kLumSizes[kLumCount] = {1, 3, 9, 27, 81, 243};
static IDirect3DTexture9 *s_lumTex[kLumCount] = {};
static HDR_shader_s s_lumDisplay, s_lumGrey, s_lumDown;

// The back-buffer description is ignored because the sizes are fixed. A failure returns at once
// and leaves what was already made in the statics, for DestroyResources to release.
HRESULT Luminance::CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *)
{
	D3DFORMAT format;
	HRESULT hr = HDR_GetLuminanceFormat(&format);
	if (FAILED(hr)) {
		S_ConsolePrintfI(
		    u"Luminance::CreateResources() - Current hardware does not support HDR rendering!\n");
		return hr;
	}
	for (int i = 0; i < kLumCount; i++) {
		// Render targets must live in the default pool, so they have to be released before the
		// device can be reset.
		hr = device->CreateTexture(kLumSizes[i], kLumSizes[i], 1, D3DUSAGE_RENDERTARGET, format,
		                           D3DPOOL_DEFAULT, &s_lumTex[i], nullptr);
		if (FAILED(hr))
			return hr;
	}
	hr = MakeShader(
	    device, u"Luminance.psh", "LuminanceDisplay", &s_lumDisplay,
	    u"Luminance::CreateResources() - Compiling of 'LuminanceDisplay' from 'Luminance.psh' failed!\n",
	    u"Luminance::CreateResources() - Could not create a pixel shader object for 'LuminanceDisplay'.\n");
	if (hr != S_OK)
		return hr;
	hr = MakeShader(
	    device, u"Luminance.psh", "GreyScaleDownSample", &s_lumGrey,
	    u"Luminance::CreateResources() - Compiling of 'GreyScaleDownSample' from 'Luminance.psh' failed!\n",
	    u"Luminance::CreateResources() - Could not create a pixel shader object for "
	    u"'GreyScaleDownSample'.\n");
	if (hr != S_OK)
		return hr;
	return MakeShader(
	    device, u"Luminance.psh", "DownSample", &s_lumDown,
	    u"Luminance::CreateResources() - Compiling of 'DownSample' from 'Luminance.psh' failed!\n",
	    u"Luminance::CreateResources() : Could not create a pixel shader object for 'DownSample'.\n");
}

void Luminance::DestroyResources()
{
	for (int i = 0; i < kLumCount; i++)
		Release(s_lumTex[i]);
	s_lumDisplay.Free();
	s_lumGrey.Free();
	s_lumDown.Free();
}

// `*texture` must be null or a reference the caller owns, since it is released before being
// overwritten. On failure after that it is left null.
HRESULT Luminance::GetLuminanceTexture(IDirect3DTexture9 **texture)
{
	if (!texture)
		return E_FAIL;
	Release(*texture);
	*texture = s_lumTex[0];
	if (!*texture)
		return E_FAIL;
	(*texture)->AddRef();
	return S_OK;
}

// Draws the scene into the largest level as grey, then fills each smaller level from the one above
// it; the result ends in s_lumTex[0], where GetLuminanceTexture finds it.
HRESULT Luminance::MeasureLuminance(IDirect3DDevice9 *device)
{
	IDirect3DTexture9 *scene = nullptr;
	IDirect3DSurface9 *surface = nullptr;
	if (FAILED(HDRScene::GetSceneTexture(&scene)))
		return E_FAIL;
	const HDR_PassStates states(device);
	// CreateResources fills the array from index 0 upward, so a non-null last entry means the
	// smaller levels exist too and the loop below can use them without a test.
	if (!s_lumTex[kLumCount - 1] || FAILED(s_lumTex[kLumCount - 1]->GetSurfaceLevel(0, &surface))) {
		S_ConsolePrintfE(
		    u"Luminance::MeasureLuminance( ) : Couldn't acquire surface level for hi-res luminance "
		    u"map!\n");
		Release(scene);
		return E_FAIL;
	}
	device->SetRenderTarget(0, surface);
	device->SetTexture(0, scene);
	LinearStage0(device);
	device->SetPixelShader(s_lumGrey.shader);
	// Sized for the nine taps of the down-sampling loop; the grey pass uses the first four.
	D3DXVECTOR4 offsets[9];
	HalfTexelOffsets(scene, offsets);
	SetVectors(s_lumGrey, device, "tcLumOffsets", offsets, 4);
	Pass(device, "GreyScaleDownSample");
	// The device holds its own reference to the bound target, so the local one can go while the
	// surface is still set.
	Release(surface);
	Release(scene);

	HRESULT result = S_OK;
	// Runs from level 4 to 0, with targets of 81, 27, 9, 3 and 1 texels a side.
	for (int level = kLumCount - 2; level >= 0; level--) {
		if (FAILED(s_lumTex[level]->GetSurfaceLevel(0, &surface))) {
			S_ConsolePrintfE(u"Luminance::MeasureLuminance( ) : Couldn't acquire surface level for luminance "
			                 u"map!\n");
			result = E_FAIL;
			// Leaves the loop instead of returning, so that the texture and shader are still
			// unbound below.
			break;
		}
		device->SetRenderTarget(0, surface);
		device->SetTexture(0, s_lumTex[level + 1]);
		LinearStage0(device);
		device->SetPixelShader(s_lumDown.shader);
		// The source size, so offsets are whole source texels. Going from 243 to 81, the centre of
		// target texel p lies at (p + 0.5) / 81 = (3p + 1.5) / 243, the centre of source texel 3p
		// + 1; steps of 1 / 243 then reach texels 3p to 3p + 2 on each axis.
		const float s = (float)kLumSizes[level + 1];
		int k = 0;
		for (int i = -1; i <= 1; i++)
			for (int j = -1; j <= 1; j++)
				offsets[k++] = D3DXVECTOR4((float)i / s, (float)j / s, 0, 0);
		SetVectors(s_lumDown, device, "tcDSOffsets", offsets, 9);
		Pass(device, "DownSample");
		Release(surface);
	}
	// Unbinds the last source, which would otherwise still be bound for sampling when a later call
	// renders into it.
	device->SetTexture(0, nullptr);
	device->SetPixelShader(nullptr);
	return result;
}

// ---- PostProcess ----

enum
{
	// The values are both the pass order and the index into the textures, shaders, messages and
	// names. Each pass after the first reads the texture one index lower, so reordering them
	// changes the chain.
	PP_BRIGHT,
	PP_DOWN,
	PP_HBLOOM,
	PP_VBLOOM,
	PP_COUNT
};
static IDirect3DTexture9 *s_ppTex[PP_COUNT] = {};
static HDR_shader_s s_ppShader[PP_COUNT];

// `bb` must not be null, as the target sizes derive from it. As with Luminance, a failure leaves
// earlier passes' resources in place until DestroyResources.
HRESULT PostProcess::CreateResources(IDirect3DDevice9 *device, const D3DSURFACE_DESC *bb)
{
	D3DFORMAT format;
	HRESULT hr = HDR_GetBestHdrFormat(&format);
	if (FAILED(hr)) {
		S_ConsolePrintfI(
		    u"PostProcess::CreateResources() - Current hardware does not allow HDR rendering!\n");
		return hr;
	}
	struct Step
	{
		// Divisor of the back-buffer size, rounding down: 1280 x 720 gives a 640 x 360 bright-pass
		// target and 160 x 90 for the other three.
		UINT div;
		const char *entry;
		const char16_t *texMsg, *compileMsg, *createMsg;
	};
	static const Step steps[PP_COUNT] = {
	    {2, "BrightPass",
	     u"PostProcess::CreateResources() - Could not create bright-pass render target. Examine D3D Debug "
	     u"Output "
	     u"for details.\n",
	     u"PostProcess::CreateResources() - Compiling of 'BrightPass' from 'PostProcessing.psh' failed!\n",
	     u"PostProcess::CreateResources() - Could not create a pixel shader object for 'BrightPass'.\n"},
	    {8, "DownSample",
	     u"PostProcess::CreateResources() - Could not create downsampling render target. Examine D3D Debug "
	     u"Output "
	     u"for details.\n",
	     u"PostProcess::CreateResources() - Compiling of 'DownSample' from 'PostProcessing.psh' failed!\n",
	     u"PostProcess::CreateResources() - Could not create a pixel shader object for 'DownSample'.\n"},
	    {8, "HorizontalBlur",
	     u"PostProcess::CreateResources() - Could not create horizontal bloom render target. Examine D3D "
	     u"Debug "
	     u"Output for details.\n",
	     u"PostProcess::CreateResources() - Compiling of 'HorizontalBlur' from 'PostProcessing.psh' "
	     u"failed!\n",
	     u"PostProcess::CreateResources() - Could not create a pixel shader object for 'HorizontalBlur'.\n"},
	    {8, "VerticalBlur",
	     u"PostProcess::CreateResources() - Could not create vertical bloom render target. Examine D3D Debug "
	     u"Output for details.\n",
	     u"PostProcess::CreateResources() - Compiling of 'VerticalBlur' from 'PostProcessing.psh' failed!\n",
	     u"PostProcess::CreateResources() - Could not create a pixel shader object for 'VerticalBlur'.\n"},
	};
	for (int i = 0; i < PP_COUNT; i++) {
		const Step &s = steps[i];
		hr = device->CreateTexture(bb->Width / s.div, bb->Height / s.div, 1, D3DUSAGE_RENDERTARGET, format,
		                           D3DPOOL_DEFAULT, &s_ppTex[i], nullptr);
		if (FAILED(hr)) {
			S_ConsolePrintfI(s.texMsg);
			return hr;
		}
		hr = MakeShader(device, u"PostProcessing.psh", s.entry, &s_ppShader[i], s.compileMsg, s.createMsg);
		if (hr != S_OK)
			return hr;
	}
	return S_OK;
}

void PostProcess::DestroyResources()
{
	for (int i = 0; i < PP_COUNT; i++) {
		Release(s_ppTex[i]);
		s_ppShader[i].Free();
	}
}

// Same ownership rule as GetLuminanceTexture: the old `*texture` is released and the new one
// carries an added reference.
HRESULT PostProcess::GetOutputTexture(IDirect3DTexture9 **texture)
{
	if (!texture)
		return E_FAIL;
	Release(*texture);
	*texture = s_ppTex[PP_VBLOOM];
	if (!*texture)
		return E_FAIL;
	(*texture)->AddRef();
	return S_OK;
}

float PostProcess::GetGaussianScalar()
{
	return G_hdrParams.gaussianScalar;
}

// The normal distribution's density at x. With mean 0 and deviation 1 it gives about 0.399 at x =
// 0 and 0.242 at x = 1.
float PostProcess::GaussianWeight(float x, float mean, float deviation)
{
	// Written as a negated comparison so that a NaN deviation is caught as well as zero and
	// negatives.
	if (!(deviation > 0.0f))
		return 0.0f; // no spread: no bloom (never a division by zero)
	const float twoPi = 6.283185307f;
	const float s2 = deviation * deviation;
	const float d = x - mean;
	return (1.0f / std::sqrt(twoPi * s2)) * std::exp(-(d * d) / (2.0f * s2));
}

static const char16_t *const kSurfaceMsg[PP_COUNT] = {
    u"PostProcess::PerformPostProcessing() - Couldn't retrieve top level surface for bright pass render "
    u"target.\n",
    u"PostProcess::PerformPostProcessing() - Couldn't retrieve top level surface for down sample render "
    u"target.\n",
    u"PostProcess::PerformPostProcessing() - Couldn't retrieve top level surface for horizontal bloom render "
    u"target.\n",
    u"PostProcess::PerformPostProcessing() - Couldn't retrieve top level surface for vertical bloom render "
    u"target.\n"};

// Runs the four passes in enum order and stops at the first target surface it cannot get; the
// clean-up after the loop runs either way.
HRESULT PostProcess::PerformPostProcessing(IDirect3DDevice9 *device)
{
	const HDR_PassStates states(device);
	IDirect3DTexture9 *scene = nullptr;
	if (FAILED(HDRScene::GetSceneTexture(&scene))) {
		S_ConsolePrintfE(
		    u"PostProcess::PerformPostProcessing() - Unable to retrieve source HDR information!\n");
		return E_FAIL;
	}
	// A reference, so parameter changes take effect on the next call without recreating resources.
	const G_hdr_params_s &p = G_hdrParams;
	D3DXVECTOR4 offsets[16];
	float weights[9];
	HRESULT result = S_OK;
	for (int pass = 0; pass < PP_COUNT; pass++) {
		IDirect3DSurface9 *surface = nullptr;
		if (!s_ppTex[pass] || FAILED(s_ppTex[pass]->GetSurfaceLevel(0, &surface))) {
			S_ConsolePrintfE(kSurfaceMsg[pass]);
			result = E_FAIL;
			break;
		}
		device->SetRenderTarget(0, surface);
		IDirect3DTexture9 *source = pass == PP_BRIGHT ? scene : s_ppTex[pass - 1];
		D3DSURFACE_DESC sd = {};
		// Offsets are measured in texels of the texture being read, so the size comes from the
		// source and not the target.
		source->GetLevelDesc(0, &sd);
		device->SetTexture(0, source);
		const HDR_shader_s &sh = s_ppShader[pass];
		device->SetPixelShader(sh.shader);
		switch (pass) {
		case PP_BRIGHT:
			SetFloats(sh, device, "fBrightPassThreshold", &p.brightThreshold, 1);
			HalfTexelOffsets(scene, offsets);
			SetVectors(sh, device, "tcDownSampleOffsets", offsets, 4);
			break;
		case PP_DOWN: {
			int k = 0;
			// Both axes take -1.5, -0.5, 0.5 and 1.5 texels, a 4 x 4 block that matches the
			// fourfold shrink from 1/2 to 1/8 size. With a 640 x 360 source the first offset is
			// (-1.5 / 640, -1.5 / 360).
			for (int i = -2; i <= 1; i++)
				for (int v = 0; v < 4; v++)
					offsets[k++] = D3DXVECTOR4(((float)i + 0.5f) / (float)sd.Width,
					                           (-1.5f + (float)v) / (float)sd.Height, 0, 0);
			SetVectors(sh, device, "tcDownSampleOffsets", offsets, 16);
			break;
		}
		// Both blurs share this code and differ only in the axis size and the constant names.
		default: {
			const bool horizontal = pass == PP_HBLOOM;
			const float size = (float)(horizontal ? sd.Width : sd.Height);
			float off[9];
			// Nine taps from -4 to +4 whole texels, weighted at x = -1 to 1 in steps of 0.25. The
			// weights are not normalised: with mean 0, deviation 1 and scalar 1 they add up to
			// about 2.96, so deviation and scalar change the bloom's brightness as well as its
			// shape.
			for (int i = 0; i < 9; i++) {
				off[i] = (float)(i - 4) / size;
				weights[i] = p.gaussianScalar * PostProcess::GaussianWeight((float)(i - 4) * 0.25f,
				                                                            p.bloomMean, p.bloomDeviation);
			}
			SetFloats(sh, device, horizontal ? "HBloomWeights" : "VBloomWeights", weights, 9);
			SetFloats(sh, device, horizontal ? "HBloomOffsets" : "VBloomOffsets", off, 9);
			break;
		}
		}
		static const char *const names[PP_COUNT] = {"BrightPass", "DownSample", "HorizontalBlur",
		                                            "VerticalBlur"};
		Pass(device, names[pass]);
		Release(surface);
	}
	device->SetTexture(0, nullptr);
	device->SetPixelShader(nullptr);
	Release(scene);
	return result;
}
