// bmf_fuzz.cpp: the scene-file reader and the scene build on arbitrary bytes (without a device:
// meshes get no Direct3D geometry, everything else runs). Every raw block's size must match its
// data, and an update must end (no parent loops). The interpolator loader takes the same
// objects as tracks, which are sampled, then dropped.
#include "gfx/g_bmf.h"
#include "gfx/g_interpolator.h"
#include "gfx/g_scene.h"
#include "gfx/g_scenegroup.h"
#include "gfx/g_texturRES.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

static volatile uint8_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > (1u << 20))
		return 0;
	// The first byte picks the scene name: glyph scenes are normalised and sorted.
	const char *name = (data[0] & 1) ? "fonts\\abecadlo.bmf" : "fuzz.bmf";
	CBmfScene scene;
	BmfSceneLoadMemory(&scene, data + 1, (uint32_t)(size - 1), name);
	for (int i = 0; i < scene.raws.GetSize(); i++) {
		const bmf_raw_s &r = scene.raws[i];
		if (r.f.size && !r.data)
			abort();
		uint8_t sum = 0;
		for (uint32_t k = 0; k < r.f.size; k++)
			sum += r.data[k];
		g_sink = sum; // keeps the reads of every promised byte
	}
	CScene built;
	built.Build(scene, 0x1D, 2);
	built.Update(0.5f);
	built.Update(1e30f);
	for (const char *g = built.GetFirstGroup(); g; g = built.GetNextGroup()) {
		CSceneGroup group;
		group.Init(g, &built, g);
		group.Update(0.25f);
	}
	built.InvalidateDeviceObjects();
	g_texManager.RemoveAll(); // the texture records the materials registered

	G_CInterpolatorLib::LoadAll(&scene);
	float keys = 0;
	for (int i = 0; i < G_CInterpolatorLib::f1.Count(); i++)
		keys += G_CInterpolatorLib::f1.GetEntry(i)->value->Sample(0.3f);
	for (int i = 0; i < G_CInterpolatorLib::f3.Count(); i++)
		keys += G_CInterpolatorLib::f3.GetEntry(i)->value->Sample(0.7f).z;
	for (int i = 0; i < G_CInterpolatorLib::mat.Count(); i++)
		keys += G_CInterpolatorLib::mat.GetEntry(i)->value->Sample(0.5f)._43;
	for (int i = 0; i < G_CInterpolatorLib::col.Count(); i++)
		keys += G_CInterpolatorLib::col.GetEntry(i)->value->Sample(1.5f).a;
	g_sink = (uint8_t)(keys != 0);
	G_CInterpolatorLib::Destroy();
	return 0;
}
