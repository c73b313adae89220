// ds_output.h: the mixer's only view of an audio device (platform layer, DirectSound).
//   ds_output_sdl.cpp     SDL2 audio: SDL's audio thread pulls blocks of at most 1024 frames
//   ds_output_manual.cpp  tests and benchmarks call DS_ManualPull and read the samples
// The output format is always signed 16-bit, interleaved, in the channel count and rate given.
#pragma once

#include <cstdint>

// Fills `frames` frames at `out`; called on the output's thread.
typedef void (*DsMixFn)(void *ctx, int16_t *out, unsigned frames);

class DsOutput
{
  public:
	virtual ~DsOutput() = default;
	// Starts pulling through `mix`. False: no device could open (nothing is pulled then).
	virtual bool Open(int sampleRate, int channels, DsMixFn mix, void *ctx) = 0;
	// Stops pulling; returns only when `mix` is no longer running.
	virtual void Close() = 0;
};

// SDL2 output on the device of that name (null: the default device).
DsOutput *DS_CreateSdlOutput(const char *deviceName);
// SDL2 output devices: their number and names (SDL audio is started first; 0 when it cannot).
int DS_SdlOutputCount();
const char *DS_SdlOutputName(int i);

// While on, device objects created afterwards get a manual output instead of SDL2's.
void DS_UseManualOutput(bool on);
bool DS_ManualOutputInUse();
DsOutput *DS_CreateManualOutput();
// Mixes `frames` frames of the most recently opened manual output into `out` (its channel
// count interleaved). The frames mixed; 0 (and `out` untouched) when no manual output is open.
unsigned DS_ManualPull(int16_t *out, unsigned frames);
// Rate and channels of the most recently opened manual output (0 when none).
int DS_ManualRate();
int DS_ManualChannels();
