// gs_renderItem.cpp: the table of render item kinds and the handler of each type.
// Rendering pipeline. A layer (gs_renderLayer.cpp) sorts and visits its queue and hands each item
// to RQ_ProcessVisible or RQ_ProcessHelpers, which run the handler of the item's row; mesh items
// are drawn by the layer's mesh run instead. Main thread only.
#include "gfx/gs_renderItem.h"

#include "gfx/g_material.h"
#include "gfx/g_meshfont.h"
#include "gfx/g_primitive.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_stateblocks.h"
#include "gfx/gs_renderState.h"
#include "gfx/gs_render_pending.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cmath>

//---------------------------------------------------------------- visible items

static void RQ_DrawScene(RQ_item_s *item, bool time_step)
{
	// The handle is the address of a resource record's pointer. A null handle is logged, while a
	// null pointer behind a good handle is skipped quietly.
	if (!item->scene.scene) {
		S_LOG_ERR("scene item %u without a scene: skipped\n", item->number);
		return;
	}
	CScene *scene = *(CScene **)item->scene.scene;
	if (!scene)
		return;
	if (time_step) {
		// The clock belongs to the scene, not the item: two items of one scene visited with
		// time_step advance it by two frame times, so a frame should step it in one visit only.
		scene->time += g_frame.fFrameTime;
		scene->Update(scene->time);
	}
	scene->Render();
}

static void RQ_DrawSceneGroup(RQ_item_s *item, bool time_step)
{
	CSceneGroup *group = item->scene.scene ? *(CSceneGroup **)item->scene.scene : nullptr;
	if (!group || !group->GetScene()) {
		S_LOG_ERR("Scene group NULL POINTER!!!!\n");
		return;
	}
	if (time_step) {
		group->time += g_frame.fFrameTime;
		group->Update(group->time);
	}
	group->Render();
}

// Mesh items are drawn by the layer's mesh run, which takes every run of them before the visit
// reaches this; a plane item is accepted and draws nothing.
static void RQ_DrawNothing(RQ_item_s *, bool) {}

static void RQ_DrawText(RQ_item_s *item, bool)
{
	// A null font handle is logged here, but a handle whose font pointer is null draws nothing
	// without a message.
	if (!item->matrix || !item->write.text || !item->write.font) {
		S_LOG_ERR("text item %u without %s: skipped\n", item->number,
		          !item->matrix       ? "matrix"
		          : !item->write.text ? "text"
		                              : "a font");
		return;
	}
	if (G_CMeshFont *font = *(G_CMeshFont **)item->write.font)
		font->Render(*item->matrix, item->write.size, item->material, (uint8_t)item->write.align,
		             item->write.text);
}

static void RQ_DrawSprite(RQ_item_s *item, bool)
{
	if (!item->plane.plane)
		return;
	if (!item->matrix) {
		S_LOG_ERR("sprite item %u without a matrix: skipped\n", item->number);
		return;
	}
	// Without a material the sprite is drawn with whatever states and texture the previous item
	// left on the device.
	if (item->material)
		item->material->Apply(G_Device());
	((G_CPrim2dPlane *)item->plane.plane)->Render(item->matrix);
}

static void RQ_DrawParticles(RQ_item_s *item, bool)
{
	if (item->material)
		item->material->Apply(G_Device());
	// The word is unsigned, so the cast to 32 bits brings the sign back: 0xFFFFFFFF is -1, meaning
	// no emitter. The material has been applied by then either way.
	if ((int32_t)item->particle.emitter >= 0)
		RQP_ParticleRender((int32_t)item->particle.emitter, item->matrix);
}

//---------------------------------------------------------------- helper items

static void RQ_SetTransform(RQ_item_s *item, bool)
{
	const D3DXMATRIX *m = item->transform.matrix;
	if (!m) {
		S_LOG_ERR("transform item %u without a matrix: skipped\n", item->number);
		return;
	}
	const uint32_t kind = (uint32_t)item->transform.kind;
	if (kind == D3DTS_VIEW) {
		G_renderState.view = *m;
		// The camera position is kept as a pointer, not copied, so it must stay valid while later
		// light items read it. A view item must therefore run before the lights that follow the
		// camera.
		G_renderState.camera_pos = item->transform.cameraPos;
		G_renderState.camera_light = (uint32_t)item->transform.cameraLight;
		G_SetViewProj();
	} else if (kind == D3DTS_PROJECTION) {
		G_renderState.projection = *m;
		G_SetViewProj();
	}
	// Other kinds, such as the world matrix, reach the device without touching the frame's copy.
	G_Device()->SetTransform((D3DTRANSFORMSTATETYPE)kind, m);
}

