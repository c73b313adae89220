// app_hooks.cpp: the shell's answers to the lower layers' hooks (see app_hooks.h).
#include "app/app_hooks.h"

#include "gfx/g_hdr.h"
#include "settings/sys_hdwset.h"

// Settings: the caps detection runs the HDR float-texture check with the caps it read.
static bool FloatTextureCheck(const D3DCAPS9 &caps, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat)
{
	return HDR_CheckFloatTextures(caps, adapterFormat, backBufferFormat);
}

void APP_InstallHooks()
{
	g_sysFloatTextureCheck = FloatTextureCheck;
}

// Installed before main() in every program: the build asks the linker for this symbol
// (CMakeLists.txt). The hooks are plain pointers, zero before this runs.
extern "C" const int fire_shell_hooks_installed = (APP_InstallHooks(), 1);
