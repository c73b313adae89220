// sys_fire_test.cpp: system services through the real `fire`: zip archives (written by
// Python's zipfile) unpacked into folders that do not exist yet, from a file and from memory;
// damaged and hostile archives (short data, lying sizes, CRC errors, refused names) whose items
// are each reported and never left half written, at a cost in memory set by the data; items
// whose paths fill all of MAX_PATH but the NUL, written through temporaries of other names; a
// language file (UTF-16 written by Python) with a line longer than the line reader's buffer,
// read in pieces as before and named in one log line; the log, where an error never shares a
// line with another message; and names with folders ("\\", "/" or both) loaded by every kind of
// loader from loose files and from "fire.mf" alike, with _Io.FileSearch agreeing with each.
#include "common/firerun.h"
#include "common/mf_writer.h"
#include "common/scene_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace fire_test;

namespace {

// Runs `lua` (inside main(), after a log "log.txt" is opened) in a fresh folder prepared by
// `python` (run there first, may be empty); P(...) records one line into "out.txt". `env` as
// RunFire's.
struct SysRun
{
	TempDir dir;
	RunResult result;
	std::string out, log;
	SysRun(const std::string &python, const std::string &lua, const std::vector<std::string> &env = {})
	{
		if (!python.empty()) {
			dir.Write("prep.py", python);
			EXPECT_EQ(0, system(("cd '" + dir.Path() + "' && python3 prep.py").c_str()));
		}
		dir.Write("_fire.lua",
		          "_LibraryRegister('string_lua, table_lua, io_lua, Single, App, Sys, Io, Dbg, GO, GoL')\n"
		          "local out = {}\n"
		          "function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = "
		          "tostring(select(i, ...)) end\n"
		          "  out[#out + 1] = table.concat(t, ' ') end\n"
		          "function main()\n"
		          "  _App.ConsoleInit('t', TOW('log.txt'), 0, 0, 0, 0, 2)\n" +
		              lua +
		              "\n  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\\n'), '\\n') f:close()\n"
		              "  return 0\n"
		              "end\n");
		result = RunFire(dir, {}, env);
		out = ReadFile(dir.Path() + "/out.txt");
		log = ReadFile(dir.Path() + "/log.txt");
		EXPECT_EQ(0, result.exitCode) << result.output;
		EXPECT_FALSE(Has(result.output, "AddressSanitizer")) << result.output;
		EXPECT_FALSE(Has(result.output, "runtime error")) << result.output;
	}
};

TEST(SysFire, UnzipMakesTheTargetFolder)
{
	SysRun r("import zipfile\n"
	      "z = zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED)\n"
	      "z.writestr('top.txt', 'top')\n"
	      "z.writestr('sub/deep.txt', 'deep')\n"
	      "z.close()\n",
	      "  P('file', _Sys.UnZipFile(TOW('a.zip'), TOW('new\\\\from_file')))\n"
	      "  local size, block = _Io.FileLoadRawW(TOW('a.zip'))\n"
	      "  P('mem', _Sys.UnZipMem(block, size, TOW('new/from/mem/')))\n"
	      "  _Io.FileClose(block)\n");
	EXPECT_EQ("file 0\nmem 0\n", r.out) << r.log;
	for (const char *at : {"/new/from_file", "/new/from/mem"}) {
		EXPECT_EQ("top", ReadFile(r.dir.Path() + at + "/top.txt")) << at;
		EXPECT_EQ("deep", ReadFile(r.dir.Path() + at + "/sub/deep.txt")) << at;
	}
}

// Python for SysRun: make(case, items, want) writes <case>.zip (each item {name, bytes, stored})
// and copies the items named in `want` into want/<case>/, as they must come out; lie(case,
// names, ...) rewrites the packed or unpacked size of the named items in both their headers
// (local and directory), or flips a byte of their data, as a damaged download or a hostile
// archive carries them; before(case, kept, replaced) puts files in the folders f/<case> and
// m/<case> before they are unpacked into, those in `kept` in want/<case> too.
const char *const kZipPy = R"PY(
import os, random, struct, zipfile
rnd = random.Random(48)
def make(case, items, want=()):
    with zipfile.ZipFile(case + '.zip', 'w') as z:
        for name, data, stored in items:
            z.writestr(name, data, zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED)
    for name, data, stored in items:
        if name in want:
            os.makedirs(os.path.dirname('want/%s/%s' % (case, name)), exist_ok=True)
            open('want/%s/%s' % (case, name), 'wb').write(data)
def lie(case, names, csize=None, usize=None, flip=False):
    b = bytearray(open(case + '.zip', 'rb').read())
    names = {n.encode() for n in ([names] if isinstance(names, str) else names)}
    for sig, at, nl, nat in ((b'PK\3\4', 14, 26, 30), (b'PK\1\2', 16, 28, 46)):
        i = b.find(sig)
        while i >= 0:
            ln, xl = struct.unpack_from('<HH', b, i + nl)
            if bytes(b[i + nat:i + nat + ln]) in names:
                for off, v in ((4, csize), (8, usize)):
                    if v is not None:
                        struct.pack_into('<I', b, i + at + off, v)
                if flip and sig == b'PK\3\4':
                    b[i + nat + ln + xl + 100] ^= 0xFF
            i = b.find(sig, i + 1)
    open(case + '.zip', 'wb').write(b)
def packed(case, name):
    return zipfile.ZipFile(case + '.zip').getinfo(name).compress_size
def before(case, kept, replaced):
    for path in ['%s/%s/%s' % (d, case, n) for d in ('f', 'm') for n in kept + replaced] + \
                ['want/%s/%s' % (case, n) for n in kept]:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, 'wb').write(b'there before: ' + path.split('/', 2)[2].encode())
)PY";

