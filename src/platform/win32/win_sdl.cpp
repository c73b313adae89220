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

// Tries the driver SDL picks (or the one the environment names), then the fallback by name.
bool StartSubsystem(Uint32 flag, const char *fallback, Started &st, const char *what)
{
	if (st.tried)
		return st.ok;
	st.tried = true;
	if (SDL_InitSubSystem(flag) == 0) {
		st.ok = true;
	} else {
		S_ConsolePrintfI("SDL %s: default driver failed (%s), trying \"%s\"\n", what, SDL_GetError(),
		                 fallback);
		// GAP: Windows always has a desktop and a sound device; CI has neither, so the engine
		// runs on SDL's headless drivers instead.
		const char *hint = flag == SDL_INIT_VIDEO ? "SDL_VIDEODRIVER" : "SDL_AUDIODRIVER";
		setenv(hint, fallback, 1);
		if (SDL_InitSubSystem(flag) == 0) {
			st.ok = true;
			st.headless = true;
		} else {
			S_ConsolePrintfE("SDL %s: no driver could start (%s)\n", what, SDL_GetError());
			return false;
		}
	}
	const char *name = flag == SDL_INIT_VIDEO ? SDL_GetCurrentVideoDriver() : SDL_GetCurrentAudioDriver();
	if (name && (!SDL_strcmp(name, "offscreen") || !SDL_strcmp(name, "dummy") || !SDL_strcmp(name, "disk")))
		st.headless = true;
	S_ConsolePrintfI("SDL %s driver: %s\n", what, name ? name : "?");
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
