// gs_render.cpp: the render object: targets, fades, the screen camera and the frame render.
#include "gfx/gs_render.h"

#include "gfx/g_hooks.h"
#include "gfx/g_render.h"
#include "gfx/gs_renderLayer.h"
#include "gfx/gs_render_pending.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cmath>
#include <cstring>

// Keeps a list of render targets and draws them in order on each Render call. TargetAdd appends
// copies that stay until TargetClear. While a target is being drawn, G_renderState.target points
// at its options, so drawing code shares its lights and caches through them. Normal and locked
// targets hand over to their render order, while a present target draws fade 0, the GUI, fade 1
// and then presents.
G_CRender G_render;
int32_t G_hdrApply;
G_hdr_params_s G_hdrParams;
float G_effectReflectLerp;

G_CRender::G_CRender()
{
	memset(fades, 0, sizeof(fades));
	// Zero alpha from the memset keeps a new fade undrawn, and -101 is not below -10000, so it
	// does not select the back-buffer size.
	for (auto &f : fades)
		f.w = f.h = -101.0f;
}

bool G_CRender::TargetAdd(const G_render_target_s *target)
{
	if (!target)
		return false;
	targets.Add(*target, 16);
	return true;
}

bool G_CRender::TargetClear()
{
	targets.m_count = 0;
	return true;
}

void G_CRender::DropOrders()
{
	// The orders are borrowed pointers, so they must be nulled before Render runs again; Render
	// then skips the draw but still walks the target.
	for (int i = 0; i < targets.m_count; i++)
		targets.m_data[i].order = nullptr;
}

void G_CRender::SetScreenCamera()
{
	IDirect3DDevice9 *dev = G_Device();
	int w = 0, h = 0;
	G_BackBufferSize(&w, &h);
	D3DVIEWPORT9 vp = {0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
	dev->SetViewport(&vp);
	// The origin is the bottom left with y upwards. With the eye at z = -100, the planes 1 and 200
	// cover world z from -99 to 100.
	D3DXMatrixOrthoOffCenterLH(&G_renderState.projection, 0.0f, (float)w, 0.0f, (float)h, 1.0f, 200.0f);
	dev->SetTransform(D3DTS_PROJECTION, &G_renderState.projection);
	const D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
	D3DXMatrixLookAtLH(&G_renderState.view, &eye, &at, &up);
	dev->SetTransform(D3DTS_VIEW, &G_renderState.view);
}

int G_CRender::RenderGui(int index)
{
	G_fade_screen_s &f = fades[index];
	// Written as a negation so that a NaN alpha also draws nothing.
	if (!(f.alpha > 0.0f))
		return 0;
	if (f.alpha > 1.0f)
		f.alpha = 1.0f;
	// Truncates: alpha 0.5 gives 127.5, so 0x7F goes into the top byte of the four corner colours.
	const uint32_t a = (uint32_t)std::fmin(f.alpha * 255.0f, 255.0f);
	for (uint32_t *c : {&f.TopLeftColor, &f.TopRightColor, &f.BottomRightColor, &f.BottomLeftColor})
		*c = (*c & 0x00FFFFFFu) | (a << 24);
	// A size below -10000 means "the whole back buffer" at every draw, so it follows a resize.
	float x = f.x, y = f.y, w = f.w, h = f.h;
	int bw = 0, bh = 0;
	G_BackBufferSize(&bw, &bh);
	if (w < -10000.0f)
		w = (float)bw, x = 0.0f;
	if (h < -10000.0f)
		h = (float)bh, y = 0.0f;

	IDirect3DDevice9 *dev = G_Device();
	// Opens its own scene, so it must be called outside any BeginScene and EndScene pair.
	if (FAILED(dev->BeginScene()))
		return 0;
	SetScreenCamera();
	struct
	{
		float x, y, z, rhw;
		uint32_t colour;
		float u, v;
	} quad[4] = {
	    {x, y, 0.5f, 1.0f, f.TopLeftColor, 0, 0},
	    {x + w, y, 0.5f, 1.0f, f.TopRightColor, 1, 0},
	    {x + w, y + h, 0.5f, 1.0f, f.BottomRightColor, 1, 1},
	    {x, y + h, 0.5f, 1.0f, f.BottomLeftColor, 0, 1},
	};
	static_assert(sizeof(quad[0]) == 28, "pre-transformed vertex of 28 bytes");
	IDirect3DStateBlock9 *saved = nullptr;
	// Captured after SetScreenCamera, so Apply undoes the states set below but leaves the screen
	// camera in place.
	dev->CreateStateBlock(D3DSBT_ALL, &saved);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
	dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
	dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
	dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
	dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
	dev->SetVertexShader(nullptr);
	dev->SetPixelShader(nullptr);
	dev->SetRenderState(D3DRS_ZENABLE, FALSE);
	dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
	dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 28);
	if (saved) {
		saved->Apply();
		saved->Release();
	}
	dev->EndScene();
	return 0;
}

int G_CRender::Render()
{
	IDirect3DDevice9 *dev = G_Device();
	if (!dev)
		return 0;
	for (int i = 0; i < targets.m_count; i++) {
		G_render_target_s &t = targets.m_data[i];
		// Points at the array element itself, so what drawing writes there stays with the target.
		G_renderState.target = &t.options;
		// Markers no real value has, so the first texture and material are always set.
		t.options.cache_texture = (const void *)(uintptr_t)0xABABABABu;
		const uint32_t red = 0xBDE38E2Bu, power = 0xBDE38E39u;
		memcpy(&t.options.cache_colours.Diffuse.r, &red, 4);
		memcpy(&t.options.cache_colours.Power, &power, 4);
		switch (t.kind) {
		case G_TARGET_NORMAL:
			if (t.order)
				t.order->OrderRender(false);
			break;
		case G_TARGET_LOCKED:
			if (t.order)
				t.order->OrderRender(true);
			break;
		case G_TARGET_PRESENT:
			RenderGui(0);
			RQP_GuiRender(g_frame.fFrameTime);
			RenderGui(1);
			if (t.options.present_hidden_scr)
				G_HookRenderStats((int)*t.options.present_hidden_scr);
			presentCount++;
			if (dev == DXUTGetD3D9Device())
				DXUTPresentFrame();
			RQP_InvalidateStage0Cache();
			break;
		// G_TARGET_MAP has no case and lands here too; the loop goes on with the next target.
		default:
			S_LOG_ERR("Render Target kind %d not supported!\n", t.kind);
		}
	}
	return 0;
}
