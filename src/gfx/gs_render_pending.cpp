// gs_render_pending.cpp: stand-ins for entry points of subsystems on other branches (see
// gs_render_pending.h). PENDING: delete when the scene, material, state-block, resource, GUI, HDR
// and particle entry points are merged and the calls re-pointed.
#include "gfx/gs_render_pending.h"

#include "gfx/g_textur.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderState.h"
#include "gfx/res_mngr.h"
#include "sys/dbg_console.h"

#include <strings.h>

#include <cstring>

// Handles are addresses of the payload pointers inside the resource records, so queued items see
// a reload.
void **RQP_FindSceneHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENE ? (void **)&rec->scene : nullptr;
}

void **RQP_FindSceneGroupHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_SCENEGROUP ? (void **)&rec->sceneGroup : nullptr;
}

void **RQP_FindFontHandle(const char *name)
{
	CRes *rec = name ? g_resManager.GetByName(name, true) : nullptr;
	return rec && rec->kind == RES_FONT ? (void **)&rec->font.object : nullptr;
}

IDirect3DBaseTexture9 *RQP_FindTexture(const char *name)
{
	G_CTexture *t = name ? g_texManager.GetObj(name, true) : nullptr;
	if (!t)
		return nullptr;
	if (t->GetTexture())
		return t->GetTexture();
	return t->GetCubeTexture();
}

int RQP_FindMeshIndex(void **sceneHandle, const char *meshName)
{
	CScene *scene = sceneHandle ? (CScene *)*sceneHandle : nullptr;
	if (!scene || !meshName)
		return -1;
	for (int i = 0;; i++) {
		const char *name = scene->GetMeshName(i);
		if (!name)
			return -1;
		if (strcasecmp(name, meshName) == 0)
			return i;
	}
}

void *RQP_SharedPlane(int index)
{
	if (index == 0)
		return &g_resManager.m_unitPlane;
	return index == 1 ? &g_resManager.m_plane : nullptr;
}

int RQP_sceneDraws, RQP_sceneTimeSteps;

void RQP_SceneStepAndRender(void *scene, bool timeStep)
{
	RQP_sceneDraws++;
	RQP_sceneTimeSteps += timeStep ? 1 : 0;
}

bool RQP_SceneGroupStepAndRender(void *group, bool timeStep)
{
	return false;
}

int RQP_MeshRunItem(const RQ_item_s *item, G_target_options_s *target)
{
	return 0;
}

void RQP_MeshRunEnd() {}

void RQP_MeshRunSelectTechnique(CMeshMaterial *materialEx) {}

void RQP_WriteText(void **fontHandle, const D3DXMATRIX *matrix, void *p4, CMeshMaterial *material,
                   uint32_t align, const void *text)
{
}

// The manager's planes are drawn from the 1 x 1 unit plane's fixed geometry: centred on the origin in the x-y
// plane, facing -z, v = 1 at the bottom.
void RQP_PlaneRender(void *plane, const D3DXMATRIX *matrix)
{
	struct V
	{
		float x, y, z, nx, ny, nz, u, v;
	};
	static const V corners[4] = {{-0.5f, -0.5f, 0, 0, 0, -1, 0, 1},
	                             {0.5f, -0.5f, 0, 0, 0, -1, 1, 1},
	                             {-0.5f, 0.5f, 0, 0, 0, -1, 0, 0},
	                             {0.5f, 0.5f, 0, 0, 0, -1, 1, 0}};
	static const int index[6] = {1, 0, 2, 1, 2, 3};
	V tri[6];
	for (int i = 0; i < 6; i++)
		tri[i] = corners[index[i]];
	IDirect3DDevice9 *dev = G_Device();
	dev->SetFVF(0x112);
	dev->SetTransform(D3DTS_WORLD, matrix);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, tri, sizeof(V));
}

void RQP_ParticleRender(int emitter, const D3DXMATRIX *matrix) {}

void RQP_MaterialApply(CMeshMaterial *material) {}

static DWORD FloatBits(float f)
{
	DWORD d;
	memcpy(&d, &f, 4);
	return d;
}

