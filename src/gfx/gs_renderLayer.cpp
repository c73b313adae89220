// gs_renderLayer.cpp: render layers (sort, visit, mesh runs, forgetting) and the layer list. The
// handler of each item type is in gs_renderItem.cpp.
#include "gfx/gs_renderLayer.h"

#include "base/T_ptrmap.h"

#include "gfx/g_effect.h"
#include "gfx/g_material.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenelight.h"
#include "gfx/gs_render.h"
#include "gfx/gs_render_pending.h"
#include "platform/dxut/DXUT.h"
#include "sys/dbg_console.h"

#include <algorithm>
#include <vector>

// Keeps queues of drawing and state-setting items in named layers and turns them into Direct3D 9
// calls. An item is filled in a layer's staging slot, appended under a global number and later
// found again by that number. Drawing sorts the queue, runs the leading helper items and draws the
// rest, while scene cameras and lights met on the way reach the shared render state through hooks.
// The target must be chosen before a layer is drawn, since without one nothing is. When an object
// goes away, a forget pass clears the pointers to it from layers, targets and render state.
G_render_state_s G_renderState;
G_CRenderLayerList G_renderLayers;

// Shared by the queues of all layers, so a number names one item across layers until the counter
// wraps.
static uint32_t s_nextItemNumber = 1;
static IDirect3DDevice9 *s_testDevice;

IDirect3DDevice9 *G_Device()
{
	return s_testDevice ? s_testDevice : DXUTGetD3D9Device();
}

// No reference is taken here: the caller keeps the device alive until it passes null, which brings
// the DXUT device back.
void G_SetDevice(IDirect3DDevice9 *dev)
{
	s_testDevice = dev;
}

bool G_DeviceHasStencil()
{
	IDirect3DDevice9 *dev = G_Device();
	IDirect3DSurface9 *ds = nullptr;
	if (!dev || FAILED(dev->GetDepthStencilSurface(&ds)) || !ds)
		return false;
	D3DSURFACE_DESC desc = {};
	ds->GetDesc(&desc);
	// GetDepthStencilSurface added a reference; keeping it would hold the surface and make a later
	// device reset fail.
	ds->Release();
	return desc.Format == D3DFMT_D24S8;
}

void G_BackBufferSize(int *w, int *h)
{
	*w = *h = 0;
	// Both sizes are already 0 here, so a missing device or a failed query reports 0 by 0 and not
	// old values.
	IDirect3DDevice9 *dev = G_Device();
	IDirect3DSurface9 *bb = nullptr;
	if (!dev || FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb)
		return;
	D3DSURFACE_DESC desc = {};
	bb->GetDesc(&desc);
	bb->Release();
	*w = (int)desc.Width;
	*h = (int)desc.Height;
}

void G_SetViewProj()
{
	// Must run after either matrix changes, because RQ_IsCulled reads this product and not the two
	// matrices.
	D3DXMatrixMultiply(&G_renderState.view_projection, &G_renderState.view, &G_renderState.projection);
}

uint32_t RQ_ItemArray::Append(RQ_item_s &staged)
{
	// The number goes into the staged item before it is added, so the queued item carries it and
	// Find can match it.
	staged.number = s_nextItemNumber++;
	if (s_nextItemNumber == 0)
		s_nextItemNumber = 1; // the number 0 means "nothing appended" to scripts
	Add(staged, 0);
	return staged.number;
}

// Each append moves this counter, so an unchanged value tells RQ_LayerForget that no layer has
// gained an item since.
uint32_t RQ_PeekNextNumber()
{
	return s_nextItemNumber;
}

//---------------------------------------------------------------- layer

int G_CRenderLayer::Find(uint32_t number) const
{
	// A linear search, because sorting and removal leave the numbers in no fixed order. The index
	// is good only until items move again.
	for (int i = 0; i < queue.m_count; i++)
		if (queue.m_data[i].number == number)
			return i;
	return -1;
}

