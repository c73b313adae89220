// snd_res_pending.h: the sound engine's calls that the resource manager and _Sys make
// (SND_CDirectSound::LoadSample, ReleaseSample, the play positions, SND_CSound::CreateDevice,
// SetGlobalVolume and the output-device list), as free functions over the one sound object.
// Failure-value bodies until the sound engine lands; it then implements these.
#pragma once

#include "platform/win32/win_types.h"

#include <cstdint>

// Loads a sound file into a sample slot (*slot written); 0 on success, non-zero on failure.
int SND_CDirectSound_LoadSample(uint32_t *slot, const char *name, uint32_t buffers, const char16_t *path,
                                uint32_t flags, bool music, bool stream, float minDistance, float maxDistance,
                                uint32_t algorithm);
// Frees a sample slot.
void SND_CDirectSound_ReleaseSample(uint32_t slot);
// Play positions of the playing notes, saved before and restored after a device reset.
void SND_CDirectSound_SavePlayPositions();
void SND_CDirectSound_RestorePlayPositions();
// Creates the sound device on `hWnd` (index < 1: the default device, else list entry index-1).
void SND_CSound_CreateDevice(HWND hWnd, int device);
// The master volumes, 0..100 each.
void SND_CSound_SetGlobalVolume(float fx, float music);
// The output-device list: its count and entry i's description (null outside the list).
int SND_CSound_DeviceCount();
const char16_t *SND_CSound_DeviceDescription(int i);
