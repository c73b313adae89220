// The RIFF WAVE reader on byte strings built here, including broken and lying ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dsound/ds_wave.h"

namespace {

std::string U32(uint32_t v)
{
	return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}
std::string U16(uint16_t v)
{
	return std::string{(char)v, (char)(v >> 8)};
}
std::string Chunk(const char *id, const std::string &body, bool pad = true)
{
	std::string c = std::string(id, 4) + U32((uint32_t)body.size()) + body;
	if (pad && (body.size() & 1))
		c += '\0';
	return c;
}
std::string Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, const std::string &extra = "")
{
	const uint16_t align = (uint16_t)(ch * bits / 8);
	return U16(tag) + U16(ch) + U32(rate) + U32(rate * align) + U16(align) + U16(bits) + extra;
}
std::string Riff(const std::string &chunks, const char *form = "WAVE")
{
	return "RIFF" + U32((uint32_t)chunks.size() + 4) + form + chunks;
}

TEST(DsWave, ReadsFormatsAndFindsTheData)
{
	struct Case
	{
		uint16_t ch, bits;
		uint32_t rate;
	} cases[] = {{1, 8, 22050}, {2, 8, 11025}, {1, 16, 44100}, {2, 16, 48000}};
	for (const Case &c : cases) {
		const std::string data(100, 'x');
		const std::string w = Riff(Chunk("fmt ", Fmt(1, c.ch, c.rate, c.bits)) + Chunk("data", data));
		DS_wave_info_s info;
		ASSERT_EQ(DS_WaveParse(w.data(), w.size(), &info), S_OK);
		EXPECT_EQ(info.format.wFormatTag, 1);
		EXPECT_EQ(info.format.nChannels, c.ch);
		EXPECT_EQ(info.format.nSamplesPerSec, c.rate);
		EXPECT_EQ(info.format.wBitsPerSample, c.bits);
		EXPECT_EQ(info.format.cbSize, 0);
		EXPECT_EQ(info.dataSize, 100u);
		EXPECT_EQ(w.substr(info.dataOffset, 100), data);
	}
}

TEST(DsWave, SkipsOtherChunksWithTheirPadByte)
{
	// An odd "LIST" chunk padded to even, a "fact" chunk, an 18-byte PCM "fmt " and the data
	// before the format: chunks are found by name, not by order.
	const std::string w = Riff(Chunk("LIST", "abc") + Chunk("data", "\x01\x02\x03", true) +
	                           Chunk("fact", U32(3)) + Chunk("fmt ", Fmt(1, 1, 8000, 8) + U16(0)));
	DS_wave_info_s info;
	ASSERT_EQ(DS_WaveParse(w.data(), w.size(), &info), S_OK);
	EXPECT_EQ(info.dataSize, 3u);
	EXPECT_EQ(w.substr(info.dataOffset, 3), "\x01\x02\x03");
	EXPECT_EQ(info.format.nSamplesPerSec, 8000u);

	// A format with extra bytes keeps them.
	const std::string adpcm = Riff(Chunk("fmt ", Fmt(2, 1, 8000, 4, U16(2) + "zz")) + Chunk("data", "1234"));
	ASSERT_EQ(DS_WaveParse(adpcm.data(), adpcm.size(), &info), S_OK);
	EXPECT_EQ(info.format.wFormatTag, 2);
	EXPECT_EQ(info.format.cbSize, 2);
	EXPECT_EQ(adpcm.substr(info.extraOffset, 2), "zz");
}

TEST(DsWave, RefusesBrokenAndLyingFiles)
{
	const std::string fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16)), data = Chunk("data", "abcd");
	const std::string cases[] = {
	    "",
	    "RIFF",
	    Riff(fmt + data, "AVI "),                                      // wrong form
	    "RIFX" + Riff(fmt + data).substr(4),                           // wrong magic
	    Riff(fmt),                                                     // no "data"
	    Riff(data),                                                    // no "fmt "
	    Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16).substr(0, 14)) + data), // short "fmt "
	    Riff(Chunk("fmt ", Fmt(2, 1, 8000, 4) + U16(40)) + data),      // extra size past the chunk
	    Riff(fmt + data).substr(0, 30),                                // cut inside "fmt "
	    Riff(Chunk("LIST", std::string(9, 'i')) + fmt + data).substr(0, 16), // cut before "fmt "
	};
	for (const std::string &w : cases) {
		DS_wave_info_s info;
		EXPECT_EQ(DS_WaveParse(w.data(), w.size(), &info), E_FAIL) << w.size();
	}
	EXPECT_EQ(DS_WaveParse(nullptr, 100, nullptr), E_FAIL);
}

// Sizes past the end of the file end there: writers that stream leave the RIFF and "data" sizes
// at 0xFFFFFFFF (ffmpeg) or 0x7FFFF000-ish (sox), and a copy cut short keeps its sizes. The data
// is the bytes that are there.
TEST(DsWave, SizesPastTheEndEndAtTheEnd)
{
	const std::string fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16));
	auto withSizes = [&](uint32_t riff, uint32_t data, const std::string &bytes) {
		std::string w = Riff(fmt + Chunk("data", bytes));
		w.replace(4, 4, U32(riff));
		w.replace(w.size() - bytes.size() - (bytes.size() & 1) - 4, 4, U32(data));
		return w;
	};
	const struct
	{
		const char *what;
		std::string file;
		uint32_t dataSize;
	} cases[] = {
	    {"streamed by ffmpeg", withSizes(0xFFFFFFFF, 0xFFFFFFFF, "abcdef"), 6},
	    {"streamed by sox", withSizes(0x7FFFF024, 0x7FFFF000, "abcdef"), 6},
	    {"RIFF size 0", withSizes(0, 6, "abcdef"), 6},
	    {"cut short", Riff(fmt + Chunk("data", std::string(100, 'd'))).substr(0, 12 + 24 + 8 + 40), 40},
	    {"RIFF size short of the data", withSizes(30, 6, "abcdef"), 6},
	};
	for (const auto &c : cases) {
		DS_wave_info_s info;
		ASSERT_EQ(DS_WaveParse(c.file.data(), c.file.size(), &info), S_OK) << c.what;
		EXPECT_EQ(info.dataSize, c.dataSize) << c.what;
		EXPECT_EQ(info.dataOffset, 44u) << c.what;
		EXPECT_EQ(info.format.nSamplesPerSec, 8000u) << c.what;
	}
}

} // namespace