int32_t G_CRenderLayer::SetObjMatrix(uint32_t number, const D3DXMATRIX *m)
{
	const int i = Find(number);
	if (i < 0)
		return 1;
	// Only the address is stored, so the matrix must outlive the item or be dropped through
	// RQ_ForgetBlock.
	queue.m_data[i].matrix = m;
	// Marks the holders index as out of date; without this a later forget pass could miss the new
	// pointer.
	edits++;
	return 0;
}

int32_t G_CRenderLayer::SetObjMaterialEx(uint32_t number, CMeshMaterial *mat)
{
	const int i = Find(number);
	if (i < 0)
		return 1;
	queue.m_data[i].material = mat;
	edits++;
	return 0;
}

uint32_t G_CRenderLayer::RemoveObj(uint32_t number)
{
	const int i = Find(number);
	if (i < 0)
		return 1;
	// Removing B from A B C D gives A D C: nothing is shifted, but the order changes until the
	// next sort. The last item is simply copied onto itself.
	queue.m_data[i] = queue.m_data[queue.m_count - 1];
	queue.m_count--;
	edits++;
	return 0;
}

void G_CRenderLayer::SortQueue()
{
	RQ_item_s *it = queue.m_data;
	const int n = queue.m_count;
	// Items before the first visible one with a matrix keep their places, so leading helpers still
	// set state ahead of the draws that need it.
	int first = 0;
	while (first < n && !(RQ_IsVisibleType(it[first].type) && it[first].matrix))
		first++;
	if (first >= n)
		return;
	const D3DXVECTOR3 *cam = G_renderState.camera_pos;
	if (cam) {
		// The camera position counts ten times over.
		const D3DXVECTOR3 c(cam->x * 10.0f, cam->y * 10.0f, cam->z * 10.0f);
		// The squared distance gives the same order as the distance without a root. With the
		// camera at (1, 0, 0) and an item at (4, 0, 0), dx is 10 - 4 = 6 and the key is 36.
		for (int i = first; i < n; i++) {
			const D3DXMATRIX *m = it[i].matrix;
			if (!m) {
				it[i].distance = 0.0f;
				continue;
			}
			const float dx = c.x - m->_41, dy = c.y - m->_42, dz = c.z - m->_43;
			it[i].distance = dx * dx + dy * dy + dz * dz;
		}
	}
	auto key = [cam](const RQ_item_s &a) { return cam ? a.distance : (a.matrix ? a.matrix->_43 : 0.0f); };
	auto ascending = [&](const RQ_item_s &a, const RQ_item_s &b) { return key(a) < key(b); };
	auto descending = [&](const RQ_item_s &a, const RQ_item_s &b) { return key(a) > key(b); };
	// A queue already in order (sprites on one plane, a scene rebuilt in the same order) is left as
	// it is: one look at each item instead of moving them all.
	if (sort_mode == 1 ? std::is_sorted(it + first, it + n, ascending)
	                   : std::is_sorted(it + first, it + n, descending))
		return;
	// Items are about to move, which makes the item indexes in holders stale. The early return
	// above moves nothing and leaves them valid.
	edits++;
	// std::sort does not keep the order of items with equal keys, so they may change places here.
	if (sort_mode == 1)
		std::sort(it + first, it + n, ascending);
	else
		std::sort(it + first, it + n, descending);
}

// Mirrors the view in the plane y = 0, in the caller's matrix and on the device, and saves the
// view it was given in reflect_view for Render to put back.
static void RQ_SetReflection(D3DXMATRIX *view)
{
	if (!G_renderState.reflecting)
		return;
	IDirect3DDevice9 *dev = G_Device();
	const D3DXPLANE floor(0, 1, 0, 0);
	D3DXMATRIX r;
	D3DXMatrixReflect(&r, &floor);
	// The mirror comes first because Direct3D multiplies row vectors: a world point at height 3 is
	// moved to -3 and then viewed.
	D3DXMatrixMultiply(&G_renderState.reflection, &r, view);
	dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
	dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
	// One plus one adds the mirrored colours to what is already in the target.
	dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
	dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
	G_renderState.reflect_view = *view;
	*view = G_renderState.reflection;
	dev->SetTransform(D3DTS_VIEW, view);
	// Mirroring turns the winding of triangles round, so the other side has to be culled.
	dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}

