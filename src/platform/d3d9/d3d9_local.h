// d3d9_local.h: the device layer's own classes (private to src/platform/d3d9).
// Platform layer (d3d9) over OpenGL 3.3 compatibility through libepoxy and SDL2.
// Convention used throughout: every colour buffer holds rows top-first (row 0 = D3D's top),
// drawing uses glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE); only Present flips to the window.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_shaderblob.h"
#include "sys/dbg_console.h"

#include <epoxy/gl.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct SDL_Window;
typedef void *SDL_GLContext;

namespace d3d9gl {

class Device;

#define D3D9_FAIL(hr, ...)                                                                                   \
	do {                                                                                                     \
		S_LOG_ERR(__VA_ARGS__);                                                                              \
		return hr;                                                                                           \
	} while (0)

// A resource holds its device (below); these take and give back such a hold, and run a
// resource's end with its own device's GL context current (another device's may be current when
// a resource outlives the device it was made on: its GL names mean nothing in that context).
struct GlCurrent
{
	SDL_Window *window = nullptr;
	SDL_GLContext ctx = nullptr; // null: nothing to put back
};
void DeviceHold(Device *dev);
void DeviceDrop(Device *dev);
GlCurrent DeviceEnter(Device *dev); // what was current when it was another context
void DeviceLeave(const GlCurrent &previous);

// Reference counting shared by every object. `m_refs` is the count the caller sees; `m_binds`
// counts the device's own holds (bound texture, stream, target, state block). An object dies
// when both reach zero, as Direct3D keeps bound objects alive. A resource (`m_device` set) holds
// a reference to its device while callers hold it, as on the platform: the device then outlives
// every resource a caller can still reach, and a resource's end never calls a freed device. A
// resource the device alone keeps (bindings, no caller) holds nothing, so the device can go; its
// end unbinds and ends such resources first.
template <class I> class TObject : public I
{
  public:
	ULONG AddRef() override
	{
		if (m_refs++ == 0 && m_device)
			DeviceHold(m_device);
		return m_refs;
	}
	ULONG Release() override
	{
		if (m_refs == 0)
			return 0;
		ULONG r = --m_refs;
		if (r == 0) {
			Device *dev = m_device;
			if (m_binds == 0)
				End();
			if (dev)
				DeviceDrop(dev); // after the end, which may still call the device
		}
		return r;
	}
	HRESULT QueryInterface(REFIID riid, void **ppv) override
	{
		if (!ppv)
			return E_POINTER;
		*ppv = nullptr;
		if (!Is(riid))
			return E_NOINTERFACE;
		AddRef();
		*ppv = static_cast<I *>(this);
		return S_OK;
	}
	void Bind() { ++m_binds; }
	void Unbind()
	{
		if (m_binds && --m_binds == 0 && m_refs == 0)
			End();
	}
	ULONG PublicRefs() const { return m_refs; }
	const ULONG *RefsPtr() const { return &m_refs; }
	// A resource made with one caller reference calls this in its constructor: that reference
	// and every later first one hold `dev`.
	void HoldDevice(Device *dev)
	{
		m_device = dev;
		if (m_refs)
			DeviceHold(dev);
	}
	// The device keeps the object by a binding alone (its implicit surfaces, its declaration cache):
	// the caller reference it was made with goes, and with it the object's hold on the device.
	void KeptByDevice()
	{
		Bind();
		Release();
	}

	ULONG m_refs = 1;
	ULONG m_binds = 0;

  protected:
	virtual bool Is(REFIID riid) const { return riid == IID_IUnknown_D3D9; }

  private:
	void End()
	{
		if (!m_device) {
			delete this;
			return;
		}
		const GlCurrent previous = DeviceEnter(m_device);
		delete this;
		DeviceLeave(previous);
	}
	Device *m_device = nullptr;
};

// Private data by GUID (bytes copied, or an interface held), a priority, nothing to preload:
// what every resource interface answers alike.
class PrivateData
{
  public:
	PrivateData() = default;
	PrivateData(const PrivateData &) = delete;
	PrivateData &operator=(const PrivateData &) = delete;
	~PrivateData();
	HRESULT Set(REFGUID guid, const void *data, DWORD size, DWORD flags);
	HRESULT Get(REFGUID guid, void *data, DWORD *size) const;
	HRESULT Free(REFGUID guid);

