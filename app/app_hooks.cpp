// app_hooks.cpp: the shell's answers to the lower layers' hooks (see app_hooks.h).
#include "app/app_hooks.h"

#include "app/app_main.h"
#include "gfx/g_hdr.h"
#include "gfx/g_hooks.h"
#include "gfx/g_material.h"
#include "gui/gs_dxdlg.h"
#include "objects/go_group.h"
#include "objects/go_object.h"
#include "objects/ud_blocks.h"
#include "settings/sys_hdwset.h"
#include "snd/snd_main.h"
#include "snd/vid_decoder.h"

// Settings: the caps detection runs the HDR float-texture check with the caps it read.
static bool FloatTextureCheck(const D3DCAPS9 &caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat)
{
	return HDR_CheckFloatTextures(caps, adapterFormat, backBufferFormat);
}

// Resource manager: sound samples, and the sounds' and videos' buffers around a device reset.
static int SoundLoad(int *slot, const char *name, uint32_t buffers, const char16_t *path, uint32_t flags,
                     bool music, bool streamed, float minDistance, float maxDistance, int alg3D)
{
	return g_snd.LoadSample(slot, name, buffers, path, flags, music, streamed, minDistance, maxDistance, alg3D);
}

static void SoundRelease(int slot)
{
	g_snd.ReleaseSample(slot);
}

static uint32_t SoundLoadedFlags(int slot, uint32_t asked)
{
	const SND_sample_s *s = g_snd.Slot(slot);
	return s && s->used ? s->flags : asked;
}

static void SoundSuspend()
{
	g_snd.SavePlayPositions();
	VID_ReleaseAudioBuffers();
}

static void SoundResume()
{
	g_snd.RestorePlayPositions();
	VID_CreateAudioBuffers();
}

// Render queue: dialogs.
static void GuiRender(float frameTime)
{
	g_dlgContainer.Render(frameTime);
}

// Render object's destroy: the script blocks, then the extended materials.
static void ScriptDataFree()
{
	Lud.Clear();
	G_MaterialExFreeAll();
}

void APP_InstallHooks()
{
	g_sysFloatTextureCheck = FloatTextureCheck;

	g_gfxHooks.soundLoad = SoundLoad;
	g_gfxHooks.soundRelease = SoundRelease;
	g_gfxHooks.soundLoadedFlags = SoundLoadedFlags;
	g_gfxHooks.soundSuspend = SoundSuspend;
	g_gfxHooks.soundResume = SoundResume;
	g_gfxHooks.loadingScreenUpdate = G_LoadingScreenUpdate;
	g_gfxHooks.guiRender = GuiRender;
	g_gfxHooks.guiInvalidateStage0Cache = GUI_InvalidateStage0Cache;
	g_gfxHooks.objectMaterial = GO_ColourMotionMaterial;
	g_gfxHooks.scriptDataFree = ScriptDataFree;
	g_gfxHooks.renderStats = APP_RenderStats;

	g_goMessagePump = APP_ProcessMessagesAndInput;
}

// Installed before main() in every program: the build asks the linker for this symbol
// (CMakeLists.txt). The hooks are plain pointers, zero before this runs.
extern "C" const int fire_shell_hooks_installed = (APP_InstallHooks(), 1);
