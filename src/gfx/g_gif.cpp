// g_gif.cpp: the GIF to BMP converter: GIF reader (header, colour maps, extensions, LZW data,
// interlacing) and the 8-bit palettised bottom-up BMP writer; S_SPrintf256.
// Subsystem: resources. Depends on the log (dbg_console) and the path bridge of the platform
// layer. One conversion's state lives in one GifReader; main thread only. The pixel area of the
// BMP is reserved by extending the file (zero bytes), so a hostile header costs no writes.
#include "gfx/g_gif.h"

#include "platform/win32/win_codepage.h"
#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

int S_SPrintf256(char *buffer, const char *format, ...)
{
	va_list ap;
	va_start(ap, format);
	const int n = vsnprintf(buffer, 256, format, ap);
	va_end(ap);
	if (n < 0) {
		buffer[0] = 0;
		return 0;
	}
	return n > 255 ? 255 : n;
}

namespace {

const int kMaxLzwBits = 12;
const int kTableSize = 1 << kMaxLzwBits; // 4096

void GIF_Error(const char *text) { S_ConsolePrintfE("%s\n", text); }

struct BmpPalette
{
	uint8_t entry[256][4]; // blue, green, red, 0
};

class GifReader
{
  public:
	GifReader(FILE *in, FILE *out) : m_in(in), m_out(out) {}
	~GifReader() { free(m_pixels); }
	int Read(int wanted);

  private:
	bool ReadBytes(void *p, size_t n) { return fread(p, 1, n, m_in) == n; }
	int ReadColorMap(int count, BmpPalette &map);
	int SkipExtension(int label);
	int ReadDataBlock(uint8_t *buf);
	int ReadCode(int codeSize, bool init);
	int LzwDecodeByte(bool init, int inputCodeSize);
	int ReadImage(int width, int height, const BmpPalette &map, int colours, bool interlaced, bool ignore);
	bool BmpWrite(int width, int height, int colours, const BmpPalette &map);
	void ResetTables();

	FILE *m_in, *m_out;
	// Screen descriptor.
	int m_width = 0, m_height = 0, m_colourMapSize = 0, m_colourResolution = 0, m_background = 0, m_aspect = 0;
	BmpPalette m_global = {}, m_local = {};
	// LZW decoder.
	int m_table[2][kTableSize] = {};
	int m_stack[kTableSize * 2] = {};
	int m_sp = 0;
	int m_firstCode = 0, m_oldCode = 0, m_clearCode = 0, m_endCode = 0;
	int m_codeSize = 0, m_setCodeSize = 0, m_maxCode = 0, m_maxCodeSize = 0;
	bool m_fresh = false;
	// Code reader.
	uint8_t m_buf[280] = {};
	int m_curBit = 0, m_lastBit = 0, m_lastByte = 0;
	bool m_done = false;
	bool m_zeroBlock = false;
	// Graphic control (read, not used).
	int m_disposal = 0, m_inputFlag = 0, m_delay = 0, m_transparent = -1;
	// BMP.
	uint32_t m_rowSize = 0;
	int64_t m_fileSize = 0;
	uint8_t *m_pixels = nullptr; // the pixel area in memory when it is small enough, else null
	int64_t m_touchedLo = 0, m_touchedHi = 0; // the part of m_pixels rows were written to
	void WriteRow(const uint8_t *row, int y);
	void FlushPixels();
};

uint32_t BMP_RowSize(int width, int bitsPerPixel) { return (uint32_t)(((int64_t)width * bitsPerPixel + 31) / 32 * 4); }

void Put16(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)v;
	p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t *p, uint32_t v)
{
	Put16(p, v);
	Put16(p + 2, v >> 16);
}

int GifReader::ReadColorMap(int count, BmpPalette &map)
{
	memset(&map, 0, sizeof map); // entries past the map in use are written as zeros
	for (int i = 0; i < count; ++i) {
		uint8_t rgb[3];
		if (!ReadBytes(rgb, 3)) {
			GIF_Error("bad colormap");
			return -1;
		}
		map.entry[i][0] = rgb[2];
		map.entry[i][1] = rgb[1];
		map.entry[i][2] = rgb[0];
		map.entry[i][3] = 0;
	}
	return 0;
}

int GifReader::ReadDataBlock(uint8_t *buf)
{
	uint8_t count;
	if (!ReadBytes(&count, 1))
		return -1;
	m_zeroBlock = count == 0;
	if (count && !ReadBytes(buf, count))
		return -1;
	return count;
}

