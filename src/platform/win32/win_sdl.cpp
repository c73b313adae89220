// win_sdl.cpp: SDL start-up with the headless fallback (see win_sdl.h).
#include "platform/win32/win_sdl.h"

#include <SDL.h>
#include <cstdlib>

#include "sys/dbg_console.h"

namespace {

struct Started
{
	bool tried = false;
	bool ok = false;
	bool headless = false;
};

Started videoState, audioState;

bool IsHeadlessDriver(const char *name)
{
	return name &&
	       (!SDL_strcmp(name, "offscreen") || !SDL_strcmp(name, "dummy") || !SDL_strcmp(name, "disk"));
}

const char *CurrentDriver(Uint32 flag)
{
	return flag == SDL_INIT_VIDEO ? SDL_GetCurrentVideoDriver() : SDL_GetCurrentAudioDriver();
}

// An audio driver can start without any device behind it (ALSA on a machine with no sound
// card): it counts as running only when its default playback device opens.
bool AudioDeviceOpens()
{
	SDL_AudioSpec want = {}, have = {};
	want.freq = 44100;
	want.format = AUDIO_S16SYS;
	want.channels = 2;
	want.samples = 1024;
	SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
	if (!dev)
		return false;
	SDL_CloseAudioDevice(dev);
	return true;
}

// Tries the driver SDL picks (or the one the environment names), then the fallback by name.
bool StartSubsystem(Uint32 flag, const char *fallback, Started &st, const char *what)
{
	if (st.tried)
		return st.ok;
	st.tried = true;
	// GAP: SDL turns SIGINT and SIGTERM into a quit event by default; nothing here reads it, so
	// the signals keep their default action and end the process, as Ctrl+C ends a Windows
	// console program.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	char why[256] = "";
	bool started = SDL_InitSubSystem(flag) == 0;
	if (!started)
		SDL_strlcpy(why, SDL_GetError(), sizeof why);
	if (started && flag == SDL_INIT_AUDIO && !IsHeadlessDriver(CurrentDriver(flag)) && !AudioDeviceOpens()) {
		SDL_strlcpy(why, SDL_GetError(), sizeof why);
		SDL_QuitSubSystem(flag);
		started = false;
	}
	if (started) {
		st.ok = true;
	} else {
		// GAP: Windows always has a desktop and a sound device; CI has neither, so the engine
		// runs on SDL's headless drivers instead.
		S_ConsolePrintfI("SDL %s: the default driver cannot start (%s): running headless on \"%s\"\n", what,
		                 why, fallback);
		setenv(flag == SDL_INIT_VIDEO ? "SDL_VIDEODRIVER" : "SDL_AUDIODRIVER", fallback, 1);
		if (SDL_InitSubSystem(flag) != 0) {
			S_ConsolePrintfE("SDL %s: no driver could start (%s)\n", what, SDL_GetError());
			return false;
		}
		st.ok = true;
	}
	const char *name = CurrentDriver(flag);
	st.headless = IsHeadlessDriver(name);
	S_ConsolePrintfI("SDL %s driver: %s%s\n", what, name ? name : "?", st.headless ? " (headless)" : "");
	return true;
}

} // namespace

bool WIN_SdlStartVideo()
{
	// Keep the screen saver as the desktop has it, and let the engine see every mouse click
	// itself (focus clicks included), as a Windows window does.
	SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
	SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
	return StartSubsystem(SDL_INIT_VIDEO, "offscreen", videoState, "video");
}

bool WIN_SdlStartAudio()
{
	return StartSubsystem(SDL_INIT_AUDIO, "dummy", audioState, "audio");
}

const char *WIN_SdlVideoDriver()
{
	const char *n = videoState.ok ? SDL_GetCurrentVideoDriver() : nullptr;
	return n ? n : "";
}

const char *WIN_SdlAudioDriver()
{
	const char *n = audioState.ok ? SDL_GetCurrentAudioDriver() : nullptr;
	return n ? n : "";
}

bool WIN_SdlHeadless()
{
	return videoState.ok && videoState.headless;
}
