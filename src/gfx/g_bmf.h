// g_bmf.h: the binary scene format: its records, the scene data read from one file
// (CBmfScene), the reader (CBmfRead) and the loader (BmfSceneLoad) that fetches a file from disk
// or from a multi-file archive.
// Resources and scene assets. Files are little-endian, every field 32 bits. Main thread only.
#pragma once

#include "base/T_array.h"
#include "base/T_string.h"
#include "gfx/g_iomemory.h"
#include "platform/d3d9/d3d9types.h"
#include "platform/dxut/DXUTmisc.h"

#include <cstdint>
#include <utility>
#include <vector>

// Tag types.
#define BMF_TAG_BEGIN 0xBAC1C0DEu
#define BMF_TAG_END 0xC0DEBAC1u
#define BMF_OBJECT 2u
#define BMF_MATERIAL 3u
#define BMF_LIGHT 4u
#define BMF_CAMERA 5u
#define BMF_RAW 6u
#define BMF_NOTES 7u
#define BMF_NOTE_KEY 8u
#define BMF_RAW_DATA 9u
#define BMF_OBJECT_MATERIALS 10u
#define BMF_KEY 33u
#define BMF_VALUE 34u

#define BMF_HEADER_SIZE 20u

struct bmf_tag_s
{
	uint32_t type = 0;
	uint32_t length = 0;
};

// A mesh descriptor: raw-block ids (0: absent). Present when info is non-zero.
struct bmf_mesh_desc_s
{
	uint32_t index16, index32, attributes, info, vertices;
};

// The fixed parts, as stored (every field 4 bytes, no padding).
struct bmf_object_fixed_s
{
	uint32_t id, parent, noteTrack, unused0;
	uint32_t posTrack, rotTrack, scaleTrack, unused1;
	uint32_t instanceOf;
	bmf_mesh_desc_s render, second, collision;
	uint32_t hidden;
	uint32_t values[3];
	float pos[3], rot[3], scale[3];
};
static_assert(sizeof(bmf_object_fixed_s) == 148, "object record");

struct bmf_material_fixed_s
{
	uint32_t id;
	D3DMATERIAL9 colours;
	uint32_t kind;
	float factor1, factor2;
	float unused[4];
	float bump;
};
static_assert(sizeof(bmf_material_fixed_s) == 104, "material record");

struct bmf_light_fixed_s
{
	uint32_t id, parent, target;
	D3DLIGHT9 light;
	float targetPoint[3];
	uint32_t diffuseTrack, specularTrack, ambientTrack, rangeTrack, falloffTrack, attenuationTrack,
	    thetaTrack, phiTrack, posTrack, rotTrack;
	uint32_t unused;
};
static_assert(sizeof(bmf_light_fixed_s) == 172, "light record");

struct bmf_camera_fixed_s
{
	uint32_t id, parent, target;
	uint32_t fovTrack, nearTrack, farTrack, posTrack, rotTrack;
	float pos[3], rot[3], targetPoint[3];
	uint32_t ortho;
	float fov, zNear, zFar;
};
static_assert(sizeof(bmf_camera_fixed_s) == 84, "camera record");

struct bmf_raw_fixed_s
{
	uint32_t unused0, id, unused1, size;
};
static_assert(sizeof(bmf_raw_fixed_s) == 16, "raw record");

// Records: the fixed part as read (zero in a new record), then the record's own data.
// Copies are deep.
struct bmf_object_s
{
	bmf_object_fixed_s f = {};
	TCString name;
	TCArray<uint32_t> materials;
};

#define BMF_MAP_DIFFUSE 0
#define BMF_MAP_SPECULAR 1
#define BMF_MAP_DISPLACEMENT 2
#define BMF_MAP_UNUSED 3
#define BMF_MAP_BUMP 4

struct bmf_material_s
{
	bmf_material_fixed_s f = {};
	TCString name;
	TCString texts[27]; // no key fills them
	TCString maps[5];   // BMF_MAP_*
};

struct bmf_light_s
{
	bmf_light_fixed_s f = {};
	TCString name;
};

struct bmf_camera_s
{
	bmf_camera_fixed_s f = {};
	TCString name;
};

// The size field always equals the bytes `data` holds (cut to the data read; 0 without).
struct bmf_raw_s
{
	bmf_raw_fixed_s f = {};
	TCString name;
	uint8_t *data = nullptr; // work pool, or the file's bytes the scene holds (`view`); null when none
	bool view = false;       // data lies in the scene's file bytes: not freed with the record

	bmf_raw_s() = default;
	bmf_raw_s(const bmf_raw_s &o);
	bmf_raw_s &operator=(const bmf_raw_s &o);
	~bmf_raw_s();
	void FreeData();
};

struct bmf_note_key
{
	float time = 0;
	TCString text;
};

struct bmf_note_s
{
	uint32_t owner = 0;
	CGrowableArray<bmf_note_key> keys;
};

