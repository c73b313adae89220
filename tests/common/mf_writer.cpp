// mf_writer.cpp: multi-file archives and one-item zips for tests.
#include "common/mf_writer.h"

#include <cstdio>
#include <minizip/zip.h>
#include <vector>

#include "common/testcommon.h"
#include "platform/win32/win_file.h"

namespace fire_test {

// Builds archive bytes for tests, makes one-item zips and converts text between encodings. Add
// collects entries, Build lays out a 12-byte header, one 88-byte record per entry and then the
// scrambled data, and Save writes those bytes to disk. The reference Add returns points into the
// items vector, so finish using it before the next Add. The zip helpers work in a temporary
// directory and return the file's bytes, or "" on failure.
MfItem &MfWriter::Add(const std::u16string &name, const std::string &data)
{
	MfItem it;
	it.name = name;
	it.data = data;
	// The count before the push is the entry's index. As 101 is odd, the first 256 entries get
	// different keys: entry 0 starts with 0x5A, entry 1 with 0x3F.
	const uint32_t n = (uint32_t)items.size();
	for (int k = 0; k < 16; k++)
		it.key[k] = (uint8_t)(0x5A ^ (k * 37) ^ (n * 101) ^ (n >> 8));
	items.push_back(it);
	return items.back();
}

static void PutU32(std::string &s, size_t at, uint32_t v)
{
	for (int k = 0; k < 4; k++)
		s[at + k] = (char)((v >> (8 * k)) & 0xFF);
}

std::string MfWriter::Build() const
{
	// Data starts right after the directory: two entries give 12 + 176 = 188.
	const size_t dirEnd = 12 + 88 * items.size();
	std::string out(dirEnd, '\0');
	PutU32(out, 0, magic);
	PutU32(out, 4, 0);
	PutU32(out, 8, countOverride >= 0 ? (uint32_t)countOverride : (uint32_t)items.size());
	for (size_t i = 0; i < items.size(); i++) {
		const MfItem &it = items[i];
		// Record layout: key at +0, name at +16 (64 bytes), offset at +80, size at +84.
		const size_t r = 12 + 88 * i;
		for (int k = 0; k < 16; k++)
			out[r + k] = (char)it.key[k];
		for (int u = 0; u < 32; u++) {
			// Units past the name's end are zero but still scrambled, so the padding shows key
			// bytes; units beyond 32 are dropped.
			const char16_t c = u < (int)it.name.size() ? it.name[u] : 0;
			out[r + 16 + 2 * u] = (char)((c & 0xFF) ^ it.key[(2 * u) % 16]);
			out[r + 16 + 2 * u + 1] = (char)((c >> 8) ^ it.key[(2 * u + 1) % 16]);
		}
		// Taken before the block is appended, so it is the block's position from the start of the
		// file.
		const uint32_t offset = (uint32_t)out.size();
		std::string block = it.data;
		for (size_t j = 0; j < block.size(); j++)
			block[j] = (char)(block[j] ^ it.key[j % 16]);
		out += block;
		// Faked values change only the record; the real block stays where it is.
		PutU32(out, r + 80, it.fakeOffset ? it.offset : offset);
		PutU32(out, r + 84, it.fakeSize ? it.size : (uint32_t)it.data.size());
	}
	return out;
}

bool MfWriter::Save(const std::string &path) const
{
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return false;
	const std::string bytes = Build();
	const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	// fclose comes first so the file is closed even after a short write, and buffered data that
	// fails to flush also counts.
	return fclose(f) == 0 && ok;
}

std::string ZipOneItem(const std::string &itemName, const std::string &data, int level)
{
	TempDir tmp;
	const std::string path = tmp.Path() + "/one.zip";
	zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
	if (!zf)
		return "";
	zip_fileinfo zi = {};
	bool ok = zipOpenNewFileInZip(zf, itemName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
	                              level == 0 ? 0 : Z_DEFLATED, level) == ZIP_OK &&
	          zipWriteInFileInZip(zf, data.data(), (unsigned)data.size()) == ZIP_OK &&
	          zipCloseFileInZip(zf) == ZIP_OK;
	// zipClose stands first so that it runs after a failed step too; it also writes the central
	// directory, so the file can't be read earlier.
	ok = zipClose(zf, nullptr) == ZIP_OK && ok;
	return ok ? ReadFile(path) : "";
}

std::string ZipWithTool(const std::string &itemName, const std::string &data, const std::string &password)
{
	TempDir tmp;
	tmp.Write(itemName, data);
	std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-X"};
	if (!password.empty()) {
		argv.push_back("-P");
		argv.push_back(password);
	}
	argv.push_back("out.zip");
	argv.push_back(itemName);
	RunResult r = Run(argv, tmp.Path(), {}, 30);
	if (r.exitCode != 0)
		return "";
	return ReadFile(tmp.Path() + "/out.zip");
}

std::u16string U16(const std::string &text)
{
	std::u16string out;
	for (size_t i = 0; i < text.size();) {
		unsigned char c = (unsigned char)text[i];
		uint32_t cp;
		// n counts the bytes after the lead byte. For E2 82 AC it is 2, and cp goes 0x2, 0x82,
		// 0x20AC.
		int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
		cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
		for (int k = 1; k <= n && i + k < text.size(); k++)
			cp = (cp << 6) | ((unsigned char)text[i + k] & 0x3F);
		i += n + 1;
		// Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes D83D DE00.
		if (cp >= 0x10000) {
			cp -= 0x10000;
			out += (char16_t)(0xD800 + (cp >> 10));
			out += (char16_t)(0xDC00 + (cp & 0x3FF));
		} else {
			out += (char16_t)cp;
		}
	}
	return out;
}

std::string U8(const std::u16string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		uint32_t c = text[i];
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
			c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
			i++;
		}
		if (c < 0x80) {
			out += (char)c;
		} else if (c < 0x800) {
			out += (char)(0xC0 | (c >> 6));
			out += (char)(0x80 | (c & 0x3F));
		} else if (c < 0x10000) {
			out += (char)(0xE0 | (c >> 12));
			out += (char)(0x80 | ((c >> 6) & 0x3F));
			out += (char)(0x80 | (c & 0x3F));
		} else {
			out += (char)(0xF0 | (c >> 18));
			out += (char)(0x80 | ((c >> 12) & 0x3F));
			out += (char)(0x80 | ((c >> 6) & 0x3F));
			out += (char)(0x80 | (c & 0x3F));
		}
	}
	return out;
}

std::string Utf16LE(const std::u16string &text)
{
	std::string out;
	for (char16_t c : text) {
		out += (char)(c & 0xFF);
		out += (char)(c >> 8);
	}
	return out;
}

std::u16string WinPath(const std::string &linuxPath)
{
	// UTF-16 never needs more units than UTF-8 has bytes; the 8 extra leave room for the drive
	// prefix and the NUL.
	std::vector<char16_t> buf(linuxPath.size() + 8);
	if (!WIN_PathFromLinux(linuxPath.c_str(), buf.data(), buf.size()))
		return u"";
	return std::u16string(buf.data());
}

} // namespace fire_test