void RQP_SetFog(bool enable, bool tableFog, uint32_t colour, uint32_t mode, bool rangeFog, float start,
                float end, float density)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!enable) {
		dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
		return;
	}
	dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
	dev->SetRenderState(D3DRS_FOGCOLOR, colour);
	if (tableFog) {
		dev->SetRenderState(D3DRS_FOGTABLEMODE, mode);
	} else {
		dev->SetRenderState(D3DRS_FOGVERTEXMODE, mode);
		if (rangeFog)
			dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
	}
	if (mode == D3DFOG_LINEAR) {
		dev->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
		dev->SetRenderState(D3DRS_FOGEND, FloatBits(end));
	} else {
		dev->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
	}
}

int RQP_StateBlockId(const char *name)
{
	static const struct
	{
		const char *name;
		int id;
	} names[] = {{"+zbuffer", 24},     {"-zbuffer", 25},    {"short_default", 1}, {"default", 0},
	             {"null_texture", 2},  {"-transparent", 4}, {"+transparent", 5},  {"shadows", 6},
	             {"bright", 7},        {"particle_1", 8},   {"particle_2", 9},    {"particle_3", 10},
	             {"multipass_1", 11},  {"multipass_2", 12}, {"multipass_3", 13},  {"shader_1", 14},
	             {"shader_2", 15},     {"shader_3", 16},    {"+lights", 18},      {"-lights", 19},
	             {"+specular", 20},    {"-specular", 21},   {"+alphablend", 22},  {"-alphablend", 23},
	             {"all_lights_off", 3}};
	for (const auto &n : names)
		if (name && strstr(name, n.name))
			return n.id;
	S_ConsolePrintfE("State block '%s' not defined \n", name ? name : "(null)");
	return -1;
}

// The blocks set directly (no recording needed); the recorded ones wait for the state-block set.
void RQP_StateBlockApply(int id)
{
	IDirect3DDevice9 *dev = G_Device();
	switch (id) {
	case 2:
		for (DWORD s = 0; s < 7; s++)
			dev->SetTexture(s, nullptr);
		break;
	case 3:
		for (DWORD i = 0; i < 8; i++)
			dev->LightEnable(i, FALSE);
		break;
	case 18:
		dev->SetRenderState(D3DRS_LIGHTING, TRUE);
		dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
		break;
	case 19:
		dev->SetRenderState(D3DRS_LIGHTING, FALSE);
		break;
	case 20:
		dev->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
		dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
		break;
	case 21:
		dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
		break;
	case 22:
		dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
		break;
	case 23:
		dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
		break;
	case 24:
		dev->SetRenderState(D3DRS_ZENABLE, TRUE);
		break;
	case 25:
		dev->SetRenderState(D3DRS_ZENABLE, FALSE);
		break;
	default:
		break;
	}
}

bool RQP_HdrSupported()
{
	return false;
}

void RQP_HdrSceneBegin() {}

void RQP_HdrSceneEnd() {}

void RQP_HdrRenderFrame() {}

void RQP_GuiRender(float frameTime) {}

void RQP_InvalidateStage0Cache() {}

static float s_cursor[2];
static int s_dlgCoords[11 * 12 * 4];

void RQP_CursorSetPos(float x, float y)
{
	s_cursor[0] = x, s_cursor[1] = y;
}

void RQP_CursorGetPos(float *x, float *y)
{
	*x = s_cursor[0], *y = s_cursor[1];
}

void RQP_CursorShow(bool show) {}

void RQP_LoadingScreenInfoState(bool on) {}

int *RQP_DlgTextureCoords()
{
	return s_dlgCoords;
}

CMeshMaterial *RQP_MaterialExCreate(lua_State *L, int idx)
{
	S_ConsolePrintfE("extended materials: no effect subsystem\n");
	return nullptr;
}

void RQP_MaterialExSet(CMeshMaterial *material, lua_State *L, int idx) {}

void RQP_MaterialExSetDiffuse(CMeshMaterial *material, float r, float g, float b, float a) {}

int RQP_MaterialExDestroy(const char *name)
{
	return 0;
}

bool RQP_SceneMeshSize(void **sceneHandle, int mesh, float size[3])
{
	return false;
}

bool RQP_SceneNote(void **sceneHandle, const char *element, int index, const char **text, float *time)
{
	return false;
}

bool RQP_ObjectPicked(void *object, const D3DXVECTOR3 *origin, const D3DXVECTOR3 *dir, bool *tested)
{
	*tested = false;
	return false;
}
