// snd_res_pending.cpp: failure-value bodies; filled when the sound engine lands.
#include "snd/snd_res_pending.h"

// Answers each sound call without a sound engine: a load returns 1 and leaves *slot unwritten, the
// device list is empty, and the void calls change nothing.
int SND_CDirectSound_LoadSample(uint32_t *, const char *, uint32_t, const char16_t *, uint32_t, bool, bool,
                                float, float, uint32_t)
{
	return 1;
}
void SND_CDirectSound_ReleaseSample(uint32_t) {}
void SND_CDirectSound_SavePlayPositions() {}
void SND_CDirectSound_RestorePlayPositions() {}
void SND_CSound_CreateDevice(HWND, int) {}
void SND_CSound_SetGlobalVolume(float, float) {}
int SND_CSound_DeviceCount()
{
	return 0;
}
const char16_t *SND_CSound_DeviceDescription(int)
{
	return nullptr;
}
