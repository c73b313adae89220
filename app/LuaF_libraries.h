// LuaF_libraries.h: the table of engine script libraries "_LibraryRegister" opens.
// Application shell: the one place that knows every library of every subsystem.
#pragma once

// Installs the table in the script host (LUA_SetLibraryTable). Idempotent. Every program linking
// the engine runs it before main() (see LuaF_libraries.cpp); the shell calls it again at boot.
void APP_InstallLibraries();
