// d3d9_main.cpp: Direct3DCreate9 and the adapter object: identity, display modes, the one
// capability profile and the format checks.
// Platform layer (d3d9). One adapter: the GL renderer SDL gives on its first display. GL
// limits are probed once with a hidden 1x1 window so the answers are known before CreateDevice.
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Interface ids are compared by value, so each must match the Direct3D 9 id bit for bit.
// Direct3D::Is below answers to the first two, IUnknown and IDirect3D9.
const GUID IID_IUnknown_D3D9 = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IDirect3D9 = {0x81bdcbca, 0x64d4, 0x426d, {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
const GUID IID_IDirect3DDevice9 = {
    0xd0223b96, 0xbf7a, 0x43fd, {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
const GUID IID_IDirect3DResource9 = {
    0x05eec05d, 0x8f7d, 0x4362, {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
const GUID IID_IDirect3DBaseTexture9 = {
    0x580ca87e, 0x1d3c, 0x4d54, {0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce}};
const GUID IID_IDirect3DTexture9 = {
    0x85c31227, 0x3de5, 0x4f00, {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};
const GUID IID_IDirect3DCubeTexture9 = {
    0xfff32f81, 0xd953, 0x473a, {0x92, 0x23, 0x93, 0xd6, 0x52, 0xab, 0xa9, 0x3f}};
const GUID IID_IDirect3DSurface9 = {
    0x0cfbaf3a, 0x9ff6, 0x429a, {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};
const GUID IID_IDirect3DVertexBuffer9 = {
    0xb64bb1b5, 0xfd70, 0x4df6, {0xbf, 0x91, 0x19, 0xd0, 0xa1, 0x24, 0x55, 0xe3}};
const GUID IID_IDirect3DIndexBuffer9 = {
    0x7c9dd65e, 0xd3f7, 0x4529, {0xac, 0xee, 0x78, 0x58, 0x30, 0xac, 0xde, 0x35}};

namespace d3d9gl {

// Declared early because GlMaxAnisotropy calls it ahead of its definition.
static void ProbeGl();

// What the probe learnt of the GL implementation.
static struct
{
	// Set before the probe attempts anything, so a failed attempt is not repeated and the defaults
	// below remain in force.
	bool probed = false;
	// The empty vendor and version matter to GetAdapterIdentifier: without a probe result the
	// vendor id is 0 and the three parsed version numbers stay 0.
	std::string renderer = "OpenGL", vendor = "", version = "";
	// With no GL answer, FillCaps reports this 2048 as the largest texture width and height.
	GLint maxTexSize = 2048;
	// While false, FormatSupported refuses every block-compressed format.
	bool s3tc = false;
	GLint maxAnisotropy = 0; // 0: no anisotropic filtering
} glInfo;

// Replaces two of the probed limits, which FillCaps and FormatSupported read on each later call.
// It does not mark the probe as done, so a first ProbeGl that runs afterwards and gets a context
// overwrites both values again.
void NoteGlLimits(GLint maxTexSize, bool s3tc)
{
	glInfo.maxTexSize = maxTexSize;
	glInfo.s3tc = s3tc;
}

// Matches by case-sensitive substring, so extra text around the name, such as "llvmpipe (LLVM, 256
// bits)", still counts. The pointer goes straight to strstr and must not be null.
bool GlSoftwareRenderer(const char *renderer)
{
	for (const char *soft : {"llvmpipe", "softpipe", "swrast", "SWR", "Software Rasterizer"})
		if (strstr(renderer, soft))
			return true;
	return false;
}

// Gives 0 when anisotropic filtering is off, otherwise a whole number from 2 to 16. It runs the
// probe itself, so callers need not have gone through Direct3DCreate9 first.
GLint GlMaxAnisotropy()
{
	ProbeGl();
	return glInfo.maxAnisotropy;
}

// Creates a throwaway window and context, copies strings and limits into glInfo, then destroys
// both and puts the earlier context back. A failure is logged but not returned: callers simply see
// the defaults.
static void ProbeGl()
{
	if (glInfo.probed)
		return;
	glInfo.probed = true;
	// SDL keeps GL attributes as global state and applies them to windows and contexts made later,
	// so they have to be set before SDL_CreateWindow. They also stay set after the probe ends.
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
	SDL_Window *w = SDL_CreateWindow("d3d9 probe", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
	if (!w) {
		S_LOG_ERR("Direct3D: no OpenGL window for the capability probe: %s\n", SDL_GetError());
		return;
	}
	// SDL_GL_CreateContext makes the new context current, so the caller's context and window must
	// be remembered before it runs.
	SDL_GLContext prev = SDL_GL_GetCurrentContext();
	SDL_Window *prevWin = SDL_GL_GetCurrentWindow();
	SDL_GLContext ctx = SDL_GL_CreateContext(w);
	if (ctx) {
		// glGetString may return null, and assigning a null pointer to a std::string is undefined,
		// hence the substitutes below. The strings are copied because GL owns them and the context
		// is about to go.
		const char *r = (const char *)glGetString(GL_RENDERER);
		const char *v = (const char *)glGetString(GL_VENDOR);
		const char *ver = (const char *)glGetString(GL_VERSION);
		glInfo.renderer = r ? r : "OpenGL";
		glInfo.vendor = v ? v : "";
		glInfo.version = ver ? ver : "";
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glInfo.maxTexSize);
		glInfo.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
		// Anisotropic filtering is core from GL 4.6 and an extension before that, so either one
		// will do. Software renderers keep 0 even if they offer it, which hides the feature from
		// the capability profile.
		if ((epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) &&
		    !GlSoftwareRenderer(glInfo.renderer.c_str())) {
			GLfloat a = 0.f;
			glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
			// A limit below 2 adds nothing over plain filtering and becomes 0; larger ones are
			// capped at 16. So 1.0 gives 0, 8.0 gives 8 and 32.0 gives 16. If the query fails, the
			// initial 0 also ends up as 0.
			glInfo.maxAnisotropy = a >= 2.f ? (GLint)std::min(a, 16.f) : 0;
		}
		SDL_GL_DeleteContext(ctx);
	} else {
		S_LOG_ERR("Direct3D: no OpenGL context for the capability probe: %s\n", SDL_GetError());
	}
	SDL_DestroyWindow(w);
	// Comes last, so that the caller's context is current on return. If none was current before,
	// nothing is restored.
	if (prev && prevWin)
		SDL_GL_MakeCurrent(prevWin, prev);
}

bool Direct3D::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3D9;
}

UINT Direct3D::GetAdapterCount()
{
	return 1;
}

// Builds the identity from the strings ProbeGl stored, so it depends on the probe having run.
// Clearing the struct first leaves unset fields at zero, and snprintf cuts a long renderer name to
// fit and still terminates it.
HRESULT Direct3D::GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9 *id)
{
	if (Adapter != 0 || !id)
		return D3DERR_INVALIDCALL;
	memset(id, 0, sizeof *id);
	snprintf(id->Driver, sizeof id->Driver, "%s", "opengl");
	snprintf(id->Description, sizeof id->Description, "%s", glInfo.renderer.c_str());
	snprintf(id->DeviceName, sizeof id->DeviceName, "%s", "\\\\.\\DISPLAY1");
	// A driver version word pair (product.version.subversion.build) from the GL version text.
	int a = 0, b = 0, c = 0;
	const char *mesa = strstr(glInfo.version.c_str(), "Mesa ");
	if (mesa)
		sscanf(mesa + 5, "%d.%d.%d", &a, &b, &c);
	id->DriverVersion.u.HighPart = (LONG)((6 << 16) | (a & 0xffff));
	id->DriverVersion.u.LowPart = (DWORD)(((b & 0xffff) << 16) | (c & 0xffff));
	// Vendor ids where the vendor string names one; 0 otherwise.
	const std::string &v = glInfo.vendor;
	// The search is case-sensitive and the first match wins. "NVIDIA Corporation" stops at the
	// first test, and the lower-case "ati" inside such a name would not count as "ATI" anyway.
	id->VendorId = v.find("NVIDIA") != std::string::npos                                      ? 0x10DE
	               : v.find("AMD") != std::string::npos || v.find("ATI") != std::string::npos ? 0x1002
	               : v.find("Intel") != std::string::npos                                     ? 0x8086
	                                                                                          : 0;
	// A 32-bit FNV-1a hash of the renderer name, relying on unsigned wrap-around. The same name
	// gives the same value on every run. The uint8_t cast keeps bytes above 127 from being
	// sign-extended into the upper bits.
	uint32_t h = 2166136261u;
	for (char ch : glInfo.renderer)
		h = (h ^ (uint8_t)ch) * 16777619u;
	// Only the first field varies with the renderer; the rest of the GUID is constant.
	id->DeviceIdentifier = {h, 0x4f47, 0x4c20, {'f', 'i', 'r', 'e', 'g', 'l', '9', 0}};
	id->WHQLLevel = (Flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
	return D3D_OK;
}

// SDL counts 24 bits for its 32-bit format with an unused byte, so the test is "at least 24" and
// not "equal to 32". The 16-bit test is exact, which keeps 15-bit modes out of R5G6B5. Any other
// format matches no mode.
static bool ModeMatches(const SDL_DisplayMode &m, D3DFORMAT fmt)
{
	int bpp = SDL_BITSPERPIXEL(m.format);
	if (fmt == D3DFMT_X8R8G8B8 || fmt == D3DFMT_A8R8G8B8)
		return bpp >= 24;
	if (fmt == D3DFMT_R5G6B5)
		return bpp == 16;
	return false;
}

// SDL's modes for display 0 in this format; when SDL lists none (the offscreen driver),
// the desktop mode stands for the one mode.
static std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT fmt)
{
	std::vector<D3DDISPLAYMODE> out;
	// SDL returns a negative number on failure; the loop then does not run and the fallback below
	// takes over.
	int n = SDL_GetNumDisplayModes(0);
	for (int i = 0; i < n; ++i) {
		SDL_DisplayMode m;
		if (SDL_GetDisplayMode(0, i, &m) == 0 && ModeMatches(m, fmt))
			out.push_back({(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate, fmt});
	}
	if (out.empty() && (fmt == D3DFMT_X8R8G8B8 || fmt == D3DFMT_A8R8G8B8)) {
		SDL_DisplayMode m;
		if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0)
			out.push_back({(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate, fmt});
		else
			out.push_back({1024, 768, 60, fmt});
	}
	return out;
}

// The list is rebuilt from SDL on each call, here and in EnumAdapterModes. Indexes below this
// count are valid there for the same format as long as SDL's mode list does not change.
UINT Direct3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
	return Adapter == 0 ? (UINT)Modes(Format).size() : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE *pMode)
{
	if (Adapter != 0 || !pMode)
		return D3DERR_INVALIDCALL;
	std::vector<D3DDISPLAYMODE> m = Modes(Format);
	// Tested before the index, so a format with no modes reports "not available" rather than a bad
	// call. With three modes, index 3 is the first to be rejected as invalid.
	if (m.empty())
		return D3DERR_NOTAVAILABLE;
	if (Mode >= m.size())
		return D3DERR_INVALIDCALL;
	*pMode = m[Mode];
	return D3D_OK;
}

// Reports the desktop mode. A 16-bit desktop is given as R5G6B5 and every other depth as X8R8G8B8,
// so the format returned here always passes DisplayFormat in the checks below.
HRESULT Direct3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode)
{
	if (Adapter != 0 || !pMode)
		return D3DERR_INVALIDCALL;
	SDL_DisplayMode m;
	if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0)
		*pMode = {(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate,
		          SDL_BITSPERPIXEL(m.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8};
	else
		*pMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
	return D3D_OK;
}

// A display format carries no alpha, so A8R8G8B8 is left out here though BackBufferFormat accepts
// it.
static bool DisplayFormat(D3DFORMAT f)
{
	return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5;
}

static bool BackBufferFormat(D3DFORMAT f)
{
	return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5;
}

// Pairs a display format with a back buffer format. X8R8G8B8 with A8R8G8B8 passes since neither is
// 16-bit, while R5G6B5 with A8R8G8B8 fails because only one of them is.
HRESULT Direct3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                  D3DFORMAT BackBufferFmt, BOOL bWindowed)
{
	if (Adapter != 0)
		return D3DERR_INVALIDCALL;
	if (DevType != D3DDEVTYPE_HAL || !DisplayFormat(AdapterFormat))
		return D3DERR_NOTAVAILABLE;
	// An unknown back buffer format means "use the display's own" in windowed mode. It must be
	// accepted before BackBufferFormat, which would refuse it; full screen gets no such exception.
	if (BackBufferFmt == D3DFMT_UNKNOWN && bWindowed)
		return D3D_OK;
	if (!BackBufferFormat(BackBufferFmt))
		return D3DERR_NOTAVAILABLE;
	// 16-bit and 32-bit displays take back buffers of their own depth.
	if ((AdapterFormat == D3DFMT_R5G6B5) != (BackBufferFmt == D3DFMT_R5G6B5))
		return D3DERR_NOTAVAILABLE;
	return D3D_OK;
}

// The one rule set behind the format, depth match and conversion checks. It reads glInfo.s3tc, so
// its answer for compressed formats changes with the probe and with NoteGlLimits.
bool FormatSupported(D3DFORMAT fmt, DWORD usage, D3DRESOURCETYPE rtype)
{
	const FormatInfo *fi = FindFormat(fmt);
	if (!fi)
		return false;
	// A non-zero blockBytes marks a block-compressed format, which needs the S3TC extension.
	if (fi->blockBytes && !glInfo.s3tc)
		return false;
	if (rtype != D3DRTYPE_TEXTURE && rtype != D3DRTYPE_CUBETEXTURE && rtype != D3DRTYPE_SURFACE)
		return false;
	// This branch settles depth requests completely, so the other usage bits are not examined. A
	// depth format passes as a surface but fails as a texture.
	if (usage & D3DUSAGE_DEPTHSTENCIL)
		return fi->depth && rtype == D3DRTYPE_SURFACE;
	// Depth formats are good for nothing but depth-stencil usage; asking for one with usage 0 also
	// fails.
	if (fi->depth)
		return false;
	// Blending and sRGB write queries concern drawing into the format, so they need a renderable
	// one just as render target usage does.
	if ((usage &
	     (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING | D3DUSAGE_QUERY_SRGBWRITE)) &&
	    !fi->renderable)
		return false;
	// Automatic mipmaps are refused for compressed formats, even where S3TC is present.
	if ((usage & D3DUSAGE_AUTOGENMIPMAP) && fi->blockBytes)
		return false;
	// Displacement maps and vertex shader texture reads are refused for every format.
	if (usage & (D3DUSAGE_DMAP | D3DUSAGE_QUERY_VERTEXTEXTURE))
		return false;
	return true;
}

HRESULT Direct3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                    D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
	if (Adapter != 0)
		return D3DERR_INVALIDCALL;
	if (DeviceType != D3DDEVTYPE_HAL || !DisplayFormat(AdapterFormat))
		return D3DERR_NOTAVAILABLE;
	return FormatSupported(CheckFormat, Usage, RType) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// A bad adapter returns before the quality count is touched; every later path writes it when the
// pointer is given, 0 on refusal and 1 on success.
HRESULT Direct3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                             BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                             DWORD *pQualityLevels)
{
	if (Adapter != 0)
		return D3DERR_INVALIDCALL;
	// Multisampled surfaces are not built: only "none" is offered.
	if (DeviceType != D3DDEVTYPE_HAL || MultiSampleType != D3DMULTISAMPLE_NONE ||
	    !FindFormat(SurfaceFormat)) {
		if (pQualityLevels)
			*pQualityLevels = 0;
		return D3DERR_NOTAVAILABLE;
	}
	// One level means that quality 0 is the only valid choice.
	if (pQualityLevels)
		*pQualityLevels = 1;
	return D3D_OK;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                         D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat)
{
	if (Adapter != 0)
		return D3DERR_INVALIDCALL;
	if (!DisplayFormat(AdapterFormat))
		return D3DERR_NOTAVAILABLE;
	// Each format is judged alone, with no test of the pair. A renderable colour format and a
	// depth format therefore always match, even a 16-bit one with a 32-bit one.
	if (!FormatSupported(RenderTargetFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE) ||
	    !FormatSupported(DepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
		return D3DERR_NOTAVAILABLE;
	return D3D_OK; // framebuffer objects mix any colour and depth formats
}

// Both ends must be renderable, the source included, so compressed or depth sources are refused
// unless the format table marks them renderable and non-depth.
HRESULT Direct3D::CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE, D3DFORMAT SourceFormat,
                                              D3DFORMAT TargetFormat)
{
	if (Adapter != 0)
		return D3DERR_INVALIDCALL;
	return FormatSupported(SourceFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE) &&
	               FormatSupported(TargetFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)
	           ? D3D_OK
	           : D3DERR_NOTAVAILABLE;
}

// Overwrites the whole struct. Clearing it first means that any capability not set below reads as
// absent. Texture size and anisotropy come from glInfo, so the probe must run first for them to
// reflect the real GL; the rest is constant.
void FillCaps(D3DCAPS9 *c)
{
	memset(c, 0, sizeof *c);
	c->DeviceType = D3DDEVTYPE_HAL;
	c->AdapterOrdinal = 0;
	c->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
	c->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
	c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
	c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
	             D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
	             D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
	             D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
	             D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
	c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
	                       D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP |
	                       D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
	c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
	                D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE |
	                D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_COLORPERSPECTIVE |
	                D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
	                D3DPRASTERCAPS_DEPTHBIAS;
	c->ZCmpCaps = c->AlphaCmpCaps = 0xff;
	c->SrcBlendCaps = c->DestBlendCaps = 0x3fff;
	c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
	               D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
	c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
	                 D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
	c->TextureFilterCaps = c->CubeTextureFilterCaps =
	    D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
	    D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
	// Anisotropic filtering only as far as GL has it.
	if (glInfo.maxAnisotropy) {
		// Filter bits, raster bit and MaxAnisotropy all hang on the same glInfo value, so a
		// program can't see the filter offered with a maximum of 1.
		c->TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
		// The cube caps were assigned before the new bits were added, so they are copied again to
		// stay equal to the 2D ones.
		c->CubeTextureFilterCaps = c->TextureFilterCaps;
		c->RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
	}
	c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
	                        D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
	                        D3DPTADDRESSCAPS_MIRRORONCE;
	c->LineCaps =
	    D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
	c->MaxTextureWidth = c->MaxTextureHeight = (DWORD)glInfo.maxTexSize;
	c->MaxTextureRepeat = 8192;
	// Equal to the size limit, so even a texture of full width and height 1 stays within the
	// ratio.
	c->MaxTextureAspectRatio = (DWORD)glInfo.maxTexSize;
	// Direct3D expresses "no anisotropy" as 1 where glInfo uses 0; other values pass through
	// unchanged.
	c->MaxAnisotropy = glInfo.maxAnisotropy ? (DWORD)glInfo.maxAnisotropy : 1;
	c->MaxVertexW = 1e10f;
	c->GuardBandLeft = c->GuardBandTop = -32768.f;
	c->GuardBandRight = c->GuardBandBottom = 32768.f;
	c->StencilCaps = 0x1ff;
	c->FVFCaps = 8;
	c->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
	                   D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
	                   D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
	                   D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
	                   D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA |
	                   D3DTEXOPCAPS_BLENDTEXTUREALPHAPM | D3DTEXOPCAPS_BLENDCURRENTALPHA |
	                   D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR | D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA |
	                   D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR | D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA |
	                   D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE | D3DTEXOPCAPS_DOTPRODUCT3 |
	                   D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP;
	// Stages and simultaneous textures share one constant, so each blend stage can have its own
	// texture.
	c->MaxTextureBlendStages = D3D9_MAX_STAGES;
	c->MaxSimultaneousTextures = D3D9_MAX_STAGES;
	c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
	                          D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
	                          D3DVTXPCAPS_LOCALVIEWER;
	c->MaxActiveLights = D3D9_MAX_LIGHTS;
	c->MaxUserClipPlanes = 0; // user clip planes are not built
	// One matrix with highest index 0 amounts to no vertex blending.
	c->MaxVertexBlendMatrices = 1;
	c->MaxVertexBlendMatrixIndex = 0;
	c->MaxPointSize = 1.f; // point sprites are not built
	c->MaxPrimitiveCount = 0xFFFFF;
	c->MaxVertexIndex = 0xFFFFFF;
	c->MaxStreams = D3D9_MAX_STREAMS;
	c->MaxStreamStride = 255;
	c->VertexShaderVersion = D3DVS_VERSION(3, 0);
	c->MaxVertexShaderConst = D3D9_MAX_VS_CONST;
	c->PixelShaderVersion = D3DPS_VERSION(3, 0);
	c->PixelShader1xMaxValue = 8.f;
	c->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES;
	c->MasterAdapterOrdinal = 0;
	c->AdapterOrdinalInGroup = 0;
	// Agrees with GetAdapterCount: the single adapter is its own master and the only member of its
	// group.
	c->NumberOfAdaptersInGroup = 1;
	c->DeclTypes = 0x3ff;
	// Only one colour target can be bound at a time.
	c->NumSimultaneousRTs = 1;
	c->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
	                           D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
	c->VS20Caps = {D3DVS20CAPS_PREDICATION, 24, 32, 4};
	c->PS20Caps = {0x1f, 24, 32, 4, 512};
	c->MaxVShaderInstructionsExecuted = 65535;
	c->MaxPShaderInstructionsExecuted = 65535;
	c->MaxVertexShader30InstructionSlots = 32768;
	c->MaxPixelShader30InstructionSlots = 32768;
}

// Bad arguments are rejected before the device type is looked at, and pCaps is left untouched on
// either failure.
HRESULT Direct3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9 *pCaps)
{
	if (Adapter != 0 || !pCaps)
		return D3DERR_INVALIDCALL;
	if (DeviceType != D3DDEVTYPE_HAL)
		return D3DERR_NOTAVAILABLE;
	FillCaps(pCaps);
	return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT Adapter)
{
	// A non-null token per adapter; nothing dereferences it.
	return Adapter == 0 ? (HMONITOR)(uintptr_t)0x1000 : nullptr;
}

// The output pointer is checked first and cleared before the other checks, so a caller that passes
// one sees null after any failure.
HRESULT Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                               D3DPRESENT_PARAMETERS *pp, IDirect3DDevice9 **ppDevice)
{
	if (!ppDevice)
		return D3DERR_INVALIDCALL;
	*ppDevice = nullptr;
	if (Adapter != 0 || !pp)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateDevice: bad adapter %u or no presentation parameters\n",
		          Adapter);
	if (DeviceType != D3DDEVTYPE_HAL)
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateDevice: only the HAL device type exists\n");
	// Construction and set-up are separate steps because a constructor can't return an HRESULT;
	// Init does the part that may fail.
	Device *dev = new Device(this, hFocusWindow, BehaviorFlags);
	HRESULT hr = dev->Init(pp);
	if (FAILED(hr)) {
		// The device is reference-counted, so the half-built object is given up through Release.
		// The caller receives Init's own error code.
		dev->Release();
		return hr;
	}
	*ppDevice = dev;
	return D3D_OK;
}

} // namespace d3d9gl

// Returns null on a wrong SDK version or if SDL video is not up, so SDL_INIT_VIDEO must come
// first. On success the caller owns the object and gives it up with Release.
IDirect3D9 *Direct3DCreate9(UINT SDKVersion)
{
	if (SDKVersion != D3D_SDK_VERSION) {
		S_LOG_ERR("Direct3DCreate9: SDK version %u, expected %u\n", SDKVersion, D3D_SDK_VERSION);
		return nullptr;
	}
	if (!SDL_WasInit(SDL_INIT_VIDEO)) {
		S_LOG_ERR("Direct3DCreate9: SDL video is not initialised\n");
		return nullptr;
	}
	// Runs before the object exists, so that identity, capabilities and format checks find glInfo
	// filled. A failed probe does not stop creation; the adapter then reports the defaults.
	d3d9gl::ProbeGl();
	return new d3d9gl::Direct3D;
}

// Profiling events are accepted and dropped. The returned level is 0 however deeply the calls are
// nested, so it can't be used to track depth.
int D3DPERF_BeginEvent(D3DCOLOR, LPCWSTR)
{
	return 0;
}

// Does not check for a matching begin, so an unpaired call is harmless.
int D3DPERF_EndEvent()
{
	return 0;
}

// Ignores both arguments, so a null name is accepted.
void D3DPERF_SetMarker(D3DCOLOR, LPCWSTR) {}
