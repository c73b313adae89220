// gs_renderOrder.cpp: render orders and the order list.
#include "gfx/gs_renderOrder.h"

#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

// Keeps named orders of layers and draws an order by passing each entry's options to its layer's
// Render. Entries hold layer ids, not pointers, so a layer removed since is logged and skipped. A
// layer must exist before it is inserted, and its items must be appended afterwards, because
// inserting empties its queue.
static uint32_t s_nextEntry = 1;
static uint32_t s_nextOrderId = 1;

uint32_t G_CRenderOrder::OrderInsert(const char *layer_name, bool reverse_sort, bool reflect)
{
	const uint32_t number = s_nextEntry++;
	G_CRenderLayer *layer = layer_name ? G_renderLayers.FindByName(layer_name) : nullptr;
	if (!layer)
		return number;
	layer->queue.Clear();
	// The struct has reflect first, the reverse of the parameter order.
	const G_order_options_s opt = {(uint8_t)(reflect ? 1 : 0), (uint8_t)(reverse_sort ? 1 : 0)};
	if (!entries.Add(number, G_renderLayers.IdOf(layer), opt, 16))
		return 0;
	return number;
}

int32_t G_CRenderOrder::OrderRemove(const char *layer_name)
{
	G_CRenderLayer *layer = layer_name ? G_renderLayers.FindByName(layer_name) : nullptr;
	if (!layer)
		return 1;
	// The id comes from the live layer list, so once a layer is removed its entry can no longer be
	// removed by name.
	const int i = entries.FindK2(G_renderLayers.IdOf(layer));
	if (i < 0)
		return 1;
	return entries.RemoveIdxK2(i) ? 0 : 1;
}

G_order_options_s *G_CRenderOrder::GetOptions(const char *layer_name)
{
	G_CRenderLayer *layer = layer_name ? G_renderLayers.FindByName(layer_name) : nullptr;
	return layer ? entries.GetK2(G_renderLayers.IdOf(layer)) : nullptr;
}

int G_CRenderOrder::OrderClear()
{
	entries.Clear();
	return 1;
}

int G_CRenderOrder::OrderDbgShow()
{
	for (int i = 0; i < entries.m_index1.m_count; i++) {
		if (entries.FindIdxK2ByValue(entries.m_index1.m_data[i].value) < 0) {
			S_LOG_ERR("RENDER Q\n");
		}
	}
	return 0;
}

int G_CRenderOrder::OrderRender(bool mode)
{
	// With a stamp of 41, the first drawing in frame 42 gets true and the next false.
	const bool time_step = !drawn || frame_stamp != g_frame.nFrame;
	for (int i = 0; i < entries.m_index1.m_count; i++) {
		G_order_options_s *opt = entries.m_index1.m_data[i].value;
		// The first index gives insertion order, the second the layer id; the shared value pointer
		// links them.
		const int p = entries.FindIdxK2ByValue(opt);
		if (p < 0) {
			S_LOG_ERR("RENDER ORDER\n");
			continue;
		}
		const uint32_t layerId = entries.m_index2.m_data[p].key;
		G_CRenderLayer *layer = G_renderLayers.FindById(layerId);
		if (!layer) {
			S_LOG_ERR("Not found layer_id%d idx%d (%d) from list i:%d\n", (int)layerId, p,
			          (int)(uintptr_t)opt, i);
			continue;
		}
		layer->Render(mode, opt->reverse_sort != 0, opt->reflect != 0, time_step);
	}
	const G_target_options_s *t = G_renderState.target;
	// An ambient-only drawing with `mode` set leaves the stamp alone, so the next drawing still
	// gets the time step.
	if (!(mode && t && t->only_ambient)) {
		frame_stamp = g_frame.nFrame;
		drawn = true;
	}
	return 1;
}

uint32_t G_CRenderOrderList::OrderListAdd(const char *name)
{
	const uint32_t id = s_nextOrderId++;
	if (!orders.Add(id, TCString(name ? name : ""), G_CRenderOrder(), 16))
		return 0;
	// The order passed to Add was a temporary, so the pointer comes from the map.
	active = orders.GetK1(id);
	return id;
}

bool G_CRenderOrderList::OrderListSetActive(const char *name)
{
	G_CRenderOrder *o = GetByName(name);
	if (!o) {
		S_LOG_ERR("Order list %s not found!!!!\n", name ? name : "(null)");
		return false;
	}
	active = o;
	return true;
}

bool G_CRenderOrderList::SetActiveById(uint32_t id)
{
	G_CRenderOrder *o = orders.GetK1(id);
	if (o)
		active = o;
	return o != nullptr;
}

G_CRenderOrder *G_CRenderOrderList::GetByName(const char *name) const
{
	return name ? orders.GetK2(TCString(name)) : nullptr;
}

bool G_CRenderOrderList::OrderListClear()
{
	orders.RemoveAll();
	active = nullptr;
	// Targets must let go of the orders just removed.
	G_render.DropOrders();
	return true;
}
