// g_bmf_test.cpp: the scene-file reader and loader on files from the test writer: every record
// kind field by field, skipped and ending tags, cuts in every record, note keys, raw blocks,
// the messages, loading from disk and from an archive.
#include "common/mf_writer.h"
#include "common/scene_writer.h"
#include "common/testcommon.h"
#include "gfx/g_bmf.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace fire_test;

namespace {

// Runs `op` with a plain log file open and returns what was written.
template <class Op> std::string Logged(Op op)
{
	TempDir dir;
	const std::string path = dir.Path() + "/log.txt";
	std::u16string wpath(path.begin(), path.end());
	S_ConsoleCreate(2, nullptr, nullptr, wpath.c_str(), 0, 0, 0, 0);
	op();
	S_ConsoleClose();
	return ReadFile(path);
}

bool Has(const std::string &log, const std::string &text)
{
	return log.find(text) != std::string::npos;
}

// Reads bytes into `scene`; the reader's result.
bool ReadBytes(CBmfScene &scene, const std::string &bytes)
{
	CIOMemory s;
	s.Write((uint32_t)bytes.size(), bytes.data());
	s.ResetPosition();
	CBmfRead rd;
	return rd.Read(&scene, &s);
}

TEST(BmfStream, ReadWriteSeek)
{
	CIOMemory s;
	EXPECT_EQ(s.Write(4, "abcd"), 0);
	EXPECT_EQ(s.Position(), 4u);
	s.Rewind();
	char b[4] = {};
	EXPECT_EQ(s.Read(3, b), 0);
	EXPECT_EQ(std::string(b, 3), "abc");
	EXPECT_NE(s.Read(2, b), 0); // one byte left: nothing copied
	EXPECT_EQ(s.Position(), 3u);
	EXPECT_EQ(s.Left(), 1u);
	uint8_t *r = s.Reserve(2);
	ASSERT_TRUE(r);
	EXPECT_EQ(s.Count(), 6u);
	EXPECT_EQ(s.Seek(1), 0);
	EXPECT_EQ(s.SeekEnd(), 0);
	EXPECT_EQ(s.Position(), 0u); // the mark was lowered by every move, down to 0 at the rewind
}

TEST(BmfRead, EmptyFile)
{
	CBmfScene scene;
	SceneWriter w(0.5f, 1, 2, 3, 4);
	ASSERT_TRUE(ReadBytes(scene, w.Finish()));
	EXPECT_EQ(scene.header[0], 1u);
	EXPECT_EQ(scene.header[3], 4u);
	EXPECT_EQ(scene.frameTime, 0.5f);
	EXPECT_EQ(scene.objects.GetSize() + scene.materials.GetSize() + scene.lights.GetSize() +
	              scene.cameras.GetSize() + scene.raws.GetSize() + scene.notes.GetSize(),
	          0);
	uint32_t size = 7;
	EXPECT_EQ(scene.FindRaw(0, &size), nullptr);
	EXPECT_EQ(size, 0u);
}

TEST(BmfRead, EveryRecordFieldByField)
{
	SceneWriter w;
	SceneObject o;
	o.id = 100;
	o.name = "Body";
	o.parent = 101;
	o.noteTrack = 7;
	o.posTrack = 11;
	o.rotTrack = 12;
	o.scaleTrack = 13;
	o.instanceOf = 14;
	o.render = {21, 22, 23, 24, 25};
	o.second.info = 26;
	o.collision.vertices = 27;
	o.hidden = 1;
	o.values[2] = 9;
	o.pos[1] = 2.5f;
	o.rot[2] = 0.25f;
	o.scale[0] = 3;
	o.materials = {5, 6, 7};
	w.Object(o);
	SceneMaterial m;
	m.id = 200;
	m.name = "Steel";
	m.diffuse[1] = 0.5f;
	m.emissive[3] = 0.75f;
	m.power = 8;
	m.kind = 3;
	m.factor1 = 1.5f;
	m.factor2 = 2.5f;
	m.bump = 0.125f;
	m.diffuseMap = "steel_d";
	m.specularMap = "steel_s";
	m.displacementMap = "steel_h";
	m.bumpMap = "steel_n";
	w.Material(m);
	SceneLight l;
	l.id = 300;
	l.name = "Lamp";
	l.parent = 100;
	l.target = 301;
	l.type = 2;
	l.ambient[2] = 0.5f;
	l.direction[0] = 1;
	l.phi = 0.75f;
	l.targetPoint[2] = 4;
	l.posTrack = 41;
	l.rotTrack = 42;
	l.attenuationTrack = 43;
	w.Light(l);
	SceneCamera c;
	c.id = 400;
	c.name = "Cam";
	c.target = 100;
	c.fovTrack = 51;
	c.rotTrack = 55;
	c.targetPoint[1] = 1;
	c.ortho = 1;
	c.fov = 10;
	c.zFar = 50;
	w.Camera(c);
	w.Raw("\x01\x02\x03", "blob", 500);
	w.Notes(7, {{0.5f, "step"}, {1.5f, "jump"}});

	CBmfScene s;
	ASSERT_TRUE(ReadBytes(s, w.Finish()));
	ASSERT_EQ(s.objects.GetSize(), 1);
	const bmf_object_s &ro = s.objects[0];
	EXPECT_STREQ(ro.name.Str(), "Body");
	EXPECT_EQ(ro.f.id, 100u);
	EXPECT_EQ(ro.f.parent, 101u);
	EXPECT_EQ(ro.f.noteTrack, 7u);
	EXPECT_EQ(ro.f.posTrack, 11u);
	EXPECT_EQ(ro.f.rotTrack, 12u);
	EXPECT_EQ(ro.f.scaleTrack, 13u);
	EXPECT_EQ(ro.f.instanceOf, 14u);
	EXPECT_EQ(ro.f.render.index16, 21u);
	EXPECT_EQ(ro.f.render.vertices, 25u);
	EXPECT_EQ(ro.f.second.info, 26u);
	EXPECT_EQ(ro.f.collision.vertices, 27u);
	EXPECT_EQ(ro.f.hidden, 1u);
	EXPECT_EQ(ro.f.values[2], 9u);
	EXPECT_EQ(ro.f.pos[1], 2.5f);
	EXPECT_EQ(ro.f.rot[2], 0.25f);
	EXPECT_EQ(ro.f.scale[0], 3.f);
	ASSERT_EQ(ro.materials.Count(), 3);
	EXPECT_EQ(ro.materials[2], 7u);

	ASSERT_EQ(s.materials.GetSize(), 1);
	const bmf_material_s &rm = s.materials[0];
	EXPECT_EQ(rm.f.id, 200u);
	EXPECT_STREQ(rm.name.Str(), "Steel");
	EXPECT_EQ(rm.f.colours.Diffuse.g, 0.5f);
	EXPECT_EQ(rm.f.colours.Emissive.a, 0.75f);
	EXPECT_EQ(rm.f.colours.Power, 8.f);
	EXPECT_EQ(rm.f.kind, 3u);
	EXPECT_EQ(rm.f.factor1, 1.5f);
	EXPECT_EQ(rm.f.factor2, 2.5f);
	EXPECT_EQ(rm.f.bump, 0.125f);
	EXPECT_STREQ(rm.maps[BMF_MAP_DIFFUSE].Str(), "steel_d");
	EXPECT_STREQ(rm.maps[BMF_MAP_SPECULAR].Str(), "steel_s");
	EXPECT_STREQ(rm.maps[BMF_MAP_DISPLACEMENT].Str(), "steel_h");
	EXPECT_EQ(rm.maps[BMF_MAP_UNUSED].Str(), nullptr);
	EXPECT_STREQ(rm.maps[BMF_MAP_BUMP].Str(), "steel_n");

	ASSERT_EQ(s.lights.GetSize(), 1);
	const bmf_light_s &rl = s.lights[0];
	EXPECT_STREQ(rl.name.Str(), "Lamp");
	EXPECT_EQ(rl.f.id, 300u);
	EXPECT_EQ(rl.f.parent, 100u);
	EXPECT_EQ(rl.f.target, 301u);
	EXPECT_EQ((int)rl.f.light.Type, 2);
	EXPECT_EQ(rl.f.light.Ambient.b, 0.5f);
	EXPECT_EQ(rl.f.light.Direction.x, 1.f);
	EXPECT_EQ(rl.f.light.Phi, 0.75f);
	EXPECT_EQ(rl.f.targetPoint[2], 4.f);
	EXPECT_EQ(rl.f.posTrack, 41u);
	EXPECT_EQ(rl.f.rotTrack, 42u);
	EXPECT_EQ(rl.f.attenuationTrack, 43u);

	ASSERT_EQ(s.cameras.GetSize(), 1);
	const bmf_camera_s &rc = s.cameras[0];
	EXPECT_STREQ(rc.name.Str(), "Cam");
	EXPECT_EQ(rc.f.target, 100u);
	EXPECT_EQ(rc.f.fovTrack, 51u);
	EXPECT_EQ(rc.f.rotTrack, 55u);
	EXPECT_EQ(rc.f.pos[2], -5.f);
	EXPECT_EQ(rc.f.targetPoint[1], 1.f);
	EXPECT_EQ(rc.f.ortho, 1u);
	EXPECT_EQ(rc.f.fov, 10.f);
	EXPECT_EQ(rc.f.zFar, 50.f);

	uint32_t size = 0;
	const uint8_t *raw = s.FindRaw(500, &size);
	ASSERT_TRUE(raw);
	EXPECT_EQ(size, 3u);
	EXPECT_EQ(raw[2], 3);
	EXPECT_STREQ(s.raws[0].name.Str(), "blob");

	ASSERT_EQ(s.notes.GetSize(), 1);
	EXPECT_EQ(s.notes[0].owner, 7u);
	ASSERT_EQ(s.notes[0].keys.GetSize(), 2);
	EXPECT_EQ(s.notes[0].keys[1].time, 1.5f);
	EXPECT_STREQ(s.notes[0].keys[1].text.Str(), "jump");
}

TEST(BmfRead, SkippedAndEndingTags)
{
	struct Case
	{
		uint32_t type, length;
		std::string payload;
		bool result;
		int objectsAfter; // a second object after the odd tag is read
		const char *log;
	} cases[] = {
	    {1, 0, "", true, 2, "Skip type 1\n"},
	    {20, 99, "", true, 2, "Skip type 20\n"}, // only the tag: its length is not used
	    {0, 0, "", true, 2, "Skip type 0\n"},
	    // Sub-tags out of place are passed over the same way: only the 8-byte tag.
	    {BMF_VALUE, 0, "", true, 2, "Skip type 34\n"},
	    {BMF_RAW_DATA, 3, "", true, 2, "Skip type 9\n"},
	    {BMF_NOTE_KEY, 4, "", true, 2, "Skip type 8\n"},
	    // So a skipped tag can wrap records: the object inside it is read.
	    {20, 0, "object", true, 3, "Skip type 20\n"},
	    {35, 0, "", false, 1, nullptr},
	    {0xFFFFFFFFu, 0, "", false, 1, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		SceneWriter w;
		SceneObject o;
		w.Object(o);
		if (c.payload == "object") {
			SceneWriter inner;
			const size_t head = inner.Partial().size();
			inner.Object(o);
			const std::string rec = inner.Partial().substr(head);
			w.Tag(c.type, (uint32_t)rec.size());
			w.Bytes(rec);
		} else {
			w.Tag(c.type, c.length);
			w.Bytes(c.payload);
		}
		w.Object(o);
		CBmfScene s;
		bool r = false;
		const std::string log = Logged([&] { r = ReadBytes(s, w.Finish()); });
		EXPECT_EQ(r, c.result);
		EXPECT_EQ(s.objects.GetSize(), c.objectsAfter);
		if (c.log) {
			EXPECT_TRUE(Has(log, c.log)) << log;
		}
	}
}

TEST(BmfRead, WrongHeader)
{
	struct Case
	{
		std::string bytes;
		const char *log;
	} cases[] = {
	    {"", "Wrong Header\n"},
	    {std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), "Wrong Header 0xbac1c0de != 0x1\n"},
	    {SceneWriter().Partial().substr(0, 20), "Wrong Header\n"}, // the header cut short
	};
	for (const Case &c : cases) {
		CBmfScene s;
		bool r = true;
		const std::string log = Logged([&] { r = ReadBytes(s, c.bytes); });
		EXPECT_FALSE(r);
		EXPECT_TRUE(Has(log, c.log)) << log;
	}
}

// Each record kind, cut inside its fixed part, its sub-tags and (for data) its payload: the
// record before stays, the record cut is kept or dropped as its kind says, nothing after.
TEST(BmfRead, CutsInEveryRecord)
{
	struct Case
	{
		const char *kind;
		int cutFromEnd; // bytes removed from the end of the record (its end tag is 8 bytes)
		bool kept;
	} cases[] = {
	    {"object", 8, true},    {"object", 20, true},    {"object", 160, true}, {"material", 8, true},
	    {"material", 20, true}, {"material", 120, true}, {"light", 8, false},   {"light", 12, false},
	    {"light", 180, true},   {"camera", 8, false},    {"camera", 12, false}, {"camera", 90, false},
	    {"raw", 8, false},      {"raw", 14, false},      {"raw", 30, false},    {"notes", 8, false},
	    {"notes", 12, false},   {"notes", 22, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.kind) + " cut " + std::to_string(c.cutFromEnd));
		SceneWriter w;
		const std::string kind = c.kind;
		auto record = [&] {
			if (kind == "object") {
				SceneObject o;
				o.name = "Thing";
				w.Object(o);
			} else if (kind == "material") {
				SceneMaterial m;
				m.name = "Mat";
				w.Material(m);
			} else if (kind == "light") {
				SceneLight l;
				l.name = "Lamp";
				w.Light(l);
			} else if (kind == "camera") {
				SceneCamera cam;
				cam.name = "Cam";
				w.Camera(cam);
			} else if (kind == "raw")
				w.Raw("0123456789", "rawname");
			else
				w.Notes(1, {{1, "key"}});
		};
		record();
		const size_t before = w.Partial().size();
		record();
		const std::string cut = w.Partial().substr(0, w.Partial().size() - c.cutFromEnd);
		ASSERT_GT(cut.size(), before);
		CBmfScene s;
		bool r = false;
		const std::string log = Logged([&] { r = ReadBytes(s, cut); });
		EXPECT_TRUE(r);
		EXPECT_TRUE(Has(log, "file:gs_epc_meshloader \n")) << log;
		const int expected = 1 + (c.kept ? 1 : 0);
		const int got = s.objects.GetSize() + s.materials.GetSize() + s.lights.GetSize() +
		                s.cameras.GetSize() + s.raws.GetSize() + s.notes.GetSize();
		EXPECT_EQ(got, expected);
	}
}

