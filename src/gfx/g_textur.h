// g_textur.h: G_CTexture, one texture as the engine holds it (a 2D or cube Direct3D texture plus
// lists of UV frames cutting it into sprite frames), how its file is found, normal maps made from
// height images, screenshots and image conversion in memory.
// Subsystem: resources. Depends on the D3DX image layer, the file search list and the graphics
// caps and detail values. Main thread only.
#pragma once

#include "base/T_array.h"
#include "platform/d3dx/d3dx9tex.h"

#include <cstdint>

// One UV frame: width, height, left, top, right, bottom (texture coordinates).
struct G_uv_frame_s
{
	float width, height, left, top, right, bottom;
};

// Creation parameters of a texture. Type: 0 diffuse, 1 bump map, 2 cube map. Width and height
// size a texture made without a file; they are not used when a texture is loaded.
struct G_TextureParams
{
	uint32_t colorKey = 0; // ARGB; 0 means none
	uint32_t type = 0;
	float width = 0, height = 0;
	float bumpiness = 0;
	uint32_t mipLevels = D3DX_DEFAULT;
	uint32_t format = 0; // a texture made without a file: its D3DFORMAT, 0 for X8R8G8B8
};

enum
{
	G_TEX_DIFFUSE = 0,
	G_TEX_BUMPMAP = 1,
	G_TEX_CUBEMAP = 2
};

// The error InitDeviceObjects returns when no texture could be made.
#define G_TEXTURE_NOT_CREATED ((HRESULT)0x80040903)

class G_CTexture
{
  public:
	G_CTexture() = default;
	~G_CTexture(); // Release, then the frame lists are freed
	G_CTexture(const G_CTexture &) = delete;
	G_CTexture &operator=(const G_CTexture &) = delete;

	// Creates the device texture from the file `path` (or from the image data when given):
	// a cube map (type 2) into the cube field, anything else into the texture field. 0 on
	// success; on failure both fields are null, two error lines are logged (unless `log` is
	// false: a retry of a failure already told) and the result is G_TEXTURE_NOT_CREATED.
	// `normalSource` (may be null): the texture a bump map is made from when the file gives none.
	HRESULT InitDeviceObjects(const char16_t *path, const void *data, unsigned size,
	                          const G_TextureParams *params, IDirect3DTexture9 *normalSource, bool log = true);
	// Makes a texture without a file: params->width x params->height (truncated; 1 to 16384),
	// in params->format (X8R8G8B8 for 0; A8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5 and
	// A4R4G4B4 are the others it makes), params->mipLevels levels (one for D3DX_DEFAULT: what
	// fills such a texture, a video or a script, writes level 0 only), every level cleared to
	// black (opaque where the format has alpha). 0, or G_TEXTURE_NOT_CREATED, not logged: such a
	// texture has no file to name, its caller names it.
	HRESULT CreateBlank(const G_TextureParams *params);
	// Releases both device textures; the frame lists stay.
	void Release();

