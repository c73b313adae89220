// d3d9_texture.cpp: surfaces, 2D and cube textures, render targets, depth-stencil surfaces and
// the copies between them (StretchRect, GetRenderTargetData, UpdateSurface/UpdateTexture, ColorFill).
// Platform layer (d3d9). Locks work on a CPU copy in Direct3D byte order; unlocking uploads it.
// Render targets are read back from GL when locked or copied to system memory.
#include "platform/d3d9/d3d9_local.h"

#include <algorithm>

namespace d3d9gl {

// ---- Surface -------------------------------------------------------------------------------
Surface::Surface(Device *dev, UINT w, UINT h, D3DFORMAT fmt, D3DPOOL pool, DWORD usage)
    : m_dev(dev), m_w(w), m_h(h), m_fmt(fmt), m_pool(pool), m_usage(usage)
{
}

// A level surface borrows the GL texture of its owner and leaves m_ownsTex false, so the name is
// deleted once, by the Texture. Only a surface made on its own deletes its texture or renderbuffer
// here. The TrackDefault call is likewise limited to surfaces without an owner, because a texture
// is tracked as a whole and its levels are not registered one by one.
Surface::~Surface()
{
	if (m_ownsTex && m_glTex)
		m_dev->DeleteTexture(m_glTex);
	if (m_rbo)
		glDeleteRenderbuffers(1, &m_rbo);
	if (!m_owner)
		m_dev->TrackDefault(this, nullptr);
}

// A level surface has no lifetime of its own: its references are counted on the owning texture.
// Holding one level therefore keeps the whole texture alive, and the level object lives as long as
// the texture does.
ULONG Surface::AddRef()
{
	return m_owner ? m_owner->AddRef() : TObject::AddRef();
}

// The mirror of AddRef. For a level, the last Release can destroy the texture and with it this
// surface, so members must not be touched after the call returns.
ULONG Surface::Release()
{
	return m_owner ? m_owner->Release() : TObject::Release();
}

bool Surface::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DSurface9;
}

HRESULT Surface::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	// The pointer is handed out with a reference that the caller must release.
	m_dev->AddRef();
	*pp = m_dev;
	return D3D_OK;
}

// A texture level answers with its texture, through QueryInterface, which also adds the reference.
// A surface made on its own is contained by the device and answers to the device interface alone;
// other ids give a null pointer and E_NOINTERFACE.
HRESULT Surface::GetContainer(REFIID riid, void **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	if (m_owner)
		return m_owner->m_cube ? m_owner->QueryInterface(riid, pp) : m_owner->QueryInterface(riid, pp);
	if (riid == IID_IDirect3DDevice9) {
		m_dev->AddRef();
		*pp = m_dev;
		return D3D_OK;
	}
	*pp = nullptr;
	return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC *d)
{
	if (!d)
		return D3DERR_INVALIDCALL;
	*d = {m_fmt, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, m_w, m_h};
	return D3D_OK;
}

// Fills m_cpu with the whole GL level. The buffer gets its full size first, even when nothing can
// be read, so callers can index it afterwards in either case.
void Surface::Download()
{
	const FormatInfo *fi = FindFormat(m_fmt);
	m_cpu.resize(LevelBytes(m_fmt, m_w, m_h));
	// Formats with a conversion step are converted in one direction only, on upload. For them the
	// CPU copy stays the reference: resizing to the same size keeps its bytes, and a newly created
	// buffer is zero-filled.
	if (!m_glTex || !fi || fi->convert)
		return;
	m_dev->BindTexture(m_glTarget, m_glTex);
	if (fi->blockBytes)
		glGetCompressedTexImage(m_face, m_level, m_cpu.data());
	else
		glGetTexImage(m_face, m_level, fi->format, fi->type, m_cpu.data());
	// Unused bits of X formats read as set, whatever the blend wrote there.
	if (m_fmt == D3DFMT_X8R8G8B8)
		for (size_t i = 3; i < m_cpu.size(); i += 4)
			m_cpu[i] = 0xff;
	else if (m_fmt == D3DFMT_X1R5G5B5)
		for (size_t i = 1; i < m_cpu.size(); i += 2)
			m_cpu[i] |= 0x80;
}

// Sends the complete level from m_cpu to GL, not just the part that was locked or copied. Whoever
// calls this must make sure that the bytes outside the changed rectangle are valid too.
void Surface::Upload()
{
	const FormatInfo *fi = FindFormat(m_fmt);
	if (!m_glTex || !fi || m_cpu.empty())
		return;
	m_dev->BindTexture(m_glTarget, m_glTex);
	if (fi->blockBytes) {
		glCompressedTexSubImage2D(m_face, m_level, 0, 0, m_w, m_h, fi->internal, (GLsizei)m_cpu.size(),
		                          m_cpu.data());
	} else if (fi->convert) {
		// The conversion goes to a temporary buffer so that m_cpu stays in Direct3D byte order,
		// which is what the next lock hands out.
		std::vector<uint8_t> tmp;
		ConvertForUpload(m_fmt, m_cpu.data(), RowPitch(m_fmt, m_w), m_w, m_h, tmp);
		glTexSubImage2D(m_face, m_level, 0, 0, m_w, m_h, fi->format, fi->type, tmp.data());
	} else {
		glTexSubImage2D(m_face, m_level, 0, 0, m_w, m_h, fi->format, fi->type, m_cpu.data());
	}
	// Only a change to level 0 rebuilds the chain, since the smaller levels are derived from it.
	// This must follow the upload, or they would be built from the old image.
	if (m_owner && (m_owner->m_usage & D3DUSAGE_AUTOGENMIPMAP) && m_level == 0)
		m_owner->GenerateMipSubLevels();
}

