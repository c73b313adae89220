// g_material.cpp: materials from scene records, their application to the device, the mesh
// renderer's effect calls and the material map.
// Subsystem: resources and scene assets. Missing textures leave their fields null (the texture
// manager logs); no failure stops a scene build.
#include "gfx/g_material.h"

#include "gfx/g_texturRES.h"
#include "gfx/gs_renderState.h"
#include "lua/LUA_handles.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

// Builds materials from scene records, applies them to the device, and nulls their pointers to
// resources that go away. Constructors enter a material in the Live() set and the destructor takes
// it out, so the Forget functions and G_MatMap::Remove can walk that set and clear matching
// fields. A texture field cleared this way is parked by record name in Waiting() until
// G_MaterialsTakeTexture brings a texture of that name. The material map stores copies and frees
// their effect bindings, which a material's own destructor leaves alone.
G_MatMap g_matMap;

namespace {

// Every live material, so that removing a map entry can unlink the materials that point at
// it. Never freed: materials in static objects unregister during exit.
std::unordered_set<CMeshMaterial *> &Live()
{
	static auto *live = new std::unordered_set<CMeshMaterial *>();
	return *live;
}

// The four texture fields, in the order of a material's waits.
G_CTexture *CMeshMaterial::*const kTextureFields[4] = {&CMeshMaterial::diffuse, &CMeshMaterial::normal,
                                                       &CMeshMaterial::specular, &CMeshMaterial::environment};

// Materials with texture fields whose record went away: for each of the four fields the name of
// the record it waits for ("" when it waits for none). An entry lives while one field waits. Never
// freed, like Live().
using G_TextureWaits = std::array<std::string, 4>;
std::unordered_map<const CMeshMaterial *, G_TextureWaits> &Waiting()
{
	static auto *waiting = new std::unordered_map<const CMeshMaterial *, G_TextureWaits>();
	return *waiting;
}

bool NoneWaits(const G_TextureWaits &w)
{
	for (const std::string &name : w)
		if (!name.empty())
			return false;
	return true;
}

std::u16string Widen(const char *s)
{
	std::u16string out;
	// The cast to unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
	for (; *s; ++s)
		out += char16_t((unsigned char)*s); // texture names are ASCII file names
	return out;
}

// The parameters go before the binding that holds them, and the nulled field makes a second call
// do nothing.
void FreeBinding(CMeshMaterial *m)
{
	if (m->effectRef) {
		m->effectRef->FreeParams();
		delete m->effectRef;
		m->effectRef = nullptr;
	}
}

} // namespace

void G_MaterialsForgetTexture(const G_CTexture *texture, const char *record)
{
	// A null texture would match every empty field and set them all waiting for this record.
	if (!texture)
		return;
	for (CMeshMaterial *m : Live())
		for (int i = 0; i < 4; i++)
			if (m->*kTextureFields[i] == texture) {
				m->*kTextureFields[i] = nullptr;
				// Indexing creates the entry with four empty names on first use. A record without
				// a name still clears the field, but nothing then waits.
				if (record && *record)
					Waiting()[m][i] = record;
			}
}

void G_MaterialsTakeTexture(const char *record, G_CTexture *texture)
{
	if (Waiting().empty() || !record || !*record || !texture)
		return;
	for (auto it = Waiting().begin(); it != Waiting().end();) {
		// The key is const only so that const materials can be looked up. The pointer is still
		// live, because the destructor erases its entry.
		CMeshMaterial *m = const_cast<CMeshMaterial *>(it->first);
		for (int i = 0; i < 4; i++) {
			std::string &name = it->second[i];
			if (name.empty() || strcasecmp(name.c_str(), record) != 0)
				continue;
			if (!(m->*kTextureFields[i]))
				m->*kTextureFields[i] = texture;
			name.clear();
		}
		// Entries with no name left must go, since G_MaterialsAwaitTextures tests only whether the
		// map is empty. Continuing from erase's return value keeps the iterator valid.
		it = NoneWaits(it->second) ? Waiting().erase(it) : std::next(it);
	}
}

