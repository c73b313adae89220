// The in-memory unzip of an archive entry's one-item zip, with and without a password.
#include "fuzz_common.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	for (const char *password : {(const char *)nullptr, "fire"})
	{
		void *out = nullptr;
		unsigned outSize = 0;
		if (SYS_UnzipFirstItem(data, (unsigned)size, password, &out, &outSize))
			SYS_FileFree(&out);
	}
	return 0;
}