  private:
	struct Entry
	{
		GUID guid;
		std::vector<uint8_t> bytes;
		IUnknown *object = nullptr; // D3DSPD_IUNKNOWN
	};
	std::vector<Entry> m_entries;
};

template <class I> class TResource : public I
{
  public:
	HRESULT SetPrivateData(REFGUID guid, const void *data, DWORD size, DWORD flags) override
	{
		return m_private.Set(guid, data, size, flags);
	}
	HRESULT GetPrivateData(REFGUID guid, void *data, DWORD *size) override { return m_private.Get(guid, data, size); }
	HRESULT FreePrivateData(REFGUID guid) override { return m_private.Free(guid); }
	// Priorities only order eviction of managed resources, which GL does itself: kept and answered.
	DWORD SetPriority(DWORD priority) override
	{
		const DWORD old = m_priority;
		m_priority = priority;
		return old;
	}
	DWORD GetPriority() override { return m_priority; }
	void PreLoad() override {}

  private:
	PrivateData m_private;
	DWORD m_priority = 0;
};

// Binding helpers for TObject-derived pointers held by the device.
template <class T> inline void BindPtr(T *&slot, T *obj)
{
	if (slot == obj)
		return;
	if (obj)
		obj->Bind();
	T *old = slot;
	slot = obj;
	if (old)
		old->Unbind();
}

// ---- formats -------------------------------------------------------------------------------
struct FormatInfo
{
	D3DFORMAT fmt;
	GLenum internal, format, type; // upload format and type for the converted bytes
	int bpp;                       // bytes per pixel of the D3D layout (block formats: 0)
	int blockBytes;                // 8 or 16 for DXTn, 0 otherwise
	GLint swizzle[4];              // texture swizzle so samples read as in D3D
	bool convert;                  // D3D bytes converted on upload (bump formats)
	bool renderable, depth, stencil;
};
const FormatInfo *FindFormat(D3DFORMAT fmt);
bool IsCompressed(D3DFORMAT fmt);
// Bytes of one row (block formats: one row of 4x4 blocks) and of a whole level.
UINT RowPitch(D3DFORMAT fmt, UINT width);
UINT LevelBytes(D3DFORMAT fmt, UINT width, UINT height);
// Converts D3D bytes of a converted format into the upload layout (tightly packed).
void ConvertForUpload(D3DFORMAT fmt, const uint8_t *src, UINT pitch, UINT w, UINT h,
                      std::vector<uint8_t> &out);

// ---- resources -----------------------------------------------------------------------------
class Texture;
class CubeTexture;

// A 2D image: a texture level or cube face, a render target, a depth-stencil surface, an
// offscreen plain surface or the back buffer.
class Surface : public TObject<TResource<IDirect3DSurface9>>
{
  public:
	Surface(Device *dev, UINT w, UINT h, D3DFORMAT fmt, D3DPOOL pool, DWORD usage);
	~Surface() override;

	ULONG AddRef() override;
	ULONG Release() override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
	HRESULT GetContainer(REFIID riid, void **ppContainer) override;
	HRESULT GetDesc(D3DSURFACE_DESC *pDesc) override;
	HRESULT LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags) override;
	HRESULT UnlockRect() override;
	HRESULT GetDC(void **) override { return D3DERR_INVALIDCALL; }
	HRESULT ReleaseDC(void *) override { return D3DERR_INVALIDCALL; }

	// GL storage: a texture level/face (glTex != 0), a renderbuffer (depth), or for system
	// memory surfaces only `m_cpu`.
	Device *m_dev;
	UINT m_w, m_h;
	D3DFORMAT m_fmt;
	D3DPOOL m_pool;
	DWORD m_usage;
	Texture *m_owner = nullptr; // texture that owns this level (refcount forwarded)
	bool m_lockable = false;
	GLuint m_glTex = 0; // texture name (own or the container's)
	GLenum m_glTarget = GL_TEXTURE_2D;
	GLenum m_face = GL_TEXTURE_2D; // upload target (cube face)
	GLint m_level = 0;
	GLuint m_rbo = 0; // depth-stencil renderbuffer
	bool m_ownsTex = false;
	bool m_backBuffer = false;
	std::vector<uint8_t> m_cpu; // D3D layout bytes (lock copy; the content of system memory)
	bool m_locked = false;
	DWORD m_lockFlags = 0;

	// Reads the GL content into m_cpu (render targets); uploads m_cpu to GL.
	void Download();
	void Upload();
	bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }

  protected:
	bool Is(REFIID riid) const override;
};

class Texture : public TObject<TResource<IDirect3DTexture9>>
{
  public:
	Texture(Device *dev, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT fmt, D3DPOOL pool, bool cube);
	~Texture() override;
	bool Init();

	// A cube texture answers every interface with its cube face (m_cubeIface), whose calls are
	// the cube ones; a plain texture answers as TObject does.
	HRESULT QueryInterface(REFIID riid, void **ppv) override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	D3DRESOURCETYPE GetType() override { return m_cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE; }
	DWORD SetLOD(DWORD) override { return 0; }
	DWORD GetLOD() override { return 0; }
	DWORD GetLevelCount() override { return m_levels; }
	HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
	D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
	void GenerateMipSubLevels() override;
	HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) override;
	HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) override;
	HRESULT LockRect(UINT Level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags) override;
	HRESULT UnlockRect(UINT Level) override;
	HRESULT AddDirtyRect(const RECT *) override { return D3D_OK; }

	Surface *Surf(UINT face, UINT level) { return m_surfaces[face * m_levels + level].get(); }

	Device *m_dev;
	UINT m_w, m_h, m_levels;
	DWORD m_usage;
	D3DFORMAT m_fmt;
	D3DPOOL m_pool;
	bool m_cube;
	GLuint m_glTex = 0;
	GLenum m_target;
	std::vector<std::unique_ptr<Surface>> m_surfaces; // face-major
	std::unique_ptr<CubeTexture> m_cubeIface;
	GLint m_glMaxLevel = 0;
	// GL_TEXTURE_BASE_LEVEL last set (from the MAXMIPLEVEL of the stage that samples it).
	GLint m_baseLevel = 0;

  protected:
	bool Is(REFIID riid) const override;
};

