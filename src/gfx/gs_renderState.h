// gs_renderState.h: the shared render state of the frame (G_render_state_s) and the options of a
// render target (G_target_options_s), which the layer render, the mesh renderer and the effects
// consult while a target is drawn. Rendering pipeline. Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"

#include <cstdint>

class CMeshMaterial;

// One shader light as the effects upload it: 20 floats.
struct G_shader_light_s
{
	float diffuse[4], specular[4], ambient[4];
	float position[3], w;
	float attenuation[3];
	float range;
};

struct G_target_options_s
{
	uint8_t clrs_stencil_only;         // clear items clear the stencil only
	uint8_t clrs_locked;               // clear items set their viewport and clear nothing
	uint8_t fixed_function_only;       // lights also become fixed-function device lights
	uint8_t use_shadow_mesh;           // shadow path, shadow geometry
	uint8_t render_with_volume_shadow; // shadow path, stencil-tested additive blending
	uint8_t only_ambient;              // shadow path, light colours scaled by 0.2315
	const float *present_hidden_scr;   // statistics value of a present target (script-owned)
	int32_t active_light;              // the light item (0-based) that becomes the active light
	CMeshMaterial *materialEx;         // replaces every mesh item's material, or null
	// Run-time, carried from frame to frame.
	int32_t light_count;
	const D3DLIGHT9 *active_light_ptr;
	G_shader_light_s lights[10];
	// The mesh renderer's cache: current material, its colours and power, stage-0 texture.
	const void *cache_material;
	D3DMATERIAL9 cache_colours;
	const void *cache_texture;
	float cache_factors[2]; // the drawn material's two factors (0 without a colour block)
};

struct G_render_viewport_s
{
	int32_t X, Y, Width, Height;
	float MinZ, MaxZ;
};

struct G_render_state_s
{
	D3DXMATRIX view, projection, view_projection;
	const D3DXVECTOR3 *camera_pos; // set by each view transform item; null: none
	uint32_t camera_light;         // 1-based light that follows the camera, 0 none
	G_render_viewport_s viewport;  // the last viewport set by a clear or viewport item
	G_target_options_s *target;    // options of the target being drawn (stays after the frame)
	uint8_t reflecting;
	D3DXMATRIX reflect_view, reflection;
	D3DLIGHT9 fixed_lights[3];
};

extern G_render_state_s G_renderState;

// view_projection = view × projection.
void G_SetViewProj();
// Points the scenes' camera and light hooks at this render state (done by every layer render).
void G_SetSceneHooks();

// The device the graphics layer draws and creates its resources with, taken here and nowhere
// else: the framework's, or the one a test set (null restores the framework's).
IDirect3DDevice9 *G_Device();
void G_SetDevice(IDirect3DDevice9 *dev);
// Whether the device's depth-stencil format holds a stencil (D24S8).
bool G_DeviceHasStencil();
// The back buffer's width and height.
void G_BackBufferSize(int *w, int *h);
