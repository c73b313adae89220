// d3d9.h: the Direct3D 9 interfaces the engine is written against, implemented on OpenGL 3.3.
// Platform layer (d3d9). Objects are reference counted (AddRef/Release); methods return the
// Direct3D result codes. Entry points that are not built return D3DERR_INVALIDCALL and log the
// call. One device per process draws (one GL context current).
#pragma once

#include "platform/d3d9/d3d9types.h"

#ifndef FIRE_IUNKNOWN_DECLARED
#define FIRE_IUNKNOWN_DECLARED
// The COM base: reference counting and interface queries.
struct IUnknown
{
	// Success hands back a pointer that carries its own reference, so the caller owes one Release
	// on it besides the one for the pointer it asked through.
	virtual HRESULT QueryInterface(REFIID riid, void **ppvObj) = 0;
	virtual ULONG AddRef() = 0;
	// The count that comes back is the number left; at zero the object is gone and the pointer
	// must not be used again.
	virtual ULONG Release() = 0;

  protected:
	// Protected, so that deleting through an interface pointer does not compile for outside code.
	// Release is the way to let an object go, which keeps the count in charge of its lifetime.
	virtual ~IUnknown() = default;
};
#endif

// The interfaces name one another in their parameters, so they are declared before the first body.
// A pointer to a declared type is enough for a signature.
struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DStateBlock9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DResource9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
// Declared but given no body in this header. A caller with only this declaration can hold and pass
// the pointer, yet cannot call a method or convert it to IDirect3DBaseTexture9 for SetTexture.
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DSurface9;
struct IDirect3DVolume9;
struct IDirect3DSwapChain9;
struct IDirect3DQuery9;
// The fixed underlying type lets the enum be named here without its values, so CreateQuery can
// take it by value.
enum D3DQUERYTYPE : uint32_t;

// These aliases are plain pointers. Copying one does not call AddRef, so a copy that outlives the
// owner's pointer needs a reference of its own.
typedef IDirect3D9 *LPDIRECT3D9;
typedef IDirect3DDevice9 *LPDIRECT3DDEVICE9;
typedef IDirect3DStateBlock9 *LPDIRECT3DSTATEBLOCK9;
typedef IDirect3DVertexDeclaration9 *LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9 *LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9 *LPDIRECT3DPIXELSHADER9;
typedef IDirect3DResource9 *LPDIRECT3DRESOURCE9;
typedef IDirect3DBaseTexture9 *LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9 *LPDIRECT3DTEXTURE9;
typedef IDirect3DCubeTexture9 *LPDIRECT3DCUBETEXTURE9;
typedef IDirect3DVolumeTexture9 *LPDIRECT3DVOLUMETEXTURE9;
typedef IDirect3DVertexBuffer9 *LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9 *LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DSurface9 *LPDIRECT3DSURFACE9;
typedef IDirect3DSwapChain9 *LPDIRECT3DSWAPCHAIN9;

// The adapter object: one adapter (the GL renderer behind SDL's first display).
struct IDirect3D9 : public IUnknown
{
	virtual HRESULT RegisterSoftwareDevice(void *pInitializeFunction) = 0;
	virtual UINT GetAdapterCount() = 0;
	virtual HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9 *pIdentifier) = 0;
	virtual UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) = 0;
	// Mode runs from 0 to one less than GetAdapterModeCount returns for the same adapter and
	// format. With a count of 12, the last valid index is 11.
	virtual HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE *pMode) = 0;
	virtual HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) = 0;
	virtual HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
	                                D3DFORMAT BackBufferFormat, BOOL bWindowed) = 0;
	// The answer is the result code, so test it with SUCCEEDED or FAILED. It covers this
	// combination of usage, resource type and format only; a format that works as a texture may
	// still be refused as a render target.
	virtual HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
	                                  DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) = 0;
	// On success pQualityLevels receives a number of levels, not the highest level. If it gives 4,
	// the MultisampleQuality passed at creation may be 0 to 3.
	virtual HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
	                                           BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
	                                           DWORD *pQualityLevels) = 0;
	virtual HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
	                                       D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) = 0;
	virtual HRESULT CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
	                                            D3DFORMAT TargetFormat) = 0;
	virtual HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9 *pCaps) = 0;
	virtual HMONITOR GetAdapterMonitor(UINT Adapter) = 0;
	// hFocusWindow (or pp->hDeviceWindow) must wrap an SDL window made with SDL_WINDOW_OPENGL.
	virtual HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
	                             D3DPRESENT_PARAMETERS *pPresentationParameters,
	                             IDirect3DDevice9 **ppReturnedDeviceInterface) = 0;
};

