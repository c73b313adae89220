// res_mngr.cpp: the resource manager's calls from the application shell (empty until the subsystem lands).
#include "gfx/res_mngr.h"

void RES_OnResetDevice() {}

void RES_OnLostDevice() {}

void RES_OnDestroyDevice() {}

void RES_Destroy() {}
