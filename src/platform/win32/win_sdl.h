// win_sdl.h: starting SDL's video and audio with a headless fallback.
// Platform layer (win32). Tries the default driver first; when it cannot start (no display, no
// sound card: an audio driver whose default device does not open counts as not starting)
// falls back to "offscreen" video (a real GL context on Mesa) and "dummy" audio, and logs that
// it did and which driver was chosen. The start prints nothing of the libraries' own on a
// machine without them (libasound's errors are held back while audio is probed; Wayland is left
// out of SDL's video list when no compositor can be reached). SIGINT and SIGTERM keep their
// default action. Main thread only.
#pragma once

// Starts SDL video once (later calls answer the first result). true when a driver runs.
bool WIN_SdlStartVideo();
// Starts SDL audio once in the same way. true when a driver runs.
bool WIN_SdlStartAudio();
// The running video driver's name ("x11", "offscreen", ...), "" when none.
const char *WIN_SdlVideoDriver();
const char *WIN_SdlAudioDriver();
// true when video runs on the headless driver.
bool WIN_SdlHeadless();
