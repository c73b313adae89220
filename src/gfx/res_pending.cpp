// res_pending.cpp: failure-value bodies; filled when those subsystems land.
#include "gfx/res_pending.h"

// No body keeps state, so calls may come in any order; only VID_DecodeOpen writes anything,
// through its output pointers.
void G_LoadingScreenUpdate(int, int) {}
int VID_StreamOpen(int, const char16_t *, bool) { return 0; }
void VID_StreamClose(int) {}
int VID_DecodeOpen(int, int, bool, int *width, int *height, float *fps)
{
	*width = *height = 0;
	*fps = 0;
	// Nonzero means failure here, unlike the neighbours that return 0.
	return 1;
}
int VID_DecodeFrame(int) { return 0; }
int VID_DecodeFrameShow(int) { return 0; }
bool VID_DecodeSetTexture(int, void *) { return false; }
void VID_DecodeStop(int) {}
void VID_DecodeClose(int) {}
void VID_ReleaseAudioBuffers() {}
void VID_CreateAudioBuffers() {}