// A script float truncated and clamped into the int range (NaN gives 0), then taken as the
// device's unsigned field: a plain cast of an out-of-range float is undefined behaviour, and
// the device refuses the wrapped values as it should.
static DWORD RQ_FloatToDword(float f)
{
	if (!(f == f))
		return 0;
	// As a float this constant rounds to 2147483648, the first value that no longer fits an
	// int32_t.
	if (f >= 2147483647.0f)
		return 0x7FFFFFFFu;
	if (f <= -2147483648.0f)
		return 0x80000000u;
	// 3.9 gives 3, and -5.5 gives -5, which wraps to 0xFFFFFFFB.
	return (DWORD)(int32_t)f;
}

static void RQ_ClearScreen(RQ_item_s *item, bool)
{
	IDirect3DDevice9 *dev = G_Device();
	G_target_options_s *t = G_renderState.target;
	const float *rect = item->clear.rect;
	if (rect) {
		const float w = std::trunc(rect[2]), h = std::trunc(rect[3]);
		// A width of 0.9 truncates to 0 and drops the whole item, clear included; NaN does the
		// same. A negative size such as -2 passes and is left for SetViewport to judge.
		if (!(std::fabs(w) >= 1.0f) || !(std::fabs(h) >= 1.0f))
			return;
		D3DVIEWPORT9 vp;
		vp.X = RQ_FloatToDword(rect[0]);
		vp.Y = RQ_FloatToDword(rect[1]);
		vp.Width = RQ_FloatToDword(w);
		vp.Height = RQ_FloatToDword(h);
		vp.MinZ = rect[4];
		vp.MaxZ = rect[5];
		// The frame's copy follows the device: a refused viewport changes neither.
		if (SUCCEEDED(dev->SetViewport(&vp)))
			G_renderState.viewport = {(int32_t)vp.X,      (int32_t)vp.Y, (int32_t)vp.Width,
			                          (int32_t)vp.Height, vp.MinZ,       vp.MaxZ};
	}
	// A locked target still gets the viewport set above; just the clear is dropped.
	if (t && t->clrs_locked)
		return;
	DWORD flags = (DWORD)item->clear.flags;
	if (t && t->clrs_stencil_only)
		flags &= D3DCLEAR_STENCIL;
	// Direct3D fails the whole Clear when asked for a stencil that the depth buffer lacks, so the
	// bit is removed to let colour and depth through. On a stencil-only target flags 7 become 4,
	// then 0 here, and no Clear is made.
	if (!G_DeviceHasStencil())
		flags &= ~(DWORD)D3DCLEAR_STENCIL;
	// With no rectangles Clear covers the current viewport, which is why the viewport is set
	// first.
	if (flags)
		dev->Clear(0, nullptr, flags, (D3DCOLOR)item->clear.colour, RQ_GetF(item->clear.z),
		           (DWORD)item->clear.stencil);
}

static D3DXVECTOR3 RQ_TowardsCamera(const D3DXVECTOR3 *cam, const D3DVECTOR &pos)
{
	D3DXVECTOR3 dir;
	// Takes the direction from the origin to the camera and the light's distance from the origin:
	// camera (0, 0, -10) and light (3, 4, 0) give (0, 0, -5).
	D3DXVec3Normalize(&dir, cam);
	const D3DXVECTOR3 p(pos.x, pos.y, pos.z);
	return dir * D3DXVec3Length(&p);
}

