// res_mngr.cpp: the resource manager: adds, lookups, the statistics text, loading and freeing
// by group range, and the device hooks.
// Subsystem: resources. Textures are the texture manager's (g_texturRES.cpp); this file drives it.
#include "gfx/res_mngr.h"

#include "base/T_memalloc.h"
#include "gfx/g_hooks.h"
#include "gfx/g_material.h"
#include "gfx/g_stateblocks.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/gs_renderState.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "net/net_server.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win_wformat.h"
#include "settings/sys_hdwset.h"
#include "sys/dbg_console.h"
#include "sys/s_file.h"

#include <cstdarg>
#include <cstring>

// Keeps every non-texture resource as a record in a map keyed by id and by name, and moves records
// between registered, loaded and freed. The add methods only register a record and stamp it with
// the current group; LoadRange later creates the objects of the groups in range, and FreeRecord
// lets go of them. Loading, device reset and script removal share the group globals and a load
// depth counter, which keeps records alive while a load runs scripts. A lost device frees objects
// but keeps the records, so the next reset can load them again.
int32_t g_resGroup = 0;
int32_t g_resGroupBound = -1;
// Goes up only when a record has been accepted and is not lowered by a removal, so a removed
// record's id does not come back while the manager lives.
uint32_t g_resIdCounter = 0;

SYS_CResource g_resManager;
void (*g_resForgetSceneHook)(CScene **handle) = nullptr;

// With group 3 and bound -1 only group 3 matches. With group 3 and bound 5, groups 3, 4 and 5
// load.
bool RES_InLoadRange(int32_t group)
{
	return (group == g_resGroup && g_resGroupBound == -1) ||
	       (g_resGroup <= group && group <= g_resGroupBound);
}

// With group 3 and bound 5 only groups 3 and 4 are freed. With group and bound both 3 nothing is,
// although a load would take group 3.
bool RES_InFreeRange(int32_t group)
{
	return (group == g_resGroup && g_resGroupBound == -1) || (g_resGroup <= group && group < g_resGroupBound);
}

bool RES_InRange(int32_t group, int range)
{
	switch (range) {
	case RES_RANGE_DEVICE:
		// Independent of the group globals, so a device loss reaches the same records whatever
		// range a script has set. Negative groups stay out.
		return group >= 0 && group <= RES_DEVICE_GROUP_MAX;
	case RES_RANGE_ALL:
		return true;
	default:
		return RES_InFreeRange(group);
	}
}

SYS_CResource::SYS_CResource()
{
	g_resIdCounter = 0;
}

SYS_CResource::~SYS_CResource()
{
	// Deletes the records left in the map; after Destroy there are none.
	for (int i = 0; i < m_map.Count(); i++)
		delete At(i);
	m_map.RemoveAll();
}

// Walks the name index and compares record pointers, so the cost grows with the number of records.
// The returned text belongs to the map's key and must not be used after the record is removed.
const char *SYS_CResource::NameOf(const CRes *rec) const
{
	for (int i = 0; i < m_map.m_index2.m_count; i++)
		if (*m_map.m_index2.m_data[i].value == rec)
			return m_map.m_index2.m_data[i].key.Str();
	return nullptr;
}

// A fresh record under `name`, or null when the name exists or the path does not fit. The path
// is the current folder + file, or the file alone.
CRes *SYS_CResource::NewRecord(const char *name, uint32_t kind, const char16_t *file, bool withCurrentDir)
{
	if (!name || !*name)
		return nullptr;
	// Only this map is searched, so a texture of the same name does not stop the add; GetByName
	// then finds this record before the texture.
	if (m_map.FindK2(TCString(name)) >= 0)
		return nullptr;
	char16_t path[MAX_PATH] = {};
	if (!SYS_StrCatW(path, MAX_PATH, withCurrentDir ? g_dirCurrent : u"", file ? file : u"")) {
		S_LOG_ERR("resource path too long [name:%s]\n", name);
		return nullptr;
	}
	CRes *rec = new CRes;
	rec->kind = kind;
	rec->group = g_resGroup;
	// The id is taken provisionally and the counter moves only after the map has accepted the
	// record, so a refused add leaves no gap.
	rec->id = g_resIdCounter + 1;
	memcpy(rec->path, path, sizeof path);
	if (!m_map.Add(rec->id, TCString(name), rec, 0)) {
		delete rec;
		return nullptr;
	}
	g_resIdCounter++;
	return rec;
}

