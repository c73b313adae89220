// g_gif_test.cpp: the GIF to BMP converter. GIFs written by ImageMagick (plain, interlaced, with
// clear codes, with local colour maps, with two images) converted and compared pixel by pixel
// with ImageMagick's reading of the same GIF; the BMP layout; the error messages; hostile files;
// `_App.GifConvert` in the real `fire`.
#include "common/testcommon.h"
#include "gfx/g_gif.h"
#include "sys/dbg_console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fire_test::ReadFile;
using fire_test::TempDir;

// The arguments are shell text, so callers quote what the shell could expand, as Rgb does for the
// brackets of "[0]". Returns 0 when the command succeeds.
int Magick(const std::string &args) { return std::system(("convert " + args + " 2>/dev/null").c_str()); }

// RGB bytes of an image as ImageMagick reads it ("file[0]" for the first frame).
std::string Rgb(const TempDir &dir, const std::string &file)
{
	const std::string out = dir.Path() + "/pixels.rgb";
	// Removes the pixels of an earlier call, so that they cannot be read as this image's.
	std::remove(out.c_str());
	if (Magick("'" + file + "' +repage -depth 8 rgb:" + out) != 0)
		return "<unreadable>";
	return ReadFile(out);
}

struct GifTest : ::testing::Test
{
	TempDir dir;

	void SetUp() override { S_ConsoleCreate(S_CONSOLE_WINDOW, nullptr, u"gif", nullptr, 0, 0, 640, 480); }
	void TearDown() override { S_ConsoleClose(); }

	std::string Log() { return S_ConsoleText(); }
	// Overwrites in.gif on each call, so one test can convert many byte strings in turn.
	int Convert(const std::string &gifBytes, const std::string &bmp = "out.bmp")
	{
		const std::string src = dir.Write("in.gif", gifBytes);
		return GIF_ConvertToBmp(src.c_str(), (dir.Path() + "/" + bmp).c_str());
	}
	// Converts an ImageMagick GIF and expects the BMP to show its first frame exactly.
	void ExpectSameAsMagick(const std::string &gif)
	{
		const std::string bmp = dir.Path() + "/same.bmp";
		ASSERT_EQ(GIF_ConvertToBmp(gif.c_str(), bmp.c_str()), GIF_CONVERT_OK) << Log();
		const std::string want = Rgb(dir, gif + "[0]"), got = Rgb(dir, bmp);
		ASSERT_EQ(got.size(), want.size());
		size_t bad = 0;
		// Counting the differences gives one failure for a wrong picture instead of one per byte.
		// The size check above keeps want[i] in range.
		for (size_t i = 0; i < got.size(); ++i)
			bad += got[i] != want[i];
		EXPECT_EQ(bad, 0u) << "of " << got.size() << " bytes";
	}
};

// A 20 x 13 picture in six colours, and a noisy 160 x 160 one in 256 (whose LZW data fills the
// code table, so the encoder emits clear codes).
std::string Picture(const TempDir &dir, const std::string &name, int w, int h, const std::string &opts)
{
	std::string raw;
	const uint8_t pal[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 255}};
	// Bars three pixels wide move on by two colours from row to row, so swapped neighbouring rows
	// show. At x = 7, y = 2 the index is (2 + 4) % 6 = 0, red.
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			raw.append((const char *)pal[(x / 3 + y * 2) % 6], 3);
	const std::string in = dir.Write(name + ".rgb", raw), out = dir.Path() + "/" + name;
	EXPECT_EQ(Magick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgb:" + in + " " + opts +
	                 " " + out),
	          0);
	return out;
}

