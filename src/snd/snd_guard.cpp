// snd_guard.cpp: the guarded decode children (see snd_guard.h).
// Sound and video. The children are restartable servers (WIN_CChildServer), as the shader
// compiler's; they run the same library calls the sound loader and the video player make, from
// the start of the file. A request a child does not answer is a file that killed it.
#include "snd/snd_guard.h"

#include "platform/win32/win_child.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_md5.h"

#include <theora/theora.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// ---- what the child runs -------------------------------------------------------------------

struct MemCursor
{
	const uint8_t *data;
	size_t size, pos;
};

size_t MemRead(void *ptr, size_t size, size_t count, void *src)
{
	MemCursor *c = static_cast<MemCursor *>(src);
	if (size == 0)
		return 0;
	const size_t n = std::min(size * count, c->size - c->pos);
	memcpy(ptr, c->data + c->pos, n);
	c->pos += n;
	return n / size;
}

int MemSeek(void *src, ogg_int64_t offset, int whence)
{
	MemCursor *c = static_cast<MemCursor *>(src);
	const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)c->pos : (int64_t)c->size;
	if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
		return -1;
	const int64_t to = base + offset;
	if (to < 0 || to > (int64_t)c->size)
		return -1;
	c->pos = (size_t)to;
	return 0;
}

long MemTell(void *src)
{
	return (long)static_cast<MemCursor *>(src)->pos;
}

int MemClose(void *)
{
	return 0;
}

const ov_callbacks memCallbacks = {MemRead, MemSeek, MemClose, MemTell};

// Tests only: FIRE_GUARD_SLOW_MS makes a child wait that long after each piece it reports, as a
// child on a loaded machine would take longer.
void SlowStep()
{
	static const int ms = [] {
		const char *v = getenv("FIRE_GUARD_SLOW_MS");
		return v ? atoi(v) : 0;
	}();
	if (ms > 0)
		usleep((useconds_t)ms * 1000);
}

// Tests only: FIRE_GUARD_DIE_AFTER makes a job's child die (as on a fault) once it has passed that
// many bytes (a video) or frames (a sound), as on a file whose decoders fault at that point.
void DieStep(uint64_t passed)
{
	static const uint64_t after = [] {
		const char *v = getenv("FIRE_GUARD_DIE_AFTER");
		return v ? strtoull(v, nullptr, 10) : 0;
	}();
	if (after > 0 && passed >= after)
		raise(SIGSEGV);
}

// A job's words: progress marks, then one end word (the file decoded to its end, refused by the
// decoders, or the job given up at the parent's word).
const uint64_t kEnd = 1ull << 63, kEndRefused = kEnd | 1, kEndCancelled = kEnd | 2;
// What the parent sends a job child: a job, or the word to give the current one up.
const uint32_t kJob = 0x424F4A21, kCancel = 0x4C4E4321;

// In a job's child: true once the parent has said to give the job up (or is gone). Looked at
// before each mark, without waiting.
bool cancelled = false;
bool Cancelled(int fd)
{
	if (cancelled)
		return true;
	uint32_t tag = 0;
	const ssize_t n = recv(fd, &tag, sizeof tag, MSG_DONTWAIT | MSG_PEEK);
	if (n == 0 || (n == sizeof tag && tag == kCancel)) {
		if (n > 0)
			WIN_RecvAll(fd, &tag, sizeof tag);
		cancelled = true;
	}
	return cancelled;
}
// The highest rate a sound buffer plays: a stream's first second is sent up to that rate.
const uint32_t kHeadRateMax = 200000;
// Sound marks at most this many frames apart.
const uint64_t kFramesPerMark = 8192;
// A job starts the next job's child once it has sent this many words: past the first second of
// a sound (6 marks) and the first pictures of a video.
const unsigned kSpareAfter = 8;

