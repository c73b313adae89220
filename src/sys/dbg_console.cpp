// dbg_console.cpp: the log functions, the console model, its terminal output and the log file.
// Foundation library. Depends on platform/win32 (code pages, Windows-rule formatter) and POSIX I/O.
// GAP: the Windows console is a frame window with a rich-edit control. Here the control is a model
// (its text, prompt, caret and command history) and its lines are shown on standard output, with
// ANSI colours when that is a terminal; typed commands come from standard input (S_ConsolePoll).
#include "sys/dbg_console.h"

#include "platform/win32/win_codepage.h"
#include "platform/win32/win_wformat.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

const unsigned long kColorDefault = 0xF08010;
const unsigned long kColorError = 0x000088;
const unsigned long kColorInfo = 0xFF7777;
const size_t kFormatChars = 65535; // longest formatted text
const size_t kDisplayChars = 4094; // longest text shown in the control per call
const size_t kHistoryRoom = 2000;
const size_t kControlKeep = 1u << 20; // units of text the control keeps; older lines are dropped
const char kWriteError[] = "!!!!!!! Log file write error !!!!!!!!\n!!!!!!!Close File!!!!!!!\n";

struct Console
{
	bool enabled = false;
	bool window = false;
	bool visible = false;
	bool ansi = false; // standard output is a terminal
	int file = -1;
	bool html = false;
	std::u16string text; // the control's text
	size_t prompt = 3;   // P: just after the current prompt
	size_t caret = 3;
	std::vector<std::u16string> history; // typed commands, oldest first
	long cursor = -1;                    // K: -1 before the first command, history.size() past the newest
	void (*command)(const char *) = nullptr;
	int inputFd = -2;    // -2: not decided yet
	std::string pending; // bytes read from the input descriptor, not yet a whole line
};

Console con;
std::recursive_mutex conLock;
void (*logSink)(void *, const char *) = nullptr;
void *logSinkCtx = nullptr;
// GAP: the console window's handle is a token: no window function knows it as a live window.
char conFrame;
char fmtBuf[kFormatChars + 1];
char16_t wfmtBuf[kFormatChars + 1];
// The last message did not end its line, and whether that line is an error's. A line may be built
// from several plain messages, but an error never joins another message's line nor lets one
// join its own: "...not defined in configuration file" and the next "eRR:l:..." are two lines.
bool lineOpen = false, openByError = false;

// `text` as logged: after a newline when it is an error (`error`) or follows an error's open line.
void EndOpenLine(std::string &text, bool error)
{
	if (text.empty())
		return;
	if (lineOpen && (error || openByError))
		text.insert(0, 1, '\n');
	if (text.back() == '\n') {
		lineOpen = false;
	} else if (!lineOpen || text.front() == '\n') {
		lineOpen = true;
		openByError = error;
	}
}

std::u16string ToWide(const char *s, size_t n)
{
	if (!n)
		return std::u16string();
	int len = MultiByteToWideChar(CP_ACP, 0, s, (int)n, nullptr, 0);
	std::u16string w(len > 0 ? len : 0, u'\0');
	if (len > 0)
		MultiByteToWideChar(CP_ACP, 0, s, (int)n, &w[0], len);
	return w;
}

std::string ToAnsi(const char16_t *s, size_t n)
{
	if (!n)
		return std::string();
	int len = WideCharToMultiByte(CP_ACP, 0, s, (int)n, nullptr, 0, nullptr, nullptr);
	std::string a(len > 0 ? len : 0, '\0');
	if (len > 0)
		WideCharToMultiByte(CP_ACP, 0, s, (int)n, &a[0], len, nullptr, nullptr);
	return a;
}

