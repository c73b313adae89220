// s_md5_test.cpp: MD5 against the RFC 1321 suite, block-boundary lengths and split updates.
#include "sys/s_md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Compares digests with fixed values, through the one-call MD5String and through the MD5Init,
// MD5Update, MD5Final sequence. Md5Hex passes the string's own length, so zero bytes inside the
// data count, and its 33-byte buffer holds 32 hex digits and the terminator. The split test needs
// no fixed values: it compares pieces with the digest of the whole.
static std::string Md5Hex(const std::string &s)
{
	char out[33];
	MD5String(s.data(), (unsigned)s.size(), out);
	return std::string(out);
}

TEST(Md5, Rfc1321Suite)
{
	const struct
	{
		const char *text, *digest;
	} cases[] = {
	    {"", "d41d8cd98f00b204e9800998ecf8427e"},
	    {"a", "0cc175b9c0f1b6a831c399e269772661"},
	    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
	    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
	    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
	    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	     "d174ab98d277d9f5a5611c2c9f419d9f"},
	    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	     "57edf4a22be3c955ac49da2e2107b67a"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, NullDataWithZeroLengthAndTerminator)
{
	char out[34];
	out[33] = 'X';
	MD5String(nullptr, 0, out);
	EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
	EXPECT_EQ(out[33], 'X'); // exactly 33 bytes written
}

TEST(Md5, BinaryBytesAndPaddingBoundaries)
{
	EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");

	// Lengths around the 56-byte padding limit and the 64-byte block.
	const struct
	{
		unsigned length;
		const char *digest;
	} cases[] = {
	    {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, {56, "46c9907fc908ee68b1e7b8e71286a518"},
	    {63, "a62f6d59e837867693f042f5b8f5a236"}, {64, "7160b8fb5e9e4023d549c3971fbaeead"},
	    {65, "70bd662e7aefbda85a0f7244167b7897"}, {1000, "10046f077f2082ac19676b8079f1cb1a"},
	};
	// Padding needs one marker byte and eight length bytes: 55 bytes fill one 64-byte block
	// exactly, while 56 spill into a second.
	for (const auto &c : cases) {
		std::string data(c.length, '\0');
		for (unsigned i = 0; i < c.length; i++)
			data[i] = (char)((i * 7 + 3) & 255);
		EXPECT_EQ(Md5Hex(data), c.digest) << "length " << c.length;
	}
}

TEST(Md5, UpdatesSplitAnywhereGiveTheSameDigest)
{
	std::vector<unsigned char> data(200);
	for (size_t i = 0; i < data.size(); i++)
		data[i] = (unsigned char)(i * 31 + 1);
	unsigned char whole[16];
	MD5_CTX ctx;
	MD5Init(&ctx);
	MD5Update(&ctx, data.data(), (unsigned)data.size());
	MD5Final(whole, &ctx);

	// Cuts run from 0 to 196 in steps of 7. Cut 0 makes the first update empty, and cut 63 leaves
	// one byte to complete a block.
	for (unsigned cut = 0; cut <= data.size(); cut += 7) {
		unsigned char parts[16];
		// The context is reused, so it must be started afresh after the previous MD5Final.
		MD5Init(&ctx);
		MD5Update(&ctx, data.data(), cut);
		// An empty update in the middle must leave the running state as it was.
		MD5Update(&ctx, data.data() + cut, 0);
		MD5Update(&ctx, data.data() + cut, (unsigned)data.size() - cut);
		MD5Final(parts, &ctx);
		EXPECT_EQ(0, memcmp(whole, parts, 16)) << "cut at " << cut;
	}
}