uint32_t SYS_CResource::AddSound(const char *name, const char16_t *file, const char *flagWords,
                                 uint32_t buffers, float minDistance, float maxDistance)
{
	CRes *rec = NewRecord(name, RES_SOUND, file, true);
	if (!rec)
		return 0;
	// The flag words may stand anywhere in the text; of the distance algorithms the last listed
	// here wins.
	static const LUA_option_s caps[] = {{"use3d", RES_DSBCAPS_CTRL3D},
	                                    {"cfreq", RES_DSBCAPS_CTRLFREQUENCY},
	                                    {"cpan", RES_DSBCAPS_CTRLPAN},
	                                    {"cvol", RES_DSBCAPS_CTRLVOLUME},
	                                    {"buff_alloc_soft", RES_DSBCAPS_LOCSOFTWARE},
	                                    {"buff_alloc_hdw", RES_DSBCAPS_LOCHARDWARE},
	                                    {nullptr, 0}};
	enum
	{
		RS_STREAM = 1,
		RS_MUSIC = 2
	};
	static const LUA_option_s kinds[] = {{"stream", RS_STREAM}, {"music", RS_MUSIC}, {nullptr, 0}};
	static const LUA_option_s algorithms[] = {
	    {"virt_full", 3}, {"virt_easy", 2}, {"virt_no", 1}, {"virt_null", 0}, {nullptr, 0}};
	// A request for 40 buffers is stored as 32.
	rec->sound.buffers = buffers > 32 ? 32 : buffers;
	const uint32_t f = (uint32_t)LUA_OptionFlagsIn(flagWords, caps);
	rec->sound.use3d = (f & RES_DSBCAPS_CTRL3D) != 0;
	// The words "use3d cvol" give 0x10 | 0x80 = 0x90. The 3D bit is also kept as use3d, and the
	// two must change together, as LoadRange does when a sound loads without 3D.
	rec->sound.flags = f;
	const int kind = LUA_OptionFlagsIn(flagWords, kinds);
	rec->sound.stream = (kind & RS_STREAM) != 0;
	rec->sound.music = (kind & RS_MUSIC) != 0;
	rec->sound.algorithm = (uint32_t)LUA_FindOptionIn(flagWords, algorithms, 0);
	rec->sound.minDistance = minDistance;
	rec->sound.maxDistance = maxDistance;
	return rec->id;
}

uint32_t SYS_CResource::AddFont(const char *name, const char16_t *sceneName, float size, float weight,
                                const char *face)
{
	// The path field holds the name of a scene resource here, not a file, so the current folder
	// must stay out of it. LoadRange looks the scene up by this text.
	CRes *rec = NewRecord(name, RES_FONT, sceneName, false);
	if (!rec)
		return 0;
	rec->font.size = size;
	rec->font.weight = weight;
	// Copies at most 255 characters; the field starts zeroed, so its last byte still ends the
	// text.
	if (face)
		strncpy(rec->font.face, face, sizeof rec->font.face - 1);
	return rec->id;
}

uint32_t SYS_CResource::AddMesh(const char *name, const char16_t *file, float time)
{
	CRes *rec = NewRecord(name, RES_MESH, file, true);
	if (!rec)
		return 0;
	rec->meshTime = time;
	return rec->id;
}

uint32_t SYS_CResource::AddStateBlock(const char *name, const char *function)
{
	CRes *rec = NewRecord(name, RES_STATEBLOCK, nullptr, false);
	if (!rec)
		return 0;
	rec->stateFunc = function;
	return rec->id;
}