// Scene cameras and lights report to the render queue: a camera takes the viewport last set
// through the queue and stores its view and projection (reflected while a reflected layer is
// drawn); a light joins the target's shader lights (with no target drawn, the device's light).
static const D3DVIEWPORT9 *RQ_HookViewport()
{
	// Static because its address is returned; the next call overwrites it.
	static D3DVIEWPORT9 vp;
	const auto &v = G_renderState.viewport;
	if (v.Width <= 0 || v.Height <= 0)
		return nullptr;
	vp = {(DWORD)v.X, (DWORD)v.Y, (DWORD)v.Width, (DWORD)v.Height, v.MinZ, v.MaxZ};
	return &vp;
}

static void RQ_HookViewProjection(const D3DXMATRIX *view, const D3DXMATRIX *proj)
{
	G_renderState.projection = *proj;
	G_renderState.view = *view;
	// The view is mirrored before the product is built, so culling in a reflected layer tests
	// against the mirrored view.
	RQ_SetReflection(&G_renderState.view);
	G_SetViewProj();
}

static void RQ_HookLight(const D3DLIGHT9 *light, int index)
{
	if (G_renderState.target) {
		RQ_SetShaderLights(light);
		return;
	}
	IDirect3DDevice9 *dev = G_Device();
	if (dev) {
		dev->SetLight((DWORD)index, light);
		dev->LightEnable((DWORD)index, TRUE);
	}
}

// Each layer's Render calls this before it runs any item, so a camera or light in the queue finds
// the hooks in place.
void G_SetSceneHooks()
{
	g_sceneHooks.viewport = RQ_HookViewport;
	g_sceneHooks.setViewProjection = RQ_HookViewProjection;
	g_sceneHooks.addLight = RQ_HookLight;
}

static void RQ_SetAlphaStates(const RQ_item_s *item)
{
	G_target_options_s *t = G_renderState.target;
	if (!t || !t->render_with_volume_shadow)
		return;
	IDirect3DDevice9 *dev = G_Device();
	// In the volume shadow pass, items with shadow 0 blend by alpha without the stencil test; the
	// others replace the target's colour where the stencil test passes.
	if (item->mesh.shadow == 0) {
		dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
		dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
		dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
	} else {
		dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
		dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
		dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
	}
}

// Drops `v` from one item by the rule of `kind`.
static void RQ_ItemForget(RQ_item_s &it, RQ_forget_e kind, uintptr_t v)
{
	switch (kind) {
	case RQ_FORGET_HANDLE:
		// Only the words the item's row names hold handles; the others may hold anything.
		if (const RQ_kind_s *k = RQ_KindOf(it.type))
			for (unsigned bits = k->handles; bits; bits &= bits - 1) {
				// The lowest set bit gives the word's index and is then cleared by the loop step:
				// handles of binary 101 visit p[0], then p[2].
				uintptr_t &word = it.p[__builtin_ctz(bits)];
				if (word == v)
					word = 0;
			}
		break;
	case RQ_FORGET_MATERIAL:
		if ((uintptr_t)it.material == v)
			it.material = nullptr;
		break;
	case RQ_FORGET_BLOCK:
		// Payload words hold blocks as the addresses the script passed; other words are small
		// integers, float bits or engine objects, never a script block's address.
		if ((uintptr_t)it.matrix == v)
			it.matrix = nullptr;
		if ((uintptr_t)it.bounds == v)
			it.bounds = nullptr;
		// One item may hold the same block in several words, so the loop goes on after a match.
		for (uintptr_t &word : it.p)
			if (word == v)
				word = 0;
		break;
	}
}

