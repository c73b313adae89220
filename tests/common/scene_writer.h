// scene_writer.h: writes binary scene files for tests, benchmarks and sample data: objects with
// meshes, materials, lights, cameras, raw blocks (key tracks, geometry) and note tracks.
// Written from the format's tables alone; it shares no code or structures with the engine's
// reader. Two levels: records from plain descriptions (ids handed out by the writer), and raw
// tags and words for damaged files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fire_test {

// The format's tag numbers.
enum SceneTag : uint32_t
{
	ST_BEGIN = 0xBAC1C0DEu,
	ST_END = 0xC0DEBAC1u,
	ST_OBJECT = 2,
	ST_MATERIAL = 3,
	ST_LIGHT = 4,
	ST_CAMERA = 5,
	ST_RAW = 6,
	ST_NOTES = 7,
	ST_NOTE_KEY = 8,
	ST_RAW_DATA = 9,
	ST_OBJECT_MATERIALS = 10,
	ST_KEY = 33,
	ST_VALUE = 34
};

// Raw-block ids of one mesh (0: absent); `info` non-zero makes it present.
struct SceneMeshIds
{
	uint32_t index16 = 0, index32 = 0, attributes = 0, info = 0, vertices = 0;
};

// A vertex of the usual layout: position, normal, one texture coordinate (FVF 0x112, 32 bytes).
struct SceneVertex
{
	float x, y, z, nx, ny, nz, u, v;
};

struct SceneObject
{
	uint32_t id = 0; // 0: the writer hands out the next id
	std::string name;
	uint32_t parent = 0, noteTrack = 0;
	uint32_t posTrack = 0, rotTrack = 0, scaleTrack = 0; // raw-block ids of key tracks
	uint32_t instanceOf = 0;
	SceneMeshIds render, second, collision;
	uint32_t hidden = 0;
	uint32_t values[3] = {0, 0, 0};
	float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
	std::vector<uint32_t> materials; // material ids, one per subset
};

struct SceneMaterial
{
	uint32_t id = 0;
	std::string name; // written under the key "_NamE_" unless empty
	float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1}, specular[4] = {0, 0, 0, 1},
	      emissive[4] = {0, 0, 0, 1};
	float power = 0;
	uint32_t kind = 0;
	float factor1 = 0, factor2 = 0, bump = 0;
	std::string diffuseMap, specularMap, displacementMap, bumpMap; // written when not empty
	std::vector<std::pair<std::string, std::string>> extraKeys;    // further key/value pairs
};

struct SceneLight
{
	uint32_t id = 0;
	std::string name;
	uint32_t parent = 0, target = 0;
	uint32_t type = 1; // 1 point, 2 spot, 3 directional
	float diffuse[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 0}, ambient[4] = {0, 0, 0, 0};
	float position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
	float range = 100, falloff = 1, att0 = 1, att1 = 0, att2 = 0, theta = 0, phi = 0;
	float targetPoint[3] = {0, 0, 0};
	uint32_t diffuseTrack = 0, specularTrack = 0, ambientTrack = 0, rangeTrack = 0, falloffTrack = 0,
	         attenuationTrack = 0, thetaTrack = 0, phiTrack = 0, posTrack = 0, rotTrack = 0;
};

struct SceneCamera
{
	uint32_t id = 0;
	std::string name;
	uint32_t parent = 0, target = 0;
	uint32_t fovTrack = 0, nearTrack = 0, farTrack = 0, posTrack = 0, rotTrack = 0;
	float pos[3] = {0, 0, -5}, rot[3] = {0, 0, 0}, targetPoint[3] = {0, 0, 0};
	uint32_t ortho = 0;
	float fov = 60, zNear = 0.1f, zFar = 100;
};

class SceneWriter
{
  public:
	// Starts a file: the begin tag and the header (four words, then the key frame time).
	explicit SceneWriter(float frameTime = 1.0f / 30, uint32_t w0 = 0, uint32_t w1 = 0, uint32_t w2 = 0,
	                     uint32_t w3 = 0);

	// A fresh id (ids start at 1 and are shared by every kind of record).
	uint32_t NewId() { return m_nextId++; }

	// Records. Each returns the record's id.
	uint32_t Object(const SceneObject &o);
	uint32_t Material(const SceneMaterial &m);
	uint32_t Light(const SceneLight &l);
	uint32_t Camera(const SceneCamera &c);
	// A raw block; `sizeField` < 0 writes the data's size; withData false writes no data tag.
	uint32_t Raw(const std::string &data, const std::string &name = "", uint32_t id = 0,
	             int64_t sizeField = -1, bool withData = true);
	uint32_t Raw(const std::vector<float> &values, const std::string &name = "")
	{
		return Raw(Floats(values), name);
	}
	// A note track owned by `owner` (matched against the objects' noteTrack field).
	void Notes(uint32_t owner, const std::vector<std::pair<float, std::string>> &keys);

	// Geometry raw blocks: an information block (FVF, vertex size, box and sphere computed from
	// the first 12 bytes of each vertex), the vertices, 16-bit (or 32-bit) indices and the
	// subset numbers (none when empty).
	SceneMeshIds Geometry(const std::vector<SceneVertex> &vertices, const std::vector<uint32_t> &indices,
	                      const std::vector<uint32_t> &attributes = {}, bool index32 = false);
	SceneMeshIds Geometry(uint32_t fvf, uint32_t vertexSize, const std::string &vertexBytes,
	                      const std::vector<uint32_t> &indices, const std::vector<uint32_t> &attributes = {},
	                      bool index32 = false);

	// Ready-made shapes: a box from `mn` to `mx` (12 faces, 24 vertices), a quad in the x-y
	// plane facing -z from (x0, y0) to (x1, y1); every face in subset 0.
	SceneMeshIds Box(const float mn[3], const float mx[3]);
	SceneMeshIds Quad(float x0, float y0, float x1, float y1, float z = 0);

	// Low level, for damaged files.
	void Tag(uint32_t type, uint32_t length = 0);
	void U32(uint32_t v);
	void F32(float v);
	void Bytes(const std::string &b) { m_out += b; }

	// The file: what was written, closed by the end tag.
	std::string Finish() const;
	// What was written so far, without the closing tag.
	const std::string &Partial() const { return m_out; }

	static std::string Floats(const std::vector<float> &v);
	static std::string Words(const std::vector<uint32_t> &v);

  private:
	uint32_t Id(uint32_t want) { return want ? want : NewId(); }
	void Value(const std::string &text);

	std::string m_out;
	uint32_t m_nextId = 1;
};

} // namespace fire_test
