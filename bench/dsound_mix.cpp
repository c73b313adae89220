// dsound_mix.cpp: CPU time per second of audio of our DirectSound mixer, next to OpenAL Soft's
// loopback device as the anchor, in the same run with the same voices.
// 256 looping voices: 192 2D (mono and stereo, 22050 and 44100 Hz, varied volume, pan and
// frequency) and 64 mono 3D voices around a listener that moves every block; 44100 Hz stereo
// 16-bit in blocks of 441 frames, 100 blocks (one second of audio) per iteration. Ours mixes on
// the manual output with the listener's deferred settings committed every block; OpenAL renders
// with alcRenderSamplesSOFT, HRTF off, AL_EXPONENT_DISTANCE_CLAMPED. OpenAL is loaded at run time
// (libopenal.so.1 from Debian's libopenal-dev); without it the anchor reports an error.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsound/ds_output.h"
#include "platform/dsound/dsound.h"

namespace {

// kBlock * kBlocks must stay equal to kRate (441 * 100 = 44100), or an iteration no longer stands
// for one second of audio. The 2D voices take indices 0 to 191 and the 3D ones 192 to 255, and
// both benchmarks tell them apart by comparing the index with k2D.
const int kRate = 44100, kBlock = 441, kBlocks = 100, k2D = 192, k3D = 64;

struct Voice
{
	int channels, rate;
	std::vector<int16_t> pcm; // one second, interleaved
	float gain;               // linear
	float pan;                // -1..1 (2D)
	float pitch;              // playback rate / sample rate
	float x, y, z;            // 3D position
};

// Every parameter comes from the voice's index by modular arithmetic, with no random source, so
// each run gets the same voices.
std::vector<Voice> MakeVoices()
{
	std::vector<Voice> v;
	for (int i = 0; i < k2D + k3D; i++) {
		Voice a;
		const bool is3D = i >= k2D;
		// Channels follow the index's lowest bit and the rate its next bit, so four neighbouring
		// 2D voices cover all four combinations: 0 is mono 44100, 1 stereo 44100, 2 mono 22050, 3
		// stereo 22050.
		a.channels = is3D ? 1 : 1 + (i & 1);
		a.rate = (i / 2) % 2 ? 22050 : 44100;
		// The gain stays between 0.05 and about 0.94. It must not reach zero, because BM_OurMixer
		// takes its logarithm.
		a.gain = 0.05f + 0.9f * (float)((i * 37) % 100) / 100.0f;
		a.pan = ((i * 53) % 200 - 100) / 100.0f;
		a.pitch = 0.5f + (float)((i * 29) % 100) / 100.0f;
		// Index 192 is three whole turns of 64, so the 3D voices start at angle 0 and go once
		// round the circle in even steps, at distances of 1 to 16.
		const float ang = 2.0f * 3.14159265f * (float)i / k3D;
		const float dist = 1.0f + (float)(i % 16);
		a.x = dist * std::cos(ang);
		a.y = 0.0f;
		a.z = dist * std::sin(ang);
		a.pcm.resize((size_t)a.rate * a.channels);
		// A whole number of hertz gives a whole number of cycles in the one-second buffer, so the
		// loop joins without a jump. The second channel of a stereo voice runs at twice the
		// frequency.
		const float f = 110.0f + 7.0f * i;
		for (int k = 0; k < a.rate; k++)
			for (int c = 0; c < a.channels; c++)
				a.pcm[(size_t)k * a.channels + c] =
				    (int16_t)(3000.0f * std::sin(2.0f * 3.14159265f * f * (c + 1) * k / a.rate));
		v.push_back(std::move(a));
	}
	return v;
}

const std::vector<Voice> &Voices()
{
	// Built on the first call and then shared by both benchmarks. Each calls it during setup, so
	// the synthesis is not timed.
	static const std::vector<Voice> v = MakeVoices();
	return v;
}

// The listener's position at block b: a slow circle.
void ListenerAt(int b, float *x, float *z)
{
	*x = 3.0f * std::cos(b * 0.01f);
	*z = 3.0f * std::sin(b * 0.01f);
}

void BM_OurMixer(benchmark::State &state)
{
	// Manual output is on for the device's whole life here: the loop below asks for each block
	// itself with DS_ManualPull, and the mode is switched off again after the last release.
	DS_UseManualOutput(true);
	IDirectSound *ds = nullptr;
	DirectSoundCreate(nullptr, &ds, nullptr);
	ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
	// A primary buffer is described with no size and no format; SetFormat gives the format
	// afterwards. DSBCAPS_CTRL3D is what lets it hand out the listener interface.
	DSBUFFERDESC pd = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D};
	IDirectSoundBuffer *primary = nullptr;
	ds->CreateSoundBuffer(&pd, &primary, nullptr);
	WAVEFORMATEX mix = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
	primary->SetFormat(&mix);
	IDirectSound3DListener *listener = nullptr;
	primary->QueryInterface(IID_IDirectSound3DListener, (void **)&listener);
	std::vector<IDirectSoundBuffer *> buffers;
	int i = 0;
	for (const Voice &v : Voices()) {
		const bool is3D = i++ >= k2D;
		WAVEFORMATEX f = {WAVE_FORMAT_PCM, (WORD)v.channels, (DWORD)v.rate, 0, (WORD)(2 * v.channels), 16, 0};
		f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
		// DirectSound does not allow pan control together with 3D control, so a voice gets one or
		// the other. The size is in bytes, two per sample: a stereo 44100 Hz voice takes 176400.
		DSBUFFERDESC d = {
		    sizeof(DSBUFFERDESC),
		    (DWORD)(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | (is3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN)),
		    (DWORD)(v.pcm.size() * 2), 0, &f};
		IDirectSoundBuffer *b = nullptr;
		ds->CreateSoundBuffer(&d, &b, nullptr);
		void *p1, *p2;
		DWORD n1, n2;
		// Locking the entire buffer from offset 0 cannot wrap, so the first region holds all the
		// samples and the second needs no copy.
		b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
		std::memcpy(p1, v.pcm.data(), n1);
		b->Unlock(p1, n1, p2, n2);
		// DirectSound volume is in hundredths of a decibel: voice 0, with gain 0.05, gets -2602.
		// The frequency is absolute, so its pitch of 0.5 at 44100 Hz becomes 22050.
		b->SetVolume((LONG)(2000.0f * std::log10(v.gain)));
		b->SetFrequency((DWORD)(v.rate * v.pitch));
		if (is3D) {
			IDirectSound3DBuffer *b3 = nullptr;
			b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3);
			b3->SetPosition(v.x, v.y, v.z, DS3D_IMMEDIATE);
			b3->SetMinDistance(1.0f, DS3D_IMMEDIATE);
			b3->SetMaxDistance(100.0f, DS3D_IMMEDIATE);
			b3->Release();
		} else {
			b->SetPan((LONG)(v.pan * 3000.0f));
		}
		b->Play(0, 0, DSBPLAY_LOOPING);
		buffers.push_back(b);
	}
	std::vector<int16_t> out(kBlock * 2);
	// Not reset between iterations, so the listener keeps moving along its circle; at 0.01 radian
	// a block, a full turn takes about 628 blocks.
	int block = 0;
	for (auto _ : state) {
		for (int k = 0; k < kBlocks; k++, block++) {
			float x, z;
			ListenerAt(block, &x, &z);
			// A deferred position takes effect only at the commit, which therefore has to come
			// before the pull of the same block.
			listener->SetPosition(x, 0.0f, z, DS3D_DEFERRED);
			listener->CommitDeferredSettings();
			DS_ManualPull(out.data(), kBlock);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["voices"] = (double)buffers.size();
	for (IDirectSoundBuffer *b : buffers)
		b->Release();
	listener->Release();
	primary->Release();
	ds->Release();
	DS_UseManualOutput(false);
}

struct Al
{
	void *lib = nullptr;
// Each member bears the name of the OpenAL function it points to, so calls read as usual but go
// through the pointer, and the program needs no link to the library.
#define AL_FN(type, name) type name = nullptr;
	AL_FN(LPALCCREATECONTEXT, alcCreateContext)
	AL_FN(LPALCMAKECONTEXTCURRENT, alcMakeContextCurrent)
	AL_FN(LPALCDESTROYCONTEXT, alcDestroyContext)
	AL_FN(LPALCCLOSEDEVICE, alcCloseDevice)
	AL_FN(LPALCGETPROCADDRESS, alcGetProcAddress)
	AL_FN(LPALGENBUFFERS, alGenBuffers)
	AL_FN(LPALBUFFERDATA, alBufferData)
	AL_FN(LPALGENSOURCES, alGenSources)
	AL_FN(LPALSOURCEI, alSourcei)
	AL_FN(LPALSOURCEF, alSourcef)
	AL_FN(LPALSOURCE3F, alSource3f)
	AL_FN(LPALSOURCEPLAY, alSourcePlay)
	AL_FN(LPALLISTENER3F, alListener3f)
	AL_FN(LPALDISTANCEMODEL, alDistanceModel)
	AL_FN(LPALDELETESOURCES, alDeleteSources)
	AL_FN(LPALDELETEBUFFERS, alDeleteBuffers)
#undef AL_FN
	LPALCLOOPBACKOPENDEVICESOFT alcLoopbackOpenDeviceSOFT = nullptr;
	LPALCRENDERSAMPLESSOFT alcRenderSamplesSOFT = nullptr;

	bool Load()
	{
		lib = dlopen("libopenal.so.1", RTLD_NOW);
		if (!lib)
			return false;
// Inside the struct the name means the member, so decltype yields the right pointer type for the
// cast, and the same word serves as the symbol to look up.
#define AL_LOAD(name) name = (decltype(name))dlsym(lib, #name);
		AL_LOAD(alcCreateContext)
		AL_LOAD(alcMakeContextCurrent) AL_LOAD(alcDestroyContext) AL_LOAD(alcCloseDevice)
		    AL_LOAD(alcGetProcAddress) AL_LOAD(alGenBuffers) AL_LOAD(alBufferData) AL_LOAD(alGenSources)
		        AL_LOAD(alSourcei) AL_LOAD(alSourcef) AL_LOAD(alSource3f) AL_LOAD(alSourcePlay)
		            AL_LOAD(alListener3f) AL_LOAD(alDistanceModel) AL_LOAD(alDeleteSources)
		                AL_LOAD(alDeleteBuffers)
#undef AL_LOAD
		                    if (!alcGetProcAddress) return false;
		// The loopback calls belong to an extension and are fetched through alcGetProcAddress; a
		// null device is accepted because none is open yet.
		alcLoopbackOpenDeviceSOFT =
		    (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
		alcRenderSamplesSOFT = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
		return alcLoopbackOpenDeviceSOFT && alcRenderSamplesSOFT && alGenSources;
	}
};

void BM_OpenAlLoopback(benchmark::State &state)
{
	static Al al;
	// The library may call this function several times while it settles the iteration count; the
	// static keeps the loading, and its result, to once per process.
	static const bool loaded = al.Load();
	if (!loaded) {
		state.SkipWithError("libopenal.so.1 with the loopback extension is not installed");
		return;
	}
	ALCdevice *dev = al.alcLoopbackOpenDeviceSOFT(nullptr);
	// Key and value pairs ended by a zero. Channels and sample type must match the interleaved
	// 16-bit stereo `out` buffer, and the source counts leave room for all 256 voices.
	const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
	                        ALC_STEREO_SOFT,
	                        ALC_FORMAT_TYPE_SOFT,
	                        ALC_SHORT_SOFT,
	                        ALC_FREQUENCY,
	                        kRate,
	                        ALC_HRTF_SOFT,
	                        ALC_FALSE,
	                        ALC_MONO_SOURCES,
	                        256,
	                        ALC_STEREO_SOURCES,
	                        256,
	                        0};
	ALCcontext *ctx = dev ? al.alcCreateContext(dev, attrs) : nullptr;
	if (!ctx) {
		state.SkipWithError("OpenAL loopback device did not open");
		return;
	}
	al.alcMakeContextCurrent(ctx);
	al.alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
	const int n = k2D + k3D;
	std::vector<ALuint> buffers(n), sources(n);
	al.alGenBuffers(n, buffers.data());
	al.alGenSources(n, sources.data());
	for (int i = 0; i < n; i++) {
		const Voice &v = Voices()[i];
		al.alBufferData(buffers[i], v.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, v.pcm.data(),
		                (ALsizei)(v.pcm.size() * 2), v.rate);
		const ALuint s = sources[i];
		al.alSourcei(s, AL_BUFFER, (ALint)buffers[i]);
		al.alSourcei(s, AL_LOOPING, AL_TRUE);
		al.alSourcef(s, AL_GAIN, v.gain);
		al.alSourcef(s, AL_PITCH, v.pitch);
		if (i >= k2D) {
			al.alSource3f(s, AL_POSITION, v.x, v.y, v.z);
			// With reference distance and rolloff at 1, the gain is one over the distance: 0.25 at
			// 4, held at 1 nearer than 1 and at 0.01 beyond 100. The limits are those given to the
			// 3D buffers in BM_OurMixer.
			al.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
			al.alSourcef(s, AL_MAX_DISTANCE, 100.0f);
			al.alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
		} else {
			// 2D: relative to the listener, panned by position.
			al.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
			// The point lies on a unit circle in front of the listener, so panning does not change
			// the distance: pan 0.6 gives (0.6, 0, -0.8). The max keeps rounding from putting a
			// negative number under the root.
			al.alSource3f(s, AL_POSITION, v.pan, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - v.pan * v.pan)));
		}
		al.alSourcePlay(s);
	}
	std::vector<int16_t> out(kBlock * 2);
	int block = 0;
	for (auto _ : state) {
		for (int k = 0; k < kBlocks; k++, block++) {
			float x, z;
			ListenerAt(block, &x, &z);
			al.alListener3f(AL_POSITION, x, 0.0f, z);
			al.alcRenderSamplesSOFT(dev, out.data(), kBlock);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["voices"] = n;
	// Sources go first, since OpenAL refuses to delete a buffer still attached to one. Likewise
	// the context is released and destroyed before its device is closed.
	al.alDeleteSources(n, sources.data());
	al.alDeleteBuffers(n, buffers.data());
	al.alcMakeContextCurrent(nullptr);
	al.alcDestroyContext(ctx);
	al.alcCloseDevice(dev);
}

} // namespace

// One iteration is one second of audio: its time is the CPU time per second of audio.
BENCHMARK(BM_OurMixer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAlLoopback)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
