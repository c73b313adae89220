// g_scene.cpp: building a scene from its file data, node transforms and hierarchy, lookups,
// group names, glyph normalisation, update and render. Meshes are in g_scenemesh.cpp, lights
// and cameras in g_scenelight.cpp.
#include "gfx/g_scene.h"

#include "gfx/g_scenelight.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <map>
#include <set>
#include <strings.h>
#include <utility>
#include <vector>

// ---- transforms -------------------------------------------------------------------------------

void G_MatrixFromScaleQuatPos(D3DXMATRIX *out, const D3DXVECTOR3 *pos, const D3DXQUATERNION *rot,
                              const D3DXVECTOR3 *scale)
{
	D3DXMATRIX m;
	D3DXMatrixScaling(&m, scale->x, scale->y, scale->z);
	if (rot->x != 0 || rot->y != 0 || rot->z != 0) {
		D3DXMATRIX r;
		D3DXMatrixRotationQuaternion(&r, rot);
		D3DXMatrixMultiply(&m, &m, &r);
	}
	m._41 = pos->x;
	m._42 = pos->y;
	m._43 = pos->z;
	*out = m;
}

void CSceneNode::SetTransform(const D3DXVECTOR3 &p, const D3DXQUATERNION &q, const D3DXVECTOR3 &s)
{
	pos = p;
	rot = q;
	scale = s;
	G_MatrixFromScaleQuatPos(&local, &pos, &rot, &scale);
	world = local;
}

void CSceneNode::TransformFromBmf(const float p[3], const float angles[3], const float s[3])
{
	D3DXMATRIX r, a;
	D3DXMatrixIdentity(&r);
	if (angles[1] != 0) {
		D3DXMatrixRotationY(&a, angles[1]);
		D3DXMatrixMultiply(&r, &r, &a);
	}
	if (angles[0] != 0) {
		D3DXMatrixRotationX(&a, angles[0]);
		D3DXMatrixMultiply(&r, &r, &a);
	}
	if (angles[2] != 0) {
		D3DXMatrixRotationZ(&a, angles[2]);
		D3DXMatrixMultiply(&r, &r, &a);
	}
	D3DXQUATERNION q;
	D3DXQuaternionRotationMatrix(&q, &r);
	SetTransform(D3DXVECTOR3(p[0], p[1], p[2]), q, D3DXVECTOR3(s[0], s[1], s[2]));
}

void CSceneNode::ReadTracks(float t, int hint)
{
	trackMatrix.Append(t, local, hint);
	trackRot.Append(t, rot, hint);
	trackScale.Append(t, scale, hint);
	trackPos.Append(t, pos, hint);
}

D3DXMATRIX *CSceneNode::UpdateHierarchy(float t, D3DXMATRIX *child)
{
	// world = local x parent's local x ... up the chain, each sampled at t. Walked in a loop so
	// a long chain from a file cannot exhaust the stack; the build leaves no loops.
	trackMatrix.Sample(t, &local);
	world = local;
	time = t;
	for (CSceneNode *p = parent; p; p = p->parent) {
		p->trackMatrix.Sample(t, &p->local);
		p->time = t;
		D3DXMatrixMultiply(&world, &world, &p->local);
	}
	if (child) {
		D3DXMatrixMultiply(child, child, &world);
		return child;
	}
	return &world;
}

// ---- the scene --------------------------------------------------------------------------------

