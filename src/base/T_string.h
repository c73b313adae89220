// T_string.h: TCString (8-bit text) and TCStringW (UTF-16 text, char16_t).
// Foundation library; buffers come from g_memString. One pointer each, null when empty; every
// change allocates an exact-size buffer. 8-bit text is in the ANSI code page (the process
// locale's encoding). No lock: one thread at a time, like g_memString.
#pragma once

#include <cstddef>

class TCString
{
  public:
	TCString() = default;
	TCString(std::nullptr_t) {}
	TCString(const char *text) { Set(text); } // as Set(text)
	TCString(const TCString &other) { Set(other.m_text); }
	TCString(TCString &&other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
	// Null `bytes`: empty. Otherwise always a buffer: the first n bytes as they are (NULs
	// included), then a NUL; n <= 0 gives a held empty text.
	TCString(const char *bytes, int n);
	// UTF-16 text converted to the ANSI code page; the buffer is sized by the converter, so
	// nothing is cut. Null: empty; otherwise always a buffer (possibly an empty text).
	TCString(const char16_t *text);
	// The first n units converted, as above (n <= 0: a held empty text).
	TCString(const char16_t *text, int n);
	~TCString() { Free(); }

	// Gives the buffer back to g_memString; the string is empty.
	void Free();
	// Null or "" -> empty, true. Otherwise a copy of the text, true; false (and empty) when
	// the pool gives no buffer. `text` may point into this string's own buffer.
	bool Set(const char *text);
	bool Set(const TCString &other) { return Set(other.m_text); }
	TCString &operator=(const char *text)
	{
		Set(text);
		return *this;
	}
	TCString &operator=(const TCString &other)
	{
		Set(other.m_text);
		return *this;
	}
	TCString &operator=(TCString &&other) noexcept;

	// The text, or null when empty. Valid until the next change.
	const char *Str() const { return m_text; }
	// Length in bytes, 0 when empty.
	unsigned Len() const;
	// Case-insensitive (ASCII letters folded to lower case, then unsigned bytes): <0, 0, >0.
	// 0 whenever either side is empty (null); a held empty text compares as "".
	int Compare(const TCString &other) const { return Compare(other.m_text); }
	int Compare(const char *text) const;
	// Appends `other`; the string is unchanged when the pool gives no buffer.
	TCString &operator+=(const TCString &other);
	// Index of the first case-sensitive occurrence of `sub` starting in [from, to] (to may
	// run past the end; 0xFFFFFFFF means the last character), or -1. A match may extend past
	// `to`. An empty string or an empty `sub` gives -1.
	int Find(const TCString &sub, unsigned from, unsigned to) const;

  private:
	char *m_text = nullptr;
};

class TCStringW
{
  public:
	TCStringW() = default;
	TCStringW(std::nullptr_t) {}
	TCStringW(const char16_t *text) { Set(text); } // as Set(text)
	TCStringW(const TCStringW &other) { Set(other.m_text); }
	TCStringW(TCStringW &&other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
	// 8-bit ANSI-code-page text converted to UTF-16 (buffer sized by the converter). Null:
	// empty; otherwise always a buffer, "" giving a held empty text.
	TCStringW(const char *text);
	// Raw little-endian UTF-16 bytes as scripts hand them over. Null: empty. Otherwise a
	// buffer of byteCount + 2 bytes ending in a NUL unit at byteCount rounded down to even
	// (an odd last byte is dropped); byteCount 0 gives a held empty text.
	TCStringW(const void *bytes, unsigned byteCount);
	~TCStringW() { Free(); }

	void Free();
	// As TCString::Set, in units.
	bool Set(const char16_t *text);
	bool Set(const TCStringW &other) { return Set(other.m_text); }
	// As the byte constructor, but null `bytes` or byteCount 0 -> empty and false (also false
	// and empty when the pool gives no buffer).
	bool SetBytes(const void *bytes, unsigned byteCount);
	TCStringW &operator=(const char16_t *text)
	{
		Set(text);
		return *this;
	}
	TCStringW &operator=(const TCStringW &other)
	{
		Set(other.m_text);
		return *this;
	}
	TCStringW &operator=(TCStringW &&other) noexcept;

	const char16_t *Str() const { return m_text; }
	// Length in UTF-16 units, 0 when empty.
	unsigned Len() const;
	// As TCString::Compare, over 16-bit units.
	int Compare(const TCStringW &other) const { return Compare(other.m_text); }
	int Compare(const char16_t *text) const;

  private:
	char16_t *m_text = nullptr;
};

// Length in units of a NUL-terminated UTF-16 text (0 for null).
unsigned T_StrLenW(const char16_t *text);
