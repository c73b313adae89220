// go_group.cpp: the object group's calls from the application shell (empty until the subsystem lands).
#include "objects/go_group.h"

void GO_GroupClear() {}

void GO_GroupDestroyAll() {}
