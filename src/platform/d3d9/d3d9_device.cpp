// d3d9_device.cpp: device lifetime, the implicit back buffer, Reset and lost devices, Clear,
// scenes, viewport and Present.
// Platform layer (d3d9). The back buffer is an offscreen colour texture (rows top-first, as
// every target here); Present copies it to the window upside down, through the gamma ramp when
// a full-screen ramp is set.
#include "platform/d3d9/d3d9_local.h"
#include "platform/win32/win_window.h"

#include <SDL.h>

#include <algorithm>
#include <malloc.h>

namespace d3d9gl {

// A software rasteriser takes the memory of every frame's work (binned triangles, vertices,
// shader constants) from the C heap and gives it back when the frame is drawn; the C library then
// returns the top of the heap to the system, and the next frame takes it again page by page. At
// thousands of draws a frame those page faults cost the drawing thread more than the triangles
// (a third of its time at 10,000 sprites). The process keeps what it freed instead, up to a
// bound far above one frame's need.
static void KeepFreedMemory()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	mallopt(M_TRIM_THRESHOLD, 256 << 20);
	mallopt(M_TOP_PAD, 16 << 20);
	mallopt(M_MMAP_THRESHOLD, 16 << 20);
}

Device::Device(Direct3D *d3d, HWND focus, DWORD flags) : m_d3d(d3d), m_focus(focus), m_flags(flags)
{
	m_d3d->AddRef();
	memset(&m_s, 0, sizeof m_s);
	for (int i = 0; i < 256; ++i)
		m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = (WORD)(i * 257);
}

Device::~Device()
{
	// Another device's context may be current (this one outlived its framework's hold through
	// its resources): it is current again afterwards.
	const GlCurrent previous = DeviceEnter(this);
	UnbindAll();
	for (auto &d : m_fvfDecls)
		d.second->Unbind();
	m_fvfDecls.clear();
	if (m_ctx)
		m_slabs.clear(); // their GL buffers go while the context is current
	if (m_ctx) {
		for (auto &p : m_ffp)
			glDeleteProgram(p.second->prog);
		for (auto &p : m_linked)
			glDeleteProgram(p.second->prog);
		m_upVerts.Release();
		m_upIndices.Release();
		for (GLsync f : m_frameFences)
			if (f)
				glDeleteSync(f);
		m_frameFences.clear();
		glDeleteFramebuffers(1, &m_fbo);
		glDeleteFramebuffers(1, &m_readFbo);
		glDeleteFramebuffers(1, &m_drawFbo);
		glDeleteVertexArrays(1, &m_vao);
		glDeleteSamplers(D3D9_MAX_SAMPLERS, m_samplers);
		if (m_ffpVsForPs)
			glDeleteShader(m_ffpVsForPs);
		if (m_presentProg)
			glDeleteProgram(m_presentProg);
		if (m_presentVao)
			glDeleteVertexArrays(1, &m_presentVao);
		if (m_gammaTex)
			DeleteTexture(m_gammaTex);
		if (m_presentSampler)
			glDeleteSamplers(1, &m_presentSampler);
		if (m_frontTex)
			DeleteTexture(m_frontTex);
		SDL_GL_MakeCurrent(m_window, nullptr);
		SDL_GL_DeleteContext(m_ctx);
	}
	DeviceLeave(previous);
	m_d3d->Release();
}

bool Device::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3DDevice9;
}