struct IDirect3DResource9 : public IUnknown
{
	// The device comes back with a reference added. If the caller does not release it, the
	// device's count never falls to zero.
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	virtual HRESULT SetPrivateData(REFGUID refguid, const void *pData, DWORD SizeOfData, DWORD Flags) = 0;
	// pSizeOfData works both ways: the buffer's size goes in, the data's size comes out. Asking
	// first with a null pData gives the size to allocate.
	virtual HRESULT GetPrivateData(REFGUID refguid, void *pData, DWORD *pSizeOfData) = 0;
	virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
	virtual DWORD SetPriority(DWORD PriorityNew) = 0;
	virtual DWORD GetPriority() = 0;
	virtual void PreLoad() = 0;
	// Names the concrete kind of resource, so code holding a base pointer can tell which derived
	// interface a static_cast may go to.
	virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture9 : public IDirect3DResource9
{
	virtual DWORD SetLOD(DWORD LODNew) = 0;
	virtual DWORD GetLOD() = 0;
	// A texture made with D3DUSAGE_AUTOGENMIPMAP reports one level, since its smaller levels are
	// not open to the application. Do not take the count as proof that no mipmaps exist.
	virtual DWORD GetLevelCount() = 0;
	virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) = 0;
	virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
	virtual void GenerateMipSubLevels() = 0;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9
{
	virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) = 0;
	// The surface is a view of the texture's own level, not a copy, so drawing or writing to it
	// changes the texture. It comes back with a reference that the caller must release.
	virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) = 0;
	// A null pRect locks the whole level. Step between rows by the returned Pitch, which may be
	// larger than the width in bytes: with a pitch of 256 and four bytes a pixel, pixel (3, 2)
	// lies at 2 * 256 + 3 * 4 = 524. Block-compressed formats store rows of 4x4 blocks, so a
	// 64-pixel-high DXT level has 16 rows.
	virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags) = 0;
	// The pointer from LockRect ends its life here. Each locked level needs its own unlock before
	// the texture is drawn with.
	virtual HRESULT UnlockRect(UINT Level) = 0;
	virtual HRESULT AddDirtyRect(const RECT *pDirtyRect) = 0;
};

struct IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
	virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) = 0;
	virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
	                                  IDirect3DSurface9 **ppCubeMapSurface) = 0;
	// Face and level together pick one image, so filling a cube texture with 3 levels takes 6 * 3
	// = 18 lock and unlock pairs.
	virtual HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT *pLockedRect,
	                         const RECT *pRect, DWORD Flags) = 0;
	virtual HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) = 0;
	virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT *pDirtyRect) = 0;
};

struct IDirect3DSurface9 : public IDirect3DResource9
{
	// The id chooses which interface is wanted. A texture level's surface is contained by its
	// texture, while one created on its own answers with the device, so check the result before
	// using the pointer, and release it afterwards.
	virtual HRESULT GetContainer(REFIID riid, void **ppContainer) = 0;
	virtual HRESULT GetDesc(D3DSURFACE_DESC *pDesc) = 0;
	// Bytes are in Direct3D order (A8R8G8B8 is B,G,R,A in memory), rows from the top.
	virtual HRESULT LockRect(D3DLOCKED_RECT *pLockedRect, const RECT *pRect, DWORD Flags) = 0;
	virtual HRESULT UnlockRect() = 0;
	// Has to be matched by ReleaseDC with the same handle. The surface must not be locked or drawn
	// with in between.
	virtual HRESULT GetDC(void **phdc) = 0;
	virtual HRESULT ReleaseDC(void *hdc) = 0;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9
{
	// Offset and size are in bytes, not vertices: vertex 10 of a 32-byte layout starts at 320.
	// Offset 0 with size 0 means the whole buffer. On a dynamic buffer, D3DLOCK_DISCARD gives up
	// the old contents and D3DLOCK_NOOVERWRITE promises not to touch data that pending draws use.
	virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) = 0;
	virtual HRESULT Unlock() = 0;
	virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC *pDesc) = 0;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9
{
	// Bytes here too, so the offset depends on the index format: index 6 starts at byte 12 with
	// 16-bit indices and at byte 24 with 32-bit ones.
	virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) = 0;
	virtual HRESULT Unlock() = 0;
	virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC *pDesc) = 0;
};

