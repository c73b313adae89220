// snd_guard.cpp: the guarded decode child (see snd_guard.h).
// Sound and video. The child is a restartable server (WIN_CChildServer), as the shader
// compiler's; it runs the same library calls the sound loader and the video player
// make, to the end of the file. A request it does not answer is a file that killed it.
#include "snd/snd_guard.h"

#include "platform/win32/win_child.h"
#include "sys/dbg_console.h"
#include "sys/s_md5.h"

#include <theora/theora.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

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

// The sound loader's calls: open, format, length, ov_read to the end (holes skipped, at most
// 64 of them), and the stream reader's seeks. With `pcm`, the decoded frames are kept.
bool VorbisRun(const uint8_t *data, size_t size, uint64_t maxBytes, SND_guarded_pcm_s *out, bool keep)
{
	MemCursor cur = {data, size, 0};
	OggVorbis_File vf;
	if (ov_open_callbacks(&cur, &vf, nullptr, 0, memCallbacks) != 0)
		return false;
	bool ok = false;
	// vorbisfile leaves a chained file at its last stream once opened: back to the first.
	if (ov_seekable(&vf))
		ov_pcm_seek(&vf, 0);
	vorbis_info *vi = ov_info(&vf, -1);
	const ogg_int64_t frames = ov_pcm_total(&vf, -1);
	if (vi && vi->channels >= 1 && vi->channels <= 2 && vi->rate > 0 && frames > 0 &&
	    (uint64_t)frames * (uint64_t)vi->channels * 2 <= maxBytes) {
		out->channels = (unsigned)vi->channels;
		out->rate = (unsigned)vi->rate;
		out->frames = (uint64_t)frames;
		const size_t bytes = (size_t)frames * out->channels * 2;
		std::vector<uint8_t> scratch;
		if (keep)
			out->pcm.assign(bytes, 0);
		else
			scratch.resize(65536);
		size_t done = 0;
		int holes = 0;
		for (;;) {
			int section = 0;
			char *dst = keep ? (char *)out->pcm.data() + done : (char *)scratch.data();
			const size_t room = keep ? bytes - done : scratch.size();
			if (room == 0)
				break;
			const long got = ov_read(&vf, dst, room > 65536 ? 65536 : (int)room, 0, 2, 1, &section);
			if (got == 0)
				break;
			if (got < 0) {
				if (++holes > 64)
					break;
				continue;
			}
			if (keep) {
				// A chained stream in another format is not kept as this one (the rest stays
				// silent); a check reads on to the end.
				const vorbis_info *now = ov_info(&vf, section);
				if (!now || now->channels != vi->channels || now->rate != vi->rate) {
					std::memset(dst, 0, (size_t)got);
					break;
				}
				done += (size_t)got;
			}
		}
		// The stream reader rewinds, seeks and tells.
		if (!keep && ov_seekable(&vf)) {
			ov_pcm_seek(&vf, frames / 2);
			int section = 0;
			ov_read(&vf, (char *)scratch.data(), 4096, 0, 2, 1, &section);
			ov_pcm_tell(&vf);
			ov_pcm_seek(&vf, 0);
		}
		ok = true;
	}
	ov_clear(&vf);
	return ok;
}

// The video player's calls: the beginning-of-stream pages name a Theora and a Vorbis stream,
// their headers, then every packet decoded (pictures taken out, sound read out).
bool VideoRun(const uint8_t *data, size_t size)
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

	auto feed = [&]() -> bool {
		if (pos >= size)
			return false;
		const size_t n = std::min<size_t>(4096, size - pos);
		char *buf = ogg_sync_buffer(&sync, (long)n);
		if (!buf)
			return false;
		memcpy(buf, data + pos, n);
		pos += n;
		ogg_sync_wrote(&sync, (long)n);
		return true;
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
			if (!feed())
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
// also channels, rate (u32 each), frames (u64) and the PCM.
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
		SND_guarded_pcm_s pcm;
		bool ok = false;
		if (kind == REQ_VORBIS_PCM || kind == SND_GUARD_VORBIS)
			ok = VorbisRun(bytes, data.size(), limit, &pcm, kind == REQ_VORBIS_PCM);
		else if (kind == SND_GUARD_VIDEO)
			ok = VideoRun(bytes, data.size());
		const uint8_t flag = ok ? 1 : 0;
		if (!WIN_SendAll(fd, &flag, 1))
			return;
		if (ok && kind == REQ_VORBIS_PCM) {
			const uint32_t head[2] = {pcm.channels, pcm.rate};
			if (!WIN_SendAll(fd, head, sizeof head) || !WIN_SendAll(fd, &pcm.frames, sizeof pcm.frames) ||
			    !WIN_SendAll(fd, pcm.pcm.data(), pcm.pcm.size()))
				return;
		}
	}
}

// ---- the parent's side ---------------------------------------------------------------------

WIN_CChildServer decoder("decode", Serve);
SND_guard_stats_s stats;
std::set<std::string> goodFiles, refusedFiles, badFiles; // digests with the kind in front

// Sends one request and reads its flag; false when the child could not be started or died on it
// (counted; a new one starts with the next request).
bool Ask(uint32_t kind, uint64_t limit, const void *data, size_t size, uint8_t *ok)
{
	stats.decodes++;
	if (!decoder.Request({WIN_Field(&kind, sizeof kind), WIN_Field(&limit, sizeof limit), WIN_Block(data, size)}) ||
	    !decoder.Answer(ok, 1)) {
		stats.deaths++;
		return false;
	}
	return true;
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
	if (!Ask(REQ_VORBIS_PCM, maxBytes, data, size, &ok)) {
		badFiles.insert(key);
		S_ConsolePrintfE("%s: the Ogg Vorbis decoder failed on this file; not loaded\n", what ? what : "");
		return false;
	}
	if (!ok)
		return false;
	uint32_t head[2];
	uint64_t frames = 0;
	if (!decoder.Answer(head, sizeof head) || !decoder.Answer(&frames, sizeof frames)) {
		return false;
	}
	if (head[0] < 1 || head[0] > 2 || frames * head[0] * 2 > maxBytes) {
		decoder.Stop();
		return false;
	}
	out->channels = head[0];
	out->rate = head[1];
	out->frames = frames;
	out->pcm.resize((size_t)(frames * head[0] * 2));
	if (!decoder.Answer(out->pcm.data(), out->pcm.size())) {
		*out = SND_guarded_pcm_s();
		return false;
	}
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
		if (Ask((uint32_t)kind, ~0ull, data, size, &ok)) {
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
