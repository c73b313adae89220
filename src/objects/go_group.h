// go_group.h: the object group's calls from the application shell.
// Subsystem: game objects. Not built yet: these are empty until the subsystem lands; the shell calls
// them at the places they will act.
#pragma once

// Clears the object group (shutdown).
void GO_GroupClear();
// Destroys every game object and frees the group's list nodes (shutdown).
void GO_GroupDestroyAll();