// Returns a pointer into m_cpu and remembers the flags for UnlockRect. An ordinary surface keeps
// its CPU copy between locks, so locking it reads nothing from GL; a render target is read back on
// each lock that lacks D3DLOCK_DISCARD. One lock at a time is allowed, whatever the rectangle.
HRESULT Surface::LockRect(D3DLOCKED_RECT *lr, const RECT *r, DWORD flags)
{
	if (!lr)
		return D3DERR_INVALIDCALL;
	if (m_locked)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: surface already locked\n");
	m_dev->FlushRun();
	if (m_backBuffer)
		m_dev->RestoreBackBuffer();
	if (m_rbo)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: depth-stencil surfaces are not lockable\n");
	bool rt = IsRenderTarget();
	if (rt && !m_backBuffer && !m_lockable)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: render target not created lockable\n");
	DWORD ownerUsage = m_owner ? m_owner->m_usage : m_usage;
	if (!rt && m_pool == D3DPOOL_DEFAULT && !(ownerUsage & D3DUSAGE_DYNAMIC) && m_glTex)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: default-pool textures lock only when dynamic\n");
	// Right and bottom are exclusive and empty rectangles are refused. On a 64x64 surface
	// {0,0,64,64} passes, while {10,10,10,20} fails because its width is zero.
	if (r && (r->left < 0 || r->top < 0 || r->right > (LONG)m_w || r->bottom > (LONG)m_h ||
	          r->left >= r->right || r->top >= r->bottom))
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: rectangle outside the %ux%u surface\n", m_w, m_h);
	// Drawing changes a render target behind the CPU copy, so its pixels must come from GL. With
	// D3DLOCK_DISCARD the old content is not wanted: the read is skipped and the buffer, released
	// by the previous unlock, starts as zeros.
	if (rt && !(flags & D3DLOCK_DISCARD)) {
		glFinish();
		Download();
	} else if (m_cpu.empty()) {
		m_cpu.assign(LevelBytes(m_fmt, m_w, m_h), 0);
	}
	const FormatInfo *fi = FindFormat(m_fmt);
	UINT pitch = RowPitch(m_fmt, m_w);
	size_t off = 0;
	// The pointer starts at the rectangle, but the pitch stays that of the full surface. With
	// 4-byte pixels, left 3 and top 2 give 2 * pitch + 12. In a format with 8-byte blocks, left 8
	// and top 4 give one row of blocks down and two blocks across: pitch + 16.
	if (r) {
		if (fi->blockBytes)
			off = (size_t)(r->top / 4) * pitch + (size_t)(r->left / 4) * fi->blockBytes;
		else
			off = (size_t)r->top * pitch + (size_t)r->left * fi->bpp;
	}
	lr->Pitch = (INT)pitch;
	lr->pBits = m_cpu.data() + off;
	m_locked = true;
	// Kept because UnlockRect receives no flags and must know whether the lock was read-only.
	m_lockFlags = flags;
	return D3D_OK;
}

// Ends the lock and uploads the whole level, unless the lock was read-only; bytes changed under a
// read-only lock do not reach GL from here.
HRESULT Surface::UnlockRect()
{
	if (!m_locked)
		D3D9_FAIL(D3DERR_INVALIDCALL, "UnlockRect: surface not locked\n");
	m_locked = false;
	if (!(m_lockFlags & D3DLOCK_READONLY))
		Upload();
	// Render targets keep no CPU copy: GL holds the truth and the next lock reads it again.
	if (IsRenderTarget())
		std::vector<uint8_t>().swap(m_cpu);
	return D3D_OK;
}

// After GL wrote level 0 of a texture with automatic mip levels (drawn to, filled, copied into),
// its other levels follow it.
static void RegenerateMips(Surface *s)
{
	if (s && s->m_owner && (s->m_owner->m_usage & D3DUSAGE_AUTOGENMIPMAP) && s->m_level == 0)
		s->m_owner->GenerateMipSubLevels();
}

// Replaces the surface in a device slot and moves the binding count along with it. The count is
// kept on the texture for a level and on the surface itself otherwise. A null s empties the slot.
void BindSurface(Surface *&slot, Surface *s)
{
	if (slot == s)
		return;
	// The new surface is bound before the old one is unbound. When both are levels of one texture,
	// that texture would otherwise lose its binding for a moment, although it stays in use.
	if (s) {
		if (s->m_owner)
			s->m_owner->Bind();
		else
			s->Bind();
	}
	Surface *old = slot;
	slot = s;
	if (old && old->IsRenderTarget())
		RegenerateMips(old); // leaving the render-target slot: what was drawn reaches the levels
	// Unbinding comes last, because the mip update above still needs the old surface and its
	// texture.
	if (old) {
		if (old->m_owner)
			old->m_owner->Unbind();
		else
			old->Unbind();
	}
}