TEST_F(GifTest, ImageMagickGifsConvertPixelForPixel)
{
	{
		SCOPED_TRACE("plain");
		ExpectSameAsMagick(Picture(dir, "plain.gif", 20, 13, ""));
	}
	{
		SCOPED_TRACE("interlaced, 16 rows and under 5 rows");
		// Interlaced rows come in four passes, starting at 0, 4, 2 and 1 with steps of 8, 8, 4 and
		// 2. Sixteen rows split into 2, 2, 4 and 8; three rows leave the second pass empty, and
		// one row leaves all but the first empty.
		ExpectSameAsMagick(Picture(dir, "i16.gif", 7, 16, "-interlace GIF"));
		ExpectSameAsMagick(Picture(dir, "i3.gif", 9, 3, "-interlace GIF"));
		ExpectSameAsMagick(Picture(dir, "i1.gif", 5, 1, "-interlace GIF"));
	}
	{
		SCOPED_TRACE("clear codes");
		const std::string noise = dir.Path() + "/noise.gif";
		// The seed makes the noise the same on every run. Its 25600 pixels far exceed the 4096
		// codes that a GIF's 12-bit limit allows.
		ASSERT_EQ(Magick("-seed 7 -size 160x160 xc: +noise Random -colors 256 " + noise), 0);
		ExpectSameAsMagick(noise);
	}
	{
		SCOPED_TRACE("two images: the first is converted");
		const std::string a = Picture(dir, "a.gif", 12, 10, ""), two = dir.Path() + "/two.gif";
		ASSERT_EQ(Magick(a + " -size 12x10 xc:'#808080' " + two), 0);
		ExpectSameAsMagick(two);
	}
}

// The GIF with its first image's data cut into blocks of `n` bytes (other encoders' choice; the
// format allows any length from 1 to 255), and an extension of an unknown label before it.
std::string Reblock(const std::string &gif, size_t n)
{
	const uint8_t flags = (uint8_t)gif[10];
	// The header and screen descriptor take 13 bytes, and byte 10 holds the map flag and size
	// bits. Size bits of 7 give 3 << 8 = 768 bytes, 256 colours of three.
	size_t p = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
	while (p < gif.size() && gif[p] == '!') {
		p += 2;
		while (p < gif.size() && gif[p])
			p += 1 + (uint8_t)gif[p];
		++p;
	}
	if (p + 10 > gif.size() || gif[p] != ',')
		return gif;
	// The descriptor is 10 bytes with its flags in the last. Past a local map, if there is one, q
	// stands on the minimum code size, which is copied unchanged.
	size_t q = p + 10 + (((uint8_t)gif[p + 9] & 0x80) ? 3u << (((uint8_t)gif[p + 9] & 7) + 1) : 0);
	// The commas in the added extension equal the image separator, so a reader that did not skip
	// the block by its length would take one for an image. The explicit length 7 keeps the closing
	// zero in the string.
	std::string out = gif.substr(0, p) + std::string("!\x99\x03,,,\x00", 7) + gif.substr(p, q + 1 - p);
	std::string data;
	// Joins the block contents without their length bytes; q stops on the zero length that ends
	// them, and the tail is copied from the byte after it.
	for (++q; q < gif.size() && gif[q]; q += 1 + (uint8_t)gif[q])
		data += gif.substr(q + 1, (uint8_t)gif[q]);
	for (size_t i = 0; i < data.size(); i += n) {
		const std::string part = data.substr(i, n);
		out += (char)part.size();
		out += part;
	}
	return out + '\0' + gif.substr(q + 1);
}

TEST_F(GifTest, DataInShortBlocksAndUnknownExtensionsConvertWhole)
{
	const std::string noise = dir.Path() + "/noise.gif";
	ASSERT_EQ(Magick("-seed 3 -size 64x48 xc: +noise Random -colors 200 " + noise), 0);
	const std::string want = Rgb(dir, noise);
	// 200 colours need codes of at least 9 bits, so with one-byte blocks every code crosses a
	// block boundary.
	for (size_t n : {1, 2, 7, 200}) {
		SCOPED_TRACE(n);
		const std::string gif = dir.Write("short" + std::to_string(n) + ".gif", Reblock(ReadFile(noise), n));
		// Checked before the conversion, so that a slip in Reblock is not taken for one in the
		// converter.
		EXPECT_EQ(Rgb(dir, gif), want) << "ImageMagick reads the rewritten file as the original";
		const std::string bmp = dir.Path() + "/short.bmp";
		ASSERT_EQ(GIF_ConvertToBmp(gif.c_str(), bmp.c_str()), GIF_CONVERT_OK);
		EXPECT_TRUE(Rgb(dir, bmp) == want) << "the converted picture differs";
	}
}

