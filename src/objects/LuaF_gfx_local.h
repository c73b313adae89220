// LuaF_gfx_local.h: what the two halves of the _Gfx script library share.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <lua.hpp>

class CMeshMaterial;
class G_CTexture;

// The builders (LuaF_gfx_add.cpp), registered into _Gfx by its opener.
extern const luaL_Reg GFX_addFunctions[];
// The display entries (LuaF_gfx_display.cpp), registered the same way.
extern const luaL_Reg GFX_displayFunctions[];
// The dialog command (LuaF_gfxdlg.cpp).
int luaF_Gfx_Dlg(lua_State *L);

// Resources by name (null or -1 when missing; the resource manager logs missing names). Handles
// are the addresses of the resource records' payload pointers.
void **GFX_FindSceneHandle(const char *name);
void **GFX_FindSceneGroupHandle(const char *name);
void **GFX_FindFontHandle(const char *name);
IDirect3DBaseTexture9 *GFX_FindTexture(const char *name);
int GFX_FindMeshIndex(void **sceneHandle, const char *meshName);
// The resource manager's shared planes (0: sprites, 1: planes).
void *GFX_SharedPlane(int index);
// Scene queries: a mesh's box size; note `index` of an element's note track (text, time).
bool GFX_SceneMeshSize(void **sceneHandle, int mesh, float size[3]);
bool GFX_SceneNote(void **sceneHandle, const char *element, int index, const char **text, float *time);