// The sound loader's calls: open, format, length, ov_read to the end (holes skipped, at most
// 64 of them), and the stream reader's seeks. With `fd` (a whole decode), the flag, format,
// length and the PCM go out on it piece by piece as they are decoded. With `marks` (a job),
// the first word goes out once the file is open, then the frames decoded so far.
bool VorbisRun(const uint8_t *data, size_t size, uint64_t maxBytes, int fd, int marks)
{
	MemCursor cur = {data, size, 0};
	OggVorbis_File vf;
	if (ov_open_callbacks(&cur, &vf, nullptr, 0, memCallbacks) != 0)
		return false;
	bool ok = false;
	// vorbisfile leaves a chained file at its last stream once opened: back to the first.
	if (ov_seekable(&vf) && ov_streams(&vf) > 1)
		ov_pcm_seek(&vf, 0);
	vorbis_info *vi = ov_info(&vf, -1);
	const ogg_int64_t frames = ov_pcm_total(&vf, -1);
	if (vi && vi->channels >= 1 && vi->channels <= 2 && vi->rate > 0 && frames > 0 &&
	    (uint64_t)frames * (uint64_t)vi->channels * 2 <= maxBytes) {
		ok = true;
		const uint32_t channels = (uint32_t)vi->channels, rate = (uint32_t)vi->rate;
		const uint64_t bytes = (uint64_t)frames * channels * 2;
		if (fd >= 0) {
			const uint8_t flag = 1;
			const uint32_t head[2] = {channels, rate};
			const uint64_t count = (uint64_t)frames;
			if (!WIN_SendAll(fd, &flag, 1) || !WIN_SendAll(fd, head, sizeof head) ||
			    !WIN_SendAll(fd, &count, sizeof count))
				ok = false;
		}
		// Kept from job to job: a buffer made anew would be paged in anew.
		static std::vector<uint8_t> piece(1 << 20), head;
		size_t fill = 0;
		uint64_t sent = 0, decoded = 0, marked = 0;
		int holes = 0;
		bool keep = fd >= 0;
		if (marks >= 0) {
			// The first second, as the stream reader gives it from the start (up to the end, or
			// to a logical stream in another format), goes out with the word that the file opened:
			// the stream plays it without decoding it again.
			// (None at a rate no sound buffer plays: the loader refuses the file on its form.)
			head.resize(rate > kHeadRateMax ? 0 : (size_t)std::min<uint64_t>(rate, (uint64_t)frames) * channels * 2);
			size_t have = 0;
			bool other = false;
			while (!other && have < head.size()) {
				int section = 0;
				const long got = ov_read(&vf, (char *)head.data() + have,
				                         (int)std::min<size_t>(65536, head.size() - have), 0, 2, 1, &section);
				if (got == 0)
					break;
				if (got < 0) {
					if (++holes > 64)
						break;
					continue;
				}
				decoded += (uint64_t)got / (channels * 2);
				const vorbis_info *now = ov_info(&vf, section);
				other = !now || now->channels != vi->channels || now->rate != vi->rate;
				if (!other)
					have += (size_t)got;
			}
			const uint64_t opened = 0;
			const uint32_t seekable = ov_seekable(&vf) ? 1 : 0, headBytes = (uint32_t)have;
			const uint32_t form[2] = {channels, rate};
			const uint64_t length = (uint64_t)frames;
			ok = WIN_SendAll(marks, &opened, sizeof opened) && WIN_SendAll(marks, form, sizeof form) &&
			     WIN_SendAll(marks, &length, sizeof length) && WIN_SendAll(marks, &seekable, sizeof seekable) &&
			     WIN_SendAll(marks, &headBytes, sizeof headBytes) && WIN_SendAll(marks, head.data(), have);
			// The parent, woken by the send, may be queued on this processor behind this child:
			// it goes first, as it waits for nothing else.
			sched_yield();
			holes = 0;
		}
		while (ok) {
			int section = 0;
			const size_t room = piece.size() - fill;
			long got = 0;
			if (room > 0 && (!keep || sent + fill < bytes)) {
				const size_t ask = keep ? (size_t)std::min<uint64_t>(room, bytes - sent - fill) : room;
				got = ov_read(&vf, (char *)piece.data() + fill, ask > 65536 ? 65536 : (int)ask, 0, 2, 1, &section);
				if (got < 0) {
					if (++holes > 64)
						got = 0;
					else
						continue;
				}
				if (got > 0 && keep) {
					// A chained stream in another format is not kept as this one (the rest stays
					// silent); a check reads on to the end.
					const vorbis_info *now = ov_info(&vf, section);
					if (!now || now->channels != vi->channels || now->rate != vi->rate)
						got = 0;
				}
			}
			if (got > 0) {
				fill += (size_t)got;
				decoded += (uint64_t)got / (channels * 2);
			}
			const bool end = got == 0;
			if (keep && (end || fill == piece.size())) {
				if (end) { // the rest of the length, silent
					std::memset(piece.data() + fill, 0, piece.size() - fill);
					while (ok && sent + fill < bytes) {
						const size_t n = (size_t)std::min<uint64_t>(piece.size(), bytes - sent);
						ok = WIN_SendAll(fd, piece.data(), n);
						sent += n;
						fill = 0;
						std::memset(piece.data(), 0, piece.size());
					}
				}
				if (ok && fill > 0)
					ok = WIN_SendAll(fd, piece.data(), fill);
				sent += fill;
				fill = 0;
				SlowStep();
			} else if (!keep) {
				fill = 0;
			}
			// The stream reader rewinds, seeks and tells: tried before the last mark, so that a
			// child that dies there leaves the end of the file unpassed.
			if (end && ok && !keep && ov_seekable(&vf)) {
				ov_pcm_seek(&vf, frames / 2);
				int section = 0;
				ov_read(&vf, (char *)piece.data(), 4096, 0, 2, 1, &section);
				ov_pcm_tell(&vf);
				ov_pcm_seek(&vf, 0);
			}
			if (marks >= 0 && ok && (end || decoded - marked >= kFramesPerMark)) {
				if (Cancelled(marks)) {
					ok = false;
					break;
				}
				DieStep(decoded);
				ok = WIN_SendAll(marks, &decoded, sizeof decoded);
				marked = decoded;
				SlowStep();
			}
			if (end)
				break;
		}
	}
	ov_clear(&vf);
	return ok;
}

