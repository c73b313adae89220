// win_codepage.cpp: MultiByteToWideChar / WideCharToMultiByte over iconv.
// Platform layer (win32). Depends on iconv and the C locale functions only.
// The whole text is converted into a scratch buffer first, so a destination that is too small is
// detected before anything is written; buffers are sized from the converter's output.
#include "platform/win32/win_codepage.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>

namespace {

// GAP: Windows has a fixed ANSI code page; here it is the encoding of the user's locale. The
// locale is taken once, on the first conversion (or first name query), and only LC_CTYPE is set,
// so number formatting (LC_NUMERIC, which Lua relies on) stays "C".
std::string AnsiCodeSet()
{
	setlocale(LC_CTYPE, "");
	const char *cs = nl_langinfo(CODESET);
	std::string name = (cs && *cs) ? cs : "UTF-8";
	// GAP: with no locale configured (the "C"/"POSIX" locale) glibc reports ASCII, which would turn
	// every non-ASCII character into '?'. UTF-8 is a superset of ASCII, so nothing ASCII changes
	// and nothing else is lost.
	if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
		name = "UTF-8";
	return name;
}

const std::string &AnsiName()
{
	static const std::string name = AnsiCodeSet(); // thread-safe, once
	return name;
}

std::string CodeSetOf(UINT codePage)
{
	if (codePage == CP_ACP)
		return AnsiName();
	if (codePage == CP_UTF8)
		return "UTF-8";
	if (codePage == 20127)
		return "ASCII";
	if (codePage == 28591)
		return "ISO-8859-1";
	return "CP" + std::to_string(codePage); // 1250, 1252, 866...: iconv knows them as CPnnnn
}

const char *Utf16Name()
{
	const uint16_t probe = 1;
	return *reinterpret_cast<const uint8_t *>(&probe) ? "UTF-16LE" : "UTF-16BE";
}

// Opening a converter costs more than a short conversion, so each thread keeps its last few.
struct ConverterCache
{
	struct Slot
	{
		std::string from, to;
		iconv_t cd = (iconv_t)-1;
	};
	Slot slot[4];
	int next = 0;
	~ConverterCache()
	{
		for (Slot &s : slot)
			if (s.cd != (iconv_t)-1)
				iconv_close(s.cd);
	}
};

iconv_t Open(const char *from, const char *to)
{
	thread_local ConverterCache cache;
	for (ConverterCache::Slot &s : cache.slot)
		if (s.cd != (iconv_t)-1 && s.from == from && s.to == to) {
			iconv(s.cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
			return s.cd;
		}
	iconv_t cd = iconv_open(to, from);
	if (cd == (iconv_t)-1)
		return cd;
	ConverterCache::Slot &s = cache.slot[cache.next];
	cache.next = (cache.next + 1) % 4;
	if (s.cd != (iconv_t)-1)
		iconv_close(s.cd);
	s.from = from;
	s.to = to;
	s.cd = cd;
	return cd;
}

// Converts `inBytes` bytes at `in` from `from` to `to`. Invalid or unmappable input units are
// skipped (`unit` bytes at a time) and replaced by `repl` (`replLen` bytes). False when iconv
// cannot open the pair.
bool Convert(const char *from, const char *to, const char *in, size_t inBytes, size_t unit, const char *repl,
             size_t replLen, std::string &out, bool *replaced = nullptr)
{
	iconv_t cd = Open(from, to);
	if (cd == (iconv_t)-1)
		return false;
	out.clear();
	char chunk[1024];
	char *src = const_cast<char *>(in);
	size_t left = inBytes;
	while (left > 0) {
		char *dst = chunk;
		size_t room = sizeof(chunk);
		size_t r = iconv(cd, &src, &left, &dst, &room);
		out.append(chunk, dst - chunk);
		if (r != (size_t)-1)
			break;
		if (errno == E2BIG)
			continue;
		if (errno == EINVAL) { // a sequence cut off by the end of the input: one replacement
			out.append(repl, replLen);
			if (replaced)
				*replaced = true;
			break;
		}
		// EILSEQ (invalid or unmappable): replace one unit.
		// A UTF-16 surrogate pair the target lacks is one character: skip both units.
		size_t skip = unit < left ? unit : left;
		if (unit == 2 && left >= 4) {
			uint16_t a, b;
			memcpy(&a, src, 2);
			memcpy(&b, src + 2, 2);
			if (a >= 0xD800 && a < 0xDC00 && b >= 0xDC00 && b < 0xE000)
				skip = 4;
		}
		out.append(repl, replLen);
		if (replaced)
			*replaced = true;
		src += skip;
		left -= skip;
		iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state after the error
	}
	// Flush any shift state (stateful encodings).
	char *dst = chunk;
	size_t room = sizeof(chunk);
	iconv(cd, nullptr, nullptr, &dst, &room);
	out.append(chunk, dst - chunk);
	return true;
}

size_t Strlen16(const char16_t *s)
{
	size_t n = 0;
	while (s[n])
		++n;
	return n;
}

} // namespace

const char *WIN_AnsiCodeSetName()
{
	return AnsiName().c_str();
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char *src, int srcLen, char16_t *dst, int dstLen)
{
	if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
		return 0;
	size_t bytes = srcLen == -1 ? strlen(src) + 1 : (size_t)srcLen;
	const char16_t fffd = 0xFFFD;
	std::string out;
	if (!Convert(CodeSetOf(codePage).c_str(), Utf16Name(), src, bytes, 1,
	             reinterpret_cast<const char *>(&fffd), 2, out))
		return 0;
	size_t units = out.size() / 2;
	if (units > 0x7FFFFFFF)
		return 0;
	if (dstLen == 0)
		return (int)units;
	if (units > (size_t)dstLen)
		return 0;
	memcpy(dst, out.data(), units * 2);
	return (int)units;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t *src, int srcLen, char *dst, int dstLen,
                        const char *defaultChar, BOOL *usedDefault)
{
	if (usedDefault)
		*usedDefault = FALSE;
	if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
		return 0;
	size_t units = srcLen == -1 ? Strlen16(src) + 1 : (size_t)srcLen;
	std::string out;
	bool replaced = false;
	if (!Convert(Utf16Name(), CodeSetOf(codePage).c_str(), reinterpret_cast<const char *>(src), units * 2, 2,
	             "?", 1, out, &replaced))
		return 0;
	if (usedDefault)
		*usedDefault = replaced ? TRUE : FALSE;
	if (out.size() > 0x7FFFFFFF)
		return 0;
	if (dstLen == 0)
		return (int)out.size();
	if (out.size() > (size_t)dstLen)
		return 0;
	memcpy(dst, out.data(), out.size());
	return (int)out.size();
}