bool CScene::Build(const CBmfScene &data, uint32_t flags, uint32_t)
{
	memcpy(header, data.header, sizeof header);
	frameTime = data.frameTime;
	name = data.name;

	// Materials: one colour block each, owned by the scene.
	const int nm = data.materials.GetSize();
	materials.SetMax(nm + 1);
	colourBlocks.SetMax(nm + 1);
	for (int i = 0; i < nm; i++) {
		const bmf_material_s &r = data.materials[i];
		D3DMATERIAL9 *block = new D3DMATERIAL9(r.f.colours);
		colourBlocks.Add(block);
		CMeshMaterial m;
		m.FromBmf(r, block); // registers and loads its textures
		// A named material links to the material map's entry its name begins with (Find logs
		// when there is none); an unnamed one has nothing to look for.
		if (r.name.Str() && *r.name.Str())
			m.global = g_matMap.Find(r.name.Str());
		materials.Add(m);
	}

	// Meshes, in file order; the array gets room for all of them at once.
	const int no = data.objects.GetSize();
	meshes.SetMax(no + 1);
	std::vector<std::pair<CSceneMesh *, uint32_t>> meshParents; // follow their meshes through sorting
	for (int i = 0; i < no; i++) {
		CSceneMesh *m = new CSceneMesh;
		m->Create(data, i, flags, this, meshes);
		meshes.Add(m);
		if (data.objects[i].f.parent)
			meshParents.push_back({m, data.objects[i].f.parent});
		const uint32_t track = data.objects[i].f.noteTrack;
		for (int n = 0; n < data.notes.GetSize(); n++)
			if (data.notes[n].owner == track)
				for (int k = 0; k < data.notes[n].keys.GetSize(); k++) {
					G_scene_note_s note;
					note.time = data.notes[n].keys[k].time;
					note.text = data.notes[n].keys[k].text;
					m->notes.Add(note);
				}
	}

	// Lights, ordered by name (exchange sort, case-insensitive; equal names keep file order).
	const int nl = data.lights.GetSize();
	TCArray<int> order;
	for (int i = 0; i < nl; i++)
		order.Add(i);
	for (int i = 0; i < nl; i++)
		for (int j = i + 1; j < nl; j++) {
			const char *a = data.lights[order[i]].name.Str(), *b = data.lights[order[j]].name.Str();
			if (strcasecmp(a ? a : "", b ? b : "") > 0) {
				const int t = order[i];
				order[i] = order[j];
				order[j] = t;
			}
		}
	lights.SetMax(nl + 1);
	for (int i = 0; i < nl; i++) {
		CSceneLight *l = new CSceneLight;
		l->FromBmf(data, order[i]);
		lights.Add(l);
	}
	const int nc = data.cameras.GetSize();
	cameras.SetMax(nc + 1);
	for (int i = 0; i < nc; i++) {
		CSceneCamera *c = new CSceneCamera;
		c->FromBmf(data, i);
		cameras.Add(c);
	}

	const char *sceneName = name.Str();
	if (sceneName && strstr(sceneName, "abecadlo"))
		NormaliseGlyphs();

	// Links. Only nodes can be parents or targets: an id naming a material links nothing.
	for (const auto &mp : meshParents)
		mp.first->parent = FindById(mp.second);
	for (int i = 0; i < nl; i++) {
		const bmf_light_s &r = data.lights[order[i]];
		lights[i]->parent = r.f.parent ? FindById(r.f.parent) : nullptr;
		lights[i]->target = r.f.target ? FindById(r.f.target) : nullptr;
	}
	for (int i = 0; i < nc; i++) {
		const bmf_camera_s &r = data.cameras[i];
		cameras[i]->parent = r.f.parent ? FindById(r.f.parent) : nullptr;
		cameras[i]->target = r.f.target ? FindById(r.f.target) : nullptr;
	}
	CutParentLoops();
	BuildGroups();
	// The geometry goes to the device while loading rather than in the first frame.
	for (int i = 0; i < meshes.Count(); i++)
		meshes[i]->PreLoad();
	return true;
}

void CScene::CutParentLoops()
{
	// Walking up from each node, the link that leads back to a node already passed closes a
	// loop: it is cut there.
	auto cut = [](CSceneNode *n) {
		std::set<CSceneNode *> seen;
		seen.insert(n);
		for (CSceneNode *cur = n; cur->parent; cur = cur->parent)
			if (!seen.insert(cur->parent).second) {
				S_LOG_ERR("parent loop cut at %s\n", cur->name.Str() ? cur->name.Str() : "");
				cur->parent = nullptr;
				break;
			}
	};
	for (int i = 0; i < meshes.Count(); i++)
		cut(meshes[i]);
	for (int i = 0; i < lights.Count(); i++)
		cut(lights[i]);
	for (int i = 0; i < cameras.Count(); i++)
		cut(cameras[i]);
}

