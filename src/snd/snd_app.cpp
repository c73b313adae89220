// snd_app.cpp: the sound engine's calls from the application shell (see snd_app.h): the one
// place the engine object and the note table are driven together.
#include "snd/snd_app.h"

#include "settings/sys_hdwset.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"

void SND_AppCreateDevice(HWND hWnd)
{
	g_snd.CreateDevice(hWnd, (int)g_hdwSet.soundDevice);
	g_snd.SetGlobalVolume(g_hdwSet.fxVol, g_hdwSet.musicVol);
	g_sndNotes.Alloc(32);
	g_sndNotes.Clear();
}

void SND_AppFrameMove(float fTime)
{
	g_sndNotes.FrameMove(fTime);
}

void SND_AppStopAll()
{
	g_snd.StopAllSamples();
	g_sndNotes.Clear();
	g_sndNotes.Free();
}

void SND_AppDestroyDevice()
{
	g_snd.DestroyDevice();
}