// Moves a GIF's global colour map into its first image descriptor as a local one.
std::string MakeLocal(const std::string &gif)
{
	const uint8_t flags = (uint8_t)gif[10];
	if (!(flags & 0x80))
		return gif;
	const size_t mapBytes = 3u << ((flags & 7) + 1);
	std::string map = gif.substr(13, mapBytes);
	std::string out = gif.substr(0, 13) + gif.substr(13 + mapBytes);
	// Clears the map flag, the sort bit and the size bits. The flag and size are set again in the
	// image descriptor below, and the map goes right after its 10 bytes.
	out[10] = (char)(flags & 0x70);
	size_t p = 13;
	while (p < out.size() && out[p] == '!') { // extensions: label, then blocks to a zero length
		p += 2;
		while (p < out.size() && out[p])
			p += 1 + (uint8_t)out[p];
		++p;
	}
	if (p + 10 > out.size() || out[p] != ',')
		return gif;
	out[p + 9] = (char)((uint8_t)out[p + 9] | 0x80 | (flags & 7));
	out.insert(p + 10, map);
	return out;
}

TEST_F(GifTest, LocalColourMapIsUsed)
{
	const std::string gif = ReadFile(Picture(dir, "g.gif", 20, 13, ""));
	const std::string local = MakeLocal(gif);
	// MakeLocal returns its input when it finds no global map or no image; without this check the
	// test could pass with no local map at all.
	ASSERT_NE(local, gif);
	const std::string path = dir.Write("local.gif", local);
	ExpectSameAsMagick(path);
}

// ---- the layout and the messages -----------------------------------------------------------
// A GIF by hand: a global map of four colours, one image whose pixels are sent as literals (each
// after a clear code, so the code size stays minimum + 1).
std::string Codes(int codeSize, const std::vector<int> &codes)
{
	std::string bytes;
	uint32_t acc = 0;
	int bits = 0;
	for (int c : codes) {
		// Codes are packed from the low bit up. Codes 4, 1, 4 of 3 bits make 4 + 8 + 256 = 0x10C:
		// the byte 0x0C goes out and the one bit left waits for the next code.
		acc |= (uint32_t)c << bits;
		bits += codeSize;
		while (bits >= 8) {
			bytes += (char)(acc & 0xff);
			acc >>= 8;
			bits -= 8;
		}
	}
	if (bits)
		bytes += (char)acc;
	std::string blocks;
	for (size_t i = 0; i < bytes.size(); i += 255) {
		const std::string part = bytes.substr(i, 255);
		blocks += (char)part.size() + part;
	}
	return blocks + '\0';
}
// Width and height are written as one byte each with a zero high byte, so they must stay below
// 256. 0x81 announces a map of four colours, 12 bytes. The error test depends on the offsets: map
// at 13, descriptor at 25, width at 30, minimum code size at 35, first block length at 36.
std::string HandGif(int w, int h, const std::vector<int> &pixels, const char *version = "89a", int minCode = 2)
{
	std::string g = std::string("GIF") + version;
	g += {(char)w, 0, (char)h, 0, (char)0x81, 0, 0};
	g += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
	g += {',', 0, 0, 0, 0, (char)w, 0, (char)h, 0, 0, (char)minCode};
	std::vector<int> codes;
	// For a minimum of 2, clear is 4, the end code is 5 and codes are 3 bits wide.
	const int clear = 1 << minCode;
	for (int p : pixels) {
		codes.push_back(clear);
		codes.push_back(p);
	}
	codes.push_back(clear + 1);
	return g + Codes(minCode + 1, codes) + ';';
}