// The cube interface over the same implementation.
class CubeTexture : public TResource<IDirect3DCubeTexture9>
{
  public:
	explicit CubeTexture(Texture *t) : m_t(t) {}
	HRESULT QueryInterface(REFIID riid, void **ppv) override { return m_t->QueryInterface(riid, ppv); }
	ULONG AddRef() override { return m_t->AddRef(); }
	ULONG Release() override { return m_t->Release(); }
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override { return m_t->GetDevice(ppDevice); }
	HRESULT SetPrivateData(REFGUID g, const void *d, DWORD n, DWORD f) override
	{
		return m_t->SetPrivateData(g, d, n, f);
	}
	HRESULT GetPrivateData(REFGUID g, void *d, DWORD *n) override { return m_t->GetPrivateData(g, d, n); }
	HRESULT FreePrivateData(REFGUID g) override { return m_t->FreePrivateData(g); }
	DWORD SetPriority(DWORD p) override { return m_t->SetPriority(p); }
	DWORD GetPriority() override { return m_t->GetPriority(); }
	D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
	DWORD SetLOD(DWORD) override { return 0; }
	DWORD GetLOD() override { return 0; }
	DWORD GetLevelCount() override { return m_t->m_levels; }
	HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
	D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
	void GenerateMipSubLevels() override { m_t->GenerateMipSubLevels(); }
	HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) override
	{
		return m_t->GetLevelDesc(Level, pDesc);
	}
	HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT Level, IDirect3DSurface9 **pp) override;
	HRESULT LockRect(D3DCUBEMAP_FACES face, UINT Level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect,
	                 DWORD Flags) override;
	HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT Level) override;
	HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT *) override { return D3D_OK; }
	Texture *m_t;
};

// Holds a surface as the device does (a texture level holds its texture); null releases.
void BindSurface(Surface *&slot, Surface *s);

// Maps any base-texture pointer the engine hands back to its implementation.
Texture *AsTexture(IDirect3DBaseTexture9 *t);

// Small managed-pool buffers share slabs: one CPU block and one GL buffer holding many of them,
// each a 16-byte-aligned range. A scene of a hundred meshes is then a few GL objects instead of
// hundreds, and what was written since the last draw goes to GL in one upload: GL's cost is in
// its calls, not in its bytes. Main thread only; the device owns its slabs.
class BufferSlab
{
  public:
	static constexpr UINT SIZE = 4u << 20;    // bytes of one slab
	static constexpr UINT LARGEST = 256u << 10; // larger buffers keep a store of their own
	static constexpr UINT ALIGN = 16;

	BufferSlab();
	~BufferSlab(); // the GL buffer goes with it (the device's context is current)
	BufferSlab(const BufferSlab &) = delete;
	BufferSlab &operator=(const BufferSlab &) = delete;

	// A zeroed range of `size` bytes (marked for upload): its offset, or false when no free
	// range is that large.
	bool Take(UINT size, UINT *at);
	// Gives a range back; neighbouring free ranges join.
	void Give(UINT at, UINT size);
	// Bytes [lo, hi) changed: uploaded by the next Gl().
	void Dirty(UINT lo, UINT hi);
	// The GL buffer (made on first use) after the changed bytes are uploaded in one call.
	GLuint Gl();
	bool Empty() const { return m_used == 0; }

	uint8_t *m_cpu = nullptr;

  private:
	GLuint m_gl = 0;
	std::vector<std::pair<UINT, UINT>> m_free; // (offset, size) by offset, never touching
	UINT m_used = 0;
	UINT m_dirtyLo = 0, m_dirtyHi = 0;
};

// Vertex and index buffers: a CPU copy (what Lock returns) and a GL store updated on Unlock, or
// for small managed buffers a range of a slab, uploaded with the slab's other changes at the
// next draw that reads it (as the platform's managed pool reaches the card when first used).
class Buffer
{
  public:
	Buffer(Device *dev, UINT size, DWORD usage, D3DPOOL pool, GLenum target);
	~Buffer();
	HRESULT Lock(UINT offset, UINT size, void **pp, DWORD flags);
	HRESULT Unlock();
	// The GL buffer holding this one's bytes, at GlOffset(). Made at the first draw that reads it
	// for a system-memory buffer (most never are drawn: meshes kept for the CPU, staging copies),
	// at creation for the default pool, and brought up to date here for a slab's range.
	GLuint Gl();
	size_t GlOffset() const { return m_slab ? m_slabAt : 0; }

	Device *m_dev;
	UINT m_size;
	DWORD m_usage;
	D3DPOOL m_pool;
	GLenum m_target;
	GLuint m_gl = 0; // 0: none yet (system memory) or in a slab, see Gl()
	uint8_t *m_cpu = nullptr; // m_own's bytes, or the slab's range
	BufferSlab *m_slab = nullptr;
	UINT m_slabAt = 0;
	UINT m_dirtyLo = 0, m_dirtyHi = 0;
	int m_lockCount = 0;
	bool m_discard = false;

