// res_pending.h: what the resource manager and _Sys call in subsystems not built yet: the
// loading screen. Each body gives the failure value; filled when that subsystem lands (its
// header then replaces these declarations). The video calls come from the video player's header.
#pragma once

#include "gfx/g_bmf.h"
#include "gfx/g_effect.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_particle.h" // the particle quad buffers
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"

#include <cstdint>

struct IDirect3DDevice9;
struct D3DXMATRIX;

// The loading screen, ticked once per resource loaded.
void G_LoadingScreenUpdate(int done, int total);

// Video streams and decoders: the video player.
#include "snd/vid_decoder.h"