uint32_t SYS_CResource::AddEffect(const char *name, const char16_t *file)
{
	CRes *rec = NewRecord(name, RES_EFFECT, file, true);
	return rec ? rec->id : 0;
}

uint32_t SYS_CResource::AddScene(const char *name, const char16_t *file, uint32_t flags)
{
	CRes *rec = NewRecord(name, RES_SCENE, file, false);
	if (!rec)
		return 0;
	rec->flags = flags;
	return rec->id;
}

uint32_t SYS_CResource::AddSceneGroup(const char *name, const char *parentScene, const char *filter)
{
	// The parent is checked before the record is made, so a wrong parent name registers nothing
	// and uses no id.
	CRes *parent = GetByName(parentScene, true);
	if (!parent)
		return 0;
	if (parent->kind != RES_SCENE) {
		S_ConsolePrintfE(":Can't find resource! [name:%s]\n", parentScene);
		return 0;
	}
	CRes *rec = NewRecord(name, RES_SCENEGROUP, nullptr, false);
	if (!rec)
		return 0;
	// A group has no file to load, so it counts as loaded from the start. The parent's scene may
	// still be null here; the last loop of LoadRange hands the group the current pointer.
	rec->loaded = true;
	rec->parentName = parentScene;
	rec->sceneGroup = new CSceneGroup;
	rec->sceneGroup->Init(name, parent->scene, filter ? filter : "", 0, 16);
	return rec->id;
}

CRes *SYS_CResource::GetById(uint32_t id, bool log)
{
	// Records here and textures draw their ids from one counter, so an id missing from this map
	// can be looked for among the textures without ambiguity.
	CRes **r = m_map.GetK1(id);
	if (r)
		return *r;
	CRes *t = g_texManager.FindRaw(id);
	if (!t && log)
		S_ConsolePrintfE(":Can't find resource! [resid:%d]\n", (int)id);
	return t;
}

CRes *SYS_CResource::GetByName(const char *name, bool log)
{
	// A null or empty name skips both lookups and goes straight to the message.
	if (name && *name) {
		CRes **r = m_map.GetK2(TCString(name));
		if (r)
			return *r;
		CRes *t = g_texManager.FindRawByName(name);
		if (t)
			return t;
	}
	if (log)
		S_ConsolePrintfE(":Can't find resource! [name:%s]\n", name ? name : "");
	return nullptr;
}

void *SYS_CResource::GetObj(const char *name, uint32_t kind, bool loadedOnly)
{
	CRes *rec = GetByName(name, true);
	if (!rec)
		return nullptr;
	// Tested before the kind, so an unloaded record gives null without the message about a
	// different type.
	if (loadedOnly && !rec->loaded)
		return nullptr;
	if (kind != 0 && kind != rec->kind) {
		S_ConsolePrintfE("res::GetObj(%s) different resorce type!!!\n", name);
		return nullptr;
	}
	switch (rec->kind) {
	case RES_TEXTURE:
		return static_cast<CResTexture *>(rec)->texture;
	case RES_FONT:
		return rec->font.object;
	case RES_STATEBLOCK:
		return rec->stateBlock;
	case RES_EFFECT:
		// The effect is embedded in the record, so this pointer is not null even before the effect
		// is created; callers who need a usable one pass loadedOnly.
		return &rec->effect;
	case RES_SCENE:
		return rec->scene;
	case RES_SCENEGROUP:
		return rec->sceneGroup;
	default:
		return nullptr;
	}
}

IDirect3DStateBlock9 **SYS_CResource::GetStateBlock(const char *name)
{
	CRes *rec = GetByName(name, true);
	if (!rec) {
		S_ConsolePrintfE("SYS_CResource::state block res >> not found:%s\n", name ? name : "");
		return nullptr;
	}
	// Returns the address of the field and not the block: the field is emptied on a device loss
	// and filled again by the reload, so a holder of the address follows along. The address dies
	// with the record.
	return rec->kind == RES_STATEBLOCK && rec->stateBlock ? &rec->stateBlock : nullptr;
}