bool G_MaterialsAwaitTextures()
{
	return !Waiting().empty();
}

void G_MaterialStopWaiting(const CMeshMaterial *m, G_CTexture *const *field)
{
	auto it = Waiting().find(m);
	if (it == Waiting().end())
		return;
	// The slot is recognised by the address of the field, so a pointer to another material's field
	// clears nothing.
	for (int i = 0; i < 4; i++)
		if (&(m->*kTextureFields[i]) == field)
			it->second[i].clear();
	if (NoneWaits(it->second))
		Waiting().erase(it);
}

void G_MaterialsForgetColours(const void *block)
{
	for (CMeshMaterial *m : Live())
		if (m->colours == block)
			m->colours = nullptr;
}

void G_MaterialsForgetResource(IDirect3DStateBlock9 **block, const G_CEffect *effect)
{
	for (CMeshMaterial *m : Live()) {
		if (block && m->stateBlock == block)
			m->stateBlock = nullptr;
		// The binding object stays and loses only its effect pointer, so GetEffect passes over it
		// from then on.
		if (effect && m->effectRef && m->effectRef->effect == effect)
			m->effectRef->effect = nullptr;
	}
}

CMeshMaterial::CMeshMaterial()
{
	Live().insert(this);
}

CMeshMaterial::CMeshMaterial(const CMeshMaterial &other) : id(other.id), name(other.name)
{
	CopyValues(other);
	// Live() holds addresses, so a copy needs an entry of its own. Assignment needs none, as its
	// target was registered when it was constructed.
	Live().insert(this);
}

CMeshMaterial &CMeshMaterial::operator=(const CMeshMaterial &other)
{
	if (this != &other) {
		id = other.id;
		name = other.name;
		CopyValues(other);
	}
	return *this;
}

CMeshMaterial::~CMeshMaterial()
{
	// Both tables are keyed by address; an entry left behind would let a later Forget or Take call
	// write into freed memory.
	Live().erase(this);
	Waiting().erase(this);
	LUA_Handles().Drop(this, LUA_HANDLE_MATERIAL); // a script's handle to it ends here
}

// Leaves out id and name, which lets G_MatMap::Add refresh an existing entry without renaming it.
void CMeshMaterial::CopyValues(const CMeshMaterial &o)
{
	stateBlock = o.stateBlock;
	colours = o.colours;
	effectRef = o.effectRef;
	global = o.global;
	diffuse = o.diffuse;
	normal = o.normal;
	specular = o.specular;
	environment = o.environment;
	// The texture fields wait for what the other's wait for.
	auto waits = Waiting().find(&o);
	if (waits != Waiting().end()) {
		const G_TextureWaits copy = waits->second; // taken before the insert may rehash
		Waiting()[this] = copy;
	} else {
		// Old waits of this material must not survive the copy, or a later load could fill a field
		// that is null in the source.
		Waiting().erase(this);
	}
	kind = o.kind;
	factor1 = o.factor1;
	factor2 = o.factor2;
	bumpSize = o.bumpSize;
}

DWORD CMeshMaterial::Apply(IDirect3DDevice9 *device)
{
	IDirect3DDevice9 *d = device ? device : G_Device();
	DWORD flags = 0;
	if (!d)
		return 0;
	if (colours) {
		d->SetMaterial(colours);
		flags |= G_MAT_APPLIED_COLOURS;
	}
	// Without a texture of its own the material draws untextured, never with whatever an earlier
	// item left on stage 0.
	if (!diffuse)
		d->SetTexture(0, nullptr);
	if (stateBlock && *stateBlock) {
		(*stateBlock)->Apply();
		flags |= G_MAT_APPLIED_STATEBLOCK;
	}
	// Comes after the state block, so the material's own texture wins on stage 0. With colours and
	// a diffuse texture but no state block the result is 0x4 | 0x100 = 0x104.
	if (diffuse) {
		d->SetTexture(0, diffuse->GetTexture());
		flags |= G_MAT_APPLIED_TEXTURE;
	}
	return flags;
}