// The files under `root` (regular files only), by path below it, with their bytes.
std::map<std::string, std::string> Tree(const std::string &root)
{
	std::map<std::string, std::string> files;
	std::error_code e;
	for (auto it = std::filesystem::recursive_directory_iterator(root, e);
	     it != std::filesystem::recursive_directory_iterator(); it.increment(e))
		if (it->is_regular_file())
			files[std::filesystem::relative(it->path(), root).string()] = ReadFile(it->path().string());
	return files;
}

// Lua for SysRun: unpacks each archive <case>.zip into f\<case> from the file and into m/<case>
// from memory, and records each call's result as "<case> file <result>", "<case> mem <result>".
std::string UnzipEach(const std::vector<std::string> &cases)
{
	std::string lua = "  for _, c in ipairs({";
	for (const std::string &c : cases)
		lua += "'" + c + "', ";
	return lua + "}) do\n"
	             "    P(c, 'file', _Sys.UnZipFile(TOW(c .. '.zip'), TOW('f\\\\' .. c)))\n"
	             "    local size, block = _Io.FileLoadRawW(TOW(c .. '.zip'))\n"
	             "    P(c, 'mem', _Sys.UnZipMem(block, size, TOW('m/' .. c)))\n"
	             "    _Io.FileClose(block)\n"
	             "  end\n";
}

// Checks the case `name` of a SysRun of UnzipEach: both calls gave 0 exactly when `notWritten` is
// empty; each of those items is named by one log line per call; f/<name> and m/<name> hold the
// files of want/<name> byte for byte (files there before kept or replaced), and nothing else: no
// partial or temporary file beside them.
void ExpectUnzipped(const SysRun &r, const std::string &name, const std::vector<std::string> &notWritten)
{
	const std::map<std::string, std::string> want = Tree(r.dir.Path() + "/want/" + name);
	ASSERT_FALSE(want.empty()) << name;
	for (const char *how : {"file", "mem"}) {
		const std::string line = name + " " + how + " ";
		const size_t at = r.out.find(line);
		ASSERT_NE(std::string::npos, at) << line << r.out;
		const bool zero = r.out.compare(at + line.size(), 2, "0\n") == 0;
		EXPECT_EQ(notWritten.empty(), zero) << line << r.out;
		EXPECT_EQ(want, Tree(r.dir.Path() + (how[0] == 'f' ? "/f/" : "/m/") + name)) << line;
	}
	for (const std::string &item : notWritten)
		EXPECT_EQ(2, Count(r.log, "[" + item + "]")) << item << "\n" << r.log;
}

