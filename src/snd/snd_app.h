// snd_app.h: the sound engine's calls from the application shell: device creation and
// destruction, the sound frame, stopping everything at shutdown. They drive the engine object
// (snd_main.h) and the notes (snd_notes.h) together. Subsystem: sound. Main thread only.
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