// ---- Texture -------------------------------------------------------------------------------
Texture::Texture(Device *dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt, D3DPOOL pool,
                 bool cube)
    : m_dev(dev), m_w(w), m_h(h), m_levels(levels), m_usage(usage), m_fmt(fmt), m_pool(pool), m_cube(cube),
      m_target(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D)
{
	HoldDevice(dev);
	// A cube texture is exposed through a separate CubeTexture object that forwards to this one,
	// since this class itself implements the 2D interface.
	if (cube)
		m_cubeIface.reset(new CubeTexture(this));
}

// The level surfaces go first, while the texture they point to still exists. They do not own the
// GL name, so deleting it here is the one deletion.
Texture::~Texture()
{
	m_surfaces.clear();
	if (m_glTex)
		m_dev->DeleteTexture(m_glTex);
	m_dev->TrackDefault(this, nullptr);
}

bool Texture::Is(REFIID riid) const
{
	return riid == IID_IUnknown_D3D9 || riid == IID_IDirect3DResource9 || riid == IID_IDirect3DBaseTexture9 ||
	       riid == (m_cube ? IID_IDirect3DCubeTexture9 : IID_IDirect3DTexture9);
}

// For a cube texture the caller must get the CubeTexture object, not this 2D interface. The same
// object answers for each id that Is accepts, IUnknown included, so that identity comparisons
// hold. Other requests go to the base class.
HRESULT Texture::QueryInterface(REFIID riid, void **ppv)
{
	if (m_cube && ppv && Is(riid)) {
		AddRef();
		*ppv = static_cast<IDirect3DCubeTexture9 *>(m_cubeIface.get());
		return S_OK;
	}
	return TObject::QueryInterface(riid, ppv);
}

// Counts the levels down to 1x1, halving each side and holding it at 1 once it gets there. 8x2
// gives 8x2, 4x1, 2x1 and 1x1, so 4.
static UINT FullChain(UINT w, UINT h)
{
	UINT n = 1;
	while (w > 1 || h > 1) {
		w = std::max(1u, w / 2);
		h = std::max(1u, h / 2);
		++n;
	}
	return n;
}

// Allocates GL storage for each face and level and creates the Surface objects that the
// application can reach. It is called once, straight after construction; on false the caller
// releases the texture.
bool Texture::Init()
{
	const FormatInfo *fi = FindFormat(m_fmt);
	UINT full = FullChain(m_w, m_h);
	// With automatic mip levels the application sees one level while GL holds the full chain. For
	// 256x64 the full chain is 9: a request for 0 or 20 levels becomes 9, a request for 3 stays 3,
	// and with automatic levels m_levels is 1 and glLevels 9.
	if (m_usage & D3DUSAGE_AUTOGENMIPMAP)
		m_levels = 1;
	else if (m_levels == 0 || m_levels > full)
		m_levels = full;
	UINT glLevels = (m_usage & D3DUSAGE_AUTOGENMIPMAP) ? full : m_levels;
	m_glMaxLevel = (GLint)glLevels - 1;
	glGenTextures(1, &m_glTex);
	m_dev->BindTexture(m_target, m_glTex);
	// GL would otherwise expect a chain down to 1x1, and a texture with fewer levels would be
	// incomplete when sampled with a mipmap filter.
	glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, m_glMaxLevel);
	glTexParameteriv(m_target, GL_TEXTURE_SWIZZLE_RGBA, fi->swizzle);
	int faces = m_cube ? 6 : 1;
	// Empties the GL error queue, so that the check after the loops reports a failure of these
	// allocations and not an older error.
	while (glGetError() != GL_NO_ERROR) {
	}
	for (int f = 0; f < faces; ++f) {
		// The six GL face targets have consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, the
		// same order as D3DCUBEMAP_FACES, so the Direct3D face number serves as the offset.
		GLenum face = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
		UINT w = m_w, h = m_h;
		for (UINT l = 0; l < glLevels; ++l) {
			if (fi->blockBytes)
				glCompressedTexImage2D(face, l, fi->internal, w, h, 0, LevelBytes(m_fmt, w, h), nullptr);
			else
				glTexImage2D(face, l, fi->internal, w, h, 0, fi->format, fi->type, nullptr);
			// Levels beyond m_levels exist in GL alone and get no Surface. The list grows face by
			// face and, within a face, level by level: with 3 levels, face 2 level 1 is entry 2 *
			// 3 + 1 = 7. Lookups by face and level depend on this order.
			if (l < m_levels) {
				std::unique_ptr<Surface> s(new Surface(m_dev, w, h, m_fmt, m_pool, m_usage));
				s->m_owner = this;
				s->m_glTex = m_glTex;
				s->m_glTarget = m_target;
				s->m_face = face;
				s->m_level = (GLint)l;
				m_surfaces.push_back(std::move(s));
			}
			w = std::max(1u, w / 2);
			h = std::max(1u, h / 2);
		}
	}
	if (glGetError() != GL_NO_ERROR)
		return false;
	if (m_usage & D3DUSAGE_AUTOGENMIPMAP)
		glGenerateMipmap(m_target);
	return true;
}

HRESULT Texture::GetDevice(IDirect3DDevice9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	m_dev->AddRef();
	*pp = m_dev;
	return D3D_OK;
}

