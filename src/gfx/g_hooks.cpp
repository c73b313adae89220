// g_hooks.cpp: the graphics layer's hook table (see g_hooks.h).
#include "gfx/g_hooks.h"

// Routes the graphics layer's calls upward through one global table of function pointers, so this
// layer needs no link to the subsystems that do the work. Each wrapper tests its entry at the
// moment of the call, so entries may be filled or cleared between calls, and calls without a
// result simply do nothing when theirs is null.
G_hooks_s g_gfxHooks;

int G_HookSoundLoad(int *slot, const char *name, uint32_t buffers, const char16_t *path, uint32_t flags,
                    bool music, bool streamed, float minDistance, float maxDistance, int alg3D)
{
	// The fallback is 1 because 0 would tell the caller that `*slot` holds a loaded sample.
	return g_gfxHooks.soundLoad ? g_gfxHooks.soundLoad(slot, name, buffers, path, flags, music, streamed,
	                                                   minDistance, maxDistance, alg3D)
	                            : 1;
}

void G_HookSoundRelease(int slot)
{
	if (g_gfxHooks.soundRelease)
		g_gfxHooks.soundRelease(slot);
}

uint32_t G_HookSoundLoadedFlags(int slot, uint32_t asked)
{
	return g_gfxHooks.soundLoadedFlags ? g_gfxHooks.soundLoadedFlags(slot, asked) : asked;
}

void G_HookSoundSuspend()
{
	if (g_gfxHooks.soundSuspend)
		g_gfxHooks.soundSuspend();
}

void G_HookSoundResume()
{
	if (g_gfxHooks.soundResume)
		g_gfxHooks.soundResume();
}

void G_HookLoadingScreenUpdate(int done, int total)
{
	if (g_gfxHooks.loadingScreenUpdate)
		g_gfxHooks.loadingScreenUpdate(done, total);
}

void G_HookGuiRender(float frameTime)
{
	if (g_gfxHooks.guiRender)
		g_gfxHooks.guiRender(frameTime);
}

void G_HookGuiInvalidateStage0Cache()
{
	if (g_gfxHooks.guiInvalidateStage0Cache)
		g_gfxHooks.guiInvalidateStage0Cache();
}

const D3DMATERIAL9 *G_HookObjectMaterial(void *extra, const D3DMATERIAL9 *meshMaterial)
{
	// Without an entry the caller gets back the very pointer it passed in.
	return g_gfxHooks.objectMaterial ? g_gfxHooks.objectMaterial(extra, meshMaterial) : meshMaterial;
}

void G_HookScriptDataFree()
{
	if (g_gfxHooks.scriptDataFree)
		g_gfxHooks.scriptDataFree();
}

void G_HookRenderStats(int show)
{
	if (g_gfxHooks.renderStats)
		g_gfxHooks.renderStats(show);
}
