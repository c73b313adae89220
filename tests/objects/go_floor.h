// go_floor.h: a scene of one square floor mesh at y = 0 facing up, written by the scene writer and
// built on the test device: the mesh the object tests collide spheres with.
#pragma once

#include "common/scene_writer.h"
#include "gfx/g_bmf.h"
#include "gfx/g_scene.h"

#include <memory>
#include <string>

namespace fire_test {

// A floor from -half to half in x and z; null when the scene cannot be read or built.
inline std::unique_ptr<CScene> FloorScene(float half)
{
	SceneWriter w;
	SceneObject floor;
	floor.name = "Floor";
	floor.render = w.Geometry({{-half, 0, -half, 0, 1, 0, 0, 0},
	                           {-half, 0, half, 0, 1, 0, 0, 1},
	                           {half, 0, -half, 0, 1, 0, 1, 0},
	                           {half, 0, half, 0, 1, 0, 1, 1}},
	                          {0, 1, 2, 2, 1, 3});
	w.Object(floor);
	const std::string bytes = w.Finish();
	CBmfScene data;
	std::unique_ptr<CScene> scene(new CScene);
	if (!BmfSceneLoadMemory(&data, bytes.data(), (uint32_t)bytes.size(), "floor.bmf") || !scene->Build(data, 0x1D, 2))
		return nullptr;
	return scene;
}

} // namespace fire_test