void Texture::GenerateMipSubLevels()
{
	m_dev->FlushRun();
	// With a single GL level there is nothing to derive.
	if (m_glMaxLevel > 0) {
		m_dev->BindTexture(m_target, m_glTex);
		glGenerateMipmap(m_target);
	}
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC *d)
{
	if (Level >= m_levels || !d)
		return D3DERR_INVALIDCALL;
	// Face 0 stands for the others, because all faces of a cube have the same size and format at a
	// given level.
	Surf(0, Level)->GetDesc(d);
	return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	// Cube textures are refused here; their levels need a face and come from GetCubeMapSurface.
	if (Level >= m_levels || m_cube)
		return D3DERR_INVALIDCALL;
	// The reference is taken on the texture because Release on the returned level is forwarded
	// there.
	AddRef();
	*pp = Surf(0, Level);
	return D3D_OK;
}

HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT *lr, const RECT *r, DWORD Flags)
{
	if (Level >= m_levels)
		D3D9_FAIL(D3DERR_INVALIDCALL, "LockRect: level %u of %u\n", Level, m_levels);
	return Surf(0, Level)->LockRect(lr, r, Flags);
}

HRESULT Texture::UnlockRect(UINT Level)
{
	if (Level >= m_levels)
		return D3DERR_INVALIDCALL;
	return Surf(0, Level)->UnlockRect();
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT Level, IDirect3DSurface9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	// The cast to unsigned turns a negative face into a large number, so one comparison rejects
	// both ends of the range.
	if ((UINT)face > 5 || Level >= m_t->m_levels)
		return D3DERR_INVALIDCALL;
	// As with 2D levels, the reference goes to the texture that owns the surface.
	m_t->AddRef();
	*pp = m_t->Surf(face, Level);
	return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT Level, D3DLOCKED_RECT *lr, const RECT *r,
                              DWORD Flags)
{
	if ((UINT)face > 5 || Level >= m_t->m_levels)
		return D3DERR_INVALIDCALL;
	return m_t->Surf(face, Level)->LockRect(lr, r, Flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT Level)
{
	if ((UINT)face > 5 || Level >= m_t->m_levels)
		return D3DERR_INVALIDCALL;
	return m_t->Surf(face, Level)->UnlockRect();
}

// Finds the Texture behind either kind of interface pointer. A cube arrives as a CubeTexture,
// which is a different object, so it is tried first and unwrapped. Null, or an object of neither
// class, gives null.
Texture *AsTexture(IDirect3DBaseTexture9 *t)
{
	if (!t)
		return nullptr;
	if (CubeTexture *c = dynamic_cast<CubeTexture *>(t))
		return c->m_t;
	return dynamic_cast<Texture *>(t);
}

// ---- device: creation ------------------------------------------------------------------------
static HRESULT MakeTexture(Device *dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt, D3DPOOL pool,
                           bool cube, Texture **out)
{
	*out = nullptr;
	if (w == 0 || h == 0 || (GLint)w > dev->m_maxTexSize || (GLint)h > dev->m_maxTexSize)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateTexture: size %ux%u\n", w, h);
	if (pool > D3DPOOL_SCRATCH)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateTexture: pool %u\n", pool);
	if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateTexture: render targets live in the default pool\n");
	if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateTexture: dynamic textures cannot be managed\n");
	// D3DUSAGE_DYNAMIC is masked out because it concerns locking, not what the format can do.
	// Depth-stencil usage is refused for textures whatever the format; depth buffers are available
	// as surfaces through CreateDepthStencilSurface.
	if (!FormatSupported(fmt, usage & ~D3DUSAGE_DYNAMIC, cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE) ||
	    (usage & D3DUSAGE_DEPTHSTENCIL))
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateTexture: format %u with usage 0x%x is not available\n", fmt,
		          usage);
	Texture *t = new Texture(dev, w, h, levels, usage, fmt, pool, cube);
	if (!t->Init()) {
		// Releasing the only reference runs the destructor, which deletes the GL texture that Init
		// had already created. The output pointer is still null at this point.
		t->Release();
		D3D9_FAIL(D3DERR_OUTOFVIDEOMEMORY, "CreateTexture: GL refused %ux%u format %u\n", w, h, fmt);
	}
	// Direct3D 9 requires default-pool resources to be released before a device Reset, so these
	// are the ones registered with the device. It happens after Init, so a failed texture is not
	// registered.
	if (pool == D3DPOOL_DEFAULT)
		dev->TrackDefault(t, t->RefsPtr());
	*out = t;
	return D3D_OK;
}

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle)
{
	if (!ppTexture || pSharedHandle)
		return D3DERR_INVALIDCALL;
	Texture *t;
	// MakeTexture sets its output to null first, so the caller's pointer is null on failure and
	// never left as it was.
	HRESULT hr = MakeTexture(this, Width, Height, Levels, Usage, Format, Pool, false, &t);
	*ppTexture = t;
	return hr;
}

HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture9 **ppCubeTexture, HANDLE *pSharedHandle)
{
	if (!ppCubeTexture || pSharedHandle)
		return D3DERR_INVALIDCALL;
	Texture *t;
	// Square faces are a rule of cube maps, hence the edge length for both sides. The caller gets
	// the cube interface object, not the Texture, whose own interface is the 2D one.
	HRESULT hr = MakeTexture(this, EdgeLength, EdgeLength, Levels, Usage, Format, Pool, true, &t);
	*ppCubeTexture = t ? t->m_cubeIface.get() : nullptr;
	return hr;
}