// Writes all of `n` bytes; false on any failure (a full disk, a closed descriptor).
bool FileWrite(const char *p, size_t n)
{
	while (n > 0) {
		ssize_t w = write(con.file, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		p += w;
		n -= (size_t)w;
	}
	return true;
}
bool FileWrite(const std::string &s)
{
	return FileWrite(s.data(), s.size());
}

void FileClose()
{
	if (con.file >= 0)
		close(con.file);
	con.file = -1;
	con.html = false;
	con.enabled = con.window;
}

// The two-line report of a lost log file. The file is already closed, so the lines reach the
// window only. Without a window they would reach nothing at all, and the loss of the log would go
// unnoticed: then they go to standard error instead.
void ReportWriteFailure(int line, const char *func, const char *message)
{
	if (con.window) {
		S_LOG_ERR_AT(line, func, "dbg_console", "%s", message);
	} else {
		fprintf(stderr, "eRR:l:%d f:%s file:%s \neRR:%s", line, func, "dbg_console", message);
		fflush(stderr);
	}
}

std::string HtmlColor(unsigned long colorBGR)
{
	unsigned long rgb = ((colorBGR & 0xFF) << 16) | (colorBGR & 0xFF00) | ((colorBGR >> 16) & 0xFF);
	char buf[32];
	snprintf(buf, sizeof(buf), "%06lX", rgb);
	return buf;
}

// One logged text as it goes into the HTML file: colour and style tags around the escaped text.
std::string HtmlText(unsigned long word, const char *text)
{
	std::string out;
	const bool color = !(word & S_CONSOLE_DEFCOLOR);
	if (color)
		out += "<FONT color=\"#" + HtmlColor(word & 0xFFFFFF) + "\">";
	if (word & S_CONSOLE_BOLD)
		out += "<B>";
	if (word & S_CONSOLE_ITALIC)
		out += "<I>";
	if (word & S_CONSOLE_UNDERLINE)
		out += "<U>";
	if (word & S_CONSOLE_STRIKEOUT)
		out += "<S>";
	// Logged texts are markup-free: '<', '>' and '&' are escaped so a message cannot break the page.
	for (const char *p = text; *p; ++p) {
		switch (*p) {
		case '\n':
			out += "<BR>";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '&':
			out += "&amp;";
			break;
		default:
			out += *p;
			break;
		}
	}
	if (color)
		out += "</FONT>";
	if (word & S_CONSOLE_STRIKEOUT)
		out += "</S>";
	if (word & S_CONSOLE_UNDERLINE)
		out += "</U>";
	if (word & S_CONSOLE_ITALIC)
		out += "</I>";
	if (word & S_CONSOLE_BOLD)
		out += "</B>";
	return out;
}

// GAP: the rich-edit control's character format becomes the nearest colour of the terminal's
// 256-colour cube plus SGR bold, italic, underline and strikeout.
void TerminalWrite(unsigned long word, const char *text)
{
	if (!con.ansi) {
		fputs(text, stdout);
		fflush(stdout);
		return;
	}
	unsigned long c = (word & S_CONSOLE_DEFCOLOR) ? kColorDefault : (word & 0xFFFFFF);
	int r = (int)(c & 0xFF), g = (int)((c >> 8) & 0xFF), b = (int)((c >> 16) & 0xFF);
	int idx = 16 + 36 * ((r * 5 + 127) / 255) + 6 * ((g * 5 + 127) / 255) + ((b * 5 + 127) / 255);
	std::string sgr = "\x1b[38;5;" + std::to_string(idx);
	if (word & S_CONSOLE_BOLD)
		sgr += ";1";
	if (word & S_CONSOLE_ITALIC)
		sgr += ";3";
	if (word & S_CONSOLE_UNDERLINE)
		sgr += ";4";
	if (word & S_CONSOLE_STRIKEOUT)
		sgr += ";9";
	sgr += "m";
	fputs(sgr.c_str(), stdout);
	fputs(text, stdout);
	fputs("\x1b[0m", stdout);
	fflush(stdout);
}

// Drops the oldest lines once the control holds more than it keeps. History entries are copies,
// so they survive.
void TrimControl()
{
	if (con.text.size() <= kControlKeep)
		return;
	size_t cut = con.text.size() - kControlKeep / 2;
	if (cut >= con.prompt - 3)
		cut = con.prompt - 3; // never into the prompt or the input
	size_t nl = con.text.find(u'\n', cut);
	if (nl != std::u16string::npos && nl < con.prompt - 3)
		cut = nl + 1;
	con.text.erase(0, cut);
	con.prompt -= cut;
	con.caret = con.caret >= cut ? con.caret - cut : 0;
}

// The control's append operation: show the text above the prompt, then mirror it into the file.
void Append(unsigned long word, const char *text)
{
	std::u16string w = ToWide(text, strlen(text));
	if (w.size() > kDisplayChars)
		w.resize(kDisplayChars);
	con.text.insert(con.prompt - 3, w);
	con.prompt += w.size();
	con.caret = con.prompt;
	TrimControl();
	TerminalWrite(word, text);
	if (con.file >= 0) {
		bool ok = con.html ? FileWrite(HtmlText(word, text)) : FileWrite(text, strlen(text));
		if (!ok) {
			FileClose();
			ReportWriteFailure(538, "wndproc", "SAVE LOG FILE ERROR\n");
		}
	}
}

// The end of every log call: to the window, else to the plain file.
void Output(unsigned long word, const char *text, int failLine, const char *failFunc)
{
	if (con.window) {
		Append(word, text);
	} else if (con.file >= 0) {
		if (!FileWrite(text, strlen(text))) {
			FileClose();
			ReportWriteFailure(failLine, failFunc, kWriteError);
		}
	}
}

int Print(unsigned long word, const char *prefix, const char *fmt, va_list ap, int failLine, const char *func)
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if ((!con.enabled && !logSink) || !fmt)
		return 0;
	size_t pre = strlen(prefix);
	memcpy(fmtBuf, prefix, pre);
	WIN_vsnprintf(fmtBuf + pre, sizeof(fmtBuf) - pre, fmt, ap);
	std::string text = fmtBuf; // a report of a failed write reuses the buffer
	EndOpenLine(text, pre > 0);
	if (logSink)
		logSink(logSinkCtx, text.c_str());
	if (con.enabled)
		Output(word, text.c_str(), failLine, func);
	return 0;
}

