// g_scenelight.h: scene lights and cameras: filled from their records, animated by key tracks,
// applied (lights) and set as the view (cameras).
// Resources and scene assets. The render queue takes part through g_sceneHooks (the viewport it
// last set, the view and projection it keeps, its shader-light list); without hooks the device
// alone is used. Main thread only.
#pragma once

#include "gfx/g_scene.h"

struct G_scene_hooks_s
{
	// The viewport last set through the render queue; null: the device's.
	const D3DVIEWPORT9 *(*viewport)() = nullptr;
	// Stores the view and projection the camera set (the device has them already).
	void (*setViewProjection)(const D3DXMATRIX *view, const D3DXMATRIX *proj) = nullptr;
	// Adds a light to the shader-light list; null: the device's fixed-function light `index`.
	void (*addLight)(const D3DLIGHT9 *light, int index) = nullptr;
};
extern G_scene_hooks_s g_sceneHooks;

class CSceneLight : public CSceneNode
{
  public:
	bool FromBmf(const CBmfScene &data, int index);
	void Update(float t);
	int Apply(int index);

	D3DLIGHT9 light = {};
	D3DXVECTOR3 targetPoint = D3DXVECTOR3(0, 0, 0);
	CSceneNode *target = nullptr;
	G_CKeyTrack<D3DXCOLOR> trackDiffuse, trackSpecular, trackAmbient;
	G_CKeyTrack<float> trackRange, trackFalloff, trackTheta, trackPhi;
	G_CKeyTrack<D3DXVECTOR3> trackAttenuation;
};

class CSceneCamera : public CSceneNode
{
  public:
	bool FromBmf(const CBmfScene &data, int index);
	void Update(float t);
	// Projection and view on the device (and to the hooks). 0.
	int SetView();
	// The projection SetView sets, for a viewport of w x h (an empty one: the device's).
	void Projection(D3DXMATRIX *out, float w, float h) const;

	bool ortho = false;
	D3DXVECTOR3 targetPoint = D3DXVECTOR3(0, 0, 0);
	float fov = 0, zNear = 0, zFar = 0;
	CSceneNode *target = nullptr;
	G_CKeyTrack<float> trackFov, trackNear, trackFar;
};
