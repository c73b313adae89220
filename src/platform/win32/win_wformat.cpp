// win_wformat.cpp: the Windows-rule printf formatter, one template for 8-bit and UTF-16 output.
// Platform layer (win32). Integers are converted here; floating values go through the C
// library's snprintf with a rebuilt 8-bit directive (then widened), so their digits match it exactly.
#include "platform/win32/win_wformat.h"

#include "platform/win32/win_codepage.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The output: writes while there is room (keeping one unit for the NUL), counts everything.
template <typename CharT> struct Sink
{
	CharT *buf;
	size_t cap; // units available for text (count - 1), 0 when count is 0
	// Length of the whole text, not of what was stored: it keeps growing past `cap`, which lets
	// Format return the size that was needed.
	size_t len = 0;

	void Put(CharT c)
	{
		if (len < cap)
			buf[len] = c;
		++len;
	}
	void Fill(CharT c, int n)
	{
		for (int i = 0; i < n; ++i)
			Put(c);
	}
	template <typename SrcT> void Write(const SrcT *s, size_t n)
	{
		for (size_t i = 0; i < n; ++i)
			Put((CharT)s[i]);
	}
};

// The limit is tested before s[n] is read, so with a precision the text needs no NUL within that
// many units. A negative precision means no limit.
template <typename CharT> size_t StrLen(const CharT *s, int precision)
{
	size_t n = 0;
	while ((precision < 0 || n < (size_t)precision) && s[n])
		++n;
	return n;
}

// The text of a string argument of the other width, converted to CharT.
std::u16string Widen(const char *s)
{
	// The first call only asks for the size. The length passed leaves out the NUL, so none ends up
	// counted in the result.
	int n = MultiByteToWideChar(CP_ACP, 0, s, (int)strlen(s), nullptr, 0);
	std::u16string out(n > 0 ? n : 0, u'\0');
	if (n > 0)
		MultiByteToWideChar(CP_ACP, 0, s, (int)strlen(s), &out[0], n);
	return out;
}

std::string Narrow(const char16_t *s, size_t len)
{
	// Works from `len` alone, so `s` need not be terminated; PutChar relies on this for its single
	// unit.
	int n = len ? WideCharToMultiByte(CP_ACP, 0, s, (int)len, nullptr, 0, nullptr, nullptr) : 0;
	std::string out(n > 0 ? n : 0, '\0');
	if (n > 0)
		WideCharToMultiByte(CP_ACP, 0, s, (int)len, &out[0], n, nullptr, nullptr);
	return out;
}

// One parsed directive. A precision of -1 means none was given, which is not the same as 0: "%d"
// of 0 prints "0", "%.0d" of 0 prints nothing.
struct Directive
{
	bool left = false, plus = false, space = false, alt = false, zero = false;
	int width = 0;
	int precision = -1;
};

// Width is a minimum and never cuts: callers apply the precision to `n` beforehand. The zero flag
// is not looked at, so text is padded with spaces only.
template <typename CharT> void Padded(Sink<CharT> &out, const Directive &sp, const CharT *s, size_t n)
{
	int pad = sp.width > (int)n ? sp.width - (int)n : 0;
	if (!sp.left)
		out.Fill((CharT)' ', pad);
	out.Write(s, n);
	if (sp.left)
		out.Fill((CharT)' ', pad);
}

// One string argument. `wide` tells the argument's width; precision counts output units.
template <typename CharT> void PutString(Sink<CharT> &out, const Directive &sp, const void *arg, bool wide)
{
	static const CharT nullText[] = {'(', 'n', 'u', 'l', 'l', ')'};
	if (!arg) {
		// The precision cuts this text too: "%.3s" of a null pointer prints "(nu".
		size_t n = sp.precision >= 0 && sp.precision < 6 ? (size_t)sp.precision : 6;
		Padded(out, sp, nullText, n);
		return;
	}
	// A two-byte CharT means UTF-16 output. When the argument has the output's width its units are
	// copied as they are, with no code-page conversion.
	const bool same = wide == (sizeof(CharT) == 2);
	if (same) {
		const CharT *s = static_cast<const CharT *>(arg);
		Padded(out, sp, s, StrLen(s, sp.precision));
		return;
	}
	// This is a plain `if`, so both branches compile for both widths. The casts below satisfy the
	// compiler for the branch that does not run; in the one that does, the types have the same
	// size.
	if (sizeof(CharT) == 2) {
		std::u16string w = Widen(static_cast<const char *>(arg));
		size_t n = sp.precision >= 0 && (size_t)sp.precision < w.size() ? sp.precision : w.size();
		Padded(out, sp, reinterpret_cast<const CharT *>(w.data()), n);
	} else {
		// The whole argument is converted before the precision is applied, because the limit
		// counts output bytes, not source units. It must therefore end in a NUL even when a
		// precision is given.
		const char16_t *s = static_cast<const char16_t *>(arg);
		std::string a = Narrow(s, StrLen(s, -1));
		size_t n = sp.precision >= 0 && (size_t)sp.precision < a.size() ? sp.precision : a.size();
		Padded(out, sp, reinterpret_cast<const CharT *>(a.data()), n);
	}
}

