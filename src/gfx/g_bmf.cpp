// g_bmf.cpp: the binary scene format reader and loader.
// Every length from the file is checked against the bytes left before anything is taken for
// it, so a damaged length cannot ask for gigabytes; a read that runs out of bytes ends the file
// there, keeping the records completed before.
#include "gfx/g_bmf.h"

#include "base/T_memalloc.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The reader's location line names the loader's source module, as log readers know it.
#define BMF_LOG_AT()                                                                                         \
	S_ConsolePrintfE("l:%d f:%s file:%s \n", __LINE__, S_QualifiedFunc(__PRETTY_FUNCTION__),                 \
	                 "gs_epc_meshloader")

// A tag read inside a record (or the file); when the data has ended: the location line,
// "Reading Type\n" and `ret` from the reader.
#define BMF_SUBTAG_OR_RETURN(tag, ret)                                                                       \
	do {                                                                                                     \
		if (!Type(tag)) {                                                                                    \
			BMF_LOG_AT();                                                                                    \
			S_ConsolePrintfE("Reading Type\n");                                                              \
			return ret;                                                                                      \
		}                                                                                                    \
	} while (0)

// ---- records ------------------------------------------------------------------------------------

bmf_raw_s::bmf_raw_s(const bmf_raw_s &o) : f(o.f), name(o.name)
{
	if (o.data && o.f.size) {
		data = (uint8_t *)g_memWork.Malloc((int)o.f.size);
		if (data)
			memcpy(data, o.data, o.f.size);
		else
			f.size = 0; // the size always matches the data held
	} else
		f.size = 0;
}

bmf_raw_s &bmf_raw_s::operator=(const bmf_raw_s &o)
{
	if (this != &o) {
		bmf_raw_s copy(o);
		FreeData();
		f = copy.f;
		name = copy.name;
		data = copy.data;
		copy.data = nullptr;
	}
	return *this;
}

bmf_raw_s::~bmf_raw_s()
{
	FreeData();
}

void bmf_raw_s::FreeData()
{
	if (data && !view)
		g_memWork.Free(data);
	data = nullptr;
	view = false;
}

void CBmfScene::Clear()
{
	memset(header, 0, sizeof header);
	frameTime = 0;
	objects.RemoveAll();
	materials.RemoveAll();
	lights.RemoveAll();
	cameras.RemoveAll();
	raws.RemoveAll();
	notes.RemoveAll();
	m_rawIndex.clear();
	m_rawIndexed = 0;
	for (void *b : m_bytes)
		free(b);
	m_bytes.clear();
}

void CBmfScene::HoldBytes(void *block)
{
	if (block)
		m_bytes.push_back(block);
}

const uint8_t *CBmfScene::FindRaw(uint32_t id, uint32_t *size) const
{
	if (size)
		*size = 0;
	if (id == 0)
		return nullptr;
	// A mesh looks up five blocks per descriptor: a scan per lookup would grow with the square
	// of the file.
	if (m_rawIndexed != raws.GetSize() || m_rawIndex.size() != (size_t)raws.GetSize()) {
		m_rawIndex.clear();
		m_rawIndex.reserve((size_t)raws.GetSize());
		for (int i = 0; i < raws.GetSize(); i++)
			m_rawIndex.emplace_back(raws[i].f.id, i);
		std::sort(m_rawIndex.begin(), m_rawIndex.end()); // equal ids: the first in file order first
		m_rawIndexed = raws.GetSize();
	}
	const auto it = std::lower_bound(m_rawIndex.begin(), m_rawIndex.end(), std::make_pair(id, 0));
	if (it == m_rawIndex.end() || it->first != id)
		return nullptr;
	const bmf_raw_s &r = raws[it->second];
	if (size)
		*size = r.f.size;
	return r.data;
}

// ---- primitive reads ------------------------------------------------------------------------