int PrintW(unsigned long word, const char *prefix, const char16_t *fmt, va_list ap, int failLine,
           const char *func)
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if ((!con.enabled && !logSink) || !fmt)
		return 0;
	int n = WIN_vsnwprintf(wfmtBuf, kFormatChars + 1, fmt, ap);
	size_t len = n < (int)kFormatChars ? (size_t)n : kFormatChars;
	// The converted text is sized by the converter: a UTF-8 text may be longer than its units.
	std::string text = prefix + ToAnsi(wfmtBuf, len);
	EndOpenLine(text, *prefix != 0);
	if (logSink)
		logSink(logSinkCtx, text.c_str());
	if (con.enabled)
		Output(word, text.c_str(), failLine, func);
	return 0;
}

// The input line from P to the end of the text; run as a command by the caller (after unlocking).
bool Enter(std::string &line)
{
	std::u16string input = con.text.substr(con.prompt);
	line = ToAnsi(input.data(), input.size());
	if (con.file >= 0) {
		std::string shown = line;
		if (con.html) {
			shown.clear();
			for (char c : line)
				shown += c == '<'   ? std::string("&lt;")
				         : c == '>' ? std::string("&gt;")
				         : c == '&' ? std::string("&amp;")
				                    : std::string(1, c);
		}
		std::string rec =
		    (con.html ? "<B>" : "") + std::string("> ") + shown + "\n" + (con.html ? "</B><BR>" : "");
		if (!FileWrite(rec)) {
			FileClose();
			ReportWriteFailure(600, "wndproc", kWriteError);
		}
	}
	// The table keeps its room of 2000: past it the oldest command is forgotten.
	if (con.history.size() >= kHistoryRoom)
		con.history.erase(con.history.begin());
	con.history.push_back(input);
	con.cursor = (long)con.history.size();
	// The line break goes at the end (a caret inside the line would split the command).
	con.text += u'\n';
	con.text += u"\n> ";
	con.prompt = con.text.size();
	con.caret = con.prompt - 3;
	return true;
}

void ReplaceInput(const std::u16string &s)
{
	con.text.erase(con.prompt);
	con.text += s;
	con.caret = con.text.size();
}

