// g_interpolator.cpp: the interpolator library, filled from interpolation tables (scene files
// whose tagged objects carry position, rotation and scale key blocks).
#include "gfx/g_interpolator.h"

#include "gfx/g_bmf.h"
#include "gfx/g_scene.h"

#include <cstring>

// Declared in this order so that exit destroys them in the reverse one (colour first).
TCMap<TCString, TCInterpolator<float>> G_CInterpolatorLib::f1;
TCMap<TCString, TCInterpolator<D3DXVECTOR2>> G_CInterpolatorLib::f2;
TCMap<TCString, TCInterpolator<D3DXVECTOR3>> G_CInterpolatorLib::f3;
TCMap<TCString, TCInterpolator<D3DXVECTOR4>> G_CInterpolatorLib::f4;
TCMap<TCString, TCInterpolator<D3DXMATRIX>> G_CInterpolatorLib::mat;
TCMap<TCString, TCInterpolator<D3DXCOLOR>> G_CInterpolatorLib::col;

// The scene is local and dies on return; that is fine because tracks hold copies of the keys. True
// means the file was read, even if it produced no track.
bool G_CInterpolatorLib::Load(const char16_t *path)
{
	CBmfScene scene;
	if (!path || !BmfSceneLoad(&scene, path, nullptr))
		return false;
	LoadAll(&scene);
	return true;
}

void G_CInterpolatorLib::LoadAll(CBmfScene *scene)
{
	if (!scene)
		return;
	// Results are ignored, so an untagged or duplicate object does not stop the ones after it.
	for (int i = 0; i < scene->objects.GetSize(); i++)
		LoadObject(scene, i);
}

namespace {

// A key block: its bytes and the number of whole keys of `keySize` bytes in it.
struct KeyBlock
{
	const uint8_t *data = nullptr;
	int count = 0;

	KeyBlock(const CBmfScene *scene, uint32_t id, uint32_t keySize)
	{
		uint32_t size = 0;
		data = scene->FindRaw(id, &size);
		// Division drops a partial key at the end: 40 bytes of 12-byte keys count as 3. A missing
		// block counts as 0.
		count = data ? (int)(size / keySize) : 0;
	}
	// Component c of key j (the last key for j past the end); keys are packed floats.
	float At(int j, int c, int floats) const
	{
		// Needs count > 0, or j would become -1 and the read would start before the block; callers
		// test the count first.
		if (j >= count)
			j = count - 1;
		float v;
		// Copied bytewise because the raw block need not be aligned for floats. Key 2, component 1
		// of a three-float key starts at byte (2 * 3 + 1) * 4 = 28.
		memcpy(&v, data + ((size_t)j * floats + c) * sizeof(float), sizeof v);
		return v;
	}
};

// Null when the map already holds the name; the loops and return values in LoadObject depend on
// that.
template <class T> TCInterpolator<T> *NewTrack(TCMap<TCString, TCInterpolator<T>> &map, const char *name)
{
	return map.Add(TCString(name), 0);
}

} // namespace

// Picks the map from the start of the object's name, then builds each key from the position,
// rotation and scale blocks that type uses.
bool G_CInterpolatorLib::LoadObject(CBmfScene *scene, int i)
{
	if (!scene || i < 0 || i >= scene->objects.GetSize())
		return false;
	const bmf_object_s &o = scene->objects[i];
	const char *name = o.name.Str();
	if (!name)
		return false;
	static const char *const tags[] = {"f1", "f2", "f3", "f4", "col", "mat"};
	int tag = -1;
	// Only the prefix is compared, and case matters: "f1_fade" goes to f1, while "F1_fade" is
	// untagged.
	for (int t = 0; t < 6 && tag < 0; t++)
		if (strncmp(name, tags[t], strlen(tags[t])) == 0)
			tag = t;
	if (tag < 0)
		return false;
	// Positions and scales are three floats a key, rotations four.
	const KeyBlock P(scene, o.f.posTrack, 12), R(scene, o.f.rotTrack, 16), S(scene, o.f.scaleTrack, 12);
	const int n = P.count;
	switch (tag) {
	case 0: {
		// Testing n first keeps an empty track from taking the name. Passing n as the growth step
		// lets the array reach its full size at the first key.
		TCInterpolator<float> *tr = n ? NewTrack(f1, name) : nullptr;
		for (int j = 0; tr && j < n; j++)
			tr->AddKeys(P.At(j, 0, 3), n);
		return tr != nullptr;
	}
	case 1: {
		TCInterpolator<D3DXVECTOR2> *tr = n ? NewTrack(f2, name) : nullptr;
		// Takes the file's first and third floats: (1, 2, 3) becomes (1, 3).
		for (int j = 0; tr && j < n; j++)
			tr->AddKeys(D3DXVECTOR2(P.At(j, 0, 3), P.At(j, 2, 3)), n);
		return tr != nullptr;
	}
	case 2: {
		// The second and third floats change places, so (1, 2, 3) becomes (1, 3, 2); the colour
		// and matrix cases keep the file's order.
		TCInterpolator<D3DXVECTOR3> *tr = n ? NewTrack(f3, name) : nullptr;
		for (int j = 0; tr && j < n; j++)
			tr->AddKeys(D3DXVECTOR3(P.At(j, 0, 3), P.At(j, 2, 3), P.At(j, 1, 3)), n);
		return tr != nullptr;
	}
	case 3: { // a scale block shorter than the positions repeats its last key
		TCInterpolator<D3DXVECTOR4> *tr = n && S.count ? NewTrack(f4, name) : nullptr;
		for (int j = 0; tr && j < n; j++)
			tr->AddKeys(D3DXVECTOR4(P.At(j, 0, 3), P.At(j, 2, 3), P.At(j, 1, 3), S.At(j, 0, 3) * 100.0f), n);
		return tr != nullptr;
	}
	case 4: {
		// Alpha is the scale's first float times 100, so 0.01 gives 1; without a scale block no
		// track is made.
		TCInterpolator<D3DXCOLOR> *tr = n && S.count ? NewTrack(col, name) : nullptr;
		for (int j = 0; tr && j < n; j++)
			tr->AddKeys(D3DXCOLOR(P.At(j, 0, 3), P.At(j, 1, 3), P.At(j, 2, 3), S.At(j, 0, 3) * 100.0f), n);
		return tr != nullptr;
	}
	default: {
		// The longest block sets the key count and shorter ones repeat their last key: with 2
		// positions and 5 rotations, keys 2 to 4 reuse position 1.
		int m = P.count;
		if (R.count > m)
			m = R.count;
		if (S.count > m)
			m = S.count;
		TCInterpolator<D3DXMATRIX> *tr = m ? NewTrack(mat, name) : nullptr;
		for (int j = 0; tr && j < m; j++) {
			D3DXVECTOR3 pos(0, 0, 0), scale(0, 0, 0);
			D3DXQUATERNION rot(0, 0, 0, 1);
			if (P.count)
				pos = D3DXVECTOR3(P.At(j, 0, 3), P.At(j, 1, 3), P.At(j, 2, 3));
			if (R.count)
				rot = D3DXQUATERNION(R.At(j, 0, 4), R.At(j, 1, 4), R.At(j, 2, 4), R.At(j, 3, 4));
			if (S.count)
				scale = D3DXVECTOR3(S.At(j, 0, 3), S.At(j, 1, 3), S.At(j, 2, 3));
			D3DXMATRIX key;
			G_MatrixFromScaleQuatPos(&key, &pos, &rot, &scale);
			tr->AddKeys(key, m);
		}
		return tr != nullptr;
	}
	}
}

