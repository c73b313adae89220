// snd_main.cpp: the sound engine's calls from the application shell (empty until the subsystem lands).
#include "snd/snd_main.h"

void SND_AppCreateDevice(HWND hWnd) {}

void SND_AppFrameMove(float fTime) {}

void SND_AppStopAll() {}

void SND_AppDestroyDevice() {}