// One key; true with `line` set when Enter produced a command.
bool Key(int vk, std::string &line)
{
	if (!con.window)
		return false;
	switch (vk) {
	case 0x08: // Backspace: never into the prompt
		if (con.caret > con.prompt) {
			con.text.erase(con.caret - 1, 1);
			--con.caret;
		}
		return false;
	case 0x25: // Left
		if (con.caret > con.prompt)
			--con.caret;
		return false;
	case 0x27: // Right
		if (con.caret < con.text.size())
			++con.caret;
		return false;
	case 0x24: // Home: the start of the input
		con.caret = con.prompt;
		return false;
	case 0x23: // End
		con.caret = con.text.size();
		return false;
	case 0x2E: // Delete
		if (con.caret >= con.prompt && con.caret < con.text.size())
			con.text.erase(con.caret, 1);
		return false;
	case 0x26: // Up
		if (con.cursor > 0) {
			--con.cursor;
			ReplaceInput(con.history[con.cursor]);
		}
		return false;
	case 0x28: // Down: past the newest command the input is cleared
		if (con.cursor < (long)con.history.size()) {
			++con.cursor;
			ReplaceInput(con.cursor < (long)con.history.size() ? con.history[con.cursor] : std::u16string());
		}
		return false;
	case 0x0D:
		return Enter(line);
	default:
		return false;
	}
}

bool Char(char16_t ch, std::string &line)
{
	if (!con.window || ch == u'`')
		return false;
	if (ch == u'\b')
		return Key(0x08, line);
	if (ch == u'\r' || ch == u'\n')
		return Key(0x0D, line);
	if (con.caret < con.prompt)
		con.caret = con.text.size();
	con.text.insert(con.caret, 1, ch);
	++con.caret;
	return false;
}

void RunCommand(const std::string &line)
{
	void (*fn)(const char *);
	{
		std::lock_guard<std::recursive_mutex> guard(conLock);
		fn = con.command;
	}
	if (fn)
		fn(line.c_str()); // anything it logs shows above the new prompt
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (con.window)
		con.caret = con.text.size();
}

const char *Intern(std::string s)
{
	static std::mutex lock;
	static std::unordered_set<std::string> names;
	std::lock_guard<std::mutex> guard(lock);
	return names.insert(std::move(s)).first->c_str();
}

