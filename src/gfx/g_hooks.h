// g_hooks.h: the graphics layer's calls into the subsystems above it: sound and video for the
// resource manager, the loading screen, the dialogs and game objects for the render queue, the
// script blocks and extended materials for the render object's destroy, and the shell's
// statistics line.
// Subsystem: graphics. The shell fills the table at start (app/app_hooks.cpp); an empty entry
// does nothing and answers as stated at it. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>

struct G_hooks_s
{
	// Resource manager: loads a sound record's sample, *slot its slot: 0 loaded (empty: 1, not
	// loaded); releases a loaded slot.
	int (*soundLoad)(int *slot, const char *name, uint32_t buffers, const char16_t *path, uint32_t flags,
	                 bool music, bool streamed, float minDistance, float maxDistance, int alg3D);
	void (*soundRelease)(int slot);
	// Resource manager: the creation flags a loaded slot's sample took, which lack 3D control
	// when the sample could only be loaded without it (empty: `asked`, as the record asked).
	uint32_t (*soundLoadedFlags)(int slot, uint32_t asked);
	// Resource manager: when the device's resources are freed (the sounds' play positions kept,
	// the videos' sound buffers released) and when they are loaded again (both back).
	void (*soundSuspend)();
	void (*soundResume)();
	// Resource manager: the loading screen's step, `done` records of `total` being loaded.
	void (*loadingScreenUpdate)(int done, int total);
	// Render queue: the dialogs' frame, and their stage-0 texture cache forgotten.
	void (*guiRender)(float frameTime);
	void (*guiInvalidateStage0Cache)();
	// Render queue: the material a mesh item draws with, given its extra field (an object's
	// colour motion, or null) and the mesh's own (empty: the mesh's own).
	const D3DMATERIAL9 *(*objectMaterial)(void *extra, const D3DMATERIAL9 *meshMaterial);
	// Render object's destroy: the script blocks and the extended materials freed, after the
	// layers were cleared.
	void (*scriptDataFree)();
	// The shell's frame statistics line, drawn when show > 0.
	void (*renderStats)(int show);
};

// Zero until the shell installs it.
extern G_hooks_s g_gfxHooks;

// The calls, each through its entry (see above for an empty one).
int G_HookSoundLoad(int *slot, const char *name, uint32_t buffers, const char16_t *path, uint32_t flags,
                    bool music, bool streamed, float minDistance, float maxDistance, int alg3D);
void G_HookSoundRelease(int slot);
uint32_t G_HookSoundLoadedFlags(int slot, uint32_t asked);
void G_HookSoundSuspend();
void G_HookSoundResume();
void G_HookLoadingScreenUpdate(int done, int total);
void G_HookGuiRender(float frameTime);
void G_HookGuiInvalidateStage0Cache();
const D3DMATERIAL9 *G_HookObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial);
void G_HookScriptDataFree();
void G_HookRenderStats(int show);