TEST(BmfRead, NoteKeys)
{
	SceneWriter w;
	w.Tag(BMF_NOTES, 4);
	w.U32(3);
	w.Tag(BMF_NOTE_KEY, 4); // no value: empty text, and the key after it is swallowed
	w.F32(1);
	w.Tag(BMF_NOTE_KEY, 4);
	w.F32(7);
	w.Tag(BMF_NOTE_KEY, 8); // longer: the time keeps 4 bytes, the rest is skipped
	w.F32(2);
	w.U32(0xDEADBEEF);
	w.Tag(BMF_VALUE, 1);
	w.Bytes("b");
	w.Tag(BMF_NOTE_KEY, 2); // shorter: the first bytes of the time, the others 0
	w.Bytes(std::string("\x00\x00", 2));
	w.Tag(BMF_VALUE, 1);
	w.Bytes("c");
	w.Tag(BMF_NOTE_KEY, 4); // followed by a tag that is not a value: that tag is swallowed
	w.F32(3);
	w.Tag(BMF_NOTE_KEY, 4);
	w.F32(99);
	w.Tag(BMF_TAG_END);
	w.Notes(3, {{4, "d"}});
	CBmfScene s;
	ASSERT_TRUE(ReadBytes(s, w.Finish()));
	ASSERT_EQ(s.notes.GetSize(), 2);
	const auto &k = s.notes[0].keys;
	ASSERT_EQ(k.GetSize(), 4);
	EXPECT_EQ(k[3].time, 3.f);
	EXPECT_EQ(k[3].text.Str(), nullptr);
	EXPECT_EQ(k[0].time, 1.f);
	EXPECT_EQ(k[0].text.Str(), nullptr);
	EXPECT_EQ(k[1].time, 2.f);
	EXPECT_STREQ(k[1].text.Str(), "b");
	EXPECT_EQ(k[2].time, 0.f);
	EXPECT_STREQ(k[2].text.Str(), "c");
	// A key followed by the end tag: the end closes the track.
	SceneWriter w2;
	w2.Tag(BMF_NOTES, 4);
	w2.U32(1);
	w2.Tag(BMF_NOTE_KEY, 4);
	w2.F32(1);
	w2.Tag(BMF_TAG_END);
	SceneObject o;
	w2.Object(o);
	CBmfScene s2;
	ASSERT_TRUE(ReadBytes(s2, w2.Finish()));
	EXPECT_EQ(s2.notes.GetSize(), 1);
	EXPECT_EQ(s2.objects.GetSize(), 1);
}

