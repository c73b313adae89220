// app_hdw.h: hardware detection, quality levels and the hardware-settings file, as the shell
// calls them. Application shell. The work is in settings/sys_hdwset.h; these are its hooks for the
// device callbacks, _App.DXUTCreateDevice and the shutdown.
#pragma once

// Reads the current device's capabilities into the graphics caps (every device reset).
void SYS_DetectGfxCaps();
// Checks the quality levels against the device; the number of valid levels.
int SYS_ProbeQualityLevels();
// The live graphics quality detail value and whether HDR can run on the device.
int SYS_GfxQuality();
bool SYS_HdrAvailable();
// Saves "hdw4.set" in the user folder (shutdown); nothing without a user folder.
void SYS_HdwSetSave();