struct IDirect3DVertexDeclaration9 : public IUnknown
{
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	// With a null pElement only the count is returned, for sizing the array. By Direct3D's
	// convention this count includes the end marker, unlike the count from D3D9_FvfToElements
	// below.
	virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 *pElement, UINT *pNumElements) = 0;
};

struct IDirect3DVertexShader9 : public IUnknown
{
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	virtual HRESULT GetFunction(void *pData, UINT *pSizeOfData) = 0;
};

struct IDirect3DPixelShader9 : public IUnknown
{
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	virtual HRESULT GetFunction(void *pData, UINT *pSizeOfData) = 0;
};

struct IDirect3DStateBlock9 : public IUnknown
{
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	// Refreshes the values of the states the block already covers, from the device's current ones.
	// It does not add states to the block.
	virtual HRESULT Capture() = 0;
	virtual HRESULT Apply() = 0;
};

struct IDirect3DSwapChain9 : public IUnknown
{
	virtual HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
	                        const RGNDATA *pDirtyRegion, DWORD dwFlags) = 0;
	virtual HRESULT GetFrontBufferData(IDirect3DSurface9 *pDestSurface) = 0;
	virtual HRESULT GetBackBuffer(UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
	                              IDirect3DSurface9 **ppBackBuffer) = 0;
	virtual HRESULT GetRasterStatus(D3DRASTER_STATUS *pRasterStatus) = 0;
	virtual HRESULT GetDisplayMode(D3DDISPLAYMODE *pMode) = 0;
	virtual HRESULT GetDevice(IDirect3DDevice9 **ppDevice) = 0;
	virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS *pPresentationParameters) = 0;
};