// The video player's calls: the beginning-of-stream pages name a Theora and a Vorbis stream,
// their headers, then every packet decoded (pictures taken out, sound read out).
// With `marks` (a job) the bytes fed so far go out once every page in them is decoded.
bool VideoRun(const uint8_t *data, size_t size, int marks)
{
	ogg_sync_state sync;
	ogg_sync_init(&sync);
	theora_info ti;
	theora_comment tc;
	vorbis_info vi;
	vorbis_comment vc;
	theora_info_init(&ti);
	theora_comment_init(&tc);
	vorbis_info_init(&vi);
	vorbis_comment_init(&vc);
	ogg_stream_state ts = {}, vs = {};
	int theoraHeaders = 0, vorbisHeaders = 0;
	theora_state td = {};
	vorbis_dsp_state vd = {};
	vorbis_block vb = {};
	bool theoraInit = false, vorbisInit = false, ok = true;
	size_t pos = 0;
	ogg_page page;
	ogg_packet packet;

	size_t marked = 0;
	auto feed = [&]() -> bool {
		const size_t chunk = 16384;
		char *buf = ogg_sync_buffer(&sync, (long)chunk);
		if (!buf)
			return false;
		const size_t n = pos < size ? std::min(chunk, size - pos) : 0;
		memcpy(buf, data + pos, n);
		if (n == 0)
			return false;
		pos += n;
		ogg_sync_wrote(&sync, (long)n);
		return true;
	};
	// Everything fed so far is decoded: the mark moves on (every 16384 bytes at most once).
	auto mark = [&]() {
		if (marks < 0 || pos == marked)
			return;
		if (Cancelled(marks)) {
			ok = false;
			return;
		}
		const uint64_t word = pos;
		DieStep(word);
		if (!WIN_SendAll(marks, &word, sizeof word))
			ok = false;
		marked = pos;
		SlowStep();
	};
	auto queue = [&](ogg_page *p) {
		if (theoraHeaders)
			ogg_stream_pagein(&ts, p);
		if (vorbisHeaders)
			ogg_stream_pagein(&vs, p);
	};
	auto drain = [&]() {
		while (theoraInit && ogg_stream_packetout(&ts, &packet) > 0)
			if (theora_decode_packetin(&td, &packet) == 0) {
				yuv_buffer yuv;
				theora_decode_YUVout(&td, &yuv);
			}
		while (vorbisInit) {
			const int r = ogg_stream_packetout(&vs, &packet);
			if (r == 0)
				break;
			if (r > 0 && vorbis_synthesis(&vb, &packet) == 0)
				vorbis_synthesis_blockin(&vd, &vb);
			float **pcm;
			int n;
			while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0)
				vorbis_synthesis_read(&vd, n);
		}
	};

	bool running = false;
	while (!running && feed()) {
		while (ogg_sync_pageout(&sync, &page) > 0) {
			if (!ogg_page_bos(&page)) {
				queue(&page);
				running = true;
				break;
			}
			ogg_stream_state trial;
			ogg_stream_init(&trial, ogg_page_serialno(&page));
			ogg_stream_pagein(&trial, &page);
			const bool got = ogg_stream_packetout(&trial, &packet) == 1;
			if (got && !theoraHeaders && theora_decode_header(&ti, &tc, &packet) >= 0) {
				ts = trial;
				theoraHeaders = 1;
			} else if (got && !vorbisHeaders && vorbis_synthesis_headerin(&vi, &vc, &packet) >= 0) {
				vs = trial;
				vorbisHeaders = 1;
			} else {
				ogg_stream_clear(&trial);
			}
		}
	}
	while (ok && ((theoraHeaders && theoraHeaders < 3) || (vorbisHeaders && vorbisHeaders < 3))) {
		while (ok && theoraHeaders && theoraHeaders < 3) {
			const int r = ogg_stream_packetout(&ts, &packet);
			if (r == 0)
				break;
			if (r < 0 || theora_decode_header(&ti, &tc, &packet) < 0)
				ok = false;
			else
				theoraHeaders++;
		}
		while (ok && vorbisHeaders && vorbisHeaders < 3) {
			const int r = ogg_stream_packetout(&vs, &packet);
			if (r == 0)
				break;
			if (r < 0 || vorbis_synthesis_headerin(&vi, &vc, &packet) < 0)
				ok = false;
			else
				vorbisHeaders++;
		}
		if (!ok || !((theoraHeaders && theoraHeaders < 3) || (vorbisHeaders && vorbisHeaders < 3)))
			break;
		if (ogg_sync_pageout(&sync, &page) > 0)
			queue(&page);
		else if (!feed())
			ok = false;
	}
	if (ok && theoraHeaders == 3 && ti.width <= 4096 && ti.height <= 4096 && theora_decode_init(&td, &ti) == 0)
		theoraInit = true;
	else
		ok = false;
	if (ok && vorbisHeaders == 3) {
		if (vi.channels >= 1 && vorbis_synthesis_init(&vd, &vi) == 0) {
			vorbis_block_init(&vd, &vb);
			vorbisInit = true;
		} else {
			ok = false;
		}
	}
	if (ok) {
		drain();
		for (;;) {
			while (ogg_sync_pageout(&sync, &page) > 0) {
				queue(&page);
				drain();
			}
			mark();
			if (!ok || !feed())
				break;
		}
	}
	if (vorbisInit) {
		vorbis_block_clear(&vb);
		vorbis_dsp_clear(&vd);
	}
	if (vorbisHeaders)
		ogg_stream_clear(&vs);
	if (theoraHeaders)
		ogg_stream_clear(&ts);
	if (theoraInit)
		theora_clear(&td);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	theora_comment_clear(&tc);
	theora_info_clear(&ti);
	ogg_sync_clear(&sync);
	return ok;
}

