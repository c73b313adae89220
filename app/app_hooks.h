// app_hooks.h: the calls the layers below the shell make upwards, installed by the shell.
// Application shell: the one place that ties a lower layer's hook to the subsystem above it
// that answers it. Every program linking the engine installs them before main() (see
// app_hooks.cpp), so tests and benchmarks run the same calls as `fire`.
#pragma once

// Fills every hook. Idempotent.
void APP_InstallHooks();
