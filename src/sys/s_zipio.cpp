// s_zipio.cpp: minizip streams over memory blocks.
// Foundation library.
#include "sys/s_zipio.h"

#include <cstring>

namespace {

// The caller's block is itself the stream handle, so nothing is allocated, and streams opened over
// one block share a single position.
voidpf ZCALLBACK MemOpen(voidpf opaque, const char *, int mode)
{
	SYS_zip_mem_s *m = (SYS_zip_mem_s *)opaque;
	if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ && m->cap == 0)
		return nullptr;
	m->pos = 0;
	return m;
}
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void *buf, uLong size)
{
	SYS_zip_mem_s *m = (SYS_zip_mem_s *)stream;
	const uLong left = m->pos < m->size ? m->size - m->pos : 0;
	const uLong n = size < left ? size : left;
	if (n)
		memcpy(buf, m->data + m->pos, n);
	m->pos += n;
	return n;
}
uLong ZCALLBACK MemWrite(voidpf, voidpf stream, const void *buf, uLong size)
{
	SYS_zip_mem_s *m = (SYS_zip_mem_s *)stream;
	// The room left is found by subtraction, so a huge size cannot wrap. With cap 100 and pos 90,
	// writing 11 bytes copies nothing and returns 0, while 10 fit.
	if (m->pos > m->cap || size > m->cap - m->pos)
		return 0;
	memcpy(m->data + m->pos, buf, size);
	m->pos += size;
	if (m->pos > m->size)
		m->size = m->pos;
	return size;
}
long ZCALLBACK MemTell(voidpf, voidpf stream)
{
	return (long)((SYS_zip_mem_s *)stream)->pos;
}
long ZCALLBACK MemSeek(voidpf, voidpf stream, uLong offset, int origin)
{
	SYS_zip_mem_s *m = (SYS_zip_mem_s *)stream;
	uLong base;
	switch (origin) {
	case ZLIB_FILEFUNC_SEEK_SET:
		base = 0;
		break;
	case ZLIB_FILEFUNC_SEEK_CUR:
		base = m->pos;
		break;
	case ZLIB_FILEFUNC_SEEK_END:
		base = m->size;
		break;
	default:
		return -1;
	}
	// Testing offset first keeps the subtraction from wrapping. With size 100 and pos 60, a seek
	// of 40 from the current position reaches the end; 41 fails and leaves pos alone.
	if (offset > m->size || base > m->size - offset)
		return -1;
	m->pos = base + offset;
	return 0;
}
// Frees nothing: the block stays the caller's, and its size still tells how far writing reached.
int ZCALLBACK MemClose(voidpf, voidpf)
{
	return 0;
}
int ZCALLBACK MemError(voidpf, voidpf)
{
	return 0;
}

} // namespace

zlib_filefunc_def SYS_ZipMemIo(SYS_zip_mem_s *m)
{
	zlib_filefunc_def io;
	io.zopen_file = MemOpen;
	io.zread_file = MemRead;
	io.zwrite_file = MemWrite;
	io.ztell_file = MemTell;
	io.zseek_file = MemSeek;
	io.zclose_file = MemClose;
	io.zerror_file = MemError;
	io.opaque = m;
	return io;
}
