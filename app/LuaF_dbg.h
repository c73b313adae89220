// LuaF_dbg.h: what the debug library shows of its trace state.
// Application shell.
#pragma once

// The trace depth: four units per open call level, never below 0.
int DBG_TraceDepth();