// The queue's words that a forget rule may match, each with its item's index, sorted.
static void RQ_BuildHolders(G_CRenderLayer *layer)
{
	// Words are gathered whatever their kind, since RQ_ItemForget applies the rule of the kind
	// when an entry is used.
	auto &where = layer->holders.where;
	where.clear();
	const int n = layer->queue.m_count;
	where.reserve((size_t)n * 4);
	for (int i = 0; i < n; i++) {
		const RQ_item_s &it = layer->queue.m_data[i];
		// Small values are numbers, flags and indexes, never an address.
		auto add = [&](uintptr_t w) {
			// RQ_LayerForget tests the same bound before its lookup, so the two must change
			// together.
			if (w >= 0x10000)
				where.emplace_back(w, i);
		};
		add((uintptr_t)it.matrix);
		add((uintptr_t)it.material);
		add((uintptr_t)it.bounds);
		for (uintptr_t w : it.p)
			add(w);
	}
	// Sorting by word, then by item, puts the holders of one word side by side and lets unique
	// drop a word that an item holds twice.
	std::sort(where.begin(), where.end());
	where.erase(std::unique(where.begin(), where.end()), where.end());
	auto &h = layer->holders;
	// The table starts at 2^9 slots and doubles until it has eight per word, the shift falling by
	// one each time. For 100 words it needs 800, so 512 becomes 1024 and the shift goes from 55 to
	// 54.
	size_t slots = 512;
	h.shift = 64 - 9;
	while (slots < where.size() * 8) {
		slots *= 2;
		h.shift--;
	}
	h.filter.assign(slots / 64, 0);
	for (const auto &w : where) {
		// Several words can share a bit, so a set bit means "perhaps held" and only a clear one
		// settles the question.
		const size_t bit = TCPtrSlots::HomeAmong((const void *)w.first, h.shift);
		h.filter[bit / 64] |= 1ull << (bit % 64);
	}
}

static void RQ_LayerForget(G_CRenderLayer *layer, RQ_forget_e kind, uintptr_t v)
{
	// The staged item is not in the queue or its index, so each pass checks it; otherwise the next
	// append could bring the dropped pointer back.
	RQ_ItemForget(layer->staged, kind, v);
	auto &h = layer->holders;
	RQ_ItemArray &q = layer->queue;
	// The next number catches a queue that was cleared and refilled to the same length in the same
	// storage. Appends to other layers change it too, which costs no more than a new walk.
	const bool same = h.data == q.m_data && h.count == q.m_count && h.next == RQ_PeekNextNumber() &&
	                  h.edits == layer->edits;
	if (!same) {
		h.data = q.m_data, h.count = q.m_count, h.next = RQ_PeekNextNumber(), h.edits = layer->edits;
		// A changed queue starts over: the first pass walks it, the second builds the index, and
		// later ones only look up.
		h.walked = h.built = false;
		h.where.clear();
	}
	if (!h.built && !h.walked) {
		// The first pass over this queue walks it: a queue rebuilt every frame with one block freed
		// per frame costs no more than that walk.
		for (int i = 0; i < q.m_count; i++)
			RQ_ItemForget(q.m_data[i], kind, v);
		h.walked = true;
		return;
	}
	if (!h.built) {
		RQ_BuildHolders(layer);
		h.built = true;
	}
	// Dropping a pointer only zeroes words, so the index stays good for later passes: an entry
	// whose word has gone simply matches nothing.
	if (v < 0x10000)
		return;
	const size_t bit = TCPtrSlots::HomeAmong((const void *)v, h.shift);
	if (!(h.filter[bit / 64] >> (bit % 64) & 1))
		return;
	// Item index 0 is the lowest possible, so the search lands on the first holder of v. If items
	// 2 and 7 hold it, the loop visits both and stops at the next word.
	auto it = std::lower_bound(h.where.begin(), h.where.end(), std::make_pair(v, 0));
	for (; it != h.where.end() && it->first == v; ++it)
		RQ_ItemForget(q.m_data[it->second], kind, v);
}