bool CBmfRead::Type(bmf_tag_s &tag)
{
	if (m_hasBack) {
		tag = m_back;
		m_hasBack = false;
		return true;
	}
	uint8_t b[8];
	if (m_ended || m_stream->Read(8, b)) {
		m_ended = true;
		BMF_LOG_AT();
		S_ConsolePrintfE("CBmfRead Type\n");
		return false;
	}
	tag.type = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
	tag.length = (uint32_t)b[4] | (uint32_t)b[5] << 8 | (uint32_t)b[6] << 16 | (uint32_t)b[7] << 24;
	return true;
}

bool CBmfRead::Data(void *dst, uint32_t n)
{
	if (m_ended || m_stream->Read(n, dst)) {
		m_ended = true;
		BMF_LOG_AT();
		S_ConsolePrintfE("CBmfRead Type\n");
		return false;
	}
	return true;
}

bool CBmfRead::Skip(uint32_t n)
{
	if (m_ended || n > m_stream->Left()) {
		m_ended = true;
		BMF_LOG_AT();
		S_ConsolePrintfE("CBmfRead Type\n");
		return false;
	}
	uint8_t sink[256];
	while (n) {
		const uint32_t k = n < sizeof sink ? n : (uint32_t)sizeof sink;
		m_stream->Read(k, sink);
		n -= k;
	}
	return true;
}

bool CBmfRead::Name(TCString &out, uint32_t length)
{
	if (m_ended || length > m_stream->Left()) {
		m_ended = true;
		BMF_LOG_AT();
		S_ConsolePrintfE("CBmfRead Name\n");
		return false;
	}
	// Names are short: they pass through the stack; longer texts take a block from the pool.
	char local[256];
	char *block = length < sizeof local ? local
	              : length < 0x7FFFFFFF ? (char *)g_memWork.Malloc((int)length + 1)
	                                    : nullptr;
	if (!block)
		return Skip(length); // no memory: the field stays as it was
	m_stream->Read(length, block);
	block[length] = 0; // the text ends at its first zero byte, or here
	out.Set(block);
	if (block != local)
		g_memWork.Free(block);
	return true;
}

bool CBmfRead::Fixed(void *dst, uint32_t size)
{
	uint8_t b[BMF_HEADER_SIZE > 172 ? BMF_HEADER_SIZE : 172];
	if (size > sizeof b || !Data(b, size))
		return false;
	// Little-endian 32-bit fields, one by one.
	uint8_t *out = (uint8_t *)dst;
	for (uint32_t i = 0; i < size; i += 4) {
		const uint32_t w =
		    (uint32_t)b[i] | (uint32_t)b[i + 1] << 8 | (uint32_t)b[i + 2] << 16 | (uint32_t)b[i + 3] << 24;
		memcpy(out + i, &w, 4);
	}
	return true;
}

// ---- records ------------------------------------------------------------------------------------

template <class Block>
bool CBmfRead::SubTags(TCString &name, uint32_t blockType, BmfCutPolicy cut, Block block)
{
	const bool cutAnswer = cut == BMF_KEEP_CUT;
	for (;;) {
		bmf_tag_s t;
		BMF_SUBTAG_OR_RETURN(t, cutAnswer);
		if (t.type == BMF_TAG_END)
			return true;
		if (t.type == BMF_VALUE) {
			if (!Name(name, t.length))
				return cutAnswer;
		} else if (blockType && t.type == blockType) {
			if (!block(t))
				return cutAnswer;
		} else {
			BMF_LOG_AT();
			S_ConsolePrintfE("Not expected type %d\n", (int)t.type);
			return false;
		}
	}
}

bool CBmfRead::Objects(bmf_object_s &r)
{
	if (!Fixed(&r.f, sizeof r.f))
		return true; // kept with a zero fixed part
	r.name.Free();
	r.materials.SetMax(0);
	return SubTags(r.name, BMF_OBJECT_MATERIALS, BMF_KEEP_CUT, [&](const bmf_tag_s &t) {
		if (t.length > m_stream->Left()) {
			Skip(t.length); // logs: the data has ended
			return false;
		}
		uint8_t *block = t.length && t.length < 0x7FFFFFFF ? (uint8_t *)g_memWork.Malloc((int)t.length) : nullptr;
		if (!block)
			return Skip(t.length);
		m_stream->Read(t.length, block);
		for (uint32_t i = 0; i + 4 <= t.length; i += 4)
			r.materials.Add((uint32_t)block[i] | (uint32_t)block[i + 1] << 8 | (uint32_t)block[i + 2] << 16 |
			                (uint32_t)block[i + 3] << 24);
		g_memWork.Free(block);
		return true;
	});
}