HRESULT Device::Init(D3DPRESENT_PARAMETERS *pp)
{
	HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : m_focus;
	m_window = WIN_SdlWindow(hwnd);
	if (!m_window)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateDevice: the device window has no SDL window\n");
	if (!(SDL_GetWindowFlags(m_window) & SDL_WINDOW_OPENGL))
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateDevice: the window was not made for OpenGL\n");
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
	m_ctx = SDL_GL_CreateContext(m_window);
	if (!m_ctx)
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateDevice: no OpenGL 3.3 context: %s\n", SDL_GetError());
	SDL_GL_MakeCurrent(m_window, m_ctx);
	if (epoxy_gl_version() < 33) {
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateDevice: OpenGL %d.%d is older than 3.3\n",
		          epoxy_gl_version() / 10, epoxy_gl_version() % 10);
	}
	const char *renderer = (const char *)glGetString(GL_RENDERER);
	if (renderer && GlSoftwareRenderer(renderer))
		KeepFreedMemory();
	m_clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
	m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexSize);
	NoteGlLimits(m_maxTexSize, m_s3tc);
	if (!m_clipControl)
		S_ConsolePrintfI("Direct3D device: no glClipControl; the vertex programs map depth themselves\n");

	glGenFramebuffers(1, &m_fbo);
	glGenFramebuffers(1, &m_readFbo);
	glGenFramebuffers(1, &m_drawFbo);
	glGenVertexArrays(1, &m_vao);
	glBindVertexArray(m_vao);
	m_upVerts.target = GL_ARRAY_BUFFER;
	m_upIndices.target = GL_ELEMENT_ARRAY_BUFFER;
	glGenSamplers(D3D9_MAX_SAMPLERS, m_samplers);
	for (GLuint i = 0; i < D3D9_MAX_SAMPLERS; ++i)
		glBindSampler(i, m_samplers[i]);
	memset(m_sampApplied, 0xff, sizeof m_sampApplied);
	m_anisotropic = GlMaxAnisotropy() > 0;
	const char *driver = SDL_GetCurrentVideoDriver();
	m_noScreen = driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
	// GAP: Direct3D clip space has y up on a top-first target and depth in [0, 1].
	if (m_clipControl)
		glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
	// GAP: flat shading takes a triangle's first vertex on the platform, GL's last by default.
	glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);

	HRESULT hr = Reset(pp);
	if (FAILED(hr))
		return hr;
	return D3D_OK;
}

HRESULT Device::CreateImplicitSurfaces()
{
	D3DFORMAT bbf = m_pp.BackBufferFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
	if (m_pp.BackBufferFormat == D3DFMT_A8R8G8B8)
		bbf = D3DFMT_A8R8G8B8;
	Surface *bb = new Surface(this, m_pp.BackBufferWidth, m_pp.BackBufferHeight, bbf, D3DPOOL_DEFAULT,
	                          D3DUSAGE_RENDERTARGET);
	const FormatInfo *fi = FindFormat(bbf);
	glGenTextures(1, &bb->m_glTex);
	BindTexture(GL_TEXTURE_2D, bb->m_glTex);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, fi->internal, bb->m_w, bb->m_h, 0, fi->format, fi->type, nullptr);
	bb->m_ownsTex = true;
	bb->m_backBuffer = true;
	m_backBuffer = bb;
	// The device holds the implicit surfaces as bindings; callers' references are extra (and hold
	// the device, as any surface's do).
	bb->HoldDevice(this);
	bb->KeptByDevice();
	if (m_pp.EnableAutoDepthStencil) {
		Surface *ds = nullptr;
		HRESULT hr = CreateDepthStencilSurface(m_pp.BackBufferWidth, m_pp.BackBufferHeight,
		                                       m_pp.AutoDepthStencilFormat, D3DMULTISAMPLE_NONE, 0, FALSE,
		                                       (IDirect3DSurface9 **)&ds, nullptr);
		if (FAILED(hr))
			return hr;
		TrackDefault(ds, nullptr);
		ds->KeptByDevice();
		m_autoDepth = ds;
	}
	BindSurface(m_rt[0], m_backBuffer);
	BindSurface(m_ds, m_autoDepth);
	m_fboDirty = true;
	return D3D_OK;
}

void Device::UnbindAll()
{
	if (m_recording) {
		m_recording->Release();
		m_recording = nullptr;
	}
	UnbindObjects(m_s);
	for (auto &r : m_rt)
		BindSurface(r, nullptr);
	BindSurface(m_ds, nullptr);
	ReleaseImplicitSurfaces();
}

void Device::ReleaseImplicitSurfaces()
{
	if (m_backBuffer) {
		Surface *s = m_backBuffer;
		m_backBuffer = nullptr;
		s->Unbind();
	}
	if (m_autoDepth) {
		Surface *s = m_autoDepth;
		m_autoDepth = nullptr;
		s->Unbind();
	}
}

void DeviceHold(Device *dev)
{
	dev->AddRef();
}

void DeviceDrop(Device *dev)
{
	dev->Release();
}