TEST_F(GifTest, ThreeByTwoGivesTheBmpLayoutBottomRowFirst)
{
	ASSERT_EQ(Convert(HandGif(3, 2, {0, 1, 2, 3, 2, 1})), GIF_CONVERT_OK) << Log();
	const std::string b = ReadFile(dir.Path() + "/out.bmp");
	// 14 + 40 bytes of headers and 256 palette entries of 4 make 1078. A row of 3 pixels is padded
	// to 4 bytes, so two rows add 8.
	ASSERT_EQ(b.size(), 1086u);
	// Little-endian. The bytes go through uint8_t first because a signed char of 0x80 or more
	// would spread its sign over the higher bits.
	auto u32 = [&](size_t o) { return (uint32_t)(uint8_t)b[o] | (uint8_t)b[o + 1] << 8 | (uint8_t)b[o + 2] << 16 | (uint32_t)(uint8_t)b[o + 3] << 24; };
	EXPECT_EQ(b.substr(0, 2), "BM");
	EXPECT_EQ(u32(2), 1086u);
	EXPECT_EQ(u32(10), 1078u);
	EXPECT_EQ(u32(14), 40u);
	EXPECT_EQ(u32(18), 3u);
	EXPECT_EQ(u32(22), 2u);
	EXPECT_EQ((uint8_t)b[28], 8);
	EXPECT_EQ(u32(34), 8u);
	EXPECT_EQ(u32(46), 256u);
	EXPECT_EQ(b.substr(54, 8), std::string("\x00\x00\xff\x00\x00\xff\x00\x00", 8)) << "palette: blue, green, red, 0";
	EXPECT_EQ(b.substr(54 + 4 * 4, 4), std::string(4, '\0')) << "entries past the map are zero";
	EXPECT_EQ(b.substr(1078, 3), std::string("\x03\x02\x01", 3)) << "the bottom row first";
	EXPECT_EQ(b.substr(1082, 3), std::string("\x00\x01\x02", 3));
}

