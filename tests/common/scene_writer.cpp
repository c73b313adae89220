// scene_writer.cpp: the test scene-file writer (little-endian words, tags with lengths).
#include "scene_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fire_test {

namespace {

// Writes scene files by appending little-endian words and tags to one byte string, strictly front
// to back. A tag is a type word and a length word, and a record is a tag with a fixed-size body,
// optional child tags and an end tag. The length covers only the body, not the children, and must
// be right when written because nothing is patched later. Records refer to each other by id:
// Geometry, for example, writes raw blocks and returns the ids to put into an object. Finish
// returns a copy closed by the final end tag.
void PutU32(std::string &out, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		out.push_back((char)((v >> (8 * i)) & 0xFF));
}

void PutF32(std::string &out, float f)
{
	uint32_t v;
	// Copies the bit pattern rather than converting the value: 1.0f becomes 0x3F800000, written as
	// 00 00 80 3F.
	memcpy(&v, &f, 4);
	PutU32(out, v);
}

void PutF32s(std::string &out, const float *f, int n)
{
	for (int i = 0; i < n; i++)
		PutF32(out, f[i]);
}

void PutIds(std::string &out, const SceneMeshIds &m)
{
	// Absent blocks are written as 0, so a mesh takes 20 bytes whatever it has.
	PutU32(out, m.index16);
	PutU32(out, m.index32);
	PutU32(out, m.attributes);
	PutU32(out, m.info);
	PutU32(out, m.vertices);
}

} // namespace

SceneWriter::SceneWriter(float frameTime, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
	Tag(ST_BEGIN, 20);
	U32(w0);
	U32(w1);
	U32(w2);
	U32(w3);
	F32(frameTime);
}

void SceneWriter::Tag(uint32_t type, uint32_t length)
{
	PutU32(m_out, type);
	PutU32(m_out, length);
}

void SceneWriter::U32(uint32_t v)
{
	PutU32(m_out, v);
}

void SceneWriter::F32(float v)
{
	PutF32(m_out, v);
}

void SceneWriter::Value(const std::string &text)
{
	// The text has no terminating NUL; its length is in the tag.
	Tag(ST_VALUE, (uint32_t)text.size());
	m_out += text;
}

std::string SceneWriter::Floats(const std::vector<float> &v)
{
	std::string s;
	for (float f : v)
		PutF32(s, f);
	return s;
}

std::string SceneWriter::Words(const std::vector<uint32_t> &v)
{
	std::string s;
	for (uint32_t w : v)
		PutU32(s, w);
	return s;
}

uint32_t SceneWriter::Object(const SceneObject &o)
{
	// An id given by the caller does not advance the counter, so when mixing both kinds, keep
	// chosen ids clear of those NewId will hand out.
	const uint32_t id = Id(o.id);
	// 148 = 9 words (36), three meshes (60), hidden and values (16) and nine floats (36). Change
	// it along with the fields below.
	Tag(ST_OBJECT, 148);
	for (uint32_t w : {id, o.parent, o.noteTrack, 0u, o.posTrack, o.rotTrack, o.scaleTrack, 0u, o.instanceOf})
		U32(w);
	PutIds(m_out, o.render);
	PutIds(m_out, o.second);
	PutIds(m_out, o.collision);
	U32(o.hidden);
	for (uint32_t v : o.values)
		U32(v);
	PutF32s(m_out, o.pos, 3);
	PutF32s(m_out, o.rot, 3);
	PutF32s(m_out, o.scale, 3);
	if (!o.name.empty())
		Value(o.name);
	if (!o.materials.empty()) {
		Tag(ST_OBJECT_MATERIALS, (uint32_t)o.materials.size() * 4);
		m_out += Words(o.materials);
	}
	Tag(ST_END);
	return id;
}

uint32_t SceneWriter::Material(const SceneMaterial &m)
{
	const uint32_t id = Id(m.id);
	// 104 = the id (4), four colours (64), power to factor2 (16), four zero floats (16) and bump
	// (4).
	Tag(ST_MATERIAL, 104);
	U32(id);
	PutF32s(m_out, m.diffuse, 4);
	PutF32s(m_out, m.ambient, 4);
	PutF32s(m_out, m.specular, 4);
	PutF32s(m_out, m.emissive, 4);
	F32(m.power);
	U32(m.kind);
	F32(m.factor1);
	F32(m.factor2);
	for (int i = 0; i < 4; i++)
		F32(0);
	F32(m.bump);
	// Each property is a key tag followed directly by its value tag, with the key's spelling kept
	// byte for byte.
	auto pair = [&](const char *key, const std::string &value) {
		Tag(ST_KEY, (uint32_t)strlen(key));
		m_out += key;
		Value(value);
	};
	if (!m.name.empty())
		pair("_NamE_", m.name);
	if (!m.diffuseMap.empty())
		pair("_DiifF_mAp_", m.diffuseMap);
	if (!m.specularMap.empty())
		pair("_sPECUlar_maP_", m.specularMap);
	if (!m.displacementMap.empty())
		pair("_DISplacement_MaP_", m.displacementMap);
	if (!m.bumpMap.empty())
		pair("_Bump_MaP_", m.bumpMap);
	// These are written even when the value is empty, and may repeat a key from above.
	for (const auto &kv : m.extraKeys)
		pair(kv.first.c_str(), kv.second);
	Tag(ST_END);
	return id;
}

