// LuaF_snd.cpp: the _Snd script library (sound).
// Reads arguments, hands requests to the note table and the sound engine, pushes results. The
// requests are carried out in the next sound frame. Never raises a Lua error: a missing or
// wrong argument reads as 0 (numbers) or an empty name.
#include <cmath>

#include "lua/LUA_args.h"
#include "lua/LUA_libs.h"
#include "lua/LUA_tableReader.h"
#include "snd/snd_main.h"
#include "snd/snd_notes.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

namespace {

// A text, or nil when it is empty.
int PushText(lua_State *L, const char *s)
{
	// The pointer is tested before its first byte is read, so a null text and an empty one both
	// become nil. That matters to scripts: an empty string counts as true in Lua, so only nil lets
	// them test the result with a plain "if".
	if (s && *s)
		lua_pushstring(L, s);
	else
		lua_pushnil(L);
	// Both branches push exactly one value, so the count is right either way and callers can
	// return this result directly as their own.
	return 1;
}

// Group numbers are 0..31; others are refused with a log line.
bool GroupOk(double n, const char *entry)
{
	// The test is made on the double, before any cast: a NaN fails both comparisons, and a value
	// too large for an int never reaches the cast. Fractions inside the range pass and are cut
	// later by the caller, so 31.9 becomes group 31, while -0.5 is refused although a cast would
	// turn it into 0.
	if (n >= 0.0 && n < 32.0)
		return true;
	// `entry` serves only this line; it is the script's name for the function, so the log shows
	// which call had the bad number.
	S_LOG_ERR("_Snd.%s: volume group %f outside 0..31\n", entry, n);
	return false;
}

// Reads a table of "x", "y", "z" (told apart by their first letter) into `v`, keeping the
// components that are missing.
void ReadVec(LUA_CTableReader &r, D3DVECTOR &v)
{
	// Steps into the table held by the key the caller has just read. The LeaveTable at the end
	// closes this level again, so the caller's own loop can go on with its next key.
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName;
		// Setting bit 0x20 turns an ASCII capital into its small letter ('X' is 0x58, 'x' is
		// 0x78), so "X" and "x" are the same key. A key without a name gives 0, which matches none
		// of the three letters and is skipped.
		const char c = k ? (char)(k[0] | 0x20) : 0;
		// Each pass takes the value once, by GetNumber or by SkipValue. A new branch must do the
		// same, or the reader is left standing on a value when Next looks for a key.
		if (c == 'x')
			v.x = LUA_NumberToFloat(r.GetNumber());
		else if (c == 'y')
			v.y = LUA_NumberToFloat(r.GetNumber());
		else if (c == 'z')
			v.z = LUA_NumberToFloat(r.GetNumber());
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

} // namespace

// ---- devices and listener -------------------------------------------------------------------

static int luaF_Snd_EnumDevices(lua_State *L)
{
	g_snd.EnumDevices(g_frame.hWndMain);
	return 0;
}

static int luaF_Snd_AdjustListenerDistance(lua_State *L)
{
	g_sndNotes.AdjustListenerDistance(LUA_ArgFloat(L, 1, 0));
	return 0;
}

static int luaF_Snd_AdjustListenerDoppler(lua_State *L)
{
	g_sndNotes.AdjustListenerDoppler(LUA_ArgFloat(L, 1, 0));
	return 0;
}

static int luaF_Snd_AdjustListenerOrientation(lua_State *L)
{
	// All six numbers are sent on every call: a script that gives only three sets the other three
	// to 0. SetListener is the call that keeps what is left out.
	g_sndNotes.AdjustListenerOrientation(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0), LUA_ArgFloat(L, 6, 0));
	return 0;
}

static int luaF_Snd_AdjustListenerPos(lua_State *L)
{
	g_sndNotes.AdjustListenerPos(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0));
	return 0;
}

static int luaF_Snd_AdjustListenerRolloff(lua_State *L)
{
	g_sndNotes.AdjustListenerRolloff(LUA_ArgFloat(L, 1, 0));
	return 0;
}

