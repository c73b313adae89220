// g_gif.h: the GIF to BMP converter: reads the first image of a GIF file (colour maps,
// extensions, LZW data, interlacing) and writes it as an 8-bit palettised bottom-up BMP.
// Subsystem: resources. One conversion at a time, main thread only. Failures are logged as
// error lines with the reader's messages ("not a GIF file", "error reading image", ...).
#pragma once

#include <cstdarg>
#include <cstddef>

// Results of GIF_ConvertToBmp.
enum
{
	GIF_CONVERT_OK = 0,          // the BMP was written
	GIF_CONVERT_NO_SOURCE = 1,   // the source cannot be opened
	GIF_CONVERT_NO_TARGET = 2,   // the target cannot be created
	GIF_CONVERT_FAILED = 3,      // the source is no readable GIF (what was written stays on disk)
};

// Converts the GIF `src` (8-bit path) into the BMP `dst`. The target is created only after the
// source has opened. Returns one of GIF_CONVERT_*.
int GIF_ConvertToBmp(const char *src, const char *dst);

// Formats into a 256-byte buffer; output that does not fit is cut at 255 characters and the
// buffer always ends with a terminator. Returns the number of characters stored.
int S_SPrintf256(char *buffer, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