bool SYS_CResource::SetAlternateEffect(const char *name, const char *alternate)
{
	CRes *rec = GetByName(name, true);
	CRes *alt = GetByName(alternate, true);
	if (!rec)
		return false;
	// A record of another kind is left alone and the result is still true.
	if (rec->kind == RES_EFFECT)
		rec->effect.SetAlternate(alt && alt->kind == RES_EFFECT ? &alt->effect : nullptr);
	return true;
}

uint32_t SYS_CResource::AddSceneGroupItems(const char *groupName, const char *filter)
{
	CRes *rec = GetByName(groupName, true);
	if (!rec)
		return 0;
	// A record that is not a scene group is not filtered, yet its id is returned.
	if (rec->kind == RES_SCENEGROUP && rec->sceneGroup)
		rec->sceneGroup->Filter(rec->sceneGroup->GetScene(), filter ? filter : "", 0, 16);
	return rec->id;
}

// Appends printf-formatted text of any length.
static void AppendF(std::string &out, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	va_list ap2;
	va_copy(ap2, ap);
	// The first pass only measures and uses up its argument list, which is why a copy was taken
	// for the second pass. For "abc" n is 3: the string grows by 4 to hold the terminator, then
	// drops back to 3.
	const int n = WIN_vsnprintf(nullptr, 0, fmt, ap);
	va_end(ap);
	if (n > 0) {
		const size_t at = out.size();
		out.resize(at + (size_t)n + 1);
		WIN_vsnprintf(&out[at], (size_t)n + 1, fmt, ap2);
		out.resize(at + (size_t)n);
	}
	va_end(ap2);
}

const char *SYS_CResource::DbgFullInfo()
{
	// The buffer is a member, so the returned pointer stays good after the call, until the next
	// call rebuilds the text.
	m_info.clear();
	AppendF(m_info, "SYS_CResource::DbgFullInfo() %d\n", m_map.Count());
	for (int i = 0; i < m_map.Count(); i++) {
		const CRes *rec = At(i);
		const char *name = NameOf(rec);
		AppendF(m_info, "%2d:ResId:%4d [%s]", rec->group, i + 1, name ? name : "");
		if (!rec->loaded)
			m_info += "!NOT LOADED! ";
		switch (rec->kind) {
		case RES_SOUND:
			m_info += rec->sound.use3d ? "SND 3D:" : "SND 2D:";
			AppendF(m_info, "PosInHdw:%d NumBuf:%d CreateFlag:0x%x music:%d stream:%d ", (int)rec->sound.slot,
			        (int)rec->sound.buffers, rec->sound.flags, (int)rec->sound.music, (int)rec->sound.stream);
			if (rec->sound.use3d)
				AppendF(m_info, "dminmax(%.02f,%.02f) ", rec->sound.minDistance, rec->sound.maxDistance);
			break;
		case RES_FONT:
			m_info += "FONT  :";
			break;
		case RES_MESH:
			m_info += "MESH  :";
			break;
		case RES_STATEBLOCK:
			m_info += "StateB:";
			break;
		default:
			break;
		}
		const TCString path(rec->path);
		m_info += "filename>>";
		m_info += path.Str() ? path.Str() : "";
		m_info += "\n";
	}
	return m_info.c_str();
}

int SYS_CResource::LoadDeviceObjects()
{
	// A script reached from inside a load (a state-block function, the loading screen) asking
	// for another load would record the same block again inside the recording, without end.
	// The running load already takes every record added meanwhile.
	if (m_loadDepth > 0) {
		S_LOG_ERR("Res_Load: refused while resources are loading\n");
		return 1;
	}
	// Only this entry checks the depth. OnResetDevice calls LoadRange directly, so a reset during
	// a load can still restore the records.
	return LoadRange();
}