TEST_F(GifTest, ErrorsAreReportedWithTheirMessages)
{
	const std::string good = HandGif(2, 2, {0, 1, 2, 3});
	const std::string head = good.substr(0, 13), withMap = good.substr(0, 25);
	std::string minCode12 = good, zeroWidth = good;
	minCode12[35] = 12;
	zeroWidth[30] = 0;
	// Code 6 arrives before it exists, so the entry made for it names itself as its prefix.
	const std::string circular = HandGif(4, 4, {0}).substr(0, 36) + Codes(3, {4, 6, 6, 6, 5}) + ";";
	// The signature must be in capitals, while the version's letter may be in either case: "89A"
	// converts. A null message means that the result alone is checked. The circular code is
	// reported and the conversion still succeeds. The last case keeps the block length at byte 36
	// but none of the data it announces.
	struct Case
	{
		const char *what;
		std::string bytes;
		int result;
		const char *message;
	} cases[] = {
	    {"short", "GIF8", GIF_CONVERT_FAILED, "error reading magic number"},
	    {"not a gif", "PNG89a" + good.substr(6), GIF_CONVERT_FAILED, "not a GIF file"},
	    {"lower-case magic", "gif89a" + good.substr(6), GIF_CONVERT_FAILED, "not a GIF file"},
	    {"GIF88a", HandGif(2, 2, {0, 1, 2, 3}, "88a"), GIF_CONVERT_FAILED, "bad version number, not '87a' or '89a'"},
	    {"GIF89A", HandGif(2, 2, {0, 1, 2, 3}, "89A"), GIF_CONVERT_OK, nullptr},
	    {"GIF87a", HandGif(2, 2, {0, 1, 2, 3}, "87a"), GIF_CONVERT_OK, nullptr},
	    {"no screen", good.substr(0, 9), GIF_CONVERT_FAILED, "failed to read screen descriptor"},
	    {"short global map", good.substr(0, 19), GIF_CONVERT_FAILED, "error reading global colormap"},
	    {"no image", withMap + ";", GIF_CONVERT_FAILED, nullptr},
	    {"ends before the trailer", withMap, GIF_CONVERT_FAILED, "EOF / read error on image data"},
	    {"extension without label", withMap + "!", GIF_CONVERT_FAILED, "OF / read error on extention function code"},
	    {"short descriptor", withMap + ",\x01\x02", GIF_CONVERT_FAILED, "couldn't read left/top/width/height"},
	    {"short local map", withMap + std::string(",\0\0\0\0\x02\0\x02\0\x81\x01", 11), GIF_CONVERT_FAILED,
	     "error reading local colormap"},
	    {"minimum code size 12", minCode12, GIF_CONVERT_FAILED, "error reading image"},
	    {"zero width", zeroWidth, GIF_CONVERT_FAILED, "error reading image"},
	    {"circular code", circular, GIF_CONVERT_OK, "circular table entry BIG ERROR"},
	    {"data cut short", good.substr(0, 37), GIF_CONVERT_FAILED, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// A new console for each case, so that a message left by an earlier case cannot satisfy
		// the search below.
		S_ConsoleClose();
		S_ConsoleCreate(S_CONSOLE_WINDOW, nullptr, u"gif", nullptr, 0, 0, 640, 480);
		EXPECT_EQ(Convert(c.bytes), c.result);
		if (c.message) {
			EXPECT_NE(Log().find(std::string("eRR:") + c.message + "\n"), std::string::npos) << Log();
		}
	}
}

TEST_F(GifTest, FilesThatCannotBeOpened)
{
	const std::string target = dir.Path() + "/t.bmp";
	EXPECT_EQ(GIF_ConvertToBmp((dir.Path() + "/missing.gif").c_str(), target.c_str()), GIF_CONVERT_NO_SOURCE);
	EXPECT_FALSE(std::filesystem::exists(target)) << "the target is made only after the source opened";
	const std::string src = dir.Write("s.gif", HandGif(2, 2, {0, 1, 2, 3}));
	EXPECT_EQ(GIF_ConvertToBmp(src.c_str(), (dir.Path() + "/no/such/t.bmp").c_str()), GIF_CONVERT_NO_TARGET);
	// The source is already open when the target is looked at, so naming the same file twice must
	// be refused before anything is written to it.
	EXPECT_EQ(GIF_ConvertToBmp(src.c_str(), src.c_str()), GIF_CONVERT_NO_TARGET);
	EXPECT_EQ(ReadFile(src), HandGif(2, 2, {0, 1, 2, 3})) << "a target naming the source leaves it whole";
	EXPECT_NE(Log().find("missing.gif"), std::string::npos);
}

TEST(GifSPrintf, FormatsAndCutsAt255)
{
	char buf[256];
	EXPECT_EQ(S_SPrintf256(buf, "%s-%d", "ab", 7), 4);
	EXPECT_STREQ(buf, "ab-7");
	const std::string longText(400, 'x');
	// The buffer holds 255 characters and the terminator. The result is the length actually
	// stored, not the 401 characters the full text would need, which snprintf would return.
	EXPECT_EQ(S_SPrintf256(buf, "%s!", longText.c_str()), 255);
	EXPECT_EQ(std::string(buf), longText.substr(0, 255));
}

// _App.GifConvert in the real program: 1 only when the BMP was written.
TEST(GifScript, AppGifConvertReportsWhetherTheBmpWasWritten)
{
	TempDir dir;
	dir.Write("pic.gif", HandGif(3, 2, {0, 1, 2, 3, 2, 1}));
	// These six bytes pass the signature and version checks and then end, which gives the screen
	// descriptor message expected in the log.
	dir.Write("bad.gif", "GIF89a");
	dir.Write("_fire.lua", "_LibraryRegister('string_lua, os_lua, Single, App, Io, Dbg')\n"
	                       "_App.ConsoleInit('t', TOW('gif.log'), 0, 0, 0, 0, 2)\n"
	                       "function main()\n"
	                       "  DBGI('gif ' .. _App.GifConvert('pic.gif', 'pic.bmp') .. ' ' ..\n"
	                       "       _App.GifConvert('bad.gif', 'bad.bmp') .. ' ' ..\n"
	                       "       _App.GifConvert('none.gif', 'none.bmp') .. '\\n')\n"
	                       "  return 0\n"
	                       "end\n");
	// The drivers let the program run without a display or sound, and the XDG directories keep its
	// files inside the temporary one. Leak detection is off because a leak report would change the
	// exit code checked below.
	fire_test::RunResult r = fire_test::Run({FIRE_EXE}, dir.Path(),
	                                        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
	                                         "XDG_DATA_HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.Path(),
	                                         "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"});
	ASSERT_EQ(r.exitCode, 0) << r.output;
	const std::string log = ReadFile(dir.Path() + "/gif.log");
	EXPECT_NE(log.find("gif 1 0 0\n"), std::string::npos) << log;
	EXPECT_EQ(ReadFile(dir.Path() + "/pic.bmp").size(), 1086u);
	EXPECT_NE(log.find("failed to read screen descriptor"), std::string::npos) << log;
}

} // namespace