bool IsIdent(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

int S_ConsolePrintf(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	Print(kColorDefault, "", fmt, ap, 350, "S_ConsolePrintf");
	va_end(ap);
	return 0;
}

int S_ConsolePrintf(unsigned long word, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	Print(word, "", fmt, ap, 422, "S_ConsolePrintf");
	va_end(ap);
	return 0;
}

int S_ConsolePrintfE(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	Print(kColorError, "eRR:", fmt, ap, 275, "S_ConsolePrintfE");
	va_end(ap);
	return 0;
}

int S_ConsolePrintfE(const char16_t *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	PrintW(kColorError, "eRR:", fmt, ap, 313, "S_ConsolePrintfE");
	va_end(ap);
	return 0;
}

int S_ConsolePrintfI(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	Print(kColorInfo, "", fmt, ap, 200, "S_ConsolePrintfI");
	va_end(ap);
	return 0;
}

int S_ConsolePrintfI(const char16_t *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	PrintW(kColorInfo, "", fmt, ap, 238, "S_ConsolePrintfI");
	va_end(ap);
	return 0;
}

// GCC's __PRETTY_FUNCTION__: "[static] [virtual] ret Scope<T, U>::Name(params) [const] [with T = A; U = B]".
const char *S_QualifiedFunc(const char *pretty)
{
	if (!pretty)
		return "";
	std::string s = pretty;
	// Template bindings: "[with T = A; U = B]" at the end.
	std::vector<std::pair<std::string, std::string>> bind;
	size_t with = s.rfind(" [with ");
	if (with != std::string::npos && s.back() == ']') {
		std::string list = s.substr(with + 7, s.size() - with - 8);
		s.erase(with);
		int depth = 0;
		size_t from = 0;
		for (size_t i = 0; i <= list.size(); ++i) {
			char c = i < list.size() ? list[i] : ';';
			if (c == '<' || c == '(' || c == '[')
				++depth;
			else if (c == '>' || c == ')' || c == ']')
				--depth;
			else if (c == ';' && depth == 0) {
				std::string item = list.substr(from, i - from);
				size_t eq = item.find(" = ");
				if (eq != std::string::npos) {
					size_t k = item.find_first_not_of(' ');
					bind.emplace_back(item.substr(k, eq - k), item.substr(eq + 3));
				}
				from = i + 1;
			}
		}
	}
	// The parameter list: the bracket group that closes last.
	size_t close = s.rfind(')');
	size_t nameEnd = s.size();
	if (close != std::string::npos) {
		int depth = 0;
		for (size_t i = close + 1; i-- > 0;) {
			if (s[i] == ')')
				++depth;
			else if (s[i] == '(' && --depth == 0) {
				nameEnd = i;
				break;
			}
		}
	}
	// The name starts after the last space outside template brackets (return type, "static"...).
	size_t nameStart = 0;
	int depth = 0;
	for (size_t i = nameEnd; i-- > 0;) {
		char c = s[i];
		if (c == '>' || c == ')')
			++depth;
		else if (c == '<' || c == '(')
			--depth;
		else if (c == ' ' && depth == 0) {
			// "operator new" and "operator<" keep their space-free part; a space after ',' is inside <>.
			nameStart = i + 1;
			break;
		}
	}
	std::string name = s.substr(nameStart, nameEnd - nameStart);
	// Replace template parameters by their arguments, token by token; drop ", " spacing.
	std::string out;
	for (size_t i = 0; i < name.size();) {
		if (IsIdent(name[i])) {
			size_t j = i;
			while (j < name.size() && IsIdent(name[j]))
				++j;
			std::string tok = name.substr(i, j - i);
			for (auto &b : bind)
				if (b.first == tok) {
					tok = b.second;
					break;
				}
			out += tok;
			i = j;
		} else if (name[i] == ',' && i + 1 < name.size() && name[i + 1] == ' ') {
			out += ',';
			i += 2;
		} else {
			out += name[i++];
		}
	}
	return Intern(out);
}

const char *S_SourceName(const char *path)
{
	if (!path)
		return "";
	const char *base = path;
	for (const char *p = path; *p; ++p)
		if (*p == '/' || *p == '\\')
			base = p + 1;
	const char *dot = strrchr(base, '.');
	return Intern(dot && dot != base ? std::string(base, dot - base) : std::string(base));
}

HWND S_ConsoleCreate(unsigned flags, void *owner, const char16_t *title, const char16_t *logFile, int x,
                     int y, int w, int h)
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (con.enabled)
		S_ConsoleClose();
	const bool window = (flags & S_CONSOLE_WINDOW) != 0;
	int fd = -1;
	std::string name;
	if ((flags & S_CONSOLE_LOGFILE) && logFile) {
		size_t n = 0;
		while (logFile[n])
			++n;
		name = ToAnsi(logFile, n);
		std::string path = name;
		for (char &c : path)
			if (c == '\\')
				c = '/'; // GAP: Windows path separators
		fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0 && !window)
			return nullptr;
	}
	void (*command)(const char *) = con.command; // installed by the host, kept across consoles
	const int inputFd = con.inputFd;
	con = Console();
	lineOpen = openByError = false; // a new log starts on a line of its own
	con.command = command;
	con.inputFd = inputFd;
	con.window = window;
	con.file = fd;
	con.enabled = window || fd >= 0;
	if (window) {
		con.text = u"\n> ";
		con.prompt = con.caret = 3;
		con.ansi = isatty(1) != 0;
	}
	if (window && (flags & S_CONSOLE_LOGFILE) && logFile && fd < 0)
		S_ConsolePrintfE("LOG FILE NOT CREATED\"%s\"", name.c_str());
	if (window && fd >= 0) {
		size_t dot = name.rfind('.');
		if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "html") == 0) {
			con.html = true;
			// The page declares the code set its texts are really written in (the locale's).
			std::string cs = WIN_AnsiCodeSetName();
			for (char &c : cs)
				if (c >= 'A' && c <= 'Z')
					c = (char)(c - 'A' + 'a');
			char head[512];
			snprintf(
			    head, sizeof(head),
			    "<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html;charset=%s\" />"
			    "<TITLE>Log</TITLE></HEAD><BODY bgcolor=\"#%06X\" text=\"#%06X\"><FONT point-size=\"%d\" "
			    "face=\"%s\">",
			    cs.c_str(), 0x000000u, 0xE0E0E0u, 10, "system");
			if (!FileWrite(head, strlen(head))) {
				FileClose();
				S_ConsolePrintfE("WRITING LOG FILE.\n");
			}
		}
	}
	return window ? reinterpret_cast<HWND>(&conFrame) : nullptr;
}

