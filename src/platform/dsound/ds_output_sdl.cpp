// ds_output_sdl.cpp: the SDL2 audio output; SDL's audio thread pulls frames from the mixer.
#include "platform/dsound/ds_output.h"

#include <SDL.h>

#include <string>

#include "platform/win32/win_sdl.h"
#include "sys/dbg_console.h"

namespace {

class SdlOutput : public DsOutput
{
  public:
	explicit SdlOutput(const char *name) : m_name(name ? name : ""), m_hasName(name != nullptr) {}
	~SdlOutput() override { Close(); }

	bool Open(int sampleRate, int channels, DsMixFn mix, void *ctx) override
	{
		Close();
		if (!WIN_SdlStartAudio())
			return false;
		m_mix = mix;
		m_ctx = ctx;
		m_channels = channels;
		SDL_AudioSpec want = {}, have = {};
		want.freq = sampleRate;
		want.format = AUDIO_S16SYS;
		want.channels = (Uint8)channels;
		want.samples = 1024; // blocks of at most 1024 frames
		want.callback = &SdlOutput::Callback;
		want.userdata = this;
		// GAP: DirectSound mixes in the primary format; SDL converts to what the device takes.
		m_dev = SDL_OpenAudioDevice(m_hasName ? m_name.c_str() : nullptr, 0, &want, &have, 0);
		if (!m_dev) {
			S_ConsolePrintfE("SDL audio: cannot open the output device (%s)\n", SDL_GetError());
			return false;
		}
		SDL_PauseAudioDevice(m_dev, 0);
		return true;
	}

	void Close() override
	{
		if (m_dev) {
			SDL_CloseAudioDevice(m_dev); // waits for a running callback
			m_dev = 0;
		}
	}

  private:
	static void Callback(void *user, Uint8 *stream, int len)
	{
		SdlOutput *self = (SdlOutput *)user;
		const unsigned frames = (unsigned)len / (2u * (unsigned)self->m_channels);
		self->m_mix(self->m_ctx, (int16_t *)stream, frames);
	}

	std::string m_name;
	bool m_hasName;
	SDL_AudioDeviceID m_dev = 0;
	DsMixFn m_mix = nullptr;
	void *m_ctx = nullptr;
	int m_channels = 2;
};

} // namespace

DsOutput *DS_CreateSdlOutput(const char *deviceName)
{
	return new SdlOutput(deviceName);
}

int DS_SdlOutputCount()
{
	if (!WIN_SdlStartAudio())
		return 0;
	const int n = SDL_GetNumAudioDevices(0);
	return n > 0 ? n : 0;
}

const char *DS_SdlOutputName(int i)
{
	return SDL_GetAudioDeviceName(i, 0);
}
