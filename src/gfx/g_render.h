// g_render.h: the render object's, HDR's and the particle pool's calls from the application shell.
// Subsystem: rendering. The frame render is built (gfx/gs_render); HDR and the particle pool are
// empty until their subsystems land; the shell calls them at the places they will act.
#pragma once

// The frame render: every render target's order, layer by layer; the GUI target presents.
void G_RenderFrame();
// Empties the render layers, orders, targets, the named-pointer registry, the interpolator
// library and the particle pool (shutdown, while the string pool lives).
void G_RenderDestroy();
// HDR: device created.
void HDR_OnCreateDevice();
// HDR: creates its targets (device reset, when HDR is on).
void HDR_CreateResources();
// HDR: releases its targets (device lost and destroyed).
void HDR_ReleaseResources();
// Creates the particle pool: `small` emitters with room for `large` particles each.
void G_ParticlePoolInit(int small, int large);
// Empties the particle pool (device destroyed).
void G_ParticlePoolClear();