void CScene::NormaliseGlyphs()
{
	// Ordered by box minimum x; ties keep file order (an insertion sort is stable).
	for (int i = 1; i < meshes.Count(); i++) {
		CSceneMesh *m = meshes[i];
		int j = i - 1;
		while (j >= 0 && meshes[j]->bounds.bmin.x > m->bounds.bmin.x) {
			meshes[j + 1] = meshes[j];
			j--;
		}
		meshes[j + 1] = m;
	}
	float e = 0;
	for (int i = 0; i < meshes.Count(); i++) {
		const D3DXVECTOR3 &x = meshes[i]->bounds.extent;
		e = x.x > e ? x.x : e;
		e = x.y > e ? x.y : e;
		e = x.z > e ? x.z : e;
	}
	const float k = e > 0 ? 1.0f / e : 1.0f; // E = 0 leaves the glyphs unscaled
	// A render mesh that is also its mesh's plain mesh gets a copy of its own first: the glyphs are
	// changed below, the plain layout keeps the file's vertices. The copy's one reference belongs
	// to the mesh that built it; copies made by instancing only point at it, as before.
	std::map<ID3DXMesh *, ID3DXMesh *> own;
	for (int i = 0; i < meshes.Count(); i++) {
		CSceneMesh *m = meshes[i];
		ID3DXMesh *rm = m->renderMesh;
		if (!rm || rm != m->plainMesh)
			continue;
		auto it = own.find(rm);
		if (it == own.end()) {
			ID3DXMesh *copy = nullptr;
			IDirect3DDevice9 *dev = nullptr;
			rm->GetDevice(&dev);
			if (FAILED(rm->CloneMeshFVF(rm->GetOptions(), rm->GetFVF(), dev, &copy)))
				copy = nullptr;
			if (dev)
				dev->Release();
			it = own.emplace(rm, copy).first;
		}
		if (!it->second)
			continue; // no copy: the glyph is changed in place, as the plain mesh is
		m->renderMesh = it->second;
		if (!m->instanceOf)
			rm->Release(); // the plain slot keeps its own reference
	}
	// Each distinct render mesh is changed once; every mesh sharing it takes the new bounds.
	std::set<ID3DXMesh *> done;
	for (int i = 0; i < meshes.Count(); i++) {
		CSceneMesh *m = meshes[i];
		ID3DXMesh *rm = m->renderMesh;
		if (!rm || done.count(rm))
			continue;
		done.insert(rm);
		BYTE *v = nullptr;
		if (FAILED(rm->LockVertexBuffer(0, (void **)&v)))
			continue;
		const DWORD n = rm->GetNumVertices(), stride = rm->GetNumBytesPerVertex();
		const float cx = m->bounds.bmax.x - m->bounds.extent.x * 0.5f;
		for (DWORD j = 0; j < n; j++) {
			float p[3];
			memcpy(p, v + (size_t)j * stride, 12);
			p[0] = (p[0] - cx) * k;
			p[1] = p[1] * k;
			p[2] = 0;
			memcpy(v + (size_t)j * stride, p, 12);
		}
		D3DXVECTOR3 mn, mx, c;
		float r = 0;
		D3DXComputeBoundingBox((const D3DXVECTOR3 *)v, n, stride, &mn, &mx);
		D3DXComputeBoundingSphere((const D3DXVECTOR3 *)v, n, stride, &c, &r);
		rm->UnlockVertexBuffer();
		for (int s = 0; s < meshes.Count(); s++)
			if (meshes[s]->renderMesh == rm) {
				meshes[s]->bounds.SetBox(&mn, &mx);
				meshes[s]->bounds.centre = c;
				meshes[s]->bounds.radius = r;
			}
	}
}

