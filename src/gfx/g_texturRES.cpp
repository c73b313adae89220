// g_texturRES.cpp: the texture manager: texture records, fakes, loading and freeing by group
// range, lookups.
// Subsystem: resources. The textures themselves are G_CTexture (g_textur.cpp).
#include "gfx/g_texturRES.h"
#include "gfx/g_material.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdlib>
#include <cstring>

// Keeps texture records in a map reached by id or by name, and creates or frees their device
// textures by group range. Adding a record only stores it; a later load creates the device
// texture, passes it to waiting materials and then links each fake to the record it names. Freeing
// without removal keeps the records, so the next load rebuilds them, while removal first cuts the
// pointers that materials and other records hold. Lookups step from a fake to its target, so a
// known name still gives null until a load has linked it.
SYS_CResourceTexture g_texManager;

// Before a record's texture object is deleted: no material and no other record's normal-map
// source may point into it any more. The materials wait for the record by its name.
void SYS_CResourceTexture::ForgetTexture(CResTexture *rec)
{
	G_CTexture *texture = rec->texture;
	if (!texture)
		return;
	G_MaterialsForgetTexture(texture, NameOf(rec));
	// normalSource is the address of a field inside the texture object, so the match is by that
	// address and works even when the field itself is null.
	for (int i = 0; i < m_map.Count(); i++)
		if (At(i)->normalSource == texture->TextureField())
			At(i)->normalSource = nullptr;
}

// All records go together, so no pointers between them are cut. The map holds only pointers, hence
// each object is deleted before the entries are dropped.
SYS_CResourceTexture::~SYS_CResourceTexture()
{
	for (int i = 0; i < m_map.Count(); i++) {
		CResTexture *rec = At(i);
		delete rec->texture;
		free(rec->imageData);
		delete rec;
	}
	m_map.RemoveAll();
}

// A record doesn't store its name, so this scans the name index. The result points into the map's
// key: use it before the record is removed.
const char *SYS_CResourceTexture::NameOf(const CResTexture *rec) const
{
	for (int i = 0; i < m_map.m_index2.m_count; i++)
		if (*m_map.m_index2.m_data[i].value == rec)
			return m_map.m_index2.m_data[i].key.Str();
	return nullptr;
}

// Returns a fake's own record, not its target, which lets AddTexture refuse a name already held by
// a fake.
CResTexture *SYS_CResourceTexture::FindRawByName(const char *name) const
{
	if (!name || !*name)
		return nullptr;
	CResTexture **r = m_map.GetK2(TCString(name));
	return r ? *r : nullptr;
}

// Returns the new id, or 0 for an empty or taken name, a path that is too long, failed memory or a
// map that refuses the entry.
uint32_t SYS_CResourceTexture::AddTexture(const char *name, const char16_t *file, const CResTexture &desc,
                                          IDirect3DTexture9 **normalSource)
{
	if (!name || !*name || FindRawByName(name))
		return 0;
	char16_t path[MAX_PATH] = {};
	if (!SYS_StrCatW(path, MAX_PATH, g_dirCurrent, file ? file : u"")) {
		S_LOG_ERR("resource path too long [name:%s]\n", name);
		return 0;
	}
	CResTexture *rec = new CResTexture;
	rec->kind = RES_TEXTURE;
	rec->group = g_resGroup;
	// The counter moves only once the map has accepted the record: at 41 the record gets 42, and a
	// failed add leaves 42 for the next one.
	rec->id = g_resIdCounter + 1;
	memcpy(rec->path, path, sizeof path);
	rec->fake = desc.fake;
	rec->targetName = desc.targetName;
	rec->params = desc.params;
	rec->normalSource = normalSource;
	// Without a file the path is still the current folder, so an empty path can't serve as the
	// test later.
	rec->noFile = !file || !*file;
	if (desc.imageData && desc.imageSize) {
		rec->imageData = malloc((size_t)desc.imageSize + 16);
		if (!rec->imageData) {
			delete rec;
			return 0;
		}
		memcpy(rec->imageData, desc.imageData, desc.imageSize);
		rec->imageSize = desc.imageSize;
	}
	if (!m_map.Add(rec->id, TCString(name), rec, 0)) {
		free(rec->imageData);
		delete rec;
		return 0;
	}
	// Ownership of the texture passes only here, after the last failure exit; on a 0 result the
	// caller still has to delete it.
	rec->texture = desc.texture;
	g_resIdCounter++;
	if (rec->fake)
		S_ConsolePrintfE("!!!!!!!ID%d jest fake %s w %s \n", (int)rec->id,
		                 rec->targetName.Str() ? rec->targetName.Str() : "", name);
	return rec->id;
}

