// s_md5.h: MD5 message digests (RFC 1321) for the system script library.
// Foundation library. No dependencies; plain functions on a caller-owned context, any thread.
#pragma once

#include <cstdint>

// Running state of one digest: the four chaining words, the message length in bits so far and
// the bytes of the block not yet transformed.
struct MD5_CTX
{
	uint32_t state[4];
	uint64_t count;
	unsigned char buffer[64];
};

// Starts a new digest in `ctx`.
void MD5Init(MD5_CTX *ctx);
// Adds `length` bytes to the digest; may be called any number of times.
void MD5Update(MD5_CTX *ctx, const unsigned char *input, unsigned length);
// Pads, writes the 16-byte digest to `digest` and wipes `ctx` (call MD5Init to reuse it).
void MD5Final(unsigned char digest[16], MD5_CTX *ctx);
// The compression function: folds one 64-byte block into the four chaining words.
void MD5Transform(uint32_t state[4], const unsigned char block[64]);

// The digest of `length` bytes at `data` as 32 lower-case hex digits and a NUL; `out` must hold
// 33 bytes. `data` may be null when `length` is 0.
void MD5String(const void *data, unsigned length, char *out);
