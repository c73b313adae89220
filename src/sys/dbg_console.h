// dbg_console.h: the log functions, the console and the log file.
// Foundation library; depends only on the win32 platform layer (code pages, formatter).
// Nothing is written until S_ConsoleCreate makes a console or a log file. The console "window" is
// the terminal (standard output) plus a headless model of the console control that tests drive.
// Main-thread use is intended; every entry point also takes one module lock, so a stray log line
// from another thread cannot corrupt the state.
#pragma once

#include "platform/win32/win_types.h"

#include <string>

// All return 0. Output is cut at 65535 characters; callers end their lines with "\n".
// Formats follow the Windows rules of WIN_vsnprintf / WIN_vsnwprintf (platform/win32/win_wformat.h):
// in an 8-bit format %s is a char*, %S / %ls a char16_t*; in a UTF-16 format %s is a char16_t*,
// %S / %hs a char*. A null string prints "(null)". UTF-16 texts are converted to the ANSI code page.
int S_ConsolePrintf(const char *fmt, ...);                     // colour 0xF08010
int S_ConsolePrintf(unsigned long word, const char *fmt, ...); // colour and style word, below
int S_ConsolePrintfE(const char *fmt, ...);                    // "eRR:" + text, colour 0x000088
int S_ConsolePrintfE(const char16_t *fmt, ...);
int S_ConsolePrintfI(const char *fmt, ...); // colour 0xFF7777
int S_ConsolePrintfI(const char16_t *fmt, ...);

// Colour and style word: bits 0-23 colour 0x00BBGGRR, 24 bold, 25 italic, 26 underline,
// 27 strikeout, 28 ignore the colour bits and use the default 0xF08010.
#define S_CONSOLE_BOLD 0x01000000u
#define S_CONSOLE_ITALIC 0x02000000u
#define S_CONSOLE_UNDERLINE 0x04000000u
#define S_CONSOLE_STRIKEOUT 0x08000000u
#define S_CONSOLE_DEFCOLOR 0x10000000u

// The qualified name of the function whose __PRETTY_FUNCTION__ is `pretty`, without return type
// and parameters, template parameters replaced by their arguments ("T_CMemAlloc::Free",
// "TCMap<TCString,CMeshMaterial>::Find"); and the base name of a source path without its
// extension ("src/sys/dbg_console.cpp" -> "dbg_console"). The results are interned: valid until
// exit. Thread-safe.
const char *S_QualifiedFunc(const char *pretty);
const char *S_SourceName(const char *path);

// The system's two-line error: the location line "l:%d f:%s file:%s \n", then the message.
#define S_LOG_ERR(...)                                                                                       \
	do {                                                                                                     \
		S_LOG_AT(__LINE__, S_QualifiedFunc(__PRETTY_FUNCTION__), S_SourceName(__FILE__));                    \
		S_ConsolePrintfE(__VA_ARGS__);                                                                       \
	} while (0)

// The location line with a fixed line number, function name and source name, as log readers
// of that subsystem know them: S_LOG_AT(116, "LUA_StateMemFreeAll", "LUA_state").
#define S_LOG_AT(line, func, file) S_ConsolePrintfE("l:%d f:%s file:%s \n", (int)(line), func, file)
// The two-line error with a fixed location: S_LOG_ERR_AT(19, "luacall_OneArg", "LUA_globals",
// "Function:%s not defined\n", name).
#define S_LOG_ERR_AT(line, func, file, ...)                                                                  \
	do {                                                                                                     \
		S_LOG_AT(line, func, file);                                                                          \
		S_ConsolePrintfE(__VA_ARGS__);                                                                       \
	} while (0)

// Test seam: `sink` receives every logged text as written (with its "eRR:" prefix, 8-bit), also
// while no console or log file exists; null removes it. Called under the module lock.
void S_ConsoleSetSink(void (*sink)(void *ctx, const char *text), void *ctx);

// Console creation flags.
#define S_CONSOLE_WINDOW 1u  // the console window (here: standard output and the console model)
#define S_CONSOLE_LOGFILE 2u // the log file `logFile`
#define S_CONSOLE_NOOWNER 4u // `owner` is the module instance, the window has no parent

// Creates the console window and/or the log file (always created anew, truncating). The log file is
// HTML only with the window and a name whose extension after the last '.' is exactly "html". A log
// file that cannot be created: with the window, logs "LOG FILE NOT CREATED\"name\"" and goes on
// without a file; without it, returns null with nothing changed. An earlier console is closed
// first. Returns the console window's handle (null without flag 1); the window starts hidden.
HWND S_ConsoleCreate(unsigned flags, void *owner, const char16_t *title, const char16_t *logFile, int x,
                     int y, int w, int h);
// Ends the log file ("</BODY></HTML>" in HTML mode), closes it, removes the window. Logging stops.
void S_ConsoleClose();
void S_ConsoleShow();          // shows (restores) the window when it exists
void S_ConsoleHide();          // hides it; it still receives lines
void S_ConsoleSetForeground(); // brings it to the front (bookkeeping only here)
// The function called with each typed command line (8-bit, ANSI code page); null: none.
void S_ConsoleSetCommandFunc(void (*fn)(const char *line));

// Reads the complete lines that are waiting on standard input (only when it is a terminal) and
// runs each as a typed command. Never blocks. Call once per frame. Returns the lines run.
int S_ConsolePoll();
// Test seam: the descriptor S_ConsolePoll reads (-1: none). Default: 0 when stdin is a terminal.
void S_ConsoleSetInputFd(int fd);

// Drive the console control as the user would (tests, and S_ConsolePoll). Keys are Windows
// virtual-key codes: 0x08 Backspace, 0x0D Enter, 0x23 End, 0x24 Home, 0x25 Left, 0x26 Up,
// 0x27 Right, 0x28 Down, 0x2E Delete; others are ignored. S_ConsoleChar types one character
// ('\b' and '\r' act as Backspace and Enter; '`' is dropped). Nothing happens without a window.
void S_ConsoleKey(int vk);
void S_ConsoleChar(char16_t ch);
void S_ConsoleCloseWindow(); // the window's close button: hides the window
bool S_ConsoleIsVisible();
bool S_ConsoleIsEnabled(); // a window or a log file exists
bool S_ConsoleHasLogFile();
std::string S_ConsoleInput(); // the current input line (prompt end to end of text), 8-bit
std::string S_ConsoleText();  // the control's whole text, 8-bit
