// d3dx9font_faces.cpp: Windows face names to DejaVu font files (fonts-dejavu-core).
// Platform layer (d3dx). Fixed paths with a search under /usr/share/fonts as the fallback; no
// fontconfig at run time. Results are remembered per file name.
#include "platform/d3dx/d3dx9font.h"

#include <filesystem>
#include <map>

namespace {

const char *const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
const char *const kFontsRoot = "/usr/share/fonts";

enum Family
{
	kSans,
	kMono,
	kSerif
};

const char *const kFiles[3][2] = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
                                  {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
                                  {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}};

struct FaceEntry
{
	const char *name; // lower case
	Family family;
};
const FaceEntry kFaces[] = {
    {"system", kSans},           {"arial", kSans},         {"tahoma", kSans},
    {"verdana", kSans},          {"ms sans serif", kSans}, {"microsoft sans serif", kSans},
    {"segoe ui", kSans},         {"dejavu sans", kSans},   {"lucida console", kMono},
    {"courier new", kMono},      {"courier", kMono},       {"consolas", kMono},
    {"fixedsys", kMono},         {"terminal", kMono},      {"lucida sans typewriter", kMono},
    {"dejavu sans mono", kMono}, {"monospace", kMono},     {"times new roman", kSerif},
    {"times", kSerif},           {"georgia", kSerif},      {"dejavu serif", kSerif},
    {"serif", kSerif},
};

bool SameFace(const char16_t *face, const char *lower)
{
	for (; *face && *lower; ++face, ++lower) {
		char16_t c = *face;
		if (c >= 'A' && c <= 'Z')
			c = (char16_t)(c - 'A' + 'a');
		if (c != (unsigned char)*lower)
			return false;
	}
	return !*face && !*lower;
}

// The full path of a font file, or empty. The first look-up of a name walks the fonts tree
// when the fixed path is missing; its answer is kept for the life of the process.
std::string FindFile(const char *file)
{
	static std::map<std::string, std::string> found;
	auto it = found.find(file);
	if (it != found.end())
		return it->second;
	namespace fs = std::filesystem;
	std::error_code ec;
	std::string path = std::string(kDejaVuDir) + file;
	if (!fs::is_regular_file(path, ec)) {
		path.clear();
		fs::recursive_directory_iterator walk(kFontsRoot, fs::directory_options::skip_permission_denied, ec),
		    end;
		for (; !ec && walk != end; walk.increment(ec)) {
			if (walk->path().filename() == file && walk->is_regular_file(ec)) {
				path = walk->path().string();
				break;
			}
		}
	}
	found[file] = path;
	return path;
}

} // namespace

bool D3DX_FontFileForFace(const char16_t *face, UINT weight, DWORD pitchAndFamily, std::string *path)
{
	Family family = kSans;
	bool known = false;
	for (const FaceEntry &e : kFaces) {
		if (face && SameFace(face, e.name)) {
			family = e.family;
			known = true;
			break;
		}
	}
	if (!known) {
		if ((pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
			family = kMono;
		else if ((pitchAndFamily & 0xF0) == FF_ROMAN)
			family = kSerif;
	}
	const bool bold = weight >= FW_SEMIBOLD;
	const char *tries[3] = {kFiles[family][bold ? 1 : 0], kFiles[family][0], kFiles[kSans][0]};
	for (const char *file : tries) {
		std::string p = FindFile(file);
		if (!p.empty()) {
			*path = p;
			return true;
		}
	}
	path->clear();
	return false;
}