// The address is only compared, never followed. Call this before the address can be used again, or
// pointers to the new object would be dropped as well.
void RQ_Forget(RQ_forget_e kind, const void *p)
{
	if (!p)
		return;
	const uintptr_t v = (uintptr_t)p;
	for (int l = 0; l < G_renderLayers.layers.m_index1.m_count; l++)
		RQ_LayerForget(G_renderLayers.layers.m_index1.m_data[l].value, kind, v);
	for (int i = 0; i < G_render.targets.Count(); i++) {
		G_target_options_s &o = G_render.targets[i].options;
		if (kind == RQ_FORGET_MATERIAL && o.materialEx == p)
			o.materialEx = nullptr;
		if (kind == RQ_FORGET_BLOCK && (const void *)o.present_hidden_scr == p)
			o.present_hidden_scr = nullptr;
	}
	// The current target is checked by itself, so this does not depend on its being one of the
	// listed targets.
	if (kind == RQ_FORGET_MATERIAL && G_renderState.target && G_renderState.target->materialEx == p)
		G_renderState.target->materialEx = nullptr;
	if (kind == RQ_FORGET_BLOCK && (const void *)G_renderState.camera_pos == p)
		G_renderState.camera_pos = nullptr;
}

// Gives each corner of the box a code in clip space, with one bit for each plane it lies beyond.
// The box is culled when all eight codes share a bit.
bool RQ_IsCulled(const float *min, const float *max)
{
	D3DXVECTOR3 corners[8];
	for (int i = 0; i < 8; i++) {
		// The bits of i pick the corner: 5, binary 101, takes max x, min y and max z.
		corners[i].x = (i & 4) ? max[0] : min[0];
		corners[i].y = (i & 2) ? max[1] : min[1];
		corners[i].z = (i & 1) ? max[2] : min[2];
	}
	D3DXVECTOR4 out[8];
	D3DXVec3TransformArray(out, sizeof(D3DXVECTOR4), corners, sizeof(D3DXVECTOR3),
	                       &G_renderState.view_projection, 8);
	unsigned orAll = 0, andAll = 0xFFFF;
	for (int i = 0; i < 8; i++) {
		const D3DXVECTOR4 &v = out[i];
		unsigned code = 0;
		if (v.x < -v.w)
			code |= 1;
		else if (v.x > v.w)
			code |= 2;
		if (v.y < -v.w)
			code |= 4;
		else if (v.y > v.w)
			code |= 8;
		if (v.z < -v.w)
			code |= 16;
		else if (v.z > v.w)
			code |= 32;
		orAll |= code;
		andAll &= code;
		// This can return only at corner 0, because orAll never goes back to 0. A later corner
		// inside sets andAll to 0 instead, with the same result.
		if (orAll == 0)
			return false; // a corner inside: visible
	}
	// Codes 1 and 4 have no bit in common and give 0, so a box outside across two planes is kept:
	// the test may draw too much but drops nothing visible.
	return andAll != 0;
}

// one effect pass open while effect and technique stay the same. True while the run's last drawn
// item had an effect.
static bool s_runEffect;

static void RQ_MeshRunBegin()
{
	// Items of other types drawn between runs can change device state, so cached states from the
	// last run cannot be relied on.
	CSceneMesh::CacheReset();
	s_runEffect = false;
}

static void RQ_MeshRunEnd()
{
	CSceneMesh::CacheEnd(); // EndPass and End of the open effect, once
	s_runEffect = false;
}

