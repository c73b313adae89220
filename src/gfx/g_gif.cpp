// g_gif.cpp: the GIF to BMP converter (not written yet: every conversion fails).
#include "gfx/g_gif.h"

#include <cstdio>

int GIF_ConvertToBmp(const char *, const char *) { return GIF_CONVERT_FAILED; }

int S_SPrintf256(char *buffer, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	int n = vsnprintf(buffer, 256, format, ap);
	va_end(ap);
	if (n < 0) {
		buffer[0] = 0;
		return 0;
	}
	return n > 255 ? 255 : n;
}
