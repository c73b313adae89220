// win_sdl.cpp: SDL start-up with the headless fallback (see win_sdl.h).
#include "platform/win32/win_sdl.h"

#include <SDL.h>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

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

// GAP: SDL's ALSA driver lets libasound print its own errors on standard error when there is no
// sound card (eight lines for one failed open), before our probe can fall back. While SDL starts
// audio and the probe opens the default device, libasound's error handler (the library SDL loads
// itself, found here by its name) prints nothing; afterwards it is put back, so a real device's
// later trouble is still told. Without libasound there is nothing to quiet.
class QuietAlsa
{
public:
	QuietAlsa()
	{
		m_lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
		if (m_lib)
			m_set = reinterpret_cast<SetHandlerFn>(dlsym(m_lib, "snd_lib_error_set_handler"));
		if (m_set)
			m_set(&Nothing);
	}
	~QuietAlsa()
	{
		if (m_set)
			m_set(nullptr); // libasound's default handler
		if (m_lib)
			dlclose(m_lib);
	}
	QuietAlsa(const QuietAlsa &) = delete;
	QuietAlsa &operator=(const QuietAlsa &) = delete;

private:
	typedef void (*HandlerFn)(const char *file, int line, const char *function, int err, const char *fmt, ...);
	typedef int (*SetHandlerFn)(HandlerFn);
	static void Nothing(const char *, int, const char *, int, const char *, ...) {}
	void *m_lib = nullptr;
	SetHandlerFn m_set = nullptr;
};

// True when a Wayland compositor's socket can be there, as libwayland looks for it: an inherited
// socket, or WAYLAND_DISPLAY (default "wayland-0") as an absolute path or under XDG_RUNTIME_DIR.
bool WaylandReachable()
{
	if (getenv("WAYLAND_SOCKET"))
		return true;
	const char *name = getenv("WAYLAND_DISPLAY");
	if (!name || !*name)
		name = "wayland-0";
	std::string path = name;
	if (name[0] != '/') {
		const char *dir = getenv("XDG_RUNTIME_DIR");
		if (!dir || dir[0] != '/')
			return false;
		path = std::string(dir) + "/" + name;
	}
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// GAP: with no driver named, SDL tries each video driver in turn, and the Wayland one prints
// "error: XDG_RUNTIME_DIR is invalid or not set in the environment." on standard error when it
// has no compositor to reach (every headless start). When none can be reached, SDL is given its
// own driver list without Wayland, in SDL's order; a driver named in the environment still wins.
void SkipUnreachableWayland()
{
	const char *named = getenv("SDL_VIDEODRIVER");
	if ((named && *named) || WaylandReachable())
		return;
	// An empty variable names nothing, yet would hide the list (SDL reads its variable first).
	unsetenv("SDL_VIDEODRIVER");
	std::string list;
	for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
		const char *d = SDL_GetVideoDriver(i);
		if (!d || !SDL_strcasecmp(d, "wayland"))
			continue;
		if (!list.empty())
			list += ",";
		list += d;
	}
	if (!list.empty())
		SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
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
	bool started;
	if (flag == SDL_INIT_AUDIO) {
		const QuietAlsa quiet;
		started = SDL_InitSubSystem(flag) == 0;
		if (!started)
			SDL_strlcpy(why, SDL_GetError(), sizeof why);
		if (started && !IsHeadlessDriver(CurrentDriver(flag)) && !AudioDeviceOpens()) {
			SDL_strlcpy(why, SDL_GetError(), sizeof why);
			SDL_QuitSubSystem(flag);
			started = false;
		}
	} else {
		SkipUnreachableWayland();
		started = SDL_InitSubSystem(flag) == 0;
		if (!started)
			SDL_strlcpy(why, SDL_GetError(), sizeof why);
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
