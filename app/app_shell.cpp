// app_shell.cpp: the deferred shell request (empty until the system library lands).
#include "app/app_shell.h"

void APP_RunShellRequest() {}
