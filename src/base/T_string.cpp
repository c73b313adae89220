// T_string.cpp: TCString and TCStringW, except the code-page conversions (T_stringconv.cpp),
// which stay apart so that code using only the plain strings does not link the converter.
#include "base/T_string.h"

#include "base/T_memalloc.h"

#include <cstring>

// Owns text through one pointer per string, taken from and returned to g_memString. Set and
// SetBytes build the new buffer first, then Free the old one and keep the copy, so a failed
// allocation leaves the string empty, not stale. Appending joins both parts in a temporary buffer
// and hands it to Set. A null pointer and a held empty text both have length 0, but Compare tells
// them apart.
unsigned T_StrLenW(const char16_t *text)
{
	unsigned n = 0;
	if (text)
		while (text[n])
			n++;
	return n;
}

// Takes bytes and UTF-16 units alike, widened to unsigned. Letters outside A to Z pass unchanged,
// whatever the locale.
static inline unsigned FoldA(unsigned c)
{
	return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// ---------------------------------------------------------------- TCString

TCString::TCString(const char *bytes, int n)
{
	if (!bytes)
		return;
	if (n < 0)
		n = 0;
	m_text = (char *)g_memString.Malloc(n + 1);
	if (!m_text)
		return;
	std::memcpy(m_text, bytes, (size_t)n);
	m_text[n] = 0;
}

void TCString::Free()
{
	if (m_text) {
		g_memString.Free(m_text);
		m_text = nullptr;
	}
}

bool TCString::Set(const char *text)
{
	// The new copy is made before the old buffer goes, so `text` may be this string's own.
	char *copy = nullptr;
	bool ok = true;
	if (text && *text) {
		const size_t n = std::strlen(text) + 1;
		copy = (char *)g_memString.Malloc((int)n);
		if (copy)
			std::memcpy(copy, text, n);
		else
			ok = false;
	}
	Free();
	m_text = copy;
	return ok;
}

TCString &TCString::operator=(TCString &&other) noexcept
{
	if (this != &other) {
		Free();
		m_text = other.m_text;
		// Leaves one owner, so the other string's destructor does not free the buffer again.
		other.m_text = nullptr;
	}
	return *this;
}

unsigned TCString::Len() const
{
	return m_text ? (unsigned)std::strlen(m_text) : 0;
}

int TCString::Compare(const char *text) const
{
	if (!m_text || !text)
		return 0;
	const unsigned char *a = (const unsigned char *)m_text;
	const unsigned char *b = (const unsigned char *)text;
	for (;; a++, b++) {
		const unsigned ca = FoldA(*a), cb = FoldA(*b);
		if (ca != cb)
			return ca < cb ? -1 : 1;
		// Both sides are equal here, so one zero means both texts ended together.
		if (!ca)
			return 0;
	}
}

TCString &TCString::operator+=(const TCString &other)
{
	// Both lengths and copies are taken before this string changes, so it can be appended to
	// itself: "ab" gives n1 = n2 = 2, a 5-byte request and "abab".
	const unsigned n1 = Len(), n2 = other.Len();
	char *tmp = (char *)g_memString.Malloc((int)(n1 + n2 + 1));
	if (!tmp)
		return *this;
	if (n1)
		std::memcpy(tmp, m_text, n1);
	if (n2)
		std::memcpy(tmp + n1, other.m_text, n2);
	tmp[n1 + n2] = 0;
	Set(tmp);
	g_memString.Free(tmp);
	return *this;
}

int TCString::Find(const TCString &sub, unsigned from, unsigned to) const
{
	const unsigned n = Len();
	if (from >= n || to < from)
		return -1;
	// The check above has ruled out n = 0, so n - 1 cannot wrap and m_text is not null.
	if (to == 0xFFFFFFFFu)
		to = n - 1;
	const char *pat = sub.m_text;
	if (!pat || !*pat)
		return -1;
	// Only the start is bounded by `to`: "ca" in "abcabc" with from 0 and to 2 is found at 2.
	for (unsigned i = from; i <= to && i < n; i++) {
		unsigned j = 0;
		// The text's NUL never equals a pattern byte, so a match cannot run past the end.
		while (pat[j] && m_text[i + j] == pat[j])
			j++;
		if (!pat[j])
			return (int)i;
	}
	return -1;
}

// ---------------------------------------------------------------- TCStringW

TCStringW::TCStringW(const void *bytes, unsigned byteCount)
{
	SetBytes(bytes, byteCount);
	// SetBytes leaves null for a zero count; one NUL unit makes it a held empty text.
	if (bytes && !byteCount) {
		m_text = (char16_t *)g_memString.Malloc(2);
		if (m_text)
			m_text[0] = 0;
	}
}

void TCStringW::Free()
{
	if (m_text) {
		g_memString.Free(m_text);
		m_text = nullptr;
	}
}

bool TCStringW::Set(const char16_t *text)
{
	char16_t *copy = nullptr;
	bool ok = true;
	if (text && *text) {
		const size_t bytes = ((size_t)T_StrLenW(text) + 1) * sizeof(char16_t);
		copy = (char16_t *)g_memString.Malloc((int)bytes);
		if (copy)
			std::memcpy(copy, text, bytes);
		else
			ok = false;
	}
	Free();
	m_text = copy;
	return ok;
}

bool TCStringW::SetBytes(const void *bytes, unsigned byteCount)
{
	char16_t *copy = nullptr;
	if (bytes && byteCount) {
		copy = (char16_t *)g_memString.Malloc((int)(byteCount + 2));
		if (copy) {
			std::memcpy(copy, bytes, byteCount);
			// With byteCount 5, 7 bytes are requested and unit 2 (bytes 4 and 5) becomes the NUL,
			// overwriting the odd byte.
			copy[byteCount / 2] = 0; // an odd last byte is dropped
		}
	}
	Free();
	m_text = copy;
	return copy != nullptr;
}

TCStringW &TCStringW::operator=(TCStringW &&other) noexcept
{
	if (this != &other) {
		Free();
		m_text = other.m_text;
		other.m_text = nullptr;
	}
	return *this;
}

unsigned TCStringW::Len() const
{
	return T_StrLenW(m_text);
}

int TCStringW::Compare(const char16_t *text) const
{
	if (!m_text || !text)
		return 0;
	const char16_t *a = m_text, *b = text;
	for (;; a++, b++) {
		// Surrogates compare as plain units, so a pair sorts before U+E000.
		const unsigned ca = FoldA(*a), cb = FoldA(*b);
		if (ca != cb)
			return ca < cb ? -1 : 1;
		if (!ca)
			return 0;
	}
}
