// res_pending.cpp: failure-value bodies; filled when those subsystems land.
#include "gfx/res_pending.h"

void G_LoadingScreenUpdate(int, int) {}
