// win_clipboard.cpp: clipboard over SDL (UTF-8 held by SDL, UTF-16 blocks here), global memory
// blocks with a header, and two user-interface settings.
#include "platform/win32/win_clipboard.h"
#include "platform/win32/win_codepage.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

// Carries text between callers' UTF-16 memory blocks and SDL's UTF-8 clipboard. A block is one
// heap allocation with a header in front; its handle is the address just past that header, so
// size, free and lock step back to it and check its mark. Setting converts a block into SDL's copy
// and frees it, while getting builds a new block that stays owned here. Emptying, setting and
// getting all fail until OpenClipboard has succeeded.
const uint32_t kBlockMagic = 0x47424c4b; // "GBLK"

struct Block
{
	uint32_t magic;
	size_t size;
	// data follows
};

Block *BlockOf(HGLOBAL h)
{
	if (!h)
		return nullptr;
	Block *b = (Block *)((char *)h - sizeof(Block));
	return b->magic == kBlockMagic ? b : nullptr;
}

bool clipOpen = false;
HGLOBAL clipRead = nullptr; // the block GetClipboardData handed out, freed at close

} // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
	// The 2 GiB cap keeps the sum with the header from overflowing and a block's count of UTF-16
	// units within an int.
	if (bytes > ((size_t)1 << 31))
		return nullptr;
	Block *b = (Block *)((flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(Block) + bytes)
	                                             : std::malloc(sizeof(Block) + bytes));
	if (!b)
		return nullptr;
	b->magic = kBlockMagic;
	b->size = bytes;
	return (char *)b + sizeof(Block);
}

// The handle already is the data's address, so locking only checks the mark.
void *GlobalLock(HGLOBAL h) { return BlockOf(h) ? h : nullptr; }

BOOL GlobalUnlock(HGLOBAL h) { return FALSE; } // no lock count is kept: "no longer locked"

HGLOBAL GlobalFree(HGLOBAL h)
{
	Block *b = BlockOf(h);
	if (!b)
		return h;
	b->magic = 0;
	std::free(b);
	return nullptr;
}

size_t GlobalSize(HGLOBAL h)
{
	Block *b = BlockOf(h);
	return b ? b->size : 0;
}

BOOL OpenClipboard(HWND)
{
	if (clipOpen)
		return FALSE;
	clipOpen = true;
	return TRUE;
}

BOOL CloseClipboard()
{
	if (!clipOpen)
		return FALSE;
	clipOpen = false;
	if (clipRead) {
		GlobalFree(clipRead);
		clipRead = nullptr;
	}
	return TRUE;
}

BOOL EmptyClipboard()
{
	if (!clipOpen)
		return FALSE;
	SDL_SetClipboardText("");
	return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
	Block *b = BlockOf(hMem);
	if (!clipOpen || uFormat != CF_UNICODETEXT || !b)
		return nullptr;
	const char16_t *w = (const char16_t *)hMem;
	int units = 0;
	// The block's size bounds the scan, so unterminated text ends with the block: 6 bytes hold at
	// most 3 units.
	const int maxUnits = (int)(b->size / sizeof(char16_t));
	while (units < maxUnits && w[units])
		++units;
	// The first conversion only measures; the second fills a buffer of that size, with one byte
	// more for the terminator.
	int need = units ? WideCharToMultiByte(CP_UTF8, 0, w, units, nullptr, 0, nullptr, nullptr) : 0;
	char *utf8 = (char *)std::malloc((size_t)need + 1);
	if (!utf8)
		return nullptr;
	if (need)
		WideCharToMultiByte(CP_UTF8, 0, w, units, utf8, need, nullptr, nullptr);
	utf8[need] = 0;
	const int rc = SDL_SetClipboardText(utf8);
	std::free(utf8);
	if (rc != 0)
		return nullptr; // the caller keeps the block
	GlobalFree(hMem);   // the clipboard owns the block now: its text lives in SDL's copy
	return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
	if (!clipOpen || uFormat != CF_UNICODETEXT || !SDL_HasClipboardText())
		return nullptr;
	char *utf8 = SDL_GetClipboardText();
	if (!utf8)
		return nullptr;
	const int len = (int)std::strlen(utf8);
	int units = len ? MultiByteToWideChar(CP_UTF8, 0, utf8, len, nullptr, 0) : 0;
	// The extra zeroed unit is the terminator: "é" is 2 bytes of UTF-8 but 1 unit, so its block
	// takes 4 bytes.
	HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, ((size_t)units + 1) * sizeof(char16_t));
	if (h && units)
		MultiByteToWideChar(CP_UTF8, 0, utf8, len, (char16_t *)h, units);
	SDL_free(utf8);
	// Only one block is remembered, so a second read frees the one handed out before.
	if (clipRead)
		GlobalFree(clipRead);
	clipRead = h;
	return h;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
	return (format == CF_UNICODETEXT || format == CF_TEXT) && SDL_HasClipboardText();
}

UINT GetCaretBlinkTime() { return 530; }

BOOL SystemParametersInfoW(UINT uiAction, UINT, void *pvParam, UINT)
{
	if (uiAction == SPI_GETWHEELSCROLLLINES && pvParam) {
		*(UINT *)pvParam = 3;
		return TRUE;
	}
	return FALSE;
}
