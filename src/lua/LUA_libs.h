// LUA_libs.h: the openers of the engine's script libraries, as "_LibraryRegister" calls them.
// Script host. Each opener is a lua_CFunction run protected with no arguments; it registers
// its global table (luaL_openlib, no upvalues) or global functions and leaves nothing behind.
// The files named beside each opener hold it.
#pragma once

#include <lua.hpp>

int luaopen_Sys(lua_State *L);       // _Sys            app/LuaF_sys.cpp
int luaopen_UD(lua_State *L);        // _UD             src/objects/LuaF_ud.cpp
int luaopen_NewState(lua_State *L);  // _NewState       app/LuaF_newstate.cpp
int luaopen_Dbg(lua_State *L);       // _Dbg, DBG*, HS  app/LuaF_dbg.cpp
int luaopen_Snd(lua_State *L);       // _Snd            src/snd/LuaF_snd.cpp
int luaopen_Inp(lua_State *L);       // _Inp            src/input/LuaF_inp.cpp
int luaopen_Gfx(lua_State *L);       // _Gfx            src/objects/LuaF_gfx.cpp
int luaopen_GfxSb(lua_State *L);     // _GfxSb          src/objects/LuaF_gfxsb.cpp
int luaopen_Net(lua_State *L);       // _Net            src/net/LuaF_net.cpp
int luaopen_GoL(lua_State *L);       // _GoL            src/objects/LuaF_gol.cpp
int luaopen_GO(lua_State *L);        // _GO             src/objects/LuaF_go.cpp
int luaopen_App(lua_State *L);       // _App            app/LuaF_app.cpp
int luaopen_Io(lua_State *L);        // _Io             app/LuaF_io.cpp
int luaopen_Single(lua_State *L);    // global functions app/LuaF_single.cpp

// Replaces math.random and math.randomseed of L's math table (when there is one) by functions
// over the engine's shared generator (crt_rand), with Lua's scaling rules.
void LUA_InstallRandom(lua_State *L);