// Request: kind (u32), PCM limit (u64), the file as a block. Answer: ok (u8); for a kept decode
// also channels, rate (u32 each), frames (u64) and the PCM, sent as it is decoded.
enum
{
	REQ_VORBIS_PCM = 100
};

void Serve(int fd)
{
	std::string data;
	for (;;) {
		uint32_t kind = 0;
		uint64_t limit = 0;
		if (!WIN_RecvAll(fd, &kind, sizeof kind) || !WIN_RecvAll(fd, &limit, sizeof limit) ||
		    !WIN_RecvBlock(fd, &data, 1ull << 32))
			return;
		const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data.data());
		bool ok = false;
		if (kind == REQ_VORBIS_PCM) {
			// The flag went out with the format when the file opened; a refusal is the flag 0.
			if (VorbisRun(bytes, data.size(), limit, fd, -1))
				continue;
		} else if (kind == SND_GUARD_VORBIS) {
			ok = VorbisRun(bytes, data.size(), limit, -1, -1);
		} else if (kind == SND_GUARD_VIDEO) {
			ok = VideoRun(bytes, data.size(), -1);
		}
		const uint8_t flag = ok ? 1 : 0;
		if (!WIN_SendAll(fd, &flag, 1))
			return;
	}
}

// Jobs, one after another: kJob, kind (u32), then a descriptor of the bytes (a sealed memory
// file, passed over the socket: no copy waits on this child, and the bytes are the ones the
// parent decodes). Answer: marks, then one end word. A kCancel (during a job, or after its end
// word, as the two cross) is answered with kEndCancelled. The child waits for the next job after
// each.
void ServeJob(int fd)
{
	for (;;) {
		uint32_t tag = 0, kind = 0;
		if (!WIN_RecvAll(fd, &tag, sizeof tag))
			return;
		if (tag == kCancel) {
			if (!WIN_SendAll(fd, &kEndCancelled, sizeof kEndCancelled))
				return;
			continue;
		}
		if (tag != kJob || !WIN_RecvAll(fd, &kind, sizeof kind))
			return;
		const int mem = WIN_RecvFd(fd);
		if (mem < 0)
			return;
		struct stat st;
		void *map = MAP_FAILED;
		size_t size = 0;
		if (fstat(mem, &st) == 0 && st.st_size > 0) {
			size = (size_t)st.st_size;
			map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, mem, 0);
		}
		close(mem);
		if (map == MAP_FAILED) { // nothing to decode: refused
			if (!WIN_SendAll(fd, &kEndRefused, sizeof kEndRefused))
				return;
			continue;
		}
		const uint8_t *bytes = static_cast<const uint8_t *>(map);
		cancelled = false;
		bool ok = false;
		if (kind == SND_GUARD_VIDEO)
			ok = VideoRun(bytes, size, fd);
		else if (kind == SND_GUARD_VORBIS)
			ok = VorbisRun(bytes, size, ~0ull, -1, fd);
		munmap(map, size);
		const uint64_t end = cancelled ? kEndCancelled : ok ? kEnd : kEndRefused;
		if (!WIN_SendAll(fd, &end, sizeof end))
			return;
	}
}

// ---- the parent's side ---------------------------------------------------------------------

