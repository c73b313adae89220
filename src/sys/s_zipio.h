// s_zipio.h: what the zip readers and the writer share: minizip streams over a memory block and
// the traditional PKWARE stream cipher (the system's minizip is built without it).
// Foundation library; minizip's I/O API and zlib's CRC table. No state beyond the caller's.
#pragma once

#include <minizip/ioapi.h>
#include <zlib.h>

#include <cstdint>

// A memory block as a stream. cap 0: read-only (opening for writing fails); otherwise writes
// may grow `size` up to `cap`. Opening resets the position.
struct SYS_zip_mem_s
{
	uint8_t *data;
	uLong size, pos, cap;
};

// The minizip I/O functions over `m` (m is the opaque pointer; pass any file name).
zlib_filefunc_def SYS_ZipMemIo(SYS_zip_mem_s *m);

// The cipher's three keys, started from the password with Update per byte.
struct SYS_CZipCipher
{
	uint32_t k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
	const z_crc_t *crc = get_crc_table();

	uint32_t Crc(uint32_t c, uint8_t b) const { return crc[(c ^ b) & 0xFF] ^ (c >> 8); }
	void Update(uint8_t c)
	{
		k[0] = Crc(k[0], c);
		k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
		k[2] = Crc(k[2], (uint8_t)(k[1] >> 24));
	}
	uint8_t Mask() const
	{
		const uint32_t t = (k[2] | 2) & 0xFFFF;
		return (uint8_t)((t * (t ^ 1)) >> 8);
	}
	uint8_t Decrypt(uint8_t c)
	{
		const uint8_t p = (uint8_t)(c ^ Mask());
		Update(p);
		return p;
	}
	uint8_t Encrypt(uint8_t p)
	{
		const uint8_t c = (uint8_t)(p ^ Mask());
		Update(p);
		return c;
	}
};
