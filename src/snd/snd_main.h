// snd_main.h: the sound engine's calls from the application shell.
// Subsystem: sound. Not built yet: these are empty until the subsystem lands; the shell calls
// them at the places they will act.
#pragma once

#include "platform/win32/win_types.h"

// Creates the sound device on the main window with the chosen output device, then applies the
// effect and music volumes, and allocates and clears the 32 note records. Device creation.
void SND_AppCreateDevice(HWND hWnd);
// The sound frame over `fTime` seconds of built-up frame time: note requests, streaming,
// listener, deferred 3D settings.
void SND_AppFrameMove(float fTime);
// Stops every sound and clears and frees the note records (shutdown).
void SND_AppStopAll();
// Destroys the sound device (device destruction and shutdown).
void SND_AppDestroyDevice();