WIN_CChildServer decoder("decode", Serve);
// Job children are started from this server's name. A child whose job is over serves the next
// one (starting a process costs more than decoding a file's first second); when none is idle,
// one is kept started ahead, on a thread of its own where children are new runs of the program,
// else (forks) here.
WIN_CChildServer jobServer("decodejob", ServeJob);
// Never destroyed: jobs may end during the static destructions at exit (the spare's process
// ends when this one does, its socket closing).
struct Spare
{
	WIN_CChildServer *child = nullptr; // written by the starter, read after joining it
	std::thread starter;
	std::vector<WIN_CChildServer *> idle; // children between jobs, at most kIdleJobs
	static const size_t kIdleJobs = 4;
	WIN_CChildServer *Take()
	{
		if (starter.joinable())
			starter.join();
		WIN_CChildServer *c = child;
		child = nullptr;
		return c;
	}
	void StartNext()
	{
		if (starter.joinable() || child || !idle.empty())
			return;
		const auto start = [this] {
			WIN_CChildServer *c = new WIN_CChildServer("decodejob", ServeJob);
			if (!c->Start()) {
				delete c;
				c = nullptr;
			}
			child = c;
		};
		if (WIN_ChildrenSpawned()) {
			// A starter still running when the program ends is waited for before the child
			// servers' tables it reads are destroyed (they were made before this registration).
			static Spare *const self = this;
			static const int joinAtExit = std::atexit([] {
				if (self->starter.joinable())
					self->starter.join();
			});
			(void)joinAtExit;
			// Without a thread (a process limit) none is started ahead: the next job starts
			// its own.
			try {
				starter = std::thread(start);
			} catch (const std::system_error &e) {
				S_ConsolePrintfE("decode: the next decode child is not started ahead (no thread: %s)\n",
				                 e.code().message().c_str());
			}
		} else {
			start();
		}
	}
};
Spare &spareJob = *new Spare();
SND_guard_stats_s stats;
std::set<std::string> goodFiles, refusedFiles, badFiles; // digests with the kind in front

// A child that could not be started (a process limit, no descriptors left): the load that needed
// it fails, with a line naming the cause. `error` is an errno.
void Unstarted(const char *what, int error, const char *failed)
{
	stats.unstarted++;
	S_ConsolePrintfE("%s: no decode child could be started (%s); not %s\n", what ? what : "", strerror(error),
	                 failed);
}

// Sends one request and reads its flag: 1 when it came, 0 when the child died on it (counted; a
// new one starts with the next request), -1 when none could be started (logged).
int Ask(uint32_t kind, uint64_t limit, const void *data, size_t size, uint8_t *ok, const char *what)
{
	if (!decoder.Request({WIN_Field(&kind, sizeof kind), WIN_Field(&limit, sizeof limit), WIN_Block(data, size)}) &&
	    decoder.Error() != 0) {
		Unstarted(what, decoder.Error(), "loaded");
		return -1;
	}
	stats.decodes++;
	if (!decoder.Running() || !decoder.Answer(ok, 1)) {
		stats.deaths++;
		return 0;
	}
	return 1;
}

std::string Key(int kind, const void *data, size_t size)
{
	char hex[33] = {};
	// The digest takes an unsigned length; a longer file is hashed in pieces, then the pieces'.
	MD5_CTX ctx;
	MD5Init(&ctx);
	const uint8_t *p = static_cast<const uint8_t *>(data);
	for (size_t left = size; left > 0;) {
		const unsigned n = (unsigned)std::min<size_t>(left, 1u << 30);
		MD5Update(&ctx, p, n);
		p += n;
		left -= n;
	}
	unsigned char digest[16];
	MD5Final(digest, &ctx);
	for (int i = 0; i < 16; i++) {
		hex[2 * i] = "0123456789abcdef"[digest[i] >> 4];
		hex[2 * i + 1] = "0123456789abcdef"[digest[i] & 15];
	}
	return std::to_string(kind) + ":" + std::to_string(size) + ":" + hex;
}

} // namespace

bool SND_GuardedVorbisDecode(const void *data, size_t size, uint64_t maxBytes, SND_guarded_pcm_s *out,
                             const char *what)
{
	*out = SND_guarded_pcm_s();
	if (!data || size == 0)
		return false;
	const std::string key = Key(REQ_VORBIS_PCM, data, size);
	uint8_t ok = 0;
	if (badFiles.count(key)) {
		S_ConsolePrintfE("%s: refused before; not loaded\n", what ? what : "");
		return false;
	}
	const auto died = [&]() {
		stats.deaths++;
		badFiles.insert(key);
		*out = SND_guarded_pcm_s();
		S_ConsolePrintfE("%s: the Ogg Vorbis decoder failed on this file; not loaded\n", what ? what : "");
		return false;
	};
	const int asked = Ask(REQ_VORBIS_PCM, maxBytes, data, size, &ok, what);
	if (asked < 0)
		return false;
	if (asked == 0) {
		badFiles.insert(key);
		S_ConsolePrintfE("%s: the Ogg Vorbis decoder failed on this file; not loaded\n", what ? what : "");
		return false;
	}
	if (!ok)
		return false;
	uint32_t head[2];
	uint64_t frames = 0;
	if (!decoder.Answer(head, sizeof head) || !decoder.Answer(&frames, sizeof frames))
		return died();
	if (head[0] < 1 || head[0] > 2 || frames * head[0] * 2 > maxBytes) {
		decoder.Stop();
		return false;
	}
	out->channels = head[0];
	out->rate = head[1];
	out->frames = frames;
	out->pcm.resize((size_t)(frames * head[0] * 2));
	// The PCM comes as it is decoded; a child that dies on the way is a failed load.
	if (!decoder.Answer(out->pcm.data(), out->pcm.size()))
		return died();
	return true;
}