void RQ_SetShaderLights(const D3DLIGHT9 *light)
{
	G_target_options_s *t = G_renderState.target;
	if (!t)
		return;
	const int n = t->light_count;
	// Further lights are dropped without a message until RQ_AllLightsClear sets the count back to
	// 0.
	if (n >= 3)
		return; // a target takes at most three lights
	// camera_light counts from 1: a value of 2 moves the target's second light (n = 1), and 0
	// matches none.
	const bool camLight = G_renderState.camera_light == (uint32_t)(n + 1) && G_renderState.camera_pos;
	if (t->fixed_function_only) {
		// The fixed-function copy takes the camera position but neither the ambient-pass scale nor
		// the attenuation change made to the shader light below.
		D3DLIGHT9 copy = *light;
		if (camLight) {
			const D3DXVECTOR3 p = RQ_TowardsCamera(G_renderState.camera_pos, copy.Position);
			copy.Position = {p.x, p.y, p.z};
		}
		G_renderState.fixed_lights[n] = copy;
		G_Device()->SetLight(n, &copy);
		G_Device()->LightEnable(n, TRUE);
	}
	// Keeps the caller's own light, not the moved copy, so that light must outlive its use through
	// the target.
	if (n == t->active_light)
		t->active_light_ptr = light;
	G_shader_light_s &r = t->lights[n];
	// Scales the red, green and blue of diffuse and specular; their alpha and the ambient colour
	// pass unscaled.
	const float k = t->only_ambient ? 0.2315f : 1.0f;
	r.diffuse[0] = light->Diffuse.r * k, r.diffuse[1] = light->Diffuse.g * k,
	r.diffuse[2] = light->Diffuse.b * k;
	r.diffuse[3] = light->Diffuse.a;
	r.specular[0] = light->Specular.r * k, r.specular[1] = light->Specular.g * k;
	r.specular[2] = light->Specular.b * k, r.specular[3] = light->Specular.a;
	r.ambient[0] = light->Ambient.r, r.ambient[1] = light->Ambient.g, r.ambient[2] = light->Ambient.b;
	r.ambient[3] = light->Ambient.a;
	r.position[0] = light->Position.x, r.position[1] = light->Position.y, r.position[2] = light->Position.z;
	r.w = 1.0f;
	r.attenuation[0] = light->Attenuation0, r.attenuation[1] = light->Attenuation1;
	r.attenuation[2] = light->Attenuation2;
	r.range = light->Range;
	if (camLight) {
		r.attenuation[1] *= 1.09f;
		// Reads the position stored just above, so this must come after that copy. The caller's
		// light is not changed.
		const D3DXVECTOR3 p =
		    RQ_TowardsCamera(G_renderState.camera_pos, {r.position[0], r.position[1], r.position[2]});
		r.position[0] = p.x, r.position[1] = p.y, r.position[2] = p.z;
	}
	t->light_count = n + 1;
}

static void RQ_RenderState(RQ_item_s *item, bool)
{
	G_Device()->SetRenderState((D3DRENDERSTATETYPE)item->renderState.state, (DWORD)item->renderState.value);
}

static void RQ_StateBlockRes(RQ_item_s *item, bool)
{
	// Covers both a handle dropped with its resource and a record that holds no block at the
	// moment.
	IDirect3DStateBlock9 **h = item->stateBlock.block;
	if (h && *h)
		(*h)->Apply();
	else
		S_ConsolePrintfE(" RenderLayer RQT_state_block_res\n");
}

static void RQ_StateBlockId(RQ_item_s *item, bool)
{
	g_stateBlocks.Apply((int)(intptr_t)item->stateBlockId.id, G_Device());
}

static void RQ_TexturesNull(RQ_item_s *, bool)
{
	// The numbers 2 here and 3 in RQ_AllLightsClear are fixed, so the blocks in g_stateBlocks must
	// keep their numbering.
	g_stateBlocks.Apply(2, G_Device());
}

static void RQ_Material(RQ_item_s *item, bool)
{
	if (item->mat.colours)
		G_Device()->SetMaterial(item->mat.colours);
}

static void RQ_AllLightsClear(RQ_item_s *, bool)
{
	IDirect3DDevice9 *dev = G_Device();
	// Resetting the count is enough: old entries in the lights array stay and are overwritten as
	// new lights arrive from slot 0.
	if (G_target_options_s *t = G_renderState.target) {
		t->light_count = 0;
		t->active_light_ptr = nullptr;
	}
	g_stateBlocks.Apply(3, dev);
	// Turns off eight device lights, more than the three RQ_SetShaderLights can enable, so lights
	// enabled elsewhere in that range go out too.
	for (DWORD i = 0; i < 8; i++)
		dev->LightEnable(i, FALSE);
}

