// LuaF_sys.h: state the _Sys library keeps for the rest of the shell, and its entry tables.
// Application shell. Main thread only.
#pragma once

#include <lua.hpp>

// The particle pool's two start sizes for the next device creation (45 and 1000 at start).
extern int g_sysParticleInit[2];

// One component of a track of `count` keys of `stride` floats at phase t. Without loop: the key
// at trunc(min(t, 1) x last index), t below 0 taken as 0. With loop: t wrapped into 0..1 and the
// two neighbouring keys blended. An empty track gives 0; a one-key track its key.
float SYS_InterpSample(const float *keys, int count, int stride, int c, double t, bool loop);

// Entry tables the _Sys opener registers beside the language entries (null-terminated).
extern const luaL_Reg g_sysResFunctions[];   // Res_* (LuaF_sys_res.cpp)
extern const luaL_Reg g_sysMediaFunctions[]; // Interp*, TStream*, Vid*, zip, CryptStr (LuaF_sys_media.cpp)
extern const luaL_Reg g_sysFunctions[];      // time, window, cursor, memory, shell, sound (LuaF_sys.cpp)
