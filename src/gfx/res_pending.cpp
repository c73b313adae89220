// res_pending.cpp: failure-value bodies; filled when those subsystems land.
#include "gfx/res_pending.h"

int G_CEffect::Create(IDirect3DDevice9 *, const char16_t *)
{
	return 1;
}
void G_CEffect::Invalidate()
{
	m_alternate = nullptr;
}
int G_CEffect::Destroy()
{
	return 0;
}
int G_CStateBlocks::RestoreDeviceObjects()
{
	return 0;
}
int G_CStateBlocks::InvalidateDeviceObjects()
{
	return 0;
}
void G_CStateBlocks::SetSamplerFilters(unsigned) {}
bool BmfSceneLoad(CBmfScene *, const char16_t *, void *)
{
	return false;
}
bool CScene::Build(CBmfScene *, uint32_t, uint32_t)
{
	return false;
}
void CScene::InvalidateDeviceObjects() {}
const char *CScene::GetFirstGroup()
{
	return nullptr;
}
const char *CScene::GetNextGroup()
{
	return nullptr;
}
const char *CScene::GetMeshName(int)
{
	return nullptr;
}
int CSceneGroup::Init(const char *, CScene *scene, const char *, uint32_t, uint32_t)
{
	m_scene = scene;
	return 0;
}
int CSceneGroup::Filter(CScene *, const char *, uint32_t, uint32_t)
{
	return 0;
}
int G_CMeshFont::Build(CScene *, float, float, const char *)
{
	return 1;
}
int G_CPrim2dPlane::RestoreDeviceObjects(int, int)
{
	return 0;
}
int G_CPrim2dPlane::InvalidateDeviceObjects()
{
	return 0;
}
int G_CParticleQuads::RestoreDeviceObjects(int)
{
	return 0;
}
int G_CParticleQuads::InvalidateDeviceObjects()
{
	return 0;
}
void G_LoadingScreenUpdate(int, int) {}
bool G_CInterpolatorLib_Load(const char16_t *, int)
{
	return false;
}
void *G_CInterpolatorLib_Find(const char *)
{
	return nullptr;
}
TCInterpolatorKeys<float> G_InterpFloatKeys(void *)
{
	return {0, nullptr};
}
TCInterpolatorKeys<float> G_InterpVec3Keys(void *)
{
	return {0, nullptr};
}
int G_InterpNames(int, const char **, int)
{
	return 0;
}
int VID_StreamOpen(int, const char16_t *, bool)
{
	return 0;
}
void VID_StreamClose(int) {}
int VID_DecodeOpen(int, int, bool, int *width, int *height, float *fps)
{
	*width = *height = 0;
	*fps = 0;
	return 1;
}
int VID_DecodeFrame(int)
{
	return 0;
}
int VID_DecodeFrameShow(int)
{
	return 0;
}
bool VID_DecodeSetTexture(int, void *)
{
	return false;
}
void VID_DecodeStop(int) {}
void VID_DecodeClose(int) {}
void VID_ReleaseAudioBuffers() {}
void VID_CreateAudioBuffers() {}