int GifReader::SkipExtension(int label)
{
	uint8_t buf[256] = {};
	switch (label) {
	case 0x01: // plain text
	case 0xFE: // comment
	case 0xFF: // application
		break;
	case 0xF9: // graphic control
		if (ReadDataBlock(buf) > 0) {
			m_disposal = (buf[0] >> 2) & 7;
			m_inputFlag = (buf[0] >> 1) & 1;
			m_delay = buf[1] | buf[2] << 8;
			if (buf[0] & 1)
				m_transparent = buf[3];
		}
		break;
	default:
		S_SPrintf256((char *)buf, "UNKNOWN (0x%02x)", label);
		break;
	}
	if (m_zeroBlock && label == 0xF9)
		return 0;
	while (ReadDataBlock(buf) > 0) {
	}
	return 0;
}

int GifReader::ReadCode(int codeSize, bool init)
{
	if (init) {
		m_curBit = m_lastBit = 0;
		m_lastByte = 0;
		m_done = false;
		return 0;
	}
	if (m_curBit + codeSize >= m_lastBit) {
		if (m_done) {
			if (m_curBit >= m_lastBit) {
				GIF_Error("ran off the end of my bits");
				return -100;
			}
			return -1;
		}
		// The unread bytes move to the front and data blocks follow them until the code is
		// whole: encoders may cut the data into blocks shorter than a code (down to one byte).
		do {
			const int from = (m_curBit >> 3) < m_lastByte ? m_curBit >> 3 : m_lastByte;
			const int keep = m_lastByte - from;
			memmove(m_buf, m_buf + from, (size_t)keep);
			m_curBit -= from * 8;
			int count = ReadDataBlock(&m_buf[keep]);
			if (count <= 0) {
				count = 0;
				m_done = true;
			}
			m_lastByte = keep + count;
			m_lastBit = m_lastByte * 8;
			memset(m_buf + m_lastByte, 0, 3); // a code read past the data's end sees zeros
		} while (!m_done && m_curBit + codeSize > m_lastBit);
	}
	// Least significant bit first; a code of up to 12 bits spans at most three bytes.
	const int at = m_curBit >> 3;
	const uint32_t bits = m_buf[at] | (uint32_t)m_buf[at + 1] << 8 | (uint32_t)m_buf[at + 2] << 16;
	const int ret = (int)((bits >> (m_curBit & 7)) & ((1u << codeSize) - 1));
	m_curBit += codeSize;
	return ret;
}

void GifReader::ResetTables()
{
	for (int i = 0; i < kTableSize; ++i) {
		m_table[0][i] = 0;
		m_table[1][i] = i < m_clearCode ? i : 0;
	}
}

int GifReader::LzwDecodeByte(bool init, int inputCodeSize)
{
	if (init) {
		m_setCodeSize = inputCodeSize;
		m_codeSize = m_setCodeSize + 1;
		m_clearCode = 1 << m_setCodeSize;
		m_endCode = m_clearCode + 1;
		m_maxCodeSize = 2 * m_clearCode;
		m_maxCode = m_clearCode + 2;
		ReadCode(0, true);
		m_fresh = true;
		ResetTables();
		m_sp = 0;
		return 0;
	}
	if (m_fresh) {
		m_fresh = false;
		do {
			m_firstCode = m_oldCode = ReadCode(m_codeSize, false);
		} while (m_firstCode == m_clearCode);
		return m_firstCode;
	}
	if (m_sp > 0)
		return m_stack[--m_sp];

	int code;
	while ((code = ReadCode(m_codeSize, false)) >= 0) {
		if (code == m_clearCode) {
			ResetTables();
			m_codeSize = m_setCodeSize + 1;
			m_maxCodeSize = 2 * m_clearCode;
			m_maxCode = m_clearCode + 2;
			m_sp = 0;
			m_firstCode = m_oldCode = ReadCode(m_codeSize, false);
			return m_firstCode;
		}
		if (code == m_endCode) {
			if (!m_zeroBlock) {
				uint8_t buf[256];
				while (ReadDataBlock(buf) > 0) {
				}
			}
			return -2;
		}
		const int incode = code;
		if (code >= m_maxCode) {
			m_stack[m_sp++] = m_firstCode;
			code = m_oldCode;
		}
		int steps = 0;
		while (code >= m_clearCode) {
			if (code == m_table[0][code] || ++steps > kTableSize) {
				GIF_Error("circular table entry BIG ERROR");
				return -1;
			}
			m_stack[m_sp++] = m_table[1][code];
			code = m_table[0][code];
		}
		m_stack[m_sp++] = m_firstCode = m_table[1][code];
		if (m_maxCode < kTableSize) {
			m_table[0][m_maxCode] = m_oldCode;
			m_table[1][m_maxCode] = m_firstCode;
			++m_maxCode;
			if (m_maxCode >= m_maxCodeSize && m_maxCodeSize < kTableSize) {
				m_maxCodeSize *= 2;
				++m_codeSize;
			}
		}
		m_oldCode = incode;
		if (m_sp > 0)
			return m_stack[--m_sp];
	}
	return code;
}

