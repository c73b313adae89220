// snd_testfiles.h: sound files for the sound tests, written by tools that share no code with the
// engine's readers (Python's wave module, oggenc), and a sound device on the manual output.
#pragma once

#include <string>
#include <vector>

namespace snd_test {

// A WAV written by Python's wave module: a sine of `freq` Hz at `amp` (0..1) on every channel,
// or, with freq 0, a ramp whose 16-bit sample k is (k * 7) % 30000 (position readable back).
std::string MakeWav(const std::string &dir, const std::string &name, int channels, int bits, int rate,
                    double seconds, double freq, double amp = 0.5);
// An Ogg Vorbis file encoded by oggenc from such a WAV (sine); "" when oggenc fails.
std::string MakeOgg(const std::string &dir, const std::string &name, int channels, int rate, double seconds,
                    double freq);
// The 16-bit interleaved PCM vorbisfile decodes from a file.
std::vector<int16_t> DecodeOgg(const std::string &path);
std::u16string W(const std::string &s);

// Opens the engine's sound device on the manual output and allocates the notes; closes both.
class SoundDevice
{
  public:
	SoundDevice();
	~SoundDevice();
	// Mixes `frames` frames (stereo, 44100 Hz).
	std::vector<int16_t> Pull(unsigned frames);
};

} // namespace snd_test