GlCurrent DeviceEnter(Device *dev)
{
	GlCurrent was;
	SDL_GLContext current = SDL_GL_GetCurrentContext();
	if (!dev->m_ctx || current == dev->m_ctx)
		return was;
	was.window = SDL_GL_GetCurrentWindow();
	was.ctx = current;
	SDL_GL_MakeCurrent(dev->m_window, dev->m_ctx);
	return was;
}

void DeviceLeave(const GlCurrent &previous)
{
	if (previous.ctx && previous.window)
		SDL_GL_MakeCurrent(previous.window, previous.ctx);
}

void Device::TrackDefault(const void *o, const ULONG *refs)
{
	if (refs)
		m_defaultPool[o] = refs;
	else
		m_defaultPool.erase(o);
}

HRESULT Device::TestCooperativeLevel()
{
	return m_lost ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS *pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	SDL_GL_MakeCurrent(m_window, m_ctx);
	FlushRun();
	// As on the platform: every default-pool resource must be released first.
	size_t alive = 0;
	for (auto &o : m_defaultPool)
		alive += *o.second ? 1 : 0;
	if (alive)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: %u default-pool resources are still alive\n", (unsigned)alive);
	if ((m_backBuffer && m_backBuffer->PublicRefs()) || (m_autoDepth && m_autoDepth->PublicRefs()))
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: the back buffer or depth buffer is still referenced\n");
	if (pp->BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX || pp->SwapEffect < D3DSWAPEFFECT_DISCARD ||
	    pp->SwapEffect > D3DSWAPEFFECT_COPY)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: bad back buffer count or swap effect\n");
	if (pp->MultiSampleType != D3DMULTISAMPLE_NONE)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: multisampled back buffers are not available\n");
	if (pp->EnableAutoDepthStencil &&
	    !FormatSupported(pp->AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: depth format %u is not available\n",
		          pp->AutoDepthStencilFormat);
	if (!pp->Windowed && pp->BackBufferFormat != D3DFMT_UNKNOWN &&
	    !(pp->BackBufferFormat == D3DFMT_X8R8G8B8 || pp->BackBufferFormat == D3DFMT_A8R8G8B8 ||
	      pp->BackBufferFormat == D3DFMT_R5G6B5))
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: back buffer format %u is not available\n",
		          pp->BackBufferFormat);

	// Display mode and window.
	if (!pp->Windowed) {
		SDL_DisplayMode want = {SDL_PIXELFORMAT_RGB888, (int)pp->BackBufferWidth, (int)pp->BackBufferHeight,
		                        (int)pp->FullScreen_RefreshRateInHz, nullptr};
		SDL_DisplayMode got;
		if (SDL_GetClosestDisplayMode(0, &want, &got))
			SDL_SetWindowDisplayMode(m_window, &got);
		if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0)
			S_ConsolePrintfI("Direct3D device: full screen refused: %s\n", SDL_GetError());
	} else if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) {
		SDL_SetWindowFullscreen(m_window, 0);
	}
	int ww = 0, wh = 0;
	SDL_GL_GetDrawableSize(m_window, &ww, &wh);
	if (pp->BackBufferWidth == 0)
		pp->BackBufferWidth = ww > 0 ? ww : 1;
	if (pp->BackBufferHeight == 0)
		pp->BackBufferHeight = wh > 0 ? wh : 1;
	if (pp->BackBufferFormat == D3DFMT_UNKNOWN)
		pp->BackBufferFormat = D3DFMT_X8R8G8B8;
	if (pp->BackBufferCount == 0)
		pp->BackBufferCount = 1;
	if ((GLint)pp->BackBufferWidth > m_maxTexSize || (GLint)pp->BackBufferHeight > m_maxTexSize)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Reset: back buffer %ux%u is too large\n", pp->BackBufferWidth,
		          pp->BackBufferHeight);
	SDL_GL_SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

	// Reset drops every binding and returns the state to its defaults.
	UnbindAll();
	m_backStale = false;

	m_pp = *pp;
	HRESULT hr = CreateImplicitSurfaces();
	if (FAILED(hr))
		return hr;
	SetDefaultState();
	m_lost = false;
	m_inScene = false;
	return D3D_OK;
}

