// res_pending.cpp: failure-value bodies; filled when those subsystems land.
#include "gfx/res_pending.h"

int G_CParticleQuads::RestoreDeviceObjects(int) { return 0; }
int G_CParticleQuads::InvalidateDeviceObjects() { return 0; }
void G_LoadingScreenUpdate(int, int) {}
bool G_CInterpolatorLib_Load(const char16_t *, int) { return false; }
void *G_CInterpolatorLib_Find(const char *) { return nullptr; }
TCInterpolatorKeys<float> G_InterpFloatKeys(void *) { return {0, nullptr}; }
TCInterpolatorKeys<float> G_InterpVec3Keys(void *) { return {0, nullptr}; }
int G_InterpNames(int, const char **, int) { return 0; }
int VID_StreamOpen(int, const char16_t *, bool) { return 0; }
void VID_StreamClose(int) {}
int VID_DecodeOpen(int, int, bool, int *width, int *height, float *fps)
{
	*width = *height = 0;
	*fps = 0;
	return 1;
}
int VID_DecodeFrame(int) { return 0; }
int VID_DecodeFrameShow(int) { return 0; }
bool VID_DecodeSetTexture(int, void *) { return false; }
void VID_DecodeStop(int) {}
void VID_DecodeClose(int) {}
void VID_ReleaseAudioBuffers() {}
void VID_CreateAudioBuffers() {}