struct IDirect3DDevice9 : public IUnknown
{
	// Drives recovery from a lost device. D3DERR_DEVICELOST means wait and ask again,
	// D3DERR_DEVICENOTRESET means Reset may be called now, and D3D_OK means drawing can go on.
	virtual HRESULT TestCooperativeLevel() = 0;
	virtual UINT GetAvailableTextureMem() = 0;
	virtual HRESULT EvictManagedResources() = 0;
	virtual HRESULT GetDirect3D(IDirect3D9 **ppD3D9) = 0;
	virtual HRESULT GetDeviceCaps(D3DCAPS9 *pCaps) = 0;
	virtual HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE *pMode) = 0;
	virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) = 0;
	virtual HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9 *pCursorBitmap) = 0;
	virtual void SetCursorPosition(int X, int Y, DWORD Flags) = 0;
	virtual BOOL ShowCursor(BOOL bShow) = 0;
	virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *pPresentationParameters,
	                                          IDirect3DSwapChain9 **pSwapChain) = 0;
	virtual HRESULT GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9 **pSwapChain) = 0;
	virtual UINT GetNumberOfSwapChains() = 0;
	// Default-pool resources, including extra render targets and state blocks, have to be released
	// first, or the call fails. After success the device states are back at their defaults and
	// must be set again, and the released resources made anew.
	virtual HRESULT Reset(D3DPRESENT_PARAMETERS *pPresentationParameters) = 0;
	// A lost device shows itself here, so the result needs checking each frame. Null rectangles
	// and a null window present the whole back buffer to the device's own window.
	virtual HRESULT Present(const RECT *pSourceRect, const RECT *pDestRect, HWND hDestWindowOverride,
	                        const RGNDATA *pDirtyRegion) = 0;
	virtual HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
	                              IDirect3DSurface9 **ppBackBuffer) = 0;
	virtual HRESULT GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS *pRasterStatus) = 0;
	virtual HRESULT SetDialogBoxMode(BOOL bEnableDialogs) = 0;
	virtual void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP *pRamp) = 0;
	virtual void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP *pRamp) = 0;
	// Levels 0 asks for the full chain down to 1x1: a 256x64 texture gets 9 levels, since the
	// larger side is halved eight times. Pool decides whether the texture lives through Reset:
	// D3DPOOL_MANAGED does, D3DPOOL_DEFAULT has to be released before it.
	virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
	                              D3DPOOL Pool, IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle) = 0;
	virtual HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
	                                    D3DFORMAT Format, D3DPOOL Pool,
	                                    IDirect3DVolumeTexture9 **ppVolumeTexture, HANDLE *pSharedHandle) = 0;
	virtual HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
	                                  D3DPOOL Pool, IDirect3DCubeTexture9 **ppCubeTexture,
	                                  HANDLE *pSharedHandle) = 0;
	virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
	                                   IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) = 0;
	// Length is in bytes: 300 indices need 600 in D3DFMT_INDEX16 and 1200 in D3DFMT_INDEX32.
	virtual HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
	                                  IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) = 0;
	virtual HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
	                                   D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
	                                   BOOL Lockable, IDirect3DSurface9 **ppSurface,
	                                   HANDLE *pSharedHandle) = 0;
	virtual HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
	                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
	                                          BOOL Discard, IDirect3DSurface9 **ppSurface,
	                                          HANDLE *pSharedHandle) = 0;
	virtual HRESULT UpdateSurface(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
	                              IDirect3DSurface9 *pDestinationSurface, const POINT *pDestPoint) = 0;
	// Copies from a system-memory texture to a default-pool one, and only the regions marked dirty
	// in the source need to be moved. Writes locked with D3DLOCK_NO_DIRTY_UPDATE must be announced
	// through AddDirtyRect.
	virtual HRESULT UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
	                              IDirect3DBaseTexture9 *pDestinationTexture) = 0;
	// The destination has to be a system-memory surface of the same size and format as the target.
	// The call waits for pending drawing to finish, which makes it costly within a frame.
	virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *pRenderTarget,
	                                    IDirect3DSurface9 *pDestSurface) = 0;
	virtual HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9 *pDestSurface) = 0;
	virtual HRESULT StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
	                            IDirect3DSurface9 *pDestSurface, const RECT *pDestRect,
	                            D3DTEXTUREFILTERTYPE Filter) = 0;
	virtual HRESULT ColorFill(IDirect3DSurface9 *pSurface, const RECT *pRect, D3DCOLOR color) = 0;
	virtual HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
	                                            IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) = 0;
	// Setting target 0 also resets the viewport to the full new target, so a custom SetViewport
	// belongs after this call. Null switches off targets 1 and up; target 0 cannot be null.
	virtual HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget) = 0;
	// Adds a reference to the surface it returns. Code that saves the target, draws elsewhere and
	// restores it must release the saved pointer after setting it back.
	virtual HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget) = 0;
	virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) = 0;
	virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) = 0;
	virtual HRESULT BeginScene() = 0;
	virtual HRESULT EndScene() = 0;
	// With Count 0 and null rectangles the whole viewport is cleared, not the whole target, so a
	// small viewport limits it. Flags choose among colour, depth and stencil, and values for
	// buffers not chosen are ignored.
	virtual HRESULT Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z,
	                      DWORD Stencil) = 0;
	virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) = 0;
	virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) = 0;
	virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) = 0;
	virtual HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) = 0;
	virtual HRESULT GetViewport(D3DVIEWPORT9 *pViewport) = 0;
	virtual HRESULT SetMaterial(const D3DMATERIAL9 *pMaterial) = 0;
	virtual HRESULT GetMaterial(D3DMATERIAL9 *pMaterial) = 0;
	virtual HRESULT SetLight(DWORD Index, const D3DLIGHT9 *pLight) = 0;
	virtual HRESULT GetLight(DWORD Index, D3DLIGHT9 *pLight) = 0;
	virtual HRESULT LightEnable(DWORD Index, BOOL Enable) = 0;
	virtual HRESULT GetLightEnable(DWORD Index, BOOL *pEnable) = 0;
	virtual HRESULT SetClipPlane(DWORD Index, const float *pPlane) = 0;
	virtual HRESULT GetClipPlane(DWORD Index, float *pPlane) = 0;
	// Float states travel as their bit pattern, not converted: a value of 1.0f is passed as
	// 0x3F800000. A plain cast to DWORD would give 1, which reads back as a tiny float close to
	// zero.
	virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
	virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD *pValue) = 0;
	virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9 **ppSB) = 0;
	// Until EndStateBlock, state-setting calls are recorded into the new block and do not change
	// the device, so drawing code must not run between the two.
	virtual HRESULT BeginStateBlock() = 0;
	virtual HRESULT EndStateBlock(IDirect3DStateBlock9 **ppSB) = 0;
	virtual HRESULT SetClipStatus(const D3DCLIPSTATUS9 *pClipStatus) = 0;
	virtual HRESULT GetClipStatus(D3DCLIPSTATUS9 *pClipStatus) = 0;
	virtual HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) = 0;
	virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) = 0;
	virtual HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD *pValue) = 0;
	virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
	virtual HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD *pValue) = 0;
	virtual HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
	virtual HRESULT ValidateDevice(DWORD *pNumPasses) = 0;
	virtual HRESULT SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY *pEntries) = 0;
	virtual HRESULT GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY *pEntries) = 0;
	virtual HRESULT SetCurrentTexturePalette(UINT PaletteNumber) = 0;
	virtual HRESULT GetCurrentTexturePalette(UINT *PaletteNumber) = 0;
	// Has an effect only while D3DRS_SCISSORTESTENABLE is on. The rectangle is in target pixels
	// and is kept when the test is switched off.
	virtual HRESULT SetScissorRect(const RECT *pRect) = 0;
	virtual HRESULT GetScissorRect(RECT *pRect) = 0;
	virtual HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) = 0;
	virtual BOOL GetSoftwareVertexProcessing() = 0;
	virtual HRESULT SetNPatchMode(float nSegments) = 0;
	virtual float GetNPatchMode() = 0;
	// Counts primitives, not vertices. Four triangles read 12 vertices from a list but 4 + 2 = 6
	// from a strip.
	virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) = 0;
	// BaseVertexIndex is added to each index read, so index 5 with a base of 100 fetches vertex
	// 105. MinVertexIndex and NumVertices give the range used before that addition, which lets
	// several meshes share one vertex buffer with their indices unchanged.
	virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
	                                     UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
	                                     UINT primCount) = 0;
	// Takes vertices straight from the caller's memory, which may be reused once the call returns.
	// Stream 0 is left unset, so a later DrawPrimitive needs SetStreamSource again.
	virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
	                                const void *pVertexStreamZeroData, UINT VertexStreamZeroStride) = 0;
	// Leaves the index buffer unset as well as stream 0; both must be bound again before a
	// buffered draw.
	virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
	                                       UINT NumVertices, UINT PrimitiveCount, const void *pIndexData,
	                                       D3DFORMAT IndexDataFormat, const void *pVertexStreamZeroData,
	                                       UINT VertexStreamZeroStride) = 0;
	virtual HRESULT ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount,
	                                IDirect3DVertexBuffer9 *pDestBuffer,
	                                IDirect3DVertexDeclaration9 *pVertexDecl, DWORD Flags) = 0;
	// The element array has no length parameter, so it must end with D3DDECL_END or reading runs
	// past it.
	virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
	                                        IDirect3DVertexDeclaration9 **ppDecl) = 0;
	virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) = 0;
	virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) = 0;
	// Shares one slot with SetVertexDeclaration: whichever was called last decides how the vertex
	// streams are read.
	virtual HRESULT SetFVF(DWORD FVF) = 0;
	virtual HRESULT GetFVF(DWORD *pFVF) = 0;
	virtual HRESULT CreateVertexShader(const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) = 0;
	// Null goes back to fixed-function vertex processing, where the matrices from SetTransform and
	// the lights apply again.
	virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *pShader) = 0;
	virtual HRESULT GetVertexShader(IDirect3DVertexShader9 **ppShader) = 0;
	// The count is in registers of four floats. A 4x4 matrix at register 8 takes a count of 4,
	// reads 16 floats and fills registers 8 to 11; passing 16 would read 64 floats.
	virtual HRESULT SetVertexShaderConstantF(UINT StartRegister, const float *pConstantData,
	                                         UINT Vector4fCount) = 0;
	virtual HRESULT GetVertexShaderConstantF(UINT StartRegister, float *pConstantData,
	                                         UINT Vector4fCount) = 0;
	virtual HRESULT SetVertexShaderConstantI(UINT StartRegister, const int *pConstantData,
	                                         UINT Vector4iCount) = 0;
	virtual HRESULT GetVertexShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) = 0;
	// Boolean registers hold one BOOL each, so this count is the plain number of array entries,
	// unlike the float and integer calls.
	virtual HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL *pConstantData,
	                                         UINT BoolCount) = 0;
	virtual HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) = 0;
	virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData,
	                                UINT OffsetInBytes, UINT Stride) = 0;
	virtual HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 **ppStreamData,
	                                UINT *pOffsetInBytes, UINT *pStride) = 0;
	// For instancing, stream 0 carries D3DSTREAMSOURCE_INDEXEDDATA with the instance count, and
	// the per-instance stream D3DSTREAMSOURCE_INSTANCEDATA with 1. Set both back to 1 afterwards,
	// or later draws are instanced too.
	virtual HRESULT SetStreamSourceFreq(UINT StreamNumber, UINT Setting) = 0;
	virtual HRESULT GetStreamSourceFreq(UINT StreamNumber, UINT *pSetting) = 0;
	virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *pIndexData) = 0;
	virtual HRESULT GetIndices(IDirect3DIndexBuffer9 **ppIndexData) = 0;
	virtual HRESULT CreatePixelShader(const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) = 0;
	virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *pShader) = 0;
	virtual HRESULT GetPixelShader(IDirect3DPixelShader9 **ppShader) = 0;
	// Pixel shader constants are a register set apart from the vertex shader's, so a value both
	// stages need has to be set twice.
	virtual HRESULT SetPixelShaderConstantF(UINT StartRegister, const float *pConstantData,
	                                        UINT Vector4fCount) = 0;
	virtual HRESULT GetPixelShaderConstantF(UINT StartRegister, float *pConstantData, UINT Vector4fCount) = 0;
	virtual HRESULT SetPixelShaderConstantI(UINT StartRegister, const int *pConstantData,
	                                        UINT Vector4iCount) = 0;
	virtual HRESULT GetPixelShaderConstantI(UINT StartRegister, int *pConstantData, UINT Vector4iCount) = 0;
	virtual HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL *pConstantData,
	                                        UINT BoolCount) = 0;
	virtual HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL *pConstantData, UINT BoolCount) = 0;
	virtual HRESULT DrawRectPatch(UINT Handle, const float *pNumSegs,
	                              const D3DRECTPATCH_INFO *pRectPatchInfo) = 0;
	virtual HRESULT DrawTriPatch(UINT Handle, const float *pNumSegs,
	                             const D3DTRIPATCH_INFO *pTriPatchInfo) = 0;
	virtual HRESULT DeletePatch(UINT Handle) = 0;
	// A null ppQuery creates nothing and only asks, through the result code, whether the query
	// type is supported.
	virtual HRESULT CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9 **ppQuery) = 0;
};