template <typename CharT> void PutChar(Sink<CharT> &out, const Directive &sp, unsigned value, bool wide)
{
	const bool same = wide == (sizeof(CharT) == 2);
	if (same) {
		CharT c = (CharT)value;
		Padded(out, sp, &c, 1);
	} else if (sizeof(CharT) == 2) {
		char c[2] = {(char)value, 0};
		std::u16string w = Widen(c);
		Padded(out, sp, reinterpret_cast<const CharT *>(w.data()), w.size());
	} else {
		// Conversion can give more than one byte for this unit; all of them are written and count
		// towards the width.
		char16_t c = (char16_t)value;
		std::string a = Narrow(&c, 1);
		Padded(out, sp, reinterpret_cast<const CharT *>(a.data()), a.size());
	}
}

// Writes, in order: spaces, sign or base prefix, zeros, digits, trailing spaces. The sign comes
// apart from the magnitude, so the digit loop works on unsigned values only.
template <typename CharT>
void PutInteger(Sink<CharT> &out, Directive sp, uint64_t magnitude, bool negative, int base, bool upper,
                bool isSigned)
{
	char digits[72];
	int nd = 0;
	const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	uint64_t v = magnitude;
	// Digits are stored lowest first and written backwards at the end. Zero stores none; its "0"
	// comes from the minimum digit count below.
	while (v) {
		digits[nd++] = set[v % base];
		v /= base;
	}
	// Precision is the minimum digit count; an explicit 0 precision prints nothing for 0.
	int minDigits = sp.precision >= 0 ? sp.precision : 1;
	if (minDigits > 64)
		minDigits = 64;
	int zeros = nd < minDigits ? minDigits - nd : 0;
	char prefix[3] = {0, 0, 0};
	int np = 0;
	if (isSigned) {
		if (negative)
			prefix[np++] = '-';
		else if (sp.plus)
			prefix[np++] = '+';
		else if (sp.space)
			prefix[np++] = ' ';
	}
	// Zero gets no "0x". Octal adds a leading zero only if the precision has not already done so:
	// "%#o" of 8 prints "010".
	if (sp.alt && magnitude != 0) {
		if (base == 16) {
			prefix[np++] = '0';
			prefix[np++] = upper ? 'X' : 'x';
		} else if (base == 8 && zeros == 0) {
			zeros = 1;
		}
	}
	int body = np + zeros + nd;
	int pad = sp.width > body ? sp.width - body : 0;
	// Left alignment or an explicit precision switches zero padding off. For -42, "%05d" prints
	// "-0042" (the sign goes before the padding), while "%05.3d" prints " -042".
	bool zeroPad = sp.zero && !sp.left && sp.precision < 0;
	if (!sp.left && !zeroPad)
		out.Fill((CharT)' ', pad);
	out.Write(prefix, np);
	if (zeroPad)
		out.Fill((CharT)'0', pad);
	out.Fill((CharT)'0', zeros);
	for (int i = nd - 1; i >= 0; --i)
		out.Put((CharT)digits[i]);
	if (sp.left)
		out.Fill((CharT)' ', pad);
}

template <typename CharT> void PutFloat(Sink<CharT> &out, const Directive &sp, double value, char conv)
{
	char narrowFmt[32];
	int n = 0;
	narrowFmt[n++] = '%';
	if (sp.left)
		narrowFmt[n++] = '-';
	if (sp.plus)
		narrowFmt[n++] = '+';
	if (sp.space)
		narrowFmt[n++] = ' ';
	if (sp.alt)
		narrowFmt[n++] = '#';
	if (sp.zero)
		narrowFmt[n++] = '0';
	// Width and precision travel as arguments, so the directive never exceeds ten characters plus
	// its NUL, whatever their values.
	narrowFmt[n++] = '*';
	narrowFmt[n++] = '.';
	narrowFmt[n++] = '*';
	narrowFmt[n++] = conv;
	narrowFmt[n] = 0;
	char small[128];
	int precision = sp.precision; // negative: the conversion's default
	int len = snprintf(small, sizeof(small), narrowFmt, sp.width, precision, value);
	if (len < 0)
		return;
	// snprintf returns the full length even when it had to cut the text, so a result of 128 or
	// more calls for a second pass into a buffer of the exact size.
	if ((size_t)len < sizeof(small)) {
		out.Write(small, (size_t)len);
		return;
	}
	std::string big((size_t)len + 1, '\0');
	snprintf(&big[0], big.size(), narrowFmt, sp.width, precision, value);
	out.Write(big.data(), (size_t)len);
}

