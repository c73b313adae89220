// shelldevice.h: the shell's device as `fire` opens it, for tests of what its device callbacks
// drive (the resource manager's loss and reset): the four callbacks, a Lua state with `_Sys`, a
// window and a device of the given size (headless under SDL's offscreen driver).
#pragma once

#include "lua/LUA_state.h"

namespace fire_test {

// False (with a gtest failure) when a step fails; the Lua state is LUA_GetState().
bool OpenShellDevice(int width, int height, const char16_t *title);
// Resets the window framework and closes every Lua state.
void CloseShellDevice();

} // namespace fire_test
