// g_scenegroup.cpp: scene groups.
#include "gfx/g_scenegroup.h"

#include "gfx/g_scenelight.h"

#include <cstring>

// Picks the scene elements whose names contain a text, then animates and draws just those. The
// filter stores positions in the scene's arrays, not pointers, so Update and Render look each
// element up again and check its range. Render draws with whatever state the last Update left in
// the scene.
int CSceneGroup::Init(const char *n, CScene *s, const char *pattern, uint32_t a, uint32_t b)
{
	time = 0;
	name = n;
	scene = s;
	return Filter(s, pattern, a, b);
}

// Earlier selections stay: filtering twice with one pattern lists an element twice.
int CSceneGroup::Filter(CScene *s, const char *pattern, uint32_t, uint32_t)
{
	if (!s || !pattern)
		return 0;
	int added = 0;
	// An empty pattern matches every element that has a name, since strstr finds it at once.
	auto match = [pattern](const TCString &nm) { return nm.Str() && *nm.Str() && strstr(nm.Str(), pattern); };
	for (int i = 0; i < s->cameras.Count(); i++)
		if (match(s->cameras[i]->name)) {
			AddIndexC(i);
			added++;
		}
	for (int i = 0; i < s->lights.Count(); i++)
		if (match(s->lights[i]->name)) {
			AddIndexB(i);
			added++;
		}
	for (int i = 0; i < s->meshes.Count(); i++)
		if (match(s->meshes[i]->name)) {
			AddIndexA(i);
			added++;
		}
	return added;
}

void CSceneGroup::Update(float t)
{
	if (!scene)
		return;
	for (int k = 0; k < cameraIdx.Count(); k++)
		if (cameraIdx[k] >= 0 && cameraIdx[k] < scene->cameras.Count())
			scene->cameras[cameraIdx[k]]->Update(t);
	for (int k = 0; k < lightIdx.Count(); k++)
		if (lightIdx[k] >= 0 && lightIdx[k] < scene->lights.Count())
			scene->lights[lightIdx[k]]->Update(t);
	for (int k = 0; k < meshIdx.Count(); k++)
		if (meshIdx[k] >= 0 && meshIdx[k] < scene->meshes.Count())
			scene->meshes[meshIdx[k]]->UpdateHierarchy(t, nullptr);
}

int CSceneGroup::Render()
{
	if (!scene)
		return 0;
	for (int k = 0; k < cameraIdx.Count(); k++)
		if (cameraIdx[k] >= 0 && cameraIdx[k] < scene->cameras.Count())
			scene->cameras[cameraIdx[k]]->SetView();
	// Slots are handed out without gaps: selected lights 3 and 7 go to slots 0 and 1.
	int applied = 0;
	for (int k = 0; k < lightIdx.Count(); k++)
		if (lightIdx[k] >= 0 && lightIdx[k] < scene->lights.Count())
			scene->lights[lightIdx[k]]->Apply(applied++);
	for (int k = 0; k < meshIdx.Count(); k++)
		if (meshIdx[k] >= 0 && meshIdx[k] < scene->meshes.Count()) {
			CSceneMesh *m = scene->meshes[meshIdx[k]];
			m->RenderWithEffect(&m->world, nullptr, nullptr, 0, G_renderState.target, 0);
		}
	return 0;
}