uint32_t SceneWriter::Light(const SceneLight &l)
{
	const uint32_t id = Id(l.id);
	// 172 = 4 words (16), three colours (48), position and direction (24), seven floats (28), the
	// target point (12) and 11 words (44). The closing 0u in the last list is part of that count.
	Tag(ST_LIGHT, 172);
	U32(id);
	U32(l.parent);
	U32(l.target);
	U32(l.type);
	PutF32s(m_out, l.diffuse, 4);
	PutF32s(m_out, l.specular, 4);
	PutF32s(m_out, l.ambient, 4);
	PutF32s(m_out, l.position, 3);
	PutF32s(m_out, l.direction, 3);
	for (float f : {l.range, l.falloff, l.att0, l.att1, l.att2, l.theta, l.phi})
		F32(f);
	PutF32s(m_out, l.targetPoint, 3);
	for (uint32_t w : {l.diffuseTrack, l.specularTrack, l.ambientTrack, l.rangeTrack, l.falloffTrack,
	                   l.attenuationTrack, l.thetaTrack, l.phiTrack, l.posTrack, l.rotTrack, 0u})
		U32(w);
	if (!l.name.empty())
		Value(l.name);
	Tag(ST_END);
	return id;
}

uint32_t SceneWriter::Camera(const SceneCamera &c)
{
	const uint32_t id = Id(c.id);
	// 84 = 8 words (32), three vectors (36), ortho (4) and three floats (12).
	Tag(ST_CAMERA, 84);
	for (uint32_t w : {id, c.parent, c.target, c.fovTrack, c.nearTrack, c.farTrack, c.posTrack, c.rotTrack})
		U32(w);
	PutF32s(m_out, c.pos, 3);
	PutF32s(m_out, c.rot, 3);
	PutF32s(m_out, c.targetPoint, 3);
	U32(c.ortho);
	F32(c.fov);
	F32(c.zNear);
	F32(c.zFar);
	if (!c.name.empty())
		Value(c.name);
	Tag(ST_END);
	return id;
}

uint32_t SceneWriter::Raw(const std::string &data, const std::string &name, uint32_t id, int64_t sizeField,
                          bool withData)
{
	id = Id(id);
	Tag(ST_RAW, 16);
	U32(0);
	U32(id);
	U32(0);
	// Only this field can be faked: 10 bytes of data with sizeField 100 say 100 here, while the
	// data tag below still says 10.
	U32(sizeField < 0 ? (uint32_t)data.size() : (uint32_t)sizeField);
	if (withData) {
		Tag(ST_RAW_DATA, (uint32_t)data.size());
		m_out += data;
	}
	if (!name.empty())
		Value(name);
	Tag(ST_END);
	return id;
}

void SceneWriter::Notes(uint32_t owner, const std::vector<std::pair<float, std::string>> &keys)
{
	Tag(ST_NOTES, 4);
	U32(owner);
	for (const auto &k : keys) {
		// A key has no end tag of its own; the time and the text follow each other, and one end
		// tag closes the whole track.
		Tag(ST_NOTE_KEY, 4);
		F32(k.first);
		Value(k.second);
	}
	Tag(ST_END);
}

