// The RIFF WAVE reader and the WAV load into a sample slot on arbitrary files.
#include "fuzz_common.h"
#include "platform/dsound/ds_output.h"
#include "platform/dsound/ds_wave.h"
#include "snd/snd_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool ready = [] {
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		return true;
	}();
	(void)ready;
	DS_wave_info_s info;
	if (DS_WaveParse(data, size, &info) == S_OK &&
	    (info.dataOffset > size || info.dataSize > size - info.dataOffset))
		__builtin_trap(); // the reader promised the data lies inside the input
	const std::u16string path = FUZZ_WriteScratch(data, size, ".wav");
	g_snd.CreateBufferWav(0, 2, path.c_str(), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, 0);
	g_snd.ReleaseSample(0);
	return 0;
}