int SYS_CResource::LoadRange()
{
	// The loader keeps `rec` across script calls (the loading screen, state-block functions) and
	// a device reset they may cause; removals wait for the load to end (FreeDeviceObjects).
	struct Depth
	{
		// Counts instead of flagging: a nested load goes from 1 to 2 and back to 1, so Loading()
		// stays true until the outermost load returns, by whichever path.
		int &d;
		explicit Depth(int &v) : d(v) { ++d; }
		~Depth() { --d; }
	} depth(m_loadDepth);

	g_memWork.Trim(0, 4096, 524288);
	g_memWork.Trim(4096, 65536, 2097152);
	g_memWork.Trim(65536, 67108864, 4194304);
	g_memGeneral.Trim(0, 4096, 524288);
	g_memGeneral.Trim(4096, 65536, 2097152);
	g_memGeneral.Trim(65536, 67108864, 4194304);

	int total = 0;
	for (int i = 0; i < m_map.Count(); i++)
		if (RES_InLoadRange(At(i)->group))
			total++;
	g_texManager.LoadDeviceObjects();

	int result = 0, done = 0;
	IDirect3DDevice9 *device = G_Device();
	// Count() is read again on each pass because scripts run by the load may add records. Their
	// ids are higher, so in the id-sorted index they land behind the current slot and this loop
	// still reaches them.
	for (int i = 0; i < m_map.Count(); i++) {
		CRes *rec = At(i);
		if (!RES_InLoadRange(rec->group) || rec->loaded)
			continue;
		done++;
		G_HookLoadingScreenUpdate(done, total);
		// The loading screen may have run a device reset, which loads the record itself.
		if (rec->loaded)
			continue;
		switch (rec->kind) {
		case RES_SOUND: {
			const bool ok = rec->sound.music ? (g_hdwSet.musicVol >= 1.0f && g_hdwSet.music != 0.0f)
			                                 : (g_hdwSet.fxVol >= 1.0f && g_hdwSet.fx != 0.0f);
			// A sound whose volume or switch is off stays unloaded without an error, so a later
			// load tries it again.
			if (!ok)
				break;
			// The focus bit is added for this load only and not stored, so each load decides
			// afresh whether a server is running.
			const uint32_t flags = rec->sound.flags | (server_running() ? RES_DSBCAPS_GLOBALFOCUS : 0);
			// The slot goes in and out: the record's old slot is passed, and whatever the sound
			// engine leaves in the variable is stored back, also on failure.
			int slot = (int)rec->sound.slot;
			const int r = G_HookSoundLoad(&slot, NameOf(rec), rec->sound.buffers, rec->path, flags,
			                              rec->sound.music, rec->sound.stream, rec->sound.minDistance,
			                              rec->sound.maxDistance, (int)rec->sound.algorithm);
			rec->sound.slot = (uint32_t)slot;
			if (r == 0) {
				rec->loaded = true;
				// A 3D sound that could only load without 3D control (a stereo file, or the Ogg
				// taken for a WAV that is only in an archive) is a 2D sound: the record and its
				// statistics say so, and a reload asks for what loaded.
				if (rec->sound.use3d && !(G_HookSoundLoadedFlags(slot, flags) & RES_DSBCAPS_CTRL3D)) {
					rec->sound.use3d = false;
					rec->sound.flags &= ~(uint32_t)RES_DSBCAPS_CTRL3D;
				}
			} else
				S_ConsolePrintfE(u"ERROR Loading sound file %s\n", rec->path);
			break;
		}
		case RES_FONT: {
			if (!rec->font.object)
				rec->font.object = new G_CMeshFont;
			const TCString sceneName(rec->path);
			CRes *sceneRec = GetByName(sceneName.Str(), true);
			// Records load in id order, so a scene not loaded before must be registered ahead of
			// the font. Otherwise its pointer is still null here and the font fails.
			CScene *scene = sceneRec && sceneRec->kind == RES_SCENE ? sceneRec->scene : nullptr;
			if (scene &&
			    rec->font.object->Build(scene, rec->font.size, rec->font.weight, rec->font.face) == 0) {
				rec->loaded = true;
				break;
			}
			if (scene)
				S_LOG_ERR(u"Res Load  %s\n", rec->path);
			else
				S_LOG_ERR(u"Resorce FONT SCENE NOTFOUND [%s]\n", rec->path);
			// The object goes on failure, so nobody finds a half-built font through the record.
			// This is the one case that makes the load return 1.
			delete rec->font.object;
			rec->font.object = nullptr;
			result = 1;
			break;
		}
		case RES_STATEBLOCK: {
			if (!rec->stateFunc.Str() || !device)
				break;
			if (rec->stateBlock) {
				rec->stateBlock->Release();
				rec->stateBlock = nullptr;
			}
			// From here to EndStateBlock the device records state calls instead of applying them,
			// so everything between the two becomes part of the block.
			device->BeginStateBlock();
			// Set ahead of the script function, so that a state the function sets itself comes
			// later in the recording and wins.
			g_stateBlocks.SetSamplerFilters(0);
			// Protected call: a failing script is logged and recording still ends.
			luacall_OneArg(rec->stateFunc.Str(), 0, 0);
			if (SUCCEEDED(device->EndStateBlock(&rec->stateBlock)) && rec->stateBlock)
				rec->loaded = true;
			else
				S_LOG_ERR(u"res: State block  <%s LINE:%d>\n", u"res_mngr", __LINE__);
			break;
		}
		case RES_EFFECT:
			// At quality 1 or lower effects stay unloaded, without a message.
			if (g_gfxDetail[GFXDETAIL_QUALITY] <= 1)
				break;
			if (rec->effect.Create(device, rec->path) == 0) {
				rec->loaded = true;
			} else {
				S_ConsolePrintfE(u"eRRoR::Loading effect file %s\n", rec->path);
				// One failed effect lowers the global quality setting, so the effects after it in
				// this load, and in later loads until the setting is raised, are skipped.
				g_gfxDetail[GFXDETAIL_QUALITY] = 1;
			}
			break;
		case RES_SCENE: {
			CBmfScene data;
			if (!BmfSceneLoad(&data, rec->path, nullptr))
				break;
			if (!rec->scene)
				rec->scene = new CScene;
			// Bit 0 is forced on, and bits 0x02 and 0x10 are passed inverted. Record flags 0 give
			// 0x13, and flags 0x12 give 0x01.
			if (rec->scene->Build(&data, (rec->flags | 1) ^ 0x12, 2)) {
				rec->loaded = true;
			} else {
				// After a failed rebuild the pointer must become null, because the loop at the end
				// copies it into the scene groups that used the old object.
				delete rec->scene;
				rec->scene = nullptr;
			}
			break;
		}
		case RES_SCENEGROUP:
			rec->loaded = true;
			break;
		default:
			break;
		}
	}

	// Scene groups follow their scene's object, whatever their group.
	for (int i = 0; i < m_map.Count(); i++) {
		// Runs over all groups on every load, since a scene in range may have been deleted or
		// newly created while its scene group lies outside the range.
		CRes *rec = At(i);
		if (rec->kind != RES_SCENEGROUP || !rec->parentName.Str() || !rec->sceneGroup)
			continue;
		// Searches the map directly, without the texture fallback and message of GetByName. A
		// parent that exists but is not loaded passes a null scene on.
		CRes **parent = m_map.GetK2(rec->parentName);
		if (parent && (*parent)->kind == RES_SCENE) {
			rec->sceneGroup->SetScene((*parent)->scene);
		} else {
			rec->sceneGroup->SetScene(nullptr);
			S_ConsolePrintfE("update scene_group ptrs NOT FOUND:%s\n", rec->parentName.Str());
		}
	}
	// Counterpart of the suspend in FreeDeviceRange, which runs when objects are freed but records
	// stay.
	G_HookSoundResume();
	return result;
}

