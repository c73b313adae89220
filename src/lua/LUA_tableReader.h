// LUA_tableReader.h: LUA_CTableReader, the cursor every script library walks its parameter
// tables with. Script host. Keeps its iteration state on the Lua stack (a table and one key per
// open level) and in a few counters; never allocates on the heap and never raises a Lua error.
// Main thread only, like the state it reads.
#pragma once

#include <lua.hpp>

#include <cstddef>

struct LUA_option_s;

// Stack layout while levels are open (level 1 is the table at startIndex):
//   base, key1 [, value]                  depth 1
//   base, key1, table2, key2 [, value]    depth 2 (table2 at base + 2), each level adds 2.
// A value stays on top from the advance that found it until it is read, dropped or opened.
// A level whose items are exhausted keeps a marker in its key slot, so the stack keeps its
// shape and the level is closed with LeaveTable like any other.
class LUA_CTableReader
{
  public:
	enum
	{
		STATUS_OK = 0,
		STATUS_UNDERFLOW = 1,  // more levels closed than opened
		STATUS_WRONG_TYPE = 2, // a value read as a table was not one (it reads as empty)
		STATUS_END = 3         // the current level has no more items
	};

	// `tableIndex`: the table; `baseIndex`: the stack height above which the reader works,
	// normally both the top (lua_gettop). Negative indexes count from the top.
	LUA_CTableReader(lua_State *L, int tableIndex, int baseIndex);

	// Depth 0: opens the table at startIndex (status 2 and 1 when it is not a table; the
	// reader then reads as an empty table). Deeper: advances the current level and opens the
	// item's value when it is a table. A value that is not a table is dropped (status 2, its
	// key stays, so the next read goes on with the following item); the end of the level gives
	// status 3. Returns 0 when a level was opened, 1 otherwise.
	int EnterTable();
	// Opens the current item's value as a level (depth 0: the start table). A value that is not
	// a table (or no value at all) opens as an empty level with status 2, so the matching
	// LeaveTable stays balanced. Returns more.
	int EnterValue();
	// Closes the current level (its pending value, key and table are dropped). `keepKey` is
	// accepted for callers that know the level's key is gone; the reader knows it too.
	// Closing at depth 0 sets status 1 and changes nothing.
	void LeaveTable(int keepKey);
	// Advances to the next item: valueType and keyName ("__idx" for keys that are not
	// strings) are set and more (non-zero) returned. At the end of the level, with `quiet`:
	// -1, status 3, keyName "!endtable" (the caller then calls LeaveTable). Without `quiet`
	// the level is closed and the parent level advanced; 0 when the outermost level ended.
	// At depth 0 returns more (0 once the walk is over or the table could not be opened).
	int Next(int quiet);
	// Advances and reads the item's value as a number (0 for other values) into lastNumber.
	// At the end (or at depth 0): status 3, lastNumber returned, nothing advanced.
	double NextNumber();

	// Value readers: read the current value and drop it, leaving the key for the next advance.
	// Without a current value they return 0 / null and change nothing.
	double GetNumber();
	// Text of a string value (valid as long as the table holds it) or of a number (valid until
	// the next GetString on this reader); null for other values.
	const char *GetString();
	const char *GetStringLen(size_t *len); // len may be null; 0 for null results
	void *GetUserData();                   // full or light userdata; null otherwise
	// Drops the current value; at the end of a level closes the level.
	void SkipValue();
	// The current key looked up (without regard to case) in `names` (lua/LUA_args.h), so a
	// table reader switches on an enum:
	//   switch (r.KeyOption(postKeys, KEY_NONE)) { case KEY_URL: url = r.GetString(); break; ...
	//   default: r.SkipValue(); }
	// `def` for a key not listed, for keys that are not strings and at the end of a level.
	int KeyOption(const LUA_option_s *names, int def) const;

	// Positional helpers. GetVec3/GetVec4 open the next item (a table) and read 3/4 numbers;
	// slots without a number hold lastNumber. An item that is not a table reads as empty.
	float *GetVec3();
	float *GetVec4();
	// Opens the next item and reads up to n numbers into `array` (slots after the last number
	// read are untouched). 1 when the item could not be opened, else 0.
	int GetFloatArray(int n, float *array);
	// Read 3/4 (or up to n) numbers of the current level, then close it.
	float *NextVec3();
	float *NextVec4();
	int NextFloatArray(int n, float *array);
	// Open the current value and read one or two numbers (one number: max = min). True.
	bool GetRange(float *min, float *max);
	// Open the current value and read two arrays of n numbers; a missing second array copies
	// the first. True.
	bool GetFloatArrayPair(int n, float *a, float *b);

	lua_State *state;
	int startIndex;
	int currentIndex;
	int baseIndex;
	int depth;
	int more;
	int valueType;
	const char *keyName;
	int status;
	double lastNumber;
	const void *lastPointer;
	float vec3[3];
	float vec4[4];

  private:
	bool Advance(); // lua_next on the current level; false at its end (marker pushed)
	bool LevelEnded() const;
	void DropValue();
	void OpenLevel(bool empty); // the value on top becomes the current level
	float *ReadVec(float *v, int n, bool nested);

	bool m_hasValue; // a value of the current level lies on top
	char m_numText[40];
};
