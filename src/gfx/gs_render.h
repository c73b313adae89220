// gs_render.h: the render object G_CRender: the order list, the render targets drawn in the order
// they were added, and the two screen-fade quads. Rendering pipeline. Called once per frame from
// the frame-render callback (G_RenderFrame). Main thread only.
#pragma once

#include "base/T_array.h"
#include "gfx/gs_renderOrder.h"
#include "gfx/gs_renderState.h"

#include <cstdint>

enum
{
	G_TARGET_NORMAL = 0,
	G_TARGET_PRESENT = 1,
	G_TARGET_LOCKED = 2,
	G_TARGET_MAP = 3
};

struct G_render_target_s
{
	int32_t kind;          // G_TARGET_*
	G_CRenderOrder *order; // drawn by normal and locked targets; null when none
	G_target_options_s options;
};

struct G_fade_screen_s
{
	float alpha;
	float x, y, w, h; // pixels; w or h below -10000 take the back-buffer size at each draw
	uint32_t TopLeftColor, TopRightColor, BottomRightColor, BottomLeftColor; // D3DCOLOR
};

class G_CRender
{
  public:
	G_CRender();

	G_CRenderOrderList orderList;
	TCArray<G_render_target_s> targets;
	G_fade_screen_s fades[2];
	int presentCount = 0; // frames presented (counted also when a test device is drawn)

	// Draws every target in order. 0.
	int Render();
	// Appends a copy of the target; false for null.
	bool TargetAdd(const G_render_target_s *target);
	bool TargetClear();
	// Draws fade quad `index` (0 before the dialogs, 1 after them). 0.
	int RenderGui(int index);
	// The 2D screen camera: full back-buffer viewport, orthographic projection, fixed view.
	void SetScreenCamera();
	// The order list was cleared: targets draw nothing until re-added.
	void DropOrders();
};

extern G_CRender G_render;

// HDR settings kept for the HDR renderer: the apply flag (_Gfx.HdrApply) and its parameters.
struct G_hdr_params_s
{
	float exposure = 1.1f;
	float brightThreshold = 0.8f;
	float gaussianScalar = 0.4f;
	float bloomDeviation = 0.8f;
	float bloomMean = 0.0f;
};
extern int32_t G_hdrApply;
extern G_hdr_params_s G_hdrParams;