bool SND_GuardedCheck(int kind, const void *data, size_t size, const char *what)
{
	if (!data || size == 0)
		return false;
	const std::string key = Key(kind, data, size);
	if (goodFiles.count(key))
		return true;
	if (refusedFiles.count(key))
		return false;
	if (!badFiles.count(key)) {
		// A file the decoders refuse without dying is safe. A video is refused by the player in its
		// own words; a sound the child could not open is refused here, without a line, as the
		// loader's own open would refuse it (vorbisfile 1.3.7 leaks a few bytes on some failed
		// opens, so this process does not try).
		uint8_t ok = 0;
		const int asked = Ask((uint32_t)kind, ~0ull, data, size, &ok, what);
		if (asked < 0)
			return false;
		if (asked > 0) {
			if (!ok && kind == SND_GUARD_VORBIS) {
				refusedFiles.insert(key);
				return false;
			}
			goodFiles.insert(key);
			return true;
		}
		badFiles.insert(key);
		S_ConsolePrintfE("%s: the %s decoder failed on this file; not loaded\n", what ? what : "",
		                 kind == SND_GUARD_VIDEO ? "Ogg Theora" : "Ogg Vorbis");
		return false;
	}
	S_ConsolePrintfE("%s: refused before; not loaded\n", what ? what : "");
	return false;
}

// ---- jobs ----------------------------------------------------------------------------------

namespace {

// Seals a memory file that holds `size` bytes (neither side can change them under the other's
// reading any more) and, with `view`, maps it read-only here. The file, or -1 (closed).
int Sealed(int mem, size_t size, const void **view)
{
	fcntl(mem, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
	if (view) {
		void *map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, mem, 0) : MAP_FAILED;
		if (map == MAP_FAILED) {
			close(mem);
			return -1;
		}
		*view = map;
	}
	return mem;
}

} // namespace

int SND_GuardMemoryFile(const void *data, size_t size, const void **view)
{
	int mem = memfd_create("fire-decode", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	const char *p = static_cast<const char *>(data);
	for (size_t left = size; mem >= 0 && left > 0;) {
		const ssize_t n = write(mem, p, left);
		if (n <= 0 && errno != EINTR) {
			close(mem);
			mem = -1;
		} else if (n > 0) {
			p += n;
			left -= (size_t)n;
		}
	}
	return mem < 0 ? -1 : Sealed(mem, size, view);
}

int SND_GuardFileCopy(const char *linuxPath, uint64_t maxSize, size_t *size, const void **view)
{
	*size = 0;
	const int fd = linuxPath ? WIN_OpenRegular(linuxPath, O_RDONLY) : -1;
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || st.st_size <= 0 || (uint64_t)st.st_size > maxSize) {
		close(fd);
		return -1;
	}
	int mem = memfd_create("fire-decode", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (mem < 0)
		S_ConsolePrintfE("%s: no memory file to read it into (%s); not opened\n", linuxPath, strerror(errno));
	// Straight from the file into the memory file; as much as there is when it shrank meanwhile,
	// and no more than its size when it grew.
	off_t at = 0;
	while (mem >= 0 && at < st.st_size) {
		const ssize_t n = sendfile(mem, fd, &at, (size_t)(st.st_size - at));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			S_ConsolePrintfE("%s: not read (%s)\n", linuxPath, strerror(errno));
			close(mem);
			mem = -1;
		}
		if (n <= 0)
			break;
	}
	close(fd);
	if (mem < 0 || at == 0) {
		if (mem >= 0)
			close(mem);
		return -1;
	}
	*size = (size_t)at;
	return Sealed(mem, *size, view);
}

