// res_pending.h: what the resource manager and _Sys call in subsystems not built yet: effects,
// state blocks, scenes and scene groups, the mesh font, the unit plane, the particle quad buffer,
// interpolators, the loading screen and video. Each body gives the failure value; filled when
// those subsystems land (the owning subsystem's header then replaces these declarations).
#pragma once

#include <cstdint>

struct IDirect3DDevice9;
struct D3DXMATRIX;
class CScene;

// Effects. Create: 0 on success, 1 on failure. Invalidate clears the alternate and releases
// the interface; Destroy frees everything. The alternate is another effect (not owned) whose
// interface and techniques are used in place of this one's.
class G_CEffect
{
  public:
	int Create(IDirect3DDevice9 *device, const char16_t *path);
	void Invalidate();
	int Destroy();
	G_CEffect *GetAlternate() const { return m_alternate; }
	void SetAlternate(G_CEffect *effect) { m_alternate = effect; }

  private:
	G_CEffect *m_alternate = nullptr;
};

// The engine's recorded render-state blocks.
class G_CStateBlocks
{
  public:
	static int RestoreDeviceObjects();
	static int InvalidateDeviceObjects();
	static void SetSamplerFilters(unsigned stage);
};

// Scene data read from a scene file; BmfSceneLoad is false when the file is not found.
class CBmfScene
{
};
bool BmfSceneLoad(CBmfScene *scene, const char16_t *path, void *stream);

// A scene built from scene data; Build is false when nothing could be built.
class CScene
{
  public:
	bool Build(CBmfScene *data, uint32_t flags, uint32_t unused);
	void InvalidateDeviceObjects();
	const char *GetFirstGroup();
	const char *GetNextGroup();
	// The name of mesh `index`, null outside the mesh array.
	const char *GetMeshName(int index);
};

// A named selection of a scene's meshes, lights and cameras.
class CSceneGroup
{
  public:
	int Init(const char *name, CScene *scene, const char *pattern, uint32_t a, uint32_t b);
	int Filter(CScene *scene, const char *pattern, uint32_t a, uint32_t b);
	CScene *GetScene() const { return m_scene; }
	void SetScene(CScene *scene) { m_scene = scene; }

  private:
	CScene *m_scene = nullptr;
};

// The mesh font: glyphs from the meshes of a scene. Build: 0 on success.
class G_CMeshFont
{
  public:
	int Build(CScene *scene, float size, float weight, const char *face);
};

// The 2D plane primitive (the manager's unit plane).
class G_CPrim2dPlane
{
  public:
	int RestoreDeviceObjects(int columns, int rows);
	int InvalidateDeviceObjects();
};

// The particles' shared quad buffer.
class G_CParticleQuads
{
  public:
	static int RestoreDeviceObjects(int quads);
	static int InvalidateDeviceObjects();
};

// The loading screen, ticked once per resource loaded.
void G_LoadingScreenUpdate(int done, int total);

// Interpolation tracks: evenly spaced keys sampled over 0..1.
template <class T> struct TCInterpolatorKeys
{
	int count;     // keys
	const T *keys; // null when empty
};
// Loads the tracks of a file for one type (0 f1 .. 5 color, 6 none); false when it fails.
bool G_CInterpolatorLib_Load(const char16_t *path, int type);
// The track of that name (searched float, 2-, 3-, 4-vector, matrix, colour), or null.
void *G_CInterpolatorLib_Find(const char *name);
// The keys of a float track / a 3-vector track (x, y, z floats a key) found above.
TCInterpolatorKeys<float> G_InterpFloatKeys(void *track);
TCInterpolatorKeys<float> G_InterpVec3Keys(void *track); // count keys of 3 floats
// The track names of map `type` (0..5) in map order; the number of names.
int G_InterpNames(int type, const char **names, int max);

// Video streams and decoders (slots 0..255).
int VID_StreamOpen(int stream, const char16_t *path, bool flag);
void VID_StreamClose(int stream);
// 0 and the picture's width, height and frame rate when the decoder opened on the stream.
int VID_DecodeOpen(int stream, int decoder, bool loop, int *width, int *height, float *fps);
int VID_DecodeFrame(int decoder);
int VID_DecodeFrameShow(int decoder);
bool VID_DecodeSetTexture(int decoder, void *texture);
void VID_DecodeStop(int decoder);
void VID_DecodeClose(int decoder);
// Sound buffers of the decoders: released before a device loss, made again after the reset.
void VID_ReleaseAudioBuffers();
void VID_CreateAudioBuffers();