TEST(BmfRead, MaterialKeys)
{
	// An unknown key: logged, and the material is dropped; the file is read on after it.
	SceneWriter w;
	SceneMaterial m;
	m.name = "First";
	m.extraKeys = {{"_Glow_MaP_", "glow"}};
	m.bumpMap = "bump";
	w.Material(m);
	// A known key followed by a tag that is not a value: that tag is swallowed with its payload.
	w.Tag(BMF_MATERIAL, 104);
	w.Bytes(std::string(104, '\0'));
	w.Tag(BMF_KEY, 6);
	w.Bytes("_NamE_");
	w.Tag(BMF_RAW_DATA, 3);
	w.Bytes("xyz");
	w.Tag(BMF_KEY, 11);
	w.Bytes("_DiifF_mAp_");
	w.Tag(BMF_VALUE, 3);
	w.Bytes("dif");
	w.Tag(BMF_KEY, 6);
	w.Bytes("_nAmE_"); // keys compare without case
	w.Tag(BMF_TAG_END);
	SceneObject o;
	w.Object(o);
	CBmfScene s;
	bool r = false;
	const std::string log = Logged([&] { r = ReadBytes(s, w.Finish()); });
	EXPECT_TRUE(r);
	EXPECT_TRUE(Has(log, "MAP TYPE NOT FOUND\n")) << log;
	EXPECT_TRUE(Has(log, "Not expected type 34\n")) << log;
	ASSERT_EQ(s.materials.GetSize(), 1);
	EXPECT_EQ(s.materials[0].name.Str(), nullptr);
	EXPECT_STREQ(s.materials[0].maps[BMF_MAP_DIFFUSE].Str(), "dif");
	EXPECT_EQ(s.objects.GetSize(), 1); // a key followed by the end tag: the end still ends it
	// Any other sub-tag drops the material.
	SceneWriter w2;
	w2.Tag(BMF_MATERIAL, 104);
	w2.Bytes(std::string(104, '\0'));
	w2.Tag(BMF_VALUE, 0);
	w2.Tag(BMF_TAG_END);
	CBmfScene s2;
	const std::string log2 = Logged([&] { ReadBytes(s2, w2.Finish()); });
	EXPECT_TRUE(Has(log2, "Not expected type 34\n")) << log2;
	EXPECT_EQ(s2.materials.GetSize(), 0);
}

