// The Ogg Vorbis load as the engine does it: from memory (as from an archive), whole and streamed
// through the ring, and from a file on disk through LoadSample's search. The system decoder runs
// first in a guarded child (whole sounds) or ahead of the ring in one (streams), so a file that
// kills it is a failed load, or a stream that ends where it died.
#include "fuzz_common.h"
#include "platform/dsound/ds_output.h"
#include "snd/snd_main.h"
#include "snd/snd_stream.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static std::string path;
	static bool ready = [] {
		DS_UseManualOutput(true);
		g_snd.CreateDevice(nullptr, 0);
		path = "/tmp/fire_fuzz_ogg_" + std::to_string(getpid()) + ".ogg";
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
	// Through the file search, as a sound resource loads: streamed on odd sizes.
	if (FILE *f = fopen(path.c_str(), "wb")) {
		fwrite(data, 1, size, f);
		fclose(f);
		std::u16string w(path.begin(), path.end() - 4);
		int slot = -1;
		if (g_snd.LoadSample(&slot, "fuzz", 2, w.c_str(), DSBCAPS_CTRLVOLUME, false, (size & 1) != 0, 1.0f, 10.0f,
		                     0) == 0)
			g_snd.ReleaseSample(slot);
		remove(path.c_str());
	}
	return 0;
}
