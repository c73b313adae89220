// res_mngr.h: the resource manager's calls from the application shell.
// Subsystem: resources. Not built yet: these are empty until the subsystem lands; the shell calls
// them at the places they will act.
#pragma once

// Loads the current group's device resources again (device reset).
void RES_OnResetDevice();
// Releases the device-held resources (device lost).
void RES_OnLostDevice();
// Device destroyed.
void RES_OnDestroyDevice();
// Destroys every resource (shutdown).
void RES_Destroy();