TEST(SysFire, UnzipReportsEveryItemItDidNotWriteInFull)
{
	// Each archive but "good" holds one good item and items that cannot be written whole; every
	// such item makes the result non-zero, is named by one log line per call and writes nothing.
	// The folders already hold files of the failing items' names, kept byte for byte, and of good
	// items, replaced; "folder" names a folder already there, which no file can replace.
	struct Case
	{
		const char *name;
		std::vector<std::string> notWritten;
	} cases[] = {
	    {"good", {}},
	    {"short", {"short.bin"}},                 // stored data shorter than its size
	    {"cut", {"cut.bin"}},                     // deflated data cut short
	    {"lying", {"lying.bin"}},                 // 200 MiB declared over 1 KB of data
	    {"crc", {"crc.bin"}},                     // one byte of the data changed
	    {"unsafe", {"../x.txt", "/abs_x.txt"}},   // names that would leave the folder
	    {"long", {"d/" + std::string(300, 'x')}}, // a path longer than 259 units
	    {"limit", {"limit.bin"}},                 // 300 MiB declared: beyond the item limit
	    {"folder", {"dir.bin"}},                  // a folder of that name is there
	};
	SysRun r(std::string(kZipPy) + R"PY(
big = rnd.randbytes(300000)
text = b'text that packs well ' * 20000
ok = ('ok.txt', b'fine', False)
make('good', [('a.txt', b'alpha', False), ('sub/big.bin', big, False), ('sub/raw.bin', big, True),
              ('sub/text.txt', text, False), ('empty/', b'', True), ('zero.txt', b'', False)],
     ['a.txt', 'sub/big.bin', 'sub/raw.bin', 'sub/text.txt', 'zero.txt'])
make('short', [ok, ('short.bin', rnd.randbytes(5000), True)], ['ok.txt'])
lie('short', 'short.bin', usize=9000)
make('cut', [ok, ('cut.bin', text, False)], ['ok.txt'])
lie('cut', 'cut.bin', csize=packed('cut', 'cut.bin') // 2)
make('lying', [ok, ('lying.bin', rnd.randbytes(1024), False)], ['ok.txt'])
lie('lying', 'lying.bin', usize=200 << 20)
make('crc', [ok, ('crc.bin', rnd.randbytes(5000), True)], ['ok.txt'])
lie('crc', 'crc.bin', flip=True)
make('unsafe', [ok, ('../x.txt', b'no', False), ('/abs_x.txt', b'no', False)], ['ok.txt'])
make('long', [ok, ('d/' + 'x' * 300, b'no', False)], ['ok.txt'])
make('limit', [ok, ('limit.bin', rnd.randbytes(1024), False)], ['ok.txt'])
lie('limit', 'limit.bin', usize=300 << 20)
make('folder', [ok, ('dir.bin', b'no', False)], ['ok.txt'])
for case in ('short', 'cut', 'lying', 'crc', 'limit'):
    before(case, [case + '.bin'], ['ok.txt'])
before('good', [], ['a.txt', 'sub/big.bin'])
before('folder', ['dir.bin/inside.txt'], ['ok.txt'])
)PY",
	         UnzipEach({"good", "short", "cut", "lying", "crc", "unsafe", "long", "limit", "folder"}));
	for (const auto &c : cases)
		ExpectUnzipped(r, c.name, c.notWritten);
	EXPECT_EQ(0, Count(r.log, "[ok.txt]")) << r.log;
	EXPECT_TRUE(PathExists(r.dir.Path() + "/f/good/empty")) << r.log;
	EXPECT_FALSE(PathExists(r.dir.Path() + "/x.txt"));
	EXPECT_FALSE(PathExists("/abs_x.txt"));
}