// Interface ids, for QueryInterface and GetContainer.
extern const GUID IID_IUnknown_D3D9;
extern const GUID IID_IDirect3D9;
extern const GUID IID_IDirect3DDevice9;
// Base interfaces have ids of their own because one object answers to several: a 2D texture is
// also a base texture and a resource.
extern const GUID IID_IDirect3DResource9;
extern const GUID IID_IDirect3DBaseTexture9;
extern const GUID IID_IDirect3DTexture9;
extern const GUID IID_IDirect3DCubeTexture9;
extern const GUID IID_IDirect3DSurface9;
extern const GUID IID_IDirect3DVertexBuffer9;
extern const GUID IID_IDirect3DIndexBuffer9;

// Creates the adapter object. SDL video must be initialised by the caller. Null on a wrong
// SDK version.
IDirect3D9 *Direct3DCreate9(UINT SDKVersion);

// Bytes of one vertex element of a D3DDECLTYPE (0 for an unknown type).
int D3D9_DeclTypeSize(BYTE type);
// The vertex elements an FVF code describes, on stream 0 in the platform's order, followed by the
// end marker; `count` (may be null) receives how many come before it. False for a code that
// cannot be expressed (an unknown position kind, more than eight texture coordinates).
bool D3D9_FvfToElements(DWORD fvf, D3DVERTEXELEMENT9 out[MAXD3DDECLLENGTH + 1], UINT *count);