// One item of a mesh run: -1 ends the run, 0 skipped, 1 drawn.
static int RQ_RenderMeshGroup(RQ_item_s *item, bool shadowOnly)
{
	if (item->type != RQT_scene_mesh) {
		if (s_runEffect)
			S_ConsolePrintfE("RenderMeshGroup type%d\n", item->type);
		return -1;
	}
	// The box is at floats 4 to 6 (min) and 7 to 9 (max) of the bounds block; an item without
	// bounds is not culled.
	if (item->bounds && RQ_IsCulled(item->bounds + 4, item->bounds + 7))
		return 0;
	if (shadowOnly && item->mesh.shadow == 0)
		return 0;
	G_target_options_s *target = G_renderState.target;
	if (!item->mesh.scene) {
		S_LOG_ERR("scene mesh item %u without a scene: skipped\n", item->number);
		return 0;
	}
	// The item holds the address of a scene pointer, read anew at each draw, so the scene may be
	// gone or have fewer meshes than the index expects.
	CScene *scene = *(CScene **)item->mesh.scene;
	const int index = (int)item->mesh.index;
	if (!scene || index < 0 || index >= scene->meshes.Count())
		return 0;
	const uint32_t passKind = target && target->use_shadow_mesh ? 2 : 1;
	// The target's override wins over the item's material; if both are null, the mesh's own
	// materials are used.
	const CMeshMaterial *material = target && target->materialEx ? target->materialEx : item->material;
	const CSceneMesh *mesh = scene->meshes[index];
	if (!material && mesh->materials.Count() == 0 && !mesh->hidden) {
		S_LOG_ERR("scene mesh item %u: a mesh without a material of its own needs one: skipped\n",
		          item->number);
		return 0;
	}
	G_subset_info_s info;
	if (!mesh->GetSubsetInfo(0, nullptr, material, target, passKind, &info) || !info.mesh)
		return 0;
	if (item->extra)
		info.colours = const_cast<D3DMATERIAL9 *>(RQP_ObjectMaterial(item->extra, info.colours));
	CSceneMesh::CacheStates(info, item->matrix);
	s_runEffect = info.effect != nullptr;
	const HRESULT hr = info.mesh->DrawSubset(0);
	if (FAILED(hr))
		(void)DXGetErrorStringW(hr);
	return 1;
}

int G_CRenderLayer::Render(bool mode, bool reverse_sort, bool reflect, bool time_step)
{
	IDirect3DDevice9 *dev = G_Device();
	if (!dev)
		return 0;
	dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
	G_target_options_s *t = G_renderState.target;
	if (!t)
		return 0;
	G_SetSceneHooks();
	SortQueue();
	// Pointer and count are read once and used to the end, so nothing run from this queue may
	// append to it or remove from it.
	RQ_item_s *items = queue.m_data;
	const int n = queue.m_count;
	const bool shadowPath = t->only_ambient || t->use_shadow_mesh || t->render_with_volume_shadow;
	const bool ambientOrMesh = t->only_ambient || t->use_shadow_mesh;
	bool colourOff = false;
	// With alpha blending on, the ambient and shadow mesh passes stop writing colour for the rest
	// of the layer. This is asked again after each item that is not a mesh, as it may have changed
	// the blend state.
	auto colourCheck = [&]() {
		if (!ambientOrMesh)
			return;
		DWORD blend = 0;
		if (SUCCEEDED(dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend)) && blend) {
			dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
			colourOff = true;
		}
	};

	if (!shadowPath) {
		if (reflect) {
			G_renderState.reflecting = 1;
			time_step = false;
		}
	} else {
		if (mode && !t->only_ambient && t->materialEx && t->materialEx->effectRef)
			t->materialEx->effectRef->SelectTechnique();
		if (t->render_with_volume_shadow) {
			dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
			dev->SetRenderState(D3DRS_STENCILREF, 1);
			// The reference must exceed the stored value: 1 > 0 draws, 1 > 1 does not, so pixels
			// with a stencil of 1 or more are left out. KEEP preserves the values for the items
			// that follow.
			dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
			dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
			dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
			dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
			dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
			dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
		}
	}

	// Leading helpers, in queue order.
	int f = 0;
	while (f < n && RQ_IsHelperType(items[f].type))
		RQ_ProcessHelpers(&items[f++]);

	if (!shadowPath) {
		RQ_SetReflection(&G_renderState.view);
	} else {
		// A reflected entry sets up its reflection here too, so the restore below has a real view.
		if (reflect) {
			G_renderState.reflecting = 1;
			RQ_SetReflection(&G_renderState.view);
		}
		if (t->render_with_volume_shadow)
			dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
		colourCheck();
	}

	// Reverse order covers only what follows the leading helpers: with n = 5 and f = 2, k = 2, 3,
	// 4 gives items 4, 3, 2.
	auto at = [&](int k) -> RQ_item_s * { return reverse_sort ? &items[n - 1 - (k - f)] : &items[k]; };
	int k = f;
	while (k < n) {
		RQ_item_s *it = at(k);
		if (it->type == RQT_scene_mesh) {
			if (shadowPath)
				RQ_SetAlphaStates(it);
			RQ_MeshRunBegin();
			// Drawn and skipped meshes both move k on; an item of another type stops the run and
			// is processed below.
			while (k < n && RQ_RenderMeshGroup(at(k), shadowPath && ambientOrMesh) != -1)
				k++;
			// Closes the effect before an item of another type can draw inside its pass.
			RQ_MeshRunEnd();
			if (k >= n)
				break;
			it = at(k);
		}
		RQ_ProcessVisible(it, time_step);
		k++;
		if (shadowPath)
			colourCheck();
	}
	if (colourOff)
		dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xFFFFFFFF);

	if (reflect) {
		dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
		G_renderState.view = G_renderState.reflect_view;
		dev->SetTransform(D3DTS_VIEW, &G_renderState.view);
		// Cleared so that cameras in later layers are not mirrored.
		G_renderState.reflecting = 0;
	}
	return 0;
}

