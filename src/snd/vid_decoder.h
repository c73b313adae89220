// vid_decoder.h: the video player: Ogg files with one Theora picture stream and an optional
// Vorbis sound stream, decoded into textures, the sound played through one looping one-second
// DirectSound buffer whose play position drives the video clock. 256 stream records and 256
// decoder slots, numbered by the scripts. Subsystem: sound and video. Main thread only.
#pragma once

#include "base/T_string.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win_types.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <cstdio>

struct IDirect3DTexture9;
class SND_CGuardJob;

#define VID_SLOTS 256
#define VID_CHUNK 16384
#define VID_FRAGMENT 8192
#define VID_MAX_SIDE 8192 // widest and tallest picture accepted

// One input file of a video: a file on disk (read whole when first opened), or one held in memory.
struct TStream
{
	uint8_t inMemory = 0;
	// The bytes: held in memory, or (a record on disk) the file read whole when first opened.
	void *data = nullptr;
	uint32_t size = 0;
	TCStringW name;
	// The memory file that holds `data` when it is mapped from one (-1: a plain block): the
	// guarded decode child reads the same pages, without a copy.
	int memFile = -1;

	TStream() = default;
	~TStream() { Close(); }
	TStream(const TStream &) = delete;
	TStream &operator=(const TStream &) = delete;

	// Finds `name` through the file search list: on disk the path is kept (or, with
	// `inMemory`, the file is read whole); in an archive the entry is loaded into memory.
	// 0 on success, 1 when it is not found or cannot be loaded. The record is closed first.
	int Open(const char16_t *name, bool inMemory);
	// Takes `size` bytes of caller memory as an in-memory stream (copied). 0, or 1 when empty.
	int OpenMemory(const void *bytes, uint32_t size);
	// Reads the kept path's file whole, once (a file that is not a regular file is refused);
	// nothing for an in-memory record. 0 or 1.
	int OpenFile();
	// Closes the file, frees the data and empties the record. 0.
	int Close();
	// Nothing to do: the bytes are in memory, read from the start by each opening. 0.
	int Rewind();
};

class VID_CDecoder
{
  public:
	VID_CDecoder() = default;
	~VID_CDecoder();
	VID_CDecoder(const VID_CDecoder &) = delete;
	VID_CDecoder &operator=(const VID_CDecoder &) = delete;

	// Binds the stream record `slot`, keeps the loop flag, drops the sound and opens. 0 or 1.
	int SetStream(int slot, bool loop);
	// Binds a stream record directly (tests, fuzzing, benchmarks); as SetStream.
	int SetStreamRecord(TStream *stream, bool loop);
	// Points an existing decoder at another stream: reset, sound dropped (before SetStream).
	void Rebind(TStream *stream);
	// Reads every codec header and prepares the decoders. 0, or 1 (no Theora stream, the end
	// of the file inside the headers, a header that does not parse).
	int Open();
	// One step: -1 a picture is due now, 0 nothing due (also right after a loop restart), 2 the
	// file has ended (or the decoder is closed).
	int DecodeFrame();
	// Copies the current picture into level 0 of the texture kept at `place`: 0 (also when
	// there is no picture); 1 no place; 2 no texture; 3 no level description; 4 the level does
	// not lock; 5 the copy cannot fill the texture's format (VID_CanFill).
	int FrameToTexture(IDirect3DTexture9 **place);
	// The planes of the current picture; false when the decoder has none to give.
	bool Planes(struct VID_planes_s *out);
	void StopAudio();
	// Clears the codec states that were set up; without `keepSound` also releases the sound
	// and forgets the stream.
	void Close(bool keepSound);
	// Rewinds the stream and returns to the state before Open, keeping the sound buffer.
	void Reset();
	// The one-second buffer for the Vorbis track, when there is a sound device.
	void CreateAudioBuffer();
	void ReleaseAudio();
	void DropAudio();
	// Seconds on the video clock.
	double GetTime();

	// Before a device reset: the sound buffer is released, the decoder remembers it had one.
	void ReleaseForReset();
	// After a device reset: a new buffer when it had one, started again from its beginning.
	void RecreateAfterReset();

	int Width() const { return m_width; }
	int Height() const { return m_height; }
	double FramesPerSecond() const { return m_fps; }
	int Channels() const { return m_vorbisHeaders ? m_vorbisInfo.channels : 0; }
	long Rate() const { return m_vorbisHeaders ? m_vorbisInfo.rate : 0; }
	bool HasTheora() const { return m_theoraHeaders != 0; }
	bool HasVorbis() const { return m_vorbisHeaders != 0; }
	IDirectSoundBuffer *SoundBuffer() const { return m_soundBuffer; }
	uint32_t BufferSize() const { return m_bufferSize; }
	uint32_t FragmentSize() const { return m_fragmentSize; }
	int PostLevel() const { return m_ppLevel; }
	int PostMax() const { return m_ppMax; }
	double PictureTime() const { return m_pictureTime; }
	int SamplesPlayed() const { return m_samplesPlayed; }
	bool Playing() const { return m_playing != 0; }

