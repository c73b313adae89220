// The system library's zip unpacker over archives in memory: every item read and its name
// checked, nothing written (no folder given).
#include "fuzz_common.h"
#include "sys/s_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	SYS_UnZipMem(data, (unsigned)size, nullptr);
	return 0;
}