  private:
	// A dynamic buffer's discard takes another GL store for the new bytes, so the draws queued
	// on the old one keep it. The stores given up wait here, oldest first, with the frame they
	// were last drawn in, and are taken again once that frame is drawn (see Device::FrameDrawn).
	struct Retired
	{
		GLuint gl;
		uint64_t frame;
	};
	std::vector<Retired> m_retired;
	void NextStore();
	std::vector<uint8_t> m_own;
};

class VertexBuffer : public TObject<TResource<IDirect3DVertexBuffer9>>
{
  public:
	VertexBuffer(Device *dev, UINT size, DWORD usage, DWORD fvf, D3DPOOL pool);
	~VertexBuffer() override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
	HRESULT Lock(UINT o, UINT s, void **pp, DWORD f) override { return m_buf.Lock(o, s, pp, f); }
	HRESULT Unlock() override { return m_buf.Unlock(); }
	// A managed buffer's bytes go to GL now rather than at the first draw.
	void PreLoad() override
	{
		if (m_buf.m_pool == D3DPOOL_MANAGED)
			m_buf.Gl();
	}
	HRESULT GetDesc(D3DVERTEXBUFFER_DESC *pDesc) override;
	Buffer m_buf;
	DWORD m_fvf;

  protected:
	bool Is(REFIID riid) const override;
};

class IndexBuffer : public TObject<TResource<IDirect3DIndexBuffer9>>
{
  public:
	IndexBuffer(Device *dev, UINT size, DWORD usage, D3DFORMAT fmt, D3DPOOL pool);
	~IndexBuffer() override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
	HRESULT Lock(UINT o, UINT s, void **pp, DWORD f) override { return m_buf.Lock(o, s, pp, f); }
	HRESULT Unlock() override { return m_buf.Unlock(); }
	// A managed buffer's bytes go to GL now rather than at the first draw.
	void PreLoad() override
	{
		if (m_buf.m_pool == D3DPOOL_MANAGED)
			m_buf.Gl();
	}
	HRESULT GetDesc(D3DINDEXBUFFER_DESC *pDesc) override;
	Buffer m_buf;
	D3DFORMAT m_fmt;

  protected:
	bool Is(REFIID riid) const override;
};

class VertexDecl : public TObject<IDirect3DVertexDeclaration9>
{
  public:
	VertexDecl(Device *dev, const D3DVERTEXELEMENT9 *el, DWORD fvf);
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	HRESULT GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) override;
	Device *m_dev;
	std::vector<D3DVERTEXELEMENT9> m_el; // without the end marker
	DWORD m_fvf;                         // the FVF this declaration was made from, or 0
	bool m_rhw = false, m_normal = false, m_color0 = false, m_color1 = false;
	int m_texSize[8] = {}; // components of TEXCOORDn (0 = absent)
	// Draws with this declaration can join a run (d3d9_run.cpp): byte offsets of the position and
	// of the normal (-1: none) in a stream-0 vertex.
	bool m_runnable = false;
	int m_runPos = -1, m_runNormal = -1;
};


class Shader : public TObject<IDirect3DPixelShader9>
{
  public:
	Shader(Device *dev, const DWORD *code, UINT size);
	~Shader() override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	HRESULT GetFunction(void *pData, UINT *pSizeOfData) override;
	Device *m_dev;
	std::vector<DWORD> m_code;
	D3D9ShaderBlob m_blob;
	GLuint m_glShader = 0;
	bool m_vertex = false;
	std::string m_glsl;      // the source m_glShader was compiled from
	uint8_t m_texcoords = 0; // v_TEXCOORDn a vertex shader writes / a pixel shader reads (bit n)
	IDirect3DVertexShader9 *m_vsIface = nullptr; // owned: the vertex-shader face of this object
};

// The vertex-shader interface over the same implementation.
class VShader : public IDirect3DVertexShader9
{
  public:
	explicit VShader(Shader *s) : m_s(s) {}
	HRESULT QueryInterface(REFIID riid, void **ppv) override { return m_s->QueryInterface(riid, ppv); }
	ULONG AddRef() override { return m_s->AddRef(); }
	ULONG Release() override { return m_s->Release(); }
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override { return m_s->GetDevice(ppDevice); }
	HRESULT GetFunction(void *pData, UINT *pSize) override { return m_s->GetFunction(pData, pSize); }
	Shader *m_s;
};
Shader *AsShader(IDirect3DVertexShader9 *s);

// ---- device state --------------------------------------------------------------------------
#define D3D9_MAX_STAGES 8
#define D3D9_MAX_SAMPLERS 16
#define D3D9_MAX_LIGHTS 8