// How an integer argument is read from the argument list. Char and Short arrive promoted to int
// and are cut down after reading.
enum class Size
{
	Int,
	Char,
	Short,
	Long32,
	Long64,
	Ptr
};

template <typename CharT> int Format(CharT *buf, size_t count, const CharT *fmt, va_list ap)
{
	// With a count of 0 nothing is ever stored, so `buf` may be null when a caller only wants the
	// length.
	Sink<CharT> out{buf, count ? count - 1 : 0};
	const bool wideOut = sizeof(CharT) == 2;
	const CharT *p = fmt;
	while (*p) {
		if (*p != (CharT)'%') {
			out.Put(*p++);
			continue;
		}
		// Remembers the "%" so that a cut-off or unknown directive can be copied out as it was
		// written.
		const CharT *start = p++;
		Directive sp;
		for (;; ++p) {
			if (*p == (CharT)'-')
				sp.left = true;
			else if (*p == (CharT)'+')
				sp.plus = true;
			else if (*p == (CharT)' ')
				sp.space = true;
			else if (*p == (CharT)'#')
				sp.alt = true;
			else if (*p == (CharT)'0')
				sp.zero = true;
			else
				break;
		}
		if (*p == (CharT)'*') {
			int w = va_arg(ap, int);
			// A negative "*" width means left alignment with the absolute value. INT32_MIN has no
			// positive counterpart in an int, hence the clamp.
			if (w < 0) {
				sp.left = true;
				w = w == INT32_MIN ? INT32_MAX : -w;
			}
			sp.width = w;
			++p;
		} else {
			while (*p >= (CharT)'0' && *p <= (CharT)'9') {
				// Growth stops once nine digits are held, so the int cannot overflow; further
				// digits are still skipped over.
				if (sp.width < 100000000)
					sp.width = sp.width * 10 + (int)(*p - (CharT)'0');
				++p;
			}
		}
		if (*p == (CharT)'.') {
			++p;
			if (*p == (CharT)'*') {
				int pr = va_arg(ap, int);
				sp.precision = pr < 0 ? -1 : pr;
				++p;
			} else {
				// A dot with no digits after it means precision 0, not the default.
				sp.precision = 0;
				while (*p >= (CharT)'0' && *p <= (CharT)'9') {
					if (sp.precision < 100000000)
						sp.precision = sp.precision * 10 + (int)(*p - (CharT)'0');
					++p;
				}
			}
		}
		// Size modifiers. `strWidth`: 0 none, 1 narrow (h), 2 wide (l/w).
		Size size = Size::Int;
		int strWidth = 0;
		if (*p == (CharT)'h') {
			++p;
			strWidth = 1;
			size = Size::Short;
			if (*p == (CharT)'h') {
				++p;
				size = Size::Char;
			}
		} else if (*p == (CharT)'l') {
			++p;
			strWidth = 2;
			size = Size::Long32; // GAP: Windows long is 32 bits
			if (*p == (CharT)'l') {
				++p;
				size = Size::Long64;
			}
		} else if (*p == (CharT)'w') {
			++p;
			strWidth = 2;
		} else if (*p == (CharT)'L' || *p == (CharT)'q' || *p == (CharT)'j') {
			++p; // 64-bit integers; on floating conversions L is a plain double, as on Windows
			size = Size::Long64;
		} else if (*p == (CharT)'z' || *p == (CharT)'t') {
			++p;
			size = Size::Ptr;
		} else if (*p == (CharT)'I') {
			// p[2] is read only after p[1] has matched, so the test cannot run past the format's
			// NUL.
			if (p[1] == (CharT)'6' && p[2] == (CharT)'4') {
				p += 3;
				size = Size::Long64;
			} else if (p[1] == (CharT)'3' && p[2] == (CharT)'2') {
				p += 3;
				size = Size::Long32;
			} else {
				++p;
				size = Size::Ptr;
			}
		}
		const CharT conv = *p;
		// The format ended inside a directive: "50%" prints "50%". This break leaves the main
		// loop, so `p` never steps over the NUL.
		if (!conv) {
			out.Write(start, (size_t)(p - start));
			break;
		}
		++p;
		switch (conv) {
		case 'd':
		case 'i': {
			int64_t v;
			switch (size) {
			case Size::Char:
				v = (signed char)va_arg(ap, int);
				break;
			case Size::Short:
				v = (short)va_arg(ap, int);
				break;
			case Size::Long64:
				v = va_arg(ap, long long);
				break;
			case Size::Ptr:
				v = (int64_t)va_arg(ap, intptr_t);
				break;
			default:
				v = va_arg(ap, int);
				break;
			}
			// Negating as unsigned keeps the lowest int64_t value defined: its magnitude, 2^63,
			// does not fit a signed 64-bit integer.
			uint64_t mag = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
			PutInteger(out, sp, mag, v < 0, 10, false, true);
			break;
		}
		case 'u':
		case 'x':
		case 'X':
		case 'o': {
			uint64_t v;
			switch (size) {
			case Size::Char:
				v = (unsigned char)va_arg(ap, unsigned);
				break;
			case Size::Short:
				v = (unsigned short)va_arg(ap, unsigned);
				break;
			case Size::Long64:
				v = va_arg(ap, unsigned long long);
				break;
			case Size::Ptr:
				v = (uint64_t)va_arg(ap, uintptr_t);
				break;
			default:
				v = va_arg(ap, unsigned);
				break;
			}
			int base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
			PutInteger(out, sp, v, false, base, conv == 'X', false);
			break;
		}
		case 'p': {
			uintptr_t v = (uintptr_t)va_arg(ap, void *);
			Directive ps = sp;
			// Pads to every digit of a pointer: with 8-byte pointers, 0x1234 prints as
			// 0000000000001234.
			ps.precision = (int)(sizeof(void *) * 2);
			ps.alt = false;
			PutInteger(out, ps, v, false, 16, true, false);
			break;
		}
		case 'c':
		case 'C': {
			unsigned v = (unsigned)va_arg(ap, int);
			// Without a size modifier, lower case takes the output's own width and upper case the
			// other one; h, l or w overrides both. The string case below follows the same rule, so
			// "%S" in UTF-16 output expects 8-bit text.
			bool wide = strWidth ? strWidth == 2 : (conv == 'c') == wideOut;
			PutChar(out, sp, v, wide);
			break;
		}
		case 's':
		case 'S': {
			const void *s = va_arg(ap, const void *);
			bool wide = strWidth ? strWidth == 2 : (conv == 's') == wideOut;
			PutString(out, sp, s, wide);
			break;
		}
		case 'f':
		case 'F':
		case 'e':
		case 'E':
		case 'g':
		case 'G':
		case 'a':
		case 'A':
			PutFloat(out, sp, va_arg(ap, double), (char)conv);
			break;
		case '%':
			out.Put((CharT)'%');
			break;
		// The argument is still taken off the list, so later directives read their own.
		case 'n':
			(void)va_arg(ap, void *); // refused: a format must never write to memory
			break;
		default:
			out.Write(start, (size_t)(p - start));
			break;
		}
	}
	// The NUL follows the last stored unit. With a count of 4, "hello" stores "hel" and its NUL,
	// and 5 is returned; a result of `count` or more therefore tells the caller that the text was
	// cut.
	if (count)
		buf[out.len < out.cap ? out.len : out.cap] = 0;
	return out.len > 0x7FFFFFFF ? 0x7FFFFFFF : (int)out.len;
}

} // namespace

int WIN_vsnwprintf(char16_t *buf, size_t count, const char16_t *fmt, va_list args)
{
	if (!fmt) {
		if (count)
			buf[0] = 0;
		return 0;
	}
	// Formatting uses up a copy, so the caller's `args` stays where it was and is still the
	// caller's to end.
	va_list ap;
	va_copy(ap, args);
	int n = Format(buf, count, fmt, ap);
	va_end(ap);
	return n;
}

int WIN_snwprintf(char16_t *buf, size_t count, const char16_t *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int n = WIN_vsnwprintf(buf, count, fmt, ap);
	va_end(ap);
	return n;
}

int WIN_vsnprintf(char *buf, size_t count, const char *fmt, va_list args)
{
	if (!fmt) {
		if (count)
			buf[0] = 0;
		return 0;
	}
	// As in the UTF-16 version, only the copy is advanced; the type of `buf` selects the 8-bit
	// Format.
	va_list ap;
	va_copy(ap, args);
	int n = Format(buf, count, fmt, ap);
	va_end(ap);
	return n;
}

int WIN_snprintf(char *buf, size_t count, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int n = WIN_vsnprintf(buf, count, fmt, ap);
	va_end(ap);
	return n;
}