SceneMeshIds SceneWriter::Geometry(uint32_t fvf, uint32_t vertexSize, const std::string &vertexBytes,
                                   const std::vector<uint32_t> &indices,
                                   const std::vector<uint32_t> &attributes, bool index32)
{
	// A vertexSize of 0 means no vertices and avoids the division. Otherwise it must be at least
	// 12, since 12 bytes of position are read from each vertex.
	const size_t n = vertexSize ? vertexBytes.size() / vertexSize : 0;
	float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0}, c[3] = {0, 0, 0}, r = 0;
	std::vector<std::vector<float>> pos(n, std::vector<float>(3));
	for (size_t i = 0; i < n; i++) {
		memcpy(pos[i].data(), vertexBytes.data() + i * vertexSize, 12);
		for (int k = 0; k < 3; k++) {
			// The first vertex replaces the zeros; otherwise x values of 2 and 5 would give a
			// minimum of 0.
			mn[k] = i ? std::min(mn[k], pos[i][k]) : pos[i][k];
			mx[k] = i ? std::max(mx[k], pos[i][k]) : pos[i][k];
			// The centre is the average of the vertices, not the middle of the box: x values 0, 0
			// and 3 give 1, not 1.5.
			c[k] += pos[i][k] / (float)n;
		}
	}
	// A second pass, because distances can only be measured once the centre is complete.
	for (size_t i = 0; i < n; i++) {
		float d = 0;
		for (int k = 0; k < 3; k++)
			d += (pos[i][k] - c[k]) * (pos[i][k] - c[k]);
		r = std::max(r, std::sqrt(d));
	}
	SceneMeshIds ids;
	std::string info;
	PutU32(info, fvf);
	PutU32(info, vertexSize);
	PutF32s(info, mn, 3);
	PutF32s(info, mx, 3);
	PutF32s(info, c, 3);
	PutF32(info, r);
	ids.info = Raw(info);
	ids.vertices = Raw(vertexBytes);
	if (index32)
		ids.index32 = Raw(Words(indices));
	else {
		std::string s;
		// Only the low 16 bits are kept, so a mesh with indices above 65535 needs index32.
		for (uint32_t i : indices) {
			s.push_back((char)(i & 0xFF));
			s.push_back((char)((i >> 8) & 0xFF));
		}
		ids.index16 = Raw(s);
	}
	if (!attributes.empty())
		ids.attributes = Raw(Words(attributes));
	return ids;
}

SceneMeshIds SceneWriter::Geometry(const std::vector<SceneVertex> &vertices,
                                   const std::vector<uint32_t> &indices,
                                   const std::vector<uint32_t> &attributes, bool index32)
{
	// Reads eight floats in a row from x, so SceneVertex must keep its member order and hold
	// nothing but these floats.
	std::string bytes;
	for (const SceneVertex &v : vertices)
		PutF32s(bytes, &v.x, 8);
	return Geometry(0x112, 32, bytes, indices, attributes, index32);
}

SceneMeshIds SceneWriter::Quad(float x0, float y0, float x1, float y1, float z)
{
	const std::vector<SceneVertex> v = {{x0, y0, z, 0, 0, -1, 0, 1},
	                                    {x1, y0, z, 0, 0, -1, 1, 1},
	                                    {x0, y1, z, 0, 0, -1, 0, 0},
	                                    {x1, y1, z, 0, 0, -1, 1, 0}};
	// With x0 < x1 and y0 < y1 both triangles run clockwise seen from -z; swapping one pair of
	// bounds reverses them.
	return Geometry(v, {0, 2, 1, 1, 2, 3});
}

SceneMeshIds SceneWriter::Box(const float mn[3], const float mx[3])
{
	// Six faces, each four corners with its outward normal, wound clockwise seen from outside.
	std::vector<SceneVertex> v;
	std::vector<uint32_t> idx;
	for (int axis = 0; axis < 3; axis++)
		for (int side = 0; side < 2; side++) {
			// The other two axes in cyclic order, so that a cross b points along +axis on each
			// face.
			const int a = (axis + 1) % 3, b = (axis + 2) % 3;
			float n[3] = {0, 0, 0};
			n[axis] = side ? 1.f : -1.f;
			const uint32_t base = (uint32_t)v.size();
			// Bit 0 of k picks the end along a, bit 1 the end along b: k = 2 is the minimum of a
			// and the maximum of b.
			for (int k = 0; k < 4; k++) {
				float p[3];
				p[axis] = side ? mx[axis] : mn[axis];
				p[a] = (k & 1) ? mx[a] : mn[a];
				p[b] = (k & 2) ? mx[b] : mn[b];
				v.push_back({p[0], p[1], p[2], n[0], n[1], n[2], (k & 1) ? 1.f : 0.f, (k & 2) ? 0.f : 1.f});
			}
			// Opposite faces need opposite winding; in both orders the cross product of a
			// triangle's edges points along n.
			if (side)
				idx.insert(idx.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
			else
				idx.insert(idx.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
		}
	return Geometry(v, idx);
}

std::string SceneWriter::Finish() const
{
	// Working on a copy leaves the writer open, so more records can be added and Finish called
	// again.
	std::string out = m_out;
	PutU32(out, ST_END);
	PutU32(out, 0);
	return out;
}

} // namespace fire_test