bool CBmfRead::Materials(bmf_material_s &r)
{
	static const char *const keys[] = {"_NamE_", "_DiifF_mAp_", "_sPECUlar_maP_", "_DISplacement_MaP_",
	                                   "_Bump_MaP_"};
	if (!Fixed(&r.f, sizeof r.f))
		return true;
	for (;;) {
		bmf_tag_s t;
		BMF_SUBTAG_OR_RETURN(t, true);
		if (t.type == BMF_TAG_END)
			return true;
		if (t.type != BMF_KEY) {
			BMF_LOG_AT();
			S_ConsolePrintfE("Not expected type %d\n", (int)t.type);
			return false;
		}
		TCString key;
		if (!Name(key, t.length))
			return true;
		TCString *slot = nullptr;
		for (int k = 0; k < 5 && !slot; k++)
			if (key.Compare(keys[k]) == 0)
				slot = k == 0 ? &r.name : &r.maps[k == 4 ? BMF_MAP_BUMP : k - 1];
		bmf_tag_s v;
		if (!slot) {
			// An unknown key drops the material: its value is not taken as a key's and ends it.
			// The value and the rest of the material are passed over to its end tag rather than
			// read as tags.
			S_ConsolePrintfI("MAP TYPE NOT FOUND\n");
			BMF_SUBTAG_OR_RETURN(v, false);
			if (v.type == BMF_TAG_END)
				return false;
			BMF_LOG_AT();
			S_ConsolePrintfE("Not expected type %d\n", (int)v.type);
			if (Skip(v.length))
				SkipToEnd();
			return false;
		}
		BMF_SUBTAG_OR_RETURN(v, true);
		if (v.type != BMF_VALUE) {
			// Swallowed with its payload: the slot stays empty. An end tag still ends the material.
			if (v.type == BMF_TAG_END)
				return true;
			if (!Skip(v.length))
				return true;
			continue;
		}
		if (!Name(*slot, v.length))
			return true;
	}
}

void CBmfRead::SkipToEnd()
{
	for (;;) {
		bmf_tag_s t;
		if (!Type(t) || t.type == BMF_TAG_END || !Skip(t.length))
			return;
	}
}

bool CBmfRead::Lights(bmf_light_s &r)
{
	if (!Fixed(&r.f, sizeof r.f))
		return true;
	return SubTags(r.name, 0, BMF_DROP_CUT, [](const bmf_tag_s &) { return false; });
}

bool CBmfRead::Cams(bmf_camera_s &r)
{
	if (!Fixed(&r.f, sizeof r.f))
		return false;
	return SubTags(r.name, 0, BMF_DROP_CUT, [](const bmf_tag_s &) { return false; });
}

bool CBmfRead::Raw(bmf_raw_s &r)
{
	if (!Fixed(&r.f, sizeof r.f))
		return false;
	r.name.Free();
	r.FreeData();
	uint32_t held = 0; // bytes of data read
	const bool ended = SubTags(r.name, BMF_RAW_DATA, BMF_DROP_CUT, [&](const bmf_tag_s &t) {
		if (t.length > m_stream->Left()) {
			Skip(t.length); // logs: the data has ended
			return false;
		}
		r.FreeData(); // a second data tag replaces the first
		held = 0;
		if (t.length == 0)
			return true;
		if (m_view == m_stream && m_view) {
			// The bytes stay where they are (checked above to be there); the scene holds them.
			r.data = const_cast<uint8_t *>(m_view->Data()) + m_view->Position();
			r.view = true;
			m_views++;
			Skip(t.length);
			held = t.length;
			return true;
		}
		r.data = t.length < 0x7FFFFFFF ? (uint8_t *)g_memWork.Malloc((int)t.length) : nullptr;
		if (!r.data)
			return Skip(t.length);
		m_stream->Read(t.length, r.data);
		held = t.length;
		return true;
	});
	if (!ended)
		return false;
	// The size field is cut to the data delivered, so consumers never read past it.
	if (r.f.size > held)
		r.f.size = held;
	if (!r.data)
		r.f.size = 0;
	return true;
}