uint32_t SYS_CResourceTexture::AddScriptTexture(const char *name, const char16_t *file,
                                                const SYS_texture_desc_s &desc)
{
	CResTexture tmpl;
	tmpl.params = desc.params;
	tmpl.imageData = const_cast<void *>(desc.imageData);
	tmpl.imageSize = desc.imageData ? desc.imageSize : 0;
	tmpl.fake = desc.fake;
	tmpl.targetName = desc.targetName;
	G_CTexture *texture = new G_CTexture;
	size_t next = 0;
	// The lists share one flat run of frames, each taking its count from where the previous
	// stopped. With counts 3 and 2 but four frames, the first gets frames 0 to 2 and the second
	// only frame 3.
	for (const SYS_texture_desc_s::FrameList &list : desc.lists) {
		texture->AddFrameList(8);
		for (int i = 0; i < list.count && next < desc.frames.size(); i++, next++) {
			const std::array<float, 4> &f = desc.frames[next];
			if (list.corners)
				texture->AddFromString(f[0], f[1], f[2], f[3]);
			else
				texture->Add(f[0], f[1], f[2], f[3]);
		}
	}
	tmpl.texture = texture;
	const uint32_t id = AddTexture(name, file, tmpl, nullptr);
	if (!id)
		delete texture;
	return id;
}

// Returns 1 if any record failed, but goes on with the rest.
int SYS_CResourceTexture::LoadDeviceObjects()
{
	int result = 0;
	for (int i = 0; i < m_map.Count(); i++) {
		CResTexture *rec = At(i);
		if (!RES_InLoadRange(rec->group) || rec->loaded || rec->fake)
			continue;
		if (!rec->texture)
			rec->texture = new G_CTexture;
		// Read at load time, because the source's device texture may have been recreated since the
		// record was added. It is null if the source isn't loaded yet.
		IDirect3DTexture9 *source = rec->normalSource ? *rec->normalSource : nullptr;
		// One nonzero dimension is enough to choose CreateBlank.
		const bool blank = rec->noFile && !rec->imageData && (rec->params.width != 0 || rec->params.height != 0);
		const bool log = !rec->failLogged;
		const HRESULT hr = blank ? rec->texture->CreateBlank(&rec->params)
		                         : rec->texture->InitDeviceObjects(rec->path, rec->imageData, rec->imageSize,
		                                                           &rec->params, source, log);
		if (hr == 0) {
			rec->loaded = true;
			rec->failLogged = false;
			if (G_MaterialsAwaitTextures())
				G_MaterialsTakeTexture(NameOf(rec), rec->texture);
		} else {
			// Tried again at every load and device reset; told once, by the record's name (a
			// texture made without a file has only the game folder for a path).
			if (log)
				S_LOG_ERR(u"res can't load texture %s [name:%hs]\n", rec->path, NameOf(rec));
			rec->failLogged = true;
			result = 1;
			// Must precede the delete, since it compares against an address inside the texture
			// object.
			ForgetTexture(rec);
			delete rec->texture;
			rec->texture = nullptr;
		}
	}
	// Fakes link over the whole map, whatever their group.
	for (int i = 0; i < m_map.Count(); i++) {
		CResTexture *rec = At(i);
		if (!rec->fake || rec->loaded || !rec->targetName.Str() || !*rec->targetName.Str())
			continue;
		for (int j = 0; j < m_map.Count(); j++) {
			CResTexture *other = At(j);
			const char *otherName = NameOf(other);
			// The name alone decides; the target need not be loaded, as its texture is read at
			// lookup.
			if (other != rec && otherName && rec->targetName.Compare(otherName) == 0) {
				rec->target = other;
				rec->loaded = true;
				break;
			}
		}
	}
	return result;
}