TEST(SysFire, UnzipWritesEveryItemWhosePathFits)
{
	// One item per archive, with a full target path ("f\<case>\..." or "m/<case>/...") of `units`
	// units and a file name of `leaf` units (0: the whole item name) in a folder of "d"s. From
	// 253 units on, the path plus the temporary's suffix does not fit, so the temporary takes a
	// short name of its own ("~", "~1", ...) in the item's folder or else the unpack's; where
	// `taken`, files of the first two such names are there in both folders, and are kept. A file
	// of the item's name is there before: replaced by a good item, kept for a CRC error and for a
	// path of 260 units, which does not fit.
	enum Kind
	{
		Good,
		CrcError,
		TooLong
	};
	const char *const kindNames[] = {"good", "crc", "long"};
	const char *const why[] = {"", "CRC error", "path too long"};
	const struct
	{
		const char *name;
		size_t units, leaf;
		Kind kind;
		bool taken;
	} cases[] = {
	    {"p252", 252, 40, Good, true}, // the longest with room for the suffix
	    {"p253", 253, 100, Good, false},
	    {"p256", 256, 0, Good, true},
	    {"p259", 259, 200, Good, false},
	    {"p259one", 259, 1, Good, true}, // room for "~" only beside it, and it is taken
	    {"p260", 260, 100, TooLong, false},
	    {"crc256", 256, 100, CrcError, true},
	    {"crc259", 259, 1, CrcError, true},
	};
	std::string py = std::string(kZipPy) + "CASES = [\n";
	std::vector<std::string> names, items;
	for (const auto &c : cases) {
		const size_t room = c.units - std::string("f/").size() - std::string(c.name).size() - 1;
		items.push_back(c.leaf ? std::string(room - c.leaf - 1, 'd') + "/" + std::string(c.leaf, 'y')
		                       : std::string(room, 'y'));
		names.push_back(c.name);
		py += "    ('" + names.back() + "', '" + items.back() + "', '" + kindNames[c.kind] + "', " +
		      (c.taken ? "True" : "False") + "),\n";
	}
	SysRun r(py + R"PY(]
for case, item, kind, taken in CASES:
    good = kind == 'good'
    make(case, [(item, rnd.randbytes(300), True)], [item] if good else [])
    if kind == 'crc':
        lie(case, item, flip=True)
    tilde = [os.path.join(d, n) for d in {'', os.path.dirname(item)} for n in ('~', '~1')] if taken else []
    before(case, tilde + ([] if good else [item]), [item] if good else [])
)PY",
	         UnzipEach(names));
	for (size_t i = 0; i < names.size(); i++) {
		SCOPED_TRACE(names[i]);
		const bool good = cases[i].kind == Good;
		ExpectUnzipped(r, names[i], good ? std::vector<std::string>{} : std::vector{items[i]});
		if (!good) {
			EXPECT_EQ(2, Count(r.log, "[" + items[i] + "]: " + why[cases[i].kind])) << r.log;
		}
	}
	EXPECT_EQ(6, Count(r.log, "unzip: ")) << r.log; // no other item was refused
}