bool CBmfRead::Notes(bmf_note_s &r)
{
	if (!Fixed(&r.owner, 4))
		return false;
	for (;;) {
		bmf_tag_s t;
		BMF_SUBTAG_OR_RETURN(t, false);
		if (t.type == BMF_TAG_END)
			return true;
		if (t.type != BMF_NOTE_KEY) {
			BMF_LOG_AT();
			S_ConsolePrintfE("Not expected type %d[0x%x]\n", (int)t.type, t.type);
			return false;
		}
		bmf_note_key key;
		// The time holds 4 bytes: a shorter payload leaves the rest 0, a longer one is skipped.
		uint8_t b[4] = {0, 0, 0, 0};
		const uint32_t n = t.length < 4 ? t.length : 4;
		if (!Data(b, n) || !Skip(t.length - n))
			return false;
		const uint32_t w = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
		memcpy(&key.time, &w, 4);
		bmf_tag_s v;
		BMF_SUBTAG_OR_RETURN(v, false);
		if (v.type == BMF_VALUE) {
			if (!Name(key.text, v.length))
				return false;
		} else if (v.type == BMF_TAG_END) {
			PutBack(v); // the end still closes the track
		} else if (!Skip(v.length)) { // any other tag is swallowed with its payload
			return false;
		}
		r.keys.Add(key);
	}
}

// ---- the file ------------------------------------------------------------------------------

// A record is read straight into a new last element (fixed part zero), which is taken off again
// when its reader drops it; the bulk of a file (raw blocks) is never copied between records.
template <class R> static void ReadRecord(CBmfRead &rd, bool (CBmfRead::*fn)(R &), CGrowableArray<R> &to)
{
	if (FAILED(to.Add(R()))) {
		R r; // no room to append: read (and so pass over) the record all the same
		(rd.*fn)(r);
		return;
	}
	if (!(rd.*fn)(to[to.GetSize() - 1]))
		to.SetSize(to.GetSize() - 1);
}

bool CBmfRead::Read(CBmfScene *scene, CIOBase *stream)
{
	m_stream = stream;
	m_hasBack = false;
	m_ended = false;
	uint8_t b[8];
	if (stream->Read(8, b)) {
		S_ConsolePrintfE("Wrong Header\n");
		return false;
	}
	const uint32_t first = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
	if (first != BMF_TAG_BEGIN) {
		S_ConsolePrintfE("Wrong Header 0x%x != 0x%x\n", BMF_TAG_BEGIN, first);
		return false;
	}
	uint32_t words[5];
	if (stream->Left() < BMF_HEADER_SIZE || !Fixed(words, BMF_HEADER_SIZE)) {
		S_ConsolePrintfE("Wrong Header\n");
		return false;
	}
	memcpy(scene->header, words, 16);
	memcpy(&scene->frameTime, &words[4], 4);

	for (;;) {
		bmf_tag_s t;
		BMF_SUBTAG_OR_RETURN(t, true);
		switch (t.type) {
		case BMF_TAG_END:
			return true;
		case BMF_OBJECT:
			ReadRecord(*this, &CBmfRead::Objects, scene->objects);
			break;
		case BMF_MATERIAL:
			ReadRecord(*this, &CBmfRead::Materials, scene->materials);
			break;
		case BMF_LIGHT:
			ReadRecord(*this, &CBmfRead::Lights, scene->lights);
			break;
		case BMF_CAMERA:
			ReadRecord(*this, &CBmfRead::Cams, scene->cameras);
			break;
		case BMF_RAW:
			ReadRecord(*this, &CBmfRead::Raw, scene->raws);
			break;
		case BMF_NOTES:
			ReadRecord(*this, &CBmfRead::Notes, scene->notes);
			break;
		default:
			// Types 0, 1 and 8 to 34 (sub-tags out of place too): only the 8-byte tag is passed
			// over and reading goes on inside it, so a tag can wrap records.
			if (t.type > BMF_VALUE)
				return false;
			S_ConsolePrintfI("Skip type %d\n", (int)t.type);
			break;
		}
		if (m_ended) // the data ran out inside the record: the file ends there
			return true;
	}
}

