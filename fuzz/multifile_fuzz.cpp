// The ".mf" archive reader on arbitrary files: opening, looking up and loading every entry.
#include "fuzz_common.h"
#include "sys/s_file.h"
#include "sys/s_multifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::u16string path = FUZZ_WriteScratch(data, size, ".mf");
	CMultiFile mf;
	if (!mf.Open(path.c_str()))
		return 0;
	for (int i = 0; i < mf.Count() && i < 64; i++)
	{
		char16_t name[MULTIFILE_NAME_UNITS + 1];
		mf.EntryName(i, name);
		unsigned size2 = 0;
		void *buf = nullptr;
		if (mf.FindEntry(name, &size2) >= 0 && mf.Load(name, &buf, &size2))
			SYS_FileFree(&buf);
	}
	return 0;
}