TEST(SysFire, UnzipCostsWhatTheArchiveHoldsNotWhatItDeclares)
{
	// 1,000 items of 1 KB, every other one declaring 255 MiB: the peak memory the unpacking
	// adds (high-water mark reset before each call) stays small, whatever the items declare.
	// AddressSanitizer's quarantine is off: it keeps every freed block, and the zip code's few
	// blocks per item would add up to the bound. The CPU seconds go to the output for comparison;
	// they are not checked.
	SysRun r(std::string(kZipPy) + R"PY(
items = [('i%03d.bin' % i, rnd.randbytes(1024), False) for i in range(1000)]
make('many', items, [n for n, d, s in items if int(n[1:4]) % 2])
lie('many', ['i%03d.bin' % i for i in range(0, 1000, 2)], usize=255 << 20)
)PY",
	         "  _LibraryRegister('os_lua, math_lua')\n"
	         "  local function kb(key)\n"
	         "    local f = io.open('/proc/self/status') local s = f:read('*a') f:close()\n"
	         "    return tonumber(s:match(key .. ':%s*(%d+)'))\n"
	         "  end\n"
	         "  local function measure(how, call)\n"
	         "    local f = io.open('/proc/self/clear_refs', 'w') f:write('5') f:close()\n"
	         "    local rss, t = kb('VmRSS'), os.clock()\n"
	         "    local r = call()\n"
	         "    P(how, r ~= 0, math.floor((kb('VmHWM') - rss) / 1024), os.clock() - t)\n"
	         "  end\n"
	         "  local size, block = _Io.FileLoadRawW(TOW('many.zip'))\n"
	         "  measure('mem', function() return _Sys.UnZipMem(block, size, TOW('m')) end)\n"
	         "  _Io.FileClose(block)\n"
	         "  measure('file', function() return _Sys.UnZipFile(TOW('many.zip'), TOW('f')) end)\n",
	         {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"});
	std::cout << "[ unpacked ] how, non-zero, peak MB added, CPU seconds:\n" << r.out;
	const std::map<std::string, std::string> want = Tree(r.dir.Path() + "/want/many");
	ASSERT_EQ(500u, want.size());
	std::istringstream lines(r.out);
	int calls = 0;
	for (std::string how, nonZero; lines >> how >> nonZero;) {
		int addedMb = 0;
		double seconds = 0;
		lines >> addedMb >> seconds;
		calls++;
		EXPECT_EQ("true", nonZero) << how;
		EXPECT_LT(addedMb, 48) << how; // a 255 MiB buffer per item once added about 270 MB
		EXPECT_EQ(want, Tree(r.dir.Path() + "/" + how.substr(0, 1))) << how;
	}
	EXPECT_EQ(2, calls) << r.out;
	EXPECT_EQ(2, Count(r.log, "[i000.bin]")) << r.log;
	EXPECT_EQ(2, Count(r.log, "[i998.bin]")) << r.log;
	EXPECT_EQ(1000, Count(r.log, "unzip: ")) << r.log;
}

TEST(SysFire, ALanguageLineLongerThanTheBufferIsNamedInTheLog)
{
	// Line 4 holds a 600-unit value: its pieces reach the script as they always did (the key
	// with the first part, then the tail as keys of their own); the log names the file and line
	// once. A line of exactly 511 units and its end (line 5) is no cut.
	SysRun r("lines = ['SECTION_START APP', '  short \"one\"', '// a comment line',\n"
	      "         '  long \"' + 'x' * 600 + '\"', '  exact \"' + 'y' * 501 + '\"', '  after \"two\"',\n"
	      "         'SECTION_END']\n"
	      "open('lang_xx.txt', 'wb').write('\\r\\n'.join(lines).encode('utf-16'))\n",
	      "  function uc_LangSet(key, value) P('key', key, #value) return 0 end\n"
	      "  _Sys.SetLang('lang_xx.txt')\n");
	EXPECT_EQ(1, Count(r.log, "line 4 is longer than 511 characters: read in pieces")) << r.log;
	EXPECT_EQ(1, Count(r.log, "longer than 511 characters")) << r.log;
	EXPECT_TRUE(Has(r.log, "lang_xx.txt: line 4 ")) << r.log;
	EXPECT_TRUE(Has(r.out, "key short 6\n")) << r.out;
	EXPECT_TRUE(Has(r.out, "key exact 1002\n")) << r.out;
	EXPECT_TRUE(Has(r.out, "key after 6\n")) << r.out;
	EXPECT_FALSE(Has(r.out, "key long")) << r.out; // its piece has one quote only: no value
}

TEST(SysFire, ErrorsInTheLogEachEndTheirLine)
{
	// Objects made without ucObjCreate: its message had no line end, and the next error's
	// location line was glued to it.
	SysRun r("", "  for i = 1, 3 do _GO.Create({o = {lu = 1}}) end\n"
	          "  P('made')\n");
	EXPECT_EQ("made\n", r.out);
	EXPECT_EQ(3, Count(r.log, "eRR:Function:ucObjCreate not defined in configuration file\n")) << r.log;
	std::istringstream lines(r.log);
	for (std::string line; std::getline(lines, line);)
		EXPECT_EQ(std::string::npos, line.find("eRR:", 1)) << line;
}

// A file made by a tool in `dir` (a shell command run there that writes `name`); its bytes.
// The file is removed.
std::string Made(const TempDir &dir, const std::string &command, const std::string &name)
{
	EXPECT_EQ(0, system(("cd '" + dir.Path() + "' && " + command + " >/dev/null 2>&1").c_str())) << command;
	const std::string bytes = ReadFile(dir.Path() + "/" + name);
	std::filesystem::remove(dir.Path() + "/" + name);
	return bytes;
}

// A scene with one triangle mesh and one track "f1_<stem>" (the interpolator library's name).
std::string TrackScene(const std::string &stem)
{
	SceneWriter w;
	SceneObject mesh;
	mesh.name = "mesh";
	mesh.render = w.Geometry({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}},
	                         {0, 1, 2});
	w.Object(mesh);
	SceneObject track;
	track.name = "f1_" + stem;
	track.posTrack = w.Raw(std::vector<float>{0, 0, 0, 1, 0, 0});
	w.Object(track);
	return w.Finish();
}