// ---- loading --------------------------------------------------------------------------------

// The reader's result is not the load's: a file found but without the begin tag and header
// loads as an empty scene (logged "Wrong Header").
// With `own`, the scene takes the stream's bytes and its raw blocks point into them (the bulk
// of a file is not copied again).
static bool ReadStream(CBmfScene *scene, CIOMemory *s, bool own)
{
	CBmfRead rd;
	if (own)
		rd.ViewRawData(s);
	rd.Read(scene, s);
	if (rd.RawViews())
		scene->HoldBytes(s->Detach());
	return true;
}

bool BmfSceneLoadMemory(CBmfScene *scene, const void *data, uint32_t size, const char *name)
{
	CIOMemory s;
	if (size && s.Write(size, data) != 0)
		return false;
	s.ResetPosition();
	const bool ok = ReadStream(scene, &s, true);
	scene->name = name;
	return ok;
}

// The file into the stream, opened once for its size and its bytes. One that cannot be opened
// logs as a size lookup does and adds nothing; a failed read logs and leaves zeros, as does the
// part of a short read that was not read.
static void LoadDiskFile(CIOMemory *s, const char16_t *path)
{
	HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
	                       nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		SYS_FILE_LOG_AT(545, "SYS_FileGetSize");
		S_ConsolePrintfE(u" Cannot find file to load:%s\n", path);
		return;
	}
	const DWORD size = GetFileSize(f, nullptr);
	uint8_t *at = size && size != INVALID_FILE_SIZE ? s->Reserve(size) : nullptr;
	DWORD read = 0;
	if (at && !ReadFile(f, at, size, &read, nullptr)) {
		SYS_FILE_LOG_AT(356, "SYS_FileLoadRaw");
		S_ConsolePrintfE(u"Cannot Load File %s [last erro = %d]\n", path, (int)GetLastError());
		read = 0;
	}
	if (at && read < size)
		memset(at + read, 0, size - read);
	CloseHandle(f);
}

bool BmfSceneLoad(CBmfScene *scene, const char16_t *name, CIOMemory *stream)
{
	void *where = nullptr;
	unsigned entrySize = 0;
	const int found = g_fileSearch.Find(name, &where, &entrySize);
	if (found == SYS_CFileSearch::FOUND_NONE) {
		S_ConsolePrintfE(u"BmfSceneLoad NOT FOUND: %s\n", name);
		return false;
	}
	CIOMemory local;
	CIOMemory *s = stream ? stream : &local;
	s->ResetPosition();
	if (found == SYS_CFileSearch::FOUND_DISK) {
		LoadDiskFile(s, (const char16_t *)where);
	} else {
		if (entrySize == 0)
			return true;
		const CMultiFile *mf = (const CMultiFile *)where;
		void *buf = nullptr;
		unsigned got = 0;
		if (!mf->Load(name, &buf, &got))
			S_ConsolePrintfE(u"From MULTI FILE Load%s  sssize%d size%d\n", name, (int)got, (int)entrySize);
		if (buf) {
			uint8_t *at = s->Reserve(got);
			if (at)
				memcpy(at, buf, got);
			SYS_FileFree(&buf);
		}
	}
	const bool ok = ReadStream(scene, s, s == &local);
	scene->name = TCString(name);
	return ok;
}
