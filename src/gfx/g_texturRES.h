// g_texturRES.h: the texture manager SYS_CResourceTexture and its records (CResTexture), fakes
// included. It shares the id counter and the group range with the resource manager, which loads
// its records before its own and frees them first.
// Subsystem: resources. Main thread only.
#pragma once

#include "base/T_mapK2.h"
#include "gfx/g_textur.h"
#include "gfx/res_mngr.h"

#include <array>
#include <vector>

// One texture record (kind 2). A fake stands for the record named by its target name, found by
// name when the manager loads; it counts as loaded while linked.
struct CResTexture : public CRes
{
	void *imageData = nullptr; // owned copy of an image file in memory, or null
	uint32_t imageSize = 0;
	bool fake = false;
	TCString targetName;
	CResTexture *target = nullptr;
	G_CTexture *texture = nullptr; // owned; null until loaded or supplied with the description
	G_TextureParams params;
	IDirect3DTexture9 **normalSource = nullptr; // a bump map's source when its own file fails
	bool noFile = false; // registered without a file: made blank from params when it has a size
	bool failLogged = false; // its failure to load was logged; retries stay quiet until it loads
};

// A texture record as a script describes it: parameters, an image in memory (read, copied by
// the manager), the fake link and the UV frame lists. `frames` holds the frames of every list in
// order; each list takes its `count` of them.
struct SYS_texture_desc_s
{
	struct FrameList
	{
		int count;
		bool corners; // frames given by corners (left, top, right, bottom), else (w, h, x, y)
	};
	G_TextureParams params;
	const void *imageData = nullptr;
	uint32_t imageSize = 0;
	bool fake = false;
	const char *targetName = nullptr;
	std::vector<FrameList> lists;
	std::vector<std::array<float, 4>> frames;
};

class SYS_CResourceTexture
{
  public:
	SYS_CResourceTexture() = default;
	~SYS_CResourceTexture();
	SYS_CResourceTexture(const SYS_CResourceTexture &) = delete;
	SYS_CResourceTexture &operator=(const SYS_CResourceTexture &) = delete;

	// A new record from the template `desc`: its fake flag, target name, texture object (owned
	// by the record from then on), parameters and a copy of its image data. 0 when the name
	// exists (case-insensitively), when the path would exceed 259 units (logged) or when the
	// map refuses it; the caller keeps desc's texture object then.
	uint32_t AddTexture(const char *name, const char16_t *file, const CResTexture &desc,
	                    IDirect3DTexture9 **normalSource);
	// A record from a script's description: the manager makes its texture object with the frame
	// lists (each list with room for 8 frames) and adds it as AddTexture does, deleting the
	// object again when the add is refused. The id, or 0.
	uint32_t AddScriptTexture(const char *name, const char16_t *file, const SYS_texture_desc_s &desc);
	// Loads the unloaded records of the load range (a record without file and without image
	// data that has a size is made blank: G_CTexture::CreateBlank), then links every unlinked
	// fake over the whole map. 1 when a texture failed to load, else 0.
	int LoadDeviceObjects();
	// Releases the device textures of the free range; with remove the records are deleted
	// (fakes pointing at a removed record are unlinked). 0.
	int FreeDeviceObjects(bool remove);
	// Device loss (keep = true) or shutdown: every record of groups 0..0xFFFFFF, or of all groups.
	int FreeDeviceRange(bool remove, int range);
	// Shutdown: the range 0..0xFFFFFF left set, every record removed. 0.
	int RemoveAll();

	// Lookups; a fake is replaced by its target. Messages only with `log`.
	CResTexture *GetById(uint32_t id, bool log);
	CResTexture *GetByName(const char *name, bool log);
	// The record as it is (fakes not followed), or null; no messages.
	CResTexture *FindRaw(uint32_t id) const { return m_map.GetK1(id) ? *m_map.GetK1(id) : nullptr; }
	CResTexture *FindRawByName(const char *name) const;
	// The texture object of that name (a fake of a fake followed once more), or null.
	G_CTexture *GetObj(const char *name, bool log);
	// The 2D texture of that id (fakes followed), or null (no record, no object, a cube map).
	IDirect3DTexture9 *GetD3DTexture(uint32_t id);

	int Count() const { return m_map.Count(); }
	// Record at K1 slot i (ascending id).
	CResTexture *At(int i) const { return *m_map.m_index1.m_data[i].value; }
	const char *NameOf(const CResTexture *rec) const;

  private:
	void Remove(int slot);
	void ForgetTexture(CResTexture *rec);
	TCMapK2<unsigned long, TCString, CResTexture *> m_map;
};

extern SYS_CResourceTexture g_texManager;

// For the material functions: a name containing "_null" sets *out to null; a record found by
// name with a texture object sets *out to it; otherwise *out is left as it was.
void G_FindTextureOrNull(const char *name, G_CTexture **out);