// Releases one record's objects; with remove, what only its file or function can rebuild too.
void SYS_CResource::FreeRecord(CRes *rec, bool remove)
{
	// Without remove, the sound sample, the font object and the scene object survive and are used
	// again by the next load.
	if (rec->loaded) {
		switch (rec->kind) {
		case RES_SOUND:
			if (remove)
				G_HookSoundRelease((int)rec->sound.slot);
			break;
		case RES_FONT:
			if (remove) {
				delete rec->font.object;
				rec->font.object = nullptr;
			}
			break;
		case RES_STATEBLOCK:
			if (rec->stateBlock) {
				// Released even when the record stays, because Direct3D 9 cannot reset a device
				// while a recorded state block exists. The next load records it again by running
				// the function.
				rec->stateBlock->Release();
				rec->stateBlock = nullptr;
			}
			break;
		case RES_EFFECT:
			if (remove)
				rec->effect.Destroy();
			else
				rec->effect.Invalidate();
			break;
		case RES_SCENE:
			if (rec->scene)
				rec->scene->InvalidateDeviceObjects();
			break;
		default:
			break;
		}
	}
	// Cleared in both cases; LoadRange picks up only records that are not loaded.
	rec->loaded = false;
	if (!remove)
		return;
	// What other records, materials and queued render items point at dies with this one.
	if (rec->kind == RES_SCENE)
		RQ_ForgetHandle(&rec->scene);
	else if (rec->kind == RES_SCENEGROUP)
		RQ_ForgetHandle(&rec->sceneGroup);
	// Game objects and their mesh items hold the scene pointer of a scene or a scene group.
	CScene **sceneHandle = rec->kind == RES_SCENE                        ? &rec->scene
	                       : rec->kind == RES_SCENEGROUP && rec->sceneGroup ? &rec->sceneGroup->scene
	                                                                        : nullptr;
	// Holders keep the address of the pointer, which lies inside the record or its scene group
	// object. They must let go before the deletes below, or they would read freed memory.
	if (sceneHandle) {
		RQ_ForgetHandle(sceneHandle);
		if (g_resForgetSceneHook)
			g_resForgetSceneHook(sceneHandle);
	}
	else if (rec->kind == RES_FONT)
		RQ_ForgetHandle(&rec->font.object);
	else if (rec->kind == RES_STATEBLOCK)
		RQ_ForgetHandle(&rec->stateBlock);
	// Materials are handed the addresses of members of this record, which vanish when RemoveSlot
	// deletes it.
	if (rec->kind == RES_STATEBLOCK || rec->kind == RES_EFFECT)
		G_MaterialsForgetResource(rec->kind == RES_STATEBLOCK ? &rec->stateBlock : nullptr,
		                          rec->kind == RES_EFFECT ? &rec->effect : nullptr);
	// Visits every record, whatever its group, since one that stays may point at the one that
	// goes: an effect of group 5 can have an alternate in group 0.
	for (int i = 0; i < m_map.Count(); i++) {
		CRes *other = At(i);
		if (rec->kind == RES_EFFECT && other->kind == RES_EFFECT &&
		    other->effect.GetAlternate() == &rec->effect)
			other->effect.SetAlternate(nullptr);
		if (rec->kind == RES_SCENE && rec->scene && other->kind == RES_SCENEGROUP && other->sceneGroup &&
		    other->sceneGroup->GetScene() == rec->scene)
			other->sceneGroup->SetScene(nullptr);
		// A font drawn with the scene's glyphs draws nothing until a load builds it again.
		if (rec->kind == RES_SCENE && rec->scene && other->kind == RES_FONT && other->font.object &&
		    other->font.object->scene == rec->scene) {
			other->font.object->scene = nullptr;
			other->loaded = false;
		}
	}
	// Needed although the switch above frees fonts and blocks too: it runs for loaded records
	// only. A font freed at a device loss is no longer marked loaded but still has its object,
	// which goes here.
	if (rec->font.object) {
		delete rec->font.object;
		rec->font.object = nullptr;
	}
	if (rec->stateBlock) {
		rec->stateBlock->Release();
		rec->stateBlock = nullptr;
	}
	// Comes after the loop above, which needs the pointer value to find the scene groups and fonts
	// using this scene.
	delete rec->scene;
	rec->scene = nullptr;
	delete rec->sceneGroup;
	rec->sceneGroup = nullptr;
	rec->stateFunc.Free();
	rec->parentName.Free();
}

