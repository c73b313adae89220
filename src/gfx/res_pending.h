// res_pending.h: what the resource manager and _Sys call in subsystems not built yet: the
// loading screen and video. Each body gives the failure value; filled when those subsystems land
// (the owning subsystem's header then replaces these declarations).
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