SND_CGuardJob *SND_CGuardJob::Start(int kind, const void *data, size_t size, const char *what, int memFile,
                                    const void **view)
{
	if (memFile < 0 && (!data || size == 0))
		return nullptr;
	const uint32_t k = (uint32_t)kind;
	WIN_CChildServer *child = nullptr;
	// An idle child, else the spare, else a new one; one that is gone is passed over. The job is
	// named first, so that the child wakes while the bytes are made ready.
	for (int attempt = 0; !child && attempt < 8; attempt++) {
		if (!spareJob.idle.empty()) {
			child = spareJob.idle.back();
			spareJob.idle.pop_back();
		} else {
			child = spareJob.Take();
			if (!child)
				child = new WIN_CChildServer("decodejob", ServeJob);
		}
		if (!child->Request({WIN_Field(&kJob, 4), WIN_Field(&k, 4)})) {
			const int error = child->Error();
			delete child;
			child = nullptr;
			if (error != 0) { // none can be started now
				Unstarted(what, error, "opened");
				return nullptr;
			}
		}
	}
	if (!child)
		return nullptr;
	// The bytes go to the child in a sealed memory file (the caller's, or one written here at
	// memory speed), read there when it gets to them.
	const int mem = memFile >= 0 ? fcntl(memFile, F_DUPFD_CLOEXEC, 0) : SND_GuardMemoryFile(data, size, view);
	if (mem < 0)
		S_ConsolePrintfE("%s: no memory file for the decode child (%s); not opened\n", what ? what : "",
		                 strerror(errno));
	const bool sent = mem >= 0 && WIN_SendFd(child->Fd(), mem);
	if (mem >= 0)
		close(mem);
	if (!sent && view && *view) {
		munmap(const_cast<void *>(*view), size);
		*view = nullptr;
	}
	if (!sent) {
		delete child; // it waits for a file that does not come
		return nullptr;
	}
	stats.decodes++;
	SND_CGuardJob *job = new SND_CGuardJob();
	job->m_child = child;
	job->m_kind = kind;
	job->m_what = what ? what : "";
	return job;
}

SND_CGuardJob::~SND_CGuardJob()
{
	// A child that is alive goes back among the idle ones once it has given the job up (it answers
	// at its next mark; one that takes longer than a moment is ended instead).
	if (m_child && !m_died && m_child->Running() && spareJob.idle.size() < Spare::kIdleJobs && GiveUp()) {
		spareJob.idle.push_back(m_child);
		m_child = nullptr;
	}
	delete m_child;
	if (m_words < kSpareAfter) // ended before it started the next one
		spareJob.StartNext();
}

void SND_CGuardJob::Take(uint64_t word)
{
	++m_words;
	if (word & kEnd) {
		m_ended = true;
		m_refused = word == kEndRefused;
		// Its work is done: the child waits for the next job among the idle ones (or ends, when
		// enough wait), not for as long as this job's stream lasts.
		if (spareJob.idle.size() < Spare::kIdleJobs)
			spareJob.idle.push_back(m_child);
		else
			delete m_child;
		m_child = nullptr;
	}
	// The next job's child is started once this one is well on its way (not while it decodes
	// what is opened first: a starting process would compete with it for the processor).
	if (m_words == kSpareAfter || (m_ended && m_words < kSpareAfter))
		spareJob.StartNext();
	if (m_ended)
		return;
	if (m_kind == SND_GUARD_VORBIS && m_words == 1) {
		m_inHead = true; // started once the head is in
		return;
	}
	m_started = true;
	m_passed = word;
}

// Takes the head's bytes from `data`; the count used. A form the child could not have sent
// (a head larger than a second at the highest rate) is a child gone wrong.
size_t SND_CGuardJob::TakeHead(const uint8_t *data, size_t size)
{
	size_t used = 0;
	if (m_headHave < sizeof m_headForm) {
		used = std::min(size, sizeof m_headForm - m_headHave);
		std::memcpy(m_headForm + m_headHave, data, used);
		m_headHave += used;
		if (m_headHave < sizeof m_headForm)
			return used;
		uint32_t form[2], seekable, bytes;
		std::memcpy(form, m_headForm, 8);
		std::memcpy(&m_head.frames, m_headForm + 8, 8);
		std::memcpy(&seekable, m_headForm + 16, 4);
		std::memcpy(&bytes, m_headForm + 20, 4);
		if (form[0] < 1 || form[0] > 2 || bytes > form[0] * 2 * kHeadRateMax || bytes % (form[0] * 2)) {
			Lost();
			return used;
		}
		m_head.channels = form[0];
		m_head.rate = form[1];
		m_head.seekable = seekable != 0;
		m_head.pcm.reserve(bytes);
		m_headBytes = bytes;
	}
	const size_t n = std::min(size - used, m_headBytes - m_head.pcm.size());
	m_head.pcm.insert(m_head.pcm.end(), data + used, data + used + n);
	used += n;
	if (m_head.pcm.size() == m_headBytes) {
		m_inHead = false;
		m_started = true;
		m_passed = m_headBytes / (m_head.channels * 2); // decoded, and survived
	}
	return used;
}

