// gs_render_pending.h: what the render queue and the graphics library call in other subsystems:
// scenes, meshes, the mesh font, the plane, fog, recorded state blocks, materials, resources and HDR
// (real), and effects on script-made materials, particles, the GUI and game objects (PENDING).
// The PENDING stand-ins give the least honest behaviour: an effect key of a script-made material is
// logged and not bound, particle emitters draw nothing, and the cursor and skin table are kept here.
// When those subsystems land, each call is re-pointed to the real entry
// point and this pair shrinks to nothing.
#pragma once

#include "gfx/gs_renderItem.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>

struct G_target_options_s;

// Resources by name (null or -1 when missing; the resource manager logs missing names).
void **RQP_FindSceneHandle(const char *name);
void **RQP_FindSceneGroupHandle(const char *name);
void **RQP_FindFontHandle(const char *name);
IDirect3DBaseTexture9 *RQP_FindTexture(const char *name);
int RQP_FindMeshIndex(void **sceneHandle, const char *meshName);
// The resource manager's shared planes (0: sprites, 1: planes); null before the first reset.
void *RQP_SharedPlane(int index);

// Drawing through other subsystems.
void RQP_SceneStepAndRender(void *scene, bool timeStep);
bool RQP_SceneGroupStepAndRender(void *group, bool timeStep); // false: no group
// Mesh run: one item into the open run; -1 ends the run (not a mesh item), 0 skipped, 1 drawn.
int RQP_MeshRunItem(const RQ_item_s *item, G_target_options_s *target);
void RQP_MeshRunEnd();
void RQP_MeshRunSelectTechnique(CMeshMaterial *materialEx);
void RQP_WriteText(void **fontHandle, const D3DXMATRIX *matrix, void *p4, CMeshMaterial *material,
                   uint32_t align, const void *text);
void RQP_PlaneRender(void *plane, const D3DXMATRIX *matrix);
// Draws the plane once per matrix in as few device draws as it can: the plane's vertices are
// transformed on the CPU (positions and normals by each world matrix, as the device would) into
// one vertex array drawn with an identity world; the world transform is left at the last matrix.
// Returns how many of the matrices it drew (0: nothing drawn, the caller draws them one by one),
// so a projective world matrix or a plane without buffers falls back to single draws.
int RQP_PlaneRenderBatch(void *plane, const D3DXMATRIX *const *matrices, int n);
void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix);
void RQP_MaterialApply(CMeshMaterial *material);
void RQP_SetFog(bool enable, bool tableFog, uint32_t colour, uint32_t mode, bool rangeFog, float start,
                float end, float density);
// Named recorded state blocks: the number of a name (-1 unknown, logged) and applying one.
int RQP_StateBlockId(const char *name);
void RQP_StateBlockApply(int id);
// HDR: usable now (device flag, HDR apply, resources made); drawing into its target; the frame step.
bool RQP_HdrSupported();
void RQP_HdrSceneBegin();
void RQP_HdrSceneEnd();
void RQP_HdrRenderFrame();
// GUI: the cursor position and visibility, the loading-screen info switch, the dialog skin
// rectangles (row-major, 11 rows of 12 cells of 4 integers).
void RQP_CursorSetPos(float x, float y);
void RQP_CursorGetPos(float *x, float *y);
void RQP_CursorShow(bool show);
void RQP_LoadingScreenInfoState(bool on);
int *RQP_DlgTextureCoords(); // 11 * 12 * 4 integers
// Extended materials. Add: a named material lives in the material map, which gives back an
// existing material of that name; an unnamed one is kept here until RQP_MaterialExFreeAll.
// Texture: a texture by name for a material slot ("_null": none; a missing one is added and
// loaded). StateBlockHandle: the recorded block field of a state-block resource (null, logged,
// when missing). Destroy: removes a named material from the map (1 removed, 0 none).
CMeshMaterial *RQP_MaterialExAdd(const CMeshMaterial &made, const char *name);
class G_CTexture;
G_CTexture *RQP_MaterialTexture(const char *name);
IDirect3DStateBlock9 **RQP_StateBlockHandle(const char *name);
void RQP_MaterialExSetDiffuse(CMeshMaterial *material, float r, float g, float b, float a);
int RQP_MaterialExDestroy(const char *name);
void RQP_MaterialExFreeAll();
// Scene queries: a mesh's box size; a note of an element's note track (text, time).
bool RQP_SceneMeshSize(void **sceneHandle, int mesh, float size[3]);
bool RQP_SceneNote(void **sceneHandle, const char *element, int index, const char **text, float *time);
// Game objects: whether the ray (origin, direction) hits the mesh of an active object; false for
// objects that cannot be tested (`tested` false).
bool RQP_ObjectPicked(void *object, const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, bool *tested);
// GUI: the dialogs and cursor, the stage-0 texture cache.
void RQP_GuiRender(float frameTime);
void RQP_InvalidateStage0Cache();
