// s_parse.cpp: the line reader of SYS_CParse.
// Foundation library. Text decoding is done here over a binary stream: the byte-order mark
// picks UTF-16LE, UTF-16BE or UTF-8; no mark means UTF-16LE, as the runtime's Unicode text mode
// reads it.
#include "sys/s_parse.h"

#include <cstring>

#include "platform/win32/win_file.h"
#include "sys/dbg_console.h"

static int GetByte(ParseContext *ctx)
{
	if (ctx->text)
		return ctx->textAt < ctx->textSize ? ctx->text[ctx->textAt++] : -1;
	return getc(ctx->file);
}

static void UngetByte(ParseContext *ctx, int byte)
{
	if (ctx->text)
		ctx->textAt--;
	else
		ungetc(byte, ctx->file);
}

// The next UTF-16 unit of the file, or -1 at its end (a dangling odd byte is dropped).
static int GetUnit(ParseContext *ctx)
{
	if (ctx->pending >= 0) {
		int u = ctx->pending;
		ctx->pending = -1;
		return u;
	}
	if (ctx->lowSurrogate >= 0) {
		int u = ctx->lowSurrogate;
		ctx->lowSurrogate = -1;
		return u;
	}
	if (ctx->encoding != 1) {
		int a = GetByte(ctx);
		if (a < 0)
			return -1;
		int b = GetByte(ctx);
		if (b < 0)
			return -1;
		return ctx->encoding == 0 ? (a | (b << 8)) : ((a << 8) | b);
	}
	int c = GetByte(ctx);
	if (c < 0)
		return -1;
	if (c < 0x80)
		return c;
	int n = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
	if (n < 0)
		return 0xFFFD;
	uint32_t cp = n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
	for (int k = 0; k < n; k++) {
		int t = GetByte(ctx);
		if (t < 0)
			return 0xFFFD;
		if ((t & 0xC0) != 0x80) {
			UngetByte(ctx, t);
			return 0xFFFD;
		}
		cp = (cp << 6) | (t & 0x3F);
	}
	if (cp >= 0x10000 && cp < 0x110000) {
		cp -= 0x10000;
		ctx->lowSurrogate = 0xDC00 + (int)(cp & 0x3FF);
		return 0xD800 + (int)(cp >> 10);
	}
	return cp < 0x110000 ? (int)cp : 0xFFFD;
}

// GAP: the Windows text mode turns "\r\n" into "\n"; a lone "\r" stays.
static int GetText(ParseContext *ctx)
{
	if (ctx->peeked >= 0) {
		const int p = ctx->peeked;
		ctx->peeked = -1;
		return p;
	}
	int u = GetUnit(ctx);
	if (u == '\r') {
		int v = GetUnit(ctx);
		if (v == '\n')
			return '\n';
		ctx->pending = v;
	}
	return u;
}

bool SYS_CParse::ReadRaw(ParseContext *ctx)
{
	int n = 0;
	bool ended = false;
	while (n < ctx->capacity - 1) {
		int u = GetText(ctx);
		if (u < 0)
			break;
		ctx->line[n++] = (char16_t)u;
		if (u == '\n') {
			ended = true;
			break;
		}
	}
	ctx->line[n] = 0;
	if (ended) {
		ctx->fileLine++;
	} else if (n == ctx->capacity - 1) {
		// A full buffer: the line goes on when more than its end follows. The pieces are kept as
		// they come (files may rely on them); the cut is told once a line, as a long value loses
		// its key and its tail reads as a key of its own.
		const int next = GetText(ctx);
		ctx->peeked = next;
		if (next >= 0 && next != '\n' && ctx->cutLine != ctx->fileLine) {
			ctx->cutLine = ctx->fileLine;
			S_ConsolePrintfE(u"%s: line %d is longer than %d characters: read in pieces\n",
			                 ctx->path ? ctx->path : u"", ctx->fileLine, ctx->capacity - 1);
		}
	}
	return n > 0;
}