bool GifReader::BmpWrite(int width, int height, int colours, const BmpPalette &map)
{
	m_rowSize = BMP_RowSize(width, 8);
	const int64_t image = (int64_t)m_rowSize * height;
	m_fileSize = 1078 + image;
	uint8_t h[54] = {};
	h[0] = 'B';
	h[1] = 'M';
	Put32(h + 2, (uint32_t)m_fileSize);
	Put32(h + 10, 1078);
	Put32(h + 14, 40);
	Put32(h + 18, (uint32_t)width);
	Put32(h + 22, (uint32_t)height); // positive: rows bottom-up
	Put16(h + 26, 1);
	Put16(h + 28, 8);
	Put32(h + 34, (uint32_t)image);
	Put32(h + 46, 256);
	Put32(h + 50, 256);
	(void)colours; // all 256 entries are written; those past the map are zero
	if (fwrite(h, 1, sizeof h, m_out) != sizeof h || fwrite(map.entry, 1, sizeof map.entry, m_out) != 1024)
		return false;
	// Reserve the pixel area: extend the file to its full size.
	if (image > 0 && (fseeko(m_out, (off_t)(m_fileSize - 1), SEEK_SET) != 0 || fputc(0, m_out) == EOF))
		return false;
	return true;
}

// Row y (top-down) goes to its bottom-up place in the pixel area.
void GifReader::WriteRow(const uint8_t *row, int y)
{
	const int64_t at = m_fileSize - (int64_t)m_rowSize * (y + 1);
	if (m_pixels) {
		memcpy(m_pixels + (at - 1078), row, m_rowSize);
		m_touchedLo = m_touchedHi > m_touchedLo ? std::min(m_touchedLo, at) : at;
		m_touchedHi = std::max(m_touchedHi, at + (int64_t)m_rowSize);
		return;
	}
	fseeko(m_out, (off_t)at, SEEK_SET);
	fwrite(row, 1, m_rowSize, m_out);
}

void GifReader::FlushPixels()
{
	if (!m_pixels)
		return;
	// Rows never reached keep the reserved zeros already on disk.
	if (m_touchedHi > m_touchedLo) {
		fseeko(m_out, (off_t)m_touchedLo, SEEK_SET);
		fwrite(m_pixels + (m_touchedLo - 1078), 1, (size_t)(m_touchedHi - m_touchedLo), m_out);
	}
	free(m_pixels);
	m_pixels = nullptr;
}

int GifReader::ReadImage(int width, int height, const BmpPalette &map, int colours, bool interlaced, bool ignore)
{
	uint8_t c;
	if (!ReadBytes(&c, 1)) {
		GIF_Error("EOF / read error on image data");
		return -1;
	}
	if (c > 11 || (!ignore && (width == 0 || height == 0)) || LzwDecodeByte(true, c) < 0) {
		GIF_Error("error reading image");
		return -1;
	}
	int v;
	if (ignore) {
		while (LzwDecodeByte(false, c) >= 0) {
		}
		return 1;
	}
	uint8_t *row = new (std::nothrow) uint8_t[BMP_RowSize(width, 8)]();
	if (!row) {
		GIF_Error("couldn't alloc space for image");
		return -1;
	}
	if (!BmpWrite(width, height, colours, map)) {
		delete[] row;
		GIF_Error("couldn't write the bitmap");
		return -1;
	}
	// Images up to 64 MB are assembled in memory and written once; larger ones row by row.
	if (m_fileSize - 1078 <= (64 << 20))
		m_pixels = static_cast<uint8_t *>(calloc((size_t)(m_fileSize - 1078), 1));
	m_touchedLo = m_touchedHi = 0;
	static const int kStep[4] = {8, 8, 4, 2}, kStart[4] = {0, 4, 2, 1};
	int x = 0, y = 0, pass = 0;
	while ((v = LzwDecodeByte(false, c)) >= 0) {
		row[x++] = (uint8_t)v;
		if (x < width)
			continue;
		WriteRow(row, y);
		x = 0;
		if (!interlaced) {
			++y;
		} else {
			y += kStep[pass];
			// Small images: a pass may start past the bottom; go on to the next one.
			while (y >= height && ++pass < 4)
				y = kStart[pass];
			if (pass >= 4)
				break;
		}
		if (y >= height)
			break;
	}
	LzwDecodeByte(false, c); // read past the end code
	FlushPixels();
	delete[] row;
	return 0;
}

