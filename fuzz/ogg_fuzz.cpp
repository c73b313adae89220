// The Ogg Vorbis load from memory (as from an archive): whole, and streamed through the ring.
#include "fuzz_common.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_main.h"
#include "snd/snd_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool ready = [] {
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		return true;
	}();
	(void)ready;
	if (size == 0)
		return 0;
	g_snd.CreateBufferOgg(0, 1, u"", DSBCAPS_CTRLVOLUME, 0, data, (unsigned)size);
	g_snd.ReleaseSample(0);
	if (g_snd.CreateBufferOggStream(false, 1, u"", DSBCAPS_CTRLVOLUME, 0, data, (unsigned)size) == 0) {
		SND_sample_s *s = g_snd.Slot(1);
		if (s->stream) {
			s->ogg->m_loop = 1;
			s->stream->Start();
			s->stream->Refill();
			s->stream->SeekTo(1000);
		}
	}
	g_snd.ReleaseSample(1);
	return 0;
}