class CBmfScene
{
  public:
	CBmfScene() = default;
	~CBmfScene() { Clear(); }
	CBmfScene(const CBmfScene &) = delete;
	CBmfScene &operator=(const CBmfScene &) = delete;

	// Header words to 0, every array emptied, held file bytes freed; the name stays.
	void Clear();
	// Keeps a file's bytes (a block of malloc) that raw blocks read from it point into, until
	// Clear.
	void HoldBytes(void *block);
	// The data of the first raw block with this id and its size; null and 0 for id 0 or none.
	const uint8_t *FindRaw(uint32_t id, uint32_t *size) const;

	uint32_t header[4] = {};
	float frameTime = 0; // header word 4: the time of one key of an object's tracks
	TCString name;       // the file name given to BmfSceneLoad
	CGrowableArray<bmf_object_s> objects;
	CGrowableArray<bmf_material_s> materials;
	CGrowableArray<bmf_light_s> lights;
	CGrowableArray<bmf_camera_s> cameras;
	CGrowableArray<bmf_raw_s> raws;
	CGrowableArray<bmf_note_s> notes;

  private:
	// FindRaw's index: (id, position) of every raw block, sorted; made again when the number of
	// raw blocks is not the one it was made for (records are only appended or all removed).
	mutable std::vector<std::pair<uint32_t, int>> m_rawIndex;
	mutable int m_rawIndexed = 0;
	std::vector<void *> m_bytes; // HoldBytes
};

// The reader: walks one file's tags from a stream into a CBmfScene (records are appended).
// What a record reader makes of a record whose data ends before its end tag (a sub-tag, its name
// or its data block cut off): an object is kept with what was read, a raw block and a record of a
// name alone (light, camera) are dropped.
enum BmfCutPolicy
{
	BMF_KEEP_CUT,
	BMF_DROP_CUT
};

class CBmfRead
{
  public:
	// The whole file from the stream's read position. False when the begin tag or the header
	// is missing or wrong (nothing is added then), or at a record-level tag above 34; true
	// otherwise, also when the data ends early (the records completed before are kept).
	bool Read(CBmfScene *scene, CIOBase *stream);
	// Raw blocks read from `stream` (the stream Read is given) point into its bytes instead of
	// copies; the caller hands those bytes to the scene (HoldBytes) when RawViews is not 0.
	void ViewRawData(const CIOMemory *stream) { m_view = stream; }
	int RawViews() const { return m_views; }

	// One record each (its fixed part and sub-tags); false drops the record.
	bool Objects(bmf_object_s &r);
	bool Materials(bmf_material_s &r);
	bool Lights(bmf_light_s &r);
	bool Cams(bmf_camera_s &r);
	bool Raw(bmf_raw_s &r);
	bool Notes(bmf_note_s &r);

	// One tag (a tag put back by the record readers comes first). False (logged) at the end.
	bool Type(bmf_tag_s &tag);
	// n bytes; false (logged) when fewer are left.
	bool Data(void *dst, uint32_t n);
	// `length` bytes of text, stored with a terminator; false (logged) when fewer are left.
	bool Name(TCString &out, uint32_t length);
	// Skips n bytes; false (logged) when fewer are left.
	bool Skip(uint32_t n);

  private:
	// Passes over tags with their payloads up to and with the next end tag (or the data's end).
	void SkipToEnd();
	// The sub-tags of a record up to its end tag (true): its name and, when `blockType` is not 0,
	// data blocks of that type, each handed to `block` (false when the data ended inside it). A
	// record cut off gives `cut`'s answer; a tag of another type drops it (false, logged).
	template <class Block> bool SubTags(TCString &name, uint32_t blockType, BmfCutPolicy cut, Block block);
	// The fixed part: size bytes, decoded as little-endian 32-bit fields one by one.
	bool Fixed(void *dst, uint32_t size);
	void PutBack(const bmf_tag_s &tag)
	{
		m_back = tag;
		m_hasBack = true;
	}

	CIOBase *m_stream = nullptr;
	const CIOMemory *m_view = nullptr;
	int m_views = 0;
	bmf_tag_s m_back;
	bool m_hasBack = false;
	bool m_ended = false; // the data ran out inside a record
};

// Loads the named file (search list: disk or archive) into `scene` through `stream` (null: a
// local stream) and sets the scene's name. False when the file is not found (logged
// "BmfSceneLoad NOT FOUND: %s\n"); true otherwise: a file without the begin tag and the whole
// header gives empty scene data (logged "Wrong Header"), an empty archive entry reads nothing.
bool BmfSceneLoad(CBmfScene *scene, const char16_t *name, CIOMemory *stream);
// The same on bytes already in memory (`name` becomes the scene's name).
bool BmfSceneLoadMemory(CBmfScene *scene, const void *data, uint32_t size, const char *name);