void SND_CGuardJob::Lost()
{
	if (m_died || m_ended)
		return;
	m_died = true;
	stats.deaths++;
	m_child->Stop();
	const char *decoder = m_kind == SND_GUARD_VIDEO ? "Ogg Theora" : "Ogg Vorbis";
	if (!m_started)
		S_ConsolePrintfE("%s: the %s decoder failed on this file; not opened\n", m_what.c_str(), decoder);
	else
		S_ConsolePrintfE("%s: the %s decoder failed on this file after %llu %s; nothing past there is decoded\n",
		                 m_what.c_str(), decoder, (unsigned long long)m_passed,
		                 m_kind == SND_GUARD_VIDEO ? "bytes" : "frames");
}

// Reads the words that arrived (with `wait`, at least one byte, or the child's end, or `waitMs`
// passed): the count of bytes read, -1 when nothing more will come.
int SND_CGuardJob::Pump(bool wait, int waitMs)
{
	if (m_ended || m_died)
		return -1;
	uint8_t buf[65536]; // a head of a second comes in a few reads
	const int fd = m_child->Fd();
	std::memcpy(buf, m_partial, m_partialSize);
	const int n = fd >= 0 ? WIN_RecvSome(fd, buf + m_partialSize, sizeof buf - m_partialSize, m_child->Pid(), wait,
	                                     waitMs)
	                      : -1;
	if (n < 0) {
		Lost();
		return -1;
	}
	if (n > 0)
		m_stalled = false;
	const size_t have = m_partialSize + (size_t)n;
	size_t at = 0;
	while (!m_ended && !m_died) {
		if (m_inHead && at < have) {
			at += TakeHead(buf + at, have - at);
			continue;
		}
		if (m_inHead || at + 8 > have)
			break;
		uint64_t word;
		std::memcpy(&word, buf + at, 8);
		Take(word);
		at += 8;
	}
	m_partialSize = m_ended || m_died ? 0 : have - at;
	std::memcpy(m_partial, buf + at, m_partialSize);
	return m_died ? -1 : n;
}

// Tells the child to give the job up and reads what it sent until it has: true when it did
// within 100 ms (it is then ready for another job).
bool SND_CGuardJob::GiveUp()
{
	if (m_inHead)
		return false; // its words cannot be told from the rest of the head
	const int fd = m_child->Fd();
	if (!WIN_SendAll(fd, &kCancel, sizeof kCancel))
		return false;
	timespec t0;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	for (;;) {
		uint8_t buf[4096];
		std::memcpy(buf, m_partial, m_partialSize);
		const int n = WIN_RecvSome(fd, buf + m_partialSize, sizeof buf - m_partialSize, m_child->Pid(), false);
		if (n < 0)
			return false;
		const size_t have = m_partialSize + (size_t)n;
		size_t at = 0;
		for (; at + 8 <= have; at += 8) {
			uint64_t word;
			std::memcpy(&word, buf + at, 8);
			if (word == kEndCancelled)
				return at + 8 == have; // nothing may follow it
		}
		m_partialSize = have - at;
		std::memcpy(m_partial, buf + at, m_partialSize);
		timespec t;
		clock_gettime(CLOCK_MONOTONIC, &t);
		if ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000 > 100)
			return false;
		if (n == 0) {
			pollfd p = {fd, POLLIN, 0};
			poll(&p, 1, 10);
		}
	}
}

bool SND_CGuardJob::WaitFor(uint64_t mark, int waitMs)
{
	while (Pump(false) > 0) {
	}
	const auto covered = [&] { return m_started && m_passed >= mark; };
	if (waitMs < 0) {
		while (!covered() && Pump(true) >= 0) {
		}
	} else if (!covered() && !m_stalled) {
		// At most `waitMs` in all; a child that sent nothing in that time is stalled, and is not
		// waited for again until it has sent something.
		timespec t0, t;
		clock_gettime(CLOCK_MONOTONIC, &t0);
		for (;;) {
			clock_gettime(CLOCK_MONOTONIC, &t);
			const long long left = waitMs - ((t.tv_sec - t0.tv_sec) * 1000LL + (t.tv_nsec - t0.tv_nsec) / 1000000);
			const int n = left > 0 ? Pump(true, (int)left) : 0;
			if (n < 0 || covered())
				break;
			if (n == 0) {
				m_stalled = !m_ended && !m_died;
				break;
			}
		}
	}
	if (covered())
		return true;
	return m_ended && !m_refused;
}

uint64_t SND_CGuardJob::Limit()
{
	while (Pump(false) > 0) {
	}
	return m_ended ? UINT64_MAX : m_started ? m_passed : 0;
}

SND_guard_head_s *SND_CGuardJob::Head()
{
	while (!m_started && Pump(true) >= 0) {
	}
	return m_kind == SND_GUARD_VORBIS && m_started ? &m_head : nullptr;
}

SND_guard_stats_s SND_GuardStats()
{
	SND_guard_stats_s now = stats;
	now.pid = decoder.Pid();
	return now;
}

void SND_GuardForgetVerdicts()
{
	goodFiles.clear();
	refusedFiles.clear();
	badFiles.clear();
}
