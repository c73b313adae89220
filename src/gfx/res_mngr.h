// res_mngr.h: the resource manager SYS_CResource and its records (CRes): sounds, fonts, meshes,
// recorded state blocks, effects, scenes and scene groups, registered by name with a fresh id
// and stamped with the current resource group; textures live in the texture manager
// (gfx/g_texturRES.h), which shares the id counter and the group range.
// Subsystem: resources. Depends on the file layer, the sound engine, effects, state blocks,
// scenes and the mesh font. Main thread only; nothing is locked.
#pragma once

#include "base/T_mapK2.h"
#include "base/T_string.h"
#include "gfx/g_bmf.h"
#include "gfx/g_effect.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_particle.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "platform/win32/win_types.h"

#include <cstdint>
#include <string>

struct IDirect3DStateBlock9;

// The current group (stamped on every add, lower end of the range), the upper end (-1: the
// current group only) and the last id handed out (the first id is 1).
extern int32_t g_resGroup;
extern int32_t g_resGroupBound;
extern uint32_t g_resIdCounter;

#define RES_DEVICE_GROUP_MAX 0xFFFFFF

// Range tests on the current globals. Load: the bound group is included; free: it is not.
bool RES_InLoadRange(int32_t group);
bool RES_InFreeRange(int32_t group);
// Which records a free step visits: the script's range (exclusive bound), groups 0..0xFFFFFF
// inclusive (device loss), or every record (shutdown).
enum
{
	RES_RANGE_SCRIPT = 0,
	RES_RANGE_DEVICE = 1,
	RES_RANGE_ALL = 2
};
bool RES_InRange(int32_t group, int range);

enum
{
	RES_SOUND = 1,
	RES_TEXTURE = 2,
	RES_FONT = 3,
	RES_MESH = 4,
	RES_STATEBLOCK = 5,
	RES_EFFECT = 6,
	RES_SCENE = 7,
	RES_SCENEGROUP = 8
};

// Sound creation-flag bits taken from the flag words of AddSound.
#define RES_DSBCAPS_LOCHARDWARE 0x04u
#define RES_DSBCAPS_LOCSOFTWARE 0x08u
#define RES_DSBCAPS_CTRL3D 0x10u
#define RES_DSBCAPS_CTRLFREQUENCY 0x20u
#define RES_DSBCAPS_CTRLPAN 0x40u
#define RES_DSBCAPS_CTRLVOLUME 0x80u
#define RES_DSBCAPS_GLOBALFOCUS 0x8000u

// One resource record. The name is the record's key in the manager's map, not a field.
struct CRes
{
	virtual ~CRes() = default; // texture records derive from it

	uint32_t kind = 0;
	uint32_t id = 0;
	int32_t group = 0;
	bool loaded = false;
	char16_t path[MAX_PATH] = {};
	uint32_t flags = 0; // scene records: the scene flag word

	struct
	{
		uint32_t buffers = 0; // at most 32
		uint32_t slot = 0;    // the sound engine's sample slot
		bool use3d = false;
		uint32_t flags = 0; // DSBCAPS bits
		float minDistance = 0, maxDistance = 0;
		bool stream = false, music = false;
		uint32_t algorithm = 0; // 0 default, 1 none, 2 light HRTF, 3 full HRTF
	} sound;
	struct
	{
		float size = 0, weight = 0;
		char face[256] = {};
		G_CMeshFont *object = nullptr;
	} font;
	float meshTime = 0;
	TCString stateFunc;
	IDirect3DStateBlock9 *stateBlock = nullptr;
	G_CEffect effect;
	CScene *scene = nullptr;
	TCString parentName;
	CSceneGroup *sceneGroup = nullptr;
};

class SYS_CResource
{
  public:
	SYS_CResource(); // g_resIdCounter = 0
	~SYS_CResource();
	SYS_CResource(const SYS_CResource &) = delete;
	SYS_CResource &operator=(const SYS_CResource &) = delete;

	// Add operations: the new id, or 0 when the name exists (any letter case; no id used), when
	// the path would exceed 259 units (logged) or when the map refuses the record.
	uint32_t AddSound(const char *name, const char16_t *file, const char *flagWords, uint32_t buffers,
	                  float minDistance, float maxDistance);
	uint32_t AddFont(const char *name, const char16_t *sceneName, float size, float weight, const char *face);
	uint32_t AddMesh(const char *name, const char16_t *file, float time);
	uint32_t AddStateBlock(const char *name, const char *function);
	uint32_t AddEffect(const char *name, const char16_t *file);
	uint32_t AddScene(const char *name, const char16_t *file, uint32_t flags);
	// 0 after ":Can't find resource! [name:%s]\n" when the parent is missing or not a scene.
	uint32_t AddSceneGroup(const char *name, const char *parentScene, const char *filter);

	// Lookups. GetById / GetByName fall back to the texture manager's record as it is (a fake
	// is not followed). Messages only with `log`.
	CRes *GetById(uint32_t id, bool log);
	CRes *GetByName(const char *name, bool log);
	// The record's object: texture -> G_CTexture, font -> G_CMeshFont, state block -> the
	// recorded block, effect -> the embedded G_CEffect, scene -> CScene, scene group ->
	// CSceneGroup; sound and mesh -> null. kind 0 takes any kind; another kind logs.
	void *GetObj(const char *name, uint32_t kind, bool loadedOnly);
	// Pointer to the record's recorded-block field when a block is recorded, else null.
	IDirect3DStateBlock9 **GetStateBlock(const char *name);
	// The first effect's alternate becomes the second (or none when that is no effect); false
	// only when the first is missing.
	bool SetAlternateEffect(const char *name, const char *alternate);
	// The group record's id after filtering its scene again, or 0 when it is missing.
	uint32_t AddSceneGroupItems(const char *groupName, const char *filter);
	// The statistics text, rebuilt on each call; valid until the next call.
	const char *DbgFullInfo();

	// Loads the unloaded records of the load range (textures first). 1 when a font failed, and
	// 1 (logged, nothing done) when called from inside a load (a script run by the loader).
	int LoadDeviceObjects();
	// Frees the records of the script's range (textures first); with remove they are deleted.
	// A removal asked from inside a load is refused (logged, 1): the loader holds a record.
	int FreeDeviceObjects(bool remove);
	int FreeDeviceRange(bool remove, int range);
	int OnCreateDevice();
	int OnResetDevice();
	int OnLostDevice();
	int OnDestroyDevice();
	int Destroy();

	bool Loading() const { return m_loadDepth > 0; }
	int Count() const { return m_map.Count(); }
	CRes *At(int i) const { return *m_map.m_index1.m_data[i].value; }
	const char *NameOf(const CRes *rec) const;

	G_CPrim2dPlane m_unitPlane;
	G_CPrim2dPlane m_plane;

  private:
	CRes *NewRecord(const char *name, uint32_t kind, const char16_t *file, bool withCurrentDir);
	void FreeRecord(CRes *rec, bool remove);
	void RemoveSlot(int slot);
	int LoadRange(); // the load itself; a device reset inside a load runs it nested
	int m_loadDepth = 0;
	TCMapK2<unsigned long, TCString, CRes *> m_map;
	std::string m_info;
};

extern SYS_CResource g_resManager;

// Called with the address of a scene pointer that dies with a removed scene or scene-group
// record, for holders outside the render queue to let go of it (the object group sets it).
extern void (*g_resForgetSceneHook)(CScene **handle);

// The shell's calls at the device callbacks and at shutdown.
void RES_OnResetDevice();
void RES_OnLostDevice();
void RES_OnDestroyDevice();
void RES_Destroy();