int GifReader::Read(int wanted)
{
	uint8_t buf[16];
	if (!ReadBytes(buf, 6)) {
		GIF_Error("error reading magic number");
		return -1;
	}
	if (memcmp(buf, "GIF", 3) != 0) {
		GIF_Error("not a GIF file");
		return -1;
	}
	char version[4] = {(char)buf[3], (char)buf[4], (char)buf[5], 0};
	if (strcasecmp(version, "87a") != 0 && strcasecmp(version, "89a") != 0) {
		GIF_Error("bad version number, not '87a' or '89a'");
		return -1;
	}
	if (!ReadBytes(buf, 7)) {
		GIF_Error("failed to read screen descriptor");
		return -1;
	}
	m_width = buf[0] | buf[1] << 8;
	m_height = buf[2] | buf[3] << 8;
	m_colourMapSize = 2 << (buf[4] & 7);
	m_colourResolution = ((buf[4] & 0x70) >> 3) + 1;
	m_background = buf[5];
	m_aspect = buf[6];
	if ((buf[4] & 0x80) && ReadColorMap(m_colourMapSize, m_global) < 0) {
		GIF_Error("error reading global colormap");
		return -1;
	}
	int count = 0;
	for (;;) {
		uint8_t c;
		if (!ReadBytes(&c, 1)) {
			GIF_Error("EOF / read error on image data");
			return -1;
		}
		if (c == ';')
			return count >= wanted ? 1 : -1;
		if (c == '!') {
			if (!ReadBytes(&c, 1)) {
				GIF_Error("OF / read error on extention function code");
				return -1;
			}
			SkipExtension(c);
			continue;
		}
		if (c != ',')
			continue;
		++count;
		if (!ReadBytes(buf, 9)) {
			GIF_Error("couldn't read left/top/width/height");
			return -1;
		}
		const int width = buf[4] | buf[5] << 8, height = buf[6] | buf[7] << 8;
		const BmpPalette *map = &m_global;
		int colours = m_colourMapSize;
		if (buf[8] & 0x80) {
			colours = 1 << ((buf[8] & 7) + 1);
			if (ReadColorMap(colours, m_local) < 0) {
				GIF_Error("error reading local colormap");
				return -1;
			}
			map = &m_local;
		}
		if (ReadImage(width, height, *map, colours, (buf[8] & 0x40) != 0, count != wanted) < 0)
			return -1;
	}
}

// The OS path of an 8-bit (ANSI) Windows path; false when it cannot be one.
bool AnsiToOs(const char *path, std::string &os)
{
	char16_t wide[MAX_PATH + 1];
	const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1);
	if (n <= 0 || !WIN_PathToLinux(wide, os)) {
		errno = ENAMETOOLONG;
		return false;
	}
	return true;
}

} // namespace

int GIF_ConvertToBmp(const char *src, const char *dst)
{
	if (!src || !dst)
		return GIF_CONVERT_NO_SOURCE;
	std::string srcOs, dstOs;
	FILE *in = AnsiToOs(src, srcOs) ? WIN_FopenRegular(srcOs.c_str(), "rb") : nullptr;
	if (!in) {
		S_ConsolePrintfE("%s: %s\n", src, strerror(errno));
		return GIF_CONVERT_NO_SOURCE;
	}
	// The target must not be the source itself: opening it for writing would empty the GIF.
	struct stat a, b;
	if (AnsiToOs(dst, dstOs) && fstat(fileno(in), &a) == 0 && stat(dstOs.c_str(), &b) == 0 &&
	    a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
		S_ConsolePrintfE("%s: the target is the source\n", dst);
		fclose(in);
		return GIF_CONVERT_NO_TARGET;
	}
	FILE *out = dstOs.empty() ? nullptr : fopen(dstOs.c_str(), "wb");
	if (!out) {
		S_ConsolePrintfE("%s: %s\n", dst, strerror(errno));
		fclose(in);
		return GIF_CONVERT_NO_TARGET;
	}
	GifReader *reader = new (std::nothrow) GifReader(in, out);
	const int r = reader ? reader->Read(1) : -1;
	delete reader;
	fclose(in);
	const bool closed = fclose(out) == 0;
	return (r == 1 && closed) ? GIF_CONVERT_OK : GIF_CONVERT_FAILED;
}
