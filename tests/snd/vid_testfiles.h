// vid_testfiles.h: Ogg Theora clips for the video tests, written by ffmpeg (its libtheora and
// libvorbis encoders), which shares no code with the engine's reader.
#pragma once

#include <string>

namespace vid_test {

// Runs ffmpeg with `args` (inputs, filters, codecs) writing `dir`/`name`; the full path, or ""
// when ffmpeg fails.
std::string Ffmpeg(const std::string &dir, const std::string &name, const std::string &args);
// One second each of solid red, green, blue and grey, `fps` pictures a second, every picture a
// key frame, in the pixel format `pix` ("yuv420p", "yuv422p", "yuv444p"); with a stereo 44100 Hz
// Vorbis sine when `sound`.
std::string ColourClip(const std::string &dir, const std::string &name, int w, int h, int fps,
                       const std::string &pix, bool sound);
// `seconds` of a moving test pattern at `fps`, with a Vorbis sine of `channels` at `rate` (0: none).
std::string PatternClip(const std::string &dir, const std::string &name, int w, int h, int fps,
                        double seconds, int channels, int rate);

} // namespace vid_test