void Device::TargetSize(UINT &w, UINT &h)
{
	Surface *rt = m_rt[0] ? m_rt[0] : m_backBuffer;
	w = rt ? rt->m_w : 1;
	h = rt ? rt->m_h : 1;
}

void Device::ApplyFramebuffer()
{
	if (m_backStale && m_rt[0] == m_backBuffer)
		RestoreBackBuffer();
	if (!m_fboBound)
		BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
	if (!m_fboDirty)
		return;
	m_fboDirty = false;
	Surface *rt = m_rt[0];
	if (rt && rt->m_glTex)
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, rt->m_face, rt->m_glTex, rt->m_level);
	else
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
	Surface *ds = m_ds;
	GLuint rbo = ds ? ds->m_rbo : 0;
	const FormatInfo *fi = ds ? FindFormat(ds->m_fmt) : nullptr;
	bool stencil = fi && fi->internal == GL_DEPTH24_STENCIL8;
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? rbo : 0);
	GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	if (st != GL_FRAMEBUFFER_COMPLETE)
		S_LOG_ERR("Direct3D device: render target incomplete (0x%x)\n", st);
	m_glDirty = ~0u; // viewport and scissor depend on the target
}

HRESULT Device::Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil)
{
	FlushRun();
	if ((Count && !pRects) || (!Count && pRects && false))
		return D3DERR_INVALIDCALL;
	if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_ds)
		D3D9_FAIL(D3DERR_INVALIDCALL, "Clear: depth or stencil asked without a depth-stencil surface\n");
	if (Flags & D3DCLEAR_STENCIL) {
		const FormatInfo *fi = FindFormat(m_ds->m_fmt);
		if (!fi || !fi->stencil)
			D3D9_FAIL(D3DERR_INVALIDCALL, "Clear: stencil asked of a surface without stencil\n");
	}
	UINT tw, th;
	TargetSize(tw, th);
	// The cleared area: the viewport, cut by the scissor rectangle when that test is on, then by
	// the target. A state block may bring a viewport recorded for a larger target, so the sums
	// are 64-bit and everything ends inside 0..size.
	int64_t x0 = m_s.viewport.X, y0 = m_s.viewport.Y;
	int64_t x1 = x0 + m_s.viewport.Width, y1 = y0 + m_s.viewport.Height;
	if (m_s.rs[D3DRS_SCISSORTESTENABLE]) {
		x0 = std::max<int64_t>(x0, m_s.scissor.left);
		y0 = std::max<int64_t>(y0, m_s.scissor.top);
		x1 = std::min<int64_t>(x1, m_s.scissor.right);
		y1 = std::min<int64_t>(y1, m_s.scissor.bottom);
	}
	x0 = std::max<int64_t>(x0, 0);
	y0 = std::max<int64_t>(y0, 0);
	x1 = std::min<int64_t>(x1, tw);
	y1 = std::min<int64_t>(y1, th);
	// A clear of the whole back buffer leaves nothing of the older image to bring back.
	const bool all = x0 <= 0 && y0 <= 0 && x1 >= (int64_t)tw && y1 >= (int64_t)th &&
	                 (Count == 0 || !pRects ||
	                  (Count == 1 && pRects[0].x1 <= 0 && pRects[0].y1 <= 0 && pRects[0].x2 >= (LONG)tw &&
	                   pRects[0].y2 >= (LONG)th));
	if (m_backStale && m_rt[0] == m_backBuffer && (Flags & D3DCLEAR_TARGET) && all)
		m_backStale = false;
	ApplyFramebuffer();
	GLbitfield mask = 0;
	if (Flags & D3DCLEAR_TARGET) {
		mask |= GL_COLOR_BUFFER_BIT;
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glClearColor(((Color >> 16) & 0xff) / 255.f, ((Color >> 8) & 0xff) / 255.f, (Color & 0xff) / 255.f,
		             ((Color >> 24) & 0xff) / 255.f);
	}
	if (Flags & D3DCLEAR_ZBUFFER) {
		mask |= GL_DEPTH_BUFFER_BIT;
		glDepthMask(GL_TRUE);
		glClearDepth(std::min(std::max(Z, 0.f), 1.f));
	}
	if (Flags & D3DCLEAR_STENCIL) {
		mask |= GL_STENCIL_BUFFER_BIT;
		glStencilMask(0xff);
		glClearStencil((GLint)(Stencil & 0xff));
	}
	glEnable(GL_SCISSOR_TEST);
	// GAP: targets are stored top-first, so D3D rectangles are GL window rectangles as they stand.
	auto clearRect = [&](int64_t a, int64_t b, int64_t c, int64_t d) {
		a = std::max(a, x0);
		b = std::max(b, y0);
		c = std::min(c, x1);
		d = std::min(d, y1);
		if (c <= a || d <= b)
			return;
		glScissor((GLint)a, (GLint)b, (GLsizei)(c - a), (GLsizei)(d - b));
		glClear(mask);
	};
	if (Count == 0 || !pRects)
		clearRect(x0, y0, x1, y1);
	else
		for (DWORD i = 0; i < Count; ++i)
			clearRect(pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2);
	m_glDirty = ~0u;
	return D3D_OK;
}