static int luaF_Snd_AdjustListenerVel(lua_State *L)
{
	g_sndNotes.AdjustListenerVel(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0));
	return 0;
}

// ---- scheduled note changes -----------------------------------------------------------------

static int luaF_Snd_AdjustNoteFreq(lua_State *L)
{
	// The bool becomes the number 1 or 0, here and in the other calls that answer yes or no. Lua
	// treats 0 as true, so scripts have to compare the result with 1 or 0 instead of testing it
	// directly.
	return LUA_ReturnNumber(L, g_sndNotes.AdjustFreq(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgDword(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteInConAng(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustInConAng(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgDword(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteMaxDist(lua_State *L)
{
	// Argument 3 is a float here, while the frequency, cone angle and mode changes read it as a
	// dword. The reader chosen for each argument has to fit the note table's parameter, so these
	// lines are not interchangeable.
	return LUA_ReturnNumber(L, g_sndNotes.AdjustMaxDist(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteMinDist(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustMinDist(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteMode(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustMode(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgDword(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteOrient(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustOrient(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteOutConAng(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustOutConAng(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgDword(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteOutsideVol(lua_State *L)
{
	// This is the one change in the group whose value goes through LUA_NumberToInt: it is read as
	// a double and then made a signed integer, where its neighbours use LUA_ArgDword or
	// LUA_ArgFloat.
	return LUA_ReturnNumber(L, g_sndNotes.AdjustOutsideVol(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_NumberToInt(LUA_ArgNumber(L, 3, 0))) ? 1 : 0);
}

static int luaF_Snd_AdjustNotePan(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustPan(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNotePos(lua_State *L)
{
	// Argument 2 keeps its place as in the single-value changes; the three components follow as
	// arguments 3 to 5. Orientation and velocity use the same layout.
	return LUA_ReturnNumber(L, g_sndNotes.AdjustPos(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteVel(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustVel(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0), LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0)) ? 1 : 0);
}

static int luaF_Snd_AdjustNoteVol(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.AdjustVol(LUA_ArgDword(L, 1, 0), LUA_ArgFloat(L, 2, 0), LUA_ArgFloat(L, 3, 0)) ? 1 : 0);
}

// ---- note control ---------------------------------------------------------------------------

static int luaF_Snd_Continue(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.Continue(LUA_ArgDword(L, 1, 0)) ? 1 : 0);
}

static int luaF_Snd_ContinueAll(lua_State *L)
{
	g_sndNotes.ContinueAll();
	return 0;
}

static int luaF_Snd_ContinueAllVolId(lua_State *L)
{
	g_sndNotes.ContinueAllVolId(LUA_ArgDword(L, 1, 0));
	return 0;
}

static int luaF_Snd_GetActiveVolId(lua_State *L)
{
	lua_pushnumber(L, g_snd.GetActiveVolId());
	return 1;
}

static int luaF_Snd_GetNoteTime(lua_State *L)
{
	lua_pushnumber(L, g_sndNotes.GetNoteTime(LUA_ArgDword(L, 1, 0)));
	return 1;
}

static int luaF_Snd_GetSampleTime(lua_State *L)
{
	// Takes a sample's name, where GetNoteTime takes a note's number, so the script needs no note
	// to ask for it.
	lua_pushnumber(L, SND_GetSampleTime(LUA_ArgString(L, 1, "")));
	return 1;
}

static int luaF_Snd_IsPlayingId(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.IsPlaying(LUA_ArgDword(L, 1, 0)) ? 1 : 0);
}

static int luaF_Snd_Pause(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.Pause(LUA_ArgDword(L, 1, 0)) ? 1 : 0);
}

static int luaF_Snd_PauseAll(lua_State *L)
{
	g_sndNotes.PauseAll();
	return 0;
}

static int luaF_Snd_PauseAllVolId(lua_State *L)
{
	g_sndNotes.PauseAllVolId(LUA_ArgDword(L, 1, 0));
	return 0;
}

// ---- playing --------------------------------------------------------------------------------

static int luaF_Snd_Play2D(lua_State *L)
{
	// Any number but 0 in argument 3 counts as 1. The last three values are fixed here and are the
	// ones Play2DEx takes from the script. The result goes back as it is, not reduced to 1 or 0 as
	// in the Adjust calls.
	return LUA_ReturnNumber(L, g_sndNotes.Play2D(LUA_ArgString(L, 1, ""), LUA_ArgFloat(L, 2, 0), LUA_ArgNumber(L, 3, 0) != 0.0 ? 1 : 0, 1.0f, 0xFFFFFFFF, 0.0f));
}

static int luaF_Snd_Play2DEx(lua_State *L)
{
	// Arguments left out read as 0, not as the fixed values of Play2D. Called with three
	// arguments, this passes 0 as the fourth value where Play2D passes 1.0, so scripts should give
	// all six.
	return LUA_ReturnNumber(L, g_sndNotes.Play2D(LUA_ArgString(L, 1, ""), LUA_ArgFloat(L, 2, 0), LUA_ArgNumber(L, 3, 0) != 0.0 ? 1 : 0, LUA_ArgFloat(L, 4, 0), LUA_ArgDword(L, 5, 0),
	                                   LUA_ArgFloat(L, 6, 0)));
}

static int luaF_Snd_Play3D(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.Play3D(LUA_ArgString(L, 1, ""), LUA_ArgFloat(L, 2, 0), LUA_ArgNumber(L, 3, 0) != 0.0 ? 1 : 0, 0, 0, 0, 0, 0, 0));
}

static int luaF_Snd_Play3DEx(lua_State *L)
{
	// Arguments 4 to 6 fill the first three of the six trailing values; the last three stay 0.
	// With only three arguments the call is therefore the same as Play3D.
	return LUA_ReturnNumber(L, g_sndNotes.Play3D(LUA_ArgString(L, 1, ""), LUA_ArgFloat(L, 2, 0), LUA_ArgNumber(L, 3, 0) != 0.0 ? 1 : 0, LUA_ArgFloat(L, 4, 0), LUA_ArgFloat(L, 5, 0),
	                                   LUA_ArgFloat(L, 6, 0), 0, 0, 0));
}

static int luaF_Snd_PlayEasy(lua_State *L)
{
	// Equal to Play2D called from the script with the name and two zeros.
	return LUA_ReturnNumber(L, g_sndNotes.Play2D(LUA_ArgString(L, 1, ""), 0.0f, 0, 1.0f, 0xFFFFFFFF, 0.0f));
}

static int PlayOrder(lua_State *L, int count)
{
	// Lua counts arguments from 1, hence the loop bounds. The values are read and dropped; the
	// three entries differ only in how many they read, and none returns a value to the script.
	for (int i = 1; i <= count; i++)
		(void)LUA_ArgNumber(L, i, 0);
	S_LOG_ERR("play order unsuported!\n");
	return 0;
}

static int luaF_Snd_PlayOrderId10(lua_State *L)
{
	return PlayOrder(L, 10);
}

static int luaF_Snd_PlayOrderId3(lua_State *L)
{
	return PlayOrder(L, 3);
}

static int luaF_Snd_PlayOrderId7(lua_State *L)
{
	return PlayOrder(L, 7);
}

// ---- volumes and groups ---------------------------------------------------------------------

static int luaF_Snd_SetActiveVolId(lua_State *L)
{
	// Kept as a double so that GroupOk sees the script's own number; the cast to int comes only
	// after it has passed.
	const double n = LUA_ArgNumber(L, 1, 0);
	// The group is stored as a single bit, so group 5 gives 0x20 and replaces the group chosen
	// before. The range check keeps the shift below 32, beyond which it is undefined, and the
	// unsigned 1 makes group 31 valid. A refused number leaves the old choice in place.
	if (GroupOk(n, "SetActiveVolId"))
		g_snd.m_activeGroupMask = 1u << (int)n;
	return 0;
}

static int luaF_Snd_SetGlobalVolume(lua_State *L)
{
	// Effects volume first, music volume second: SND_AppCreateDevice passes fxVol and musicVol of
	// the settings in this order, by default 70 and 60. Leaving out the second argument sends 0
	// for music; it does not keep the current volume.
	g_snd.SetGlobalVolume(LUA_ArgFloat(L, 1, 0), LUA_ArgFloat(L, 2, 0));
	return 0;
}

static int luaF_Snd_SetListener(lua_State *L)
{
	// Keys the table leaves out keep the listener's current values.
	DS3DLISTENER rec = g_snd.ListenerRecord();
	// DirectSound structures carry their own size, which has to be right before the record is
	// handed over, so it is set here whatever the copied record held.
	rec.dwSize = sizeof rec;
	LUA_CTableReader r(L, 1, lua_gettop(L));
	r.EnterTable();
	enum
	{
		// Starts at 0, so 0 is a real key and cannot also mean "not found"; the lookup below uses
		// -1 for that.
		LK_DISTANCE,
		LK_ROLLOFF,
		LK_DOPPLER,
		LK_POSITION,
		LK_VELOCITY,
		LK_FRONT,
		LK_TOP
	};
	// The names are the field names of DS3DLISTENER. The null entry ends the list and must stay
	// last when keys are added.
	static const LUA_option_s keys[] = {{"flDistanceFactor", LK_DISTANCE}, {"flRolloffFactor", LK_ROLLOFF},
	                                    {"flDopplerFactor", LK_DOPPLER},   {"vPosition", LK_POSITION},
	                                    {"vVelocity", LK_VELOCITY},        {"vOrientFront", LK_FRONT},
	                                    {"vOrientTop", LK_TOP},            {nullptr, 0}};
	while (r.Next(1) > 0) {
		// An unknown key gives -1 and falls to the default branch.
		switch (r.KeyOption(keys, -1)) {
		case LK_DISTANCE: rec.flDistanceFactor = LUA_NumberToFloat(r.GetNumber()); break;
		case LK_ROLLOFF: rec.flRolloffFactor = LUA_NumberToFloat(r.GetNumber()); break;
		case LK_DOPPLER: rec.flDopplerFactor = LUA_NumberToFloat(r.GetNumber()); break;
		// Changes only the components present: with a current position of (1, 2, 3), the table {y
		// = 5} gives (1, 5, 3).
		case LK_POSITION: ReadVec(r, rec.vPosition); break;
		case LK_VELOCITY: ReadVec(r, rec.vVelocity); break;
		case LK_FRONT: ReadVec(r, rec.vOrientFront); break;
		case LK_TOP: ReadVec(r, rec.vOrientTop); break;
		// The value of an unknown key still has to be consumed, or the next call of Next would not
		// start at a key.
		default: r.SkipValue();
		}
	}
	r.LeaveTable(1);
	// Drops whatever the walk left on the stack, back to the reader's base index. This comes after
	// the last use of the reader.
	lua_settop(L, r.baseIndex);
	// The whole record goes over in one call, after the table has been read to its end, so the
	// changes of one script call are handed on together.
	g_sndNotes.SetListener(rec);
	return 0;
}

static int luaF_Snd_SetReverseStereo(lua_State *L)
{
	g_snd.SetReverseStereo(LUA_ArgNumber(L, 1, 0) != 0.0);
	return 0;
}

static int luaF_Snd_SetVolIdChange(lua_State *L)
{
	// Each argument owns one bit, so (1, 0, 1, 0) gives 1 | 4 = 5. The whole mask is replaced: an
	// argument left out reads as 0 and clears its bit, and a script changing one flag must repeat
	// the other three.
	g_snd.m_changeMask = (LUA_ArgNumber(L, 1, 0) != 0.0 ? 1u : 0u) | (LUA_ArgNumber(L, 2, 0) != 0.0 ? 2u : 0u) |
	                     (LUA_ArgNumber(L, 3, 0) != 0.0 ? 4u : 0u) | (LUA_ArgNumber(L, 4, 0) != 0.0 ? 8u : 0u);
	return 0;
}

static int luaF_Snd_SetVolIdVolume(lua_State *L)
{
	const double n = LUA_ArgNumber(L, 1, 0);
	// The check guards the array index as well: only 0 to 31 get through. The factor is stored as
	// given, and a missing second argument stores 0.
	if (GroupOk(n, "SetVolIdVolume"))
		g_snd.m_groupFactor[(int)n] = LUA_ArgFloat(L, 2, 0);
	return 0;
}

// ---- statistics -----------------------------------------------------------------------------

static int luaF_Snd_Stats(lua_State *L)
{
	// The text StatsEmpty returns is dropped here; StatsStr makes the same call and gives the text
	// to the script. The Full, Short, Hdw and Time entries are paired in the same way.
	g_sndNotes.StatsEmpty();
	return 0;
}

static int luaF_Snd_StatsFull(lua_State *L)
{
	g_sndNotes.StatsFull();
	return 0;
}

static int luaF_Snd_StatsHdw(lua_State *L)
{
	g_snd.StatsHdw();
	return 0;
}

static int luaF_Snd_StatsShort(lua_State *L)
{
	g_sndNotes.StatsShort();
	return 0;
}

static int luaF_Snd_StatsStr(lua_State *L)
{
	return PushText(L, g_sndNotes.StatsEmpty());
}

static int luaF_Snd_StatsStrFull(lua_State *L)
{
	return PushText(L, g_sndNotes.StatsFull());
}

static int luaF_Snd_StatsStrHdw(lua_State *L)
{
	return PushText(L, g_snd.StatsHdw());
}

static int luaF_Snd_StatsStrShort(lua_State *L)
{
	return PushText(L, g_sndNotes.StatsShort());
}

static int luaF_Snd_StatsStrSingle(lua_State *L)
{
	// The only statistics entry with an argument, the number of the note to report on; it has no
	// partner that drops the text.
	return PushText(L, g_sndNotes.StatsSingle(LUA_ArgDword(L, 1, 0)));
}

static int luaF_Snd_StatsStrTime(lua_State *L)
{
	return PushText(L, g_snd.StatsTime());
}

static int luaF_Snd_StatsTime(lua_State *L)
{
	g_snd.StatsTime();
	return 0;
}

static int luaF_Snd_Stop(lua_State *L)
{
	return LUA_ReturnNumber(L, g_sndNotes.Stop(LUA_ArgDword(L, 1, 0)) ? 1 : 0);
}

static int luaF_Snd_StopAll(lua_State *L)
{
	g_sndNotes.StopAll();
	return 0;
}

static int luaF_Snd_StopAllVolId(lua_State *L)
{
	g_sndNotes.StopAllVolId(LUA_ArgDword(L, 1, 0));
	return 0;
}

// The left-hand names are what scripts write after "_Snd.", so renaming one breaks the scripts
// that use it, while the C++ names can change freely. The order does not matter, except that the
// null pair must stay last because registration stops there.
static const luaL_Reg s_functions[] = {{"EnumDevices", luaF_Snd_EnumDevices},
                                       {"AdjustListenerDistance", luaF_Snd_AdjustListenerDistance},
                                       {"AdjustListenerDoppler", luaF_Snd_AdjustListenerDoppler},
                                       {"AdjustListenerOrientation", luaF_Snd_AdjustListenerOrientation},
                                       {"AdjustListenerPos", luaF_Snd_AdjustListenerPos},
                                       {"AdjustListenerRolloff", luaF_Snd_AdjustListenerRolloff},
                                       {"AdjustListenerVel", luaF_Snd_AdjustListenerVel},
                                       {"AdjustNoteFreq", luaF_Snd_AdjustNoteFreq},
                                       {"AdjustNoteInConAng", luaF_Snd_AdjustNoteInConAng},
                                       {"AdjustNoteMaxDist", luaF_Snd_AdjustNoteMaxDist},
                                       {"AdjustNoteMinDist", luaF_Snd_AdjustNoteMinDist},
                                       {"AdjustNoteMode", luaF_Snd_AdjustNoteMode},
                                       {"AdjustNoteOrient", luaF_Snd_AdjustNoteOrient},
                                       {"AdjustNoteOutConAng", luaF_Snd_AdjustNoteOutConAng},
                                       {"AdjustNoteOutsideVol", luaF_Snd_AdjustNoteOutsideVol},
                                       {"AdjustNotePan", luaF_Snd_AdjustNotePan},
                                       {"AdjustNotePos", luaF_Snd_AdjustNotePos},
                                       {"AdjustNoteVel", luaF_Snd_AdjustNoteVel},
                                       {"AdjustNoteVol", luaF_Snd_AdjustNoteVol},
                                       {"Continue", luaF_Snd_Continue},
                                       {"ContinueAll", luaF_Snd_ContinueAll},
                                       {"ContinueAllVolId", luaF_Snd_ContinueAllVolId},
                                       {"GetActiveVolId", luaF_Snd_GetActiveVolId},
                                       {"GetNoteTime", luaF_Snd_GetNoteTime},
                                       {"GetSampleTime", luaF_Snd_GetSampleTime},
                                       {"IsPlayingId", luaF_Snd_IsPlayingId},
                                       {"Pause", luaF_Snd_Pause},
                                       {"PauseAll", luaF_Snd_PauseAll},
                                       {"PauseAllVolId", luaF_Snd_PauseAllVolId},
                                       {"Play2D", luaF_Snd_Play2D},
                                       {"Play2DEx", luaF_Snd_Play2DEx},
                                       {"Play3D", luaF_Snd_Play3D},
                                       {"Play3DEx", luaF_Snd_Play3DEx},
                                       {"PlayEasy", luaF_Snd_PlayEasy},
                                       {"PlayOrderId10", luaF_Snd_PlayOrderId10},
                                       {"PlayOrderId3", luaF_Snd_PlayOrderId3},
                                       {"PlayOrderId7", luaF_Snd_PlayOrderId7},
                                       {"SetActiveVolId", luaF_Snd_SetActiveVolId},
                                       {"SetGlobalVolume", luaF_Snd_SetGlobalVolume},
                                       {"SetListener", luaF_Snd_SetListener},
                                       {"SetReverseStereo", luaF_Snd_SetReverseStereo},
                                       {"SetVolIdChange", luaF_Snd_SetVolIdChange},
                                       {"SetVolIdVolume", luaF_Snd_SetVolIdVolume},
                                       {"Stats", luaF_Snd_Stats},
                                       {"StatsFull", luaF_Snd_StatsFull},
                                       {"StatsHdw", luaF_Snd_StatsHdw},
                                       {"StatsShort", luaF_Snd_StatsShort},
                                       {"StatsStr", luaF_Snd_StatsStr},
                                       {"StatsStrFull", luaF_Snd_StatsStrFull},
                                       {"StatsStrHdw", luaF_Snd_StatsStrHdw},
                                       {"StatsStrShort", luaF_Snd_StatsStrShort},
                                       {"StatsStrSingle", luaF_Snd_StatsStrSingle},
                                       {"StatsStrTime", luaF_Snd_StatsStrTime},
                                       {"StatsTime", luaF_Snd_StatsTime},
                                       {"Stop", luaF_Snd_Stop},
                                       {"StopAll", luaF_Snd_StopAll},
                                       {"StopAllVolId", luaF_Snd_StopAllVolId},
                                       {nullptr, nullptr}};
// 57 functions and the closing null pair make 58. Adding or removing an entry means changing the
// number here, which catches a line lost by accident at compile time.
static_assert(sizeof(s_functions) / sizeof(s_functions[0]) == 58, "_Snd has 57 entries");

int luaopen_Snd(lua_State *L)
{
	// Registers the functions in the global table _Snd, with no upvalues. Scripts reach the
	// library through that global, so the function itself reports no results to its caller.
	luaL_openlib(L, "_Snd", s_functions, 0);
	return 0;
}
