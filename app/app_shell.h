// app_shell.h: the shell request: a document or address a script asks the desktop to open, now
// or at the end of the process.
// Application shell. The desktop's opener is "xdg-open" (the environment variable
// FIRE_SHELL_OPEN names another program); tests can replace the runner. Main thread only.
#pragma once

#define APP_SHELL_REQUEST_MAX 260

// The request: at most 259 UTF-16 units, empty at start.
extern char16_t g_shellRequest[APP_SHELL_REQUEST_MAX];

// Stores `text` (cut to 259 units; null empties it).
void APP_SetShellRequest(const char16_t *text);
// Runs the request when it holds at least 4 units: the opener is started with the request (as
// UTF-8) as its one argument and not waited for. Logs "se:OK\n" when it started, "se:ERR\n"
// when it could not. Nothing happens for a shorter request.
void APP_RunShellRequest();

// Test seam: the runner gets the UTF-8 request and answers whether it started. Null restores
// the real opener.
typedef bool (*APP_ShellRunner)(const char *request);
void APP_SetShellRunner(APP_ShellRunner runner);