HRESULT Device::BeginScene()
{
	if (m_inScene)
		D3D9_FAIL(D3DERR_INVALIDCALL, "BeginScene: already inside a scene\n");
	m_inScene = true;
	return D3D_OK;
}

HRESULT Device::EndScene()
{
	if (!m_inScene)
		D3D9_FAIL(D3DERR_INVALIDCALL, "EndScene: no scene begun\n");
	m_inScene = false;
	FlushRun();
	glFlush();
	return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9 *vp)
{
	if (!vp)
		return D3DERR_INVALIDCALL;
	// Checked before recording too, as the platform does; the sums are 64-bit so that a corner
	// near 2^32 cannot wrap back inside the target.
	UINT tw, th;
	TargetSize(tw, th);
	if (vp->Width == 0 || vp->Height == 0 || (uint64_t)vp->X + vp->Width > tw ||
	    (uint64_t)vp->Y + vp->Height > th)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetViewport: %u,%u %ux%u outside the %ux%u target\n", vp->X, vp->Y,
		          vp->Width, vp->Height, tw, th);
	if (m_recording) {
		m_recording->m_mask.viewport = true;
		m_recording->m_s.viewport = *vp;
		return D3D_OK;
	}
	if (memcmp(&m_s.viewport, vp, sizeof *vp) != 0)
		Changing();
	m_s.viewport = *vp;
	m_glDirty = ~0u;
	return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9 *vp)
{
	if (!vp)
		return D3DERR_INVALIDCALL;
	*vp = m_s.viewport;
	return D3D_OK;
}

// The front buffer reaches the window as a drawn quad that turns the rows over (images are stored
// top-first) and applies the gamma ramp in full screen.
static const char *presentVs = R"(#version 330
uniform vec4 src; // u, v of the source rectangle's top-left and bottom-right corners
out vec2 uv;
void main() {
	vec2 p = vec2((gl_VertexID & 1) * 2.0 - 1.0, (gl_VertexID >> 1) * 2.0 - 1.0);
	uv = mix(src.xy, src.zw, vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5));
	gl_Position = vec4(p, 0.0, 1.0);
})";

static const char *presentFs = R"(#version 330
uniform sampler2D img;
uniform sampler2D ramp;
uniform bool useRamp;
in vec2 uv;
out vec4 o;
void main() {
	vec3 c = texture(img, uv).rgb;
	if (useRamp)
		c = vec3(texture(ramp, vec2(c.r * (255.0 / 256.0) + 0.5 / 256.0, 0.5 / 3.0)).r,
		         texture(ramp, vec2(c.g * (255.0 / 256.0) + 0.5 / 256.0, 1.5 / 3.0)).r,
		         texture(ramp, vec2(c.b * (255.0 / 256.0) + 0.5 / 256.0, 2.5 / 3.0)).r);
	o = vec4(c, 1.0);
})";

static bool IdentityRamp(const D3DGAMMARAMP &g)
{
	for (int i = 0; i < 256; ++i)
		if (g.red[i] >> 8 != i || g.green[i] >> 8 != i || g.blue[i] >> 8 != i)
			return false;
	return true;
}

