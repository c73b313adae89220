// g_render.cpp: the render object's, HDR's and the particle pool's calls from the application shell (empty
// until the subsystem lands).
#include "gfx/g_render.h"

void G_RenderFrame() {}

void HDR_OnCreateDevice() {}

void HDR_CreateResources() {}

void HDR_ReleaseResources() {}

void G_ParticlePoolInit(int small, int large) {}

void G_ParticlePoolClear() {}