HRESULT Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                    IDirect3DVolumeTexture9 **pp, HANDLE *)
{
	if (pp)
		*pp = nullptr;
	D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateVolumeTexture: volume textures are not built\n");
}

// Builds a colour surface that belongs to no texture. With gl false it has no GL texture and lives
// in m_cpu alone; Upload and the reading part of Download then do nothing.
static Surface *MakeColorSurface(Device *dev, UINT w, UINT h, D3DFORMAT fmt, D3DPOOL pool, DWORD usage,
                                 bool gl)
{
	Surface *s = new Surface(dev, w, h, fmt, pool, usage);
	// A level surface relies on its texture to hold the device; a surface without an owner has to
	// do it itself.
	s->HoldDevice(dev);
	if (gl) {
		const FormatInfo *fi = FindFormat(fmt);
		glGenTextures(1, &s->m_glTex);
		dev->BindTexture(GL_TEXTURE_2D, s->m_glTex);
		// There is one level only. Without this limit the default mipmap filter would make the
		// texture incomplete.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, fi->swizzle);
		if (fi->blockBytes)
			glCompressedTexImage2D(GL_TEXTURE_2D, 0, fi->internal, w, h, 0, LevelBytes(fmt, w, h), nullptr);
		else
			glTexImage2D(GL_TEXTURE_2D, 0, fi->internal, w, h, 0, fi->format, fi->type, nullptr);
		s->m_ownsTex = true;
	}
	if (pool == D3DPOOL_DEFAULT)
		dev->TrackDefault(s, s->RefsPtr());
	return s;
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD, BOOL Lockable, IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle)
{
	if (!ppSurface || pSharedHandle)
		return D3DERR_INVALIDCALL;
	*ppSurface = nullptr;
	if (MultiSample != D3DMULTISAMPLE_NONE)
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateRenderTarget: multisampling is not available\n");
	if (!Width || !Height || (GLint)Width > m_maxTexSize || (GLint)Height > m_maxTexSize ||
	    !FormatSupported(Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateRenderTarget: %ux%u format %u\n", Width, Height, Format);
	Surface *s = MakeColorSurface(this, Width, Height, Format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, true);
	// Checked by LockRect, which refuses render targets that were not created lockable, apart from
	// the back buffer.
	s->m_lockable = Lockable != 0;
	*ppSurface = s;
	return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD, BOOL,
                                          IDirect3DSurface9 **pp, HANDLE *pSharedHandle)
{
	if (!pp || pSharedHandle)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	if (MultiSample != D3DMULTISAMPLE_NONE)
		D3D9_FAIL(D3DERR_NOTAVAILABLE, "CreateDepthStencilSurface: multisampling is not available\n");
	const FormatInfo *fi = FindFormat(Format);
	if (!Width || !Height || (GLint)Width > m_maxTexSize || (GLint)Height > m_maxTexSize || !fi || !fi->depth)
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateDepthStencilSurface: %ux%u format %u\n", Width, Height, Format);
	// A depth-stencil surface has a renderbuffer instead of a texture. A non-zero m_rbo is how
	// other methods recognise it: LockRect refuses such a surface and SetDepthStencilSurface
	// demands one.
	Surface *s = new Surface(this, Width, Height, Format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
	s->HoldDevice(this);
	glGenRenderbuffers(1, &s->m_rbo);
	glBindRenderbuffer(GL_RENDERBUFFER, s->m_rbo);
	glRenderbufferStorage(GL_RENDERBUFFER, fi->internal, Width, Height);
	// GAP: new GL storage holds whatever the driver leaves there (llvmpipe: depth 0, which hides
	// everything drawn before a first Clear); it starts as a cleared surface would, far and zero.
	GLint drawFbo = 0;
	// The current draw framebuffer is saved because the clear needs a temporary one; it is bound
	// again before the temporary one is deleted.
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
	                          fi->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
	                          GL_RENDERBUFFER, s->m_rbo);
	// glClear obeys the scissor test and the depth and stencil write masks. Settings left over
	// from earlier drawing could keep part of the new buffer from being cleared.
	glDisable(GL_SCISSOR_TEST);
	glDepthMask(GL_TRUE);
	glStencilMask(0xff);
	glClearDepth(1.0);
	glClearStencil(0);
	glClear(GL_DEPTH_BUFFER_BIT | (fi->stencil ? GL_STENCIL_BUFFER_BIT : 0));
	BindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFbo);
	glDeleteFramebuffers(1, &fbo);
	// The scissor test, masks and clear values were changed directly in GL, so all state is marked
	// for being set again.
	m_glDirty = ~0u;
	TrackDefault(s, s->RefsPtr());
	*pp = s;
	return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9 **pp, HANDLE *pSharedHandle)
{
	if (!pp || pSharedHandle)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	// The managed pool is not allowed for plain surfaces. Of the remaining pools, only the default
	// pool gets a GL texture below; the others exist in system memory alone.
	if (Pool == D3DPOOL_MANAGED || !Width || !Height || (GLint)Width > m_maxTexSize ||
	    (GLint)Height > m_maxTexSize || !FormatSupported(Format, 0, D3DRTYPE_SURFACE))
		D3D9_FAIL(D3DERR_INVALIDCALL, "CreateOffscreenPlainSurface: %ux%u format %u pool %u\n", Width, Height,
		          Format, Pool);
	Surface *s = MakeColorSurface(this, Width, Height, Format, Pool, 0, Pool == D3DPOOL_DEFAULT);
	// The CPU copy exists from the start, filled with zeros, so a surface that was never written
	// can already serve as a copy source.
	s->m_cpu.assign(LevelBytes(Format, Width, Height), 0);
	*pp = s;
	return D3D_OK;
}

// ---- device: copies ------------------------------------------------------------------------
// Copies src (rect sr) to dst (rect dr): GL to GL by a framebuffer blit, any other pair through
// the CPU copies (then only same-size, same-format copies are possible).
HRESULT Device::CopySurface(Surface *src, const RECT *sr, Surface *dst, const RECT *dr, GLenum filter)
{
	FlushRun();
	if (src == m_backBuffer || dst == m_backBuffer)
		RestoreBackBuffer();
	// A null rectangle means the whole surface. Rectangles are not clipped: one that is empty,
	// reversed or partly outside fails the whole copy.
	RECT s = sr ? *sr : RECT{0, 0, (LONG)src->m_w, (LONG)src->m_h};
	RECT d = dr ? *dr : RECT{0, 0, (LONG)dst->m_w, (LONG)dst->m_h};
	if (s.left < 0 || s.top < 0 || s.right > (LONG)src->m_w || s.bottom > (LONG)src->m_h ||
	    s.left >= s.right || s.top >= s.bottom || d.left < 0 || d.top < 0 || d.right > (LONG)dst->m_w ||
	    d.bottom > (LONG)dst->m_h || d.left >= d.right || d.top >= d.bottom)
		D3D9_FAIL(D3DERR_INVALIDCALL, "surface copy: rectangle outside a surface\n");
	const FormatInfo *sf = FindFormat(src->m_fmt), *df = FindFormat(dst->m_fmt);
	// Both sides get attached to framebuffers, so both need a GL texture in a renderable format.
	// Texture levels have GL storage in every pool, so a system-memory texture level can be the
	// source of a blit, while a system-memory plain surface sends the copy down the CPU path. A
	// destination outside the default pool does so as well.
	bool glCopy =
	    src->m_glTex && dst->m_glTex && sf->renderable && df->renderable && (dst->m_pool == D3DPOOL_DEFAULT);
	if (glCopy) {
		BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
		glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src->m_face, src->m_glTex,
		                       src->m_level);
		BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
		glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dst->m_face, dst->m_glTex,
		                       dst->m_level);
		// The scissor rectangle also limits a blit, so it must be off or part of the destination
		// could stay unchanged.
		glDisable(GL_SCISSOR_TEST);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		// GAP: both sides are stored top-first, so the rectangles need no flip.
		glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
		                  GL_COLOR_BUFFER_BIT, filter);
		BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
		m_glDirty = ~0u;
		RegenerateMips(dst);
		// A destination that keeps a CPU copy must have it refreshed. Otherwise the next lock
		// would show the old pixels, and its unlock would upload them over the result of the blit.
		if (!dst->m_cpu.empty() && !dst->IsRenderTarget())
			dst->Download();
		return D3D_OK;
	}
	// From here on rows are copied byte for byte, so neither scaling nor format conversion is
	// possible.
	if (src->m_fmt != dst->m_fmt || s.right - s.left != d.right - d.left ||
	    s.bottom - s.top != d.bottom - d.top)
		D3D9_FAIL(D3DERR_INVALIDCALL, "surface copy: formats %u/%u or sizes differ\n", src->m_fmt,
		          dst->m_fmt);
	// A render target's pixels are current in GL only, and a surface without a CPU copy has
	// nothing to copy from yet; both are read first.
	if (src->IsRenderTarget() || src->m_cpu.empty()) {
		glFinish();
		src->Download();
	}
	if (dst->m_cpu.empty())
		dst->m_cpu.assign(LevelBytes(dst->m_fmt, dst->m_w, dst->m_h), 0);
	UINT sp = RowPitch(src->m_fmt, src->m_w), dp = RowPitch(dst->m_fmt, dst->m_w);
	int bpp = sf->bpp, rows = s.bottom - s.top, div = 1;
	size_t rowBytes = (size_t)(s.right - s.left) * bpp;
	// Compressed formats are copied in rows of 4x4 blocks, with partial blocks rounded up. A 10x6
	// rectangle becomes (6 + 3) / 4 = 2 rows of (10 + 3) / 4 = 3 blocks; with 16-byte blocks that
	// is 48 bytes per row.
	if (sf->blockBytes) {
		div = 4;
		rows = (rows + 3) / 4;
		rowBytes = (size_t)((s.right - s.left + 3) / 4) * sf->blockBytes;
		bpp = sf->blockBytes;
	}
	// div turns pixel positions into block positions and is 1 for uncompressed formats. Each side
	// uses its own pitch, since the surfaces may differ in width even though the rectangles match.
	for (int y = 0; y < rows; ++y)
		memcpy(dst->m_cpu.data() + (size_t)(d.top / div + y) * dp + (size_t)(d.left / div) * bpp,
		       src->m_cpu.data() + (size_t)(s.top / div + y) * sp + (size_t)(s.left / div) * bpp, rowBytes);
	if (src->IsRenderTarget())
		std::vector<uint8_t>().swap(src->m_cpu);
	// Upload sends the whole level, including what lies outside the rectangle, so the
	// destination's CPU copy must have been complete before the copy.
	if (dst->m_glTex)
		dst->Upload();
	return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9 *pSrc, const RECT *pSourceRect, IDirect3DSurface9 *pDst,
                              const POINT *pDestPoint)
{
	FlushRun();
	Surface *src = static_cast<Surface *>(pSrc), *dst = static_cast<Surface *>(pDst);
	if (!src || !dst || src->m_pool != D3DPOOL_SYSTEMMEM || dst->m_pool != D3DPOOL_DEFAULT)
		D3D9_FAIL(D3DERR_INVALIDCALL,
		          "UpdateSurface: needs a system-memory source and a default-pool target\n");
	RECT s = pSourceRect ? *pSourceRect : RECT{0, 0, (LONG)src->m_w, (LONG)src->m_h};
	POINT p = pDestPoint ? *pDestPoint : POINT{0, 0};
	// The target area takes its size from the source, so nothing is scaled. A source of
	// {0,0,16,16} placed at (32,8) gives {32,8,48,24}. CopySurface checks both rectangles.
	RECT d = {p.x, p.y, p.x + (s.right - s.left), p.y + (s.bottom - s.top)};
	if (dst->IsRenderTarget() || dst->m_cpu.empty()) {
		// Keep the parts outside the rectangle: read the target first.
		glFinish();
		dst->Download();
	}
	HRESULT hr = CopySurface(src, &s, dst, &d, GL_NEAREST);
	// The copy read above was needed for this call only; a render target does not keep one.
	if (dst->IsRenderTarget())
		std::vector<uint8_t>().swap(dst->m_cpu);
	return hr;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9 *pSrc, IDirect3DBaseTexture9 *pDst)
{
	FlushRun();
	Texture *src = AsTexture(pSrc), *dst = AsTexture(pDst);
	if (!src || !dst || src->m_pool != D3DPOOL_SYSTEMMEM || dst->m_pool != D3DPOOL_DEFAULT ||
	    src->m_fmt != dst->m_fmt || src->m_cube != dst->m_cube || src->m_levels < dst->m_levels)
		D3D9_FAIL(D3DERR_INVALIDCALL, "UpdateTexture: textures do not match\n");
	// Source levels are skipped until their size matches the destination's first level.
	UINT skip = 0;
	// For a 256x256 source with 9 levels and a 64x64 destination, skip becomes 2, which leaves 7
	// levels to copy from. Only widths are compared here; heights are checked for each level in
	// the loop.
	while (skip < src->m_levels && src->Surf(0, skip)->m_w > dst->m_w)
		++skip;
	if (skip + dst->m_levels > src->m_levels)
		D3D9_FAIL(D3DERR_INVALIDCALL, "UpdateTexture: not enough source levels\n");
	int faces = src->m_cube ? 6 : 1;
	for (int f = 0; f < faces; ++f)
		for (UINT l = 0; l < dst->m_levels; ++l) {
			Surface *s = src->Surf(f, l + skip), *d = dst->Surf(f, l);
			if (s->m_w != d->m_w || s->m_h != d->m_h)
				D3D9_FAIL(D3DERR_INVALIDCALL, "UpdateTexture: level sizes differ\n");
			// A source level without a CPU copy has nothing to send, and the destination level
			// keeps its content.
			if (s->m_cpu.empty())
				continue;
			// Formats and sizes were found equal, so the bytes can be taken over whole. Upload
			// also rebuilds the chain when the destination has automatic mip levels.
			d->m_cpu = s->m_cpu;
			d->Upload();
			if (d->IsRenderTarget())
				std::vector<uint8_t>().swap(d->m_cpu);
		}
	return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface)
{
	FlushRun();
	Surface *src = static_cast<Surface *>(pRenderTarget), *dst = static_cast<Surface *>(pDestSurface);
	if (!src || !dst || !src->IsRenderTarget() || dst->m_pool != D3DPOOL_SYSTEMMEM || src->m_w != dst->m_w ||
	    src->m_h != dst->m_h || src->m_fmt != dst->m_fmt)
		D3D9_FAIL(D3DERR_INVALIDCALL, "GetRenderTargetData: needs a render target and a matching "
		                              "system-memory surface\n");
	// The destination is in system memory, so CopySurface takes its CPU path: it reads the target
	// from GL, copies the rows and drops the temporary copy. That path cannot scale or convert,
	// which is why size and format must match.
	return CopySurface(src, nullptr, dst, nullptr, GL_NEAREST);
}