void G_MakeNormalMapName(char *name)
{
	if (char *dot = name ? strrchr(name, '.') : nullptr)
		*dot = 0;
}

bool CMeshMaterial::LoadTexture(G_CTexture **out, const char *texName, const G_TextureParams &params,
                                IDirect3DTexture9 **normalSource)
{
	if (!texName || !*texName)
		return true;
	// A texture the manager already has is shared as it is; `params` and `normalSource` count only
	// when the name is new.
	if (G_CTexture *t = g_texManager.GetObj(texName, false)) {
		*out = t;
		return true;
	}
	CResTexture desc;
	desc.params = params;
	if (!g_texManager.AddTexture(texName, Widen(texName).c_str(), desc, normalSource)) {
		*out = nullptr;
		return false;
	}
	g_texManager.LoadDeviceObjects();
	*out = g_texManager.GetObj(texName, true);
	return *out != nullptr;
}

bool CMeshMaterial::FromBmf(const bmf_material_s &rec, D3DMATERIAL9 *colourBlock)
{
	id = rec.f.id;
	name = rec.name;
	colours = colourBlock;
	G_TextureParams diffuseParams;
	diffuseParams.colorKey = 0;
	diffuseParams.type = G_TEX_DIFFUSE;
	diffuseParams.width = diffuseParams.height = 0;
	const char *diffuseName = rec.maps[BMF_MAP_DIFFUSE].Str();
	LoadTexture(&diffuse, diffuseName, diffuseParams, nullptr);
	// With this detail value set, only the diffuse texture is loaded; the other textures, kind and
	// the factors keep what they held.
	if (g_gfxDetail[GFXDETAIL_TEXTURE_ONLY_DIFFUSE])
		return true;

	const char *bumpName = rec.maps[BMF_MAP_BUMP].Str();
	// A bump map needs a non-zero amount and a name longer than one character.
	if (rec.f.bump != 0.0f && bumpName && strlen(bumpName) > 1) {
		std::string nameToLoad = bumpName;
		// When both maps name the same file, the normal map gets a derived name: "rock.tga" is cut
		// to "rock" and becomes "rock_normal". Going through c_str() drops the characters after
		// the cut, which are still in the string.
		if (diffuseName && strlen(diffuseName) > 1 && strcasecmp(diffuseName, bumpName) == 0) {
			std::string cut = diffuseName;
			G_MakeNormalMapName(&cut[0]);
			nameToLoad = std::string(cut.c_str()) + "_normal";
		}
		G_TextureParams bumpParams;
		bumpParams.type = G_TEX_BUMPMAP;
		bumpParams.bumpiness = rec.f.bump;
		// Looked up only after the diffuse load above, so a diffuse texture loaded just now can be
		// found as the source.
		G_CTexture *source = diffuseName ? g_texManager.GetObj(diffuseName, false) : nullptr;
		LoadTexture(&normal, nameToLoad.c_str(), bumpParams, source ? source->TextureField() : nullptr);
	}
	G_TextureParams cubeParams;
	cubeParams.type = G_TEX_CUBEMAP;
	// Despite its name, this map slot supplies the environment cube texture.
	LoadTexture(&environment, rec.maps[BMF_MAP_UNUSED].Str(), cubeParams, nullptr);

	kind = rec.f.kind;
	factor1 = rec.f.factor1;
	factor2 = rec.f.factor2;
	// Kind 1 turns a factor1 of 0.5 into 5; kind 2 does the same and also turns a factor2 of 2
	// into 0.06. Other kinds keep the record's values.
	if (kind == 1) {
		factor1 *= 10.0f;
	} else if (kind == 2) {
		factor1 *= 10.0f;
		factor2 *= 0.03f;
	}
	return true;
}

ID3DXEffect *CMeshMaterial::GetEffect() const
{
	// The linked map entry takes precedence, but only while its binding still has an effect;
	// otherwise the material's own binding is tried.
	if (global && global->effectRef && global->effectRef->effect)
		return global->effectRef->effect->GetEffect();
	if (effectRef && effectRef->effect)
		return effectRef->effect->GetEffect();
	return nullptr;
}