TEST(SysFire, NamesWithFoldersLoadLooseAndPackedByEveryLoader)
{
	// Each loader, with how a script loads one of its files (1 when it did, in LOAD below) and
	// how the file is made: once by a tool writing "made" + ext, or as text naming its stem. The
	// kinds stored zipped in an archive (scripts, effects) are zipped there.
	struct Kind
	{
		const char *kind, *ext;
		bool zipped;
		const char *tool;
		std::string (*text)(const std::string &stem);
	};
	const Kind kinds[] = {
	    {"tex", ".png", false, "convert -size 4x4 xc:red made.png", nullptr},
	    {"snd", ".ogg", false, "ffmpeg -v error -f lavfi -i sine=d=0.3 -ac 1 -c:a libvorbis made.ogg", nullptr},
	    {"music", ".ogg", false, "ffmpeg -v error -f lavfi -i sine=d=0.5 -ac 2 -c:a libvorbis made.ogg", nullptr},
	    {"scene", ".bmf", false, nullptr, TrackScene},
	    {"interp", ".bmf", false, nullptr, TrackScene},
	    {"fx", ".fx", true, nullptr,
	     [](const std::string &) {
		     return std::string("float4 PS() : COLOR0 { return float4(1, 0, 0, 1); }\n"
		                        "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n");
	     }},
	    {"lang", ".txt", false, nullptr,
	     [](const std::string &stem) {
		     return "\xFF\xFE" + Utf16LE(U16("SECTION_START SYSTEM\r\n lang_name \"" + stem + "\"\r\nSECTION_END\r\n"));
	     }},
	    {"vid", ".ogv", false, "ffmpeg -v error -f lavfi -i color=c=red:s=16x16:d=0.2:r=10 -c:v libtheora made.ogv",
	     nullptr},
	    {"lua", ".lua", true, nullptr, [](const std::string &stem) { return "got_" + stem + " = 1\n"; }},
	};
	TempDir tools;
	std::vector<std::string> made;
	for (const Kind &k : kinds)
		made.push_back(k.tool ? Made(tools, k.tool, std::string("made") + k.ext) : "");
	// The spellings of one folder part, and where the loose file lies.
	const struct
	{
		const char *spelt, *folder;
	} folders[] = {{"sub\\", "sub/"}, {"sub/", "sub/"}, {"sub/deeper\\", "sub/deeper/"}, {"SUB\\Deeper/", "sub/deeper/"}};
	const size_t folderCount = sizeof folders / sizeof folders[0];
	auto lua = [](std::string text) { // as a Lua string's body
		for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2)
			text.insert(at, 1, '\\');
		return text;
	};
	auto name = [&](const Kind &k, size_t f) { return std::string(k.kind) + std::to_string(f) + k.ext; };

	for (const bool packed : {false, true}) {
		SCOPED_TRACE(packed ? "packed" : "loose");
		TempDir dir;
		MfWriter mf;
		std::string cases;
		for (const Kind &k : kinds)
			for (size_t f = 0; f < folderCount; f++) {
				const std::string stem = std::string(k.kind) + std::to_string(f), file = name(k, f);
				const std::string bytes = k.text ? k.text(stem) : made[&k - kinds];
				ASSERT_FALSE(bytes.empty()) << file;
				if (!packed) {
					std::filesystem::create_directories(dir.Path() + "/" + folders[f].folder);
					dir.Write(folders[f].folder + file, bytes);
				} else if (k.zipped) {
					mf.Add(U16(file), ZipOneItem(file, bytes));
				} else {
					mf.Add(U16(file), bytes);
				}
				cases += "  {'" + std::string(k.kind) + "', '" + lua(folders[f].spelt + file) + "', '" + stem + "'},\n";
			}
		// A name that is truly missing, with both separators, for every loader.
		for (const Kind &k : kinds)
			cases += "  {'" + std::string(k.kind) + "', 'sub/deeper\\\\gone" + k.ext + "', 'gone_" + k.kind + "'},\n";
		if (packed)
			ASSERT_TRUE(mf.Save(dir.Path() + "/fire.mf"));

		dir.Write("_fire.lua", OutScript("paths", R"(
  _Snd.SetGlobalVolume(100, 100)
  _Gfx.SetGfxDetail({quality = 2}) -- effects load from quality 2
  for i, c in ipairs(CASES) do
    local kind, file, stem = c[1], c[2], c[3]
    P(kind, file, _Io.FileSearch(TOW(file)), LOAD[kind](file, stem, i))
  end
)",
		                                  "_LibraryRegister('Io, Snd, NewState, Gfx')\n"
		                                  "CASES = {\n" + cases + "}\n" + R"(
local function Res(id) _Sys.Res_Load() return _Sys.Res_IsLoaded(id) end
LOAD = {
  tex = function(f, n) return Res(_Sys.Res_SetTexture({name = n, file = f})) end,
  snd = function(f, n) return Res(_Sys.Res_SetSound2d(n, f, 1)) end,
  music = function(f, n) return Res(_Sys.Res_SetSound(n, f, 'stream music cvol', 1)) end,
  scene = function(f, n) return Res(_Sys.Res_SetScene({name = n, file = f})) end,
  interp = function(f, n) _Sys.InterpLoad({name = f}) return _Sys.InterpFind('f1_' .. n) and 1 or 0 end,
  fx = function(f, n) return Res(_Sys.Res_SetEffect({name = n, file = f})) end,
  lang = function(f, n) local _, name = _Sys.SetLang(f) return WTOU8(name) == n and 1 or 0 end,
  vid = function(f, n, i)
    local opened = _Sys.TStreamOpen(i, TOW(f), 1) == 0
    local status, w = _Sys.VidDecodeOpen(i, i, 0)
    return opened and w == 16 and 1 or 0
  end,
  lua = function(f, n) _NewState.DoFile(f) return _G['got_' .. n] or 0 end,
}
)"));
		RunResult r = RunFire(dir);
		ASSERT_EQ(0, r.exitCode) << r.output;
		EXPECT_FALSE(Has(r.output, "AddressSanitizer")) << r.output;
		const std::vector<std::string> lines = OutLines(dir);
		const std::string log = ReadFile(dir.Path() + "/log.txt");
		// Every name is found and loaded; the missing one is neither.
		size_t row = 0;
		for (const Kind &k : kinds)
			for (size_t f = 0; f < folderCount; f++) {
				ASSERT_LT(row, lines.size()) << log;
				EXPECT_EQ(std::string(k.kind) + " " + folders[f].spelt + name(k, f) + " 1 1", lines[row++]) << log;
			}
		for (const Kind &k : kinds) {
			ASSERT_LT(row, lines.size()) << log;
			EXPECT_EQ(std::string(k.kind) + " sub/deeper\\gone" + k.ext + " 0 0", lines[row++]) << log;
		}
	}
}

} // namespace