void SYS_CResource::RemoveSlot(int slot)
{
	// Fetched first, because after the removal the slot belongs to the next record. The map holds
	// plain pointers, so the record is deleted separately.
	CRes *rec = At(slot);
	m_map.RemoveIdxK1(slot);
	delete rec;
}

int SYS_CResource::FreeDeviceObjects(bool remove)
{
	// Records are removed only between loads: the loader walks them and holds the current one
	// while scripts run (state-block functions, the loading screen, a reset's reload).
	if (remove && m_loadDepth > 0) {
		// Freeing without remove is allowed during a load, because the records the loader walks
		// stay in place.
		S_LOG_ERR("Res_Delete: refused while resources are loading\n");
		return 1;
	}
	return FreeDeviceRange(remove, RES_RANGE_SCRIPT);
}

int SYS_CResource::FreeDeviceRange(bool remove, int range)
{
	g_texManager.FreeDeviceRange(remove, range);
	// Removal keeps the K1 index sorted, so the slot then holds the next record.
	for (int i = 0; i < m_map.Count();) {
		CRes *rec = At(i);
		if (!RES_InRange(rec->group, range)) {
			i++;
			continue;
		}
		// FreeRecord searches the whole map for users of the record, so it must run while the map
		// is still intact, before RemoveSlot.
		FreeRecord(rec, remove);
		if (remove)
			RemoveSlot(i);
		else
			i++;
	}
	if (!remove) {
		// Only when the records stay, as on a device loss; the resume comes at the end of the next
		// LoadRange.
		G_HookSoundSuspend();
	}
	return 0;
}