// Test seam: from now on Present returns D3DERR_DEVICELOST and TestCooperativeLevel
// D3DERR_DEVICENOTRESET, until a Reset succeeds.
void D3D9_ForceDeviceLost(IDirect3DDevice9 *device);
// Test seam: how many default-pool resources the application still holds (Reset needs none).
unsigned D3D9_DefaultPoolAlive(IDirect3DDevice9 *device);

// Draw calls the device has taken and the GL draws it issued for them (runs of small draws
// coalesced); either pointer may be null.
void D3D9_GetDrawCounts(IDirect3DDevice9 *device, uint64_t *draws, uint64_t *glDraws);
// Test seam: with runs off, every draw call is its own GL draw.
void D3D9_SetDrawRuns(IDirect3DDevice9 *device, bool on);
// Test seam: with no screen (SDL's offscreen or dummy video driver) Present leaves the window's
// own buffer alone; on, it draws the image there anyway, for a test that reads it.
void D3D9_SetWindowCopy(IDirect3DDevice9 *device, bool on);

// Debug markers: accepted and ignored (no profiler on this platform).
int D3DPERF_BeginEvent(D3DCOLOR col, LPCWSTR wszName);
// Closes the latest D3DPERF_BeginEvent. Keep the two balanced on early returns as well, as
// Direct3D's nesting convention expects.
int D3DPERF_EndEvent();
void D3DPERF_SetMarker(D3DCOLOR col, LPCWSTR wszName);
