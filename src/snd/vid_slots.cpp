// vid_slots.cpp: the 256 stream and decoder slots as the scripts and the resource manager use them.
#include "snd/vid_decoder.h"

#include "base/T_string.h"
#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "platform/dxut/DXUTmisc.h"
#include "sys/dbg_console.h"

// The texture id each decoder last logged an unfillable format for (one line, not one a frame).
static uint32_t s_formatLogged[VID_SLOTS];

// A slot out of range and an empty slot both give null, so callers need one test.
static VID_CDecoder *Decoder(int slot)
{
	return slot >= 0 && slot < VID_SLOTS ? g_vidDecoders[slot] : nullptr;
}

int VID_StreamOpen(int stream, const char16_t *path, bool inMemory)
{
	if (stream < 0 || stream >= VID_SLOTS)
		return 1;
	return g_vidStreams[stream].Open(path, inMemory);
}

void VID_StreamClose(int stream)
{
	if (stream >= 0 && stream < VID_SLOTS)
		g_vidStreams[stream].Close();
}

int VID_DecodeOpen(int stream, int decoder, bool loop, int *width, int *height, float *fps)
{
	*width = *height = 0;
	*fps = 0;
	if (stream < 0 || stream >= VID_SLOTS || decoder < 0 || decoder >= VID_SLOTS)
		return 1;
	TStream &s = g_vidStreams[stream];
	// Loaded before the decoder slot is touched: when this fails, a decoder already there keeps
	// its stream and state.
	if (s.OpenFile() != 0)
		return 1;
	// A reference, so a new decoder lands in the table. It stays there even when SetStream fails,
	// and the next open of the slot goes through Rebind, which drops the old sound first.
	VID_CDecoder *&d = g_vidDecoders[decoder];
	if (d)
		d->Rebind(&s);
	else
		d = new VID_CDecoder();
	if (d->SetStream(stream, loop) != 0)
		return 1;
	*width = d->Width();
	*height = d->Height();
	*fps = (float)d->FramesPerSecond();
	return 0;
}

int VID_DecodeFrame(int decoder)
{
	VID_CDecoder *d = Decoder(decoder);
	// An empty slot reports 0, nothing due, and not 2, which means the file has ended.
	return d ? d->DecodeFrame() : 0;
}

bool VID_DecodeFrameShow(int decoder)
{
	VID_CDecoder *d = Decoder(decoder);
	if (!d)
		return false;
	// The texture is looked up by id at each copy, so a removed resource is never touched.
	CRes *rec = d->textureId ? g_resManager.GetById(d->textureId, false) : nullptr;
	// The kind is checked before the cast to CResTexture below. Without a usable record the null
	// place makes FrameToTexture log and return 1, so the result is false.
	if (!rec || rec->kind != RES_TEXTURE)
		return d->FrameToTexture(nullptr) == 0;
	G_CTexture *tex = static_cast<CResTexture *>(rec)->texture;
	// Stands in for a texture record that has no texture object: FrameToTexture then returns 2
	// instead of 1.
	IDirect3DTexture9 *none = nullptr;
	const int r = d->FrameToTexture(tex ? tex->TextureField() : &none);
	// Result 5 comes only after a non-null texture was found, so tex needs no test here. One id is
	// kept for each slot, so switching to another unfillable texture logs again.
	if (r == 5 && s_formatLogged[decoder] != rec->id) {
		s_formatLogged[decoder] = rec->id;
		D3DSURFACE_DESC desc = {};
		tex->GetTexture()->GetLevelDesc(0, &desc);
		const TCString format(DXUTD3DFormatToString(desc.Format, false));
		const char *name = g_texManager.NameOf(static_cast<CResTexture *>(rec));
		S_LOG_ERR("VidDecodeFrameShow: texture %s is %s, a format video pictures are not copied into\n",
		          name ? name : "?", format.Str() ? format.Str() : "?");
	}
	return r == 0;
}

bool VID_DecodeSetTexture(int decoder, void *texture)
{
	VID_CDecoder *d = Decoder(decoder);
	if (!d || !texture)
		return false;
	// Only the id is kept, not the record.
	d->textureId = static_cast<CRes *>(texture)->id;
	return true;
}

void VID_DecodeStop(int decoder)
{
	if (VID_CDecoder *d = Decoder(decoder))
		d->StopAudio();
}

void VID_DecodeClose(int decoder)
{
	// The decoder object stays in its slot for the next VID_DecodeOpen; until then DecodeFrame
	// reports 2.
	if (VID_CDecoder *d = Decoder(decoder))
		d->Close(false);
}

void VID_ReleaseAudioBuffers()
{
	for (VID_CDecoder *d : g_vidDecoders)
		if (d)
			d->ReleaseForReset();
}

void VID_CreateAudioBuffers()
{
	for (VID_CDecoder *d : g_vidDecoders)
		if (d)
			d->RecreateAfterReset();
}

void VID_DeleteAllDecoders()
{
	// Decoders go first because they hold pointers to the stream records, whose data is freed
	// below. The reference lets the slot itself be nulled, so a later call finds it empty.
	for (VID_CDecoder *&d : g_vidDecoders) {
		delete d;
		d = nullptr;
	}
	for (TStream &s : g_vidStreams)
		s.Close();
}
