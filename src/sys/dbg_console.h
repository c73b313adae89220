// dbg_console.h: the log functions, the console and the log file.
// Foundation library. Nothing is written until S_ConsoleCreate makes a console or a log file.
// Main thread only: module-level buffers, no lock.
#pragma once

#include "platform/win32/win_types.h"

// All return 0. Output is cut at 65535 characters; callers end their lines with "\n".
int S_ConsolePrintf(const char *fmt, ...);
int S_ConsolePrintf(unsigned long word, const char *fmt, ...);   // colour and style word
int S_ConsolePrintfE(const char *fmt, ...);                      // "eRR:" + text
int S_ConsolePrintfE(const char16_t *fmt, ...);
int S_ConsolePrintfI(const char *fmt, ...);
int S_ConsolePrintfI(const char16_t *fmt, ...);

// The qualified name of the function whose __PRETTY_FUNCTION__ is `pretty`
// ("T_CMemAlloc::Free"), and the base name of a source path without its extension.
const char *S_QualifiedFunc(const char *pretty);
const char *S_SourceName(const char *path);

// The system's two-line error: the location line "l:%d f:%s file:%s \n", then the message.
#define S_LOG_ERR(...)                                                                      \
	do {                                                                                    \
		S_ConsolePrintfE("l:%d f:%s file:%s \n", __LINE__, S_QualifiedFunc(__PRETTY_FUNCTION__), \
		                 S_SourceName(__FILE__));                                           \
		S_ConsolePrintfE(__VA_ARGS__);                                                      \
	} while (0)
