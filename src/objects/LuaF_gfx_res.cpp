// LuaF_gfx_res.cpp: what the _Gfx library looks up in the resource manager, the texture manager
// and scenes, and the extended materials it makes (bound to effects of the resource manager).
#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/res_mngr.h"
#include "objects/LuaF_gfx_local.h"
#include "sys/dbg_console.h"

#include <cstring>
#include <new>

// Handles are addresses of the payload pointers inside the resource records, so queued items see
// a reload.
void **GFX_FindSceneHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENE ? (void **)&rec->scene : nullptr;
}

void **GFX_FindSceneGroupHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENEGROUP ? (void **)&rec->sceneGroup : nullptr;
}

void **GFX_FindFontHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_FONT ? (void **)&rec->font.object : nullptr;
}

IDirect3DBaseTexture9 *GFX_FindTexture(const char *name)
{
	G_CTexture *t = name ? g_texManager.GetObj(name, true) : nullptr;
	if (!t)
		return nullptr;
	if (t->GetTexture())
		return t->GetTexture();
	return t->GetCubeTexture();
}

int GFX_FindMeshIndex(void **sceneHandle, const char *meshName)
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	return scene && meshName ? scene->FindMeshIndex(meshName) : -1;
}

void *GFX_SharedPlane(int index)
{
	if (index == 0)
		return &g_resManager.m_unitPlane;
	return index == 1 ? &g_resManager.m_plane : nullptr;
}

bool GFX_SceneMeshSize(void **sceneHandle, int mesh, float size[3])
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	if (!scene || mesh < 0 || mesh >= scene->meshes.Count())
		return false;
	const D3DXVECTOR3 &e = scene->meshes[mesh]->bounds.extent;
	size[0] = e.x, size[1] = e.y, size[2] = e.z;
	return true;
}

bool GFX_SceneNote(void **sceneHandle, const char *element, int index, const char **text, float *time)
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	CSceneNode *node = scene && element ? scene->FindByName(element) : nullptr;
	if (!node || index < 0 || index >= node->notes.Count())
		return false;
	*text = node->notes[index].text.Str();
	*time = node->notes[index].time;
	return true;
}