void SYS_CParse::SetLine(ParseContext *ctx, const char16_t *text)
{
	int n = 0;
	if (text)
		for (; n < ctx->capacity - 1 && text[n]; n++)
			ctx->line[n] = text[n];
	ctx->line[n] = 0;
}

static char16_t *FindSub(char16_t *s, const char16_t *sub)
{
	const size_t n = std::char_traits<char16_t>::length(sub);
	for (; *s; s++)
		if (!std::char_traits<char16_t>::compare(s, sub, n))
			return s;
	return nullptr;
}

bool SYS_CParse::SkipLine(ParseContext *ctx)
{
	char16_t *line = ctx->line;
	while (char16_t *open = FindSub(line, u"/*")) {
		if (char16_t *close = FindSub(open + 2, u"*/")) {
			// A comment that closes on its own line takes only its own span with it.
			char16_t *rest = close + 2;
			memmove(open, rest, (std::char_traits<char16_t>::length(rest) + 1) * sizeof(char16_t));
			continue;
		}
		// A "*/" earlier on the line (or sharing the "/" of "/*/") closes nothing that opens
		// later: the line is cut there and no comment starts.
		if (char16_t *close = FindSub(line, u"*/")) {
			*close = 0;
			break;
		}
		// Lines up to the one holding "*/" go unread; an unclosed comment ends the file.
		for (;;) {
			if (!ReadRaw(ctx)) {
				m_eof = true;
				return true;
			}
			if (FindSub(line, u"*/"))
				return true;
		}
	}
	if (line[0] == u'#')
		return true;
	if (!FindSub(line, u"//:"))
		if (char16_t *cut = FindSub(line, u"//"))
			*cut = 0;
	return std::char_traits<char16_t>::length(line) < 5;
}

bool SYS_CParse::ReadLine(ParseContext *ctx)
{
	if (!ctx->fromFile || (!ctx->file && !ctx->text) || m_eof) {
		SetLine(ctx, u" ");
		return false;
	}
	for (;;) {
		// A read that gives nothing is the end: the last line is never handed over twice.
		if (!ReadRaw(ctx)) {
			m_eof = true;
			SetLine(ctx, u" ");
			return false;
		}
		if (!SkipLine(ctx))
			return true;
		if (m_eof) {
			SetLine(ctx, u" ");
			return false;
		}
	}
}

bool SYS_CParse::Parse(const char16_t *path, int noFile)
{
	ParseContext ctx;
	ctx.path = path;
	if (!noFile) {
		ctx.file = WIN_wfopen(path, "rb");
		if (!ctx.file)
			return false;
		ctx.fromFile = 1;
	}
	return ParseOpened(&ctx);
}

bool SYS_CParse::ParseText(const void *data, size_t size, const char16_t *path)
{
	ParseContext ctx;
	ctx.path = path;
	ctx.text = static_cast<const unsigned char *>(data);
	ctx.textSize = data ? size : 0;
	ctx.fromFile = 1;
	return ParseOpened(&ctx);
}

bool SYS_CParse::ParseOpened(ParseContext *ctx)
{
	if (ctx->fromFile) {
		unsigned char bom[3] = {0, 0, 0};
		size_t got = 0;
		while (got < 3) {
			const int b = GetByte(ctx);
			if (b < 0)
				break;
			bom[got++] = (unsigned char)b;
		}
		long start = 0;
		if (got >= 2 && bom[0] == 0xFF && bom[1] == 0xFE) {
			ctx->encoding = 0;
			start = 2;
		} else if (got >= 2 && bom[0] == 0xFE && bom[1] == 0xFF) {
			ctx->encoding = 2;
			start = 2;
		} else if (got == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF) {
			ctx->encoding = 1;
			start = 3;
		}
		if (ctx->text)
			ctx->textAt = (size_t)start;
		else
			fseek(ctx->file, start, SEEK_SET);
	}
	int lineNo = 1;
	while (ReadLine(ctx)) {
		if (!ParseLine(ctx, &lineNo) && !ParseBlock(ctx, &lineNo))
			ParseUnknown(ctx, &lineNo);
		lineNo++;
	}
	if (ctx->file)
		fclose(ctx->file);
	return true;
}
