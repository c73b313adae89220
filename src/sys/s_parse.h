// s_parse.h: SYS_CParse, the line reader that drops comments and short lines and hands the
// rest to the handlers of a subclass (the language-file parser).
// Foundation library. Files are text: UTF-16LE with or without a byte-order mark, or UTF-8
// with its mark; "\r\n" arrives as "\n". One object parses one file. Main thread only.
#pragma once

#include <cstdio>

#include "platform/win32/win_types.h"

#define PARSE_LINE_UNITS 512

// The state of one Parse call, given to the handlers.
struct ParseContext
{
	int fromFile = 0; // 1 when lines come from a file (or from `text`)
	FILE *file = nullptr;
	// The file's bytes already in memory (an archive entry), read in place of `file`.
	const unsigned char *text = nullptr;
	size_t textSize = 0, textAt = 0;
	const char16_t *path = nullptr;
	char16_t line[PARSE_LINE_UNITS] = {}; // the current line, with its "\n" when it had one
	int capacity = PARSE_LINE_UNITS;
	// Decoder state.
	int encoding = 0;      // 0 UTF-16LE, 1 UTF-8, 2 UTF-16BE
	int pending = -1;      // a unit read ahead by the "\r\n" test, or -1
	int lowSurrogate = -1; // second half of a UTF-8 character beyond the BMP, or -1
	int peeked = -1;       // a text unit read ahead by the long-line test, or -1
	// The file's line the next raw read starts in (from 1), and the last one found cut.
	int fileLine = 1, cutLine = 0;
};

class SYS_CParse
{
  public:
	virtual ~SYS_CParse() = default;
	// Opens `path` (noFile 0) and hands every kept line to ParseLine, then ParseBlock when that
	// returns false, then ParseUnknown when that returns false too; the line number starts at 1
	// and grows by one per kept line. False only when the file cannot be opened. noFile != 0
	// reads no lines and returns true.
	virtual bool Parse(const char16_t *path, int noFile);
	// The same over a file's bytes in memory (`size` bytes; `path` names them in log lines).
	bool ParseText(const void *data, size_t size, const char16_t *path);
	// Handlers; each returns false unless a subclass handles the line. They read the line from
	// ctx->line and may call ReadLine to consume the lines that follow.
	virtual bool ParseLine(ParseContext *ctx, int *lineNo) { return false; }
	virtual bool ParseBlock(ParseContext *ctx, int *lineNo) { return false; }
	virtual bool ParseUnknown(ParseContext *ctx, int *lineNo) { return false; }

	// The next kept line into ctx->line (at most 511 units; longer lines come in pieces); false
	// at the end of the file (or without one), the line then being " ".
	bool ReadLine(ParseContext *ctx);
	// Copies `text` into the line buffer, cut to fit.
	void SetLine(ParseContext *ctx, const char16_t *text);

  protected:
	// True when the line is to be dropped: block comments, "#" lines, "//" tails (unless the
	// line has "//:"), and lines shorter than 5 units.
	bool SkipLine(ParseContext *ctx);
	// One raw line into ctx->line; false when nothing could be read. A line longer than the
	// buffer comes in pieces; the first cut of each such line is logged with the file and line.
	bool ReadRaw(ParseContext *ctx);
	// Reads the byte-order mark, then hands the lines to the handlers; closes the file.
	bool ParseOpened(ParseContext *ctx);

	bool m_eof = false;
};