// The result is untyped, so the caller must cast it to the track type of the map it asked for.
void *G_CInterpolatorLib::FindIn(int map, const char *name)
{
	if (!name)
		return nullptr;
	const TCString key(name);
	switch (map) {
	case INTERP_F1: return f1.Get(key);
	case INTERP_F2: return f2.Get(key);
	case INTERP_F3: return f3.Get(key);
	case INTERP_F4: return f4.Get(key);
	case INTERP_MAT: return mat.Get(key);
	case INTERP_COL: return col.Get(key);
	default: return nullptr;
	}
}

void *G_CInterpolatorLib::Find(const char *name)
{
	for (int m = 0; m < INTERP_MAPS; m++)
		if (void *t = FindIn(m, name))
			return t;
	return nullptr;
}

int G_CInterpolatorLib::MapOf(const void *track)
{
	if (!track)
		return -1;
	// The casts only give each search its map's pointer type; which one is true is what the
	// searches find out.
	if (f1.FindIdxByValue((const TCInterpolator<float> *)track) >= 0)
		return INTERP_F1;
	if (f2.FindIdxByValue((const TCInterpolator<D3DXVECTOR2> *)track) >= 0)
		return INTERP_F2;
	if (f3.FindIdxByValue((const TCInterpolator<D3DXVECTOR3> *)track) >= 0)
		return INTERP_F3;
	if (f4.FindIdxByValue((const TCInterpolator<D3DXVECTOR4> *)track) >= 0)
		return INTERP_F4;
	if (mat.FindIdxByValue((const TCInterpolator<D3DXMATRIX> *)track) >= 0)
		return INTERP_MAT;
	if (col.FindIdxByValue((const TCInterpolator<D3DXCOLOR> *)track) >= 0)
		return INTERP_COL;
	return -1;
}

int G_CInterpolatorLib::Count(int map)
{
	switch (map) {
	case INTERP_F1: return f1.Count();
	case INTERP_F2: return f2.Count();
	case INTERP_F3: return f3.Count();
	case INTERP_F4: return f4.Count();
	case INTERP_MAT: return mat.Count();
	case INTERP_COL: return col.Count();
	default: return 0;
	}
}

const char *G_CInterpolatorLib::Name(int map, int i)
{
	// Count gives 0 for an unknown map, so such a value is rejected here and the default below can
	// only mean colour.
	if (i < 0 || i >= Count(map))
		return nullptr;
	switch (map) {
	case INTERP_F1: return f1.GetEntry(i)->key.Str();
	case INTERP_F2: return f2.GetEntry(i)->key.Str();
	case INTERP_F3: return f3.GetEntry(i)->key.Str();
	case INTERP_F4: return f4.GetEntry(i)->key.Str();
	case INTERP_MAT: return mat.GetEntry(i)->key.Str();
	default: return col.GetEntry(i)->key.Str();
	}
}

// Every track pointer handed out earlier is invalid after this.
void G_CInterpolatorLib::Destroy()
{
	col.RemoveAll();
	mat.RemoveAll();
	f4.RemoveAll();
	f3.RemoveAll();
	f2.RemoveAll();
	f1.RemoveAll();
}
