// LUA_tableReader.cpp: the table reader's walk over the Lua stack.
// Script host. Every path keeps the stack in the shape the header describes: lua_next is only
// ever called with the current level's own key on top, because lua_next with anything else
// raises "invalid key to 'next'", which would longjmp through the calling native function.
#include "lua/LUA_tableReader.h"
#include "lua/LUA_args.h"

#include <cstdio>

// Stands in the key slot of a level whose items are exhausted (lua_next removed the key) or of
// a level opened over a value that is not a table. No script can make this light userdata.
static char s_endMarker;

LUA_CTableReader::LUA_CTableReader(lua_State *L, int tableIndex, int base)
{
	const int top = lua_gettop(L);
	if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
		tableIndex = top + tableIndex + 1;
	if (base < 0 && base > LUA_REGISTRYINDEX)
		base = top + base + 1;
	state = L;
	startIndex = tableIndex;
	currentIndex = tableIndex;
	baseIndex = base;
	depth = 0;
	more = 1;
	valueType = LUA_TNIL;
	keyName = "";
	status = STATUS_OK;
	lastNumber = 0.0;
	lastPointer = nullptr;
	vec3[0] = vec3[1] = vec3[2] = 0.0f;
	vec4[0] = vec4[1] = vec4[2] = vec4[3] = 0.0f;
	m_hasValue = false;
	m_numText[0] = 0;
}

bool LUA_CTableReader::LevelEnded() const
{
	const int keyIndex = depth == 1 ? baseIndex + 1 : currentIndex + 1;
	return lua_islightuserdata(state, keyIndex) && lua_touserdata(state, keyIndex) == &s_endMarker;
}

void LUA_CTableReader::DropValue()
{
	if (m_hasValue) {
		lua_pop(state, 1);
		m_hasValue = false;
	}
}

bool LUA_CTableReader::Advance()
{
	// A value the caller did not read would be taken for the key.
	DropValue();
	if (depth < 1 || LevelEnded())
		return false;
	lua_settop(state, depth == 1 ? baseIndex + 1 : currentIndex + 1);
	if (lua_next(state, currentIndex)) {
		m_hasValue = true;
		valueType = lua_type(state, -1);
		// Keys that are not strings must not go through lua_tostring: converting a number key
		// in place would break the iteration.
		keyName = lua_type(state, -2) == LUA_TSTRING ? lua_tostring(state, -2) : "__idx";
		return true;
	}
	lua_pushlightuserdata(state, &s_endMarker); // lua_next popped the key: keep the slot
	return false;
}

void LUA_CTableReader::OpenLevel(bool empty)
{
	currentIndex = lua_gettop(state);
	if (empty)
		lua_pushlightuserdata(state, &s_endMarker);
	else
		lua_pushnil(state);
	depth++;
	m_hasValue = false;
}

int LUA_CTableReader::EnterTable()
{
	status = STATUS_OK;
	if (depth == 0) {
		if (!lua_istable(state, startIndex) || !lua_checkstack(state, 2)) {
			status = STATUS_WRONG_TYPE;
			more = 0;
			return 1;
		}
		baseIndex = lua_gettop(state);
		currentIndex = startIndex;
		lua_pushnil(state);
		depth = 1;
		more = 1;
		m_hasValue = false;
		return 0;
	}
	if (!Advance()) {
		status = STATUS_END;
		more = -1;
		keyName = "!endtable";
		return 1;
	}
	if (valueType != LUA_TTABLE || !lua_checkstack(state, 3)) {
		DropValue(); // the key stays: the next read goes on with the following item
		status = STATUS_WRONG_TYPE;
		return 1;
	}
	OpenLevel(false);
	return 0;
}

int LUA_CTableReader::EnterValue()
{
	status = STATUS_OK;
	if (depth == 0) {
		EnterTable();
		return more;
	}
	if (!lua_checkstack(state, 3)) {
		status = STATUS_WRONG_TYPE;
		return more;
	}
	bool empty = false;
	if (!m_hasValue) {
		lua_pushnil(state); // nothing to open: an empty level keeps LeaveTable balanced
		m_hasValue = true;
		empty = true;
	} else if (lua_type(state, -1) != LUA_TTABLE) {
		empty = true;
	}
	if (empty)
		status = STATUS_WRONG_TYPE;
	OpenLevel(empty);
	more = empty ? 0 : 1;
	return more;
}

void LUA_CTableReader::LeaveTable(int keepKey)
{
	(void)keepKey; // the key slot always holds the key or the end marker
	if (depth <= 0) {
		depth = 0;
		status = STATUS_UNDERFLOW;
		return;
	}
	depth--;
	m_hasValue = false;
	status = STATUS_OK;
	if (depth == 0) {
		lua_settop(state, baseIndex);
		currentIndex = startIndex;
		return;
	}
	lua_settop(state, currentIndex - 1); // the parent's key stays
	currentIndex = depth == 1 ? startIndex : currentIndex - 2;
}