//---------------------------------------------------------------- layer list

static uint32_t s_nextLayerId = 1;

uint32_t G_CRenderLayerList::LayerInsert(const char *name, int32_t sort_mode)
{
	// Ids are not handed out again after a removal or LayerClearAll, so an order entry with an old
	// id finds no layer and not a wrong one.
	const uint32_t id = s_nextLayerId++;
	G_CRenderLayer layer;
	layer.sort_mode = sort_mode;
	if (!layers.Add(id, TCString(name), layer, 16)) {
		S_ConsolePrintfE("layer %s nie wsadzony  \n", name);
		return 0;
	}
	return id;
}

bool G_CRenderLayerList::SetActiveLayer(const char *name)
{
	active = name ? FindByName(name) : nullptr;
	if (!active) {
		S_LOG_ERR("Layer name %s NOT found\n", name ? name : "(null)");
		DbgShow();
		// True means failure here, the reverse of OrderListSetActive.
		return true;
	}
	return false;
}

uint32_t G_CRenderLayerList::LayerClear(const char *name)
{
	G_CRenderLayer *l = name ? FindByName(name) : nullptr;
	if (!l)
		return 1;
	// Only the queue is emptied; the layer keeps its id, sort mode and staged item.
	l->queue.Clear();
	return 0;
}

uint32_t G_CRenderLayerList::LayerClearAll()
{
	layers.RemoveAll();
	// The active layer was one of those removed, so its pointer must not stay.
	active = nullptr;
	return 1;
}

uint32_t G_CRenderLayerList::LayerRemove(const char *name)
{
	const int i = name ? layers.FindK2(TCString(name)) : -1;
	if (i >= 0) {
		// Compared before the removal, while the entry can still be read.
		if (layers.GetEntryK2(i)->value == active)
			active = nullptr;
		layers.RemoveIdxK2(i);
	}
	return 1;
}

int G_CRenderLayerList::DbgShow()
{
	for (int i = 0; i < layers.Count(); i++)
		(void)layers.GetEntryK1(i);
	return 0;
}

uint32_t G_CRenderLayerList::IdOf(const G_CRenderLayer *layer) const
{
	// Compares addresses without following the pointer, so one that is no longer listed gives 0.
	for (int i = 0; i < layers.m_index1.m_count; i++)
		if (layers.m_index1.m_data[i].value == layer)
			return layers.m_index1.m_data[i].key;
	return 0;
}

