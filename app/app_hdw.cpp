// app_hdw.cpp: hardware detection and settings (empty until that part of the shell lands).
#include "app/app_hdw.h"

void SYS_DetectGfxCaps() {}

int SYS_ProbeQualityLevels()
{
	return 1;
}

int SYS_GfxQuality()
{
	return 0;
}

bool SYS_HdrAvailable()
{
	return false;
}

void SYS_HdwSetSave() {}