int LUA_CTableReader::Next(int quiet)
{
	if (depth == 0)
		return more;
	for (;;) {
		if (Advance()) {
			more = 1;
			return more;
		}
		if (quiet) {
			more = -1;
			status = STATUS_END;
			keyName = "!endtable";
			return -1;
		}
		LeaveTable(1);
		if (depth == 0) {
			more = 0;
			return 0;
		}
	}
}

double LUA_CTableReader::NextNumber()
{
	if (!Advance()) {
		status = STATUS_END;
		return lastNumber;
	}
	lastNumber = lua_tonumber(state, -1);
	DropValue();
	status = STATUS_OK;
	return lastNumber;
}

double LUA_CTableReader::GetNumber()
{
	if (!m_hasValue)
		return 0.0;
	lastNumber = lua_tonumber(state, -1);
	DropValue();
	return lastNumber;
}

const char *LUA_CTableReader::GetStringLen(size_t *len)
{
	const char *text = nullptr;
	size_t n = 0;
	if (m_hasValue) {
		const int type = lua_type(state, -1);
		if (type == LUA_TSTRING) {
			text = lua_tolstring(state, -1, &n); // the table keeps the string alive
		} else if (type == LUA_TNUMBER) {
			// lua_tostring would convert the slot and the text would die with the pop.
			const int w = snprintf(m_numText, sizeof(m_numText), LUA_NUMBER_FMT, lua_tonumber(state, -1));
			text = m_numText;
			n = w > 0 ? (size_t)w : 0;
		}
		lastPointer = text;
		DropValue();
	}
	if (len)
		*len = n;
	return text;
}

const char *LUA_CTableReader::GetString()
{
	return GetStringLen(nullptr);
}

void *LUA_CTableReader::GetUserData()
{
	if (!m_hasValue)
		return nullptr;
	void *p = lua_touserdata(state, -1); // null for nil and every other non-userdata value
	lastPointer = p;
	DropValue();
	return p;
}

void LUA_CTableReader::SkipValue()
{
	if (depth > 0 && !m_hasValue && LevelEnded())
		LeaveTable(1);
	else
		DropValue();
}

float *LUA_CTableReader::GetVec3()
{
	return ReadVec(vec3, 3, true);
}

float *LUA_CTableReader::GetVec4()
{
	return ReadVec(vec4, 4, true);
}

float *LUA_CTableReader::NextVec3()
{
	return ReadVec(vec3, 3, false);
}

float *LUA_CTableReader::NextVec4()
{
	return ReadVec(vec4, 4, false);
}

float *LUA_CTableReader::ReadVec(float *v, int n, bool nested)
{
	if (nested) {
		if (EnterTable()) {
			// The item is no table (or the level has ended): read it as an empty subtable.
			for (int i = 0; i < n; i++)
				v[i] = (float)lastNumber;
			return v;
		}
		for (int i = 0; i < n; i++)
			v[i] = (float)NextNumber();
	} else {
		for (int i = 0; i < n; i++) {
			v[i] = (float)NextNumber();
			if (status != STATUS_OK)
				break;
		}
	}
	LeaveTable(0);
	return v;
}

int LUA_CTableReader::GetFloatArray(int n, float *array)
{
	if (EnterTable())
		return 1;
	NextFloatArray(n, array);
	return 0;
}

int LUA_CTableReader::NextFloatArray(int n, float *array)
{
	for (int i = 0; i < n; i++) {
		const double d = NextNumber();
		if (status != STATUS_OK)
			break;
		array[i] = (float)d;
	}
	LeaveTable(0);
	return 0;
}

bool LUA_CTableReader::GetRange(float *min, float *max)
{
	EnterValue();
	*min = (float)NextNumber();
	if (status == STATUS_OK) {
		const double second = NextNumber();
		*max = status == STATUS_OK ? (float)second : *min;
	}
	LeaveTable(0);
	return true;
}

bool LUA_CTableReader::GetFloatArrayPair(int n, float *a, float *b)
{
	EnterValue();
	if (GetFloatArray(n, a) == 0 && GetFloatArray(n, b) != 0) {
		for (int i = 0; i < n; i++)
			b[i] = a[i];
	}
	LeaveTable(0);
	return true;
}

int LUA_CTableReader::KeyOption(const LUA_option_s *names, int def) const
{
	// Non-string keys read as "__idx" and the end of a level as "!endtable": names never list
	// either, so both give `def`.
	return LUA_FindOption(keyName, names, def);
}
