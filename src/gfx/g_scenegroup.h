// g_scenegroup.h: CSceneGroup, a named selection of one scene's meshes, lights and cameras by a
// text their names contain; animated and drawn as one.
// Resources and scene assets. Indices are positions in the scene's arrays, checked at each use.
#pragma once

#include "base/T_array.h"
#include "base/T_string.h"
#include "gfx/g_scene.h"

#include <cstdint>

class CSceneGroup
{
  public:
	// Time 0, name, scene, then the filter. The number of elements selected.
	int Init(const char *name, CScene *scene, const char *pattern, uint32_t unused0 = 0,
	         uint32_t unused1 = 16);
	// Appends the cameras, lights and meshes whose non-empty names contain `pattern`
	// (case-sensitive); the number added. Null scene or pattern: nothing.
	int Filter(CScene *scene, const char *pattern, uint32_t unused0 = 0, uint32_t unused1 = 16);
	int AddIndexA(int i) { return Append(meshIdx, i); }
	int AddIndexB(int i) { return Append(lightIdx, i); }
	int AddIndexC(int i) { return Append(cameraIdx, i); }
	// Cameras, lights, then meshes at time t (indices outside the scene's arrays are skipped).
	void Update(float t);
	// Views, lights, then each mesh with its own world matrix. 0.
	int Render();

	CScene *GetScene() const { return scene; }
	void SetScene(CScene *s) { scene = s; }

	CScene *scene = nullptr;
	TCString name;
	float time = 0;
	TCArray<int> meshIdx, lightIdx, cameraIdx;

  private:
	static int Append(TCArray<int> &a, int i)
	{
		a.Add(i);
		return a.Count() - 1;
	}
};