TEST(BmfRead, RawBlocksAndObjectMaterials)
{
	SceneWriter w;
	w.Raw("first", "", 9);
	w.Raw("second", "", 9);
	w.Raw("12345678", "", 10, 100); // size beyond the data: cut to it
	w.Raw("", "", 11, 64, false);   // no data: size 0
	w.Raw("abc", "", 12, 2);        // a smaller size stays
	w.Tag(BMF_RAW, 16);             // two data tags: the second replaces the first
	for (uint32_t v : {0u, 13u, 0u, 2u})
		w.U32(v);
	w.Tag(BMF_RAW_DATA, 4);
	w.Bytes("aaaa");
	w.Tag(BMF_RAW_DATA, 2);
	w.Bytes("bb");
	w.Tag(BMF_TAG_END);
	w.Tag(BMF_OBJECT, 148);
	w.Bytes(std::string(148, '\0'));
	w.Tag(BMF_OBJECT_MATERIALS, 10); // two whole ids; the 2 bytes left over are ignored
	w.Bytes(SceneWriter::Words({4, 5}) + "xx");
	w.Tag(BMF_OBJECT_MATERIALS, 4); // appended
	w.U32(6);
	w.Tag(BMF_TAG_END);
	CBmfScene s;
	ASSERT_TRUE(ReadBytes(s, w.Finish()));
	struct Case
	{
		uint32_t id, size;
		std::string data;
	} cases[] = {{9, 5, "first"}, {10, 8, "12345678"}, {11, 0, ""}, {12, 2, "ab"}, {13, 2, "bb"}};
	for (const Case &c : cases) {
		uint32_t size = 99;
		const uint8_t *p = s.FindRaw(c.id, &size);
		EXPECT_EQ(size, c.size) << c.id;
		if (c.size)
			EXPECT_EQ(std::string((const char *)p, size), c.data);
		else
			EXPECT_EQ(p, nullptr);
	}
	ASSERT_EQ(s.objects.GetSize(), 1);
	ASSERT_EQ(s.objects[0].materials.Count(), 3);
	EXPECT_EQ(s.objects[0].materials[0], 4u);
	EXPECT_EQ(s.objects[0].materials[2], 6u);
	// Copies are deep.
	CGrowableArray<bmf_raw_s> copy(s.raws);
	s.Clear();
	EXPECT_EQ(copy[0].data[0], 'f');
}