// Draws the front buffer into the window (rectangles as Present takes them).
void Device::ShowFront(const RECT *pSourceRect, const RECT *pDestRect)
{
	int ww = 0, wh = 0;
	SDL_GL_GetDrawableSize(m_window, &ww, &wh);
	const float bw = (float)m_backBuffer->m_w, bh = (float)m_backBuffer->m_h;
	RECT src = {0, 0, (LONG)m_backBuffer->m_w, (LONG)m_backBuffer->m_h};
	if (pSourceRect)
		src = *pSourceRect;
	RECT dst = {0, 0, ww, wh};
	if (pDestRect)
		dst = *pDestRect;
	glDisable(GL_SCISSOR_TEST);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
	if (!m_presentProg) {
		m_presentProg = LinkProgram(CompileShader(GL_VERTEX_SHADER, presentVs),
		                            CompileShader(GL_FRAGMENT_SHADER, presentFs), nullptr, nullptr);
		glGenVertexArrays(1, &m_presentVao);
		glGenTextures(1, &m_gammaTex);
		glGenSamplers(1, &m_presentSampler);
		glSamplerParameteri(m_presentSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glSamplerParameteri(m_presentSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glSamplerParameteri(m_presentSampler, GL_TEXTURE_MAX_LOD, 0.f);
	}
	const bool gamma = !m_pp.Windowed && !IdentityRamp(m_gamma);
	if (gamma) {
		uint16_t ramp[3][256];
		memcpy(ramp[0], m_gamma.red, 512);
		memcpy(ramp[1], m_gamma.green, 512);
		memcpy(ramp[2], m_gamma.blue, 512);
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, m_gammaTex);
		m_unitTex[1] = {GL_TEXTURE_2D, m_gammaTex};
		glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, ramp);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		glActiveTexture(GL_TEXTURE0);
	}
	BindTexture(GL_TEXTURE_2D, m_frontTex);
	// Pixels copied one to one are read unfiltered; a scaled image is filtered as a blit would.
	const bool same = src.right - src.left == dst.right - dst.left && src.bottom - src.top == dst.bottom - dst.top;
	glSamplerParameteri(m_presentSampler, GL_TEXTURE_MIN_FILTER, same ? GL_NEAREST : GL_LINEAR);
	glSamplerParameteri(m_presentSampler, GL_TEXTURE_MAG_FILTER, same ? GL_NEAREST : GL_LINEAR);
	glBindSampler(0, m_presentSampler);
	glBindSampler(1, 0);
	glUseProgram(m_presentProg);
	m_curProg = nullptr;
	glUniform1i(glGetUniformLocation(m_presentProg, "img"), 0);
	glUniform1i(glGetUniformLocation(m_presentProg, "ramp"), 1);
	glUniform1i(glGetUniformLocation(m_presentProg, "useRamp"), gamma ? 1 : 0);
	glUniform4f(glGetUniformLocation(m_presentProg, "src"), src.left / bw, src.top / bh, src.right / bw,
	            src.bottom / bh);
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_STENCIL_TEST);
	glDisable(GL_CULL_FACE);
	glDisable(GL_POLYGON_OFFSET_FILL);
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	if (m_clipControl)
		glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
	// GAP: the back buffer is stored top-first; the window's row 0 is its bottom.
	glViewport(dst.left, wh - dst.bottom, dst.right - dst.left, dst.bottom - dst.top);
	glBindVertexArray(m_presentVao);
	glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	glBindVertexArray(m_vao);
	if (m_clipControl)
		glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
	glUseProgram(0);
	glBindSampler(0, m_samplers[0]);
	glBindSampler(1, m_samplers[1]);
}

HRESULT Device::Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
                        const RGNDATA *pDirtyRegion)
{
	if (m_lost)
		return D3DERR_DEVICELOST;
	if (m_inScene)
		S_ConsolePrintfI("Present: called inside a scene\n");
	FlushRun();
	if (!m_backBuffer)
		return D3DERR_INVALIDCALL;
	// A back buffer not drawn to since the last Present still holds that image: it shows again.
	if (!m_backStale)
		SwapFront();
	if (!m_noScreen || m_windowCopy)
		ShowFront(pSourceRect, pDestRect);
	SDL_GL_SwapWindow(m_window);
	LimitFrameLatency();
	m_fboDirty = true;
	m_glDirty = ~0u;
	return D3D_OK;
}

