// bmf_fuzz.cpp: the scene-file reader on arbitrary bytes: the records read must keep their
// sizes honest (every raw block's size matches its data) and nothing may be read out of bounds.
#include "gfx/g_bmf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	CBmfScene scene;
	BmfSceneLoadMemory(&scene, data, (uint32_t)size, "fuzz");
	for (int i = 0; i < scene.raws.GetSize(); i++) {
		const bmf_raw_s &r = scene.raws[i];
		if (r.f.size && !r.data)
			abort();
		// Touch every byte the size field promises.
		volatile uint8_t sum = 0;
		for (uint32_t k = 0; k < r.f.size; k++)
			sum += r.data[k];
	}
	return 0;
}
