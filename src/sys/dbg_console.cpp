// dbg_console.cpp: the log functions. Until a console or log file exists they write nothing.
#include "sys/dbg_console.h"

#include <cstring>

int S_ConsolePrintf(const char *, ...) { return 0; }
int S_ConsolePrintf(unsigned long, const char *, ...) { return 0; }
int S_ConsolePrintfE(const char *, ...) { return 0; }
int S_ConsolePrintfE(const char16_t *, ...) { return 0; }
int S_ConsolePrintfI(const char *, ...) { return 0; }
int S_ConsolePrintfI(const char16_t *, ...) { return 0; }

const char *S_QualifiedFunc(const char *pretty)
{
	return pretty;
}

const char *S_SourceName(const char *path)
{
	const char *slash = std::strrchr(path, '/');
	return slash ? slash + 1 : path;
}