int SYS_CResource::OnCreateDevice()
{
	return 0;
}

int SYS_CResource::OnResetDevice()
{
	// The shared state blocks must be ready before LoadRange, which calls on them within each
	// recording.
	g_stateBlocks.RestoreDeviceObjects();
	G_CParticleQuads::RestoreDeviceObjects(1024);
	m_unitPlane.RestoreDeviceObjects(1, 1);
	// The reset may come in the middle of a load. Without saving and restoring the range, the
	// outer loop would go on with groups 0 to 0xFFFFFF instead of, say, group 3 alone.
	const int32_t group = g_resGroup, bound = g_resGroupBound;
	g_resGroup = 0;
	g_resGroupBound = RES_DEVICE_GROUP_MAX;
	// The result is dropped, so a font that fails during a reset shows only in the log.
	LoadRange();
	g_resGroup = group;
	g_resGroupBound = bound;
	return 0;
}

int SYS_CResource::OnLostDevice()
{
	m_unitPlane.InvalidateDeviceObjects();
	G_CParticleQuads::InvalidateDeviceObjects();
	g_stateBlocks.InvalidateDeviceObjects();
	// Direct3D 9 wants default-pool resources released before the device is reset. The records
	// stay, and OnResetDevice loads the same groups again.
	FreeDeviceRange(false, RES_RANGE_DEVICE);
	return 0;
}

int SYS_CResource::OnDestroyDevice()
{
	// The records are not touched here; Destroy removes them.
	G_CParticleQuads::InvalidateDeviceObjects();
	return 0;
}

int SYS_CResource::Destroy()
{
	g_texManager.RemoveAll();
	G_CParticleQuads::InvalidateDeviceObjects();
	g_resGroup = 0;
	g_resGroupBound = RES_DEVICE_GROUP_MAX;
	// Goes past the check in FreeDeviceObjects and takes every record, negative groups included,
	// whatever the group globals say. The map is already empty when RemoveAll follows.
	FreeDeviceRange(true, RES_RANGE_ALL);
	m_map.RemoveAll();
	return 0;
}

void RES_OnResetDevice()
{
	g_resManager.OnResetDevice();
}

void RES_OnLostDevice()
{
	g_resManager.OnLostDevice();
}

void RES_OnDestroyDevice()
{
	g_resManager.OnDestroyDevice();
}

void RES_Destroy()
{
	g_resManager.Destroy();
}
