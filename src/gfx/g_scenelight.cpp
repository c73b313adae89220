// g_scenelight.cpp: scene lights and cameras.
#include "gfx/g_scenelight.h"

#include "gfx/gs_renderState.h"

#include <cmath>

// Turns light and camera records into scene nodes, moves them along their key tracks and hands the
// result to the device. FromBmf fills the static values and the tracks, Update overwrites values
// from the tracks, and Apply or SetView sends them on, so Update comes first in a frame. Lights
// and cameras share these hooks: addLight replaces the device calls, while setViewProjection runs
// in addition to them.
G_scene_hooks_s g_sceneHooks;

bool CSceneLight::FromBmf(const CBmfScene &data, int index)
{
	const bmf_light_s &r = data.lights[index];
	id = r.f.id;
	name = r.name;
	light = r.f.light;
	const float p[3] = {light.Position.x, light.Position.y, light.Position.z};
	const float a[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
	const float one[3] = {1, 1, 1};
	TransformFromBmf(p, a, one);
	targetPoint = D3DXVECTOR3(r.f.targetPoint[0], r.f.targetPoint[1], r.f.targetPoint[2]);
	G_ReadTrack(trackPos, r.f.posTrack, data);
	G_ReadTrack(trackRot, r.f.rotTrack, data);
	G_ReadTrack(trackDiffuse, r.f.diffuseTrack, data);
	G_ReadTrack(trackSpecular, r.f.specularTrack, data);
	G_ReadTrack(trackAmbient, r.f.ambientTrack, data);
	G_ReadTrack(trackRange, r.f.rangeTrack, data);
	G_ReadTrack(trackFalloff, r.f.falloffTrack, data);
	G_ReadTrack(trackTheta, r.f.thetaTrack, data);
	G_ReadTrack(trackPhi, r.f.phiTrack, data);
	G_ReadTrack(trackAttenuation, r.f.attenuationTrack, data);
	return true;
}

void CSceneLight::Update(float t)
{
	// The aim follows the target's own position keys; without a target the record's point stays.
	if (target)
		target->trackPos.Sample(t, &targetPoint);
	D3DXVECTOR3 p(light.Position.x, light.Position.y, light.Position.z);
	// Only a newly sampled position goes through the parent. light.Position already holds the last
	// result, so moving it again would add up: with a parent at x = 10 and a key at x = 2, 12
	// would become 22.
	if (trackPos.Sample(t, &p) == 0 && parent) {
		D3DXMATRIX m;
		D3DXMatrixTranslation(&m, p.x, p.y, p.z);
		parent->UpdateHierarchy(t, &m);
		time = t;
		p = D3DXVECTOR3(m._41, m._42, m._43);
	}
	light.Position = {p.x, p.y, p.z};
	D3DXVECTOR3 d = targetPoint - p;
	D3DXVec3Normalize(&d, &d);
	light.Direction = {d.x, d.y, d.z};
	// Colours and attenuation go through a temporary, copied only when the sample returns 0, as it
	// is unset before that.
	D3DXCOLOR c;
	if (trackDiffuse.Sample(t, &c) == 0)
		light.Diffuse = {c.r, c.g, c.b, c.a};
	if (trackSpecular.Sample(t, &c) == 0)
		light.Specular = {c.r, c.g, c.b, c.a};
	if (trackAmbient.Sample(t, &c) == 0)
		light.Ambient = {c.r, c.g, c.b, c.a};
	D3DXVECTOR3 att;
	if (trackAttenuation.Sample(t, &att) == 0) {
		light.Attenuation0 = att.x;
		light.Attenuation1 = att.y;
		light.Attenuation2 = att.z;
	}
	trackRange.Sample(t, &light.Range);
	trackFalloff.Sample(t, &light.Falloff);
	trackTheta.Sample(t, &light.Theta);
	trackPhi.Sample(t, &light.Phi);
}

int CSceneLight::Apply(int index)
{
	if (g_sceneHooks.addLight) {
		g_sceneHooks.addLight(&light, index);
		return 0;
	}
	IDirect3DDevice9 *dev = G_Device();
	if (dev) {
		dev->SetLight((DWORD)index, &light);
		dev->LightEnable((DWORD)index, TRUE);
	}
	return 0;
}

bool CSceneCamera::FromBmf(const CBmfScene &data, int index)
{
	const bmf_camera_s &r = data.cameras[index];
	id = r.f.id;
	name = r.name;
	ortho = r.f.ortho != 0;
	fov = r.f.fov;
	zNear = r.f.zNear;
	zFar = r.f.zFar;
	const float one[3] = {1, 1, 1};
	TransformFromBmf(r.f.pos, r.f.rot, one);
	targetPoint = D3DXVECTOR3(r.f.targetPoint[0], r.f.targetPoint[1], r.f.targetPoint[2]);
	G_ReadTrack(trackPos, r.f.posTrack, data);
	G_ReadTrack(trackRot, r.f.rotTrack, data);
	G_ReadTrack(trackFov, r.f.fovTrack, data);
	G_ReadTrack(trackNear, r.f.nearTrack, data);
	G_ReadTrack(trackFar, r.f.farTrack, data);
	return true;
}

void CSceneCamera::Update(float t)
{
	if (target)
		target->trackPos.Sample(t, &targetPoint);
	trackPos.Sample(t, &pos);
	trackRot.Sample(t, &rot);
	trackFov.Sample(t, &fov);
	trackNear.Sample(t, &zNear);
	trackFar.Sample(t, &zFar);
}

void CSceneCamera::Projection(D3DXMATRIX *out, float w, float h) const
{
	// Here fov is the width and height of the view box, not an angle, and the viewport plays no
	// part.
	if (ortho) {
		D3DXMatrixOrthoLH(out, fov, fov, zNear, zFar);
		return;
	}
	// fov is the horizontal angle in degrees, but D3DX takes the vertical one in radians: 90
	// degrees at 800 x 600 gives 1 x 600 / 800 = 0.75, so about 73.7 degrees.
	const float vfov = 2.0f * atanf(tanf(fov * 0.017453292f * 0.5f) * h / w);
	D3DXMatrixPerspectiveFovLH(out, vfov, w / h, zNear, zFar);
}

int CSceneCamera::SetView()
{
	IDirect3DDevice9 *dev = G_Device();
	D3DVIEWPORT9 vp = {0, 0, 0, 0, 0, 1};
	const D3DVIEWPORT9 *stored = g_sceneHooks.viewport ? g_sceneHooks.viewport() : nullptr;
	if (stored)
		vp = *stored;
	if ((vp.Width == 0 || vp.Height == 0) && dev)
		dev->GetViewport(&vp); // an empty stored viewport: the device's
	D3DXMATRIX proj, view;
	// Without a device the size can still be 0; using 1 keeps Projection from dividing by zero.
	Projection(&proj, vp.Width ? (float)vp.Width : 1.0f, vp.Height ? (float)vp.Height : 1.0f);
	const D3DXVECTOR3 up(0, 1, 0);
	D3DXMatrixLookAtLH(&view, &pos, &targetPoint, &up);
	if (dev) {
		dev->SetTransform(D3DTS_PROJECTION, &proj);
		dev->SetTransform(D3DTS_VIEW, &view);
	}
	// Both matrices are locals, so the hook must copy what it keeps.
	if (g_sceneHooks.setViewProjection)
		g_sceneHooks.setViewProjection(&view, &proj);
	return 0;
}
