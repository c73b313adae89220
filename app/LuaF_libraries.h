// LuaF_libraries.h: the table of engine script libraries "_LibraryRegister" opens.
// Application shell: the one place that knows every library of every subsystem.
#pragma once

// Installs the table in the script host (LUA_SetLibraryTable). Idempotent; call before the first
// state opens.
void APP_InstallLibraries();
