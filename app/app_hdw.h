// app_hdw.h: hardware detection, quality levels and the hardware-settings file, as the shell
// calls them. Application shell. Not built yet: detection finds nothing, one quality level
// counts as valid, nothing is saved.
#pragma once

// Reads the device's capabilities into the graphics caps (every device reset).
void SYS_DetectGfxCaps();
// Checks the quality levels against the device; the number of valid levels.
int SYS_ProbeQualityLevels();
// The graphics quality value (0 until detection exists) and whether HDR can run.
int SYS_GfxQuality();
bool SYS_HdrAvailable();
// Saves "hdw4.set" (shutdown).
void SYS_HdwSetSave();