// GAP: D3D9 samples pixels at integer coordinates, GL at +0.5, so geometry moves right and down
// by half a pixel. Both fill with a top-left rule, but GL's "top" is its lower-left window origin,
// which is the bottom of our top-first images: an edge lying exactly on a row of pixel centres
// would keep the wrong row. Moving down by a little less than half a pixel (one step of the
// rasteriser's 1/256-pixel grid) puts such edges just above the centres, which D3D's rule gives.
static const float kHalfPixelX = 0.5f, kHalfPixelY = 0.5f - 1.f / 256.f;
#define D3D9_MAX_STREAMS 4
#define D3D9_MAX_VS_CONST 256
#define D3D9_MAX_PS_CONST 224

// Everything a state block captures, in one record (also the device's current state).
struct StateMirror
{
	DWORD rs[D3DRS_MAX];
	DWORD tss[D3D9_MAX_STAGES][D3DTSS_MAX];
	DWORD samp[D3D9_MAX_SAMPLERS][D3DSAMP_MAX];
	D3DMATRIX world, view, proj, tex[8];
	D3DMATERIAL9 material;
	D3DLIGHT9 lights[D3D9_MAX_LIGHTS];
	BOOL lightOn[D3D9_MAX_LIGHTS];
	D3DVIEWPORT9 viewport;
	RECT scissor;
	float clip[6][4];
	float vsConst[D3D9_MAX_VS_CONST][4];
	float psConst[D3D9_MAX_PS_CONST][4];
	DWORD fvf;
	// Held objects (bound through BindPtr).
	Texture *textures[D3D9_MAX_SAMPLERS];
	VertexBuffer *streams[D3D9_MAX_STREAMS];
	UINT streamOffset[D3D9_MAX_STREAMS], streamStride[D3D9_MAX_STREAMS];
	IndexBuffer *indices;
	VertexDecl *decl;
	Shader *vs, *ps;
};

// Which parts of a StateMirror a state block records.
struct StateMask
{
	std::vector<bool> rs = std::vector<bool>(D3DRS_MAX);
	bool tss[D3D9_MAX_STAGES][D3DTSS_MAX] = {};
	bool samp[D3D9_MAX_SAMPLERS][D3DSAMP_MAX] = {};
	bool world = false, view = false, proj = false, tex[8] = {};
	bool material = false, light[D3D9_MAX_LIGHTS] = {}, lightOn[D3D9_MAX_LIGHTS] = {};
	bool viewport = false, scissor = false, clip[6] = {};
	std::vector<bool> vsConst = std::vector<bool>(D3D9_MAX_VS_CONST);
	std::vector<bool> psConst = std::vector<bool>(D3D9_MAX_PS_CONST);
	bool fvf = false, textures[D3D9_MAX_SAMPLERS] = {}, streams[D3D9_MAX_STREAMS] = {};
	bool indices = false, decl = false, vs = false, ps = false;
	void All();
};

class StateBlock : public TObject<IDirect3DStateBlock9>
{
  public:
	explicit StateBlock(Device *dev);
	~StateBlock() override;
	HRESULT GetDevice(IDirect3DDevice9 **ppDevice) override;
	HRESULT Capture() override;
	HRESULT Apply() override;
	Device *m_dev;
	StateMask m_mask;
	StateMirror m_s;
	// The device's change counts right after this block was last applied (0: not since captured).
	uint64_t m_appliedAt[3] = {};
	void ReleaseHeld();
};

// Key of a generated fixed-function program: every state that changes its text. Words 24 and 25
// (kept apart from the fixed-function state) select the texture-wrapping geometry stage of any
// program: the wrap flags of each v_TEXCOORDn (4 bits each) and the primitive class it takes.
#define D3D9_KEY_WRAP 24
#define D3D9_KEY_WRAPPRIM 25
struct FfpKey
{
	uint32_t words[26];
	bool operator<(const FfpKey &o) const { return memcmp(words, o.words, sizeof words) < 0; }
};

struct Program
{
	GLuint prog = 0;
	// Uniform locations of the fixed-function programs (-1 where unused).
	std::map<std::string, GLint> loc;
	GLint Loc(const char *name);
	std::vector<GLint> ff; // fixed-function uniform locations, in the order d3d9_draw lists them
	std::vector<unsigned char> ffInputs; // the states its fixed-function uniforms were last set from
	Shader *vs = nullptr, *ps = nullptr;
	bool ffVs = false, ffPs = false;
	GLuint vsUbo = 0, psUbo = 0;
	GLuint vsBlockIndex = GL_INVALID_INDEX, psBlockIndex = GL_INVALID_INDEX;
	// The device's wrappers around shader code (d3d9_shader.cpp): position fix-up of a vertex
	// shader, alpha test of a pixel shader.
	GLint posFixLoc = -1, alphaTestLoc = -1;
	// What this program's uniforms and constant blocks last received, so a draw sends only what
	// changed since (uniforms keep their values in the program between draws): the blocks' bytes
	// as sent, and the device's constant clock at that upload (0: never sent).
	float posFixSent[4] = {}, alphaTestSent[4] = {};
	bool posFixValid = false, alphaTestValid = false;
	std::vector<uint8_t> vsSent, psSent;
	uint64_t vsSeen = 0, psSeen = 0;
};

class Direct3D;