	// The path with its file name cut at the last dot (folders, "\" or "/", kept) tried with
	// ".png", ".tga", ".jpg", ".bmp", ".dds" in turn through the file search list, which finds
	// the bare name in archives and search folders and the name itself on disk (a texture with
	// a folder part loads loose and packed alike); the first success wins, else
	// the last attempt's result. With image data every attempt uses the data. A bump map (type
	// 1, bumpiness not 0) is turned into a normal map afterwards.
	static HRESULT LoadByExt(const char16_t *path, const void *data, unsigned size, IDirect3DTexture9 **out,
	                         const G_TextureParams *params, IDirect3DTexture9 *normalSource);
	// The same for cube maps, with ".dds", ".png", ".tga", ".jpg", ".bmp".
	static HRESULT LoadByExtCube(const char16_t *path, const void *data, unsigned size,
	                             IDirect3DCubeTexture9 **out, const G_TextureParams *params);
	// One attempt: the D3DX result; 1 when the file is not found.
	static HRESULT CreateFromFile(const char16_t *name, const void *data, unsigned size,
	                              IDirect3DTexture9 **out, const G_TextureParams *params);
	static HRESULT CreateCubeFromFile(const char16_t *name, const void *data, unsigned size,
	                                  IDirect3DCubeTexture9 **out, const G_TextureParams *params);
	// The creation size, mip levels, format and pool for an image (size shift and limits of the
	// caps and detail values, the float-format rule, bump maps in system memory).
	static void CreateArgs(const D3DXIMAGE_INFO &info, const G_TextureParams *params, UINT *width,
	                       UINT *height, UINT *mipLevels, D3DFORMAT *format, D3DPOOL *pool);
	// A new texture with a full mip chain, every level loaded from the source's level 0. Width
	// and height 0: the source's; format D3DFMT_UNKNOWN: the source's. Null on failure.
	static IDirect3DTexture9 *Copy(IDirect3DTexture9 *source, UINT width, UINT height, D3DFORMAT format,
	                               D3DPOOL pool);
	// Overwrites every level of an A8R8G8B8/X8R8G8B8 texture with the normal map of its heights.
	static void MakeNormalMap(IDirect3DTexture9 *texture, float bumpiness);
	// Copy as A8R8G8B8 in the managed pool, then MakeNormalMap; null when the copy failed.
	static IDirect3DTexture9 *PostProcess(IDirect3DTexture9 *source, const G_TextureParams *params);

	// Appends an empty frame list with room for n frames and makes it the current list.
	void AddFrameList(int n);
	// Frames go to the current list; nothing without one. Add: {w, h, l, t, l + w, t + h}.
	// AddFromString: from the corners, logging "w%f,h%f,x%f,y%f\n".
	void Add(float width, float height, float left, float top);
	void AddFromString(float left, float top, float right, float bottom);
	int FrameListCount() const { return m_frames.Count(); }
	// Frame `frame` of list `list`, or null outside the lists.
	const G_uv_frame_s *GetFrame(int list, int frame) const;
	// The rectangle (left, top, right, bottom) of frame `frame` of list `list`: the default frame
	// (0, 0, 1, 1) without such a list or when it is empty, its last frame when `frame` is past it.
	void GetFrame(uint32_t list, uint32_t frame, float rect[4]) const;
	int FrameCount(int list) const;

	IDirect3DTexture9 *GetTexture() const { return m_texture; }
	IDirect3DCubeTexture9 *GetCubeTexture() const { return m_cube; }
	// The 2D texture field itself, for records that read it later (a bump map's source).
	IDirect3DTexture9 **TextureField() { return &m_texture; }

  private:
	TCArray<G_uv_frame_s> *m_current = nullptr;
	IDirect3DTexture9 *m_texture = nullptr;
	IDirect3DCubeTexture9 *m_cube = nullptr;
	TCArray<TCArray<G_uv_frame_s> *> m_frames;
};

// Height of one B, G, R pixel (dark pixels are high).
uint8_t G_HeightSample(uint8_t b, uint8_t g, uint8_t r);
// Overwrites the w x h BGRA pixels (pitch in bytes, w and h powers of two) with the normal map
// of the heights in `heights` (w x h bytes), for the normal's z component `z`.
void G_HeightToNormal(uint8_t *pixels, int pitch, int w, int h, const uint8_t *heights, float z);

// The GUI's texture loader: LoadByExt without data or parameters.
HRESULT G_TextureLoaderHook(const char16_t *path, IDirect3DTexture9 **out);
// Saves back buffer 0 to `path` in `format`; false (logged) when it could not be saved.
bool G_SaveScreenShot(const char16_t *path, D3DXIMAGE_FILEFORMAT format);
// Draws the image in memory into an edge x edge A8R8G8B8 square (aspect kept, centred) and saves
// the square in `format` into *out; true when both succeeded.
bool G_StartConvertImgInMemory(ID3DXBuffer **out, const void *data, unsigned size, unsigned edge,
                               D3DXIMAGE_FILEFORMAT format);