HRESULT Device::StretchRect(IDirect3DSurface9 *pSrc, const RECT *pSourceRect, IDirect3DSurface9 *pDst,
                            const RECT *pDestRect, D3DTEXTUREFILTERTYPE Filter)
{
	FlushRun();
	Surface *src = static_cast<Surface *>(pSrc), *dst = static_cast<Surface *>(pDst);
	// Depth-stencil surfaces have no GL texture and are turned away here too. Copying a surface to
	// itself is refused, as GL leaves overlapping blits undefined.
	if (!src || !dst || src == dst || src->m_pool != D3DPOOL_DEFAULT || dst->m_pool != D3DPOOL_DEFAULT ||
	    !dst->m_glTex || !src->m_glTex)
		D3D9_FAIL(D3DERR_INVALIDCALL, "StretchRect: needs two distinct default-pool colour surfaces\n");
	const FormatInfo *sf = FindFormat(src->m_fmt), *df = FindFormat(dst->m_fmt);
	if (!sf->renderable || !df->renderable)
		D3D9_FAIL(D3DERR_INVALIDCALL, "StretchRect: format %u to %u cannot be copied\n", src->m_fmt,
		          dst->m_fmt);
	// The checks above satisfy the conditions for a framebuffer blit, so the rectangles may differ
	// in size and the formats may differ. Any filter other than linear is treated as nearest.
	return CopySurface(src, pSourceRect, dst, pDestRect, Filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
}

HRESULT Device::ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color)
{
	FlushRun();
	Surface *s = static_cast<Surface *>(pSurface);
	if (!s || s->m_pool != D3DPOOL_DEFAULT || !s->m_glTex || !FindFormat(s->m_fmt)->renderable)
		D3D9_FAIL(D3DERR_INVALIDCALL, "ColorFill: needs a default-pool colour surface\n");
	if (s == m_backBuffer)
		RestoreBackBuffer();
	RECT r = pRect ? *pRect : RECT{0, 0, (LONG)s->m_w, (LONG)s->m_h};
	if (r.left < 0 || r.top < 0 || r.right > (LONG)s->m_w || r.bottom > (LONG)s->m_h || r.left >= r.right ||
	    r.top >= r.bottom)
		D3D9_FAIL(D3DERR_INVALIDCALL, "ColorFill: rectangle outside the surface\n");
	BindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->m_face, s->m_glTex, s->m_level);
	// The fill is a clear, and the scissor rectangle is what confines it to the requested area.
	glEnable(GL_SCISSOR_TEST);
	glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	// D3DCOLOR packs alpha, red, green and blue from the highest byte down. 0x80FF4000 gives red
	// 1.0, green 64 / 255 or about 0.25, blue 0 and alpha about 0.5.
	glClearColor(((color >> 16) & 0xff) / 255.f, ((color >> 8) & 0xff) / 255.f, (color & 0xff) / 255.f,
	             ((color >> 24) & 0xff) / 255.f);
	glClear(GL_COLOR_BUFFER_BIT);
	BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
	m_glDirty = ~0u;
	RegenerateMips(s);
	if (!s->m_cpu.empty() && !s->IsRenderTarget())
		s->Download(); // the lock copy of a dynamic texture follows
	return D3D_OK;
}

