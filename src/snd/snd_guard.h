// snd_guard.h: the system decoders (vorbisfile, libvorbis, libtheora) run on outside files only
// over bytes a guarded child has run them over first.
// Subsystem: sound and video. Those libraries trust their input: a mutated setup header can make
// libvorbis divide by zero inside ov_read, and a fault there would end the engine.
// - A whole sound is decoded by a decode server (started once, and again after one dies) and
//   handed over as PCM, piece by piece while it decodes; a child that dies is a failed load, and
//   the bytes' digest is remembered so that the same file is refused at once the next time.
// - A stream or a video gets a child of its own (SND_CGuardJob) that decodes the file from its
//   start ahead of playback and reports how far it has got; this process decodes only what that
//   child has survived. A stream's child sends its first second with the word that the file
//   opened, and the stream plays that while this process opens its own reader only to go on
//   past it. Opening costs what the first second costs, whatever the length; a file that kills
//   its child plays up to the point where it did, and ends there.
// An opening waits for its child's first second however long that takes on a busy machine (one
// that spends 20 s of processor time without a word is looping and is killed); during play, a
// frame waits on a child at most SND_GUARD_FRAME_WAIT_MS, then goes on without it: the stream is
// silent, or the video's picture holds, until the child catches up. Nothing is refused for it.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest a frame waits on a guarded child during play (milliseconds).
const int SND_GUARD_FRAME_WAIT_MS = 100;

// What the guarded child decodes.
enum
{
	SND_GUARD_VORBIS = 1, // an Ogg Vorbis sound, through vorbisfile as the sound loader reads it
	SND_GUARD_VIDEO = 2   // an Ogg file with Theora pictures and Vorbis sound, as the video player reads it
};

// A whole Ogg Vorbis sound decoded in the guarded child: 16-bit little-endian PCM of `frames`
// frames (zeros where the decoder found holes), with its channel count and rate.
struct SND_guarded_pcm_s
{
	unsigned channels = 0;
	unsigned rate = 0;
	uint64_t frames = 0;
	std::vector<uint8_t> pcm;
};

// Decodes the whole sound in the child. False when the file does not open, has more than two
// channels, no length, more than `maxBytes` of PCM, or when the decoder died on it; the caller
// logs, except when the decoder died on the file: that is logged here with `what` naming it,
// and the file is refused at once from then on. The bytes are not kept.
bool SND_GuardedVorbisDecode(const void *data, size_t size, uint64_t maxBytes, SND_guarded_pcm_s *out,
                             const char *what);

// True when the child ran the decoders over the file (`kind`, above) to its end, or (a video) to
// their own refusal, without dying; a refused video is safe: the player's own opening refuses it
// again in its words. False when it died on it (logged, with `what` naming the file), could not
// be started, or (a sound) could not open the file or found no sound the loader plays (not
// logged: the loader refuses such a file without a line). Waits for the whole file (benchmarks).
bool SND_GuardedCheck(int kind, const void *data, size_t size, const char *what);

// A sealed memory file (no longer written, shrunk or grown) holding a copy of `size` bytes, to
// hand to SND_CGuardJob::Start as `memFile`; with `view`, it is also mapped read-only there for
// this process (munmap, `size` bytes). -1 when none could be made.
int SND_GuardMemoryFile(const void *data, size_t size, const void **view = nullptr);
// The same, read straight from the disk file at `linuxPath` (a regular file of 1 to `maxSize`
// bytes, read once: what a child checks is what this process decodes, whatever happens to the
// file afterwards); its size in `size`. -1 when it cannot be read (a refused kind is logged).
int SND_GuardFileCopy(const char *linuxPath, uint64_t maxSize, size_t *size, const void **view = nullptr);

// What a sound job's child sends with its word that the file opened: the form, and the first
// second decoded as the stream reader gives it from the start.
struct SND_guard_head_s
{
	unsigned channels = 0;
	unsigned rate = 0;
	uint64_t frames = 0; // the length, as vorbisfile counts it
	bool seekable = false;
	std::vector<uint8_t> pcm; // 16-bit frames: one second, fewer at the end or a change of format
};

// One file decoded from its start by a child of its own, ahead of this process's decoders.
// Marks are frames of sound for SND_GUARD_VORBIS (as ov_read gives them, from the first logical
// stream on) and bytes of the file for SND_GUARD_VIDEO (every page in them decoded).
class SND_CGuardJob
{
  public:
	// Starts the child on a copy of `size` bytes at `data`, or (with `memFile`) on a sealed memory
	// file that holds exactly the bytes this process decodes (SND_GuardMemoryFile,
	// SND_GuardFileCopy; `data` unused). The copy is a sealed memory file too; with `view`, it is
	// also mapped read-only there for this process (munmap, `size` bytes). Null when no child
	// could be started (logged, with the cause, when none can be started now).
	static SND_CGuardJob *Start(int kind, const void *data, size_t size, const char *what, int memFile = -1,
	                            const void **view = nullptr);
	~SND_CGuardJob();
	SND_CGuardJob(const SND_CGuardJob &) = delete;
	SND_CGuardJob &operator=(const SND_CGuardJob &) = delete;

	// Waits while the child works until it has passed `mark` or ended; true when `mark` is
	// covered (passed, or the whole file decoded without a fault). With `waitMs` (0 or more), a
	// frame's wait: at most that long (wall time); a child that sent nothing meanwhile is stalled
	// (stopped, or blocked in the kernel) and is not waited for again until it sends something.
	bool WaitFor(uint64_t mark, int waitMs = -1);
	// Where this process may decode up to now: no limit (UINT64_MAX) once the child got through
	// (or its decoders refused the rest), the last mark it passed while it works or once it died.
	// Reads what has arrived, never waits.
	uint64_t Limit();
	// A frame's wait on the child ran out (see WaitFor) and nothing came since: what needs the
	// child's next words is silent (a stream) or holds (a video) until they come.
	bool Stalled() const { return m_stalled; }
	// (A sound) the form and first second the child sent as the file opened; null when it
	// refused the file or died first. Waits for them. The PCM may be moved out.
	SND_guard_head_s *Head();
	// It died (a fault, or 20 s of processor time without progress); logged once.
	bool Died() const { return m_died; }
	bool Ended() const { return m_ended; }
	uint64_t Passed() const { return m_passed; }

  private:
	SND_CGuardJob() = default;
	void Take(uint64_t word);
	size_t TakeHead(const uint8_t *data, size_t size);
	int Pump(bool wait, int waitMs = -1);
	void Lost();
	bool GiveUp();
	class WIN_CChildServer *m_child = nullptr;
	int m_kind = 0;
	std::string m_what;
	uint64_t m_passed = 0;
	bool m_started = false, m_ended = false, m_died = false, m_refused = false, m_stalled = false;
	unsigned m_words = 0;
	uint8_t m_partial[8] = {};
	size_t m_partialSize = 0;
	// A sound job's head, read after its first word: its fixed part, then `pcm`.
	bool m_inHead = false;
	uint8_t m_headForm[24] = {};
	size_t m_headHave = 0, m_headBytes = 0;
	SND_guard_head_s m_head;
};

// How many files the children have decoded, how many of them killed one and how many children
// could not be started (tests); the decode server's process id, -1 when none runs (benchmarks).
struct SND_guard_stats_s
{
	unsigned decodes = 0;
	unsigned deaths = 0;
	unsigned unstarted = 0; // children that could not be started (logged)
	int pid = -1;
};
SND_guard_stats_s SND_GuardStats();
// Forgets every verdict, so the next check decodes again (benchmarks).
void SND_GuardForgetVerdicts();
