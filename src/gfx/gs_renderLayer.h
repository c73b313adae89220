// gs_renderLayer.h: render layers (named queues of render items) and the layer list with the
// active layer the script builders write into.
// Rendering pipeline. A layer sorts its queue and executes it: leading helper items change device
// state, visible items draw; consecutive mesh items share one effect pass. Main thread only.
#pragma once

#include "base/T_mapK2.h"
#include "base/T_string.h"
#include "gfx/gs_renderItem.h"
#include "gfx/gs_renderState.h"

#include <cstdint>

class G_CRenderLayer
{
  public:
	RQ_ItemArray queue;
	RQ_item_s staged = {}; // filled field by field by the builders, then appended
	int32_t sort_mode = 0; // 1 ascending (nearest or lowest first), else descending

	// Appends the staged item; returns its number.
	uint32_t Append() { return queue.Append(staged); }
	// Sets the matrix / material of the queued item `number`: 0 done, 1 no such item.
	int32_t SetObjMatrix(uint32_t number, const D3DXMATRIX *m);
	int32_t SetObjMaterialEx(uint32_t number, CMeshMaterial *mat);
	// Removes item `number` by moving the last item into its place: 0 done, 1 no such item.
	uint32_t RemoveObj(uint32_t number);
	// Sorts from the first visible item with a matrix: by squared distance to 10 × camera position
	// when the frame has one, else by the matrix's _43; an item without a matrix has the key 0.
	void SortQueue();
	// Draws the layer for one order entry (normal path, or the shadow path that the current
	// target selects). 0.
	int Render(bool mode, bool reverse_sort, bool reflect, bool time_step);
	// The index of the item `number`, or -1.
	int Find(uint32_t number) const;
};

// Helpers of the layer render, also used by game objects and tests.
void RQ_ProcessVisible(RQ_item_s *item, bool time_step);
void RQ_ProcessHelpers(RQ_item_s *item);
// True when the world-space box (min, max) lies wholly outside one plane of view_projection.
bool RQ_IsCulled(const float *min, const float *max);
// A resource record is going away: every queued item holding `handle` (the address of the record's
// scene, scene group, font or recorded-block field) drops it, so it is skipped with a log line
// instead of reading the freed record.
void RQ_ForgetHandle(const void *handle);
// An extended material is going away: queued items and targets that use it drop it (items fall back
// to their meshes' own materials, targets stop overriding).
void RQ_ForgetMaterial(const CMeshMaterial *material);
// A script block is being freed: queued items and targets that point at it drop the pointer (the
// handlers skip an item whose block is missing, with a log line).
void RQ_ForgetBlock(const void *block);

class G_CRenderLayerList
{
  public:
	G_CRenderLayer *active = nullptr; // null when none: builders then append nothing
	TCMapK2<unsigned int, TCString, G_CRenderLayer> layers;

	// Adds a layer under the next id; returns the id, 0 (logged) when refused.
	uint32_t LayerInsert(const char *name, int32_t sort_mode);
	// Selects the named layer; none found: no active layer, logged, returns true.
	bool SetActiveLayer(const char *name);
	// Empties the named layer's queue: 0 done, 1 no such layer.
	uint32_t LayerClear(const char *name);
	// Removes every layer; no layer stays active. 1.
	uint32_t LayerClearAll();
	// Removes the named layer if it exists (the active layer too: then none is active). 1.
	uint32_t LayerRemove(const char *name);
	// The layer dump: walks the layers and prints nothing. 0.
	int DbgShow();
	G_CRenderLayer *FindById(uint32_t id) const { return layers.GetK1(id); }
	G_CRenderLayer *FindByName(const char *name) const { return layers.GetK2(TCString(name)); }
	// Id of a layer, 0 when it is not in the list.
	uint32_t IdOf(const G_CRenderLayer *layer) const;
};

extern G_CRenderLayerList G_renderLayers;
