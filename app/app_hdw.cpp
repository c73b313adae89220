// app_hdw.cpp: the shell's hooks into hardware detection and "hdw4.set" (settings/sys_hdwset.cpp).
// Application shell.
#include "app/app_hdw.h"
#include "gfx/g_hdr.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

// Answers the shell's argument-free calls from DXUT's current device and the settings and HDR
// globals.
void SYS_DetectGfxCaps()
{
	const D3DSURFACE_DESC *bb = DXUTGetD3D9BackBufferSurfaceDesc();
	// Calls the three-argument overload, not itself; without a back buffer description the format
	// goes in as unknown.
	SYS_DetectGfxCaps(DXUTGetD3D9Device(), nullptr, bb ? bb->Format : D3DFMT_UNKNOWN);
}

int SYS_GfxQuality()
{
	return g_gfxDetail[GFXDETAIL_QUALITY];
}

bool SYS_HdrAvailable()
{
	return g_hdrCubemap != 0;
}

void SYS_HdwSetSave()
{
	char16_t path[MAX_PATH];
	if (!SYS_HdwSetPath(path)) {
		S_ConsolePrintfI("hdw4.set not saved: no user folder\n");
		return;
	}
	g_hdwSet.Save(path);
}