// As the platform's drivers do, Present lets the device run at most kMaxFrameLatency frames
// ahead of the pictures drawn. A software rasteriser queues work without such a bound: the calling
// thread would then run many frames ahead (the memory of every queued frame held, and what the
// player sees that many frames late) until some other limit stops it at an arbitrary call.
void Device::LimitFrameLatency()
{
	static const size_t kMaxFrameLatency = 3;
	m_frameFences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
	++m_framesPresented;
	while (m_frameFences.size() > kMaxFrameLatency) {
		if (m_frameFences.front()) {
			WaitFence(m_frameFences.front());
			glDeleteSync(m_frameFences.front());
		}
		m_frameFences.pop_front();
	}
}

bool Device::FrameDrawn(uint64_t frame)
{
	if (frame >= m_framesPresented)
		return false;
	const uint64_t oldest = m_framesPresented - m_frameFences.size(); // older ones were waited for
	if (frame < oldest)
		return true;
	const GLsync f = m_frameFences[(size_t)(frame - oldest)];
	return f && FencePassed(f);
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9 **ppBackBuffer)
{
	if (!ppBackBuffer)
		return D3DERR_INVALIDCALL;
	*ppBackBuffer = nullptr;
	if (iSwapChain != 0 || iBackBuffer >= m_pp.BackBufferCount || !m_backBuffer)
		return D3DERR_INVALIDCALL;
	m_backBuffer->AddRef();
	*ppBackBuffer = m_backBuffer;
	return D3D_OK;
}

// GAP: the window's own buffers cannot be read back reliably (an offscreen driver may have none),
// so the device keeps the presented image itself, before the gamma ramp (which the platform
// applies on the way to the display). It does not copy it: the back buffer's texture and the
// front's change places, so Present neither copies nor waits for the frame to be drawn (a
// software rasteriser finishes a frame before anything reads it). The back buffer then holds an
// older image until it is cleared whole or RestoreBackBuffer copies the presented one back.
void Device::SwapFront()
{
	if (!m_backBuffer)
		return;
	Surface *bb = m_backBuffer;
	if (!m_frontTex || m_frontW != bb->m_w || m_frontH != bb->m_h || m_frontFmt != bb->m_fmt) {
		const FormatInfo *fi = FindFormat(bb->m_fmt);
		if (!m_frontTex)
			glGenTextures(1, &m_frontTex);
		m_frontW = bb->m_w;
		m_frontH = bb->m_h;
		m_frontFmt = bb->m_fmt;
		BindTexture(GL_TEXTURE_2D, m_frontTex);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexImage2D(GL_TEXTURE_2D, 0, fi->internal, m_frontW, m_frontH, 0, fi->format, fi->type, nullptr);
	}
	std::swap(bb->m_glTex, m_frontTex);
	m_backStale = true;
	m_presented = true;
	m_fboDirty = true;
}

void Device::RestoreBackBuffer()
{
	if (!m_backStale)
		return;
	m_backStale = false;
	if (!m_backBuffer || !m_frontTex || m_frontW != m_backBuffer->m_w || m_frontH != m_backBuffer->m_h)
		return;
	BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
	glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontTex, 0);
	BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
	glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->m_glTex, 0);
	glDisable(GL_SCISSOR_TEST);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glBlitFramebuffer(0, 0, m_frontW, m_frontH, 0, 0, m_frontW, m_frontH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
	m_glDirty = ~0u;
}

