// res_pending.h: what the resource manager and _Sys call in subsystems not built yet: the
// particle quad buffer, interpolators, and the loading screen. Each body gives the failure value; filled when
// those subsystems land (the owning subsystem's header then replaces these declarations).
#pragma once

#include "gfx/g_bmf.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_effect.h"

#include <cstdint>

struct IDirect3DDevice9;
struct D3DXMATRIX;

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

// Video streams and decoders: the video player.
#include "snd/vid_decoder.h"
