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
#include <utility>
#include <vector>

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

	// Changes the layer makes to its own queue in place (item fields set, items moved or removed);
	// with the queue's storage, count and the global item number it tells whether the queue is
	// the one the holders index below was built from.
	uint32_t edits = 0;
	// Where each pointer-sized word of the queue sits: {word, item index}, sorted by word. Built
	// only when a second pass that forgets a pointer meets the same unchanged queue, so freeing
	// many blocks in a row finds the items holding each by a binary search, not a walk.
	struct holders_s
	{
		std::vector<std::pair<uintptr_t, int>> where;
		// One bit per slot of a pointer hash (2^(64 - shift) slots, about eight per word in
		// `where`), set for the words there: most freed blocks are held by no item, and their
		// clear bit answers without the search.
		std::vector<uint64_t> filter;
		int shift = 64;
		const RQ_item_s *data = nullptr;
		int count = -1;
		uint32_t next = 0, edits = 0;
		bool walked = false; // a plain walk has seen this queue once
		bool built = false;  // `where` describes this queue
	} holders;
};

// True when the world-space box (min, max) lies wholly outside one plane of view_projection.
bool RQ_IsCulled(const float *min, const float *max);
// Something queued items may point at is going away; RQ_Forget makes every queued and staged item,
// every target and the frame's render state drop it, by the rule of its kind:
//   RQ_FORGET_HANDLE   a resource record's field (scene, scene group, font or recorded block) in
//                      the payload words its type's row marks as handles (RQ_kinds): the item is
//                      then skipped with a log line;
//   RQ_FORGET_MATERIAL an extended material: items fall back to their meshes' own materials,
//                      targets stop overriding;
//   RQ_FORGET_BLOCK    a script block in the matrix, bounds or any payload word, a target's hidden
//                      screen words or the camera position: the handlers skip an item whose block
//                      is missing, with a log line.
// Cost: one walk of a layer that changed since the last pass, a binary search in a layer that did
// not (freeing a state's blocks, or many blocks between two frames).
enum RQ_forget_e
{
	RQ_FORGET_HANDLE,
	RQ_FORGET_MATERIAL,
	RQ_FORGET_BLOCK
};
void RQ_Forget(RQ_forget_e kind, const void *p);
inline void RQ_ForgetHandle(const void *handle) { RQ_Forget(RQ_FORGET_HANDLE, handle); }
inline void RQ_ForgetMaterial(const CMeshMaterial *material) { RQ_Forget(RQ_FORGET_MATERIAL, material); }
inline void RQ_ForgetBlock(const void *block) { RQ_Forget(RQ_FORGET_BLOCK, block); }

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