void CScene::BuildGroups()
{
	groups.SetMax(0);
	auto add = [&](const TCString &full) {
		const char *s = full.Str() ? full.Str() : "";
		const char *us = strrchr(s, '_');
		const TCString g(s, us ? (int)(us - s) : (int)strlen(s));
		const char *gs = g.Str() ? g.Str() : "";
		if (!*gs && groups.Count())
			return;
		for (int i = 0; i < groups.Count(); i++)
			if (strcasecmp(groups[i].Str() ? groups[i].Str() : "", gs) == 0)
				return;
		groups.Add(g);
	};
	for (int i = 0; i < meshes.Count(); i++)
		add(meshes[i]->name);
	for (int i = 0; i < lights.Count(); i++)
		add(lights[i]->name);
	for (int i = 0; i < cameras.Count(); i++)
		add(cameras[i]->name);
	for (int i = 1; i < groups.Count(); i++)
		for (int j = i; j > 0; j--) {
			const char *a = groups[j - 1].Str(), *b = groups[j].Str();
			if (strcasecmp(a ? a : "", b ? b : "") <= 0)
				break;
			TCString t = groups[j - 1];
			groups[j - 1] = groups[j];
			groups[j] = t;
		}
	groupCursor = 0;
}

void CScene::InvalidateDeviceObjects()
{
	for (int i = 0; i < meshes.Count(); i++)
		delete meshes[i];
	for (int i = 0; i < lights.Count(); i++)
		delete lights[i];
	for (int i = 0; i < cameras.Count(); i++)
		delete cameras[i];
	for (int i = 0; i < colourBlocks.Count(); i++)
		delete colourBlocks[i];
	meshes.SetMax(0);
	lights.SetMax(0);
	cameras.SetMax(0);
	colourBlocks.SetMax(0);
	materials.SetMax(0);
	groups.SetMax(0);
	groupCursor = 0;
}

int CScene::FindMeshIndex(const char *n) const
{
	if (!n)
		return -1;
	for (int i = 0; i < meshes.Count(); i++) {
		const char *s = meshes[i]->name.Str();
		if (s && *s && strcasecmp(s, n) == 0)
			return i;
	}
	return -1;
}

CSceneNode *CScene::FindById(uint32_t id) const
{
	if (id == 0)
		return nullptr;
	for (int i = 0; i < meshes.Count(); i++)
		if (meshes[i]->id == id)
			return meshes[i];
	for (int i = 0; i < lights.Count(); i++)
		if (lights[i]->id == id)
			return lights[i];
	for (int i = 0; i < cameras.Count(); i++)
		if (cameras[i]->id == id)
			return cameras[i];
	return nullptr;
}

const CMeshMaterial *CScene::FindMaterialById(uint32_t id) const
{
	for (int i = 0; i < materials.Count(); i++)
		if (materials[i].id == id)
			return &materials[i];
	return nullptr;
}

CSceneNode *CScene::FindByName(const char *n) const
{
	if (!n || !*n)
		return nullptr;
	auto same = [n](const TCString &s) { return s.Str() && *s.Str() && strcasecmp(s.Str(), n) == 0; };
	for (int i = 0; i < meshes.Count(); i++)
		if (same(meshes[i]->name))
			return meshes[i];
	for (int i = 0; i < lights.Count(); i++)
		if (same(lights[i]->name))
			return lights[i];
	for (int i = 0; i < cameras.Count(); i++)
		if (same(cameras[i]->name))
			return cameras[i];
	return nullptr;
}

void CScene::Update(float t)
{
	for (int i = 0; i < cameras.Count(); i++)
		cameras[i]->Update(t);
	for (int i = 0; i < lights.Count(); i++)
		lights[i]->Update(t);
	for (int i = 0; i < meshes.Count(); i++)
		meshes[i]->UpdateHierarchy(t, nullptr);
}

void CScene::Render()
{
	for (int i = 0; i < cameras.Count(); i++)
		cameras[i]->SetView();
	for (int i = 0; i < lights.Count(); i++)
		lights[i]->Apply(i);
	for (int i = 0; i < meshes.Count(); i++)
		meshes[i]->RenderWithEffect(&meshes[i]->world, nullptr, nullptr, 0, G_renderState.target, 0);
}

const char *CScene::GetFirstGroup()
{
	groupCursor = 0;
	return groups.Count() ? groups[0].Str() : nullptr;
}

const char *CScene::GetNextGroup()
{
	++groupCursor;
	return groupCursor < groups.Count() ? groups[groupCursor].Str() : nullptr;
}

const char *CScene::GetMeshName(int index) const
{
	return index >= 0 && index < meshes.Count() ? meshes[index]->name.Str() : nullptr;
}
