// LuaF_gol.cpp: the _GoL script library: the object group's frame move with fixed steps and
// collision passes, the collision-check list, bulk removal and a box over objects.
// Reads arguments, calls the group, pushes nothing. Never raises a Lua error.
#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "objects/go_group.h"
#include "objects/ud_blocks.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <strings.h>

#include <cstring>

static int luaF_GoL_RemoveObj(lua_State *L)
{
	g_goGroup.Touched();
	void *p = LUA_ArgPtr(L, 1);
	// Checked against the group first, since the next step writes through the pointer.
	if (!g_goGroup.IsObject(p)) {
		S_LOG_ERR("_GoL.RemoveObj: argument 1 is not an object\n");
		return 0;
	}
	((CGameObject *)p)->active = 0;
	return 0;
}

static int luaF_GoL_RemoveObjId(lua_State *L)
{
	g_goGroup.Touched();
	if (!lua_isnumber(L, 1)) {
		S_LOG_ERR("_GoL.RemoveObjId: argument 1 is not a number\n");
		return 0;
	}
	// Takes the object's number instead of its pointer, so no membership test is needed before the
	// call.
	g_goGroup.RemoveObjId(LUA_NumberToUInt(lua_tonumber(L, 1)));
	return 0;
}

static int luaF_GoL_Create(lua_State *)
{
	return 0;
}

static int luaF_GoL_Destroy(lua_State *)
{
	g_goGroup.Touched();
	g_goGroup.DestroyAll();
	return 0;
}

static int luaF_GoL_FrameMove(lua_State *L)
{
	const int mode = LUA_ArgInt(L, 1, 0);
	// The elapsed time comes from g_frame; a script chooses the mode alone, 0 when left out.
	g_goGroup.FrameStep(mode, g_frame.fFrameTime, L);
	return 0;
}

static int luaF_GoL_CalcObjectsBBox(lua_State *L)
{
	// The caller supplies the block and the group writes the box into it, so its size is checked
	// for all UD_BOUND_FLOATS values beforehand.
	void *block = LUA_NeedBlock(L, 1, UD_BOUND_FLOATS * sizeof(float), "_GoL.CalcObjectsBBox", "bounding block");
	if (!block)
		return 0;
	g_goGroup.CalcObjectsBBox(LUA_ArgDword(L, 2, 0), (float *)block);
	return 0;
}

static int luaF_GoL_SetCollideCheckFunc(lua_State *L)
{
	const int top = lua_gettop(L);
	if (top < 1 || !lua_istable(L, top)) {
		S_LOG_ERR("_GoL.SetCollideCheckFunc: the last argument is not a table\n");
		return 0;
	}
	// The whole list is collected first and handed over in one call; an empty table hands over an
	// empty list.
	std::vector<lvl_coll_check_s> checks;
	LUA_CTableReader r(L, top, top);
	r.EnterTable();
	while (r.Next(1) > 0) {
		// An entry that is not a table still has to be consumed, or the reader would not move past
		// it.
		if (r.valueType != LUA_TTABLE) {
			r.SkipValue();
			continue;
		}
		lvl_coll_check_s c;
		// Defaults for keys the entry leaves out: kind 0 and no function name.
		c.kind = 0;
		c.funct[0] = 0;
		r.EnterValue();
		// An entry {kind = 3, funct = "OnHit"} becomes one check with kind 3 and that name; other
		// keys map to -1 and are skipped.
		static const LUA_option_s keys[] = {{"kind", 0}, {"funct", 1}, {nullptr, 0}};
		while (r.Next(1) > 0) {
			const int key = r.KeyOption(keys, -1);
			if (key == 0)
				c.kind = LUA_NumberToUInt(r.GetNumber());
			else if (key == 1) {
				const char *f = r.GetString();
				// The comparison includes the terminating zero, so 63 characters fit and 64 do
				// not. It also bounds the strcpy below. A refused name leaves `funct` empty, but
				// the check is still added with its kind.
				if (f && strlen(f) >= sizeof(c.funct))
					S_LOG_ERR("_GoL.SetCollideCheckFunc: function name %s is longer than 63 characters: "
					          "the check calls nothing\n",
					          f);
				else if (f)
					strcpy(c.funct, f);
			} else
				r.SkipValue();
		}
		// Closes the entry opened by EnterValue, so that the outer loop goes on with the next
		// entry of the list.
		r.LeaveTable(1);
		checks.push_back(c);
	}
	r.LeaveTable(1);
	lua_settop(L, top);
	g_goGroup.SetChecks(checks);
	return 0;
}

static const luaL_Reg s_functions[] = {{"RemoveObj", luaF_GoL_RemoveObj},
                                       {"RemoveObjId", luaF_GoL_RemoveObjId},
                                       {"Create", luaF_GoL_Create},
                                       {"Destroy", luaF_GoL_Destroy},
                                       {"FrameMove", luaF_GoL_FrameMove},
                                       {"CalcObjectsBBox", luaF_GoL_CalcObjectsBBox},
                                       {"SetCollideCheckFunc", luaF_GoL_SetCollideCheckFunc},
                                       {nullptr, nullptr}};

int luaopen_GoL(lua_State *L)
{
	luaL_openlib(L, "_GoL", s_functions, 0);
	return 0;
}