TEST(BmfRead, HugeLengthsAskForNothing)
{
	for (uint32_t tag : {BMF_VALUE, BMF_OBJECT_MATERIALS}) {
		SceneWriter w;
		SceneObject o;
		w.Object(o);
		w.Tag(BMF_OBJECT, 148);
		w.Bytes(std::string(148, '\0'));
		w.Tag(tag, 0xFFFFFFF0u);
		w.Bytes("short");
		CBmfScene s;
		EXPECT_TRUE(ReadBytes(s, w.Finish()));
		EXPECT_EQ(s.objects.GetSize(), 2); // the cut object is kept as read so far
	}
	SceneWriter w;
	w.Raw("x");
	w.Tag(BMF_RAW, 16);
	for (uint32_t v : {0u, 1u, 0u, 0xFFFFFFFFu})
		w.U32(v);
	w.Tag(BMF_RAW_DATA, 0xFFFFFFFFu);
	CBmfScene s;
	EXPECT_TRUE(ReadBytes(s, w.Finish()));
	EXPECT_EQ(s.raws.GetSize(), 1);
}

struct BmfLoad : ::testing::Test
{
	void SetUp() override
	{
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
		ASSERT_TRUE(g_fileSearch.AddPath(WinPath(dir.Path()).c_str()));
	}
	void TearDown() override
	{
		g_fileSearch.Clear();
		while (g_fileSearch.RemoveArchive(nullptr)) {
		}
	}
	TempDir dir;
};

