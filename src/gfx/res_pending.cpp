// res_pending.cpp: failure-value bodies; filled when those subsystems land.
#include "gfx/res_pending.h"

int G_CParticleQuads::RestoreDeviceObjects(int) { return 0; }
int G_CParticleQuads::InvalidateDeviceObjects() { return 0; }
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
