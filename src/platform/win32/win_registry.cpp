// win_registry.cpp: the registry store: one text file per key, rewritten atomically.
// Platform layer (win32). POSIX files, flock, rename. File format, one value a line:
//   "FIREREG1" then "<type>\t<name as UTF-16LE hex>\t<data hex>" lines.
// Hex keeps names and data byte-exact whatever they hold; a damaged line is skipped on read.
#include "platform/win32/win_registry.h"
#include "platform/win32/win_text.h"
#include "platform/win32/win_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct WIN_RegKey
{
	std::string file; // the key's store file
	std::string lock; // its lock file
};

namespace {

struct RegValue
{
	DWORD type;
	std::u16string name;
	std::string data;
};

bool IsRoot(HKEY k)
{
	return k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE;
}

bool MakeDirs(const std::string &path)
{
	std::string cur;
	for (size_t i = 0; i <= path.size(); i++) {
		if (i == path.size() || (path[i] == '/' && i > 0)) {
			cur = path.substr(0, i);
			if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
				return false;
		}
	}
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_CONFIG_HOME/fire/registry (default ~/.config/...), made when missing; "" when it cannot be.
std::string StoreRoot()
{
	std::string base;
	const char *xdg = getenv("XDG_CONFIG_HOME");
	if (xdg && xdg[0] == '/')
		base = xdg;
	else {
		const char *home = getenv("HOME");
		if (!home || !home[0])
			return "";
		base = std::string(home) + "/.config";
	}
	base += "/fire/registry";
	return MakeDirs(base) ? base : "";
}

uint64_t Fnv64(const std::string &s)
{
	uint64_t h = 1469598103934665603ull;
	for (unsigned char c : s) {
		h ^= c;
		h *= 1099511628211ull;
	}
	return h;
}

// The key's file name: root tag, then the folded key path in UTF-8, percent-encoded. Key paths
// differing only in letter case or in doubled/trailing separators name the same file.
std::string KeyFileName(HKEY root, const std::u16string &path)
{
	// Folded unit by unit; an unpaired surrogate is kept as it is, so stored names stay stable.
	std::u16string folded = path;
	for (char16_t &c : folded)
		c = WIN_FoldCase(c);
	const std::string utf8 = WIN_Utf16ToUtf8(folded.data(), folded.size(), true);
	std::string name = root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
	name += '_';
	static const char hex[] = "0123456789ABCDEF";
	for (unsigned char c : utf8) {
		if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == ' ')
			name += (char)c;
		else {
			name += '%';
			name += hex[c >> 4];
			name += hex[c & 15];
		}
	}
	// File names stop at 255 bytes: a long key keeps a readable head and a hash of the whole.
	if (name.size() > 200) {
		char tail[24];
		snprintf(tail, sizeof(tail), "~%016llx", (unsigned long long)Fnv64(name));
		name = name.substr(0, 160) + tail;
	}
	return name + ".reg";
}

// The key path below a root: separators collapsed, no leading or trailing "\".
std::u16string NormalisePath(const std::u16string &in)
{
	std::u16string out;
	for (char16_t c : in) {
		if (c == u'/' || c == u'\\') {
			if (!out.empty() && out.back() != u'\\')
				out += u'\\';
		} else
			out += c;
	}
	while (!out.empty() && out.back() == u'\\')
		out.pop_back();
	return out;
}

std::string ToHex(const void *p, size_t n)
{
	static const char hex[] = "0123456789abcdef";
	std::string s;
	s.reserve(n * 2);
	const unsigned char *b = (const unsigned char *)p;
	for (size_t i = 0; i < n; i++) {
		s += hex[b[i] >> 4];
		s += hex[b[i] & 15];
	}
	return s;
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool FromHex(const std::string &s, std::string &out)
{
	if (s.size() % 2)
		return false;
	out.clear();
	for (size_t i = 0; i < s.size(); i += 2) {
		const int a = HexDigit(s[i]), b = HexDigit(s[i + 1]);
		if (a < 0 || b < 0)
			return false;
		out += (char)(a * 16 + b);
	}
	return true;
}

bool ReadStore(const std::string &file, std::vector<RegValue> &values)
{
	values.clear();
	FILE *f = fopen(file.c_str(), "rb");
	if (!f)
		return false;
	std::string text;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		text.append(buf, n);
	fclose(f);
	size_t pos = text.find('\n');
	if (pos == std::string::npos || text.compare(0, pos, "FIREREG1") != 0)
		return true; // not ours or damaged: an empty key, rewritten on the next write
	while (pos != std::string::npos && pos + 1 < text.size()) {
		const size_t start = pos + 1;
		pos = text.find('\n', start);
		const std::string line =
		    text.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
		const size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
		if (t2 == std::string::npos)
			continue;
		RegValue v;
		char *end = nullptr;
		v.type = (DWORD)strtoul(line.c_str(), &end, 10);
		std::string name, data;
		if (end != line.c_str() + t1 || !FromHex(line.substr(t1 + 1, t2 - t1 - 1), name) || name.size() % 2 ||
		    !FromHex(line.substr(t2 + 1), data))
			continue;
		v.name.resize(name.size() / 2);
		memcpy(&v.name[0], name.data(), name.size());
		v.data = data;
		values.push_back(v);
	}
	return true;
}

// Temporary file in the same folder, flushed to disk, then renamed over the store file.
bool WriteStore(const std::string &file, const std::vector<RegValue> &values)
{
	std::string text = "FIREREG1\n";
	for (const RegValue &v : values) {
		text += std::to_string(v.type);
		text += '\t';
		text += ToHex(v.name.data(), v.name.size() * 2);
		text += '\t';
		text += ToHex(v.data.data(), v.data.size());
		text += '\n';
	}
	const std::string tmp = file + ".tmp" + std::to_string(getpid());
	const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	size_t done = 0;
	while (done < text.size()) {
		const ssize_t w = write(fd, text.data() + done, text.size() - done);
		if (w <= 0) {
			if (w < 0 && errno == EINTR)
				continue;
			close(fd);
			unlink(tmp.c_str());
			return false;
		}
		done += (size_t)w;
	}
	if (fsync(fd) != 0 || close(fd) != 0) {
		unlink(tmp.c_str());
		return false;
	}
	if (rename(tmp.c_str(), file.c_str()) != 0) {
		unlink(tmp.c_str());
		return false;
	}
	return true;
}

// Exclusive advisory lock held for one read-modify-write; -1 when it cannot be taken.
int Lock(const std::string &lockFile)
{
	const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	while (flock(fd, LOCK_EX) != 0) {
		if (errno != EINTR) {
			close(fd);
			return -1;
		}
	}
	return fd;
}

void Unlock(int fd)
{
	if (fd >= 0) {
		flock(fd, LOCK_UN);
		close(fd);
	}
}

bool SameName(const std::u16string &a, const char16_t *b)
{
	size_t i = 0;
	for (; i < a.size(); i++) {
		if (!b[i] || WIN_FoldCase(a[i]) != WIN_FoldCase(b[i]))
			return false;
	}
	return b[i] == 0;
}

LONG OpenKey(HKEY root, LPCWSTR subKey, bool create, HKEY *result, DWORD *disposition)
{
	if (!result)
		return ERROR_INVALID_PARAMETER;
	*result = nullptr;
	std::u16string path;
	if (!IsRoot(root)) {
		// The engine opens keys below the roots only; a key below an open key is refused.
		return ERROR_INVALID_HANDLE;
	}
	if (subKey) {
		size_t n = 0;
		while (subKey[n])
			n++;
		if (n >= MAX_PATH)
			return ERROR_INVALID_PARAMETER;
		path.assign(subKey, n);
	}
	const std::string dir = StoreRoot();
	if (dir.empty())
		return ERROR_ACCESS_DENIED;
	WIN_RegKey *key = new WIN_RegKey;
	key->file = dir + "/" + KeyFileName(root, NormalisePath(path));
	key->lock = key->file.substr(0, key->file.size() - 4) + ".lock";
	struct stat st;
	const bool exists = stat(key->file.c_str(), &st) == 0;
	if (!exists && !create) {
		delete key;
		return ERROR_FILE_NOT_FOUND;
	}
	if (!exists) {
		const int lk = Lock(key->lock);
		bool ok = lk >= 0;
		if (ok && stat(key->file.c_str(), &st) != 0)
			ok = WriteStore(key->file, {});
		Unlock(lk);
		if (!ok) {
			delete key;
			return ERROR_ACCESS_DENIED;
		}
	}
	if (disposition)
		*disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
	*result = key;
	return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void *, HKEY *result,
                     DWORD *disposition)
{
	return OpenKey(root, subKey, true, result, disposition);
}

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, HKEY *result)
{
	return OpenKey(root, subKey, false, result, nullptr);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *, DWORD *type, BYTE *data, DWORD *dataSize)
{
	if (!key || IsRoot(key))
		return ERROR_INVALID_HANDLE;
	if (data && !dataSize)
		return ERROR_INVALID_PARAMETER;
	std::vector<RegValue> values;
	ReadStore(key->file, values);
	for (const RegValue &v : values) {
		if (!SameName(v.name, name ? name : u""))
			continue;
		if (type)
			*type = v.type;
		if (!dataSize)
			return ERROR_SUCCESS;
		const DWORD need = (DWORD)v.data.size();
		if (data && *dataSize < need) {
			*dataSize = need;
			return ERROR_MORE_DATA;
		}
		if (data)
			memcpy(data, v.data.data(), need);
		*dataSize = need;
		return ERROR_SUCCESS;
	}
	return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE *data, DWORD dataSize)
{
	if (!key || IsRoot(key))
		return ERROR_INVALID_HANDLE;
	if ((!data && dataSize) || (type == REG_DWORD && dataSize != 4))
		return ERROR_INVALID_PARAMETER;
	const char16_t *n = name ? name : u"";
	const int lk = Lock(key->lock);
	if (lk < 0)
		return ERROR_REGISTRY_IO_FAILED;
	std::vector<RegValue> values;
	ReadStore(key->file, values);
	RegValue *slot = nullptr;
	for (RegValue &v : values)
		if (SameName(v.name, n))
			slot = &v;
	if (!slot) {
		values.push_back(RegValue{type, n, std::string()});
		slot = &values.back();
	}
	slot->type = type;
	slot->data.assign((const char *)data, dataSize);
	const bool ok = WriteStore(key->file, values);
	Unlock(lk);
	return ok ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name)
{
	if (!key || IsRoot(key))
		return ERROR_INVALID_HANDLE;
	const int lk = Lock(key->lock);
	if (lk < 0)
		return ERROR_REGISTRY_IO_FAILED;
	std::vector<RegValue> values;
	ReadStore(key->file, values);
	size_t before = values.size();
	for (size_t i = 0; i < values.size(); i++)
		if (SameName(values[i].name, name ? name : u"")) {
			values.erase(values.begin() + (long)i);
			break;
		}
	LONG r = ERROR_FILE_NOT_FOUND;
	if (values.size() != before)
		r = WriteStore(key->file, values) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
	Unlock(lk);
	return r;
}

LONG RegCloseKey(HKEY key)
{
	if (!key)
		return ERROR_INVALID_HANDLE;
	if (!IsRoot(key))
		delete key;
	return ERROR_SUCCESS;
}