TEST_F(BmfLoad, FromDiskAndArchive)
{
	SceneWriter w;
	SceneObject o;
	o.name = "OnDisk";
	w.Object(o);
	dir.Write("level.bmf", w.Finish());
	SceneWriter wa;
	o.name = "Packed";
	wa.Object(o);
	MfWriter mf;
	mf.Add(u"packed.bmf", wa.Finish());
	mf.Add(u"empty.bmf", "");
	ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));
	ASSERT_TRUE(g_fileSearch.AddMultiFile(WinPath(dir.Path() + "/fire.mf").c_str()));

	CBmfScene disk;
	ASSERT_TRUE(BmfSceneLoad(&disk, u"level.bmf", nullptr));
	ASSERT_EQ(disk.objects.GetSize(), 1);
	EXPECT_STREQ(disk.objects[0].name.Str(), "OnDisk");
	EXPECT_STREQ(disk.name.Str(), "level.bmf");

	CBmfScene packed;
	ASSERT_TRUE(BmfSceneLoad(&packed, u"packed.bmf", nullptr));
	ASSERT_EQ(packed.objects.GetSize(), 1);
	EXPECT_STREQ(packed.objects[0].name.Str(), "Packed");

	CBmfScene empty;
	EXPECT_TRUE(BmfSceneLoad(&empty, u"empty.bmf", nullptr));
	EXPECT_EQ(empty.objects.GetSize(), 0);
}