// The caller must already have run ForgetTexture and deleted the texture: once the entry is gone,
// NameOf can't find the record.
void SYS_CResourceTexture::Remove(int slot)
{
	CResTexture *rec = At(slot);
	m_map.RemoveIdxK1(slot);
	// Fakes standing for this record fall back to unlinked; a later load links them again.
	for (int i = 0; i < m_map.Count(); i++) {
		CResTexture *other = At(i);
		if (other->target == rec) {
			other->target = nullptr;
			other->loaded = false;
		}
	}
	free(rec->imageData);
	delete rec;
}

int SYS_CResourceTexture::FreeDeviceObjects(bool remove)
{
	return FreeDeviceRange(remove, RES_RANGE_SCRIPT);
}

int SYS_CResourceTexture::FreeDeviceRange(bool remove, int range)
{
	// From the last id down: a removal only moves entries above the slot.
	for (int i = m_map.Count() - 1; i >= 0; i--) {
		if (i >= m_map.Count())
			continue;
		CResTexture *rec = At(i);
		if (!RES_InRange(rec->group, range))
			continue;
		if (remove)
			rec->fake = false;
		// Release keeps the object and its frame lists, so pointers to it held by materials and
		// normalSource survive a reload.
		if (rec->loaded && rec->texture)
			rec->texture->Release();
		if (remove) {
			ForgetTexture(rec);
			delete rec->texture;
			rec->texture = nullptr;
		}
		// Makes the next load pick the record up again.
		rec->loaded = false;
		if (remove)
			Remove(i);
	}
	return 0;
}

int SYS_CResourceTexture::RemoveAll()
{
	g_resGroup = 0;
	g_resGroupBound = RES_DEVICE_GROUP_MAX;
	FreeDeviceRange(true, RES_RANGE_ALL);
	// The index arrays keep copies of removed keys in their spare slots; free them while the
	// string pool is alive.
	m_map.RemoveAll();
	return 0;
}

CResTexture *SYS_CResourceTexture::GetById(uint32_t id, bool log)
{
	CResTexture *rec = FindRaw(id);
	if (!rec) {
		if (log)
			S_ConsolePrintfE(":Can't find resource texture! [resid:%d]\n", (int)id);
		return nullptr;
	}
	if (rec->fake) {
		if (!rec->target && log)
			S_ConsolePrintfE(":2Can't find resource texture! [resid:%d]\n", (int)id);
		return rec->target;
	}
	return rec;
}

CResTexture *SYS_CResourceTexture::GetByName(const char *name, bool log)
{
	CResTexture *rec = FindRawByName(name);
	if (!rec)
		return nullptr;
	if (rec->fake) {
		if (!rec->target && log)
			S_ConsolePrintfE(":Can't find resource texture! [name:%s]\n", name);
		return rec->target;
	}
	return rec;
}

G_CTexture *SYS_CResourceTexture::GetObj(const char *name, bool log)
{
	CResTexture *rec = GetByName(name, true);
	if (!rec) {
		if (log)
			S_LOG_ERR("res::GetObj(%s)\n", name ? name : "");
		return nullptr;
	}
	// GetByName has already followed one link, so this handles a fake whose target is itself a
	// fake.
	if (rec->fake) {
		rec = rec->target;
		if (!rec) {
			if (log)
				S_LOG_ERR("res::GetObj(%s) fake not assigned\n", name);
			return nullptr;
		}
	}
	return rec->texture;
}

// Also null for an unlinked fake, a texture not loaded, or a cube map, whose 2D field stays empty.
IDirect3DTexture9 *SYS_CResourceTexture::GetD3DTexture(uint32_t id)
{
	CResTexture *rec = GetById(id, false);
	return rec && rec->texture ? rec->texture->GetTexture() : nullptr;
}

// A name containing "_null" anywhere sets *out to null; a failed lookup leaves *out as it was, so
// the caller's earlier value stays.
void G_FindTextureOrNull(const char *name, G_CTexture **out)
{
	if (name && strstr(name, "_null")) {
		*out = nullptr;
		return;
	}
	CResTexture *rec = g_texManager.GetByName(name, true);
	if (rec && rec->texture)
		*out = rec->texture;
}