void S_ConsoleClose()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (con.file >= 0 && con.html)
		FileWrite("</BODY></HTML>", 14);
	if (con.file >= 0)
		close(con.file);
	void (*command)(const char *) = con.command;
	int inputFd = con.inputFd;
	con = Console();
	con.command = command; // installed once by the host; survives a re-created console
	con.inputFd = inputFd;
}

void S_ConsoleShow()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (con.window)
		con.visible = true;
}

void S_ConsoleHide()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (con.window)
		con.visible = false;
}

void S_ConsoleSetForeground()
{
	// GAP: a terminal has no z-order to change; nothing observable follows.
}

void S_ConsoleSetSink(void (*sink)(void *ctx, const char *text), void *ctx)
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	logSink = sink;
	logSinkCtx = ctx;
}

void S_ConsoleSetCommandFunc(void (*fn)(const char *line))
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	con.command = fn;
}

void S_ConsoleSetInputFd(int fd)
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	con.inputFd = fd;
	con.pending.clear();
}

int S_ConsolePoll()
{
	std::vector<std::string> lines;
	{
		std::lock_guard<std::recursive_mutex> guard(conLock);
		if (con.inputFd == -2)
			con.inputFd = isatty(0) ? 0 : -1;
		if (!con.window || con.inputFd < 0)
			return 0;
		// poll() first, so read() never waits; the descriptor's own flags are left alone (a shared
		// terminal must not be switched to non-blocking under the shell).
		for (int round = 0; round < 16; ++round) {
			struct pollfd pfd = {con.inputFd, POLLIN, 0};
			if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLIN | POLLHUP)))
				break;
			char buf[4096];
			ssize_t n = read(con.inputFd, buf, sizeof(buf));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				con.inputFd = -1; // end of input
				break;
			}
			con.pending.append(buf, (size_t)n);
		}
		size_t nl;
		while ((nl = con.pending.find('\n')) != std::string::npos) {
			std::string line = con.pending.substr(0, nl);
			con.pending.erase(0, nl + 1);
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			lines.push_back(line);
		}
		if (con.pending.size() > kFormatChars) { // a line without end: take it as it is
			lines.push_back(con.pending);
			con.pending.clear();
		}
	}
	int run = 0;
	for (const std::string &typed : lines) {
		std::string line;
		{
			std::lock_guard<std::recursive_mutex> guard(conLock);
			if (!con.window)
				break;
			ReplaceInput(ToWide(typed.data(), typed.size()));
			if (!Enter(line))
				continue;
		}
		RunCommand(line);
		++run;
	}
	return run;
}

void S_ConsoleKey(int vk)
{
	std::string line;
	bool entered;
	{
		std::lock_guard<std::recursive_mutex> guard(conLock);
		entered = Key(vk, line);
	}
	if (entered)
		RunCommand(line);
}

void S_ConsoleChar(char16_t ch)
{
	std::string line;
	bool entered;
	{
		std::lock_guard<std::recursive_mutex> guard(conLock);
		entered = Char(ch, line);
	}
	if (entered)
		RunCommand(line);
}

void S_ConsoleCloseWindow()
{
	S_ConsoleHide(); // the frame is hidden, not destroyed
}

bool S_ConsoleIsVisible()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	return con.window && con.visible;
}

bool S_ConsoleIsEnabled()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	return con.enabled;
}

bool S_ConsoleHasLogFile()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	return con.file >= 0;
}

std::string S_ConsoleInput()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	if (!con.window)
		return std::string();
	return ToAnsi(con.text.data() + con.prompt, con.text.size() - con.prompt);
}

std::string S_ConsoleText()
{
	std::lock_guard<std::recursive_mutex> guard(conLock);
	return ToAnsi(con.text.data(), con.text.size());
}
