// gs_renderOrder.h: render orders (named lists of layers, each entry with its options) and the
// order list with its active order. Rendering pipeline. Entries refer to layers by id; drawing an
// order steps its scenes' time once per frame, in its first drawing. Main thread only.
#pragma once

#include "base/T_mapK2.h"
#include "base/T_string.h"

#include <cstdint>

struct G_order_options_s
{
	uint8_t reflect;      // drawn reflected; its scenes take no time step
	uint8_t reverse_sort; // visible items executed from the last to the first
};

class G_CRenderOrder
{
  public:
	uint32_t frame_stamp = 0xFFFFFFFFu; // the frame it was last drawn in; a new order: never
	bool drawn = false;                 // false until its first drawing
	TCMapK2<unsigned int, unsigned int, G_order_options_s> entries; // entry number, layer id

	// Adds an entry for the named layer (emptying its queue) and returns the entry number; an
	// unknown layer adds nothing but still takes a number; 0 when the map refuses the entry.
	uint32_t OrderInsert(const char *layer_name, bool reverse_sort, bool reflect);
	// 0 removed, 1 no such layer or entry.
	int32_t OrderRemove(const char *layer_name);
	// The options of the named layer's first entry, changed in place by callers; null when none.
	G_order_options_s *GetOptions(const char *layer_name);
	int OrderClear();   // 1
	int OrderDbgShow(); // 0; logs entries missing from the layer index
	// Draws the entries in insertion order with `mode` passed to every layer. 1.
	int OrderRender(bool mode);
};

class G_CRenderOrderList
{
  public:
	TCMapK2<unsigned int, TCString, G_CRenderOrder> orders;
	G_CRenderOrder *active = nullptr;

	// Adds an empty order, makes it active and returns its id.
	uint32_t OrderListAdd(const char *name);
	// Selects the named order; not found: logged, the active order kept, false.
	bool OrderListSetActive(const char *name);
	bool SetActiveById(uint32_t id);
	G_CRenderOrder *GetByName(const char *name) const;
	// Removes every order; no order stays active and the render targets lose their orders.
	bool OrderListClear();
};