static void RQ_Light(RQ_item_s *item, bool)
{
	if (item->light.light)
		RQ_SetShaderLights(item->light.light);
	else
		S_LOG_ERR("light item %u without a light: skipped\n", item->number);
}

static void RQ_SceneBegin(RQ_item_s *item, bool)
{
	// The matching end item must carry the same hdr flag, or one kind of scene is opened and the
	// other closed. Without HDR support both fall back to the plain scene.
	if (item->sceneBegin.hdr && RQP_HdrSupported())
		RQP_HdrSceneBegin();
	else
		G_Device()->BeginScene();
}

static void RQ_SceneEnd(RQ_item_s *item, bool)
{
	if (item->sceneBegin.hdr && RQP_HdrSupported())
		RQP_HdrSceneEnd();
	else
		G_Device()->EndScene();
}

static void RQ_Viewport(RQ_item_s *item, bool)
{
	D3DVIEWPORT9 vp;
	// These words already hold integers, unlike the float rectangle of a clear item, so they need
	// no clamping; the depth range travels as float bits.
	vp.X = (DWORD)item->viewport.x;
	vp.Y = (DWORD)item->viewport.y;
	vp.Width = (DWORD)item->viewport.width;
	vp.Height = (DWORD)item->viewport.height;
	vp.MinZ = RQ_GetF(item->viewport.minZ);
	vp.MaxZ = RQ_GetF(item->viewport.maxZ);
	// The frame's copy follows the device: a refused viewport changes neither.
	if (SUCCEEDED(G_Device()->SetViewport(&vp)))
		G_renderState.viewport = {(int32_t)vp.X,      (int32_t)vp.Y, (int32_t)vp.Width,
		                          (int32_t)vp.Height, vp.MinZ,       vp.MaxZ};
}

static void RQ_Fog(RQ_item_s *item, bool)
{
	// Just the low byte of the on word counts: 0x100 means off and 0x101 means on. The tableFog
	// and rangeFog words are tested whole.
	G_SetFog((item->fog.on & 0xFF) != 0, item->fog.tableFog != 0, (uint32_t)item->fog.colour,
	         (uint32_t)item->fog.mode, item->fog.rangeFog != 0, RQ_GetF(item->fog.start),
	         RQ_GetF(item->fog.end), RQ_GetF(item->fog.density));
}

static void RQ_HdrToSurface(RQ_item_s *, bool)
{
	if (RQP_HdrSupported())
		RQP_HdrRenderFrame();
}

//---------------------------------------------------------------- the table

// clang-format off
#define RQ_VISIBLE(type, S, handles, handler) {type, RQ_ROLE_VISIBLE, RQ_SLOT_WORDS(S), handles, handler}
#define RQ_HELPER(type, S, handles, handler) {type, RQ_ROLE_HELPER, RQ_SLOT_WORDS(S), handles, handler}
// Zero words and an empty handle mask: the row gives the type a role but nothing to run, so the
// two process functions report it.
#define RQ_UNHANDLED(type, role) {type, role, 0, 0, nullptr}
// An empty struct has size 1 in C++, so RQ_SLOT_WORDS divides 1 by the pointer size and gives 0
// payload words.
struct RQ_no_p
{
};