HRESULT Device::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9 *pDestSurface)
{
	FlushRun();
	// The last presented image, as A8R8G8B8 (alpha opaque) in the surface's top-left corner;
	// black before the first Present.
	Surface *dst = static_cast<Surface *>(pDestSurface);
	if (iSwapChain != 0 || !dst || dst->m_pool != D3DPOOL_SYSTEMMEM || dst->m_fmt != D3DFMT_A8R8G8B8)
		D3D9_FAIL(D3DERR_INVALIDCALL, "GetFrontBufferData: needs an A8R8G8B8 system-memory surface\n");
	if (!m_backBuffer || dst->m_w < m_backBuffer->m_w || dst->m_h < m_backBuffer->m_h)
		D3D9_FAIL(D3DERR_INVALIDCALL, "GetFrontBufferData: the surface is smaller than the screen\n");
	if (dst->m_locked)
		D3D9_FAIL(D3DERR_INVALIDCALL, "GetFrontBufferData: the surface is locked\n");
	UINT w = m_backBuffer->m_w, h = m_backBuffer->m_h, pitch = dst->m_w * 4;
	dst->m_cpu.resize((size_t)pitch * dst->m_h);
	std::vector<uint8_t> img((size_t)w * h * 4, 0);
	if (m_presented && m_frontTex && m_frontW == w && m_frontH == h) {
		BindTexture(GL_TEXTURE_2D, m_frontTex);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, img.data());
	}
	for (UINT y = 0; y < h; ++y) {
		uint8_t *row = dst->m_cpu.data() + (size_t)y * pitch;
		memcpy(row, img.data() + (size_t)y * w * 4, (size_t)w * 4);
		for (UINT x = 0; x < w; ++x)
			row[x * 4 + 3] = 0xff;
	}
	return D3D_OK;
}

void Device::SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP *pRamp)
{
	if (iSwapChain == 0 && pRamp)
		m_gamma = *pRamp;
}

void Device::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP *pRamp)
{
	if (pRamp)
		*pRamp = m_gamma;
}

UINT Device::GetAvailableTextureMem()
{
	GLint kb[4] = {};
	if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
		glGetIntegerv(0x9049 /* GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX */, kb);
		return (UINT)std::min<int64_t>((int64_t)kb[0] * 1024, 0xFFF00000);
	}
	return 512u << 20; // unknown: report 512 MB, as a mid-range card
}

HRESULT Device::EvictManagedResources()
{
	return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	m_d3d->AddRef();
	*pp = m_d3d;
	return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9 *pCaps)
{
	if (!pCaps)
		return D3DERR_INVALIDCALL;
	FillCaps(pCaps);
	return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode)
{
	if (iSwapChain != 0)
		return D3DERR_INVALIDCALL;
	return m_d3d->GetAdapterDisplayMode(0, pMode);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *p)
{
	if (!p)
		return D3DERR_INVALIDCALL;
	*p = {0, D3DDEVTYPE_HAL, m_focus, m_flags};
	return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT, UINT, IDirect3DSurface9 *)
{
	D3D9_FAIL(D3DERR_INVALIDCALL, "SetCursorProperties: hardware cursors are not built\n");
}

void Device::SetCursorPosition(int, int, DWORD) {}

BOOL Device::ShowCursor(BOOL bShow)
{
	int was = SDL_ShowCursor(bShow ? SDL_ENABLE : SDL_DISABLE);
	return was == SDL_ENABLE;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *, IDirect3DSwapChain9 **)
{
	D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateAdditionalSwapChain: additional swap chains are not built\n");
}

HRESULT Device::GetSwapChain(UINT, IDirect3DSwapChain9 **pp)
{
	if (pp)
		*pp = nullptr;
	D3D9_FAIL(D3DERR_NOTAVAILABLE, "GetSwapChain: swap-chain objects are not built\n");
}

UINT Device::GetNumberOfSwapChains()
{
	return 1;
}

HRESULT Device::GetRasterStatus(UINT, D3DRASTER_STATUS *p)
{
	if (!p)
		return D3DERR_INVALIDCALL;
	p->InVBlank = FALSE;
	p->ScanLine = 0;
	return D3DERR_INVALIDCALL; // no scan-line information, as a device without D3DCAPS_READ_SCANLINE
}

HRESULT Device::SetDialogBoxMode(BOOL)
{
	return D3D_OK;
}

} // namespace d3d9gl

void D3D9_SetWindowCopy(IDirect3DDevice9 *device, bool on)
{
	if (device)
		static_cast<d3d9gl::Device *>(device)->m_windowCopy = on;
}

void D3D9_ForceDeviceLost(IDirect3DDevice9 *device)
{
	if (device)
		static_cast<d3d9gl::Device *>(device)->m_lost = true;
}

unsigned D3D9_DefaultPoolAlive(IDirect3DDevice9 *device)
{
	unsigned alive = 0;
	if (device)
		for (auto &o : static_cast<d3d9gl::Device *>(device)->m_defaultPool)
			alive += *o.second ? 1 : 0;
	return alive;
}