class Device : public TObject<IDirect3DDevice9>
{
  public:
	Device(Direct3D *d3d, HWND focus, DWORD flags);
	~Device() override;
	HRESULT Init(D3DPRESENT_PARAMETERS *pp);

#include "platform/d3d9/d3d9_device_methods.inl"

	// ---- internal ----
	Direct3D *m_d3d;
	HWND m_focus;
	DWORD m_flags;
	SDL_Window *m_window = nullptr;
	SDL_GLContext m_ctx = nullptr;
	D3DPRESENT_PARAMETERS m_pp = {};
	bool m_lost = false;
	bool m_inScene = false;
	bool m_clipControl = false;
	bool m_s3tc = false;
	GLint m_maxTexSize = 2048;

	Surface *m_backBuffer = nullptr; // device-owned
	Surface *m_autoDepth = nullptr;  // device-owned
	Surface *m_rt[4] = {};
	Surface *m_ds = nullptr;
	GLuint m_fbo = 0, m_readFbo = 0, m_drawFbo = 0;
	bool m_fboDirty = true;
	// Every framebuffer binding goes through here, so a draw binds m_fbo only when something
	// else was bound since (m_fboBound: m_fbo is GL's read and draw framebuffer).
	void BindFramebuffer(GLenum target, GLuint fbo)
	{
		glBindFramebuffer(target, fbo);
		m_fboBound = target == GL_FRAMEBUFFER && fbo == m_fbo;
	}
	bool m_fboBound = false;
	// Texture names bound to each unit as far as the device knows ({0, 0}: not known), so a draw
	// binds only the textures that differ from the last. Outside ApplySamplers and ShowFront the
	// active unit is 0: uploads and copies bind their texture there through BindTexture, and
	// every texture name is deleted through DeleteTexture (GL unbinds it from every unit).
	struct UnitTexture
	{
		GLenum target;
		GLuint tex;
	};
	UnitTexture m_unitTex[D3D9_MAX_SAMPLERS] = {};
	void BindTexture(GLenum target, GLuint tex)
	{
		glBindTexture(target, tex);
		m_unitTex[0] = {target, tex};
	}
	void DeleteTexture(GLuint tex)
	{
		glDeleteTextures(1, &tex);
		for (UnitTexture &u : m_unitTex)
			if (u.tex == tex)
				u = {0, 0};
	}

	StateMirror m_s;
	StateBlock *m_recording = nullptr;
	D3DGAMMARAMP m_gamma;

	// Resources of the default pool alive with caller references, for Reset.
	std::map<const void *, const ULONG *> m_defaultPool;
	// Slabs of small managed buffers (d3d9_buffer.cpp). One emptied slab is kept for the next
	// load; any other is freed when its last range goes.
	std::vector<std::unique_ptr<BufferSlab>> m_slabs;
	BufferSlab *SlabTake(UINT size, UINT *at);
	void SlabGive(BufferSlab *slab, UINT at, UINT size);

	// Drawing machinery (d3d9_draw.cpp).
	GLuint m_vao = 0;
	// Where the vertices and indices of UP draws and runs go (d3d9_draw.cpp): a ring of GL stores
	// of fixed size, written in turn without waiting. A store is taken again only after the fence
	// set when it filled has passed, so no store is ever re-specified (which a software
	// rasteriser pays for with a fresh allocation and a page fault per page) and nothing waits.
	struct StreamRing
	{
		struct Store
		{
			GLuint buf = 0;
			UINT size = 0;
			GLsync done = nullptr; // set when the ring moved on from this store
		};
		GLenum target = GL_ARRAY_BUFFER;
		std::vector<Store> stores;
		size_t cur = 0;
		UINT pos = 0;
		// Copies `bytes` at a multiple of `align` into the ring; `buf` and the offset returned say
		// where they landed (the store stays bound to the ring's target).
		UINT Write(const void *data, UINT bytes, UINT align, GLuint &buf);
		void Release();
	};
	StreamRing m_upVerts, m_upIndices;
	std::deque<GLsync> m_frameFences; // of the last frames presented, oldest first
	uint64_t m_framesPresented = 0;   // the frame being drawn has this number
	void LimitFrameLatency();
	// True once everything drawn in frame `frame` (a number below m_framesPresented) is done.
	bool FrameDrawn(uint64_t frame);
	std::map<FfpKey, std::unique_ptr<Program>> m_ffp;
	std::map<std::pair<std::pair<Shader *, Shader *>, FfpKey>, std::unique_ptr<Program>> m_linked;
	uint32_t m_attribMask = 0;
	// What each attribute of m_vao was last pointed at (buf 0: not known), so a draw from the
	// same buffers and layout as the last makes no GL call for its vertex setup; and whether
	// attribute 3's current value is the white a missing colour reads (an array drawn from
	// leaves it undefined).
	struct AttribSource
	{
		GLuint buf;
		size_t offset;
		UINT stride;
		GLint size;
		GLenum type;
		GLboolean norm;
	};
	AttribSource m_attribSrc[16] = {};
	bool m_colourWhite = false;
	// Called when a GL store that may feed an attribute is deleted: GL detaches it from m_vao and
	// may give its name to a new store.
	void ForgetVertexStores() { memset(m_attribSrc, 0, sizeof m_attribSrc); }
	Program *m_curProg = nullptr;
	std::map<DWORD, VertexDecl *> m_fvfDecls; // device-owned declarations per FVF
	GLuint m_ffpVsForPs = 0;
	GLuint m_presentProg = 0, m_presentVao = 0, m_gammaTex = 0, m_presentSampler = 0;
	// Copy of the last presented image (the front buffer), made by Present.
	GLuint m_frontTex = 0;
	UINT m_frontW = 0, m_frontH = 0;
	D3DFORMAT m_frontFmt = D3DFMT_UNKNOWN;
	bool m_presented = false;
	// After a Present the back buffer's texture holds an older image: the presented one is in
	// m_frontTex until RestoreBackBuffer copies it back (before anything reads or partly writes the
	// back buffer; a clear of all of it needs no copy).
	bool m_backStale = false;
	// No screen shows the window (SDL's offscreen or dummy driver): Present draws nothing to it.
	bool m_noScreen = false, m_windowCopy = false;
	DWORD m_glDirty = ~0u;
	// One GL sampler object per stage, bound to its unit, holding that stage's sampler state
	// (textures carry none: one texture on two stages is sampled by each its own way), and the
	// state last written to each.
	GLuint m_samplers[D3D9_MAX_SAMPLERS] = {};
	DWORD m_sampApplied[D3D9_MAX_SAMPLERS][D3DSAMP_MAX];
	bool m_sampOneLevel[D3D9_MAX_SAMPLERS] = {}; // the texture of the states applied had one level
	bool m_anisotropic = false;