// ---- the material map -------------------------------------------------------------------------

G_MatMap::~G_MatMap()
{
	Clear();
}

void G_MatMap::Clear()
{
	// Bindings must be freed before RemoveAll, because destroying a material does not free its
	// binding. A second Clear finds an empty map, so the destructor may follow an explicit call.
	for (int i = 0; i < m_map.Count(); ++i)
		FreeBinding(m_map.GetEntry(i)->value);
	m_map.RemoveAll();
}

CMeshMaterial *G_MatMap::Find(const char *name)
{
	if (name && m_map.Count() > 0) {
		for (int i = 0; i < m_map.Count(); ++i) {
			const char *key = m_map.GetEntry(i)->key.Str();
			// Only the key's length is compared, so "metal_rust" finds an entry "metal". If both
			// are entries, the one with the lower index is returned.
			if (key && strncmp(name, key, strlen(key)) == 0)
				return m_map.GetEntry(i)->value;
		}
	}
	S_ConsolePrintfE("material:[%s] NOT found in matmap \n", name ? name : "");
	return nullptr;
}

CMeshMaterial *G_MatMap::Add(const char *name, const CMeshMaterial &material)
{
	const TCString key(name);
	if (CMeshMaterial *entry = m_map.Get(key)) {
		// The old binding is kept when the incoming material carries the same pointer; freeing it
		// would leave CopyValues storing a dangling one.
		if (entry->effectRef != material.effectRef)
			FreeBinding(entry);
		entry->CopyValues(material);
		return entry;
	}
	if (!m_map.Add(key, material, 16))
		return nullptr;
	return m_map.Get(key);
}

bool G_MatMap::Remove(const char *name)
{
	const TCString key(name);
	CMeshMaterial *entry = m_map.Get(key);
	if (!entry)
		return false;
	// The binding is freed and links are cleared while the entry still exists, since its address
	// is what the loop compares.
	FreeBinding(entry);
	// No material may keep pointing at the removed entry.
	for (CMeshMaterial *m : Live())
		if (m->global == entry)
			m->global = nullptr;
	return m_map.Remove(key);
}

// ---- the mesh renderer's effect calls ---------------------------------------------------------

void G_MeshBeginEffect(const G_subset_effect_s &info, const D3DXMATRIX *world)
{
	// A result of 0 from SelectTechnique means success; automatic values are set only then, and
	// before Begin.
	if (info.effectRef && info.effectRef->SelectTechnique() == 0)
		info.effectRef->SetAutoValues(world, info.texture, info.normalTexture, info.environmentTexture);
	if (info.effect) {
		UINT passes = 0;
		info.effect->Begin(&passes, 0);
		info.effect->BeginPass(0);
	}
}

bool G_MeshSetWorld(const G_subset_effect_s &info, const D3DXMATRIX *world, IDirect3DDevice9 *device)
{
	if (info.effectRef && info.effect) {
		info.effectRef->SetMatrices(world);
		// Inside an active pass, D3DX sends changed parameters to the device only on
		// CommitChanges.
		info.effect->CommitChanges();
	} else if (!info.effectRef && !info.effect && world) {
		if (IDirect3DDevice9 *d = device ? device : G_Device())
			d->SetTransform(D3DTS_WORLD, world);
	}
	return true;
}

void G_MeshSetMaterialTexture(G_target_options_s *target, D3DMATERIAL9 *colourBlock, IDirect3DBaseTexture9 *texture,
                              IDirect3DDevice9 *device)
{
	IDirect3DDevice9 *d = device ? device : G_Device();
	if (!target || !d)
		return;
	target->cache_material = colourBlock;
	// A null block still replaces cache_material, while cache_colours and the device's material
	// stay as they were.
	if (colourBlock) {
		target->cache_colours = *colourBlock;
		d->SetMaterial(colourBlock);
	}
	// The call is skipped when the cache holds the same pointer, so code that changes stage 0
	// elsewhere must keep cache_texture in step.
	if (texture != target->cache_texture) {
		target->cache_texture = texture;
		d->SetTexture(0, texture);
	}
}
