// g_scenemesh.cpp: scene meshes: Direct3D meshes built from raw blocks (checked against their
// sizes and vertex format before use), instances, key tracks, bounds and collision planes, and
// fixed-function drawing subset by subset through the drawing state cache.
#include "gfx/g_scene.h"

#include "gfx/gs_renderState.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define MESH_LOG_AT() S_ConsolePrintfE("l:%d f:%s file:%s \n", __LINE__, "CSceneMesh::Create", "gs_epc_mesh")

G_scene_stats_s g_sceneStats;

namespace {

const DWORD PLAIN_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

uint32_t Word(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

D3DXVECTOR3 Vec(const uint8_t *p)
{
	D3DXVECTOR3 v;
	memcpy(&v, p, 12);
	return v;
}

// The largest of n little-endian indices of 16 bits (0 for none).
uint32_t MaxIndex16(const uint8_t *p, uint32_t n)
{
	uint32_t i = 0, most = 0;
#if defined(__SSE2__)
	// Eight at a time: unsigned words moved into the signed range for the signed maximum.
	const __m128i bias = _mm_set1_epi16((short)0x8000);
	__m128i m = _mm_set1_epi16((short)0x8000);
	for (; i + 8 <= n; i += 8)
		m = _mm_max_epi16(m, _mm_xor_si128(_mm_loadu_si128((const __m128i *)(p + (size_t)i * 2)), bias));
	m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
	m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
	m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
	most = (uint32_t)(_mm_cvtsi128_si32(m) & 0xFFFF) ^ 0x8000;
#endif
	for (; i < n; i++) {
		const uint32_t v = (uint32_t)(p[i * 2] | p[i * 2 + 1] << 8);
		most = v > most ? v : most;
	}
	return most;
}

// The same for indices of 32 bits.
uint32_t MaxIndex32(const uint8_t *p, uint32_t n)
{
	uint32_t most = 0;
	for (uint32_t i = 0; i < n; i++) {
		const uint32_t v = Word(p + (size_t)i * 4);
		most = v > most ? v : most;
	}
	return most;
}

// The mesh of one descriptor, or null (see the build rules in the header of CSceneMesh::Create).
// In system memory, unless `drawn` and its vertices are in the plain layout: then in the managed
// pool, write-only, ready to draw. `bounds` (may be null) gets the information block's box and
// sphere.
ID3DXMesh *BuildMesh(const CBmfScene &data, const bmf_mesh_desc_s &d, G_CCollGeom *bounds, const char *name,
                     bool drawn)
{
	uint32_t infoSize = 0;
	const uint8_t *info = data.FindRaw(d.info, &infoSize);
	if (!info)
		return nullptr;
	if (infoSize < 48) {
		S_LOG_ERR("mesh %s: information block of %u bytes\n", name, infoSize);
		return nullptr;
	}
	const uint32_t fvf = Word(info), vsize = Word(info + 4);
	if (bounds) {
		const D3DXVECTOR3 mn = Vec(info + 8), mx = Vec(info + 20);
		bounds->SetBox(&mn, &mx);
		bounds->centre = Vec(info + 32);
		memcpy(&bounds->radius, info + 44, 4);
	}
	uint32_t vbytes = 0;
	const uint8_t *verts = data.FindRaw(d.vertices, &vbytes);
	if (!verts || vsize == 0)
		return nullptr;
	if (D3DXGetFVFVertexSize(fvf) != vsize) {
		S_LOG_ERR("mesh %s: vertex size %u does not match format 0x%x\n", name, vsize, fvf);
		return nullptr;
	}
	const uint32_t vcount = vbytes / vsize;
	uint32_t ibytes = 0;
	const uint8_t *idx = data.FindRaw(d.index16, &ibytes);
	bool wide = false;
	uint32_t faces = 0;
	if (idx)
		faces = ibytes / 2 / 3;
	else if ((idx = data.FindRaw(d.index32, &ibytes)) != nullptr) {
		faces = ibytes / 4 / 3;
		wide = true;
	}
	uint32_t abytes = 0;
	const uint8_t *attr = data.FindRaw(d.attributes, &abytes);
	if (faces == 0 || vcount == 0)
		return nullptr;
	const uint32_t nidx = faces * 3;
	if ((wide ? MaxIndex32(idx, nidx) : MaxIndex16(idx, nidx)) >= vcount)
		for (uint32_t i = 0; i < nidx; i++) {
			const uint32_t v = wide ? Word(idx + i * 4) : (uint32_t)(idx[i * 2] | idx[i * 2 + 1] << 8);
			if (v >= vcount) {
				S_LOG_ERR("mesh %s: index %u past %u vertices\n", name, v, vcount);
				return nullptr;
			}
		}
	IDirect3DDevice9 *dev = G_Device();
	if (!dev)
		return nullptr;
	const bool use32 = wide || vcount > 0xFFFF;
	const DWORD pool = drawn && fvf == PLAIN_FVF ? D3DXMESH_MANAGED | D3DXMESH_WRITEONLY : D3DXMESH_SYSTEMMEM;
	ID3DXMesh *m = nullptr;
	if (FAILED(D3DXCreateMeshFVF(faces, vcount, pool | (use32 ? D3DXMESH_32BIT : 0), fvf, dev, &m)))
		return nullptr;
	void *p = nullptr;
	if (FAILED(m->LockVertexBuffer(0, &p))) {
		m->Release();
		return nullptr;
	}
	memcpy(p, verts, (size_t)vcount * vsize);
	m->UnlockVertexBuffer();
	if (FAILED(m->LockIndexBuffer(0, &p))) {
		m->Release();
		return nullptr;
	}
	// Checked above; the file's little-endian words are the buffer's own layout when the widths
	// match.
	if (use32 == wide)
		memcpy(p, idx, (size_t)nidx * (wide ? 4 : 2));
	else
		for (uint32_t i = 0; i < nidx; i++)
			((DWORD *)p)[i] = (uint32_t)(idx[i * 2] | idx[i * 2 + 1] << 8);
	m->UnlockIndexBuffer();
	if (attr) {
		DWORD *a = nullptr;
		if (SUCCEEDED(m->LockAttributeBuffer(0, &a))) {
			const uint32_t n = abytes / 4 < faces ? abytes / 4 : faces;
			for (uint32_t i = 0; i < n; i++)
				a[i] = Word(attr + i * 4);
			m->UnlockAttributeBuffer();
		}
	}
	return m;
}

ID3DXMesh *Clone(ID3DXMesh *m, DWORD options, DWORD fvf)
{
	IDirect3DDevice9 *dev = nullptr;
	m->GetDevice(&dev);
	ID3DXMesh *out = nullptr;
	if (FAILED(m->CloneMeshFVF(options | (m->GetOptions() & D3DXMESH_32BIT), fvf, dev, &out)))
		out = nullptr;
	dev->Release();
	return out;
}

// Cleaned and given a tangent frame (position, normal, texture 0, tangent, binormal).
ID3DXMesh *TangentMesh(ID3DXMesh *m)
{
	ID3DXMesh *clean = nullptr;
	if (FAILED(D3DXCleanMesh(D3DXCLEAN_OPTIMIZATION, m, nullptr, &clean, nullptr, nullptr)))
		return nullptr;
	static const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
	                                         {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
	                                         {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
	                                         {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
	                                         {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
	                                         D3DDECL_END()};
	IDirect3DDevice9 *dev = nullptr;
	clean->GetDevice(&dev);
	ID3DXMesh *out = nullptr;
	HRESULT hr = clean->CloneMesh(
	    D3DXMESH_MANAGED | D3DXMESH_WRITEONLY | (clean->GetOptions() & D3DXMESH_32BIT), decl, dev, &out);
	dev->Release();
	clean->Release();
	if (FAILED(hr))
		return nullptr;
	if (FAILED(D3DXComputeTangentFrameEx(out, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
	                                     D3DDECLUSAGE_BINORMAL, 0, D3DDECLUSAGE_NORMAL, 0, 0, nullptr, 0.01f,
	                                     0.25f, 0.01f, nullptr, nullptr))) {
		out->Release();
		return nullptr;
	}
	return out;
}

bool Present(const bmf_mesh_desc_s &d)
{
	return d.info != 0;
}

} // namespace

bool CSceneMesh::Create(const CBmfScene &data, int index, uint32_t flags, CScene *scene,
                        const TCArray<CSceneMesh *> &meshes)
{
	const bmf_object_s &o = data.objects[index];
	id = o.f.id;
	name = o.name;
	TransformFromBmf(o.f.pos, o.f.rot, o.f.scale);
	const char *nm = name.Str() ? name.Str() : "";

	// Key tracks: one key per index of the longest track; shorter tracks repeat their last key.
	uint32_t sp = 0, sr = 0, ss = 0;
	const uint8_t *kp = data.FindRaw(o.f.posTrack, &sp), *kr = data.FindRaw(o.f.rotTrack, &sr),
	              *ks = data.FindRaw(o.f.scaleTrack, &ss);
	const uint32_t np = kp ? sp / 12 : 0, nr = kr ? sr / 16 : 0, ns = ks ? ss / 12 : 0;
	uint32_t most = np > nr ? np : nr;
	most = ns > most ? ns : most;
	const D3DXVECTOR3 staticScale = scale;
	for (uint32_t i = 0; i < most; i++) {
		D3DXVECTOR3 p(0, 0, 0), s = staticScale; // no scale track: the static scale stays
		D3DXQUATERNION q(0, 0, 0, 1);
		if (np)
			p = Vec(kp + (size_t)(i < np ? i : np - 1) * 12);
		if (nr)
			memcpy(&q, kr + (size_t)(i < nr ? i : nr - 1) * 16, 16);
		if (ns)
			s = Vec(ks + (size_t)(i < ns ? i : ns - 1) * 12);
		SetTransform(p, q, s);
		ReadTracks((float)i * data.frameTime, (int)most + 1);
	}

	hidden = o.f.hidden;
	memcpy(values, o.f.values, sizeof values);
	if (hidden)
		return true;

	for (int i = 0; i < o.materials.Count(); i++) {
		const CMeshMaterial *src = scene ? scene->FindMaterialById(o.materials[i]) : nullptr;
		CMeshMaterial m;
		if (src) {
			m.id = src->id;
			m.name = src->name;
			m.CopyValues(*src);
		}
		materials.Add(m);
	}

	if (o.f.instanceOf) {
		for (int i = 0; i < meshes.Count(); i++)
			if (meshes[i]->id == o.f.instanceOf) {
				CSceneMesh *src = meshes[i]->instanceOf ? meshes[i]->instanceOf : meshes[i];
				instanceOf = src;
				renderMesh = src->renderMesh;
				plainMesh = src->plainMesh;
				systemMesh = src->systemMesh;
				shadowMesh = src->shadowMesh;
				collPlanes = src->collPlanes;
				renderPlanes = src->renderPlanes;
				bounds.SetBox(&src->bounds.bmin, &src->bounds.bmax);
				bounds.centre = src->bounds.centre;
				bounds.radius = src->bounds.radius;
				return true;
			}
		return true; // names no earlier object: no geometry
	}

	// The geometry is built once from its descriptor and shared by the copies made of it. Built
	// in the plain layout, it is the plain render mesh itself; another layout is cloned into it.
	// The plain mesh is also the system copy: the device keeps a managed mesh's bytes in system
	// memory beside the card's copy, so a system copy apart would hold the same bytes twice.
	const bmf_mesh_desc_s *builtFrom = nullptr;
	ID3DXMesh *built = nullptr;
	if (Present(o.f.render) || Present(o.f.second)) {
		builtFrom = Present(o.f.render) ? &o.f.render : &o.f.second;
		built = BuildMesh(data, *builtFrom, &bounds, nm, true);
		if (built) {
			if (built->GetFVF() == PLAIN_FVF) {
				plainMesh = built;
				plainMesh->AddRef();
			} else {
				plainMesh = Clone(built, D3DXMESH_MANAGED | D3DXMESH_WRITEONLY, PLAIN_FVF);
			}
			systemMesh = plainMesh;
			if (systemMesh)
				systemMesh->AddRef(); // each slot holds its own reference
		}
	}
	if (Present(o.f.render)) {
		if (built) {
			G_CCollGeom::PlanesFromMesh(&renderPlanes, built);
			if ((flags & SCENE_BUILD_OPTIMIZE) && g_gfxDetail[GFXDETAIL_QUALITY] >= 2) {
				renderMesh = TangentMesh(built);
			} else if (plainMesh) {
				// The same vertices in the same layout: one device copy (one vertex and one index
				// buffer) serves both slots, each holding its own reference.
				renderMesh = plainMesh;
				renderMesh->AddRef();
			} else {
				renderMesh = Clone(built, D3DXMESH_MANAGED | D3DXMESH_WRITEONLY, PLAIN_FVF);
			}
		}
		if (!renderMesh) {
			MESH_LOG_AT();
			S_ConsolePrintfE(" ASSERT");
		}
	}
	if (!renderMesh && plainMesh) {
		renderMesh = plainMesh;
		renderMesh->AddRef(); // each slot holds its own reference
		G_CCollGeom::PlanesFromMesh(&renderPlanes, renderMesh);
	} else if (!plainMesh && renderMesh) {
		plainMesh = renderMesh;
		plainMesh->AddRef();
	}

	if (renderMesh && (flags & SCENE_BUILD_BBOX)) {
		const bmf_mesh_desc_s *d =
		    Present(o.f.collision) ? &o.f.collision : (Present(o.f.second) ? &o.f.second : &o.f.render);
		ID3DXMesh *coll = d == builtFrom ? built : BuildMesh(data, *d, nullptr, nm, false);
		if (coll) {
			if (coll == built && d == &o.f.render)
				collPlanes = renderPlanes; // the same triangles: one set serves both (see Release)
			else
				G_CCollGeom::PlanesFromMesh(&collPlanes, coll);
			if (coll != built)
				coll->Release();
		} else {
			MESH_LOG_AT();
			S_ConsolePrintfE(" ASSERT");
		}
	}
	if (built)
		built->Release();
	return true;
}

void CSceneMesh::Release()
{
	if (!instanceOf) {
		for (ID3DXMesh **m : {&renderMesh, &plainMesh, &systemMesh, &shadowMesh})
			if (*m)
				(*m)->Release();
		if (collPlanes.tris != renderPlanes.tris)
			G_CCollGeom::Release(&collPlanes);
		G_CCollGeom::Release(&renderPlanes);
	}
	renderMesh = plainMesh = systemMesh = shadowMesh = nullptr;
	collPlanes = G_coll_planes_s();
	renderPlanes = G_coll_planes_s();
	instanceOf = nullptr;
}

void CSceneMesh::PreLoad()
{
	if (instanceOf)
		return;
	// The plain mesh is mostly the render mesh itself: its buffers go to the device once.
	for (ID3DXMesh *m : {renderMesh, plainMesh != renderMesh ? plainMesh : nullptr}) {
		if (!m)
			continue;
		IDirect3DVertexBuffer9 *vb = nullptr;
		IDirect3DIndexBuffer9 *ib = nullptr;
		if (SUCCEEDED(m->GetVertexBuffer(&vb))) {
			vb->PreLoad();
			vb->Release();
		}
		if (SUCCEEDED(m->GetIndexBuffer(&ib))) {
			ib->PreLoad();
			ib->Release();
		}
	}
}

namespace {

IDirect3DBaseTexture9 *Tex(const G_CTexture *t)
{
	return t ? t->GetTexture() : nullptr;
}

G_subset_effect_s EffectPart(const G_subset_info_s &info)
{
	G_subset_effect_s e;
	e.effect = info.effect;
	e.effectRef = info.effectRef;
	e.texture = info.texture;
	e.normalTexture = info.normalTexture;
	e.environmentTexture = info.environmentTexture;
	return e;
}

void EndEffect(ID3DXEffect *fx)
{
	if (fx) {
		fx->EndPass();
		fx->End();
	}
}

} // namespace

bool CSceneMesh::GetSubsetInfo(int subset, const CMeshMaterial *overrideArray,
                               const CMeshMaterial *overrideMat, G_target_options_s *target,
                               uint32_t passKind, G_subset_info_s *out) const
{
	if (hidden)
		return false;
	const G_target_options_s *current = G_renderState.target;
	ID3DXMesh *need = ((current && current->use_shadow_mesh) || passKind == 2) ? shadowMesh
	                  : passKind == 0                                          ? renderMesh
	                                                                           : plainMesh;
	if (!need)
		return false;
	const CMeshMaterial *fallback = nullptr;
	if (subset >= 0 && subset < materials.Count())
		fallback = overrideArray ? &overrideArray[subset] : &materials[subset];
	const CMeshMaterial *mat = overrideMat ? overrideMat : fallback;
	if (!mat)
		return false;
	*out = G_subset_info_s();
	out->effect = (current && current->fixed_function_only) ? nullptr : mat->GetEffect();
	out->mesh = renderMesh;
	out->colours = mat->colours ? mat->colours : (fallback ? fallback->colours : nullptr);
	out->texture = Tex(mat->diffuse ? mat->diffuse : (fallback ? fallback->diffuse : nullptr));
	if (mat->global) {
		if (!out->colours)
			out->colours = mat->global->colours;
		if (!out->texture)
			out->texture = Tex(mat->global->diffuse);
	}
	if (!out->colours)
		S_ConsolePrintfE("nomat\n");
	if (!out->effect) {
		out->mesh = plainMesh; // fixed-function draws take the plain layout
		return true;
	}
	if (target) {
		// The material values the effect code reads; zero colours without a colour block.
		target->cache_material = out->colours;
		if (out->colours)
			target->cache_colours = *out->colours;
		else
			target->cache_colours = D3DMATERIAL9();
		// The factors of whichever material has a colour block of its own.
		const CMeshMaterial *src = mat->colours ? mat : (fallback && fallback->colours ? fallback : nullptr);
		target->cache_factors[0] = src ? src->factor1 : 0.0f;
		target->cache_factors[1] = src ? src->factor2 : 0.0f;
	}
	const CMeshMaterial *g = mat->global;
	out->normalTexture = Tex(mat->normal ? mat->normal : (g ? g->normal : nullptr));
	out->specularTexture = Tex(mat->specular ? mat->specular : (g ? g->specular : nullptr));
	out->environmentTexture = Tex(mat->environment ? mat->environment : (g ? g->environment : nullptr));
	out->effectRef = g && g->effectRef ? g->effectRef : mat->effectRef;
	return true;
}

HRESULT CSceneMesh::RenderWithEffect(const D3DXMATRIX *w, const CMeshMaterial *overrideMat,
                                     const CMeshMaterial *overrideArray, uint32_t passKind,
                                     G_target_options_s *target, int mode)
{
	IDirect3DDevice9 *dev = G_Device();
	HRESULT hr = D3D_OK;
	if (!dev)
		return hr;
	for (int s = 0; s < materials.Count(); s++) {
		G_subset_info_s info;
		if (!GetSubsetInfo(s, overrideArray, overrideMat, target, passKind, &info))
			return hr;
		if (info.effect) {
			if (mode == 0 || mode == 1)
				G_MeshBeginEffect(EffectPart(info), w);
			else {
				if (info.effectRef)
					info.effectRef->SetAutoValues(w, info.texture, info.normalTexture,
					                              info.environmentTexture);
				info.effect->CommitChanges();
			}
			hr = info.mesh->DrawSubset((DWORD)s);
			if (FAILED(hr))
				S_ConsolePrintfE(u"%s\n", DXGetErrorStringW(hr));
			if (mode == 0 || mode == 3)
				EndEffect(info.effect);
			continue;
		}
		if (info.colours)
			dev->SetMaterial(info.colours);
		dev->SetTexture(0, info.texture);
		if (w)
			dev->SetTransform(D3DTS_WORLD, w);
		hr = info.mesh->DrawSubset((DWORD)s);
		if (FAILED(hr))
			break;
	}
	return hr;
}

namespace {
G_subset_info_s cached;
bool cacheValid = false;
bool cacheEffectOpen = false; // the cache began the cached effect and its pass
} // namespace

void CSceneMesh::CacheEnd()
{
	if (cacheEffectOpen)
		EndEffect(cached.effect);
	cacheEffectOpen = false;
}

void CSceneMesh::CacheReset()
{
	CacheEnd();
	cached = G_subset_info_s();
	cacheValid = false;
}

void CSceneMesh::CacheStates(const G_subset_info_s &info, const D3DXMATRIX *w)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!info.colours)
		S_ConsolePrintfE("start nomat\n");
	g_sceneStats.calls++;
	if (!dev)
		return;
	const bool wasEffect = cacheValid && cached.effect;
	if (!wasEffect && !info.effect) {
		if (!cacheValid || info.colours != cached.colours) {
			if (info.colours)
				dev->SetMaterial(info.colours);
		} else
			g_sceneStats.materialSkips++;
		if (!cacheValid || info.texture != cached.texture)
			dev->SetTexture(0, info.texture);
		else
			g_sceneStats.textureSkips++;
		if (w)
			dev->SetTransform(D3DTS_WORLD, w);
	} else if (!cacheValid || info.effect != cached.effect || info.effectRef != cached.effectRef ||
	           !cacheEffectOpen) {
		// Another effect or technique, or the run's pass was ended since: end only what is
		// open, begin only a real effect; back to fixed function, the material, texture and
		// world are set.
		CacheEnd();
		if (info.effect) {
			G_MeshBeginEffect(EffectPart(info), w);
			cacheEffectOpen = true;
			g_sceneStats.effectBegins++;
		} else {
			if (info.colours)
				dev->SetMaterial(info.colours);
			dev->SetTexture(0, info.texture);
			if (w)
				dev->SetTransform(D3DTS_WORLD, w);
		}
	} else {
		// The same effect and technique: the automatic values only when the material or a
		// texture changed, else the world matrix alone.
		if (info.effectRef) {
			if (info.colours != cached.colours || info.texture != cached.texture ||
			    info.normalTexture != cached.normalTexture)
				info.effectRef->SetAutoValues(w, info.texture, info.normalTexture, info.environmentTexture);
			else if (w)
				info.effectRef->SetMatrices(w);
		}
		info.effect->CommitChanges();
	}
	cached = info;
	cacheValid = true;
}
