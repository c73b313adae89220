// win_instance.h: one running instance per window title, across processes.
// Platform layer (win32). GAP: Windows finds the other instance by its window title
// (FindWindowW); Linux windows are not visible across processes that way, so the title is
// claimed instead: an flock'ed file named by a hash of the title under $XDG_RUNTIME_DIR (or
// $TMPDIR, or /tmp). The kernel drops the lock when the holder exits, however it exits.
#pragma once

// Claims `title` for this process. True when no other process holds it (this process then
// holds it until exit or WIN_InstanceRelease); true again when this process already holds it.
// False when another process does: it is first asked to come forward (see below). True also
// when no lock can be made at all (the check is then skipped, and logged).
bool WIN_InstanceClaim(const char16_t *title);
// Drops this process's claim (tests, and a title change). Nothing when none is held.
void WIN_InstanceRelease();
// For the holder: true once for each "come forward" request made by a later instance since
// the last call (restore and raise the main window then). One unlink; call it from the
// message pump.
bool WIN_InstanceTakeForwardRequest();