// ---- device: targets -----------------------------------------------------------------------
HRESULT Device::SetRenderTarget(DWORD idx, IDirect3DSurface9 *pRenderTarget)
{
	FlushRun();
	Surface *s = static_cast<Surface *>(pRenderTarget);
	if (idx != 0)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetRenderTarget: only one simultaneous target (index %u)\n", idx);
	// Unlike the depth-stencil slot, target 0 cannot be emptied: null is refused.
	if (!s || !s->IsRenderTarget() || !s->m_glTex)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetRenderTarget: not a render target\n");
	// If the previous target was level 0 of a texture with automatic mip levels, this call also
	// rebuilds its chain.
	BindSurface(m_rt[0], s);
	// The framebuffer attachments are not changed here, only marked as out of date.
	m_fboDirty = true;
	// As on the platform: the viewport and scissor rectangle cover the new target.
	m_s.viewport = {0, 0, s->m_w, s->m_h, 0.f, 1.f};
	m_s.scissor = {0, 0, (LONG)s->m_w, (LONG)s->m_h};
	m_glDirty = ~0u;
	return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD idx, IDirect3DSurface9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	if (idx >= 4)
		return D3DERR_INVALIDCALL;
	// SetRenderTarget accepts index 0 alone, so indices 1 to 3 are valid to ask for but it never
	// fills them.
	if (!m_rt[idx])
		return D3DERR_NOTFOUND;
	m_rt[idx]->AddRef();
	*pp = m_rt[idx];
	return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil)
{
	FlushRun();
	Surface *s = static_cast<Surface *>(pNewZStencil);
	// Null is accepted and removes the depth buffer; any other surface must have a renderbuffer.
	// Viewport and scissor stay as they are, in contrast to SetRenderTarget.
	if (s && !s->m_rbo)
		D3D9_FAIL(D3DERR_INVALIDCALL, "SetDepthStencilSurface: not a depth-stencil surface\n");
	BindSurface(m_ds, s);
	m_fboDirty = true;
	return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9 **pp)
{
	if (!pp)
		return D3DERR_INVALIDCALL;
	*pp = nullptr;
	// Having no depth buffer is a legal state, reported as D3DERR_NOTFOUND with a null pointer.
	if (!m_ds)
		return D3DERR_NOTFOUND;
	m_ds->AddRef();
	*pp = m_ds;
	return D3D_OK;
}

} // namespace d3d9gl