	void ApplyFramebuffer();
	void ApplyRenderStates();
	void ApplySamplers(const Program *p);
	VertexDecl *CurrentDecl();
	HRESULT PrepareDraw(GLenum mode, UINT baseVertexIndex, GLuint upBuffer, UINT upOffset, UINT upStride);
	Program *FfpProgram(VertexDecl *decl, GLenum mode);
	void SetFfpUniforms(Program *p, VertexDecl *decl);
	Program *ShaderProgram(VertexDecl *decl, GLenum mode);
	void UploadShaderConstants(Program *p);
	// The last shader program looked up, by its shaders and key: consecutive draws with the same
	// shaders take it without building the fixed-function key or searching m_linked.
	Program *m_lastLinked = nullptr;
	std::pair<Shader *, Shader *> m_lastLinkedShaders = {nullptr, nullptr};
	FfpKey m_lastLinkedKey = {};
	uint64_t m_lastLinkedEpoch = 0; // m_keyEpoch when it was looked up
	GLenum m_lastLinkedMode = 0;
	// The constant-block buffers bound to GL's uniform-buffer points 0 (vertex) and 1 (pixel).
	GLuint m_uboBound[2] = {0, 0};
	// The buffer on the generic GL_UNIFORM_BUFFER point (glBindBufferBase sets it too).
	GLuint m_uboGeneric = 0;
	// When each constant register last changed, on a clock ticked by every change (a register
	// set to the value it holds is no change), and the last tick of each register file; a
	// program's upload converts and sends only the registers changed since its last one.
	uint64_t m_constClock = 1;
	uint64_t m_vsConstAt[D3D9_MAX_VS_CONST] = {}, m_psConstAt[D3D9_MAX_PS_CONST] = {};
	uint64_t m_vsConstLast = 0, m_psConstLast = 0;
	void ConstantsChanged(bool vertex, UINT start, UINT count);
	HRESULT DrawUP(D3DPRIMITIVETYPE type, UINT count, const void *idx, D3DFORMAT ifmt, UINT minIndex,
	               UINT numVerts, const void *verts, UINT stride);
	// Draws `n` vertices (through `isize`-byte indices when `idx`) from memory via the streaming buffers.
	HRESULT StreamDraw(GLenum mode, UINT n, const void *idx, UINT isize, const void *verts, UINT vbytes,
	                   UINT stride);

