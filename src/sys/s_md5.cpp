// s_md5.cpp: MD5 after RFC 1321: 64-byte blocks, four rounds of sixteen steps, little-endian words.
#include "sys/s_md5.h"

#include <cstring>

// floor(|sin(i + 1)| × 2^32) for i = 0..63.
static const uint32_t md5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
static const int md5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

static inline uint32_t RotL(uint32_t x, int n)
{
	// The amounts in md5Shift run from 4 to 23, so neither shift reaches 0 or 32; a shift by 32
	// would be undefined.
	return (x << n) | (x >> (32 - n));
}

void MD5Transform(uint32_t state[4], const unsigned char block[64])
{
	uint32_t x[16];
	// Words are little-endian whatever the host's byte order.
	for (int i = 0; i < 16; i++)
		x[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) |
		       ((uint32_t)block[i * 4 + 2] << 16) | ((uint32_t)block[i * 4 + 3] << 24);

	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	for (int i = 0; i < 64; i++) {
		const int round = i / 16;
		uint32_t f;
		int k;
		switch (round) {
		case 0:
			// Bitwise choice: where a bit of b is 1 the bit of c is taken, otherwise that of d.
			// Round 1 chooses in the same way between b and c, with d as the selector.
			f = (b & c) | (~b & d);
			k = i;
			break;
		case 1:
			f = (b & d) | (c & ~d);
			// Each round reads all sixteen words once in its own order: here 1, 6, 11, 0 and so on
			// (i = 16 gives 81 & 15 = 1), in the next round 5, 8, 11, and in the last 0, 7, 14.
			k = (5 * i + 1) & 15;
			break;
		case 2:
			f = b ^ c ^ d;
			k = (3 * i + 5) & 15;
			break;
		default:
			f = c ^ (b | ~d);
			k = (7 * i) & 15;
			break;
		}
		const uint32_t t = d;
		d = c;
		c = b;
		// f was computed from the old values, and a and b are still the old ones here; a may be
		// replaced only after this sum. Unsigned overflow is intended: the additions are modulo
		// 2^32.
		b = b + RotL(a + f + x[k] + md5Sine[i], md5Shift[round][i & 3]);
		a = t;
	}
	// The block's result is added to the incoming state, not stored over it, which chains each
	// block to those before it.
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	memset(x, 0, sizeof(x));
}

void MD5Init(MD5_CTX *ctx)
{
	ctx->state[0] = 0x67452301;
	ctx->state[1] = 0xefcdab89;
	ctx->state[2] = 0x98badcfe;
	ctx->state[3] = 0x10325476;
	// A zero count also marks the buffer as empty, so its bytes need no clearing.
	ctx->count = 0;
}

void MD5Update(MD5_CTX *ctx, const unsigned char *input, unsigned length)
{
	// count is in bits: after 70 bytes it is 560, and 560 >> 3 = 70 leaves 6 bytes waiting in the
	// buffer.
	unsigned have = (unsigned)((ctx->count >> 3) & 63);
	ctx->count += (uint64_t)length << 3;

	unsigned i = 0;
	const unsigned need = 64 - have;
	if (length >= need) {
		memcpy(ctx->buffer + have, input, need);
		MD5Transform(ctx->state, ctx->buffer);
		// Whole blocks are transformed straight from the input. With 10 bytes waiting and 150 new
		// ones, 54 fill the buffer, one block is taken at 54, and the 32 bytes from 118 are kept
		// for later.
		for (i = need; i + 63 < length; i += 64)
			MD5Transform(ctx->state, input + i);
		have = 0;
	}
	if (length > i)
		memcpy(ctx->buffer + have, input + i, length - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX *ctx)
{
	// The length in bits, little-endian, taken before the padding changes the count.
	unsigned char bits[8];
	for (int i = 0; i < 8; i++)
		bits[i] = (unsigned char)(ctx->count >> (8 * i));

	// Pad with 0x80 and zeros to 56 bytes mod 64, then the 8 length bytes.
	static const unsigned char padding[64] = {0x80};
	const unsigned have = (unsigned)((ctx->count >> 3) & 63);
	// At least one byte is added, for the 0x80: 55 waiting bytes get 1, 56 get 64 (the whole
	// array), and 60 get 60, spilling into an extra block.
	const unsigned padLen = have < 56 ? 56 - have : 120 - have;
	MD5Update(ctx, padding, padLen);
	// These 8 bytes complete the last block, so the state is final and nothing stays buffered.
	MD5Update(ctx, bits, 8);

	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			digest[i * 4 + j] = (unsigned char)(ctx->state[i] >> (8 * j));
	memset(ctx, 0, sizeof(*ctx));
}

void MD5String(const void *data, unsigned length, char *out)
{
	static const char hex[] = "0123456789abcdef";
	MD5_CTX ctx;
	unsigned char digest[16];
	MD5Init(&ctx);
	// Skipped for no data, so a null pointer never reaches memcpy.
	if (length)
		MD5Update(&ctx, static_cast<const unsigned char *>(data), length);
	MD5Final(digest, &ctx);
	for (int i = 0; i < 16; i++) {
		// High half first, so the byte 0x4f is written as "4f".
		out[i * 2] = hex[digest[i] >> 4];
		out[i * 2 + 1] = hex[digest[i] & 15];
	}
	out[32] = '\0';
}