	uint32_t textureId = 0; // the texture resource that receives the pictures (0: none)

  private:
	// Feeds the next piece the guarded child has decoded (waiting at most `waitMs` when 0 or
	// more); the bytes fed.
	int ReadChunk(int waitMs = -1);
	bool AtEnd() const;
	void QueuePage(ogg_page *page);
	void PumpAudio();
	void WriteAudio(const void *bytes, uint32_t count);
	void SyncClockToAudio();
	void ClearCodecs();
	// No sound track, a fragment in hand, or the sound has nowhere to go (it is then decoded and dropped).
	bool FragmentReady() const { return !m_vorbisHeaders || m_audioReady || !m_soundBuffer; }

	// Every codec state starts zeroed.
	ogg_sync_state m_sync{};
	ogg_page m_page{};
	ogg_stream_state m_vorbisStream{}, m_theoraStream{};
	theora_info m_theoraInfo{};
	theora_comment m_theoraComment{};
	theora_state m_theoraState{};
	vorbis_info m_vorbisInfo{};
	vorbis_dsp_state m_vorbisDsp{};
	vorbis_block m_vorbisBlock{};
	vorbis_comment m_vorbisComment{};
	ogg_packet m_packet{};
	int m_theoraHeaders = 0, m_vorbisHeaders = 0;
	int m_running = 0;
	int m_width = 0, m_height = 0;
	double m_fps = 0;
	TStream *m_stream = nullptr;
	// The child decoding the stream ahead (snd_guard.h): bytes are read only once it has
	// decoded them, and where it died the file ends.
	SND_CGuardJob *m_guard = nullptr;
	uint32_t m_readPos = 0; // bytes read from the stream since its start
	uint32_t m_lastPlayCursor = 0;
	int m_samplesPlayed = 0;
	uint8_t m_loop = 0;
	int m_pictureReady = 0;
	double m_pictureTime = 0;
	int m_audioFill = 0, m_audioReady = 0;
	int16_t *m_staging = nullptr;
	uint32_t m_writeOffset = 0;
	int m_playing = 0;
	int m_ppMax = 0, m_ppLevel = 0, m_ppStep = 0;
	uint32_t m_bufferSize = 0, m_fragmentSize = VID_FRAGMENT;
	int64_t m_startTime = -1;
	IDirectSoundBuffer *m_soundBuffer = nullptr;
	bool m_hadBuffer = false;
	// Which codec states are set up, so that only those are cleared.
	bool m_syncInit = false, m_infoInit = false, m_theoraDecInit = false, m_vorbisDecInit = false;
	bool m_open = false; // Open returned 0 and nothing closed it since
};

extern TStream g_vidStreams[VID_SLOTS];
extern VID_CDecoder *g_vidDecoders[VID_SLOTS];

// Seconds and microseconds since 1970 from the system file time.
void VID_GetTimeOfDay(int64_t *seconds, int64_t *microseconds);
// Tests and benchmarks: the wall clock in milliseconds comes from `clock` (null: the system's).
void VID_SetWallClock(int64_t (*clock)());
// The DirectSound volume of a video's sound: silence when the "fx" switch is 0, else the fx master.
LONG SND_GetVideoVolumeDS();

// 24-bit colour of one (Y, Cb, Cr) sample, 0x00RRGGBB, with 20 fraction bits, centre 127.
uint32_t VID_YCbCrToRGB(int y, int cb, int cr);
// One picture from its planes into pixels of `format` (22, 23, 24; others: nothing, false).
struct VID_planes_s
{
	int yWidth, yHeight, yStride, uvWidth, uvHeight, uvStride;
	const uint8_t *y, *u, *v;
};
// True for the texture formats a picture is copied into: X8R8G8B8, A8R8G8B8 (alpha opaque),
// R5G6B5, X1R5G5B5.
bool VID_CanFill(uint32_t format);
bool VID_PlanesToPixels(const VID_planes_s &p, int width, int height, uint32_t format, uint8_t *bits,
                        int pitch);

// Every decoder with a sound buffer releases it (before a device reset) / makes it again.
void VID_ReleaseAudioBuffers();
void VID_CreateAudioBuffers();
// Frees every decoder (exit) and closes every stream.
void VID_DeleteAllDecoders();

// The _Sys entries' calls (slots already checked to be 0..255).
int VID_StreamOpen(int stream, const char16_t *path, bool inMemory);
void VID_StreamClose(int stream);
int VID_DecodeOpen(int stream, int decoder, bool loop, int *width, int *height, float *fps);
int VID_DecodeFrame(int decoder);
// True when the picture was copied (FrameToTexture gave 0). A texture whose format the copy
// cannot fill gives false and one logged line naming the texture and its format (once for each
// decoder and texture).
bool VID_DecodeFrameShow(int decoder);
// `texture` is the texture resource record; false without a decoder.
bool VID_DecodeSetTexture(int decoder, void *texture);
void VID_DecodeStop(int decoder);
void VID_DecodeClose(int decoder);