	// ---- runs of small draws (d3d9_run.cpp) ----
	// Consecutive small fixed-function triangle-list draws that share every state but the world
	// matrix go to GL as one draw: their vertices are moved by their world matrices on the CPU into
	// one array, drawn with an identity world when anything else changes.
	struct DrawRun
	{
		std::vector<uint8_t> verts;
		std::vector<uint32_t> indices;
		const VertexDecl *decl = nullptr;
		UINT stride = 0, vertices = 0, draws = 0;
	};
	DrawRun m_run;
	// Takes a draw into the run when it can (false: the caller draws it). `verts` is the vertex that
	// index 0 names, `vertLimit` how many vertices may be read from there; `idx` null for a draw
	// without indices.
	bool JoinRun(D3DPRIMITIVETYPE type, UINT prims, const uint8_t *verts, UINT stride, size_t vertLimit,
	             const void *idx, UINT isize);
	// Draws the run, if any. Called before anything that changes a state it was recorded under, and
	// before every texture or surface lock, read-back, copy, clear, EndScene and Present.
	void FlushRun()
	{
		if (m_run.draws)
			DrawRunNow();
	}
	// Called before a state other than the world matrix, the streams and the indices changes:
	// draws the run and counts the change (a state block applied again with nothing changed since
	// has nothing to do, see StateBlock::Apply).
	void Changing()
	{
		++m_stateEpoch;
		++m_keyEpoch;
		FlushRun();
	}
	// The same for a shader constant, which no program key reads.
	void ChangingConstants()
	{
		++m_stateEpoch;
		FlushRun();
	}
	uint64_t m_stateEpoch = 1, m_worldEpoch = 1, m_sourceEpoch = 1;
	// Counts the changes of states other than constants, the world matrix, streams and indices:
	// while it stands, the render states and shaders a program of two shaders depends on stand.
	uint64_t m_keyEpoch = 1;
	void DrawRunNow();
	bool m_runsOn = true;
	// Draw calls taken and GL draws issued for them.
	uint64_t m_drawCalls = 0, m_glDraws = 0;
	void TargetSize(UINT &w, UINT &h);
	HRESULT CreateImplicitSurfaces();
	void ReleaseImplicitSurfaces();
	void SetDefaultState();
	void ForgetObject(void *obj); // drops cached programs using a shader being destroyed
	void TrackDefault(const void *o, const ULONG *refs); // refs null: forget o
	HRESULT CopySurface(Surface *src, const RECT *sr, Surface *dst, const RECT *dr, GLenum filter);
	void RecordRS(DWORD state);
	void SwapFront();
	void ShowFront(const RECT *src, const RECT *dst);
	void RestoreBackBuffer();

  protected:
	bool Is(REFIID riid) const override;
};

// Generated GLSL of the fixed-function pipeline (d3d9_ffp.cpp).
FfpKey MakeFfpKey(const StateMirror &s, const VertexDecl *decl, bool needVs, bool needPs);
std::string FfpVertexSource(const FfpKey &key);
std::string FfpFragmentSource(const FfpKey &key);
GLuint CompileShader(GLenum stage, const std::string &src);
GLuint LinkProgram(GLuint vs, GLuint fs, const VertexDecl *decl, const D3D9ShaderBlob *vsBlob, GLuint gs = 0);

// Texture wrapping (D3DRS_WRAPn), done by a geometry stage between the vertex and fragment side.
// WrapKey fills words D3D9_KEY_WRAP/WRAPPRIM of `key` for a draw of GL primitive `mode`: zero
// when no wrapped coordinate reaches the fragment side (points, or all flags off). `vs` and `ps`
// are the shaders (null: that side is fixed-function, read from `key`'s stage words).
void WrapKey(const StateMirror &s, GLenum mode, const Shader *vs, const Shader *ps, FfpKey &key);
// The v_TEXCOORDn outputs a vertex shader's source declares (bit n).
uint8_t DeclaredTexcoords(const std::string &vsSource);
// Compiles the geometry stage for `key` and a copy of the vertex source whose outputs it takes
// (renamed, as GL matches stages by name). Both 0 on failure.
void CompileWrapStages(const std::string &vsSource, const FfpKey &key, GLuint &vs, GLuint &gs);
int AttribSlot(int usage, int index);
void ResolveFfLocations(Program *p);

class Direct3D : public TObject<IDirect3D9>
{
  public:
	HRESULT RegisterSoftwareDevice(void *) override { return D3DERR_INVALIDCALL; }
	UINT GetAdapterCount() override;
	HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9 *pIdentifier) override;
	UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
	HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE *pMode) override;
	HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) override;
	HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
	                        D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
	HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
	                          D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
	HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
	                                   BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
	                                   DWORD *pQualityLevels) override;
	HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
	                               D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
	HRESULT CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
	                                    D3DFORMAT TargetFormat) override;
	HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9 *pCaps) override;
	HMONITOR GetAdapterMonitor(UINT Adapter) override;
	HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
	                     D3DPRESENT_PARAMETERS *pp, IDirect3DDevice9 **ppReturnedDeviceInterface) override;

  protected:
	bool Is(REFIID riid) const override;
};

// The one capability profile (d3d9_caps.cpp); GL limits refine it once a context exists.
void FillCaps(D3DCAPS9 *caps);
void NoteGlLimits(GLint maxTexSize, bool s3tc);
// Anisotropic filtering is advertised, and applied, only on a hardware renderer: a software
// rasteriser (Mesa's llvmpipe, softpipe, swrast) samples every anisotropic texel path on the CPU,
// which costs several times a bilinear fetch even where the picture does not change (a sprite at
// its own size). GlMaxAnisotropy: the largest anisotropy the device offers, 0 for none.
bool GlSoftwareRenderer(const char *renderer);
GLint GlMaxAnisotropy();
bool FormatSupported(D3DFORMAT fmt, DWORD usage, D3DRESOURCETYPE rtype);

// Waits until the GL commands before fence `s` are done, in bounded slices: a fence that never
// reports (a driver that lost the context, a wait that fails) ends in glFinish after a few seconds
// instead of a thread blocked forever.
void WaitFence(GLsync s);
// True when the fence has passed; does not wait.
bool FencePassed(GLsync s);

} // namespace d3d9gl
