// LuaF_gfx_local.h: what the two halves of the _Gfx script library share.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <lua.hpp>

class CMeshMaterial;
class G_CTexture;

// The builders (LuaF_gfx_add.cpp), registered into _Gfx by its opener.
extern const luaL_Reg GFX_addFunctions[];
// The dialog command (LuaF_gfxdlg.cpp).
int luaF_Gfx_Dlg(lua_State *L);

// The light userdata at `idx` as a block of at least `floats` floats; null (logged when it was a
// pointer) for anything that is not a live block that large.
const float *GFX_FloatBlock(lua_State *L, int idx, int floats, const char *entry);
// Light userdata arguments checked against the handle set. Null (or no light userdata) gives
// null and true; a live block of at least `bytes` bytes (BlockArg), a live block holding a
// zero-ended text (TextArg), a live material (MaterialArg) gives it and true; anything else is
// logged and gives false (the entry returns its failure value).
bool GFX_BlockArg(lua_State *L, int idx, size_t bytes, const char *entry, const void **out);
bool GFX_TextArg(lua_State *L, int idx, const char *entry, const char **out);
bool GFX_MaterialArg(lua_State *L, int idx, const char *entry, CMeshMaterial **out);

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

// Extended materials. MaterialTexture: a texture by name for a material slot ("_null": none; a
// missing one is added and loaded). StateBlockHandle: the recorded block field of a state-block
// resource (null, logged, when missing). MaterialExAdd: a named material lives in the material
// map, which gives back an existing material of that name; an unnamed one is kept here until
// GFX_MaterialExFreeAll (with its effect binding).
G_CTexture *GFX_MaterialTexture(const char *name);
IDirect3DStateBlock9 **GFX_StateBlockHandle(const char *name);
CMeshMaterial *GFX_MaterialExAdd(const CMeshMaterial &made, const char *name);
void GFX_MaterialExFreeAll();