// Raw blocks of a file loaded by name stay readable as long as the scene data: twice into one
// scene (appended), and through a caller's stream that is gone before the scene data is read.
TEST_F(BmfLoad, RawBlocksLiveWithTheSceneData)
{
	SceneWriter w;
	const uint32_t a = w.Raw("first block"), b = w.Raw(std::string(3000, 'x') + "end");
	dir.Write("raws.bmf", w.Finish());
	auto check = [&](const CBmfScene &s, int raws) {
		ASSERT_EQ(s.raws.GetSize(), raws);
		uint32_t size = 0;
		const uint8_t *p = s.FindRaw(a, &size);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(std::string((const char *)p, size), "first block");
		p = s.FindRaw(b, &size);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(std::string((const char *)p + 3000, size - 3000), "end");
		for (int i = 0; i < raws; i++)
			EXPECT_EQ(memcmp(s.raws[i].data, s.raws[i % 2].data, s.raws[i].f.size), 0);
	};
	CBmfScene twice;
	ASSERT_TRUE(BmfSceneLoad(&twice, u"raws.bmf", nullptr));
	ASSERT_TRUE(BmfSceneLoad(&twice, u"raws.bmf", nullptr));
	check(twice, 4);
	CGrowableArray<bmf_raw_s> copy(twice.raws);
	twice.Clear();
	EXPECT_EQ(std::string((const char *)copy[0].data, copy[0].f.size), "first block");
	ASSERT_TRUE(BmfSceneLoad(&twice, u"raws.bmf", nullptr)); // cleared data loads again
	check(twice, 2);

	CBmfScene viaStream;
	{
		CIOMemory stream;
		ASSERT_TRUE(BmfSceneLoad(&viaStream, u"raws.bmf", &stream));
		EXPECT_GT(stream.Count(), 3000u); // the caller's stream keeps the file
	}
	check(viaStream, 2);
}

TEST_F(BmfLoad, MissingAndBrokenFiles)
{
	CBmfScene s;
	bool r = true;
	std::string log = Logged([&] { r = BmfSceneLoad(&s, u"nothere.bmf", nullptr); });
	EXPECT_FALSE(r);
	EXPECT_TRUE(Has(log, "BmfSceneLoad NOT FOUND: nothere.bmf\n")) << log;

	// A file found whose first tag is not the scene tag loads as an empty scene.
	dir.Write("junk.bmf", "not a scene at all, just words");
	log = Logged([&] { r = BmfSceneLoad(&s, u"junk.bmf", nullptr); });
	EXPECT_TRUE(r);
	EXPECT_TRUE(Has(log, "Wrong Header 0xbac1c0de")) << log;
	EXPECT_EQ(s.objects.GetSize() + s.materials.GetSize() + s.raws.GetSize(), 0);

	// A file cut in the middle keeps the records before the cut.
	SceneWriter w;
	SceneObject o;
	o.name = "A";
	w.Object(o);
	o.name = "B";
	w.Object(o);
	const std::string full = w.Finish();
	dir.Write("cut.bmf", full.substr(0, full.size() - 30));
	CBmfScene cut;
	EXPECT_TRUE(BmfSceneLoad(&cut, u"cut.bmf", nullptr));
	ASSERT_GE(cut.objects.GetSize(), 1);
	EXPECT_STREQ(cut.objects[0].name.Str(), "A");
}

} // namespace
