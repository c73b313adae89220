// app_shell.h: the shell request a script defers to the end of the process.
// Application shell. Not built yet: no request can be made, so none runs.
#pragma once

// Runs the deferred shell request, if any (after shutdown).
void APP_RunShellRequest();
