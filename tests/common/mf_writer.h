// mf_writer.h: writes multi-file archives (".mf") and one-item zip data for tests.
// The engine only reads archives; tests make theirs here, including broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fire_test {

// One archive entry. The name is stored in 32 UTF-16 units; a name of exactly 32 units has no
// NUL. `data` is the plain content; the writer scrambles name and data with `key`.
struct MfItem
{
	std::u16string name;
	std::string data;
	uint8_t key[16] = {};
	// For broken archives: write these instead of the real offset and size.
	bool fakeOffset = false;
	uint32_t offset = 0;
	bool fakeSize = false;
	uint32_t size = 0;
};

class MfWriter
{
  public:
	// Adds an entry with a key made from its index (no two entries share one); returns it for
	// further changes.
	MfItem &Add(const std::u16string &name, const std::string &data);
	// The archive's bytes: header, directory, then the data blocks in entry order.
	std::string Build() const;
	// Build() written to `path`; false when it cannot be written.
	bool Save(const std::string &path) const;

	std::vector<MfItem> items;
	uint32_t magic = 0xBABAFFBAu;
	int64_t countOverride = -1; // >= 0: the header's count says this instead
};

// A zip archive of one item made with minizip's zip API; `level` 0 stores, -1 default deflate.
std::string ZipOneItem(const std::string &itemName, const std::string &data, int level = -1);
// A zip archive of one item made by the Info-ZIP `zip` tool, encrypted with traditional
// PKWARE encryption when `password` is not empty. "" when the tool fails.
std::string ZipWithTool(const std::string &itemName, const std::string &data, const std::string &password);

// ASCII or UTF-8 text as UTF-16.
std::u16string U16(const std::string &text);
// UTF-16 as UTF-8, for messages.
std::string U8(const std::u16string &text);
// UTF-16 as little-endian bytes (no mark), for text files.
std::string Utf16LE(const std::u16string &text);
// A Linux path in the engine's Windows form ("C:\tmp\x").
std::u16string WinPath(const std::string &linuxPath);

} // namespace fire_test