// The handle masks decide which words are dropped when a resource goes: font is the second word of
// RQ_write_p, so its mask is 2. Words left out of a mask, such as a sprite's plane or a light
// pointer, are untouched then, and their owners must keep them valid while items are queued.
constexpr RQ_kind_s RQ_kinds[RQT_KIND_COUNT] = {
    RQ_UNHANDLED(0, RQ_ROLE_NONE),
    RQ_VISIBLE(RQT_scene, RQ_scene_p, RQ_SLOT_BIT(RQ_scene_p, scene), RQ_DrawScene),
    RQ_VISIBLE(RQT_scene_group, RQ_scene_p, RQ_SLOT_BIT(RQ_scene_p, scene), RQ_DrawSceneGroup),
    RQ_VISIBLE(RQT_scene_mesh, RQ_mesh_p, RQ_SLOT_BIT(RQ_mesh_p, scene), RQ_DrawNothing),
    RQ_VISIBLE(RQT_write, RQ_write_p, RQ_SLOT_BIT(RQ_write_p, font), RQ_DrawText),
    RQ_VISIBLE(RQT_sprite, RQ_plane_p, 0, RQ_DrawSprite),
    RQ_VISIBLE(RQT_plane, RQ_plane_p, 0, RQ_DrawNothing),
    RQ_VISIBLE(RQT_particle, RQ_particle_p, 0, RQ_DrawParticles),
    RQ_UNHANDLED(8, RQ_ROLE_NONE), // never used: neither drawn nor run
    RQ_HELPER(RQT_render_state, RQ_render_state_p, 0, RQ_RenderState),
    RQ_HELPER(RQT_state_block_res, RQ_state_block_p, RQ_SLOT_BIT(RQ_state_block_p, block), RQ_StateBlockRes),
    RQ_HELPER(RQT_state_block_id, RQ_state_block_id_p, 0, RQ_StateBlockId),
    RQ_HELPER(RQT_textures_null, RQ_no_p, 0, RQ_TexturesNull),
    RQ_HELPER(RQT_material, RQ_material_p, 0, RQ_Material),
    RQ_HELPER(RQT_all_lights_clear, RQ_no_p, 0, RQ_AllLightsClear),
    RQ_HELPER(RQT_light, RQ_light_p, 0, RQ_Light),
    RQ_HELPER(RQT_clear_screen, RQ_clear_p, 0, RQ_ClearScreen),
    RQ_HELPER(RQT_scene_begin, RQ_scene_begin_p, 0, RQ_SceneBegin),
    RQ_HELPER(RQT_scene_end, RQ_scene_begin_p, 0, RQ_SceneEnd),
    RQ_UNHANDLED(19, RQ_ROLE_HELPER),
    RQ_UNHANDLED(20, RQ_ROLE_HELPER),
    RQ_HELPER(RQT_transform, RQ_transform_p, 0, RQ_SetTransform),
    RQ_UNHANDLED(22, RQ_ROLE_HELPER),
    RQ_HELPER(RQT_viewport, RQ_viewport_p, 0, RQ_Viewport),
    RQ_HELPER(RQT_fog, RQ_fog_p, 0, RQ_Fog),
    RQ_HELPER(RQT_none, RQ_no_p, 0, RQ_DrawNothing),
    RQ_UNHANDLED(RQT_dbg_texts, RQ_ROLE_HELPER), // reported whenever met
    RQ_UNHANDLED(27, RQ_ROLE_HELPER),
    RQ_HELPER(RQT_scene_hdr_to_surf, RQ_no_p, 0, RQ_HdrToSurface),
};
// clang-format on

// Each row sits at its type, and each slot struct fits in the payload.
static constexpr bool RQ_KindsInOrder()
{
	// A row left out shifts the later ones and leaves a zeroed row at the end, whose type 0 does
	// not match index 28; the build then stops.
	for (int i = 0; i < RQT_KIND_COUNT; i++)
		if (RQ_kinds[i].type != i || RQ_kinds[i].words > 11)
			return false;
	return true;
}
static_assert(RQ_KindsInOrder(), "one row per item type, in type order; a slot struct fits in eleven words");

void RQ_ProcessVisible(RQ_item_s *item, bool time_step)
{
	const RQ_kind_s *k = RQ_KindOf(item->type);
	// A helper, an unhandled type or a number outside the table changes no state here and is just
	// logged.
	if (k && k->role == RQ_ROLE_VISIBLE && k->handler)
		k->handler(item, time_step);
	else
		S_ConsolePrintfE("RenderVisible not found:%d\n", item->type);
}

void RQ_ProcessHelpers(RQ_item_s *item)
{
	const RQ_kind_s *k = RQ_KindOf(item->type);
	// RQT_none has a handler that does nothing, so it passes quietly, while a helper row with a
	// null handler, such as type 19, is logged. Helpers get time_step as false and so never
	// advance a clock.
	if (k && k->role == RQ_ROLE_HELPER && k->handler)
		k->handler(item, false);
	else
		S_ConsolePrintfE("RQ - ProcessHelpers not found:%d\n", item->type);
}
