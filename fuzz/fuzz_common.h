// fuzz_common.h: what every fuzz target shares: a quiet engine (no console, so nothing is
// logged) and a scratch file for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// Writes the input to a file of this process's own and returns its path (UTF-16).
inline std::u16string FUZZ_WriteScratch(const uint8_t *data, size_t size, const char *ext)
{
	static std::string path;
	if (path.empty())
		path = "/tmp/fire_fuzz_" + std::to_string(getpid()) + ext;
	FILE *f = fopen(path.c_str(), "wb");
	if (f)
	{
		if (size)
			fwrite(data, 1, size, f);
		fclose(f);
	}
	return std::u16string(path.begin(), path.end());
}
